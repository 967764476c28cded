// The folder tree of the backup select page: a tree whose every item has a
// check box, kept as the item's state image (index 2 checked, 1 clear).
// A click on an item's box gives the item and its whole subtree the box's
// new state and does nothing else (no selection); parents are left as they
// are. Any other click is a plain tree's; Space flips the current item's
// own box. The owner reads the states from
// the items. GUI thread only.
#pragma once

#include "safekeepdll_export.h"

#include "compat/ui/CTreeCtrl.h"

#include <QPoint>
#include <QRect>

namespace safekeep {

inline constexpr UINT TVIS_STATEIMAGEMASK = 0xF000;
inline constexpr UINT kStateUnchecked = 0x1000;
inline constexpr UINT kStateChecked = 0x2000;

// Hit-test flags.
inline constexpr UINT TVHT_NOWHERE = 0x0001;
inline constexpr UINT TVHT_ONITEMICON = 0x0002;
inline constexpr UINT TVHT_ONITEMLABEL = 0x0004;
inline constexpr UINT TVHT_ONITEMINDENT = 0x0008;
inline constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
inline constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
inline constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;

class SAFEKEEPDLL_EXPORT CCheckTreeCtrl : public CTreeCtrl
{
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void PreSubclassWindow() override;

    BOOL SetCheck(HTREEITEM item, BOOL checked = TRUE);
    BOOL GetCheck(HTREEITEM item) const;
    // The state bits under mask: only the state image (0xF000) is kept.
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);

    // The item at a point of the tree's viewport, and what part of it.
    HTREEITEM HitTest(QPoint at, UINT* flags = nullptr) const;
    // Where the item's box is drawn, in viewport coordinates.
    QRect CheckBoxRect(HTREEITEM item) const;

    // The click on a point of the viewport: true when it hit a box (the
    // subtree was set and the click is spent).
    bool OnLButtonDown(QPoint at);

private:
    void hook();
    void setSubtree(HTREEITEM item, BOOL checked);
};

} // namespace safekeep
