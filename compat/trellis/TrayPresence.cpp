/*
 * Offers one interface over two kinds of icon: SystemTray forwards to a QSystemTrayIcon, and
 * StandInTray drives a small window of its own. TrayService::create chooses by asking whether the
 * desktop has a tray at that moment, and a presence keeps its kind for life. Both report left
 * clicks through onClick, which may be left unset.
 */
#include "compat/trellis/TrayPresence.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QWidget>

namespace compat::trellis {

namespace {

class SystemTray : public TrayPresence
{
public:
    SystemTray()
    {
        // The lambda holds a bare this; the connection ends with its sender m_icon, a member, so
        // it does not outlast the object.
        QObject::connect(&m_icon, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            // The desktop opens the context menu itself.
            if (!onClick)
                return;
            // Other reasons, such as a middle click, are dropped.
            if (reason == QSystemTrayIcon::Trigger)
                onClick(TrayClick::LeftUp);
            else if (reason == QSystemTrayIcon::DoubleClick)
                onClick(TrayClick::LeftDouble);
        });
    }
    void setIcon(const QIcon& icon) override
    {
        m_icon.setIcon(icon);
        // Completes a show() that came before the icon. After hide() m_wanted is false, so a new
        // icon does not bring the entry back.
        if (m_wanted && !icon.isNull())
            m_icon.show();
    }
    void setToolTip(const QString& text) override { m_icon.setToolTip(text); }
    void setMenu(QMenu* menu) override { m_icon.setContextMenu(menu); }
    // A tray entry without a picture is refused with a warning: it shows
    // once it has one.
    void show() override
    {
        m_wanted = true;
        if (!m_icon.icon().isNull())
            m_icon.show();
    }
    void hide() override
    {
        m_wanted = false;
        m_icon.hide();
    }

private:
    QSystemTrayIcon m_icon;
    // True from show() until hide(), even while nothing is displayed for lack of an icon.
    bool m_wanted = false;
};

// A small always-on-top window showing the icon, so the suite can be opened
// on a desktop without a tray.
class StandInWindow : public QWidget
{
public:
    // The window has no Qt parent because StandInTray holds it by value; a parent would try to
    // delete it as well.
    explicit StandInWindow(TrayPresence& presence)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
        , m_presence(presence)
    {
        setObjectName(QStringLiteral("trayStandIn"));
        setFixedSize(40, 40);
    }

    // StandInTray writes this field directly and must call update() afterwards for the new icon to
    // be painted.
    QIcon icon;
    QMenu* menu = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xF2, 0xF2, 0xF2));
        painter.setPen(QColor(0xA8, 0xA8, 0xA8));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so the
        // rectangle is shrunk by one to keep the right and bottom lines inside the window.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        // A margin of 8 on each side of the 40x40 window leaves 24x24 for the icon.
        icon.paint(&painter, rect().adjusted(8, 8, -8, -8));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_presence.onClick)
            m_presence.onClick(TrayClick::LeftUp);
        else if (event->button() == Qt::RightButton && menu)
            menu->popup(event->globalPosition().toPoint());
    }
    // Qt delivers a release before and after the double click, so onClick receives LeftUp,
    // LeftDouble, LeftUp.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_presence.onClick)
            m_presence.onClick(TrayClick::LeftDouble);
    }

private:
    // Refers to the StandInTray that contains this window, so it stays valid for the window's
    // whole life.
    TrayPresence& m_presence;
};

class StandInTray : public TrayPresence
{
public:
    StandInTray()
        : m_window(*this)
    { }
    void setIcon(const QIcon& icon) override
    {
        m_window.icon = icon;
        m_window.setWindowIcon(icon);
        m_window.update();
    }
    void setToolTip(const QString& text) override
    {
        m_window.setToolTip(text);
        m_window.setWindowTitle(text);
    }
    void setMenu(QMenu* menu) override { m_window.menu = menu; }
    void show() override { m_window.show(); }
    void hide() override { m_window.hide(); }
    QWidget* window() override { return &m_window; }

private:
    StandInWindow m_window;
};

TrayService g_default;
// Not owned: install keeps the bare pointer, so the caller must keep the service alive until
// another one or null is installed.
TrayService* g_service = nullptr;

} // namespace

std::unique_ptr<TrayPresence> TrayService::create()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        return makeSystemTray();
    return makeStandInWindow();
}

TrayService& TrayService::current()
{
    return g_service ? *g_service : g_default;
}

void TrayService::install(TrayService* service)
{
    g_service = service;
}

std::unique_ptr<TrayPresence> TrayService::makeSystemTray()
{
    return std::make_unique<SystemTray>();
}

std::unique_ptr<TrayPresence> TrayService::makeStandInWindow()
{
    return std::make_unique<StandInTray>();
}

} // namespace compat::trellis
