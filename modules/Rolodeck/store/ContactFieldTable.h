// The contact field types the module knows: one constant table, in the
// order every type choice and the CSV export follow, and its lookups by
// type. Texts come from the string table by id. Pure data; any thread for
// the numeric lookups, the GUI thread for the texts.
#pragma once

#include "rolodeck_export.h"

#include "datamodel/CContactInfo.h"

#include <cstdint>
#include <span>
#include <string>

struct CONTACT_FIELD_DEF
{
    std::int32_t nType;
    std::int32_t nKind;
    std::int32_t nPart;
    std::int32_t nLabelClass;
    std::int32_t nNameId;
    std::int32_t nLabelId;
    std::uint32_t dwFlags;
};

namespace rolodeck {

constexpr std::uint32_t kFieldSet1 = 0x01;
constexpr std::uint32_t kFieldSet2 = 0x02;
constexpr std::uint32_t kFieldNotOffered = 0x10;
constexpr std::uint32_t kFieldInternal = 0x20;
constexpr std::uint32_t kFieldHidden = 0x40;
constexpr std::uint32_t kFieldCustomLabel = 0x80;

// The row of type, or null.
ROLODECK_EXPORT const CONTACT_FIELD_DEF* FindFieldDef(CINFO_TYPE type);
// Rows written as CSV columns: flags non-zero and not hidden.
ROLODECK_EXPORT bool IsCsvField(const CONTACT_FIELD_DEF& row);

} // namespace rolodeck

extern ROLODECK_EXPORT const CONTACT_FIELD_DEF g_ContactFieldArray[141];

ROLODECK_EXPORT bool GetFieldTypeName(CINFO_TYPE type, std::u16string& text, std::uint32_t* flags = nullptr);
// False also when the row has no short label; text is then left alone.
ROLODECK_EXPORT bool GetFieldTypeLabel(CINFO_TYPE type, std::u16string& text, std::uint32_t* flags = nullptr);
ROLODECK_EXPORT int GetFieldKind(const CContactInfo& field);
ROLODECK_EXPORT int GetFieldPart(const CContactInfo& field);
ROLODECK_EXPORT int GetFieldLabelClass(const CContactInfo& field);
ROLODECK_EXPORT std::u16string LabelClassText(int labelClass);
