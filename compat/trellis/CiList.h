// The skinned report list: header colours and sort arrows, row and cell
// border colours, a picture under the selected row, per-column header and
// cell pictures, and the notifications WM_LIST_ITEM_CHANGED, WM_LIST_RCLICK
// and WM_LIST_DBLCLK to its message window. A header click is sent to the
// list as WM_LIST_COLUMN_CLICK; OnColumnClick keeps the sort column and
// order that the callers' comparators read. Rows are drawn by DrawItem,
// which derived lists override. Pictures that are missing are logged once
// and drawn plainly. GUI thread only.
#pragma once

#include "compat/trellis/CxListCtrl.h"
#include "compat/ui/MessageMap.h"

#include <QPixmap>
#include <QPointer>
#include <QRect>

#include <map>
#include <string>

class QPainter;
class QTimer;
class CiListDelegate;
class CiListHeader;

// One cell of a row being drawn; the painter is clipped to rcCell.
struct CiListDrawItem
{
    QPainter* painter = nullptr;
    int itemID = -1;
    int subItem = 0;
    QRect rcItem; // the whole row
    QRect rcCell;
    bool selected = false;
    bool hover = false;
    bool disabled = false;
    DWORD_PTR itemData = 0;
};

class TRELLISU_EXPORT CiList : public CxListCtrl
{
public:
    CiList();
    ~CiList() override;

    // Header background from top to bottom and its lines.
    void SetHeaderColor(COLORREF top, COLORREF bottom, COLORREF line);
    void SetHeaderTextColor(COLORREF color);
    void SetCellTextColor(COLORREF color);
    // Pictures beside the sorted column's caption: ascending, descending.
    void SetSortImage(UINT ascending, UINT descending);
    void SetBorderVisible(bool left, bool top, bool right, bool bottom);
    // Lines between columns, lines between rows.
    void SetCellBorderVisible(bool columns, bool rows);
    // Even and odd rows.
    void SetRowCellColor(COLORREF even, COLORREF odd);
    // Column lines, row lines.
    void SetCellBorderColor(COLORREF columns, COLORREF rows);
    // Header pictures of one column: normal, hover, pressed.
    void SetHeaderColCellColor(int column, UINT normal, UINT hover, UINT pressed);
    // A picture under every cell of one column.
    void SetColCellColor(int column, UINT picture);
    void SetCellLeftOffset(int pixels);
    void SetSelRowBkImage(UINT picture);
    void SetItemHeight(int pixels);
    int GetItemHeight() const { return m_nItemHeight; }
    DWORD SetExtendedStyle(DWORD style);
    // The message window gets the list's notifications; null for none.
    void SetMsgWnd(CWnd* window) { m_pMsgWnd = window; }
    CWnd* GetMsgWnd() const { return m_pMsgWnd; }

    int InsertColumn(int column, const char16_t* heading, int format = LVCFMT_LEFT, int width = -1);
    // Adds a column after the others; its index, -1 on failure.
    int AddColumn(const ICOL_ITEM& column);
    // The header's order of columns: order[i] is the column shown i-th; the
    // columns not named are hidden. A header profile read before wins.
    BOOL InitColumn(const int* order, int count);
    int GetColumnFormat(int column) const;
    // A picture of the small image list before a column's caption, as a
    // header item with an image; -1 for none.
    void SetColumnImage(int column, int image);
    int GetColumnImage(int column) const;
    // The column type of a column added by AddColumn (the low 16 bits of its
    // word), -1 for other columns; its flags (the high 16 bits).
    int GetColType(int column) const;
    int GetColFlags(int column) const;

    // 1 ascending, -1 descending, 0 never sorted; column gets the sort column
    // (its column type when it has one, else its index).
    int GetSortStatus(int* column) const;

    // Rows of InsertItemEx ask the callback for their cell texts.
    void SetCellTextCallback(CellTextCallback callback, void* parameter = nullptr);
    int InsertItemEx(int index, DWORD_PTR data, int image = -1);
    // GetItemText answers with the callback's text for rows of InsertItemEx.

    // Keeps the header's column order, widths and hidden columns in an INI
    // file ('\\' counts as a folder separator): applied now when it fits the
    // columns, written again whenever the header changes. A damaged file is
    // logged and the default layout kept.
    BOOL SetHeaderProfile(const char16_t* path);
    BOOL SaveHeaderProfile() const;

    // The header's own menu, opened by a right click on it once its two
    // texts are set: fit the clicked column, or every shown column, to its
    // widest cell and caption; below them each captioned column, ticked
    // while shown (the last captioned column shown cannot be hidden).
    void SetHeaderMenuText(const char16_t* autoSizeColumn, const char16_t* autoSizeAll);
    void AutoSizeColumn(int column);
    void AutoSizeAllColumns();

    // With dragging off the message window does the drag: it is asked with
    // WM_LIST_OWNER_READY and then told WM_LIST_BEGINDRAG.
    void BeginDrag() override;

    // Draws one cell of a row: background, selection picture, lines, image,
    // check box and text.
    virtual void DrawItem(CiListDrawItem& item);

    // The sort state the callers' comparators read.
    BOOL m_bSorted = FALSE;
    int m_nSortColumn = -1;
    int m_nSortOrder = 0;

    DECLARE_MESSAGE_MAP()

protected:
    bool CallbackText(int index, int column, std::u16string& text) const override;

    void InstallHooks() override;
    void OnSelectionChanged() override;
    void OnRowDoubleClicked(int row) override;
    void OnRowRightClicked(int row, QPoint screen) override;

    // Clicking the sort column reverses the order; another column becomes
    // the sort column, ascending. Then the message window hears of it.
    LRESULT OnColumnClick(WPARAM column, LPARAM);
    LRESULT OnKeyDown(WPARAM, LPARAM) { return 0; }

    void notifyMsgWnd(UINT message, int row, QPoint screen);

    // Settings a derived DrawItem follows when it draws rows itself.
    bool ColumnLinesOn() const { return m_bColumnLines; }
    bool RowLinesOn() const { return m_bRowLines; }
    COLORREF ColumnLineColor() const { return m_crColumnLine; }
    COLORREF RowLineColor() const { return m_crRowLine; }
    bool LeftBorderOn() const { return m_border[0]; }
    // The picture under a column's cells; null when it has none.
    QPixmap ColumnPicture(int column) const;

    // Colours a derived DrawItem may change around the base drawing.
    COLORREF m_crText = 0x303030;
    COLORREF m_crSelText = 0x303030;
    COLORREF m_crRowEven = 0xFFFFFF;
    COLORREF m_crRowOdd = 0xFFFFFF;

private:
    friend class CiListHeader;
    friend class CiListDelegate;

    void repaint();
    QPixmap picture(UINT id) const;
    bool applyHeaderProfile();
    void showHeaderMenu(QPoint at);
    void watchHeaderProfile();

    COLORREF m_crHeaderTop = 0xEFEFEF;
    COLORREF m_crHeaderBottom = 0xE7E7E7;
    COLORREF m_crHeaderLine = 0xE7E7E7;
    COLORREF m_crHeaderText = 0x303030;
    COLORREF m_crColumnLine = 0xD3D3D3;
    COLORREF m_crRowLine = 0xE1E1E1;
    bool m_border[4] = {true, true, true, true};
    bool m_bColumnLines = false;
    bool m_bRowLines = false;
    int m_nCellLeftOffset = 4;
    int m_nItemHeight = 20;
    UINT m_nSortAsc = 0;
    UINT m_nSortDesc = 0;
    UINT m_nSelRowImage = 0;
    struct HeaderPictures
    {
        UINT normal = 0, hover = 0, pressed = 0;
    };
    std::map<int, HeaderPictures> m_headerPictures;
    std::map<int, UINT> m_cellPictures;
    std::map<int, int> m_formats;
    std::map<int, int> m_headerImages;
    std::map<int, DWORD> m_colWords;
    CellTextCallback m_cellText = nullptr;
    void* m_cellTextParameter = nullptr;
    QString m_headerProfile;
    QString m_menuAutoSizeColumn;
    QString m_menuAutoSizeAll;
    bool m_bProfileApplied = false;
    QPointer<QTimer> m_profileTimer; // a child of the header
    CWnd* m_pMsgWnd = nullptr;
    // Owned by the tree widget, which may outlive the list object.
    QPointer<CiListDelegate> m_delegate;
    QPointer<CiListHeader> m_header;
    QPointer<QObject> m_frame;
};
