// Where a tray icon shows: the desktop's tray (QSystemTrayIcon) when it has
// one, else a small stand-in window with the same icon, clicks and menu.
// The service that makes them is replaceable, so tests put a fake tray in
// the desktop's place. GUI thread only.
#pragma once

#include "trellisu_export.h"

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QWidget;

namespace compat::trellis {

enum class TrayClick { LeftUp, LeftDouble };

class TRELLISU_EXPORT TrayPresence
{
public:
    virtual ~TrayPresence() = default;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // The menu a right click opens; the presence does not own it.
    virtual void setMenu(QMenu* menu) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // The stand-in window, or null in the desktop's tray.
    virtual QWidget* window() { return nullptr; }

    std::function<void(TrayClick)> onClick;
};

class TRELLISU_EXPORT TrayService
{
public:
    virtual ~TrayService() = default;
    // The desktop's tray when it has one, else the stand-in window.
    virtual std::unique_ptr<TrayPresence> create();

    static TrayService& current();
    // Null puts the default back.
    static void install(TrayService* service);

    static std::unique_ptr<TrayPresence> makeSystemTray();
    static std::unique_ptr<TrayPresence> makeStandInWindow();
};

} // namespace compat::trellis
