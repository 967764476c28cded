// The suite's owner-drawn menu look on a CMenu: a light face, a grey icon
// gutter and the warm hover colour, plus the item operations the suite's
// menus use. Qt measures the items and answers mnemonics itself, so
// WM_MEASUREITEM and WM_MENUCHAR have nothing left to do. GUI thread only.
#pragma once

#include "compat/ui/CMenu.h"
#include "trellisu_export.h"

#include <string>

class TRELLISU_EXPORT BCMenu : public CMenu
{
public:
    BOOL LoadMenu(UINT id);
    BOOL CreatePopupMenu();
    // MF_BYPOSITION or MF_BYCOMMAND (pop-ups searched too). DeleteMenu and
    // RemoveMenu both take the item out; the pop-up's items go with it.
    BOOL DeleteMenu(UINT idOrPosition, UINT flags);
    BOOL RemoveMenu(UINT idOrPosition, UINT flags);
    // The item's text into text; its length, 0 when there is no such item.
    int GetMenuText(UINT idOrPosition, std::u16string& text, UINT flags) const;

    // True for a BCMenu and for the pop-ups of one.
    static BOOL IsMenu(const CMenu* menu);
    // Re-applies the look to a menu and its pop-ups (after items changed).
    static void UpdateMenu(CMenu* menu);
    // Qt answers mnemonics: 0, "let the default handling run".
    static LRESULT FindKeyboardShortcut(UINT character, UINT flags, CMenu* menu);

    // The look, on any QMenu.
    static void applyLook(QMenu* menu);

private:
    QAction* item(UINT idOrPosition, UINT flags) const;
};
