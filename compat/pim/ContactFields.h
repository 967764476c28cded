// A PC contact as numbered text fields (0 to 75) and its mapping to vCard
// 3.0 properties: N, FN, ORG, ADR, TEL, EMAIL, ... and X- properties where
// vCard has none. The whole mapping is one table in ContactFields.cpp.
// Pure functions, apart from the picture file the reader leaves; any thread.
#pragma once

#include "verdigopim_export.h"

#include "compat/pim/VCard.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace compat::pim {

struct PC_FIELD
{
    int nField = 0;
    std::u16string strValue;
};
using CPcFieldArray = std::vector<PC_FIELD>;

inline constexpr int kPcFieldCount = 76;

// Field numbers the rules below name.
enum PcField : int {
    kPcFirstName = 0,
    kPcLastName = 1,
    kPcCompany = 2,
    kPcFullName = 3,
    kPcNickname = 4,
    kPcBirthday = 67,
    kPcAnniversary = 71,
    kPcPicture = 74,
};

// The text of "no date": a missing birthday or anniversary reads as it,
// and writing it (or any text that is no date) leaves the card without one.
inline constexpr std::u16string_view kNoDateText = u"4501-01-01";

// Fields read from a card but never written into one: the whole addresses
// (5, 11, 17, 23), the mailing address (24..28), the change time (55), the
// user fields (56..63) and 75.
VERDIGOPIM_EXPORT bool isReadOnlyPcField(int field);

// Fills fields with all 76 fields, in number order, from the card. A picture
// held in the card is saved as "<entryId>.jpg" in pictureFolder (rewritten
// only when it changed) and field 74 names that file; without one field 74
// is empty. False (why set) only when the picture cannot be saved.
VERDIGOPIM_EXPORT bool readContactFields(const VCard& card, std::string_view entryId,
    const std::filesystem::path& pictureFolder, CPcFieldArray& fields, std::string* why = nullptr);

// Writes the fields the record holds into the card; properties the record
// does not speak of stay as they were, and so does a property whose value
// the record leaves the same. An empty field removes its property. Field 3
// is written only when the record holds neither field 0 nor 1 (FN is then
// made from the name parts). Field 74: a path (with a '/') embeds that
// picture, a bare name removes the card's picture, empty leaves it. False
// (why set, card unchanged) when a picture path cannot be used.
VERDIGOPIM_EXPORT bool writeContactFields(const CPcFieldArray& fields, VCard& card, std::string* why = nullptr);

// The text of one field of a record (the last element with that number), or
// null when the record does not hold it.
VERDIGOPIM_EXPORT const std::u16string* findPcField(const CPcFieldArray& fields, int field);

} // namespace compat::pim
