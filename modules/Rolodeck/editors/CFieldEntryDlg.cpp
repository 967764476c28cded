/*
 * Edits one contact field as content, type and, for types that allow it, a custom label.
 * OnInitDialog fills the type combo from the field table by kind and mask, then shows m_field, so
 * SetKindAndMask and m_field must be set before the dialog runs. Content and type changes both
 * lead to UpdateState, which adjusts the OK button and the label controls. OnOK validates the
 * content, builds a separate field and replaces m_field as its last step before closing.
 */
#include "modules/Rolodeck/editors/CFieldEntryDlg.h"

#include "compat/trellis/TrellisDraw.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/UiStrings.h"
#include "modules/Rolodeck/RolodeckMessages.h"
#include "modules/Rolodeck/editors/ContactEntryRules.h"
#include "modules/Rolodeck/store/ContactFieldTable.h"
#include "modules/Rolodeck/store/ContactNames.h"
#include "rolodeck_ids.h"

using namespace rolodeck;

namespace {

// A result of 0 makes OnInitDialog leave the window title alone.
UINT CaptionOfKind(int kind)
{
    switch (kind) {
    case 2:
        return 12021;
    case 3:
        return 12010;
    case 6:
        return 12023;
    case 7:
        return 12277;
    case 8:
        return 12271;
    case 11:
        return 12256;
    default:
        return 0;
    }
}

// A type that is not in the field table counts as having no custom label.
bool HasCustomLabel(CINFO_TYPE type)
{
    const CONTACT_FIELD_DEF* row = FindFieldDef(type);
    return row && (row->dwFlags & kFieldCustomLabel);
}

} // namespace

BEGIN_MESSAGE_MAP(CFieldEntryDlg, CDialog)
ON_EN_CHANGE(rolodeck::ids::kContentEdit, &CFieldEntryDlg::OnContentChange)
ON_CBN_SELCHANGE(rolodeck::ids::kTypeCombo, &CFieldEntryDlg::OnTypeChange)
END_MESSAGE_MAP()

CFieldEntryDlg::CFieldEntryDlg(CWnd* parent)
    : CEditorDialog(IDD, parent)
{ }

CFieldEntryDlg::~CFieldEntryDlg() = default;

void CFieldEntryDlg::SetKindAndMask(int kind, int mask)
{
    m_nKind = kind;
    m_nMask = mask;
}

void CFieldEntryDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, rolodeck::ids::kContentEdit, m_editContent);
    DDX_Control(pDX, rolodeck::ids::kLabelEdit, m_editLabel);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Control(pDX, rolodeck::ids::kTypeCombo, m_comboType);
    DDX_Text(pDX, rolodeck::ids::kLabelEdit, m_strLabel);
    DDV_MaxChars(pDX, m_strLabel, kMaxLabel);
    DDX_Text(pDX, rolodeck::ids::kContentEdit, m_strContent);
    DDV_MaxChars(pDX, m_strContent, kMaxContent);
}

BOOL CFieldEntryDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    const std::uint32_t mask = static_cast<std::uint32_t>(m_nMask);
    m_comboType.ResetContent();
    for (const CONTACT_FIELD_DEF& row : g_ContactFieldArray) {
        // A row must carry every bit of the mask: with mask 3, a row whose flags hold only bit 1
        // gives 1 and is skipped. A mask of 0 lets all rows of the kind through, apart from hidden
        // ones and those not offered.
        if (row.nKind != m_nKind || (row.dwFlags & (kFieldNotOffered | kFieldHidden)) || (row.dwFlags & mask) != mask)
            continue;
        std::u16string label;
        if (!GetFieldTypeLabel(static_cast<CINFO_TYPE>(row.nType), label))
            continue;
        const int item = m_comboType.AddString(label.c_str());
        // The type travels as item data, so reading the choice back does not depend on the item's
        // position or text.
        m_comboType.SetItemData(item, static_cast<DWORD_PTR>(row.nType));
    }
    // A field counts as existing by its content alone. With empty content the first offered type
    // is chosen, even if m_field already has a type.
    const bool existing = *m_field.GetInfoString() != 0;
    int selection = m_comboType.GetCount() > 0 ? 0 : -1;
    if (existing) {
        bool offered = false;
        for (int i = 0; i < m_comboType.GetCount(); ++i) {
            if (m_comboType.GetItemData(i) == static_cast<DWORD_PTR>(m_field.GetType())) {
                selection = i;
                offered = true;
                break;
            }
        }
        // A field of a type this kind does not offer keeps its own type
        // unless the user picks another: it gets an item of its own.
        if (!offered && m_field.GetType() != 0) {
            std::u16string text;
            // The text falls back step by step: the type's label, the type's name, the field's own
            // label, and at last a question mark.
            if (!GetFieldTypeLabel(m_field.GetType(), text) && !GetFieldTypeName(m_field.GetType(), text))
                text = *m_field.GetLabelName() ? m_field.GetLabelName() : u"?";
            selection = m_comboType.AddString(text.c_str());
            m_comboType.SetItemData(selection, static_cast<DWORD_PTR>(m_field.GetType()));
        }
    }
    m_comboType.SetCurSel(selection);

    ShowWholeText(m_editContent, m_field.GetInfoString());
    if (*m_field.GetLabelName())
        ShowWholeText(m_editLabel, m_field.GetLabelName());

    if (const UINT caption = CaptionOfKind(m_nKind))
        SetWindowText(compat::ui::loadString(caption));

    // Must follow the selection and the texts set above, since it derives the OK and label states
    // from them.
    UpdateState();

    UseTextFont({&m_comboType, &m_editContent, &m_editLabel});
    return TRUE;
}

CINFO_TYPE CFieldEntryDlg::ChosenType(bool* found) const
{
    const int selection = m_comboType.GetCurSel();
    if (found)
        *found = selection >= 0;
    // Type 0 is returned when nothing is chosen; the found flag tells that apart from an item
    // whose data is 0.
    return selection < 0 ? CINFO_TYPE(0) : static_cast<CINFO_TYPE>(m_comboType.GetItemData(selection));
}

void CFieldEntryDlg::UpdateState()
{
    // Any text enables OK, even a single blank; the stricter checks for phone numbers and emails
    // wait until OnOK.
    m_btnOK.EnableWindow(m_editContent.GetWindowTextLength() > 0);
    bool found = false;
    const CINFO_TYPE type = ChosenType(&found);
    const bool custom = found && HasCustomLabel(type);
    // The label box and its caption are shown or hidden together. Hiding does not erase the text,
    // so it reappears when the user returns to a type with a custom label.
    for (int id : {rolodeck::ids::kLabelEdit, rolodeck::ids::kLabelCaption}) {
        CWnd* control = GetDlgItem(id);
        control->ShowWindow(custom ? SW_SHOW : SW_HIDE);
        control->EnableWindow(custom);
    }
}

void CFieldEntryDlg::OnContentChange()
{
    UpdateState();
}

void CFieldEntryDlg::OnTypeChange()
{
    UpdateState();
}

void CFieldEntryDlg::OnOK()
{
    const std::u16string content = m_editContent.GetWindowText();
    const CxString value(content.c_str());
    // Only kinds 2 and 3 have their characters checked. A refusal returns without closing, so the
    // user can correct the text.
    if (m_nKind == 2 && !IsValidPhoneNumber(value)) {
        ShowModuleMessage(compat::ui::loadString(rolodeck::ids::kBadPhoneChars), MB_OK, rolodeck::ids::kBadPhoneChars);
        return;
    }
    if (m_nKind == 3 && !IsValidEmail(value)) {
        ShowModuleMessage(compat::ui::loadString(rolodeck::ids::kBadEmailChars), MB_OK, rolodeck::ids::kBadEmailChars);
        return;
    }
    bool found = false;
    const CINFO_TYPE type = ChosenType(&found);
    if (!found)
        return;
    // A type with a custom label takes the typed text. Any other type keeps the old label if it is
    // unchanged, and gets an empty one if the user switched to it.
    std::u16string label;
    if (HasCustomLabel(type))
        label = m_editLabel.GetWindowText();
    else if (type == m_field.GetType())
        label = m_field.GetLabelName(); // an untouched type keeps what it carried
    // The new field starts from scratch, so the old flags are read here and added after Set.
    const DWORD flags = m_field.GetFlags();
    CContactInfo edited;
    edited.Set(type, content.c_str(), label.c_str(), 0);
    edited.AddFlags(flags);
    // The limits are checked before the field changes: a refused text
    // leaves the caller's field as it was.
    if (!UpdateData(TRUE))
        return;
    m_field = edited;
    EndDialog(IDOK);
}
