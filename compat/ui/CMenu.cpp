/*
 * Builds menus on QMenu and turns chosen actions into WM_COMMAND. Each command's id travels as a
 * dynamic property on its QAction, and lookup, update and dispatch read it from there. Items come
 * from AppendMenu, directly or through LoadMenu, and nested pop-ups are kept alive by the wrappers
 * in m_subMenus. A finished menu is either wired into a menu bar by attachTo or run once by
 * TrackPopupMenu; in both cases updateItems asks the frame for item states before the items show.
 */
#include "compat/ui/CMenu.h"

#include "compat/mfc/ResourceChain.h"

#include "compat/ui/CCmdUI.h"
#include "compat/ui/CFrameWnd.h"
#include "compat/ui/CWnd.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <string>

namespace {

constexpr const char* kIdProperty = "verdigo.command";

// An action without the property yields an invalid QVariant and so 0, which updateItems, wire and
// TrackPopupMenu treat as no command.
UINT actionId(const QAction* action)
{
    const QVariant id = action->property(kIdProperty);
    return id.isValid() ? id.toUInt() : 0;
}

// Searches depth first, so with a repeated id the first match in menu order wins. Pop-up entries
// are searched but never returned themselves.
QAction* findIn(const QMenu* menu, UINT id)
{
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            if (QAction* inner = findIn(action->menu(), id))
                return inner;
        } else if (!action->isSeparator() && actionId(action) == id) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

CMenu::CMenu() = default;
CMenu::~CMenu() = default;

BOOL CMenu::CreateMenu()
{
    return CreatePopupMenu();
}

BOOL CMenu::CreatePopupMenu()
{
    if (m_menu)
        return FALSE;
    m_menu = std::make_unique<QMenu>();
    return TRUE;
}

namespace {

bool hasWord(const std::vector<std::string>& styles, std::string_view word)
{
    return std::find(styles.begin(), styles.end(), word) != styles.end();
}

void appendItems(CMenu& menu, const std::vector<compat::MenuItem>& items)
{
    for (const auto& item : items) {
        switch (item.kind) {
        case compat::MenuItem::Kind::Separator:
            menu.AppendMenu(MF_SEPARATOR);
            break;
        case compat::MenuItem::Kind::Popup: {
            CMenu popup;
            // The pop-up needs its QMenu before it is filled, because AppendMenu fails without
            // one. The local wrapper may go out of scope afterwards, since AppendMenu moves its
            // contents into the parent.
            popup.CreatePopupMenu();
            appendItems(popup, item.children);
            menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&popup), item.text);
            break;
        }
        case compat::MenuItem::Kind::Command:
            menu.AppendMenu(MF_STRING | (hasWord(item.styles, "GRAYED") ? MF_GRAYED : 0)
                    | (hasWord(item.styles, "CHECKED") ? MF_CHECKED : 0),
                item.id, item.text);
            break;
        }
    }
}

} // namespace

BOOL CMenu::LoadMenu(UINT id)
{
    const compat::MenuTemplate* source = compat::ResourceChain::process().findMenu(id);
    // Loading works only on an object that has no menu yet; call DestroyMenu first to reuse one.
    if (!source || m_menu)
        return FALSE;
    CreateMenu();
    appendItems(*this, source->items);
    return TRUE;
}

BOOL CMenu::DestroyMenu()
{
    // The nested menus go before the parent whose actions refer to them.
    m_subMenus.clear();
    m_menu.reset();
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrPopup, std::u16string_view text)
{
    if (!m_menu)
        return FALSE;
    const QString label = compat::ui::toQString(text);
    // Tested first, so a separator flag wins over the others and the text is ignored.
    if (flags & MF_SEPARATOR) {
        m_menu->addSeparator();
        return TRUE;
    }
    if (flags & MF_POPUP) {
        auto* source = reinterpret_cast<CMenu*>(idOrPopup);
        if (!source || !source->m_menu)
            return FALSE;
        auto sub = std::make_unique<CMenu>();
        // Moves both the QMenu and its nested wrappers, leaving the source without a menu. Taking
        // the nested wrappers along keeps deeper levels alive.
        sub->m_menu = std::move(source->m_menu);
        sub->m_subMenus = std::move(source->m_subMenus);
        sub->m_menu->setTitle(label);
        // QMenu::addMenu does not take ownership of a menu passed to it, so the wrapper stored
        // next is what keeps the pop-up alive.
        m_menu->addMenu(sub->m_menu.get());
        m_subMenus.push_back(std::move(sub));
        return TRUE;
    }
    QAction* action = m_menu->addAction(label);
    action->setProperty(kIdProperty, static_cast<UINT>(idOrPopup));
    action->setEnabled(!(flags & (MF_GRAYED | MF_DISABLED)));
    if (flags & MF_CHECKED) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    return TRUE;
}

CMenu* CMenu::GetSubMenu(int position) const
{
    if (!m_menu || position < 0 || position >= m_menu->actions().size())
        return nullptr;
    QMenu* target = m_menu->actions().at(position)->menu();
    // Maps the QMenu at that position back to its wrapper, which this menu still owns; callers
    // must not delete it.
    for (const auto& sub : m_subMenus) {
        if (sub->m_menu.get() == target)
            return sub.get();
    }
    return nullptr;
}

int CMenu::GetMenuItemCount() const
{
    return m_menu ? static_cast<int>(m_menu->actions().size()) : -1;
}

UINT CMenu::GetMenuItemID(int position) const
{
    if (!m_menu || position < 0 || position >= m_menu->actions().size())
        return 0;
    QAction* action = m_menu->actions().at(position);
    if (action->menu())
        return static_cast<UINT>(-1);
    return action->isSeparator() ? 0 : actionId(action);
}

QAction* CMenu::findAction(UINT id) const
{
    return m_menu ? findIn(m_menu.get(), id) : nullptr;
}

QAction* CMenu::itemAt(UINT idOrPosition, UINT flags) const
{
    if (!m_menu)
        return nullptr;
    // A position counts only this menu's own entries, separators and pop-ups included, while an id
    // is also looked for inside nested pop-ups.
    if (flags & MF_BYPOSITION) {
        const auto actions = m_menu->actions();
        return idOrPosition < static_cast<UINT>(actions.size()) ? actions.at(static_cast<int>(idOrPosition)) : nullptr;
    }
    return findAction(idOrPosition);
}

UINT CMenu::EnableMenuItem(UINT idOrPosition, UINT flags)
{
    QAction* action = itemAt(idOrPosition, flags);
    if (!action)
        return static_cast<UINT>(-1);
    const UINT previous = action->isEnabled() ? MF_ENABLED : MF_GRAYED;
    action->setEnabled(!(flags & (MF_GRAYED | MF_DISABLED)));
    return previous;
}

UINT CMenu::CheckMenuItem(UINT idOrPosition, UINT flags)
{
    QAction* action = itemAt(idOrPosition, flags);
    if (!action)
        return static_cast<UINT>(-1);
    const UINT previous = action->isChecked() ? MF_CHECKED : MF_UNCHECKED;
    // QAction ignores setChecked while it is not checkable, so this has to come first.
    action->setCheckable(true);
    action->setChecked((flags & MF_CHECKED) != 0);
    return previous;
}

UINT CMenu::GetMenuState(UINT idOrPosition, UINT flags) const
{
    QAction* action = itemAt(idOrPosition, flags);
    if (!action)
        return static_cast<UINT>(-1);
    UINT state = 0;
    if (!action->isEnabled())
        state |= MF_GRAYED;
    if (action->isChecked())
        state |= MF_CHECKED;
    // This flag and MF_POPUP can appear only for lookups by position, because the search by id
    // passes over separators and pop-up entries.
    if (action->isSeparator())
        state |= MF_SEPARATOR;
    if (action->menu())
        state |= MF_POPUP;
    return state;
}

void CMenu::updateItems(QMenu* menu, CCmdTarget* target, BOOL disableIfNoHandler)
{
    if (!menu || !target)
        return;
    UINT index = 0;
    for (QAction* action : menu->actions()) {
        const UINT id = actionId(action);
        // Skipped entries still advance the index, so m_nIndex is the real position: for command,
        // separator, command the handlers see 0 and 2.
        if (action->menu() || action->isSeparator() || id == 0) {
            ++index;
            continue;
        }
        CCmdUI ui(id);
        ui.m_nIndex = index++;
        ui.m_pAction = action;
        ui.DoUpdate(target, disableIfNoHandler);
    }
}

void CMenu::wire(QMenu* menu, CWnd* owner)
{
    HWND window = owner ? owner->m_hWnd : nullptr;
    // Looks the frame up by handle each time the menu opens instead of capturing the owner
    // pointer, so no update runs when the handle no longer maps to a frame. The menu is the
    // context object, which ends the connection with it.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, window] {
        auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(window));
        if (frame)
            updateItems(menu, frame, TRUE);
    });
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            wire(action->menu(), owner);
        } else if (const UINT id = actionId(action)) {
            // The high word is 0, which marks a WM_COMMAND as coming from a menu; id 0x8003 gives
            // wParam 0x00008003. SendMessage runs the handler before the triggered signal returns.
            QObject::connect(action, &QAction::triggered, menu,
                [window, id] { ::SendMessage(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); });
        }
    }
}

// Only top-level pop-ups reach the bar; plain commands at that level are skipped. The bar does not
// own them, so this object must outlive their use there. Call it once per menu, since a second
// call would connect every item again and send each command twice.
void CMenu::attachTo(QMenuBar* bar, CWnd* owner)
{
    if (!m_menu || !bar)
        return;
    for (QAction* action : m_menu->actions()) {
        if (action->menu()) {
            bar->addMenu(action->menu());
            wire(action->menu(), owner);
        }
    }
}

// One capture shared by all menus of the process; setting an empty function brings back normal
// display.
CMenu::PopupCapture& CMenu::popupCapture()
{
    static PopupCapture capture;
    return capture;
}

void CMenu::setPopupCapture(PopupCapture capture)
{
    popupCapture() = std::move(capture);
}

UINT CMenu::commandOf(const QAction* action)
{
    return action && !action->isSeparator() ? actionId(action) : 0;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT*)
{
    if (!m_menu)
        return FALSE;
    // Must run before the menu is shown or handed to the capture, so that either one gets the
    // current item states.
    if (auto* frame = dynamic_cast<CFrameWnd*>(owner))
        updateItems(m_menu.get(), frame, TRUE);
    if (popupCapture()) {
        popupCapture()(*this, owner);
        return flags & TPM_RETURNCMD ? 0 : TRUE;
    }
    // Blocks in a nested event loop until the menu closes, and returns null when it is dismissed.
    QAction* chosen = m_menu->exec(QPoint(x, y));
    const UINT id = chosen ? actionId(chosen) : 0;
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(id);
    // Posted rather than sent, so the command runs from the message queue after this call has
    // returned.
    if (id && owner)
        owner->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    return TRUE;
}
