// The suite's notification-area icon: an icon, a tool tip, an animation of
// several icons and mouse notifications to a window (message 0x806A,
// wParam the icon's id, lParam the mouse message). A right click opens the
// menu the notification window tracks for WM_RBUTTONUP, rebuilt each time
// it opens. Shows in the desktop's tray, or in a stand-in window where
// there is none (TrayService). GUI thread only.
#pragma once

#include "compat/trellis/TrayPresence.h"
#include "compat/ui/UiTypes.h"
#include "compat/win/WinHandles.h"

#include <QIcon>

#include <memory>
#include <vector>

class CWnd;
class QMenu;
class QTimer;

class TRELLISU_EXPORT CxTrayIcon
{
public:
    // To the owner, with the mouse message (WM_LBUTTONUP, WM_LBUTTONDBLCLK,
    // WM_RBUTTONUP) in lParam.
    static constexpr UINT kNotifyMessage = 0x806A;
    static constexpr int kAnimationStepMs = 500;

    CxTrayIcon();
    ~CxTrayIcon();
    CxTrayIcon(const CxTrayIcon&) = delete;
    CxTrayIcon& operator=(const CxTrayIcon&) = delete;

    // Shows the icon (a null icon shows none until SetIcon); FALSE when no
    // tray or stand-in can be made, or without an owner.
    BOOL Create(CWnd* owner, HICON icon, const char16_t* toolTip, UINT id);
    void RemoveIcon();

    BOOL SetIcon(HICON icon);
    BOOL SetIcon(const QIcon& icon);
    BOOL SetTooltipText(const char16_t* text);
    BOOL SetNotificationWnd(CWnd* window);
    // The item of the tray menu shown in bold, by position or by command.
    BOOL SetMenuDefaultItem(UINT item, BOOL byPosition);

    // Starts cycling through the icons; StopAnimation shows the icon of
    // SetIcon again.
    BOOL SetAnimateIconList(const HICON* icons, int count);
    BOOL SetAnimateIconList(const std::vector<QIcon>& icons);
    void StopAnimation();
    bool IsAnimating() const;
    int animationFrame() const { return m_frame; }

    // What tests and the stand-in share: the menu a right click opens, and
    // where the icon shows.
    QMenu* menu() const { return m_menu.get(); }
    compat::trellis::TrayPresence* presence() const { return m_presence.get(); }
    const QIcon& shownIcon() const { return m_shown; }

private:
    void notify(UINT mouseMessage);
    void rebuildMenu();
    void copyItems(const QMenu& from, QMenu& to, CWnd* owner);
    void show(const QIcon& icon);
    void step();

    std::unique_ptr<compat::trellis::TrayPresence> m_presence;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QTimer> m_timer;
    HWND m_notify = nullptr;
    UINT m_id = 0;
    QIcon m_icon;
    QIcon m_shown;
    std::vector<QIcon> m_frames;
    int m_frame = 0;
    UINT m_defaultItem = 0;
    bool m_defaultByPosition = true;
    bool m_hasDefault = false;
};

namespace compat::trellis {
// The picture of an icon handle as a Qt icon; null icon for null.
TRELLISU_EXPORT QIcon iconOf(HICON icon);
} // namespace compat::trellis
