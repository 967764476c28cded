/*
 * Fills, filters, sorts and draws the contact rows, keeping in each row just the address of its
 * contact. SetSource, SetIndexFilter and SetSearchText store what Refill works from, so a change
 * shows after the next Refill, and Sort has to follow to order the rows. Names and icons are
 * worked out on request by ShownText and ShownImage, from the contact and the name order cached in
 * m_nNameOrder. Sorting builds one key per row and hands the base list the new order of row
 * numbers. The Delete key and size changes are passed to the message window as posted messages.
 */
#include "modules/Rolodeck/view/CContactListCtrl.h"

#include "compat/glyphcode/Gsm7Bit.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Locale.h"
#include "compat/win/WinMessages.h"
#include "modules/Rolodeck/store/ContactNames.h"
#include "modules/Rolodeck/view/ContactIndexTabs.h"

#include <QEvent>
#include <QString>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>

using namespace rolodeck;

namespace {

struct AccountTypeIcon
{
    UINT bitmap;
    std::u16string_view type;
};

// A type's place here is both its image index and its rank when the list is sorted by icon:
// com.google is 4, com.android.exchange is 5. The latter shares bitmap 4076 with index 3 but still
// sorts apart from it. Whatever stands first is also the icon of contacts whose account or type is
// not found.
constexpr std::array<AccountTypeIcon, 7> g_AccountTypeIcons = {{
    {4075, u"com.android.phone"},
    {4075, u"com.htc.android.pcsc"},
    {4075, u"DeviceOnly"},
    {4076, u"com.htc.android.mail.eas"},
    {4078, u"com.google"},
    {4076, u"com.android.exchange"},
    {4077, u"com.facebook"},
}};

constexpr CINFO_TYPE kPhoneticFamilyName = 0x2002;
constexpr WPARAM kVkControl = 17;
constexpr WPARAM kVkDelete = 46;
constexpr WPARAM kVkA = 65;
// A COLORREF keeps red in its lowest byte, so this is pure red, not blue.
constexpr COLORREF kRed = 0x0000FF;

std::u16string lower(const char16_t* text)
{
    return QString::fromUtf16(text).toLower().toStdU16String();
}

// The phonetic family name, else the record's own display name.
std::u16string indexName(const CPersonalInfo& contact)
{
    // The first such field decides even if its text is empty; the display name is used just for a
    // record without the field.
    for (int i = 0; i < contact.GetContactInfoCount(); ++i) {
        const CContactInfo& field = contact.GetContactInfo(i);
        if (field.GetType() == kPhoneticFamilyName)
            return field.GetInfoString();
    }
    return contact.GetDisplayName();
}

// The length comes from the string object, so the copy does not depend on a terminator.
std::u16string text(const CxString& value)
{
    return std::u16string(static_cast<const char16_t*>(value), static_cast<std::size_t>(value.GetLength()));
}

// A Windows list reports its client area shrinking when its vertical scroll
// bar comes, and the name column is then fitted again; here the tree's
// viewport tells it, so a full list shows no horizontal scroll bar. Lives as
// long as the viewport; the message window is told by handle, so a view
// that went first is never touched.
class ViewportSized : public QObject
{
public:
    ViewportSized(QWidget* viewport, HWND messageWindow)
        : QObject(viewport)
        , m_messageWindow(messageWindow)
    { }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Posted rather than sent, so the column is fitted after the viewport has finished
        // handling its resize.
        if (event->type() == QEvent::Resize && IsWindow(m_messageWindow))
            ::PostMessage(m_messageWindow, CContactListCtrl::WM_CONTACT_LIST_SIZED, 0, 0);
        // False lets the event go on to the viewport, which still needs it.
        return false;
    }

private:
    HWND m_messageWindow;
};

} // namespace

BEGIN_MESSAGE_MAP(CContactListCtrl, CiList)
ON_MESSAGE(WM_KEYDOWN, &CContactListCtrl::OnKeyDownMsg)
ON_MESSAGE(WM_SIZE, &CContactListCtrl::OnSizeMsg)
ON_MESSAGE(WM_LIST_COLUMN_CLICK, &CContactListCtrl::OnColumnClickMsg)
END_MESSAGE_MAP()

CContactListCtrl::CContactListCtrl() = default;
CContactListCtrl::~CContactListCtrl() = default;

// Meant to run once, after the view has its window: a second call would insert the columns again
// and add another filter, and without a window handle no filter is installed.
void CContactListCtrl::Setup(CWnd* view)
{
    SetHeaderColor(0xEFEFEF, 0xE7E7E7, 0xE7E7E7);
    SetSortImage(4044, 4047);
    SetBorderVisible(false, false, false, false);
    SetCellBorderVisible(false, true);
    SetRowCellColor(0xFFFFFF, 0xFFFFFF);
    SetCellBorderColor(0xD3D3D3, 0xE1E1E1);

    m_images.Create(16, 16, 0, 0, 1);
    for (const auto& icon : g_AccountTypeIcons) {
        // A missing picture still takes its place, so indexes stay the table's.
        if (m_images.Add(icon.bitmap, 0xFFFFFF) < 0)
            m_images.Add(QImage(16, 16, QImage::Format_ARGB32_Premultiplied), CLR_NONE);
    }
    SetImageList(&m_images, LVSIL_SMALL);
    SetMsgWnd(view);

    InsertColumn(0, u"", LVCFMT_IMAGE, 20);
    InsertColumn(1, compat::ui::loadString(12001).c_str(), LVCFMT_LEFT, 100);
    const int order[] = {0, 1};
    InitColumn(order, 2);
    SetSelRowBkImage(4074);
    SetExtendedStyle(LVS_EX_FULLROWSELECT);
    SetItemHeight(24);
    if (QTreeWidget* tree = control(); tree && view && view->m_hWnd)
        tree->viewport()->installEventFilter(new ViewportSized(tree->viewport(), view->m_hWnd));
}

// Stores the pointers without refilling; both lists stay the caller's and must outlive their use
// here.
void CContactListCtrl::SetSource(ContactList* contacts, const AccountList* accounts)
{
    m_pContacts = contacts;
    m_pAccounts = accounts;
}

// The letters are copied, so the caller's buffer may go afterwards. A null pointer or a count of 0
// or less leaves no letters, and the kana tab then matches nothing.
void CContactListCtrl::SetIndexFilter(int mode, const char16_t* letters, int count)
{
    m_nIndexMode = mode;
    m_letters.clear();
    if (letters && count > 0)
        m_letters.assign(letters, letters + count);
}

// Folded to lower case once here, because Matches compares it with every field of a contact. Null
// clears the search.
void CContactListCtrl::SetSearchText(const char16_t* search)
{
    m_search = search ? lower(search) : std::u16string();
}

// A plain substring test without case on the name and then on the text of each field, so "ann"
// finds "Joanna" and part of a phone number finds its owner.
bool CContactListCtrl::Matches(const CPersonalInfo& contact) const
{
    if (m_search.empty())
        return true;
    if (lower(contact.GetName()).find(m_search) != std::u16string::npos)
        return true;
    for (int i = 0; i < contact.GetContactInfoCount(); ++i) {
        if (lower(contact.GetContactInfo(i).GetInfoString()).find(m_search) != std::u16string::npos)
            return true;
    }
    return false;
}

bool CContactListCtrl::passesIndex(const CPersonalInfo& contact) const
{
    if (m_nIndexMode == kIndexAll)
        return true;
    const std::u16string name = indexName(contact);
    // The whole name is tested, not its first letter: a single character outside the GSM alphabet
    // takes a name off the English tab.
    const bool gsm = IsGsm7BitAlphabet(name.c_str()) != 0;
    switch (m_nIndexMode) {
    case kIndexEnglish:
        return gsm;
    case kIndexKana: {
        const char16_t* first = name.empty() ? nullptr : GetFirstLetter(CxString(name.c_str()));
        return first && std::find(m_letters.begin(), m_letters.end(), *first) != m_letters.end();
    }
    // Takes what the English and kana tabs leave over; an empty name has no first letter to judge
    // and is refused.
    case kIndexOther: {
        if (name.empty() || gsm)
            return false;
        const char16_t* first = GetFirstLetter(CxString(name.c_str()));
        return first && IsOutsideKana(*first);
    }
    default:
        return false;
    }
}

// Does not sort. Without a source it returns before clearing, so the rows already there stay.
void CContactListCtrl::Refill()
{
    if (!m_pContacts)
        return;
    // The old rows go first, since the addresses they hold may belong to contacts no longer in the
    // list.
    DeleteAllItems();
    // The name order is a registry value: read once per refill, not per row.
    m_nNameOrder = GetNameOrder();
    int added = 0;
    for (CPersonalInfo& contact : *m_pContacts) {
        if (contact.GetFlag() == kFlagDeleted)
            continue;
        // A mode outside the known range leaves the list empty.
        if (m_nIndexMode < kIndexAll || m_nIndexMode > kIndexOther)
            continue;
        if (!Matches(contact) || !passesIndex(contact))
            continue;
        // Kana rows go in at the top; the sort that follows orders them.
        insertRow(m_nIndexMode == kIndexKana ? 0 : added, &contact);
        ++added;
    }
}

// Inserts at the given row without testing the search text or index tab and without sorting; the
// node must stay at its address as long as the row exists.
int CContactListCtrl::InsertContact(int row, CPersonalInfo* node)
{
    m_nNameOrder = GetNameOrder();
    return insertRow(row, node);
}

int CContactListCtrl::insertRow(int row, CPersonalInfo* node)
{
    // No text is stored: ShownText composes it from the item data set next.
    const int index = InsertItem(row, nullptr);
    if (index >= 0)
        SetItemData(index, reinterpret_cast<DWORD_PTR>(node));
    return index;
}

// Only the name column is composed; the other column, or a row without a contact, falls back to
// the item's stored text.
std::u16string CContactListCtrl::ShownText(int row, int column) const
{
    const CPersonalInfo* node = column == 1 ? NodeAt(row) : nullptr;
    return node ? text(GetContactDisplayName(*node, m_nNameOrder)) : GetItemText(row, column);
}

int CContactListCtrl::ShownImage(int row) const
{
    const CPersonalInfo* node = NodeAt(row);
    return node ? AccountIcon(*node) : GetItemImage(row);
}

// Goes from the contact's account handle to the account, then from its type to the table. With no
// account list, an unknown handle or an unknown type the result is 0, the same index as
// com.android.phone.
int CContactListCtrl::AccountIcon(const CPersonalInfo& contact) const
{
    if (!m_pAccounts)
        return 0;
    const CxString handle = contact.GetAccountHandle();
    for (const Pim::CAccount& account : *m_pAccounts) {
        if (account.GetHandle() != handle)
            continue;
        const std::u16string_view type = account.GetType();
        for (std::size_t i = 0; i < g_AccountTypeIcons.size(); ++i)
            if (g_AccountTypeIcons[i].type == type)
                return static_cast<int>(i);
        return 0;
    }
    return 0;
}

// The range check lets callers pass a row such as -1 and get null back.
CPersonalInfo* CContactListCtrl::NodeAt(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    return reinterpret_cast<CPersonalInfo*>(GetItemData(row));
}

int CContactListCtrl::CompareContactRows(const RowKey& a, const RowKey& b, const CContactListCtrl& list)
{
    int result = 0;
    if (list.m_nSortColumn == 0) {
        result = a.icon < b.icon ? -1 : (a.icon > b.icon ? 1 : 0);
    } else if (list.m_nSortColumn == 1) {
        const int order = a.name.compare(b.name);
        result = order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    // Icons 1 and 4 give -1, or 1 when the order is reversed. Equal keys stay 0 either way, so
    // ties keep their present order in both directions.
    return list.m_nSortOrder == -1 ? -result : result;
}

void CContactListCtrl::sortRows()
{
    if (m_nSortColumn != 0 && m_nSortColumn != 1)
        return; // every row compares equal: the stable sort keeps the order
    // Each row's key is made once: composing and folding both names at every
    // comparison (and reading the name order each time) was most of a sort.
    const int count = GetItemCount();
    const int nameOrder = m_nSortColumn == 1 ? GetNameOrder() : 0;
    std::vector<RowKey> keys(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        const CPersonalInfo* node = NodeAt(row);
        RowKey& key = keys[static_cast<std::size_t>(row)];
        // A row without a contact keeps the default key, icon 0 and an empty name, and so comes
        // first among names in ascending order.
        if (!node)
            continue;
        if (m_nSortColumn == 0)
            key.icon = AccountIcon(*node);
        else
            key.name = compat::foldNoCase(text(GetContactDisplayName(*node, nameOrder)));
    }
    // Row numbers are sorted instead of rows: names b, a, c give 1, 0, 2, meaning that old row 1
    // comes first.
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return CompareContactRows(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)], *this) < 0;
    });
    ArrangeItems(order);
}

void CContactListCtrl::Sort()
{
    // Only the first sort chooses the name column; later calls, and those after a header click,
    // keep the column in use.
    if (!m_bSorted) {
        m_bSorted = TRUE;
        m_nSortColumn = 1;
    }
    sortRows();
}

// Compares addresses, not contents, so a copy of a listed contact is not found. The search is
// linear, and -1 means no such row.
int CContactListCtrl::FindContactRow(const CPersonalInfo* node) const
{
    const int count = GetItemCount();
    for (int row = 0; row < count; ++row)
        if (NodeAt(row) == node)
            return row;
    return -1;
}

// A repaint is enough to change the names, as no row stores its text. The rows are not reordered;
// that takes a Sort.
void CContactListCtrl::RefreshNames()
{
    m_nNameOrder = GetNameOrder();
    if (QTreeWidget* tree = control())
        tree->viewport()->update();
}

void CContactListCtrl::FitNameColumn()
{
    QTreeWidget* tree = control();
    if (!tree)
        return;
    // The name column gets what the icon column leaves: 300 pixels of viewport less 20 gives 280.
    // The lower bound of 0 covers a viewport narrower than the icons.
    tree->setColumnWidth(1, std::max(0, tree->viewport()->width() - tree->columnWidth(0)));
}

void CContactListCtrl::SelectAll()
{
    QTreeWidget* tree = control();
    if (!tree)
        return;
    // Painting is held back so that selecting a long list does not repaint it piece by piece.
    tree->setUpdatesEnabled(false);
    tree->selectAll();
    tree->setUpdatesEnabled(true);
}

void CContactListCtrl::DrawItem(CiListDrawItem& item)
{
    // The normal colours are taken at the first draw, so they have to be set before it.
    if (!m_coloursTaken) {
        m_coloursTaken = true;
        m_crFirstText = m_crText;
        m_crFirstSelText = m_crSelText;
    }
    const CPersonalInfo* node = reinterpret_cast<const CPersonalInfo*>(item.itemData);
    const bool pending = node && (node->GetFlag() & kFlagChanged);
    if (pending) {
        m_crText = kRed;
        m_crSelText = kRed;
    }
    CiList::DrawItem(item);
    // The base class draws with these shared members; left red, they would colour the rows drawn
    // next.
    if (pending) {
        m_crText = m_crFirstText;
        m_crSelText = m_crFirstSelText;
    }
}

// Control sets a mark that the next other key uses up: Control then A selects all, while Control,
// C, A does not unless Control is reported again before the A. Delete only posts a request and
// removes no row here. Every key still reaches the base list.
LRESULT CContactListCtrl::OnKeyDownMsg(WPARAM key, LPARAM lParam)
{
    if (key == kVkControl) {
        m_ctrlMark = true;
    } else {
        if (key == kVkDelete && GetMsgWnd())
            GetMsgWnd()->PostMessage(WM_CONTACT_LIST_DELETE, 0, 0);
        else if (key == kVkA && m_ctrlMark)
            SelectAll();
        m_ctrlMark = false;
    }
    return CiList::OnKeyDown(key, lParam);
}

LRESULT CContactListCtrl::OnSizeMsg(WPARAM, LPARAM)
{
    if (GetMsgWnd())
        GetMsgWnd()->PostMessage(WM_CONTACT_LIST_SIZED, 0, 0);
    return 0;
}

// The base handler runs before the sort, which reads the direction from m_nSortOrder, a value this
// class does not set itself. Setting m_bSorted keeps a later Sort from going back to the name
// column.
LRESULT CContactListCtrl::OnColumnClickMsg(WPARAM column, LPARAM lParam)
{
    const LRESULT result = OnColumnClick(column, lParam);
    m_bSorted = TRUE;
    m_nSortColumn = static_cast<int>(column);
    sortRows();
    return result;
}
