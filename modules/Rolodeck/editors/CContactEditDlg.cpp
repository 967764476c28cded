/*
 * Edits a contact as a list of entries, each made of one or more fields, and keeps m_contact
 * current after every change. BuildEntryRows derives m_rows from the contact. Adding, changing or
 * deleting an entry alters m_rows first, then Rebuild writes them into m_contact, Refresh reads
 * the labels, photo and rows back from it, and SetButtonStates follows the new list. That order
 * matters: a Refresh before Rebuild would throw the change away. Star and account are written
 * straight to m_contact. The accounts and groups belong to the caller and are reached through
 * pointers that may be null.
 */
#include "modules/Rolodeck/editors/CContactEditDlg.h"

#include "compat/trellis/TrellisDraw.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/FileDialogService.h"
#include "compat/ui/UiStrings.h"
#include "modules/Rolodeck/editors/CEventDlg.h"
#include "modules/Rolodeck/editors/CFieldEntryDlg.h"
#include "modules/Rolodeck/editors/CGroupEntryDlg.h"
#include "modules/Rolodeck/editors/CNameEntryDlg.h"
#include "modules/Rolodeck/editors/COrganizationDlg.h"
#include "modules/Rolodeck/editors/CPostalAddressDlg.h"
#include "modules/Rolodeck/editors/ContactEntryRules.h"
#include "modules/Rolodeck/editors/EditorMessages.h"
#include "modules/Rolodeck/editors/EditorPictures.h"
#include "modules/Rolodeck/store/ContactNames.h"
#include "rolodeck_ids.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

using namespace rolodeck;

namespace {

constexpr CINFO_TYPE kStarred = 0x0710;
constexpr int kEditTypeSet = 2;
const char16_t kEditPhoneAccountType[] = u"com.android.phone";

// Links a command of the Add menu to the entry kind that RunEntryDialog uses to pick the dialog.
struct AddCommand
{
    UINT command;
    int kind;
};
constexpr AddCommand kAddCommands[] = {
    {36019, 1},
    {36012, 2},
    {36013, 3},
    {36014, 6},
    {36015, 8},
    {36016, 5},
    {36017, 4},
    {36022, 9},
    {36018, 7},
    {36020, 10},
    {36021, 11},
};

// "&" would underline the next letter of a label.
std::u16string LabelText(std::u16string_view text)
{
    // "R&D" becomes "R&&D", which a label shows as "R&D".
    std::u16string out;
    for (char16_t c : text) {
        out += c;
        if (c == u'&')
            out += u'&';
    }
    return out;
}

std::vector<CContactInfo> ToVector(const CContactInfoList& list)
{
    return std::vector<CContactInfo>(list.begin(), list.end());
}

} // namespace

BEGIN_MESSAGE_MAP(CContactEditDlg, CDialog)
ON_MESSAGE(WM_CONTACT_PHOTO_DBLCLK, &CContactEditDlg::OnPhotoDoubleClick)
ON_MESSAGE(WM_CONTACT_PHOTO_CHANGED, &CContactEditDlg::OnPhotoChanged)
ON_NOTIFY(NM_CLICK, CContactEditDlg::kFieldList, &CContactEditDlg::OnListNotify)
ON_NOTIFY(NM_DBLCLK, CContactEditDlg::kFieldList, &CContactEditDlg::OnListNotify)
ON_NOTIFY(LVN_ITEMCHANGED, CContactEditDlg::kFieldList, &CContactEditDlg::OnListNotify)
END_MESSAGE_MAP()

CContactEditDlg::CContactEditDlg(CWnd* parent)
    : CContactEditorBase(IDD, parent)
{ }

CContactEditDlg::~CContactEditDlg() = default;

// Returns 0 for a command that is not in the table; OnCommand then adds nothing.
int CContactEditDlg::KindOfCommand(UINT command)
{
    for (const AddCommand& entry : kAddCommands) {
        if (entry.command == command)
            return entry.kind;
    }
    return 0;
}

// The first account of the phone's own type wins, otherwise the first in the list: with two others
// ahead of it, a phone account in third place is still chosen. The result points into the caller's
// list and holds only while that list is unchanged; a null or empty list gives null.
const Pim::CAccount* CContactEditDlg::DefaultAccount(const AccountList* accounts)
{
    if (!accounts || accounts->empty())
        return nullptr;
    for (const Pim::CAccount& account : *accounts) {
        if (CxString(account.GetType()) == CxString(kEditPhoneAccountType))
            return &account;
    }
    return &accounts->front();
}

void CContactEditDlg::DoDataExchange(CDataExchange* pDX)
{
    // The voicemail box and the photo well are not bound here; OnInitDialog attaches them before
    // the base call brings it to this method.
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, rolodeck::ids::kStar, m_btnStar);
    DDX_Control(pDX, rolodeck::ids::kAccountChoice, m_comboAccount);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Control(pDX, rolodeck::ids::kDelete, m_btnDelete);
    DDX_Control(pDX, rolodeck::ids::kModify, m_btnModify);
    DDX_Control(pDX, kFieldList, m_list);
    DDX_Control(pDX, rolodeck::ids::kClear, m_btnClear);
    DDX_Control(pDX, rolodeck::ids::kSet, m_btnSet);
    DDX_Control(pDX, rolodeck::ids::kEmailLabel, m_lblEmail);
    DDX_Control(pDX, rolodeck::ids::kPhoneLabel, m_lblPhone);
    DDX_Control(pDX, rolodeck::ids::kNameLabel, m_lblName);
    DDX_Control(pDX, rolodeck::ids::kAccountLabel, m_lblAccount);
}

BOOL CContactEditDlg::OnInitDialog()
{
    m_chkVoicemail.SubclassDlgItem(rolodeck::ids::kVoicemail, this);
    m_photoWell.SubclassDlgItem(rolodeck::ids::kPhotoWell, this);
    CDialog::OnInitDialog();

    QFont labelFont(QStringLiteral("Arial"));
    labelFont.setPixelSize(16); // 12 points at 96 dpi
    for (CStatic* label : {&m_lblName, &m_lblPhone, &m_lblEmail}) {
        label->SetWindowText(u"");
        label->widget()->setFont(labelFont);
    }

    // Only an empty contact may choose its account, and only when there is more than one.
    // Otherwise the label takes the place of the combo and Refresh fills it.
    const bool choose = m_contact.IsEmpty() && m_pAccounts && m_pAccounts->size() > 1;
    if (choose) {
        m_lblAccount.ShowWindow(SW_HIDE);
        m_comboAccount.ShowWindow(SW_SHOW);
        m_comboAccount.ResetContent();
        const Pim::CAccount* preferred = DefaultAccount(m_pAccounts);
        int preselect = 0;
        // The loop must go by reference: the address of each account is kept as item data and
        // compared with the preferred one, and a copy would break both.
        for (const Pim::CAccount& account : *m_pAccounts) {
            const std::u16string name
                = *account.GetName() ? account.GetName() : compat::ui::loadString(rolodeck::ids::kPhoneOnly);
            const int item = m_comboAccount.InsertString(m_comboAccount.GetCount(), name.c_str());
            // StoreAccount casts this back to an account pointer, so the account list must stay
            // unchanged while the dialog is open.
            m_comboAccount.SetItemData(item, reinterpret_cast<DWORD_PTR>(&account));
            if (&account == preferred)
                preselect = item;
        }
        // The choice shows the account the contact is saved under.
        m_comboAccount.SetCurSel(preselect);
        if (preferred)
            m_contact.SetAccountHandle(preferred->GetHandle());
    } else {
        m_comboAccount.ShowWindow(SW_HIDE);
        m_lblAccount.ShowWindow(SW_SHOW);
        m_lblAccount.SetWindowText(u"");
        QFont accountFont(labelFont);
        // 10 points at 96 dpi are 13.3 pixels, rounded down.
        accountFont.setPixelSize(13); // 10 points
        m_lblAccount.widget()->setFont(accountFont);
    }

    m_chkVoicemail.SetCheck(FirstFieldText(m_contact, kVoicemailField) == CxString(u"1") ? 1 : 0);

    m_btnStar.widget()->resize(24, 24);
    m_btnStar.SetWindowText(u"");
    SetStarLook();

    PlacePhotoWell();

    DropUnreadablePhoto();
    SetUpList(100, 210);

    SetButtonStates();
    Refresh();
    // Needed after Refresh, since the OK button depends on the number of rows that Refresh has
    // just put in the list.
    SetButtonStates();

    UseTextFont({&m_list});
    return TRUE;
}

// Takes the state from m_contact, so the star field must be changed before this is called.
void CContactEditDlg::SetStarLook()
{
    const bool starred = FirstFieldText(m_contact, kStarred) == CxString(u"1");
    auto* button = static_cast<QAbstractButton*>(m_btnStar.widget());
    button->setIcon(QIcon(QPixmap::fromImage(StarPicture(22, starred))));
    button->setIconSize(QSize(20, 20));
    button->setProperty("starred", starred);
}

// Brings the whole dialog in line with m_contact. The rows are built anew, so references into
// m_rows and row indexes from before the call may no longer fit.
void CContactEditDlg::Refresh()
{
    m_lblName.SetWindowText(LabelText(static_cast<const char16_t*>(GetContactDisplayName(m_contact))));
    m_lblPhone.SetWindowText(LabelText(static_cast<const char16_t*>(GetContactShownPhone(m_contact))));
    m_lblEmail.SetWindowText(LabelText(m_contact.GetDefaultEmail()));
    if (m_pAccounts && !m_pAccounts->empty()) {
        // A contact without an account gets the default one here, before the account text is made
        // from it.
        if (m_contact.GetAccountHandle().IsEmpty()) {
            if (const Pim::CAccount* account = DefaultAccount(m_pAccounts))
                m_contact.SetAccountHandle(account->GetHandle());
        }
        // Stands in when there is no group list, because the call takes a reference; being static,
        // it is created once.
        static const GroupList kNoGroups;
        const CxString text
            = GetContactAccountGroupText(&m_contact, *m_pAccounts, m_pGroups ? *m_pGroups : kNoGroups, 1);
        m_lblAccount.SetWindowText(LabelText(static_cast<const char16_t*>(text)));
    }
    m_photoWell.SetContact(&m_contact, 0);
    m_rows = BuildEntryRows(m_contact);
    FillList();
}

// The fields of a group row hold group handles, which are replaced by the cleaned names of the
// matching groups. A handle without a match is shown as it is: for "3" and "7", with only 3 known
// as Family, the text is "Family, 7".
std::u16string CContactEditDlg::RowValueText(const EntryRow& row) const
{
    if (row.kind != 10 || !m_pGroups)
        return EntryValueText(row);
    std::u16string text;
    for (const CContactInfo& field : row.fields) {
        std::u16string name = field.GetInfoString();
        for (const Pim::CGroup& group : *m_pGroups) {
            if (group.GetHandle() == CxString(field.GetInfoString()))
                name = static_cast<const char16_t*>(CleanGroupName(CxString(group.GetName())));
        }
        if (!text.empty())
            text += u", ";
        text += name;
    }
    return text;
}

// List row i shows m_rows[i]; the selection handling relies on the two having the same order.
void CContactEditDlg::FillList()
{
    std::vector<std::array<std::u16string, 2>> texts;
    for (const EntryRow& row : m_rows)
        texts.push_back({EntryTypeText(row), RowValueText(row)});
    ShowRows(texts);
}

void CContactEditDlg::SelectRow(int index)
{
    SelectListRow(index);
}

void CContactEditDlg::SetButtonStates()
{
    SetListButtonStates();
    // A contact without a single entry cannot be confirmed.
    m_btnOK.EnableWindow(m_list.GetItemCount() > 0);
}

void CContactEditDlg::Rebuild()
{
    // The contact is replaced as a whole, so references to its old fields must not be used
    // afterwards.
    m_contact = RebuildContact(m_contact, m_rows);
}

BOOL CContactEditDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // The id range is tested first because a menu command and BN_CLICKED both carry the code 0. An
    // id in the range without a table entry is still treated as handled.
    if (id >= rolodeck::ids::kFirstAddCommand && id <= rolodeck::ids::kLastAddCommand && code == 0) {
        if (const int kind = KindOfCommand(id))
            AddEntry(kind);
        return TRUE;
    }
    if (code == BN_CLICKED || (id == static_cast<UINT>(rolodeck::ids::kPhotoWell) && code == STN_CLICKED)) {
        switch (id) {
        case rolodeck::ids::kAdd:
            ShowAddMenu();
            return TRUE;
        case rolodeck::ids::kModify:
            ModifyEntry();
            return TRUE;
        case rolodeck::ids::kDelete:
            DeleteEntries();
            return TRUE;
        case rolodeck::ids::kSet:
        case rolodeck::ids::kPhotoWell:
            ChoosePhoto();
            return TRUE;
        case rolodeck::ids::kClear:
            ClearPhoto();
            return TRUE;
        case rolodeck::ids::kVoicemail:
            StoreVoicemail(m_chkVoicemail.GetCheck() == 1);
            return TRUE;
        case rolodeck::ids::kStar:
            ToggleStar();
            return TRUE;
        default:
            break;
        }
    }
    // CBN_SELCHANGE is not 0, so a change of account never reaches the switch above and needs its
    // own test.
    if (id == static_cast<UINT>(rolodeck::ids::kAccountChoice) && code == CBN_SELCHANGE) {
        StoreAccount();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CContactEditDlg::OnListNotify(NMHDR* header, LRESULT* result)
{
    // A double click with none or several rows selected only updates the buttons.
    if (header->code == NM_DBLCLK && SelectedRows().size() == 1)
        ModifyEntry();
    else
        SetButtonStates();
    *result = 0;
}

LRESULT CContactEditDlg::OnPhotoDoubleClick(WPARAM, LPARAM)
{
    // A double click on the well opens the first selected entry; without a selection nothing
    // happens.
    if (!SelectedRows().empty())
        ModifyEntry();
    return 0;
}

LRESULT CContactEditDlg::OnPhotoChanged(WPARAM, LPARAM)
{
    // The well made the dropped picture the photo of our contact.
    Refresh();
    SetButtonStates();
    return 0;
}

void CContactEditDlg::ShowAddMenu()
{
    CMenu menu;
    if (!menu.LoadMenu(rolodeck::ids::kAddMenu))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    // A contact has at most one name entry (kind 1) and one group entry (kind 10), so their
    // commands are grayed once such an entry exists. The existing one is changed through Modify.
    if (HasEntryOfKind(m_rows, 1))
        popup->EnableMenuItem(36019, MF_BYCOMMAND | MF_GRAYED);
    if (HasEntryOfKind(m_rows, 10))
        popup->EnableMenuItem(36020, MF_BYCOMMAND | MF_GRAYED);
    // Without groups there is nothing to pick, so the command is taken out of the menu rather than
    // grayed.
    if (!m_pGroups || m_pGroups->empty()) {
        if (QAction* group = popup->findAction(36020))
            popup->menu()->removeAction(group);
    }
    RECT add{};
    GetDlgItem(rolodeck::ids::kAdd)->GetWindowRect(&add);
    // The menu opens below the Add button. The chosen command comes back to this window through
    // OnCommand, which turns it into a kind and calls AddEntry.
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, add.left, add.bottom, this);
}

// The fields are both input and result: they fill the dialog, and OK replaces them. On cancel it
// returns false and leaves them untouched. An empty vector opens the dialog for a new entry.
bool CContactEditDlg::RunEntryDialog(int kind, std::vector<CContactInfo>& fields)
{
    // The list must be loaded before takeList runs the dialog, which works on its own list. The
    // lambdas hold that list by reference, so they read it as it stands after OK.
    const auto load = [&fields](CContactInfoList& list) {
        for (const CContactInfo& field : fields)
            list.AddTail(field);
    };
    // On OK the dialog's list, or its one field, replaces the fields.
    const auto takeList = [&fields](CDialog& dialog, const CContactInfoList& list) {
        if (dialog.DoModal() != IDOK)
            return false;
        fields = ToVector(list);
        return true;
    };
    const auto takeField = [&fields](CDialog& dialog, const CContactInfo& field) {
        if (dialog.DoModal() != IDOK)
            return false;
        fields = {field};
        return true;
    };
    switch (kind) {
    case 1: {
        CNameEntryDlg dialog;
        load(dialog.m_list);
        return takeList(dialog, dialog.m_list);
    }
    case 4: {
        CPostalAddressDlg dialog;
        load(dialog.m_list);
        dialog.SetTypeSet(kEditTypeSet);
        return takeList(dialog, dialog.m_list);
    }
    case 5: {
        COrganizationDlg dialog;
        load(dialog.m_list);
        dialog.SetTypeSet(kEditTypeSet);
        return takeList(dialog, dialog.m_list);
    }
    case 9: {
        CEventDlg dialog;
        if (!fields.empty())
            dialog.m_field = fields.front();
        dialog.SetTypeSet(kEditTypeSet);
        return takeField(dialog, dialog.m_field);
    }
    case 10: {
        CGroupEntryDlg dialog;
        dialog.SetSource(&m_contact, m_pAccounts, m_pGroups);
        load(dialog.m_listResult);
        return takeList(dialog, dialog.m_listResult);
    }
    // The kinds of the Add menu without a case of their own, 2, 3, 6, 7, 8 and 11, share this
    // dialog for a single field.
    default: {
        CFieldEntryDlg dialog;
        if (!fields.empty())
            dialog.m_field = fields.front();
        dialog.SetKindAndMask(kind, kEditTypeSet);
        return takeField(dialog, dialog.m_field);
    }
    }
}

void CContactEditDlg::AddEntry(int kind)
{
    std::vector<CContactInfo> fields;
    // OK with an empty list adds nothing, so no row without fields comes from here.
    if (!RunEntryDialog(kind, fields) || fields.empty())
        return;
    m_rows.push_back(EntryRow{kind, std::move(fields)});
    Rebuild();
    Refresh();
    SetButtonStates();
}

void CContactEditDlg::ModifyEntry()
{
    UpdateData(TRUE);
    const auto selected = SelectedRows();
    if (selected.empty())
        return;
    const auto index = static_cast<std::size_t>(selected.front());
    if (index >= m_rows.size() || m_rows[index].fields.empty())
        return;
    // The dialog works on a copy, so a cancel leaves the row as it was.
    std::vector<CContactInfo> fields = m_rows[index].fields;
    const int kind = EntryKindOf(fields.front());
    if (RunEntryDialog(kind, fields)) {
        // A single-field dialog edits the entry's first field only.
        if (kind != 1 && kind != 4 && kind != 5 && kind != 10) {
            // The fields behind the first are put back, or they would be lost: for A, B, C the
            // dialog returns a new A, and the entry becomes new A, B, C.
            std::vector<CContactInfo> rest(m_rows[index].fields.begin() + 1, m_rows[index].fields.end());
            fields.insert(fields.end(), rest.begin(), rest.end());
        }
        m_rows[index].fields = std::move(fields);
        Rebuild();
        Refresh();
        SetButtonStates();
    }
    // Selects by position after the refill, and also after a cancel.
    SelectRow(static_cast<int>(index));
}

void CContactEditDlg::DeleteEntries()
{
    const auto selected = SelectedRows();
    if (selected.empty())
        return;
    // Goes from the highest index down, so that an erase does not shift the rows still to be
    // deleted: for 0 and 2, row 2 goes first and row 0 keeps its place.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        if (static_cast<std::size_t>(*it) < m_rows.size())
            m_rows.erase(m_rows.begin() + *it);
    }
    Rebuild();
    SetButtonStates();
    Refresh();
    // The list has its new length only after Refresh, so this call is the one that turns OK off
    // when the last entry is gone.
    SetButtonStates();
}

void CContactEditDlg::ToggleStar()
{
    // A starred contact has the field with the value "1"; an unstarred one has no such field, so
    // the star is removed by deleting it, not by storing "0".
    if (FirstFieldText(m_contact, kStarred) == CxString(u"1"))
        m_contact.Del(kStarred);
    else
        m_contact.Add(kStarred, u"1");
    SetStarLook();
    m_contact.SetFlag(kFlagChangedPhoto);
}

void CContactEditDlg::StoreAccount()
{
    const int selection = m_comboAccount.GetCurSel();
    // A negative index means that nothing is selected; the account then stays as it is.
    if (selection < 0)
        return;
    const auto* account = reinterpret_cast<const Pim::CAccount*>(m_comboAccount.GetItemData(selection));
    if (account)
        m_contact.SetAccountHandle(account->GetHandle());
}

void CContactEditDlg::paintEvent(QPaintEvent*)
{
    // Fills the whole dialog each time, not just the part that needs repainting.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xF2, 0xF2, 0xF2));
}
