// A combo box; the user's choice notifies CBN_SELCHANGE, typing CBN_EDITCHANGE. GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"

#include <string>

class QComboBox;

class VERDIGOUI_EXPORT CComboBox : public CWnd
{
public:
    // Makes the control as a child of parent at rect (pixels) with its id.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QComboBox* control() const;
    int AddString(const char16_t* text);
    int InsertString(int index, const char16_t* text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    // Does not notify, as on Win32; -1 (CB_ERR) for an index out of range.
    int SetCurSel(int index);
    int GetLBText(int index, std::u16string& text) const;
    // Case-insensitive, from the item after start, wrapping.
    int FindStringExact(int start, const char16_t* text) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
};
