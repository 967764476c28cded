// Win32 USER numbers the window side keeps: messages, notification codes,
// button ids, box styles and the notification records. The values are the
// Win32 ones because module code and stored settings use them.
#pragma once

#include "compat/win/WinMessages.h"

#include <cstdint>

// Declared without a body, so a tree handle cannot be read through by accident; it has to be cast
// to the real item type first.
struct HTREEITEM__;
using HTREEITEM = HTREEITEM__*;

// Takes bits 0 to 15. A wParam of 0x0300000B gives 0x000B, the id of the control that sent it.
constexpr WORD LOWORD(std::uintptr_t v)
{
    return static_cast<WORD>(v & 0xFFFF);
}
// Takes bits 16 to 31 and drops what a 64-bit value holds above them: 0x0300000B gives 0x0300,
// which is EN_CHANGE.
constexpr WORD HIWORD(std::uintptr_t v)
{
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
// Undoes LOWORD and HIWORD. high is widened to DWORD before the shift, because a WORD would be
// promoted to a signed int and a set top bit would move into its sign.
constexpr WPARAM MAKEWPARAM(WORD low, WORD high)
{
    return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_DROPFILES = 0x0233;
// This and WM_KICKIDLE are MFC's own idle-time messages, not USER ones.
inline constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;
inline constexpr UINT WM_KICKIDLE = 0x036A;

// Window style bits the window layer reads.
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;

// What WM_CREATE carries: where the window is and what it is called.
struct CREATESTRUCTW
{
    // Height comes before width and y before x, as in Win32, so an initialiser without names has
    // to follow that order. Some Win32 fields are absent, so the layout is not that of the
    // system's record.
    void* lpCreateParams = nullptr;
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    LONG style = 0;
    const char16_t* lpszName = nullptr;
};
using CREATESTRUCT = CREATESTRUCTW;
using LPCREATESTRUCT = CREATESTRUCTW*;

// Command routing codes (the notify-code argument of OnCmdMsg).
inline constexpr int CN_COMMAND = 0;
// As an int, -1 lies outside 0 to 0xFFFF, the range of a code taken with HIWORD, so a question
// about a command's state cannot be mistaken for a notification.
inline constexpr int CN_UPDATE_COMMAND_UI = -1;

// The same numbers are the ids of dialog buttons and the results of a message box, so a result
// compares directly with an id.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// A box style packs several choices into one number: the low four bits are the button set, the
// next four the icon, the next four the default button. The button set is a number and not flags:
// MB_YESNOCANCEL (3) contains the bits of 1 and 2, so mask with 0xF and compare.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_ICONHAND = 0x10;
// Names with equal values are one icon; listing two of them as cases of one switch does not
// compile.
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONSTOP = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_ICONASTERISK = 0x40;
// With neither default-button bit set the first button is the default.
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_RIGHT = 0x80000;
inline constexpr UINT MB_RTLREADING = 0x100000;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

// Control notifications carried by WM_COMMAND (high word of wParam).
inline constexpr WORD BN_CLICKED = 0;
// Codes are unique within one kind of control at best: 5 is also CBN_EDITCHANGE, and 1 is both
// CBN_SELCHANGE and LBN_SELCHANGE. A handler has to know the control by its id before it reads the
// code.
inline constexpr WORD BN_DOUBLECLICKED = 5;
inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD EN_UPDATE = 0x0400;
inline constexpr WORD EN_MAXTEXT = 0x0501;
inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr WORD CBN_DBLCLK = 2;
inline constexpr WORD CBN_SETFOCUS = 3;
inline constexpr WORD CBN_KILLFOCUS = 4;
inline constexpr WORD CBN_EDITCHANGE = 5;
inline constexpr WORD CBN_EDITUPDATE = 6;
inline constexpr WORD CBN_DROPDOWN = 7;
inline constexpr WORD CBN_CLOSEUP = 8;
inline constexpr WORD CBN_SELENDOK = 9;
inline constexpr WORD CBN_SELENDCANCEL = 10;
inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;
inline constexpr WORD STN_CLICKED = 0;

// WM_NOTIFY codes (stored in NMHDR::code as unsigned).
inline constexpr UINT NM_CLICK = static_cast<UINT>(-2);
// The cast wraps the negative number, so -3 becomes 0xFFFFFFFD. Compare codes for equality as
// UINT; a test for below zero would be false for each of them.
inline constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
inline constexpr UINT NM_RETURN = static_cast<UINT>(-4);
inline constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
inline constexpr UINT NM_RDBLCLK = static_cast<UINT>(-6);
inline constexpr UINT NM_SETFOCUS = static_cast<UINT>(-7);
inline constexpr UINT NM_KILLFOCUS = static_cast<UINT>(-8);
inline constexpr UINT NM_CUSTOMDRAW = static_cast<UINT>(-12);
// List codes lie in the -100s and tree codes in the -400s, so one switch can serve both kinds of
// view.
inline constexpr UINT LVN_ITEMCHANGING = static_cast<UINT>(-100);
inline constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
inline constexpr UINT LVN_INSERTITEM = static_cast<UINT>(-102);
inline constexpr UINT LVN_DELETEITEM = static_cast<UINT>(-103);
inline constexpr UINT LVN_DELETEALLITEMS = static_cast<UINT>(-104);
inline constexpr UINT LVN_COLUMNCLICK = static_cast<UINT>(-108);
inline constexpr UINT LVN_BEGINDRAG = static_cast<UINT>(-109);
inline constexpr UINT LVN_KEYDOWN = static_cast<UINT>(-155);
inline constexpr UINT LVN_BEGINLABELEDIT = static_cast<UINT>(-175);
inline constexpr UINT LVN_ENDLABELEDIT = static_cast<UINT>(-176);
inline constexpr UINT TVN_KEYDOWN = static_cast<UINT>(-412);
inline constexpr UINT TVN_SELCHANGING = static_cast<UINT>(-450);
inline constexpr UINT TVN_SELCHANGED = static_cast<UINT>(-451);
inline constexpr UINT TVN_ITEMEXPANDING = static_cast<UINT>(-454);
inline constexpr UINT TVN_ITEMEXPANDED = static_cast<UINT>(-455);
inline constexpr UINT TVN_BEGINDRAG = static_cast<UINT>(-456);
inline constexpr UINT TVN_BEGINLABELEDIT = static_cast<UINT>(-459);
inline constexpr UINT TVN_ENDLABELEDIT = static_cast<UINT>(-460);
inline constexpr UINT UDN_DELTAPOS = static_cast<UINT>(-722);
inline constexpr UINT DTN_DATETIMECHANGE = static_cast<UINT>(-759);
inline constexpr UINT IPN_FIELDCHANGED = static_cast<UINT>(-860);

// Virtual keys the list and tree views report.
inline constexpr WORD VK_RETURN = 0x0D;
// Letters need no constant here, as the key code of a letter is its capital in ASCII, such as 'A'.
inline constexpr WORD VK_ESCAPE = 0x1B;
inline constexpr WORD VK_DELETE = 0x2E;
inline constexpr WORD VK_F2 = 0x71;
inline constexpr WORD VK_F5 = 0x74;

// Scroll codes of WM_HSCROLL / WM_VSCROLL (also the slider's).
inline constexpr WORD SB_LINEUP = 0;
// Horizontal bars use the same codes: up stands for left and down for right.
inline constexpr WORD SB_LINEDOWN = 1;
inline constexpr WORD SB_PAGEUP = 2;
inline constexpr WORD SB_PAGEDOWN = 3;
inline constexpr WORD SB_THUMBPOSITION = 4;
inline constexpr WORD SB_THUMBTRACK = 5;
inline constexpr WORD SB_ENDSCROLL = 8;

// The LVIS_ values are state bits that can be combined. LVIF_STATE is not one of them: it belongs
// in a mask and says that the state fields count.
inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
inline constexpr UINT LVIF_STATE = 0x0008;
// The TVC_ values go into NMTREEVIEW::action and tell what moved the selection.
inline constexpr UINT TVC_UNKNOWN = 0;
inline constexpr UINT TVC_BYMOUSE = 1;
inline constexpr UINT TVC_BYKEYBOARD = 2;

// Menu flags.
inline constexpr UINT MF_STRING = 0x0000;
// Flags with the value 0 cannot be found with &: an entry is enabled when MF_GRAYED and
// MF_DISABLED are both clear.
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;
// Makes the number passed to a menu call an index; without it the number is a command id.
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

// Framework command ids.
inline constexpr UINT ID_FILE_NEW = 0xE100;
inline constexpr UINT ID_FILE_OPEN = 0xE101;
inline constexpr UINT ID_FILE_PRINT = 0xE107;
inline constexpr UINT ID_FILE_PRINT_DIRECT = 0xE108;
inline constexpr UINT ID_FILE_PRINT_PREVIEW = 0xE109;
inline constexpr UINT ID_EDIT_COPY = 0xE122;
inline constexpr UINT ID_EDIT_CUT = 0xE123;
inline constexpr UINT ID_EDIT_PASTE = 0xE125;
inline constexpr UINT ID_APP_ABOUT = 0xE140;
inline constexpr UINT ID_APP_EXIT = 0xE141;

// Has to stay the first member of the notification records: a handler reads lParam as an NMHDR,
// looks at code, and then casts the same pointer to the fuller record.
struct NMHDR
{
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

// uOldState and uNewState hold LVIS_ bits from before and after, so comparing the two shows what
// was gained or lost.
struct NMLISTVIEW
{
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};

struct NMITEMACTIVATE
{
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
};

struct TVITEMW
{
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    // A bare pointer that owns nothing: copy the text if it is needed after the handler returns.
    char16_t* pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
};
using TVITEM = TVITEMW;

struct NMTREEVIEW
{
    NMHDR hdr;
    UINT action;
    TVITEMW itemOld;
    TVITEMW itemNew;
    POINT ptDrag;
};

// When a label edit ends, a null item.pszText means it was cancelled, while an empty string is a
// text that was typed.
struct NMTVDISPINFO
{
    NMHDR hdr;
    TVITEMW item;
};

// A key that went down in a list or tree view (LVN_KEYDOWN, TVN_KEYDOWN).
struct NMLVKEYDOWN
{
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};
using NMTVKEYDOWN = NMLVKEYDOWN;

struct LVITEMW
{
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    char16_t* pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

// Names its row by item.iItem, where the tree's record carries a handle.
struct NMLVDISPINFO
{
    NMHDR hdr;
    LVITEMW item;
};

// iPos is the position before the step and iDelta the step asked for.
struct NMUPDOWN
{
    NMHDR hdr;
    int iPos;
    int iDelta;
};

struct NMIPADDRESS
{
    NMHDR hdr;
    int iField;
    int iValue;
};

// right and bottom lie just outside the area, so {0, 0, 120, 60} is 120 wide and 60 high.
struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
