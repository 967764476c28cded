// Messages of the sidebar trees and the search box, shared by the host's
// panes, the sidebar dialog and the module views.
#pragma once

#include "compat/win/WinTypes.h"
#include "sdk/ModuleMessages.h"

// Tree to its pane, pane to the pair: wParam the side (selection only),
// lParam the item; right click: wParam the item; label edited: wParam the
// item, lParam the new label (const char16_t*, valid during the call).
inline constexpr UINT WM_BARTREE_SELCHANGED = 0x04C8;
inline constexpr UINT WM_BARTREE_RCLICK = 0x04C9;
inline constexpr UINT WM_BARTREE_LABELEDITED = 0x04CA;
// Shared with the module views: the operations (sidebar to view), the
// search (status bar to frame) and the tree operations (frame to sidebar).
using modmsg::WM_ADD_TREE_ITEM;
using modmsg::WM_DELETE_TREE_ITEM;
using modmsg::WM_MOVE_TREE_ITEM;
using modmsg::WM_RENAME_TREE_ITEM;
using modmsg::WM_SEARCH;
using modmsg::WM_SELECT_TREE_ITEM;
using modmsg::WM_UPDATE_OP;
// Posted by the sidebar to itself: lParam the tree item whose label goes
// back to its item's name.
inline constexpr UINT WM_SET_TREE_ITEM_TEXT = 0x04E6;
