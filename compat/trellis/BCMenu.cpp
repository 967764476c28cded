/*
 * Styles a QMenu tree with a style sheet and looks up, reads and removes its items. LoadMenu and
 * CreatePopupMenu let CMenu build the menu first and then pass it to applyLook, which also marks
 * each level for IsMenu to recognise. The item operations share one lookup, item(), which goes by
 * position or by command id. The look depends on the icons present when it is applied, so a menu
 * filled afterwards needs UpdateMenu.
 */
#include "compat/trellis/BCMenu.h"

#include <QAction>
#include <QMenu>

namespace {

constexpr const char* kMark = "trellis.bcmenu";

// Searches depth first and returns the first match in menu order. An entry that opens a pop-up is
// entered but never compared itself, so a command id cannot find the pop-up's own entry.
QAction* findCommand(QMenu* menu, UINT id)
{
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            if (QAction* inner = findCommand(action->menu(), id))
                return inner;
        } else if (CMenu::commandOf(action) == id) {
            return action;
        }
    }
    return nullptr;
}

// Finds the menu that directly lists the action, since removeAction has an effect only on the
// widget holding it. The test comes before the descent, so an entry that opens a pop-up is found
// in its parent.
QMenu* containerOf(QMenu* menu, const QAction* wanted)
{
    for (QAction* action : menu->actions()) {
        if (action == wanted)
            return menu;
        if (action->menu()) {
            if (QMenu* inner = containerOf(action->menu(), wanted))
                return inner;
        }
    }
    return nullptr;
}

} // namespace

void BCMenu::applyLook(QMenu* menu)
{
    if (!menu)
        return;
    menu->setProperty(kMark, true);
    // The gutter is the icons' column: a menu without icons has none, so
    // no item shows an empty square.
    bool icons = false;
    // Each level decides for itself, so a pop-up can have a gutter while its parent has none. The
    // gutter is the item's 22px left border; separators then start at 26px, that is 22 plus the
    // usual 4.
    for (const QAction* action : menu->actions())
        icons = icons || !action->icon().isNull();
    // The suite's fixed colours: face 0xF2F2F2, text 0x303030, hover
    // 0xFDCE92, gutter 0xE6E6E6, separators 0xA8A8A8.
    const QString item = icons
        ? QStringLiteral("QMenu::item { padding: 4px 24px 4px 28px; border-left: 22px solid #E6E6E6; }"
                         "QMenu::item:selected { background: #FDCE92; color: #303030; "
                         "border-left-color: #FDCE92; }"
                         "QMenu::separator { height: 1px; background: #A8A8A8; "
                         "margin: 3px 4px 3px 26px; }")
        : QStringLiteral("QMenu::item { padding: 4px 24px 4px 28px; }"
                         "QMenu::item:selected { background: #FDCE92; color: #303030; }"
                         "QMenu::separator { height: 1px; background: #A8A8A8; "
                         "margin: 3px 4px 3px 4px; }");
    menu->setStyleSheet(QStringLiteral("QMenu { background: #F2F2F2; color: #303030; border: 1px solid #A8A8A8; "
                                       "padding: 2px; }")
        + item
        + QStringLiteral("QMenu::item:disabled { color: #A8A8A8; }"
                         "QMenu::indicator { left: 4px; width: 14px; height: 14px; }"));
    for (QAction* action : menu->actions()) {
        if (action->menu())
            applyLook(action->menu());
    }
}

BOOL BCMenu::LoadMenu(UINT id)
{
    if (!CMenu::LoadMenu(id))
        return FALSE;
    // The QMenu exists only once the base call has succeeded.
    applyLook(menu());
    return TRUE;
}

BOOL BCMenu::CreatePopupMenu()
{
    if (!CMenu::CreatePopupMenu())
        return FALSE;
    // The menu is normally still empty here, so it gets the look without a gutter.
    applyLook(menu());
    return TRUE;
}

QAction* BCMenu::item(UINT idOrPosition, UINT flags) const
{
    QMenu* m = menu();
    if (!m)
        return nullptr;
    if (flags & MF_BYPOSITION) {
        const QList<QAction*> actions = m->actions();
        // Positions count this level only, separators included. One past the end gives null: with
        // 3 items, 3 is already out of range.
        return idOrPosition < static_cast<UINT>(actions.size()) ? actions[static_cast<int>(idOrPosition)] : nullptr;
    }
    return findCommand(m, idOrPosition);
}

BOOL BCMenu::DeleteMenu(UINT idOrPosition, UINT flags)
{
    // By command the match may lie levels down, so its holder is looked up separately. Removing
    // the action detaches it from that menu without deleting it.
    QAction* action = item(idOrPosition, flags);
    if (!action)
        return FALSE;
    // The item may sit in a pop-up of this menu.
    if (QMenu* holder = containerOf(menu(), action))
        holder->removeAction(action);
    return TRUE;
}

BOOL BCMenu::RemoveMenu(UINT idOrPosition, UINT flags)
{
    return DeleteMenu(idOrPosition, flags);
}

int BCMenu::GetMenuText(UINT idOrPosition, std::u16string& text, UINT flags) const
{
    QAction* action = item(idOrPosition, flags);
    // A missing item clears text, so the caller never keeps an old value. The text is Qt's, with
    // any & mnemonic marker still in it and counted in the length.
    text = action ? action->text().toStdU16String() : std::u16string();
    return static_cast<int>(text.size());
}

BOOL BCMenu::IsMenu(const CMenu* menu)
{
    // CMenu has no virtual functions: a BCMenu marks its QMenu and pop-ups.
    return menu && menu->menu() && menu->menu()->property(kMark).toBool() ? TRUE : FALSE;
}

void BCMenu::UpdateMenu(CMenu* menu)
{
    if (menu)
        applyLook(menu->menu());
}

LRESULT BCMenu::FindKeyboardShortcut(UINT, UINT, CMenu*)
{
    return 0;
}
