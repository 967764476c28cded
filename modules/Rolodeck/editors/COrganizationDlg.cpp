/*
 * Edits the company and position of one organization entry and moves the whole entry to the type
 * picked in the combo. kColumns gives each type its own three field types, so a change of type
 * means writing the fields anew under another column's numbers. The type set and m_list have to be
 * in place before the dialog opens, since OnInitDialog fills the controls from them. OnOK builds a
 * separate list and replaces m_list only when that is complete.
 */
#include "modules/Rolodeck/editors/COrganizationDlg.h"

#include "compat/trellis/TrellisDraw.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/UiStrings.h"
#include "modules/Rolodeck/editors/ContactEntryRules.h"
#include "modules/Rolodeck/store/ContactFieldTable.h"
#include "rolodeck_ids.h"

namespace {

constexpr int kOrganizationTypeSet = 2;

// Maps any of a column's field types back to that column: 0xFE14 gives the one with itemData 3.
// Null means a field that belongs to no column, which OnOK carries over as it is.
const COrganizationDlg::Column* ColumnOf(CINFO_TYPE type)
{
    for (const auto& column : COrganizationDlg::kColumns) {
        if (type == column.company || type == column.position || type == column.department)
            return &column;
    }
    return nullptr;
}

} // namespace

const std::array<COrganizationDlg::Column, 3> COrganizationDlg::kColumns = {{
    {2, 12252, 0xFE10, 0xFE11, 0xFE12},
    {3, 12256, 0xFE13, 0xFE14, 0xFE15},
    {4, 12257, 0xFE16, 0xFE17, 0xFE18},
}};

COrganizationDlg::COrganizationDlg(CWnd* parent)
    : CEditorDialog(IDD, parent)
{ }

COrganizationDlg::~COrganizationDlg() = default;

void COrganizationDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, rolodeck::ids::kTypeCombo, m_comboType);
    DDX_Control(pDX, rolodeck::ids::kCompanyEdit, m_editCompany);
    DDX_Control(pDX, rolodeck::ids::kPositionEdit, m_editPosition);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Text(pDX, rolodeck::ids::kCompanyEdit, m_strCompany);
    DDV_MaxChars(pDX, m_strCompany, kLimit);
    DDX_Text(pDX, rolodeck::ids::kPositionEdit, m_strPosition);
    DDV_MaxChars(pDX, m_strPosition, kLimit);
}

BOOL COrganizationDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_comboType.ResetContent();
    // With any other type set the combo is left empty.
    if (m_nTypeSet == kOrganizationTypeSet) {
        FillTypes(m_comboType, kColumns);
        // The first field alone decides which type is preselected.
        if (!m_list.IsEmpty())
            ChooseType(m_comboType, GetFieldLabelClass(m_list.GetAt(0)));
    }
    for (const CContactInfo& field : m_list) {
        const Column* column = ColumnOf(field.GetType());
        if (!column)
            continue;
        if (field.GetType() == column->company)
            rolodeck::ShowWholeText(m_editCompany, field.GetInfoString());
        else if (field.GetType() == column->position)
            rolodeck::ShowWholeText(m_editPosition, field.GetInfoString());
    }
    UpdateOK();
    SetWindowText(compat::ui::loadString(rolodeck::ids::kOrganizationCaption));
    UseTextFont({&m_comboType, &m_editCompany, &m_editPosition});
    return TRUE;
}

void COrganizationDlg::UpdateOK()
{
    m_btnOK.EnableWindow(m_editCompany.GetWindowTextLength() > 0 || m_editPosition.GetWindowTextLength() > 0);
}

void COrganizationDlg::OnOK()
{
    const Column* chosen = ChosenType(m_comboType, kColumns);
    if (!chosen || !UpdateData(TRUE))
        return;
    // A field keeps its label while its type column stays the same.
    const auto labelOf = [this, chosen](int part) -> const char16_t* {
        // Part 1 stands for the company and 2 for the position, as the calls below use it. The
        // search reads m_list, which therefore has to stay untouched until the result is built.
        for (const CContactInfo& field : m_list) {
            const Column* column = ColumnOf(field.GetType());
            if (column == chosen && GetFieldPart(field) == part)
                return field.GetLabelName();
        }
        return nullptr;
    };
    CContactInfoList result;
    if (!m_strCompany.empty())
        result.AddTail(CContactInfo(chosen->company, m_strCompany.c_str(), labelOf(1), 0));
    if (!m_strPosition.empty())
        result.AddTail(CContactInfo(chosen->position, m_strPosition.c_str(), labelOf(2), 0));
    // Company and position fields match neither branch, because the boxes have replaced them; a
    // cleared box thus removes its field.
    for (const CContactInfo& field : m_list) {
        const Column* column = ColumnOf(field.GetType());
        if (!column) {
            result.AddTail(field);
        } else if (field.GetType() == column->department) {
            // The department belongs to the same organization: it follows
            // the chosen type.
            CContactInfo department(field);
            // Going from the first column to the second turns 0xFE12 into 0xFE15 with the same
            // text and data id, but without the label, which went with the old type.
            department.Set(chosen->department, field.GetInfoString(), column == chosen ? field.GetLabelName() : nullptr,
                field.GetDataId());
            // Added after Set, so that the field ends up with the original's flags whatever Set
            // does to them.
            department.AddFlags(field.GetFlags());
            result.AddTail(department);
        }
    }
    m_list = result;
    EndDialog(IDOK);
}
