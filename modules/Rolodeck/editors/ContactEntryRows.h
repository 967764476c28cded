// A contact as the full editor shows it: entries by kind (one name, one
// group entry, an address or organization per data id, one row per other
// field), and the contact rebuilt from them. Fields no entry shows (photo,
// star, voicemail, account, carried-over and unknown types) pass through
// the rebuild untouched. Pure functions; any thread but the texts (GUI).
#pragma once

#include "rolodeck_export.h"

#include "datamodel/CPersonalInfo.h"

#include <string>
#include <vector>

namespace rolodeck {

struct EntryRow
{
    int kind = 0;
    std::vector<CContactInfo> fields;
};

// The entry kind a field is shown under; 0 for a field no entry shows.
ROLODECK_EXPORT int EntryKindOf(const CContactInfo& field);
ROLODECK_EXPORT std::vector<EntryRow> BuildEntryRows(const CPersonalInfo& contact);
// The edited contact with its fields replaced by the rows' (data ids
// renumbered from 1), keeping its handle, account, memory, group and the
// fields no entry shows; flag word 0x41.
ROLODECK_EXPORT CPersonalInfo RebuildContact(const CPersonalInfo& edited, const std::vector<EntryRow>& rows);
ROLODECK_EXPORT bool HasEntryOfKind(const std::vector<EntryRow>& rows, int kind);

ROLODECK_EXPORT std::u16string EntryTypeText(const EntryRow& row);
ROLODECK_EXPORT std::u16string EntryValueText(const EntryRow& row);

} // namespace rolodeck
