// A list box; the user's selection notifies LBN_SELCHANGE, a double click LBN_DBLCLK. GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"

#include <string>

class QListWidget;

class VERDIGOUI_EXPORT CListBox : public CWnd
{
public:
    // Makes the control as a child of parent at rect (pixels) with its id.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QListWidget* control() const;
    int AddString(const char16_t* text);
    int InsertString(int index, const char16_t* text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    // Does not notify, as on Win32.
    int SetCurSel(int index);
    int GetText(int index, std::u16string& text) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
};
