// The name order setting: which name parts, in which order, make the name
// the contacts module shows. Its only effect is the registry value written
// on OK. GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/trellis/CFont.h"
#include "compat/ui/CComboBox.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/CStatic.h"

class ROLODECK_EXPORT CNameOrderDlg : public CDialog
{
public:
    enum { IDD = 4015 };

    explicit CNameOrderDlg(CWnd* parent = nullptr);
    ~CNameOrderDlg() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CComboBox m_comboOrder;
    CStatic m_description;
    CFont m_font;
};
