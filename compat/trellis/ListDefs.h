// Numbers the report lists of the control library share with their callers:
// the private messages they send, column formats, item masks and extended
// styles. The values are fixed: module code compares them.
#pragma once

#include "compat/ui/UiTypes.h"
#include "compat/win/WinGdiTypes.h"

// CiList to its message window (wParam the list's control id, lParam a
// LISTMSGINFO valid during the call); the column click goes to the list
// itself with the column in wParam.
inline constexpr UINT WM_LIST_ITEM_CHANGED = 0x819D;
inline constexpr UINT WM_LIST_RCLICK = 0x819E;
inline constexpr UINT WM_LIST_DBLCLK = 0x819F;
inline constexpr UINT WM_LIST_COLUMN_CLICK = 0x81A0;

// CxListCtrl to its parent.
inline constexpr UINT WM_CXLIST_DBLCLK = 0x80CF;
inline constexpr UINT WM_CXLIST_RCLICK = 0x80D2;
inline constexpr UINT WM_CXLIST_SELCHANGED = 0x80D3;
inline constexpr UINT WM_LIST_CONFIRM_DELETE = 0x80D8;

// The record of a CiList notification: the list's handle, the row (-1 for
// none), the screen point of a right click and the row's new state (bit 0
// selected, 0 when nothing is selected).
struct LISTMSGINFO
{
    DWORD hwndList;
    int iItem;
    int x;
    int y;
    UINT uNewState;
};

inline constexpr int LVCFMT_LEFT = 0x0000;
inline constexpr int LVCFMT_RIGHT = 0x0001;
inline constexpr int LVCFMT_CENTER = 0x0002;
inline constexpr int LVCFMT_IMAGE = 0x0800;

inline constexpr UINT LVIF_TEXT = 0x0001;
inline constexpr UINT LVIF_IMAGE = 0x0002;
inline constexpr UINT LVIF_PARAM = 0x0004;

inline constexpr int LVSIL_NORMAL = 0;
inline constexpr int LVSIL_SMALL = 1;

inline constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
inline constexpr DWORD LVS_EX_CHECKBOXES = 0x0004;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;

// Compares two rows by their item data; negative when the first sorts first.
using PFNLVCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);
