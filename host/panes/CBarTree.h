// The tree of one side of the sidebar: draws its own selection bar and
// expand glyphs from skin pictures, keeps attribute bits per item (label
// editable, label unique among siblings), checks in-place renames, lets a
// draggable item be dragged onto a node of its module and takes files from
// the desktop. Tells its owner of selection changes, right clicks and
// renames with WM_BARTREE_*. Each item's data is a SIDEBAR_ENTRY*. GUI
// thread only.
#pragma once

#include "keystonepanes_export.h"

#include "compat/ui/CTreeCtrl.h"
#include "host/panes/CBarTreeDropTarget.h"

#include <QPixmap>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CImageList;
class QTreeWidgetItem;
struct SIDEBAR_ENTRY;

class KEYSTONEPANES_EXPORT CBarTree : public CTreeCtrl
{
public:
    static constexpr UINT kSelectBitmap = 782;
    static constexpr UINT kCollapsedBitmap = 913;
    static constexpr UINT kExpandedBitmap = 914;
    static constexpr UINT kInvalidNameText = 10055;

    CBarTree();
    ~CBarTree() override;

    // Records parent as the owner; false when a picture is missing.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    HTREEITEM InsertItem(
        const char16_t* text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after, DWORD flags);
    BOOL EditLabel(HTREEITEM item);
    BOOL IsDuplicateSiblingLabel(HTREEITEM item, const char16_t* text) const;
    DWORD GetItemFlags(HTREEITEM item) const;
    // The list the items' images come from (not owned); the previous one.
    CImageList* SetImageList(CImageList* images);
    CImageList* GetImageList() const { return m_pImages; }
    void SetRedraw(bool on);
    SIDEBAR_ENTRY* EntryOf(HTREEITEM item) const;
    HTREEITEM HitTest(POINT point) const;
    // Starts an item drag of item (what the mouse does); false when its node
    // may not be dragged.
    bool BeginDrag(HTREEITEM item);

    // Every tree of this process, for checking dragged entries.
    static const std::vector<CBarTree*>& liveTrees();

    UINT m_cfFormat = 0;
    CWnd* m_pOwner = nullptr;
    BOOL m_bEditing = FALSE;
    std::u16string m_strOldLabel;
    std::unordered_map<HTREEITEM, DWORD> m_mapItemFlags;
    CBarTreeDropTarget m_dropTarget;
    QPixmap m_bmpSelect;
    int m_nMaxLabel = 35;
    QPixmap m_bmpExpanded;
    QPixmap m_bmpCollapsed;

    // The label edit's end: checks the text and, when accepted, sets it and
    // tells the owner. True when taken.
    bool FinishLabelEdit(HTREEITEM item, const std::u16string& typed);
    void BeginLabelEdit(HTREEITEM item);
    void CancelLabelEdit() { m_bEditing = FALSE; }

private:
    class Filter;
    void hookEvents();
    void onClick(QTreeWidgetItem* item, const QPoint& at);
    void onRightClick(const QPoint& at);

    CImageList* m_pImages = nullptr;
    std::unique_ptr<Filter> m_filter;
    QPoint m_pressAt{-1, -1};
};
