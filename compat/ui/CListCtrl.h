// A report-view list over a QTreeWidget without a tree: rows of columns,
// item data, selection and focus states. Selection changes notify
// LVN_ITEMCHANGED per row; clicks NM_CLICK, NM_DBLCLK, NM_RCLICK; header
// clicks LVN_COLUMNCLICK. GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"

#include <string>

class QTreeWidget;

inline constexpr int LVNI_ALL = 0x0000;
inline constexpr int LVNI_FOCUSED = 0x0001;
inline constexpr int LVNI_SELECTED = 0x0002;

class VERDIGOUI_EXPORT CListCtrl : public CWnd
{
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QTreeWidget* control() const;

    int InsertColumn(int column, const char16_t* heading, int format = 0, int width = -1);
    int InsertItem(int index, const char16_t* text);
    BOOL SetItemText(int index, int column, const char16_t* text);
    std::u16string GetItemText(int index, int column) const;
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    BOOL SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    // mask: LVIS_SELECTED and LVIS_FOCUSED.
    BOOL SetItemState(int index, UINT state, UINT mask);
    UINT GetItemState(int index, UINT mask) const;
    UINT GetSelectedCount() const;
    // The next row after start (-1: from the first) with the flags' state.
    int GetNextItem(int start, int flags) const;
    BOOL EnsureVisible(int index, BOOL partialOk);
    // Paints the rows first to last again: what a list that draws its texts
    // from elsewhere calls when those change.
    BOOL RedrawItems(int first, int last);
    int GetTopIndex() const;
    // Starts the in-place edit of the row's first text (LVN_BEGINLABELEDIT,
    // then LVN_ENDLABELEDIT when it ends).
    BOOL EditLabel(int index);
    // The text a person sees in a cell: the row's own, or what a list that
    // draws its texts from elsewhere gives.
    virtual std::u16string ShownText(int index, int column) const { return GetItemText(index, column); }
    // The column whose shown texts typing in the list searches; -1 for the
    // current cell's column, as Qt's views search.
    virtual int SearchColumn() const { return -1; }

protected:
    // The text an edit of the row starts with.
    virtual std::u16string LabelText(int index) const { return GetItemText(index, 0); }
    // A row whose texts come from elsewhere (a callback) answers GetItemText
    // here, as a row with callback texts answers through its owner; false
    // for a row with texts of its own.
    virtual bool CallbackText(int /*index*/, int /*column*/, std::u16string& /*text*/) const { return false; }
};
