/*
 * Edits a contact's name in separate boxes, with one table, kNameFields, driving the data
 * exchange, both layouts and the writing of the result. Opening fills the boxes from m_list and
 * records their text; the first show measures the controls, and until then layout and OK button
 * are left alone. Switching layouts only moves, shows and hides controls, so text in a hidden box
 * survives and is still written by OnOK.
 */
#include "modules/Rolodeck/editors/CNameEntryDlg.h"

#include "compat/trellis/TrellisDraw.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/UiStrings.h"
#include "modules/Rolodeck/editors/ContactEntryRules.h"
#include "rolodeck_ids.h"

#include <QShowEvent>

namespace {

// Whole-name fields summarise the parts; they stay only while no part
// changed, or they would name the contact by its old name.
constexpr CINFO_TYPE kWholeName = 0x0700;
constexpr CINFO_TYPE kStoredName = 0x070A;

} // namespace

// The place in this table is also the index into m_edits, m_values and m_initial. The basic tops,
// 40 and 40 + 25 = 65, are the first two row places of the advanced layout, so the two basic boxes
// stand together although they are rows 1 and 3 here.
const std::array<CNameEntryDlg::NameField, 8> CNameEntryDlg::kNameFields = {{
    {4256, 4258, 40, 0x0706, false, -1},
    {4259, 4257, 80, 0x0701, true, 40},
    {4247, 4260, 80, 0x0707, false, -1},
    {4248, 4261, 80, 0x0702, true, 65},
    {4249, 4262, 40, 0x0708, false, -1},
    {4250, 4263, 80, 0x2001, false, -1},
    {4251, 4264, 80, 0x2015, false, -1},
    {4252, 4265, 80, 0x2002, false, -1},
}};

CNameEntryDlg::CNameEntryDlg(CWnd* parent)
    : CEditorDialog(IDD, parent)
{ }

CNameEntryDlg::~CNameEntryDlg() = default;

void CNameEntryDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDOK, m_btnOK);
    for (std::size_t i = 0; i < kNameFields.size(); ++i) {
        DDX_Control(pDX, kNameFields[i].editId, m_edits[i]);
        DDX_Text(pDX, kNameFields[i].editId, m_values[i]);
        DDV_MaxChars(pDX, m_values[i], kNameFields[i].limit);
    }
}

BOOL CNameEntryDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    bool advanced = false;
    // One field of a part outside the basic layout is enough to open the advanced one, so that its
    // text is not hidden at the start.
    for (const CContactInfo& field : m_list) {
        for (std::size_t i = 0; i < kNameFields.size(); ++i) {
            if (field.GetType() != kNameFields[i].type)
                continue;
            rolodeck::ShowWholeText(m_edits[i], field.GetInfoString());
            if (!kNameFields[i].basic)
                advanced = true;
        }
    }
    // Read back from the boxes, not from the fields, so that OnOK compares box text with box text.
    for (std::size_t i = 0; i < kNameFields.size(); ++i)
        m_initial[i] = m_edits[i].GetWindowText();
    m_bAdvanced = advanced;
    SetWindowText(compat::ui::loadString(rolodeck::ids::kNameCaption));
    UseTextFont({});
    for (CEdit& edit : m_edits)
        UseTextFont(edit);
    return TRUE;
}

void CNameEntryDlg::showEvent(QShowEvent* event)
{
    CDialog::showEvent(event);
    // Measuring once is enough: ApplyLayout keeps left and width and sets only top and height.
    if (m_bMeasured)
        return;
    for (std::size_t i = 0; i < kNameFields.size(); ++i) {
        for (int column = 0; column < 2; ++column) {
            RECT rect{};
            CWnd* control = GetDlgItem(column == 0 ? kNameFields[i].labelId : kNameFields[i].editId);
            control->GetWindowRect(&rect);
            const QPoint topLeft = mapFromGlobal(QPoint(rect.left, rect.top));
            // Labels take the even places and edits the odd ones: row 3 has its label at 6 and its
            // edit at 7.
            m_measured[i * 2 + column] = {topLeft.x(), rect.right - rect.left};
        }
    }
    // Must be set before the two calls below, which return at once while it is false.
    m_bMeasured = true;
    ApplyLayout();
    UpdateOK();
}

void CNameEntryDlg::ApplyLayout()
{
    if (!m_bMeasured)
        return;
    for (std::size_t i = 0; i < kNameFields.size(); ++i) {
        const NameField& row = kNameFields[i];
        const bool visible = m_bAdvanced || row.basic;
        const int top = m_bAdvanced ? kFirstTop + kRowStep * static_cast<int>(i) : row.basicTop;
        for (int column = 0; column < 2; ++column) {
            CWnd* control = GetDlgItem(column == 0 ? row.labelId : row.editId);
            if (visible) {
                const Measured& m = m_measured[i * 2 + column];
                control->MoveWindow(m.left, top, m.width, column == 0 ? kLabelHeight : kEditHeight);
            }
            control->ShowWindow(visible ? SW_SHOW : SW_HIDE);
        }
    }
    GetDlgItem(rolodeck::ids::kAdvancedButton)->ShowWindow(m_bAdvanced ? SW_HIDE : SW_SHOW);
    GetDlgItem(rolodeck::ids::kBasicButton)->ShowWindow(m_bAdvanced ? SW_SHOW : SW_HIDE);
    Invalidate();
}

void CNameEntryDlg::UpdateOK()
{
    if (!m_bMeasured)
        return;
    bool any = false;
    for (std::size_t i = 0; i < kNameFields.size(); ++i) {
        // Text in a hidden box does not count: in the basic layout, text in row 0 alone leaves OK
        // disabled.
        if ((m_bAdvanced || kNameFields[i].basic) && m_edits[i].GetWindowTextLength() > 0)
            any = true;
    }
    m_btnOK.EnableWindow(any);
}

void CNameEntryDlg::SwitchLayout(bool advanced)
{
    m_bAdvanced = advanced;
    ApplyLayout();
    UpdateOK();
    // Row 0 is hidden in the basic layout, so the focus goes to row 1, the topmost box there.
    CEdit& target = m_edits[advanced ? 0 : 1];
    target.SetFocus();
    target.SetSel(0, -1);
}

BOOL CNameEntryDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code == BN_CLICKED && (id == rolodeck::ids::kAdvancedButton || id == rolodeck::ids::kBasicButton)) {
        SwitchLayout(id == rolodeck::ids::kAdvancedButton);
        return TRUE;
    }
    if (code == EN_CHANGE)
        ApplyLayout();
    return CEditorDialog::OnCommand(wParam, lParam);
}

void CNameEntryDlg::OnOK()
{
    // The limits first: a refused text leaves the list as it came.
    if (!UpdateData(TRUE))
        return;
    bool changed = false;
    for (std::size_t i = 0; i < kNameFields.size(); ++i)
        changed = changed || m_values[i] != m_initial[i];
    CContactInfoList result;
    for (std::size_t i = 0; i < kNameFields.size(); ++i) {
        if (!m_values[i].empty())
            result.AddTail(CContactInfo(kNameFields[i].type, m_values[i].c_str(), nullptr, 0));
    }
    // Types that have a box are skipped, as the loop above has written them; a box the user
    // emptied thereby loses its field. If the 0x0701 text went from Ann to Anna, changed is true
    // and the 0x0700 and 0x070A fields are dropped as well.
    for (const CContactInfo& field : m_list) {
        bool edited = false;
        for (const NameField& row : kNameFields)
            edited = edited || field.GetType() == row.type;
        const bool whole = field.GetType() == kWholeName || field.GetType() == kStoredName;
        if (!edited && !(whole && changed))
            result.AddTail(field);
    }
    m_list = result;
    EndDialog(IDOK);
}
