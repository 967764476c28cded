// Turns a control's Qt signals into the Win32 notifications its parent
// window handles: WM_COMMAND with BN_*, EN_*, CBN_*, LBN_* codes, WM_NOTIFY
// with NM_*, LVN_*, TVN_*, UDN_*, DTN_* records, and WM_HSCROLL/WM_VSCROLL
// for sliders and scroll bars. GUI thread only.
#pragma once

#include "compat/ui/UiTypes.h"
#include "verdigoui_export.h"

class QString;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace compat::ui {

// Connects the signals of a control made by a template or by a control
// class's Create; once per widget.
VERDIGOUI_EXPORT void wireNotifications(QWidget* control);
// Sends WM_COMMAND (id, code) from the control to its parent window.
VERDIGOUI_EXPORT LRESULT notifyCommand(QWidget* control, WORD code);
// Fills hwndFrom and idFrom and sends WM_NOTIFY to the parent window.
VERDIGOUI_EXPORT LRESULT notifyParent(QWidget* control, NMHDR* header);
// The handle of a tree item (the QTreeWidgetItem's address).
VERDIGOUI_EXPORT HTREEITEM treeItemHandle(const void* item);
// Starts editing the first-column text of an item of a tree view or (list
// true) a report list, beginning with text: LVN_/TVN_BEGINLABELEDIT goes
// first (a non-zero answer stops it); when the edit ends, LVN_/TVN_
// ENDLABELEDIT with the new text, or null when it was cancelled, and a
// non-zero answer keeps the new text. False when nothing started.
VERDIGOUI_EXPORT bool editItemLabel(QTreeWidget* view, QTreeWidgetItem* item, const QString& text, bool list);
// The menu key and Shift+F10 in control (and the keyboard context menu a
// platform makes of the menu key) send WM_CONTEXTMENU to the control's parent
// window: wParam the control's handle, lParam -1 (no pointer position). For
// the parents that ask for it; other controls keep their right-click
// notifications for it.
VERDIGOUI_EXPORT void sendKeyboardContextMenu(QWidget* control);

} // namespace compat::ui
