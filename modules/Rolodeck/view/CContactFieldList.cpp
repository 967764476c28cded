/*
 * Shows one contact as a two-column list, label on the left and content on the right, with an icon
 * for the kind of field. ShowContact clears the list, copies the contact and adds its fields kind
 * by kind: insertFieldRow makes a row from one field, insertEntryRow and insertAddressRow join
 * several into one. These end in insertRow, which ties the row to its own copy of the fields, so
 * rows must go through removeRow or DeleteAllRows. m_nMode, read while rows are built, decides how
 * groups, organizations and addresses appear.
 */
#include "modules/Rolodeck/view/CContactFieldList.h"

#include "compat/ui/UiStrings.h"
#include "compat/ui/UiTypes.h"
#include "compat/win/WinMessages.h"
#include "modules/Rolodeck/store/ContactFieldTable.h"
#include "modules/Rolodeck/store/ContactNames.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>

using namespace rolodeck;

namespace {

struct KindIcon
{
    int kind;
    UINT bitmap;
};

// The position in this table is the image index: Setup adds the bitmaps in this order and iconOf
// returns the position. Kind 10 sits at index 3, so kind 4 has image 4 but kind 3 has image 2.
// Entries can move only if both keep reading the same table.
constexpr std::array<KindIcon, 11> kKindIcons = {{
    {1, 4083},
    {2, 4079},
    {3, 4081},
    {10, 4091},
    {4, 4080},
    {5, 4085},
    {6, 4082},
    {7, 4084},
    {8, 4086},
    {9, 4087},
    {11, 4084},
}};

constexpr int kKindName = 1, kKindPhone = 2, kKindEmail = 3, kKindAddress = 4, kKindOrganization = 5, kKindIm = 6,
              kKindNote = 7, kKindWebsite = 8, kKindEvent = 9, kKindGroup = 10, kKindOther = 11;
constexpr CINFO_TYPE kGroupMembership = 0x0D05;

bool isOneOf(CINFO_TYPE type, std::initializer_list<CINFO_TYPE> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

bool isEventType(CINFO_TYPE type)
{
    return isOneOf(type, {0x0720, 0x0722, 0x0723, 0x0724});
}

int iconOf(int kind)
{
    for (std::size_t i = 0; i < kKindIcons.size(); ++i)
        if (kKindIcons[i].kind == kind)
            return static_cast<int>(i);
    // An unknown kind borrows the image at index 9, which is the event icon.
    return 9;
}

std::u16string fieldText(const CxString& value)
{
    return std::u16string(static_cast<const char16_t*>(value), static_cast<std::size_t>(value.GetLength()));
}

// Part texts by part number; a later field of one part wins.
std::map<int, std::u16string> partsOf(const CContactFieldList::FieldRow& fields)
{
    std::map<int, std::u16string> parts;
    for (const CContactInfo& field : fields)
        parts[GetFieldPart(field)] = field.GetInfoString();
    return parts;
}

std::u16string trimBlanksAndCommas(std::u16string value)
{
    const auto keep = [](char16_t c) { return c != u' ' && c != u','; };
    const auto first = std::find_if(value.begin(), value.end(), keep);
    const auto last = std::find_if(value.rbegin(), value.rend(), keep).base();
    // Only the ends are trimmed; commas inside stay. In a text of nothing but blanks and commas,
    // first is the end and last the beginning, so the result is empty.
    return first < last ? std::u16string(first, last) : std::u16string();
}

} // namespace

BEGIN_MESSAGE_MAP(CContactFieldList, CiList)
ON_MESSAGE(WM_KEYDOWN, &CContactFieldList::OnKeyDownMsg)
ON_MESSAGE(WM_LBUTTONDBLCLK, &CContactFieldList::OnDoubleClick)
ON_MESSAGE(WM_DESTROY, &CContactFieldList::OnDestroyMsg)
ON_MESSAGE(WM_LIST_COLUMN_CLICK, &CContactFieldList::OnColumnClickMsg)
END_MESSAGE_MAP()

CContactFieldList::CContactFieldList() = default;
CContactFieldList::~CContactFieldList() = default;

// The account and group lists are kept as pointers, not copied, so they must live as long as group
// rows may be built. Either may be null.
void CContactFieldList::Setup(
    CWnd* msgWnd, const AccountList* accounts, const GroupList* groups, COLORREF rowColour, BOOL columnColours)
{
    m_pAccounts = accounts;
    m_pGroups = groups;
    SetHeaderColor(0xEFEFEF, 0xE7E7E7, 0xE7E7E7);
    SetBorderVisible(false, false, false, false);
    SetCellBorderVisible(true, true);
    SetRowCellColor(rowColour, rowColour);
    SetCellBorderColor(0xD3D3D3, 0xE1E1E1);
    if (columnColours) {
        SetHeaderColCellColor(0, 4122, 4123, 4123);
        SetColCellColor(0, 4121);
    }
    m_images.Create(16, 16, 0, 0, 1);
    for (const KindIcon& icon : kKindIcons) {
        if (m_images.Add(icon.bitmap, 0xFFFFFF) < 0)
            m_images.Add(QImage(16, 16, QImage::Format_ARGB32_Premultiplied), CLR_NONE);
    }
    SetImageList(&m_images, LVSIL_SMALL);
    SetMsgWnd(msgWnd);
    SetItemHeight(24);
    InsertColumn(0, compat::ui::loadString(12002).c_str(), LVCFMT_LEFT, 100);
    InsertColumn(1, compat::ui::loadString(12003).c_str(), LVCFMT_LEFT, 250);
    const int order[] = {0, 1};
    InitColumn(order, 2);
    // The content column reaches the list's right edge, header and rows alike.
    if (QTreeWidget* tree = control())
        tree->header()->setStretchLastSection(true);
    SetSelRowBkImage(4074);
    SetExtendedStyle(LVS_EX_FULLROWSELECT);
}

// Item data holds the address of the row's FieldRow, which m_rows owns. The pointer is good until
// that row is removed or replaced; a row outside the list gives null.
const CContactFieldList::FieldRow* CContactFieldList::RowFields(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    return reinterpret_cast<const FieldRow*>(GetItemData(row));
}

// A negative index appends. Returns the row's position, or -1 when the list refuses the item, in
// which case no fields are stored.
int CContactFieldList::insertRow(
    int index, int kind, const std::u16string& type, const std::u16string& content, FieldRow fields)
{
    const int at = index < 0 ? GetItemCount() : index;
    const int row = InsertItem(at, type.c_str(), iconOf(kind));
    if (row < 0)
        return -1;
    auto owned = std::make_unique<FieldRow>(std::move(fields));
    // The address is taken before the move. It serves as the map key as well as the item data, so
    // removeRow can get from a row to the entry that owns its fields.
    const FieldRow* key = owned.get();
    m_rows.emplace(key, std::move(owned));
    SetItemData(row, reinterpret_cast<DWORD_PTR>(key));
    SetItemText(row, 1, content.c_str());
    return row;
}

void CContactFieldList::removeRow(int row)
{
    // The pointer must be read before the item goes, since the item carries it. The fields are
    // freed last, so no item is left pointing at freed memory.
    const FieldRow* fields = RowFields(row);
    DeleteItem(row);
    m_rows.erase(fields);
}

void CContactFieldList::DeleteAllRows()
{
    // Items go before the fields they point at, as in removeRow.
    DeleteAllItems();
    m_rows.clear();
}

// Returns -1 and adds nothing when the field's type has no label. With eventForm the content is
// the formatted date; if the date cannot be formatted, the raw text stays.
int CContactFieldList::insertFieldRow(int index, const CContactInfo& field, bool eventForm)
{
    std::u16string label;
    if (!GetFieldTypeLabel(field.GetType(), label))
        return -1;
    std::u16string content = field.GetInfoString();
    if (eventForm) {
        CxString date;
        if (FormatEventDate(field, date))
            content = fieldText(date);
    }
    return insertRow(index, GetFieldKind(field), label, content, FieldRow{field});
}

// Joins the parts of one address into a row. With part 5 "Main St" and part 7 "Berlin" the editor
// form gives "Main St, Berlin" and the display form "Main St , Berlin". The display form also puts
// part 7 after 8 and 9, and adds no row when the type has no label.
int CContactFieldList::insertAddressRow(int index, const FieldRow& fields, bool editorForm)
{
    if (fields.empty())
        return -1;
    const auto parts = partsOf(fields);
    const auto part = [&parts](int n) {
        const auto it = parts.find(n);
        return it == parts.end() ? std::u16string() : it->second;
    };
    std::u16string label;
    std::u16string content;
    if (editorForm) {
        label = LabelClassText(GetFieldLabelClass(fields.front()));
        content = part(5);
        for (const int n : {6, 7, 8, 9, 10, 11})
            if (!part(n).empty())
                content += u", " + part(n);
        // With part 5 empty the text begins with a separator, as in ", Berlin"; trimming leaves
        // "Berlin".
        content = trimBlanksAndCommas(content);
    } else {
        if (!GetFieldTypeLabel(fields.front().GetType(), label))
            return -1;
        for (const int n : {5, 6, 8, 9, 7, 10, 11}) {
            if (part(n).empty())
                continue;
            if (!content.empty())
                content += u" , ";
            content += part(n);
        }
    }
    return insertRow(index, kKindAddress, label, content, fields);
}

// Builds one row from several fields, for names, addresses, organizations and groups; another kind
// gives -1. Organizations are refused in mode 0, and groups in every mode but 1.
int CContactFieldList::insertEntryRow(int index, int kind, const FieldRow& fields, bool editorAddress)
{
    switch (kind) {
    case kKindName: {
        // A scratch contact holding just these name types lets GetContactDisplayName compose the
        // name from the given fields instead of from the whole contact.
        CPersonalInfo scratch;
        for (const CContactInfo& field : fields)
            if (isOneOf(field.GetType(), {0x0701, 0x0702, 0x0706, 0x0707, 0x0708, 0x070A, 0x2001, 0x2002, 0x2015}))
                scratch.Add(field.GetType(), field.GetInfoString(), field.GetLabelName(), field.GetDataId());
        return insertRow(index, kind, compat::ui::loadString(12001), fieldText(GetContactDisplayName(scratch)), fields);
    }
    case kKindAddress:
        return insertAddressRow(index, fields, editorAddress);
    case kKindOrganization: {
        if (m_nMode == 0 || fields.empty())
            return -1;
        const auto parts = partsOf(fields);
        const auto part = [&parts](int n) {
            const auto it = parts.find(n);
            return it == parts.end() ? std::u16string() : it->second;
        };
        const std::u16string company = part(1);
        const std::u16string position = part(2);
        // When one of the two is empty, joining them plainly yields the other without a separator.
        const std::u16string content
            = !company.empty() && !position.empty() ? company + u" , " + position : company + position;
        return insertRow(index, kind, LabelClassText(GetFieldLabelClass(fields.front())), content, fields);
    }
    case kKindGroup: {
        if (m_nMode != 1)
            return -1;
        CPersonalInfo scratch;
        // The account comes from the contact last shown, so group rows depend on ShowContact
        // having stored it.
        scratch.SetAccountHandle(m_contact.GetAccountHandle());
        for (const CContactInfo& field : fields)
            scratch.Add(field.GetType(), field.GetInfoString(), field.GetLabelName(), field.GetDataId());
        // Empty lists take the place of those Setup was given as null.
        static const AccountList noAccounts;
        static const GroupList noGroups;
        const CxString groups = GetContactAccountGroupText(
            &scratch, m_pAccounts ? *m_pAccounts : noAccounts, m_pGroups ? *m_pGroups : noGroups, 3);
        return insertRow(index, kind, compat::ui::loadString(12278), fieldText(groups), fields);
    }
    default:
        return -1;
    }
}

// Returns 1 when a row was appended, otherwise 0. Names, addresses, organizations and groups give
// 0 here, as their rows are made from a set of fields by AddEntryRow.
int CContactFieldList::AddFieldRow(const CContactInfo& field)
{
    const int kind = GetFieldKind(field);
    if (kind == kKindEvent)
        return insertFieldRow(-1, field, true) >= 0 ? 1 : 0;
    if (isOneOf(static_cast<CINFO_TYPE>(kind), {kKindPhone, kKindEmail, kKindIm, kKindNote, kKindWebsite, kKindOther}))
        return insertFieldRow(-1, field, false) >= 0 ? 1 : 0;
    return 0;
}

int CContactFieldList::AddEntryRow(int kind, const FieldRow& fields)
{
    return insertEntryRow(-1, kind, fields, true) >= 0 ? 1 : 0;
}

void CContactFieldList::ReplaceFieldRow(int row, const CContactInfo& field)
{
    if (row < 0 || row >= GetItemCount())
        return;
    // Removing first lets the new row take the same index. For the last row that index then equals
    // the item count, which appends.
    removeRow(row);
    insertFieldRow(row, field, false);
}

void CContactFieldList::ReplaceEntryRow(int row, int kind, const FieldRow& fields)
{
    if (row < 0 || row >= GetItemCount())
        return;
    removeRow(row);
    insertEntryRow(row, kind, fields, true);
}

BOOL CContactFieldList::HasEntryOfKind(int kind) const
{
    const int count = GetItemCount();
    for (int row = 0; row < count; ++row) {
        const FieldRow* fields = RowFields(row);
        // The first field speaks for the row, because a row is built from fields of one kind.
        if (fields && !fields->empty() && GetFieldKind(fields->front()) == kind)
            return TRUE;
    }
    return FALSE;
}

// Returns the result of the last insertion tried: a row index, or -1 if that one was refused. A
// null contact or one without fields clears the list and gives 0.
int CContactFieldList::ShowContact(const CPersonalInfo* contact, DWORD_PTR tag)
{
    DeleteAllRows();
    if (!contact)
        return 0;
    // The copy outlives the caller's contact; group rows read its account later. The tag is handed
    // to the parent on a double click.
    m_contact = *contact;
    m_tag = tag;
    const int count = m_contact.GetContactInfoCount();
    if (count == 0)
        return 0;
    std::vector<CContactInfo> fields;
    fields.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        fields.push_back(m_contact.GetContactInfo(i));
    // Copies the fields of one kind, keeping the order they have in the contact.
    const auto ofKind = [&fields](int kind) {
        FieldRow out;
        for (const CContactInfo& field : fields)
            if (GetFieldKind(field) == kind)
                out.push_back(field);
        return out;
    };
    int result = 0;

    if (const FieldRow names = ofKind(kKindName); !names.empty())
        result = insertEntryRow(-1, kKindName, names, false);
    for (const int kind : {kKindPhone, kKindEmail})
        for (const CContactInfo& field : ofKind(kind))
            result = insertFieldRow(-1, field, false);
    if (m_nMode == 1) {
        FieldRow memberships;
        // Chosen by type, not by kind, so just the membership fields reach the group row.
        for (const CContactInfo& field : fields)
            if (field.GetType() == kGroupMembership)
                memberships.push_back(field);
        if (!memberships.empty())
            result = insertEntryRow(-1, kKindGroup, memberships, false);
    }
    for (const int kind : {kKindIm, kKindWebsite})
        for (const CContactInfo& field : ofKind(kind))
            result = insertFieldRow(-1, field, false);
    for (const CContactInfo& field : fields)
        if (isEventType(field.GetType()))
            result = insertFieldRow(-1, field, true);

    // Organizations: one entry per data id, in the order each id first
    // shows; data id 0 gives one row per field.
    std::vector<FieldRow> organizations;
    // Maps a data id to its place in organizations. Ids 5, 0, 5, 8 give three entries: both fields
    // of 5 at place 0, the field without an id at 1, and 8 at 2. Places are stored instead of
    // pointers because the vector may move its entries as it grows.
    std::map<DWORD, std::size_t> organizationOf;
    for (const CContactInfo& field : ofKind(kKindOrganization)) {
        if (field.GetDataId() == 0) {
            organizations.push_back(FieldRow{field});
            continue;
        }
        const auto [it, added] = organizationOf.emplace(field.GetDataId(), organizations.size());
        if (added)
            organizations.emplace_back();
        organizations[it->second].push_back(field);
    }
    for (const FieldRow& entry : organizations) {
        // A field without an id gets its own row in every mode. For entries with an id, mode 0
        // shows a row per field of the listed types, while the other modes join company and
        // position.
        if (entry.size() == 1 && entry.front().GetDataId() == 0) {
            result = insertFieldRow(-1, entry.front(), false);
        } else if (m_nMode == 0) {
            for (const CContactInfo& field : entry)
                if (isOneOf(field.GetType(), {0xFE10, 0xFE11, 0xFE13, 0xFE14, 0xFE16, 0xFE17}))
                    result = insertFieldRow(-1, field, false);
        } else {
            result = insertEntryRow(-1, kKindOrganization, entry, false);
        }
    }

    // Mode 0 gives each field of these four types its own row; the other modes join an address's
    // parts.
    if (m_nMode == 0) {
        for (const CContactInfo& field : fields)
            if (isOneOf(field.GetType(), {0x0903, 0x0913, 0x0923, 0x0935}))
                result = insertFieldRow(-1, field, false);
    } else {
        std::vector<FieldRow> addresses;
        std::map<DWORD, std::size_t> addressOf;
        for (const CContactInfo& field : ofKind(kKindAddress)) {
            // Unlike organizations, id 0 is not set apart here: all address fields with id 0 share
            // one row.
            const auto [it, added] = addressOf.emplace(field.GetDataId(), addresses.size());
            if (added)
                addresses.emplace_back();
            addresses[it->second].push_back(field);
        }
        for (const FieldRow& entry : addresses)
            result = insertAddressRow(-1, entry, false);
    }

    for (const int kind : {kKindNote, kKindOther})
        for (const CContactInfo& field : ofKind(kind))
            result = insertFieldRow(-1, field, false);
    return result;
}

LRESULT CContactFieldList::OnDoubleClick(WPARAM keys, LPARAM)
{
    // The parent learns which contact was clicked from the tag given to ShowContact. Without a
    // parent the click is dropped.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_CONTACT_PHOTO_DBLCLK, keys, static_cast<LPARAM>(m_tag));
    return 0;
}

LRESULT CContactFieldList::OnDestroyMsg(WPARAM, LPARAM)
{
    // Drops items and fields together while the window is going away, so none of them waits for
    // the destructor.
    DeleteAllRows();
    return 0;
}

LRESULT CContactFieldList::OnColumnClickMsg(WPARAM column, LPARAM lParam)
{
    // The base class handles the click first, and its result is what the sender gets.
    const LRESULT result = OnColumnClick(column, lParam);
    m_bSorted = TRUE;
    m_nSortColumn = static_cast<int>(column);
    // The comparison calls every two rows equal, so the clicked column is recorded but sets no
    // order of its own.
    SortItems([](LPARAM, LPARAM, LPARAM) { return 0; }, 0);
    return result;
}
