// A tree of items with texts and item data over a QTreeWidget; an item's
// handle is its address and stays valid until the item is deleted. A new
// current item notifies TVN_SELCHANGED; expanding TVN_ITEMEXPANDED; clicks
// NM_CLICK, NM_DBLCLK, NM_RCLICK. GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"

#include <string>

class CImageList;
class QTreeWidget;
class QTreeWidgetItem;

inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));
inline constexpr UINT TVE_COLLAPSE = 0x0001;
inline constexpr UINT TVE_EXPAND = 0x0002;
inline constexpr UINT TVE_TOGGLE = 0x0003;
inline constexpr int TVSIL_NORMAL = 0;

class VERDIGOUI_EXPORT CTreeCtrl : public CWnd
{
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QTreeWidget* control() const;

    HTREEITEM InsertItem(const char16_t* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    std::u16string GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, const char16_t* text);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
    HTREEITEM GetRootItem() const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetSelectedItem() const;
    BOOL SelectItem(HTREEITEM item);
    BOOL Expand(HTREEITEM item, UINT code);
    BOOL ItemHasChildren(HTREEITEM item) const;
    // The item shows an expander before its children are known (a lazily
    // filled tree); FALSE: only while it has children.
    BOOL SetItemHasChildren(HTREEITEM item, BOOL children);
    UINT GetCount() const;
    BOOL EnsureVisible(HTREEITEM item);
    // Starts the in-place edit of the item's text (TVN_BEGINLABELEDIT, then
    // TVN_ENDLABELEDIT when it ends).
    BOOL EditLabel(HTREEITEM item);

    // The items' pictures come from this list (not owned: it must outlive
    // the tree's use of it); the previous list. Items keep their numbers.
    CImageList* SetImageList(CImageList* list, int kind = TVSIL_NORMAL);
    CImageList* GetImageList(int kind = TVSIL_NORMAL) const;
    // The item shows the list's picture image, and selectedImage while it
    // is the selected item (the icon's Selected mode).
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;

private:
    void showItemImage(QTreeWidgetItem* item) const;

    CImageList* m_images = nullptr;
};
