/*
 * Shows the handset name templates as a list and returns the choice by row number. The row doubles
 * as the index into kHandsetTemplates, so strings 25036 to 25040 must keep the order of that
 * array.
 */
#include "panel/CNameOrderDlg.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/ui/CDataExchange.h"
#include "panel/NameOrder.h"

CNameOrderDlg::CNameOrderDlg(std::u16string current, CWnd* parent)
    : CDialog(IDD, parent)
    , m_current(std::move(current))
{ }

void CNameOrderDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kList, m_list);
}

BOOL CNameOrderDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const compat::ResourceChain& chain = compat::ResourceChain::process();
    for (unsigned id = 25036; id <= 25040; ++id)
        m_list.AddString(chain.loadString(id).c_str());
    m_list.SetCurSel(panel::HandsetTemplateIndex(m_current));
    SetDlgItemText(kExplanation, chain.loadString(25035).c_str());
    return TRUE;
}

void CNameOrderDlg::OnOK()
{
    // GetCurSel is negative without a selection; 0 keeps the index valid for the caller's array
    // access.
    m_nSelected = m_list.GetCurSel() < 0 ? 0 : m_list.GetCurSel();
    CDialog::OnOK();
}
