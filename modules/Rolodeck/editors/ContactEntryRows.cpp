#include "modules/Rolodeck/editors/ContactEntryRows.h"

#include "compat/ui/UiStrings.h"
#include "modules/Rolodeck/store/ContactFieldTable.h"
#include "modules/Rolodeck/store/ContactStore.h"

#include <algorithm>
#include <array>

namespace rolodeck {

namespace {

constexpr CINFO_TYPE kPhoto = 0xFE50;
constexpr CINFO_TYPE kCarried = 0xFE60;
constexpr CINFO_TYPE kVoicemail = 0xFE41;
constexpr CINFO_TYPE kStarred = 0x0710;
constexpr CINFO_TYPE kAccount = 0x0D04;
constexpr CINFO_TYPE kStoredName = 0x070A;
constexpr CINFO_TYPE kMembership = 0x0D05;

// The order entries are listed in: as the Add menu offers them.
constexpr std::array<int, 11> kKindOrder = {1, 2, 3, 6, 8, 5, 4, 9, 7, 10, 11};

bool IsOutsideType(CINFO_TYPE type)
{
    return type == kPhoto || type == kCarried || type == kVoicemail || type == kStarred || type == kAccount;
}

bool Grouped(int kind)
{
    return kind == 1 || kind == 10 || kind == 4 || kind == 5;
}

void AddCarried(CPersonalInfo& contact, const CContactInfo& field)
{
    if (CContactInfo* slot = contact.Add(field.GetType()))
        *slot = field;
}

} // namespace

int EntryKindOf(const CContactInfo& field)
{
    if (IsOutsideType(field.GetType()))
        return 0;
    if (field.GetType() == kStoredName)
        return 1; // the whole name travels with the name parts
    if (field.GetType() == kMembership)
        return 10; // hidden from the type choices, shown as the group entry
    const CONTACT_FIELD_DEF* row = FindFieldDef(field.GetType());
    if (!row || (row->dwFlags & kFieldHidden))
        return 0;
    return row->nKind;
}

std::vector<EntryRow> BuildEntryRows(const CPersonalInfo& contact)
{
    std::vector<EntryRow> rows;
    for (int kind : kKindOrder) {
        for (int i = 0; i < contact.GetContactInfoCount(); ++i) {
            const CContactInfo& field = contact.GetContactInfo(i);
            if (EntryKindOf(field) != kind)
                continue;
            EntryRow* into = nullptr;
            if (Grouped(kind)) {
                for (EntryRow& row : rows) {
                    if (row.kind != kind)
                        continue;
                    // Addresses and organizations: one entry per data id.
                    if ((kind == 4 || kind == 5) && row.fields.front().GetDataId() != field.GetDataId())
                        continue;
                    into = &row;
                }
            }
            if (!into) {
                rows.push_back(EntryRow{kind, {}});
                into = &rows.back();
            }
            into->fields.push_back(field);
        }
    }
    return rows;
}

CPersonalInfo RebuildContact(const CPersonalInfo& edited, const std::vector<EntryRow>& rows)
{
    // A copy keeps what is not a field (handle, memory, index, the sync
    // handles); Empty drops the name (it lives in the name fields), the
    // group and the user data, which are put back.
    CPersonalInfo rebuilt(edited);
    rebuilt.Empty();
    // A contact the phone named only by its whole name (no name fields, so
    // no name entry the user saw) keeps that name: nothing else holds it.
    const bool nameInFields = HasEntryOfKind(rows, 1) || HasEntryOfKind(BuildEntryRows(edited), 1);
    if (!nameInFields)
        rebuilt.SetName(edited.GetName());
    rebuilt.SetGroup(edited.GetGroup());
    rebuilt.SetUserData(edited.GetUserData());
    const CxString account = edited.GetAccountHandle();
    if (!account.IsEmpty())
        rebuilt.SetAccountHandle(account);
    for (CINFO_TYPE type : {kPhoto, kCarried, kVoicemail, kStarred}) {
        for (int i = 0; i < edited.GetContactInfoCount(); ++i) {
            const CContactInfo& field = edited.GetContactInfo(i);
            if (field.GetType() != type)
                continue;
            AddCarried(rebuilt, field);
            if (type != kCarried)
                break; // the editor keeps one of each of its own
        }
    }
    for (int i = 0; i < edited.GetContactInfoCount(); ++i) {
        const CContactInfo& field = edited.GetContactInfo(i);
        if (EntryKindOf(field) == 0 && !IsOutsideType(field.GetType()))
            AddCarried(rebuilt, field);
    }
    DWORD dataId = 1;
    for (const EntryRow& row : rows) {
        for (const CContactInfo& field : row.fields) {
            const int isDefault = field.HasFlags(CContactInfo::kDefaultFlag);
            const int added = field.IsPhoneType()
                ? rebuilt.AddPhone(
                    field.GetType(), field.GetInfoString(), field.GetLabelName(), nullptr, dataId, isDefault)
                : rebuilt.Add(field.GetType(), field.GetInfoString(), field.GetLabelName(), dataId, isDefault);
            // An entry the user left alone stays the store's name fix, which
            // an update does not send; an edited one comes back unmarked.
            if (added && field.HasFlags(ContactStore::kNameFixFlag)) {
                if (CContactInfo* kept = rebuilt.FindContactInfoAddr(field.GetType(), 0))
                    kept->AddFlags(ContactStore::kNameFixFlag);
            }
            if (field.GetType() == kMembership)
                ++dataId;
        }
        ++dataId;
    }
    rebuilt.SetFlag(0x41);
    return rebuilt;
}

bool HasEntryOfKind(const std::vector<EntryRow>& rows, int kind)
{
    return std::any_of(rows.begin(), rows.end(), [kind](const EntryRow& row) { return row.kind == kind; });
}

std::u16string EntryTypeText(const EntryRow& row)
{
    if (row.fields.empty())
        return {};
    const CContactInfo& first = row.fields.front();
    std::u16string text;
    const CONTACT_FIELD_DEF* def = FindFieldDef(first.GetType());
    if (*first.GetLabelName() && def && (def->dwFlags & kFieldCustomLabel))
        return first.GetLabelName();
    if (row.kind == 1)
        return compat::ui::loadString(12001);
    if (row.kind == 10)
        return compat::ui::loadString(12278);
    if (GetFieldTypeLabel(first.GetType(), text))
        return text;
    GetFieldTypeName(first.GetType(), text);
    return text;
}

std::u16string EntryValueText(const EntryRow& row)
{
    std::u16string text;
    for (const CContactInfo& field : row.fields) {
        if (!*field.GetInfoString() || field.GetType() == kStoredName)
            continue;
        if (!text.empty())
            text += row.kind == 1 ? u" " : u", ";
        text += field.GetInfoString();
    }
    return text;
}

} // namespace rolodeck
