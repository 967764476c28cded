/*
 * Lets the user tick which groups of one account a contact belongs to and turns the ticks into
 * membership fields. SetSource has to run before the dialog is created, because OnInitDialog
 * builds the rows from what it was given. From then on the row images are the only record of the
 * ticks: a click swaps the image and OnOK reads it back. Each row also carries a pointer into the
 * caller's group list, so that list must not change while the dialog is open.
 */
#include "modules/Rolodeck/editors/CGroupEntryDlg.h"

#include "compat/trellis/TrellisDraw.h"
#include "compat/ui/UiStrings.h"
#include "rolodeck_ids.h"

#include "modules/Rolodeck/editors/EditorPictures.h"
#include "modules/Rolodeck/store/ContactNames.h"
#include <QTreeWidget>

using namespace rolodeck;

namespace {

constexpr CINFO_TYPE kMembership = 0x0D05;
constexpr UINT kSelectedRow = 4074;
const char16_t kPhoneAccountType[] = u"com.android.phone";

// A membership is a field of type kMembership whose text is the group's handle. The test compares
// handles, not names, so two groups of the same name stay apart.
bool IsMember(const CPersonalInfo& contact, const CxString& group)
{
    for (int i = 0; i < contact.GetContactInfoCount(); ++i) {
        const CContactInfo& field = contact.GetContactInfo(i);
        if (field.GetType() == kMembership && CxString(field.GetInfoString()) == group)
            return true;
    }
    return false;
}

} // namespace

BEGIN_MESSAGE_MAP(CGroupEntryDlg, CDialog)
ON_NOTIFY(NM_CLICK, rolodeck::ids::kGroupList, &CGroupEntryDlg::OnClickList)
END_MESSAGE_MAP()

CGroupEntryDlg::CGroupEntryDlg(CWnd* parent)
    : CEditorDialog(IDD, parent)
{ }

CGroupEntryDlg::~CGroupEntryDlg() = default;

// Each pointer may be null: without groups the list stays empty, and without a contact no row
// starts ticked.
void CGroupEntryDlg::SetSource(const CPersonalInfo* contact, const AccountList* accounts, const GroupList* groups)
{
    m_pContact = contact;
    m_pAccounts = accounts;
    m_pGroups = groups;
}

BOOL CGroupEntryDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(rolodeck::ids::kGroupList, this);
    m_images.Create(24, 24, 0, 2, 1);
    // The order of these two calls fixes the image numbers: the ticked picture becomes 0 and the
    // other 1, matching kTicked and kUnticked.
    m_images.Add(TickPicture(24, true), 0xFFFFFF);
    m_images.Add(TickPicture(24, false), 0xFFFFFF);
    m_list.SetImageList(&m_images, LVSIL_SMALL);

    const CxString contactAccount = m_pContact ? m_pContact->GetAccountHandle() : CxString();
    std::u16string caption;
    bool found = false;
    if (m_pAccounts) {
        for (const Pim::CAccount& account : *m_pAccounts) {
            if (account.GetHandle() == contactAccount) {
                m_hAccount = account.GetHandle();
                caption = *account.GetName() ? account.GetName() : compat::ui::loadString(rolodeck::ids::kPhoneOnly);
                found = true;
                break;
            }
        }
        // No account has the contact's handle, so the groups of a phone account are listed
        // instead. The loop has no break: the last of several wins, and the handle stays empty if
        // there is none.
        if (!found) {
            m_hAccount = CxString();
            for (const Pim::CAccount& account : *m_pAccounts) {
                if (CxString(account.GetType()) == CxString(kPhoneAccountType))
                    m_hAccount = account.GetHandle();
            }
        }
    }
    if (!found)
        caption = compat::ui::loadString(rolodeck::ids::kPhoneOnly);

    m_list.SetMsgWnd(this);
    m_list.SetSelRowBkImage(kSelectedRow);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_list.SetBorderVisible(true, true, true, true);
    m_list.SetCellBorderVisible(true, true);
    m_list.SetRowCellColor(0xFFFFFF, 0xFFFFFF);
    m_list.SetCellBorderColor(0xD3D3D3, 0xE1E1E1);
    m_list.SetItemHeight(28);
    m_list.InsertColumn(0, caption.c_str(), LVCFMT_LEFT, 100);
    const int order[] = {0};
    m_list.InitColumn(order, 1);

    if (m_pGroups) {
        for (const Pim::CGroup& group : *m_pGroups) {
            // Groups of other accounts get no row; OnOK relies on that to tell which memberships
            // to carry over.
            if (!(group.GetAccountHandle() == m_hAccount))
                continue;
            const bool member = m_pContact && IsMember(*m_pContact, group.GetHandle());
            const CxString name = CleanGroupName(CxString(group.GetName()));
            const int row = m_list.InsertItem(m_list.GetItemCount(), name, member ? kTicked : kUnticked);
            m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(&group));
        }
    }
    RECT client{};
    m_list.GetClientRect(&client);
    m_list.control()->setColumnWidth(0, client.right - client.left);

    SetWindowText(compat::ui::loadString(rolodeck::ids::kGroupCaption));
    UseTextFont({&m_list});
    return TRUE;
}

void CGroupEntryDlg::OnClickList(NMHDR* header, LRESULT* result)
{
    const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
    // A click beside the rows brings index -1 and changes nothing.
    if (click->iItem >= 0 && click->iItem < m_list.GetItemCount()) {
        const int image = m_list.GetItemImage(click->iItem) == kTicked ? kUnticked : kTicked;
        m_list.SetItem(click->iItem, 0, LVIF_IMAGE, nullptr, image, 0, 0, 0);
    }
    *result = 0;
}

void CGroupEntryDlg::OnOK()
{
    m_listResult.RemoveAll();
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        if (m_list.GetItemImage(row) != kTicked)
            continue;
        const auto* group = reinterpret_cast<const Pim::CGroup*>(m_list.GetItemData(row));
        m_listResult.AddTail(CContactInfo(kMembership, group->GetHandle(), nullptr, 0));
    }
    // Memberships in groups this dialog did not show were not the user's
    // to change here: they stay.
    if (m_pContact) {
        // With memberships A, B and C but rows for A and B only, unticking B gives A from the loop
        // above and C from this one. B has a row, so it is not carried over.
        for (int i = 0; i < m_pContact->GetContactInfoCount(); ++i) {
            const CContactInfo& field = m_pContact->GetContactInfo(i);
            if (field.GetType() != kMembership)
                continue;
            bool listed = false;
            for (int row = 0; row < m_list.GetItemCount() && !listed; ++row) {
                const auto* group = reinterpret_cast<const Pim::CGroup*>(m_list.GetItemData(row));
                listed = group->GetHandle() == CxString(field.GetInfoString());
            }
            if (!listed)
                m_listResult.AddTail(field);
        }
    }
    CDialog::OnOK();
}
