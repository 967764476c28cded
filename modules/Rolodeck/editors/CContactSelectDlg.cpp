/*
 * Shows the contacts as a sorted check list and gives the ticked ones a thumbnail of m_strPicture.
 * OnInitDialog builds the rows, each holding a pointer to its contact as item data. OnClickList
 * flips a row's tick, which is stored nowhere but in the row's image index. OnOK reads images and
 * pointers back, makes the thumbnails first and changes the contacts last. The caller must set
 * m_strPicture and m_listContacts before the dialog runs.
 */
#include "modules/Rolodeck/editors/CContactSelectDlg.h"

#include "compat/trellis/TrellisDraw.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/TextCodec.h"
#include "modules/Rolodeck/editors/ContactEntryRules.h"
#include "modules/Rolodeck/editors/EditorMessages.h"
#include "modules/Rolodeck/editors/EditorPictures.h"
#include "modules/Rolodeck/store/ContactNames.h"
#include "rolodeck_ids.h"

#include <QString>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

using namespace rolodeck;

namespace {

constexpr UINT kSelectedRow = 4074;

} // namespace

BEGIN_MESSAGE_MAP(CContactSelectDlg, CDialog)
ON_NOTIFY(NM_CLICK, rolodeck::ids::kContactSelectList, &CContactSelectDlg::OnClickList)
END_MESSAGE_MAP()

CContactSelectDlg::CContactSelectDlg(CWnd* parent)
    : CDialog(IDD, parent)
{ }

CContactSelectDlg::~CContactSelectDlg() = default;

BOOL CContactSelectDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_btnOK.SubclassDlgItem(IDOK, this);
    m_list.SubclassDlgItem(rolodeck::ids::kContactSelectList, this);
    m_images.Create(16, 16, 0, 2, 1);
    // The order matters: the ticked picture must land at index 0 and the unticked one at 1, to
    // match kTicked and kUnticked.
    m_images.Add(TickPicture(16, true), 0xFFFFFF);
    m_images.Add(TickPicture(16, false), 0xFFFFFF);
    m_list.SetImageList(&m_images, LVSIL_SMALL);

    m_list.SetMsgWnd(this);
    m_list.SetSelRowBkImage(kSelectedRow);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_list.SetBorderVisible(true, true, true, true);
    m_list.SetCellBorderVisible(true, true);
    m_list.SetRowCellColor(0xFFFFFF, 0xFFFFFF);
    m_list.SetCellBorderColor(0xD3D3D3, 0xE1E1E1);
    m_list.SetItemHeight(28);
    RECT client{};
    m_list.GetClientRect(&client);
    m_list.InsertColumn(
        0, compat::ui::loadString(rolodeck::ids::kCaption).c_str(), LVCFMT_LEFT, client.right - client.left - 10);
    const int order[] = {0};
    m_list.InitColumn(order, 1);

    struct Entry
    {
        QString name;
        CPersonalInfo* contact;
    };
    // The entries point into the caller's list and own nothing. Deleted contacts are left out, and
    // a null list gives an empty dialog.
    std::vector<Entry> entries;
    if (m_listContacts) {
        for (CPersonalInfo& contact : *m_listContacts) {
            if (contact.GetFlag() != kFlagDeleted)
                entries.push_back(
                    {compat::ui::toQString(static_cast<const char16_t*>(GetContactDisplayName(contact))), &contact});
        }
    }
    int sortColumn = 0;
    // Only a status of -1 sorts in descending order; the reported column is not used, as there is
    // just one.
    const bool descending = m_list.GetSortStatus(&sortColumn) == -1;
    // Names that differ only in case compare as equal, and the stable sort keeps those in the
    // order of the contact list. Both directions use a strict comparison, as the sort requires.
    std::stable_sort(entries.begin(), entries.end(), [descending](const Entry& a, const Entry& b) {
        const int order = a.name.compare(b.name, Qt::CaseInsensitive);
        return descending ? order > 0 : order < 0;
    });
    for (const Entry& entry : entries) {
        const int row
            = m_list.InsertItem(m_list.GetItemCount(), compat::ui::fromQString(entry.name).c_str(), kUnticked);
        // OnOK casts this back to a contact, so the pointer must stay valid until the dialog
        // closes.
        m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(entry.contact));
    }

    SetWindowText(compat::ui::loadString(rolodeck::ids::kCaption));
    CreateWndTextFont(this, nullptr, &m_font);
    CreateWndTextFont(&m_list, nullptr, &m_font);
    return TRUE;
}

void CContactSelectDlg::OnClickList(NMHDR* header, LRESULT* result)
{
    const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
    // A click outside the rows changes no tick.
    if (click->iItem >= 0 && click->iItem < m_list.GetItemCount()) {
        const int image = m_list.GetItemImage(click->iItem) == kTicked ? kUnticked : kTicked;
        m_list.SetItem(click->iItem, 0, LVIF_IMAGE, nullptr, image, 0, 0, 0);
        // All rows are scanned again because unticking one row may leave others ticked; OK is
        // disabled once none is.
        bool any = false;
        for (int row = 0; row < m_list.GetItemCount(); ++row)
            any = any || m_list.GetItemImage(row) == kTicked;
        m_btnOK.EnableWindow(any);
    }
    *result = 0;
}

void CContactSelectDlg::OnOK()
{
    // Every thumbnail is made before any contact changes: a picture that
    // cannot be read leaves all of them as they were.
    std::vector<std::pair<CPersonalInfo*, CxString>> changes;
    // The thumbnail call runs once per ticked row, and its result is kept beside the contact it is
    // meant for.
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        if (m_list.GetItemImage(row) != kTicked)
            continue;
        CxString thumbnail;
        if (!MakeContactThumbnail(m_strPicture, thumbnail)) {
            // If the third of three ticked rows fails, the two thumbnails made so far are deleted.
            // The error code overload keeps a failed deletion from throwing, so the report below
            // still appears.
            for (const auto& change : changes) {
                std::error_code ec;
                std::filesystem::remove(compat::utf16ToUtf8(static_cast<const char16_t*>(change.second)), ec);
            }
            ReportUnreadablePicture(m_strPicture);
            return;
        }
        changes.emplace_back(reinterpret_cast<CPersonalInfo*>(m_list.GetItemData(row)), thumbnail);
    }
    for (const auto& [contact, thumbnail] : changes)
        SetContactPhoto(*contact, thumbnail);
    EndDialog(IDOK);
}
