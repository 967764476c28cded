// Messages of the sidebar trees and the search box, shared by the host's
// panes, the sidebar dialog and the module views.
#pragma once

#include "compat/win/WinTypes.h"

// Tree to its pane, pane to the pair: wParam the side (selection only),
// lParam the item; right click: wParam the item; label edited: wParam the
// item, lParam the new label (const char16_t*, valid during the call).
inline constexpr UINT WM_BARTREE_SELCHANGED = 0x04C8;
inline constexpr UINT WM_BARTREE_RCLICK = 0x04C9;
inline constexpr UINT WM_BARTREE_LABELEDITED = 0x04CA;
// Sidebar to a module view: wParam the operation, lParam the item.
inline constexpr UINT WM_UPDATE_OP = 0x04D9;
// Status bar to the frame: lParam the search text (const char16_t*).
inline constexpr UINT WM_SEARCH = 0x04DE;
// Frame to the sidebar: the tree operations.
inline constexpr UINT WM_ADD_TREE_ITEM = 0x04DF;
inline constexpr UINT WM_DELETE_TREE_ITEM = 0x04E0;
inline constexpr UINT WM_MOVE_TREE_ITEM = 0x04E1;
inline constexpr UINT WM_SELECT_TREE_ITEM = 0x04E2;
inline constexpr UINT WM_RENAME_TREE_ITEM = 0x04E3;
// Posted by the sidebar to itself: lParam the tree item whose label goes
// back to its item's name.
inline constexpr UINT WM_SET_TREE_ITEM_TEXT = 0x04E6;
