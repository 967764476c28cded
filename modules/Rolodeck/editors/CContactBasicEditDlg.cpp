/*
 * Edits a contact as a name and a flat list of rows, working on m_rows and writing the contact
 * back only at the end. OnInitDialog copies the fields that can be listed into m_rows; AddRow,
 * ModifyRow and DeleteRows change those rows and the list control, whose indexes must stay equal.
 * OnOK then builds a new contact from the name and the rows, adds the fields that had no row, and
 * assigns it to m_contact. Photo and voicemail bypass the rows and are read from m_contact itself.
 */
#include "modules/Rolodeck/editors/CContactBasicEditDlg.h"

#include "compat/commonry/CommonryState.h"
#include "compat/trellis/TrellisDraw.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/FileDialogService.h"
#include "compat/ui/UiStrings.h"
#include "modules/Rolodeck/RolodeckMessages.h"
#include "modules/Rolodeck/editors/CBasicFieldEntryDlg.h"
#include "modules/Rolodeck/editors/ContactEntryRules.h"
#include "modules/Rolodeck/editors/EditorMessages.h"
#include "modules/Rolodeck/store/ContactFieldTable.h"
#include "modules/Rolodeck/store/ContactLists.h"
#include "rolodeck_ids.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QMetaObject>
#include <QTreeWidget>

#include <algorithm>
#include <cstddef>

using namespace rolodeck;

namespace {

constexpr int kTypeColumnWidth = 110;

constexpr CINFO_TYPE kCarried = 0xFE60;
constexpr CINFO_TYPE kBasicStarred = 0x0710;
constexpr CINFO_TYPE kNote = 0x0A00;
constexpr CINFO_TYPE kHomePhone = 0x0B02;
// The limits' word that holds the phone's longest name: byte 548 of the
// capability record, the phone-book word after the contacts capacity (100
// in the engine's default record; word 3, 80, is not a name limit).
constexpr int kNameLimitWord = 1;
// Ties the word index to the byte offset at compile time: nLimits must start at byte 544, so that
// word 1 lies at 544 + 4 = 548.
static_assert(offsetof(ME_CAPABILITY, nLimits) + kNameLimitWord * sizeof(std::uint32_t) == 548);

// The parts and stored forms of the name (entry kind 1).
bool IsNameType(CINFO_TYPE type)
{
    // A type without a table row counts as no name type.
    const CONTACT_FIELD_DEF* row = FindFieldDef(type);
    return row && row->nKind == 1;
}

} // namespace

// A type's position here is the sort key of its row: 0x0700 gives 0, 0x0B02 gives 1, 0x0B03 gives
// 2. OnOK also takes a type found here as dealt with by the rows, so a type that is listed here
// but gets no row must be carried over by name there, or its value is lost.
const std::vector<CINFO_TYPE> CContactBasicEditDlg::kOrder = {0x0700, 0x0B02, 0x0B03, 0x0B06, 0x0B04, 0x0B0E, 0x0B0B,
    0x0B0A, 0x0B19, 0x0800, 0x0804, 0x0805, 0x0807, 0xFE10, 0xFE11, 0xFE13, 0xFE14, 0xFE16, 0xFE17, 0x0A00, 0x0913,
    0x0903, 0x0923, 0x0935, 0x0C00, 0x0C01, 0x0C02, 0x0C03, 0x0C04, 0x0C05, 0x0C06, 0x0C07, 0xFE60, 0xFE41};

BEGIN_MESSAGE_MAP(CContactBasicEditDlg, CDialog)
ON_NOTIFY(NM_CLICK, rolodeck::ids::kList, &CContactBasicEditDlg::OnListNotify)
ON_NOTIFY(NM_DBLCLK, rolodeck::ids::kList, &CContactBasicEditDlg::OnListNotify)
ON_NOTIFY(LVN_ITEMCHANGED, rolodeck::ids::kList, &CContactBasicEditDlg::OnListNotify)
END_MESSAGE_MAP()

CContactBasicEditDlg::CContactBasicEditDlg(CWnd* parent)
    : CContactEditorBase(IDD, parent)
    , m_nMaxNameLength(static_cast<int>(g_cap.nLimits[kNameLimitWord]))
{ }

CContactBasicEditDlg::~CContactBasicEditDlg() = default;

// Type 0 stands for a field about to be added. A contact that already has a note row is not
// offered a second one; any other type gets an empty list.
void CContactBasicEditDlg::GetExcludedTypes(CINFO_TYPE type, std::vector<DWORD>& excluded) const
{
    excluded.clear();
    if (type == 0 && std::any_of(m_rows.begin(), m_rows.end(), [](const Row& row) { return row.type == kNote; }))
        excluded.push_back(kNote);
}

void CContactBasicEditDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, rolodeck::ids::kNameEdit, m_editName);
    DDX_Control(pDX, rolodeck::ids::kSet, m_btnSet);
    DDX_Control(pDX, rolodeck::ids::kModify, m_btnModify);
    DDX_Control(pDX, rolodeck::ids::kClear, m_btnClear);
    DDX_Control(pDX, rolodeck::ids::kVoicemail, m_chkVoicemail);
    DDX_Control(pDX, rolodeck::ids::kList, m_list);
    DDX_Control(pDX, rolodeck::ids::kDelete, m_btnDelete);
    DDX_Control(pDX, rolodeck::ids::kAdd, m_btnAdd);
    DDX_Text(pDX, rolodeck::ids::kNameEdit, m_strName);
}

BOOL CContactBasicEditDlg::OnInitDialog()
{
    m_photoWell.SubclassDlgItem(rolodeck::ids::kPhotoWell, this);
    // The name must be set before the base call, whose data exchange puts m_strName into the edit.
    m_strName = m_contact.GetDisplayName();
    CDialog::OnInitDialog();

    m_chkVoicemail.SetCheck(FirstFieldText(m_contact, kVoicemailField) == CxString(u"1") ? 1 : 0);
    PlacePhotoWell();
    DropUnreadablePhoto();
    m_photoWell.SetContact(&m_contact, 0);

    UseTextFont({&m_list, &m_editName});

    SetUpList(kTypeColumnWidth, 180);
    m_rows.clear();
    for (int i = 0; i < m_contact.GetContactInfoCount(); ++i) {
        const CContactInfo& field = m_contact.GetContactInfo(i);
        const auto at = std::find(kOrder.begin(), kOrder.end(), field.GetType());
        // What is skipped here gets no row and cannot be edited; OnOK takes it from m_contact
        // instead.
        if (at == kOrder.end() || field.GetType() == kCarried || field.GetType() == kVoicemailField)
            continue;
        m_rows.push_back(
            Row{field.GetType(), static_cast<int>(at - kOrder.begin()), field.GetLabelName(), field.GetInfoString()});
    }
    SortRows();
    FillList();
    SetButtonStates();
    m_editName.SetFocus();
    // FALSE keeps the focus that was just set on the name; TRUE would let the dialog move it to
    // its first control.
    return FALSE;
}

// 0x0700 can have a row but is not in the basic type table, so such a row shows the label of its
// field.
std::u16string CContactBasicEditDlg::RowTypeText(const Row& row)
{
    std::u16string name = CBasicFieldEntryDlg::BasicTypeName(row.type);
    return name.empty() ? row.label : name;
}

void CContactBasicEditDlg::SortRows()
{
    // The stable sort keeps rows of one type in the order they had, so two home numbers do not
    // swap places when another row is added.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.order < b.order; });
}

void CContactBasicEditDlg::FillList()
{
    std::vector<std::array<std::u16string, 2>> texts;
    for (const Row& row : m_rows)
        texts.push_back({RowTypeText(row), row.value});
    ShowRows(texts);
    // The type column widens to its longest text ("Phone number (Mobile)"
    // does not fit 110 pixels), up to 60% of the list; the content column
    // takes the rest.
    // Measured once the list shows at its final size.
    if (QTreeWidget* tree = m_list.control()) {
        // Queued, so it runs once control is back in the event loop. The tree is the context
        // object: if it is destroyed first, the call is dropped and the captured pointer is not
        // used.
        QMetaObject::invokeMethod(
            tree,
            [tree] {
                int widest = kTypeColumnWidth;
                for (int i = 0; i < tree->topLevelItemCount(); ++i)
                    widest
                        = std::max(widest, tree->fontMetrics().horizontalAdvance(tree->topLevelItem(i)->text(0)) + 16);
                tree->setColumnWidth(
                    0, std::min(widest, std::max(kTypeColumnWidth, tree->viewport()->width() * 3 / 5)));
                // The content column takes what is left, to the list's edge:
                // stretching never makes it narrower than it was set.
                tree->header()->setStretchLastSection(false);
                tree->setColumnWidth(1, tree->header()->minimumSectionSize());
                tree->header()->setStretchLastSection(true);
            },
            Qt::QueuedConnection);
    }
}

void CContactBasicEditDlg::SelectRow(int index)
{
    SelectListRow(index);
}

void CContactBasicEditDlg::SetButtonStates()
{
    SetListButtonStates();
}

BOOL CContactBasicEditDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case rolodeck::ids::kAdd:
            AddRow();
            return TRUE;
        case rolodeck::ids::kModify:
            ModifyRow();
            return TRUE;
        case rolodeck::ids::kDelete:
            DeleteRows();
            return TRUE;
        case rolodeck::ids::kSet:
            ChoosePhoto();
            return TRUE;
        case rolodeck::ids::kClear:
            ClearPhoto();
            return TRUE;
        case rolodeck::ids::kVoicemail:
            StoreVoicemail(m_chkVoicemail.GetCheck() == 1);
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CContactBasicEditDlg::OnListNotify(NMHDR* header, LRESULT* result)
{
    // One handler serves all three list notifications. A double click edits the one selected row,
    // or adds a row when none is selected; with several selected it changes nothing.
    if (header->code == NM_DBLCLK) {
        if (SelectedRows().size() == 1)
            ModifyRow();
        else if (SelectedRows().empty() && m_btnAdd.IsWindowEnabled())
            AddRow();
    }
    SetButtonStates();
    *result = 0;
}

void CContactBasicEditDlg::AddRow()
{
    UpdateData(TRUE);
    CBasicFieldEntryDlg dialog;
    dialog.m_nTypeIndex = InfoTypeToType0(kHomePhone);
    dialog.m_nType = kHomePhone;
    dialog.m_bTypeMayChange = TRUE;
    GetExcludedTypes(0, dialog.m_excludedTypes);
    if (dialog.DoModal() != IDOK)
        return;
    m_contact.SetFlag(m_contact.GetFlag() | kFlagChanged);
    const auto at = std::find(kOrder.begin(), kOrder.end(), dialog.m_nType);
    // Each type the dialog offers is in kOrder, so the position found is a real one. The label
    // stays empty because the row comes from no field.
    m_rows.push_back(Row{dialog.m_nType, static_cast<int>(at - kOrder.begin()), {}, dialog.m_strContent});
    SortRows();
    FillList();
    SetButtonStates();
}

void CContactBasicEditDlg::ModifyRow()
{
    UpdateData(TRUE);
    const auto selected = SelectedRows();
    if (selected.empty())
        return;
    // The reference stays valid because m_rows does not change while the dialog is open. With
    // several rows selected only the first is edited.
    Row& row = m_rows[static_cast<std::size_t>(selected.front())];
    CBasicFieldEntryDlg dialog;
    dialog.m_nTypeIndex = InfoTypeToType0(row.type);
    dialog.m_nType = row.type;
    dialog.m_strContent = row.value;
    dialog.m_strLabel = RowTypeText(row);
    dialog.m_bTypeMayChange = FALSE;
    if (dialog.DoModal() != IDOK)
        return;
    row.value = dialog.m_strContent;
    m_contact.SetFlag(m_contact.GetFlag() | kFlagChanged);
    // Type and order are unchanged, so neither a sort nor a refill is needed and the selection
    // stays.
    m_list.SetItemText(selected.front(), 1, row.value.c_str());
}

void CContactBasicEditDlg::DeleteRows()
{
    const auto selected = SelectedRows();
    // Erasing from the back keeps the remaining indexes right: for rows 1 and 3, erasing 1 first
    // would move row 3 to 2. This needs SelectedRows to be in ascending order.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        m_rows.erase(m_rows.begin() + *it);
    FillList();
    SetButtonStates();
}

// Anything but Yes to the name question, or a missing name or row, leaves the dialog open and
// m_contact as it was. The contact is replaced in one assignment at the end, so the old one can be
// read throughout the rebuild.
void CContactBasicEditDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (m_nMaxNameLength > 0 && static_cast<int>(m_strName.size()) > m_nMaxNameLength) {
        if (ShowModuleMessage(compat::ui::loadString(rolodeck::ids::kNameTooLong), MB_YESNO | MB_ICONQUESTION,
                rolodeck::ids::kNameTooLong)
            != IDYES)
            return;
        // With a limit of 100, a name of 104 units is cut to its first 100. The edit is updated
        // too, since the next check may keep the dialog open.
        m_strName.resize(static_cast<std::size_t>(m_nMaxNameLength));
        UpdateData(FALSE);
    }
    if (m_strName.empty() || m_rows.empty()) {
        ShowModuleMessage(
            compat::ui::loadString(rolodeck::ids::kNameAndPhone), MB_ICONWARNING, rolodeck::ids::kNameAndPhone);
        return;
    }
    const std::u16string oldName = m_contact.GetDisplayName();
    const bool renamed = oldName != m_strName;
    // A copy keeps handle, memory, index and the sync handles; Empty drops
    // the name, the fields, the group and the user data.
    CPersonalInfo rebuilt(m_contact);
    rebuilt.Empty();
    rebuilt.SetGroup(m_contact.GetGroup());
    rebuilt.SetUserData(m_contact.GetUserData());
    rebuilt.SetName(m_strName.c_str());
    for (const Row& row : m_rows) {
        const char16_t* label = row.label.c_str();
        // The high byte tells phone numbers apart: 0x0B02 gives 0x0B and goes through AddPhone,
        // 0x0800 gives 0x08 and goes through Add.
        if ((row.type >> 8) == 0x0B)
            rebuilt.AddPhone(row.type, row.value.c_str(), label, nullptr, 0, 0);
        else
            rebuilt.Add(row.type, row.value.c_str(), label, 0, 0);
    }
    // Fields this editor has no row for are not the user's to lose here;
    // the name parts only while the name is unchanged, since the name now
    // lives in the record.
    for (int i = 0; i < m_contact.GetContactInfoCount(); ++i) {
        const CContactInfo& field = m_contact.GetContactInfo(i);
        const CINFO_TYPE type = field.GetType();
        // Types in kOrder came back as rows or follow in the next loop, as do photo and star.
        // Copying them here as well would double them.
        if (std::find(kOrder.begin(), kOrder.end(), type) != kOrder.end() || type == kPhotoField
            || type == kBasicStarred)
            continue;
        if (IsNameType(type) && renamed)
            continue;
        // The whole field is copied into the new slot, so its label and other data survive along
        // with the value.
        if (CContactInfo* slot = rebuilt.Add(type))
            *slot = field;
    }
    // These have no rows, so the value comes from m_contact. Only the first field of each type is
    // kept, and an empty one is not added.
    for (CINFO_TYPE type : {kCarried, kPhotoField, kVoicemailField, kBasicStarred}) {
        const CxString value = FirstFieldText(m_contact, type);
        if (!value.IsEmpty())
            rebuilt.Add(type, value);
    }
    // The count is what shows deleted rows, since DeleteRows sets no flag: five fields less one
    // deleted row leave four.
    if (renamed || rebuilt.GetContactInfoCount() != m_contact.GetContactInfoCount())
        rebuilt.SetFlag(rebuilt.GetFlag() | kFlagChanged);
    m_contact = rebuilt;
    EndDialog(IDOK);
}
