// The backup path's edit box: Enter in it asks the page to go on
// (WM_PATH_EDIT_ENTER posted to its parent) instead of reaching the
// dialog's default button. Every other key, Tab included, is a plain edit's.
// GUI thread only.
#pragma once

#include "safekeepdll_export.h"

#include "compat/ui/CEdit.h"
#include "compat/ui/MessageMap.h"

namespace safekeep {

// To the edit's parent, wParam 0 and lParam 0.
inline constexpr UINT WM_PATH_EDIT_ENTER = 10026;

class SAFEKEEPDLL_EXPORT CPathEdit : public CEdit
{
public:
    BOOL Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void PreSubclassWindow() override;

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnKeyDown(WPARAM key, LPARAM);

private:
    void hookKeys();
};

} // namespace safekeep
