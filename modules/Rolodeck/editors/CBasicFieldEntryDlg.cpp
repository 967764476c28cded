/*
 * Runs the dialog that edits one typed value of a contact. OnInitDialog builds m_choices from the
 * fixed type table less the excluded types and fills the combo in the same order, so a combo index
 * is also an index into m_choices. OnOK turns that index back into a type, checks the content
 * against it and only then writes m_nType and m_nTypeIndex for the caller.
 */
#include "modules/Rolodeck/editors/CBasicFieldEntryDlg.h"

#include "compat/trellis/TrellisDraw.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/UiStrings.h"
#include "modules/Rolodeck/RolodeckMessages.h"
#include "modules/Rolodeck/editors/ContactEntryRules.h"
#include "modules/Rolodeck/store/ContactNames.h"
#include "rolodeck_ids.h"

#include <QDateTimeEdit>

#include <algorithm>

using namespace rolodeck;

namespace {

constexpr CINFO_TYPE kEmailTypes[] = {0x0800, 0x0804, 0x0805, 0x0807};
constexpr CINFO_TYPE kPhoneTypes[] = {0x0B02, 0x0B03, 0x0B04, 0x0B06, 0x0B0A, 0x0B0B, 0x0B0E, 0x0B19};

template<std::size_t N>
bool OneOf(CINFO_TYPE type, const CINFO_TYPE (&types)[N])
{
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

} // namespace

// The order here is the order of the combo. CContactBasicEditDlg::kOrder lists the same types in
// the same order and takes a new row's place from there, so a type added here belongs there too.
const std::array<CBasicFieldEntryDlg::BasicType, 31> CBasicFieldEntryDlg::kBasicTypes = {{
    {0x0B02, 12105},
    {0x0B03, 12102},
    {0x0B06, 12106},
    {0x0B04, 12110},
    {0x0B0E, 12112},
    {0x0B0B, 12120},
    {0x0B0A, 12126},
    {0x0B19, 12100},
    {0x0800, 12171},
    {0x0804, 12172},
    {0x0805, 12173},
    {0x0807, 12174},
    {0xFE10, 12145},
    {0xFE11, 12146},
    {0xFE13, 12149},
    {0xFE14, 12147},
    {0xFE16, 12150},
    {0xFE17, 12148},
    {0x0A00, 12140},
    {0x0913, 12155},
    {0x0903, 12156},
    {0x0923, 12157},
    {0x0935, 12158},
    {0x0C00, 12180},
    {0x0C01, 12181},
    {0x0C02, 12182},
    {0x0C03, 12183},
    {0x0C04, 12184},
    {0x0C05, 12185},
    {0x0C06, 12186},
    {0x0C07, 12187},
}};

CBasicFieldEntryDlg::CBasicFieldEntryDlg(CWnd* parent)
    : CEditorDialog(IDD, parent)
{ }

CBasicFieldEntryDlg::~CBasicFieldEntryDlg() = default;

std::u16string CBasicFieldEntryDlg::BasicTypeName(CINFO_TYPE type)
{
    for (const BasicType& row : kBasicTypes) {
        if (row.type == type)
            return compat::ui::loadString(row.nameId);
    }
    return {};
}

void CBasicFieldEntryDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, rolodeck::ids::kContentEdit, m_editContent);
    DDX_Control(pDX, rolodeck::ids::kDatePicker, m_datePicker);
    DDX_Control(pDX, rolodeck::ids::kTypeCombo, m_comboType);
    DDX_Text(pDX, rolodeck::ids::kContentEdit, m_strContent);
    // The length check comes straight after the exchange of the text, so that a failure points at
    // the content edit.
    DDV_MaxChars(pDX, m_strContent, kMaxContent);
    DDX_CBIndex(pDX, rolodeck::ids::kTypeCombo, m_nChoice);
}

BOOL CBasicFieldEntryDlg::OnInitDialog()
{
    // The choices come first: loading the controls selects one of them.
    m_choices.clear();
    for (const BasicType& row : kBasicTypes) {
        if (std::find(m_excludedTypes.begin(), m_excludedTypes.end(), row.type) == m_excludedTypes.end())
            m_choices.push_back(row);
    }
    m_nChoice = -1;
    for (std::size_t i = 0; i < m_choices.size(); ++i) {
        // Type indexes are compared, not type codes. The loop does not stop at a match, so the
        // last one would win; with none, m_nChoice stays -1 and the type is locked below.
        if (InfoTypeToType0(m_choices[i].type) == m_nTypeIndex)
            m_nChoice = static_cast<int>(i);
    }
    CDialog::OnInitDialog();
    ShowWholeText(m_editContent, m_strContent.c_str());
    m_datePicker.control()->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    if (!m_bTypeMayChange)
        m_comboType.EnableWindow(FALSE);
    m_comboType.ResetContent();
    for (const BasicType& row : m_choices)
        m_comboType.AddString(compat::ui::loadString(row.nameId).c_str());
    if (m_nChoice < 0 || !m_bTypeMayChange) {
        // The field keeps its own type, even one the list does not hold.
        const std::u16string text = !m_strLabel.empty() ? m_strLabel : BasicTypeName(m_nType);
        // The extra entry goes to the end of both m_choices and the combo, which keeps their
        // indexes equal. With nothing excluded it is number 31 after 0 to 30, and OnOK finds
        // m_nType there like any other choice.
        m_choices.push_back(BasicType{m_nType, 0});
        m_nChoice = m_comboType.AddString(text.c_str());
        m_comboType.EnableWindow(FALSE);
        m_bTypeMayChange = FALSE;
    }
    m_comboType.SetCurSel(m_nChoice);
    m_editContent.ShowWindow(SW_SHOW);
    UseTextFont({&m_editContent});
    return TRUE;
}

// Each failed check returns before EndDialog, so the dialog stays open with the text as typed. The
// empty check comes first, so the email and phone rules never see an empty content.
void CBasicFieldEntryDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    const bool chosen = m_nChoice >= 0 && m_nChoice < static_cast<int>(m_choices.size());
    if (!chosen || m_strContent.empty()) {
        ShowModuleMessage(
            compat::ui::loadString(rolodeck::ids::kEmptyEntry), MB_ICONWARNING, rolodeck::ids::kEmptyEntry);
        return;
    }
    const CINFO_TYPE type = m_choices[static_cast<std::size_t>(m_nChoice)].type;
    const CxString content(m_strContent.c_str());
    if (OneOf(type, kEmailTypes) && !IsValidEmail(content)) {
        ShowModuleMessage(compat::ui::loadString(rolodeck::ids::kBadEmailChars), MB_OK, rolodeck::ids::kBadEmailChars);
        return;
    }
    if (OneOf(type, kPhoneTypes) && !IsValidPhoneNumber(content)) {
        ShowModuleMessage(compat::ui::loadString(rolodeck::ids::kBadPhoneChars), MB_OK, rolodeck::ids::kBadPhoneChars);
        return;
    }
    // The result is written only after all checks have passed.
    m_nType = type;
    m_nTypeIndex = InfoTypeToType0(type);
    UpdateData(FALSE);
    EndDialog(IDOK);
}
