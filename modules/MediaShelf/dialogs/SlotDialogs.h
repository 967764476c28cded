// The choosers a phone's named or numbered slots are picked with: the name
// chooser lists the names with their marks ("W" the phone lets the slot be
// written, "R" read only) and, when asked, an entry for all of them after
// the names, or lets a name be typed; the position chooser lists the slots
// by number. Both answer the chosen entry's place in their list. GUI thread
// only.
#pragma once

#include "mediashelf_export.h"

#include "compat/ui/CDialog.h"
#include "compat/ui/CListCtrl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mediashelf {

// What the name chooser shows of a folder's table: empty names (free or
// deleted slots) are left out; a name met before is followed by as many
// blanks as repeated names were met so far, so every entry reads apart.
// indexes maps each entry back to its row of the table.
struct SlotNameList
{
    std::vector<std::u16string> names;
    std::vector<std::u16string> marks;
    std::vector<std::size_t> indexes;
};
// permissions[i] bit 2: the phone lets slot i be written.
MEDIASHELF_EXPORT SlotNameList MakeSlotNameList(
    const std::vector<std::u16string>& names, const std::vector<std::uint32_t>& permissions);

// How a kind's slots are chosen for a download: from the group list (a
// combo of the names and a closing entry for all), the name chooser, or the
// position chooser.
struct SlotChoice
{
    enum Chooser { kGroupList, kNameList, kPositionList };
    Chooser chooser = kPositionList;
    // The group list's template and its combo (the module's own ids).
    UINT groupDialog = 0, groupCombo = 0;
    // The name chooser's naming words and whether it offers the entry for all.
    std::uint32_t nameValues[2] = {};
    bool allEntry = true;
};
// Asks for a slot of a folder's table (names and permissions by row): the
// chosen row, names.size() for all of them, -1 when the user cancelled.
// The name chooser leaves out empty names; its answer is mapped back to the
// table's row. parent owns the group list.
MEDIASHELF_EXPORT int ChooseSlot(CWnd* parent, const SlotChoice& choice, const std::vector<std::u16string>& names,
    const std::vector<std::uint32_t>& permissions);

class MEDIASHELF_EXPORT CNameSelectDlg : public CDialog
{
public:
    // Typing a name (m_strName in and out), or picking one from the list.
    static constexpr int kModeName = 1, kModePick = 4;

    // values: the kind's two naming words of its capability record, kept
    // with the dialog for the phone's rules. allEntry adds the entry for
    // all slots after the names.
    CNameSelectDlg(CWnd* parent, std::uint32_t value1, std::uint32_t value2, int mode, bool allEntry,
        std::vector<std::u16string> names, std::vector<std::u16string> marks);

    // On IDOK: the chosen entry (the names' count for the all entry).
    int m_nSelection = -1;
    // The typed name, trimmed; the proposed one before.
    std::u16string m_strName;
    std::uint32_t m_dwValues[2] = {};
    int m_nMode = kModePick;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    bool m_bAllEntry;
    std::vector<std::u16string> m_names;
    std::vector<std::u16string> m_marks;
    CListCtrl m_list;
};

class MEDIASHELF_EXPORT CPosSelectDlg : public CDialog
{
public:
    CPosSelectDlg(CWnd* parent, std::vector<std::u16string> names);

    // On IDOK: the chosen slot's place in the names.
    int m_nSelection = -1;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    std::vector<std::u16string> m_names;
    CListCtrl m_list;
};

} // namespace mediashelf
