/*
 * Asks the user for one slot of a phone folder's table and answers with its row. ChooseSlot runs
 * the modal dialog that the SlotChoice names and turns its m_nSelection into a row of the caller's
 * table; for the name list it first goes through MakeSlotNameList, whose indexes undo the gaps
 * left by empty names. The two list dialogs fill their list in OnInitDialog, and their OnOK stores
 * the selected row before it ends the dialog, so m_nSelection is to be read only after DoModal
 * returned IDOK.
 */
#include "modules/MediaShelf/dialogs/SlotDialogs.h"

#include "compat/ui/UiStrings.h"
#include "mediashelf_ids.h"
#include "modules/MediaShelf/dialogs/NameDialogs.h"

#include <algorithm>
#include <string>

namespace mediashelf {

namespace {

constexpr std::uint32_t kSlotWritable = 0x2;

void selectFirst(CListCtrl& list)
{
    // An empty list gets no selection, so OnOK then finds no row and keeps the dialog open until
    // the user cancels.
    if (list.GetItemCount() > 0)
        list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

} // namespace

int ChooseSlot(CWnd* parent, const SlotChoice& choice, const std::vector<std::u16string>& names,
    const std::vector<std::uint32_t>& permissions)
{
    const int count = static_cast<int>(names.size());
    switch (choice.chooser) {
    case SlotChoice::kGroupList: {
        CComboSelectDlg pick(choice.groupDialog, choice.groupCombo, parent);
        pick.m_choices = names;
        pick.m_bAddSelectAll = true;
        if (pick.DoModal() != IDOK)
            return -1;
        // The closing entry sits after the names, so count itself is a valid answer here: with 3
        // names, 0 to 2 are rows and 3 means all.
        return pick.m_nSelection >= 0 && pick.m_nSelection <= count ? pick.m_nSelection : -1;
    }
    case SlotChoice::kNameList: {
        const SlotNameList list = MakeSlotNameList(names, permissions);
        CNameSelectDlg pick(nullptr, choice.nameValues[0], choice.nameValues[1], CNameSelectDlg::kModePick,
            choice.allEntry, list.names, list.marks);
        if (pick.DoModal() != IDOK || pick.m_nSelection < 0)
            return -1;
        const auto chosen = static_cast<std::size_t>(pick.m_nSelection);
        // The entry for all has no place in indexes and must be tested first. For the names A,
        // empty, B the chooser shows two entries with indexes 0 and 2: picking B gives entry 1 and
        // returns row 2, while the entry for all is entry 2 and returns 3.
        if (choice.allEntry && chosen == list.names.size())
            return count;
        return chosen < list.indexes.size() ? static_cast<int>(list.indexes[chosen]) : -1;
    }
    case SlotChoice::kPositionList:
        break;
    }
    CPosSelectDlg pick(nullptr, names);
    if (pick.DoModal() != IDOK)
        return -1;
    // This chooser has no entry for all, so count is out of range here.
    return pick.m_nSelection >= 0 && pick.m_nSelection < count ? pick.m_nSelection : -1;
}

SlotNameList MakeSlotNameList(const std::vector<std::u16string>& names, const std::vector<std::uint32_t>& permissions)
{
    SlotNameList list;
    std::size_t repeats = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty())
            continue;
        std::u16string entry = names[i];
        // The counter runs over all names, not per name: A, A, B, B become A, A with one blank, B,
        // B with two blanks.
        if (std::find(list.names.begin(), list.names.end(), entry) != list.names.end())
            entry.append(++repeats, u' ');
        // The three vectors grow together, so one index serves names, marks and indexes alike.
        list.names.push_back(std::move(entry));
        // A slot beyond the end of permissions counts as not writable and is marked "R".
        const std::uint32_t permission = i < permissions.size() ? permissions[i] : 0;
        list.marks.push_back((permission & kSlotWritable) ? u"W" : u"R");
        list.indexes.push_back(i);
    }
    return list;
}

CNameSelectDlg::CNameSelectDlg(CWnd* parent, std::uint32_t value1, std::uint32_t value2, int mode, bool allEntry,
    std::vector<std::u16string> names, std::vector<std::u16string> marks)
    : CDialog(mediashelf::ids::kNameSelectDialog, parent)
    , m_dwValues{value1, value2}
    , m_nMode(mode)
    , m_bAllEntry(allEntry)
    , m_names(std::move(names))
    , m_marks(std::move(marks))
{ }

BOOL CNameSelectDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_nMode == kModeName) {
        GetDlgItem(mediashelf::ids::kList)->ShowWindow(SW_HIDE);
        GetDlgItem(mediashelf::ids::kNameEdit)->ShowWindow(SW_SHOW);
        SetDlgItemText(mediashelf::ids::kNameEdit, m_strName);
        return TRUE;
    }
    m_list.SubclassDlgItem(mediashelf::ids::kList, this);
    m_list.InsertColumn(0, compat::ui::loadString(mediashelf::ids::kNameHeading).c_str(), 0, 180);
    m_list.InsertColumn(1, compat::ui::loadString(mediashelf::ids::kMarkHeading).c_str(), 0, 50);
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        const int row = m_list.InsertItem(m_list.GetItemCount(), m_names[i].c_str());
        m_list.SetItemText(row, 1, i < m_marks.size() ? m_marks[i].c_str() : u"");
    }
    // It goes in last so that its row equals the number of names, the value ChooseSlot compares
    // with.
    if (m_bAllEntry)
        m_list.InsertItem(m_list.GetItemCount(), compat::ui::loadString(mediashelf::ids::kSelectAll).c_str());
    selectFirst(m_list);
    return TRUE;
}

void CNameSelectDlg::OnOK()
{
    if (m_nMode == kModeName) {
        const std::u16string typed = TrimName(GetDlgItemText(mediashelf::ids::kNameEdit));
        if (typed.empty())
            return;
        m_strName = typed;
        EndDialog(IDOK);
        return;
    }
    m_nSelection = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (m_nSelection < 0)
        return; // nothing chosen: the dialog stays
    EndDialog(IDOK);
}

CPosSelectDlg::CPosSelectDlg(CWnd* parent, std::vector<std::u16string> names)
    : CDialog(mediashelf::ids::kPositionSelectDialog, parent)
    , m_names(std::move(names))
{ }

BOOL CPosSelectDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(mediashelf::ids::kPositionList, this);
    m_list.InsertColumn(0, compat::ui::loadString(mediashelf::ids::kPositionHeading).c_str(), 0, 60);
    m_list.InsertColumn(1, compat::ui::loadString(mediashelf::ids::kNameHeading).c_str(), 0, 170);
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        const int row = m_list.InsertItem(m_list.GetItemCount(), std::u16string(u"").c_str());
        // The shown number counts from 1 but the answer from 0: choosing the slot shown as 1 gives
        // m_nSelection 0.
        const std::string number = std::to_string(i + 1);
        m_list.SetItemText(row, 0, std::u16string(number.begin(), number.end()).c_str());
        m_list.SetItemText(row, 1, m_names[i].c_str());
    }
    selectFirst(m_list);
    return TRUE;
}

void CPosSelectDlg::OnOK()
{
    m_nSelection = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (m_nSelection < 0)
        return;
    EndDialog(IDOK);
}

} // namespace mediashelf
