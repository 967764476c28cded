// The control library's list: a CListCtrl with an image list per row, rows
// sorted by a comparator over item data, skinned scroll bars and the
// notifications the modules handle (double click, right click and selection
// to the parent). Keys, sizes and double clicks reach the list's own message
// map as WM_KEYDOWN, WM_SIZE and WM_LBUTTONDBLCLK. GUI thread only.
#pragma once

#include "compat/trellis/ListDefs.h"
#include "compat/ui/CListCtrl.h"
#include "compat/win/WinHandles.h"
#include "trellisu_export.h"

#include <QPoint>
#include <QPointer>

#include <vector>

class CImageList;
class QObject;

class TRELLISU_EXPORT CxListCtrl : public CListCtrl
{
public:
    CxListCtrl();
    ~CxListCtrl() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);

    using CListCtrl::InsertItem;
    int InsertItem(int index, const char16_t* text, int image);
    // mask: LVIF_TEXT, LVIF_IMAGE, LVIF_PARAM, LVIF_STATE.
    BOOL SetItem(
        int index, int subItem, UINT mask, const char16_t* text, int image, UINT state, UINT stateMask, LPARAM data);
    int GetItemImage(int index) const;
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

protected:
    // Joins the Qt widget's signals and events once it exists.
    virtual void InstallHooks();
    bool hooksInstalled() const { return !m_hooks.isNull(); }
    virtual void OnSelectionChanged();
    virtual void OnRowDoubleClicked(int row);
    virtual void OnRowRightClicked(int row, QPoint screen);

private:
    friend class CxListCtrlHooks;

    CImageList* m_pSmallImages = nullptr;
    CImageList* m_pNormalImages = nullptr;
    DWORD m_dwExStyle = 0;
    QPointer<QObject> m_hooks; // a child of the tree widget
    CWnd* m_pScrollWrapper = nullptr;
};
