// Numbers the report lists of the control library share with their callers:
// the private messages they send, column formats, item masks and extended
// styles. The values are fixed: module code compares them.
#pragma once

#include "compat/ui/UiTypes.h"
#include "compat/win/WinGdiTypes.h"

#include <string>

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
// A drag of the list's rows starts (lParam: address of the list's window
// handle) and ends (wParam: the same address).
inline constexpr UINT WM_CXLIST_BEGINDRAG = 0x80D0;
inline constexpr UINT WM_CXLIST_ENDDRAG = 0x80D1;

// CiList to its message window when it leaves the drag to its owner: first
// "are you ready" (0x80CF; a zero answer stops the drag), then "begin the
// drag" (0x80D0), both with the list's control id and a LISTMSGINFO.
inline constexpr UINT WM_LIST_OWNER_READY = 0x80CF;
inline constexpr UINT WM_LIST_BEGINDRAG = 0x80D0;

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

// View styles (ModifyStyle): the type in the low two bits, then sorting.
inline constexpr DWORD LVS_ICON = 0x0000;
inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SMALLICON = 0x0002;
inline constexpr DWORD LVS_LIST = 0x0003;
inline constexpr DWORD LVS_TYPEMASK = 0x0003;
inline constexpr DWORD LVS_SORTASCENDING = 0x0010;
inline constexpr DWORD LVS_SORTDESCENDING = 0x0020;
inline constexpr DWORD LVS_SHAREIMAGELISTS = 0x0040;

inline constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
inline constexpr DWORD LVS_EX_CHECKBOXES = 0x0004;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;

// Compares two rows by their item data; negative when the first sorts first.
using PFNLVCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);

// A column as CiList::AddColumn takes it: caption, width, alignment (bit 0
// right-aligned, 0x10 an image column), the column word (flags << 16 |
// column type), the header image (-1 none) and a reserved 0.
struct ICOL_ITEM
{
    const char16_t* pszText;
    int nWidth;
    int nFormat;
    DWORD dwColType;
    int iImage;
    int nReserved;
};
inline constexpr int ICOL_RIGHT = 0x0001;
inline constexpr int ICOL_IMAGE = 0x0010;

// The owner's text of a cell of a row inserted by InsertItemEx: (parameter,
// column, the row's item data, text out).
using CellTextCallback = void (*)(void* parameter, int column, DWORD_PTR itemData, std::u16string& text);

class CxListCtrl;
class COleDataObject;
// Drag source: (parameter, list, row, path out); non-zero puts the path in
// the drag.
using ListDragCallback = int (*)(void* parameter, CxListCtrl* list, int row, std::u16string& path);
// Drop: once per dropped path with (parameter, the drag source's window or
// null from outside this process, path, index, count).
using ListDropCallback = int (*)(void* parameter, HWND source, const char16_t* path, int index, int count);
// Asked before a drop is taken; zero refuses it as a whole.
using ListDropCheck = int (*)(COleDataObject* data);
