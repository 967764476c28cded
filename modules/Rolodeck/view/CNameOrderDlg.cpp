/*
 * Offers the four name orders in a combo box, preselects the one GetNameOrder reports and passes
 * the picked one to SetNameOrder on OK. Each row carries its order value as item data, so saving
 * does not depend on where the row stands.
 */
#include "modules/Rolodeck/view/CNameOrderDlg.h"

#include "compat/trellis/TrellisDraw.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/UiStrings.h"
#include "modules/Rolodeck/store/ContactNames.h"
#include "rolodeck_ids.h"

namespace {

// Indexed by the order value: value 2 shows text 12030.
constexpr UINT kChoiceTexts[] = {12028, 12029, 12030, 12031};

} // namespace

CNameOrderDlg::CNameOrderDlg(CWnd* parent)
    : CDialog(IDD, parent)
{ }

CNameOrderDlg::~CNameOrderDlg() = default;

void CNameOrderDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, rolodeck::ids::kChoice, m_comboOrder);
    DDX_Control(pDX, rolodeck::ids::kDescription, m_description);
}

BOOL CNameOrderDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_description.SetWindowText(compat::ui::loadString(rolodeck::ids::kDescriptionText));
    const int current = GetNameOrder();
    m_comboOrder.ResetContent();
    // Stays -1 when the stored order is outside 0 to 3. The box then opens without a selection,
    // and OK writes nothing unless the user picks a row.
    int selection = -1;
    for (int value = 0; value < 4; ++value) {
        const int item
            = m_comboOrder.InsertString(m_comboOrder.GetCount(), compat::ui::loadString(kChoiceTexts[value]).c_str());
        m_comboOrder.SetItemData(item, static_cast<DWORD_PTR>(value));
        if (value == current)
            selection = item;
    }
    m_comboOrder.SetCurSel(selection);
    CreateWndTextFont(this, nullptr, &m_font);
    CreateWndTextFont(&m_description, nullptr, &m_font);
    CreateWndTextFont(&m_comboOrder, nullptr, &m_font);
    return TRUE;
}

void CNameOrderDlg::OnOK()
{
    const int selection = m_comboOrder.GetCurSel();
    if (selection >= 0)
        SetNameOrder(static_cast<int>(m_comboOrder.GetItemData(selection)));
    CDialog::OnOK();
}
