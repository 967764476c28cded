// Dialog data exchange: DoDataExchange moves values between members and
// controls in both directions and validates on the way in. A failed
// validation tells the user once, marks the exchange failed (later DDX/DDV
// calls then do nothing) and UpdateData returns FALSE with the focus on the
// control at fault; no exception crosses into module code. GUI thread only.
#pragma once

#include "compat/ui/UiTypes.h"
#include "verdigoui_export.h"

#include <string>

class CWnd;
class QWidget;

class VERDIGOUI_EXPORT CDataExchange
{
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate);

    // The control of that id, remembered as the one a failure points at.
    QWidget* PrepareCtrl(int id);
    QWidget* PrepareEditCtrl(int id);
    // Ends this exchange as failed (the caller told the user already).
    void Fail();
    bool failed() const { return m_failed; }
    void focusFailedControl();

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    int m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;

private:
    bool m_failed = false;
};

VERDIGOUI_EXPORT void DDX_Text(CDataExchange* pDX, int id, std::u16string& value);
VERDIGOUI_EXPORT void DDX_Text(CDataExchange* pDX, int id, int& value);
VERDIGOUI_EXPORT void DDX_Text(CDataExchange* pDX, int id, UINT& value);
inline void DDX_Int(CDataExchange* pDX, int id, int& value)
{
    DDX_Text(pDX, id, value);
}
// 0 unchecked, 1 checked, 2 indeterminate.
VERDIGOUI_EXPORT void DDX_Check(CDataExchange* pDX, int id, int& value);
// id is the first radio button of its group; value the index of the checked
// one, -1 for none.
VERDIGOUI_EXPORT void DDX_Radio(CDataExchange* pDX, int id, int& value);
VERDIGOUI_EXPORT void DDX_CBIndex(CDataExchange* pDX, int id, int& index);
VERDIGOUI_EXPORT void DDX_CBString(CDataExchange* pDX, int id, std::u16string& value);
VERDIGOUI_EXPORT void DDX_LBIndex(CDataExchange* pDX, int id, int& index);
// Binds a control object to the dialog's control of that id (once).
VERDIGOUI_EXPORT void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

// Also limits the edit box to count characters when loading.
VERDIGOUI_EXPORT void DDV_MaxChars(CDataExchange* pDX, const std::u16string& value, int count);
VERDIGOUI_EXPORT void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue);
VERDIGOUI_EXPORT void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minValue, UINT maxValue);
