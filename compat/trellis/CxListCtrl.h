// The control library's list: a CListCtrl with an image list per row, rows
// sorted by a comparator over item data, skinned scroll bars and the
// notifications the modules handle (double click, right click and selection
// to the parent). Keys, sizes and double clicks reach the list's own message
// map as WM_KEYDOWN, WM_SIZE and WM_LBUTTONDBLCLK. It shows its rows as a
// report or, with LVS_ICON, as tiles of large icons; rows can be dragged out
// as files and files dropped on it (begin and end of a drag go to the
// parent as WM_CXLIST_BEGINDRAG and WM_CXLIST_ENDDRAG). GUI thread only.
#pragma once

#include "compat/trellis/ListDefs.h"
#include "compat/ui/CListCtrl.h"
#include "compat/win/WinHandles.h"
#include "trellisu_export.h"

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QSize>

#include <memory>
#include <string>
#include <vector>

class CImageList;
class QAbstractItemView;
class QListView;
class QObject;

namespace compat::trellis {
class ListIconSet;
class ListDragDrop;
} // namespace compat::trellis

class TRELLISU_EXPORT CxListCtrl : public CListCtrl
{
public:
    CxListCtrl();
    ~CxListCtrl() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // A list taken from a dialog gets the hooks Create would give it.
    void PreSubclassWindow() override;

    using CListCtrl::InsertItem;
    int InsertItem(int index, const char16_t* text, int image);
    // mask: LVIF_TEXT, LVIF_IMAGE, LVIF_PARAM, LVIF_STATE.
    BOOL SetItem(
        int index, int subItem, UINT mask, const char16_t* text, int image, UINT state, UINT stateMask, LPARAM data);
    int GetItemImage(int index) const;
    // The image a person sees on a row: the row's own, or what a list that
    // draws its images from elsewhere gives.
    virtual int ShownImage(int index) const { return GetItemImage(index); }
    // Not owned; LVSIL_SMALL draws beside the first column's text.
    CImageList* SetImageList(CImageList* list, int type);
    CImageList* GetImageList(int type) const;
    DWORD SetExtendedStyle(DWORD style);
    DWORD GetExtendedStyle() const { return m_dwExStyle; }
    BOOL SetCheck(int index, BOOL checked = TRUE);
    BOOL GetCheck(int index) const;

    // Stable: rows the comparator calls equal keep their order.
    BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data);
    // Puts the rows in a new order in one move: order[i] is the present index
    // of the row that becomes row i, each row once. Selection and focus ride
    // along with their rows, and no selection change is notified (as for
    // SortItems). FALSE, and nothing moved, when order is not such a list.
    BOOL ArrangeItems(const std::vector<int>& order);

    void SetCurSel(int index);
    void SetCurUnSel(int index);
    int GetSelCount() const { return static_cast<int>(GetSelectedCount()); }

    // Skinned scroll bars from the skin library's nine pictures (track,
    // up, up pressed, down, down pressed, thumb, thumb pressed, horizontal
    // track, corner). Afterwards MoveWindow moves the wrapper.
    BOOL InitSkinScrollBar(HINSTANCE skin, UINT trackV, UINT up, UINT upDown, UINT down, UINT downDown, UINT thumb,
        UINT thumbDown, UINT trackH, UINT corner);
    BOOL IsSkinScrollBarVisible(BOOL vertical) const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);

    // Row icons: index 0 is the default pair (normal, selected) from the
    // resource chain or the given module; the others come from AddIcon.
    // Pictures fit the large size for tiles and the small one for reports.
    BOOL SetIconList(UINT normal, UINT selected, int smallCx, int smallCy, int largeCx, int largeCy, int depth,
        HINSTANCE module = nullptr);
    BOOL SetIconList(
        const QImage& normal, const QImage& selected, int smallCx, int smallCy, int largeCx, int largeCy, int depth);
    // The new icon's index, -1 before SetIconList.
    int AddIcon(const QImage& normal, const QImage& selected);
    BOOL ReplaceIcon(int index, const QImage& normal, const QImage& selected);
    const compat::trellis::ListIconSet& iconSet() const { return *m_icons; }
    // The picture a row shows: from the image list set for that size, else
    // from the icon set (a row without an image shows the default).
    QPixmap rowIcon(int row, bool large, bool selected) const;

    // LVS_REPORT (the start) or LVS_ICON; LVS_SMALLICON and LVS_LIST show
    // small icons in a flowing list. The sort bits are kept for ReSort.
    DWORD GetStyle() const { return m_dwStyle; }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    // The cell of one tile in the icon view; 0 x 0 fits the icon and label.
    void SetIconSpacing(int cx, int cy);
    QSize GetIconSpacing() const { return m_iconSpacing; }
    // The row's rectangle in the view showing it now, client coordinates.
    BOOL GetItemRect(int row, RECT* rect, UINT code = 0) const;
    COLORREF SetBkColor(COLORREF color);
    COLORREF SetTextBkColor(COLORREF color);
    COLORREF SetTextColor(COLORREF color);
    COLORREF GetBkColor() const { return m_crBk; }
    COLORREF GetTextBkColor() const { return m_crTextBk; }
    COLORREF GetTextColor() const { return m_crTextColor; }
    // The view that shows the rows now: the report tree or the icon view.
    QAbstractItemView* itemView() const;

    // Dragging rows out: the callback gives each selected row's path; off
    // by default.
    void EnableDrag(BOOL on, void* parameter = nullptr, ListDragCallback callback = nullptr);
    // Taking dropped files: the callback hears of each path; the check, when
    // set, may refuse a drop as a whole.
    void EnableDrop(BOOL on, void* parameter = nullptr, ListDropCallback callback = nullptr);
    void SetDropCheck(ListDropCheck check) { m_dropCheck = check; }
    BOOL IsDragEnabled() const { return m_bDrag; }
    BOOL IsDropEnabled() const { return m_bDrop; }
    // The drag's paths and file names, each followed by "\n", the whole
    // followed by one more "\n" when not empty. The default asks the drag
    // callback for every selected row in order.
    virtual BOOL _ComposeList(std::u16string& paths, std::u16string& names);
    // The user ended editing a row's label with that text: the default
    // takes it as the first column's text. FALSE keeps the old text.
    virtual BOOL EndLabelEdit(int row, const std::u16string& text);

    // Starts a drag of the selected rows, as the mouse does.
    virtual void BeginDrag();
    // Whether a drop of that data would be taken; then takes it, calling
    // the drop callback once per path. Returns the paths taken.
    BOOL CanTakeDrop(COleDataObject* data) const;
    int TakeDrop(COleDataObject* data);

protected:
    // Joins the Qt widget's signals and events once it exists.
    virtual void InstallHooks();
    bool hooksInstalled() const { return !m_hooks.isNull(); }
    bool hasDragCallback() const { return m_dragCallback != nullptr; }
    virtual void OnSelectionChanged();
    virtual void OnRowDoubleClicked(int row);
    virtual void OnRowRightClicked(int row, QPoint screen);

private:
    friend class CxListCtrlHooks;
    friend class compat::trellis::ListDragDrop;

    void installViewHooks();
    void showViewForStyle();
    void watchView(QAbstractItemView* view);
    void updateViews();

    CImageList* m_pSmallImages = nullptr;
    CImageList* m_pNormalImages = nullptr;
    DWORD m_dwExStyle = 0;
    QPointer<QObject> m_hooks; // a child of the tree widget
    CWnd* m_pScrollWrapper = nullptr;

    std::unique_ptr<compat::trellis::ListIconSet> m_icons;
    DWORD m_dwStyle = LVS_REPORT;
    QSize m_iconSpacing;
    COLORREF m_crBk = 0xFFFFFF;
    COLORREF m_crTextBk = 0xFFFFFF;
    COLORREF m_crTextColor = 0x303030;
    QPointer<QListView> m_iconView; // a child of the tree widget
    QPointer<QObject> m_rowDelegate; // the report view's, owned by the tree
    QPointer<compat::trellis::ListDragDrop> m_dragDrop;
    BOOL m_bDrag = FALSE;
    BOOL m_bDrop = FALSE;
    void* m_dragParameter = nullptr;
    ListDragCallback m_dragCallback = nullptr;
    void* m_dropParameter = nullptr;
    ListDropCallback m_dropCallback = nullptr;
    ListDropCheck m_dropCheck = nullptr;
    HWND m_dragSource = nullptr; // the address the drag notifications carry
};
