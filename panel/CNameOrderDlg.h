// "Name order setting": picks one of the five handset name templates. The
// chosen index is in m_nSelected after OK. UI thread only.
#pragma once

#include "dashletcore_export.h"

#include "compat/ui/CDialog.h"
#include "compat/ui/CListBox.h"

#include <string>

class DASHLETCORE_EXPORT CNameOrderDlg : public CDialog
{
public:
    enum { IDD = 2232 };
    static constexpr int kList = 2197;
    static constexpr int kExplanation = 2199;

    CNameOrderDlg(std::u16string current, CWnd* parent = nullptr);

    int m_nSelected = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    std::u16string m_current;
    CListBox m_list;
};
