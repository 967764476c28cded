/*
 * Two small dialogs, one returning the index of a choice and one returning a name checked at every
 * edit. The name rules sit in CheckNodeName, which touches no window: CInputNameDlg hands it the
 * box's text with the last accepted name, then applies the answer to the box and the OK button.
 * The caller supplies the template and control ids.
 */
#include "modules/MediaShelf/dialogs/NameDialogs.h"

#include "compat/ui/CDataExchange.h"
#include "compat/ui/UiStrings.h"
#include "mediashelf_ids.h"

namespace mediashelf {

namespace {

constexpr int kOkButton = 1;

} // namespace

std::u16string TrimName(const std::u16string& text)
{
    // Only the ends are trimmed: "  my file " gives "my file", and text of nothing but blanks
    // gives an empty name.
    const auto first = text.find_first_not_of(u" \t");
    if (first == std::u16string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(u" \t") - first + 1);
}

NameCheck CheckNodeName(const std::u16string& typed, const std::u16string& lastAccepted)
{
    NameCheck check;
    const std::u16string name = TrimName(typed);
    // Counted after trimming, in UTF-16 units; exactly kMaxNodeName still passes.
    if (name.size() > kMaxNodeName) {
        check.accepted = lastAccepted;
        check.tooLong = true;
        check.okEnabled = true;
        return check;
    }
    check.accepted = name;
    // A refused character or an empty name only disables OK; the text stays in the box for the
    // user to correct.
    check.okEnabled = !name.empty() && name.find_first_of(kRefusedNameChars) == std::u16string::npos;
    return check;
}

CComboSelectDlg::CComboSelectDlg(UINT templateId, UINT comboId, CWnd* parent)
    : CDialog(templateId, parent)
    , m_comboId(comboId)
{ }

void CComboSelectDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, static_cast<int>(m_comboId), m_combo);
}

BOOL CComboSelectDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_combo.ResetContent();
    for (const auto& choice : m_choices)
        m_combo.AddString(choice.c_str());
    // Added after the choices, so in an unsorted list its index equals their number: 3 after three
    // choices.
    if (m_bAddSelectAll)
        m_combo.AddString(compat::ui::loadString(mediashelf::ids::kSelectAll).c_str());
    m_combo.SetCurSel(0);
    return TRUE;
}

void CComboSelectDlg::OnOK()
{
    m_nSelection = m_combo.GetCurSel();
    EndDialog(IDOK);
}

CInputNameDlg::CInputNameDlg(UINT templateId, UINT editId, CWnd* parent)
    : CDialog(templateId, parent)
    , m_editId(editId)
{ }

BOOL CInputNameDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(static_cast<int>(m_editId), m_strName);
    // Brings m_accepted and the OK button in line with the proposed name before anything is typed.
    CheckText();
    // The proposed name stands selected, so that typing replaces it.
    m_edit.SetSel(0, -1);
    return TRUE;
}

BOOL CInputNameDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == m_editId && HIWORD(wParam) == EN_CHANGE) {
        CheckText();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CInputNameDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, static_cast<int>(m_editId), m_edit);
}

void CInputNameDlg::CheckText()
{
    const NameCheck check = CheckNodeName(m_edit.GetWindowText(), m_accepted);
    if (check.tooLong) {
        // Replacing the text loses the selection, so it is read before and put back after.
        int start = 0, end = 0;
        m_edit.GetSel(start, end);
        m_edit.SetWindowText(check.accepted);
        m_edit.SetSel(start, end);
    } else {
        m_accepted = check.accepted;
    }
    if (CWnd* ok = GetDlgItem(kOkButton))
        ok->EnableWindow(check.okEnabled);
}

void CInputNameDlg::OnOK()
{
    // Taken from the last accepted name, not from the box, which may still hold blanks at its
    // ends.
    m_strName = TrimName(m_accepted);
    EndDialog(IDOK);
}

} // namespace mediashelf
