/*
 * Keeps a notification-area icon and turns its clicks into messages for a window. Create obtains a
 * presence from the tray service and connects it to a menu and a click handler. Each time that
 * menu is about to open, the notification window receives WM_RBUTTONUP, and the popup it tracks in
 * response is captured and copied into the tray menu. Two icons are kept apart: the resting one
 * set by SetIcon and the one currently shown, which an animation timer may change. RemoveIcon
 * undoes Create, after which Create may be called again.
 */
#include "compat/trellis/CxTrayIcon.h"

#include "compat/mfc/ResourceHandles.h"
#include "compat/trellis/BCMenu.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/IdleHub.h"
#include "compat/ui/ResourceImages.h"

#include <QMenu>
#include <QTimer>

namespace compat::trellis {

QIcon iconOf(HICON icon)
{
    if (!icon || !icon->image)
        return {};
    const QPixmap pixmap = compat::ui::loadResourcePixmap(*icon->image);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

} // namespace compat::trellis

CxTrayIcon::CxTrayIcon() = default;

CxTrayIcon::~CxTrayIcon()
{
    RemoveIcon();
}

// Refused while an icon already exists, so RemoveIcon must come first. The menu, click handler,
// icon and tool tip are all in place before the presence is shown.
BOOL CxTrayIcon::Create(CWnd* owner, HICON icon, const char16_t* toolTip, UINT id)
{
    if (!owner || !owner->GetSafeHwnd() || m_presence)
        return FALSE;
    m_presence = compat::trellis::TrayService::current().create();
    if (!m_presence)
        return FALSE;
    m_notify = owner->GetSafeHwnd();
    m_id = id;
    m_menu = std::make_unique<QMenu>();
    QObject::connect(m_menu.get(), &QMenu::aboutToShow, [this] { rebuildMenu(); });
    m_presence->setMenu(m_menu.get());
    m_presence->onClick = [this](compat::trellis::TrayClick click) {
        notify(click == compat::trellis::TrayClick::LeftUp ? WM_LBUTTONUP : WM_LBUTTONDBLCLK);
    };
    m_icon = compat::trellis::iconOf(icon);
    show(m_icon);
    SetTooltipText(toolTip);
    m_presence->show();
    return TRUE;
}

void CxTrayIcon::RemoveIcon()
{
    StopAnimation();
    if (m_presence) {
        m_presence->hide();
        // The presence holds a plain pointer to the menu, so it lets go of it before either object
        // is destroyed.
        m_presence->setMenu(nullptr);
    }
    m_presence.reset();
    m_menu.reset();
}

BOOL CxTrayIcon::SetIcon(HICON icon)
{
    return SetIcon(compat::trellis::iconOf(icon));
}

BOOL CxTrayIcon::SetIcon(const QIcon& icon)
{
    if (!m_presence)
        return FALSE;
    // Stored even during an animation, because StopAnimation goes back to this icon.
    m_icon = icon;
    // A running animation keeps cycling; the icon shows when it stops.
    if (!IsAnimating())
        show(m_icon);
    return TRUE;
}

BOOL CxTrayIcon::SetTooltipText(const char16_t* text)
{
    if (!m_presence)
        return FALSE;
    m_presence->setToolTip(text ? QString::fromUtf16(text) : QString());
    return TRUE;
}

BOOL CxTrayIcon::SetNotificationWnd(CWnd* window)
{
    if (!window || !window->GetSafeHwnd())
        return FALSE;
    m_notify = window->GetSafeHwnd();
    return TRUE;
}

// Only records the choice, so it also works before Create. The bold font is applied on each
// rebuild, as the menu's items are new every time.
BOOL CxTrayIcon::SetMenuDefaultItem(UINT item, BOOL byPosition)
{
    m_defaultItem = item;
    m_defaultByPosition = byPosition != FALSE;
    m_hasDefault = true;
    return TRUE;
}

BOOL CxTrayIcon::SetAnimateIconList(const HICON* icons, int count)
{
    std::vector<QIcon> list;
    // A null array leaves the list empty, which the overload below refuses without disturbing a
    // running animation.
    for (int i = 0; icons && i < count; ++i)
        list.push_back(compat::trellis::iconOf(icons[i]));
    return SetAnimateIconList(list);
}

BOOL CxTrayIcon::SetAnimateIconList(const std::vector<QIcon>& icons)
{
    if (!m_presence || icons.empty())
        return FALSE;
    m_frames = icons;
    m_frame = 0;
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        compat::ui::IdleHub::markAnimationTimer(m_timer.get());
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] { step(); });
    }
    // The first frame shows at once, not after the first interval. Starting an active timer
    // restarts it, so a new list gets a full step for its first frame.
    show(m_frames.front());
    m_timer->start(kAnimationStepMs);
    return TRUE;
}

void CxTrayIcon::StopAnimation()
{
    // Callers stop it on every status tick: a still icon is not set again
    // (a desktop tray redraws, a stand-in window repaints, for each set).
    if (!IsAnimating())
        return;
    m_timer->stop();
    if (m_presence)
        show(m_icon);
}

bool CxTrayIcon::IsAnimating() const
{
    return m_timer && m_timer->isActive();
}

void CxTrayIcon::step()
{
    if (m_frames.empty())
        return;
    // Wraps round to the first frame: with three icons the index runs 0, 1, 2, 0.
    m_frame = (m_frame + 1) % static_cast<int>(m_frames.size());
    show(m_frames[static_cast<std::size_t>(m_frame)]);
}

void CxTrayIcon::show(const QIcon& icon)
{
    m_shown = icon;
    if (m_presence)
        m_presence->setIcon(icon);
}

void CxTrayIcon::notify(UINT mouseMessage)
{
    // The window is looked up from its handle on each call, and the message is dropped when no
    // window is found.
    if (CWnd* window = CWnd::FromHandle(m_notify))
        window->SendMessage(kNotifyMessage, m_id, mouseMessage);
}

void CxTrayIcon::rebuildMenu()
{
    // The owner builds its menu for a right click as it always did; the
    // menu it tracks lands here instead of popping up on its own.
    m_menu->clear();
    QMenu* target = m_menu.get();
    // The capture must be in place before the notification and removed right after it, otherwise
    // popups tracked elsewhere would land in the tray menu. This relies on SendMessage returning
    // only once the owner has handled the click.
    CMenu::setPopupCapture([this, target](CMenu& menu, CWnd* owner) {
        if (!menu.menu())
            return;
        copyItems(*menu.menu(), *target, owner);
        // The owner's look comes along with its items.
        if (BCMenu::IsMenu(&menu))
            BCMenu::applyLook(target);
    });
    notify(WM_RBUTTONUP);
    CMenu::setPopupCapture(nullptr);
    if (m_hasDefault) {
        const QList<QAction*> actions = m_menu->actions();
        // Positions count the entries of the copied menu, separators included; hidden source items
        // were not copied and so do not count.
        for (int i = 0; i < actions.size(); ++i) {
            QAction* action = actions[i];
            const bool match = m_defaultByPosition ? static_cast<UINT>(i) == m_defaultItem
                                                   : action->data().toUInt() == m_defaultItem;
            if (match && !action->isSeparator()) {
                QFont bold = action->font();
                bold.setBold(true);
                action->setFont(bold);
            }
        }
    }
}

// Copies texts, states and command ids, going into submenus recursively. The copies keep no link
// to the source actions, so choosing one does not need the owner's menu any more. Commands go to
// the window that tracked the menu, or to the notification window when none was given.
void CxTrayIcon::copyItems(const QMenu& from, QMenu& to, CWnd* owner)
{
    const HWND target = owner ? owner->GetSafeHwnd() : m_notify;
    for (QAction* source : from.actions()) {
        if (!source->isVisible())
            continue;
        if (source->isSeparator()) {
            to.addSeparator();
            continue;
        }
        if (source->menu()) {
            QMenu* sub = to.addMenu(source->text());
            sub->setEnabled(source->isEnabled());
            copyItems(*source->menu(), *sub, owner);
            continue;
        }
        QAction* copy = to.addAction(source->text());
        copy->setEnabled(source->isEnabled());
        copy->setCheckable(source->isCheckable());
        copy->setChecked(source->isChecked());
        copy->setFont(source->font());
        const UINT id = CMenu::commandOf(source);
        copy->setData(id);
        // Captures the handle and not the window pointer, since the window may be gone by the time
        // an item is chosen. An item with id 0 sends nothing.
        QObject::connect(copy, &QAction::triggered, [target, id] {
            if (CWnd* window = CWnd::FromHandle(target); window && id)
                window->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
        });
    }
}
