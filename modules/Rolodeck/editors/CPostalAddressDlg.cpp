/*
 * Shows one address as a type choice and seven edit boxes, and turns the boxes back into fields on
 * OK. Two tables drive it: a box index picks the control and its limit from one, and the field
 * type from a column of the other, so both must keep the same order. Opening fills the boxes from
 * m_list and remembers their texts; OK reads them again, compares, and builds a new list that
 * replaces m_list just before the dialog ends. The type set and m_list are read on opening, so
 * they have to be set before that.
 */
#include "modules/Rolodeck/editors/CPostalAddressDlg.h"

#include "compat/trellis/TrellisDraw.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/UiStrings.h"
#include "modules/Rolodeck/editors/ContactEntryRules.h"
#include "modules/Rolodeck/store/ContactFieldTable.h"
#include "rolodeck_ids.h"

namespace {

constexpr int kPostalTypeSet = 2;

// The column and box of a type; false when the dialog has no box for it.
bool Locate(CINFO_TYPE type, const CPostalAddressDlg::Column** column, int* box)
{
    // The 28 part types are all different, so the first match is the only one.
    for (const auto& c : CPostalAddressDlg::kColumns) {
        for (int i = 0; i < CPostalAddressDlg::kParts; ++i) {
            if (c.types[static_cast<std::size_t>(i)] == type) {
                *column = &c;
                *box = i;
                return true;
            }
        }
    }
    return false;
}

const CPostalAddressDlg::Column* WholeColumn(CINFO_TYPE type)
{
    for (const auto& c : CPostalAddressDlg::kColumns) {
        if (c.whole == type)
            return &c;
    }
    return nullptr;
}

} // namespace

const std::array<CPostalAddressDlg::Box, CPostalAddressDlg::kParts> CPostalAddressDlg::kBoxes = {{
    {4252, 160},
    {4253, 40},
    {4247, 80},
    {4248, 80},
    {4251, 80},
    {4249, 40},
    {4250, 80},
}};

// Column and box together give a part's type: item 2 with box 3 (edit 4248) is 0x0905. The last
// value of a row is the type of the whole-address text, which has no box.
const std::array<CPostalAddressDlg::Column, 4> CPostalAddressDlg::kColumns = {{
    {1, 12250, {0x0913, 0x0911, 0x0914, 0x0915, 0x0918, 0x0916, 0x0917}, 0x0930},
    {2, 12252, {0x0903, 0x0901, 0x0904, 0x0905, 0x0908, 0x0906, 0x0907}, 0x0900},
    {3, 12256, {0x0923, 0x0921, 0x0924, 0x0925, 0x0928, 0x0926, 0x0927}, 0x0931},
    {4, 12257, {0x0935, 0x0933, 0x0936, 0x0937, 0x093A, 0x0938, 0x0939}, 0x0932},
}};

CPostalAddressDlg::CPostalAddressDlg(CWnd* parent)
    : CEditorDialog(IDD, parent)
{ }

CPostalAddressDlg::~CPostalAddressDlg() = default;

void CPostalAddressDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, rolodeck::ids::kTypeCombo, m_comboType);
    DDX_Control(pDX, IDOK, m_btnOK);
    for (std::size_t i = 0; i < kBoxes.size(); ++i) {
        DDX_Control(pDX, kBoxes[i].editId, m_edits[i]);
        DDX_Text(pDX, kBoxes[i].editId, m_values[i]);
        // The check reads the value just exchanged, so it has to follow the DDX_Text of the same
        // box.
        DDV_MaxChars(pDX, m_values[i], kBoxes[i].limit);
    }
}

BOOL CPostalAddressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_comboType.ResetContent();
    // With another type set the combo stays empty after the reset.
    if (m_nTypeSet == kPostalTypeSet) {
        FillTypes(m_comboType, kColumns);
        if (!m_list.IsEmpty())
            ChooseType(m_comboType, GetFieldLabelClass(m_list.GetAt(0)));
    }
    // Only the box index counts here, not the column, so when two fields fall into the same box
    // the later one shows. A text of 50 characters in a 40 character box is shown whole and is
    // left for the limit check on OK.
    for (const CContactInfo& field : m_list) {
        const Column* column = nullptr;
        int box = 0;
        if (Locate(field.GetType(), &column, &box))
            rolodeck::ShowWholeText(m_edits[static_cast<std::size_t>(box)], field.GetInfoString());
    }
    // Read back from the filled boxes, so that OnOK compares two texts that both came out of the
    // same control.
    for (std::size_t i = 0; i < m_edits.size(); ++i)
        m_initial[i] = m_edits[i].GetWindowText();
    UpdateOK();
    SetWindowText(compat::ui::loadString(rolodeck::ids::kPostalCaption));
    UseTextFont({&m_comboType});
    for (CEdit& edit : m_edits)
        UseTextFont(edit);
    return TRUE;
}

void CPostalAddressDlg::UpdateOK()
{
    bool any = false;
    for (const CEdit& edit : m_edits)
        any = any || edit.GetWindowTextLength() > 0;
    m_btnOK.EnableWindow(any);
}

void CPostalAddressDlg::OnOK()
{
    // Without a chosen type, or when a limit check fails, the dialog stays open and m_list is
    // untouched.
    const Column* chosen = ChosenType(m_comboType, kColumns);
    if (!chosen || !UpdateData(TRUE))
        return;
    bool changed = false;
    for (std::size_t i = 0; i < m_values.size(); ++i)
        changed = changed || m_values[i] != m_initial[i];
    // A part keeps its label while its type column stays the same.
    const auto labelOf = [this, chosen](int box) -> const char16_t* {
        for (const CContactInfo& field : m_list) {
            const Column* column = nullptr;
            int at = 0;
            if (Locate(field.GetType(), &column, &at) && column == chosen && at == box)
                return field.GetLabelName();
        }
        return nullptr;
    };
    CContactInfoList result;
    for (int i = 0; i < kParts; ++i) {
        const auto& value = m_values[static_cast<std::size_t>(i)];
        // An emptied box gives no field, which is how the user deletes a part.
        if (!value.empty())
            result.AddTail(CContactInfo(chosen->types[static_cast<std::size_t>(i)], value.c_str(), labelOf(i), 0));
    }
    for (const CContactInfo& field : m_list) {
        const Column* column = nullptr;
        int box = 0;
        // The parts were written from the boxes above; copying the old ones as well would double
        // them.
        if (Locate(field.GetType(), &column, &box))
            continue;
        if (const Column* wholeColumn = WholeColumn(field.GetType())) {
            // The whole-address text summarises the parts: it stays, under
            // the chosen type, only while they are unchanged.
            if (changed)
                continue;
            // Moving an unchanged address from item 1 to item 2 turns 0x0930 into 0x0900; the
            // label goes along only when the type stays the same.
            CContactInfo whole(chosen->whole, field.GetInfoString(),
                wholeColumn == chosen ? field.GetLabelName() : nullptr, field.GetDataId());
            whole.AddFlags(field.GetFlags());
            result.AddTail(whole);
            continue;
        }
        result.AddTail(field);
    }
    m_list = result;
    EndDialog(IDOK);
}
