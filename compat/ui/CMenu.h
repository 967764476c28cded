// A menu: items with command ids, separators and pop-ups, on a QMenu. Shown
// in a frame's menu bar or tracked as a pop-up; a chosen item sends (frame
// menus) or posts (TrackPopupMenu) WM_COMMAND to its owner. GUI thread only.
#pragma once

#include "compat/ui/UiTypes.h"
#include "verdigoui_export.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class CCmdTarget;
class CWnd;
class QAction;
class QMenu;
class QMenuBar;

class VERDIGOUI_EXPORT CMenu
{
public:
    CMenu();
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    // The menu of that id from the resource chain (its pop-ups as items).
    BOOL LoadMenu(UINT id);
    BOOL DestroyMenu();
    // MF_POPUP: idOrPopup is a CMenu* whose items move into a new pop-up.
    BOOL AppendMenu(UINT flags, UINT_PTR idOrPopup = 0, std::u16string_view text = {});
    CMenu* GetSubMenu(int position) const;
    int GetMenuItemCount() const;
    // The command id at a position; 0 for a separator, -1 for a pop-up.
    UINT GetMenuItemID(int position) const;
    UINT EnableMenuItem(UINT idOrPosition, UINT flags);
    UINT CheckMenuItem(UINT idOrPosition, UINT flags);
    UINT GetMenuState(UINT idOrPosition, UINT flags) const;
    // Runs update-UI when the owner is a frame, shows the menu at x, y
    // (screen) and posts WM_COMMAND with the chosen id to the owner; with
    // TPM_RETURNCMD returns the id instead (0 when nothing was chosen).
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* = nullptr);

    QMenu* menu() const { return m_menu.get(); }
    QAction* findAction(UINT id) const;
    // Puts the pop-ups into a menu bar; items are updated through target
    // before they show and send WM_COMMAND to the owner when chosen.
    void attachTo(QMenuBar* bar, CWnd* owner);
    // Update-UI for the items of one QMenu through target.
    static void updateItems(QMenu* menu, CCmdTarget* target, BOOL disableIfNoHandler);
    // The command id of an item, 0 for none.
    static UINT commandOf(const QAction* action);

    // While a capture is set, TrackPopupMenu updates the items and hands the
    // menu to it instead of showing it (nothing is chosen). The tray icon
    // uses it to show its owner's menu in the tray's own place.
    using PopupCapture = std::function<void(CMenu& menu, CWnd* owner)>;
    static void setPopupCapture(PopupCapture capture);

private:
    static PopupCapture& popupCapture();
    QAction* itemAt(UINT idOrPosition, UINT flags) const;
    void wire(QMenu* menu, CWnd* owner);

    std::unique_ptr<QMenu> m_menu;
    std::vector<std::unique_ptr<CMenu>> m_subMenus;
};
