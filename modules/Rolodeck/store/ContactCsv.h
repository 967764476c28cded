// The CSV export of the working contacts: a header of 105 headings, then one
// line per live contact (flag word not exactly 32): its display name, then
// the first value of each exported field type. UTF-8 without a byte-order
// mark, CR LF line ends, values quoted as RFC 4180 says. GUI thread (the
// headings come from the string table).
#pragma once

#include "rolodeck_export.h"

#include "modules/Rolodeck/store/ContactLists.h"

#include <filesystem>
#include <string>
#include <vector>

namespace rolodeck {

class ROLODECK_EXPORT ContactCsv
{
public:
    // The field type behind each column after the name, in table order.
    static std::vector<CINFO_TYPE> ColumnTypes();
    static std::u16string HeaderLine();
    static std::u16string ContactLine(const CPersonalInfo& contact);
    // The whole file as bytes.
    static std::string Build(const ContactList& contacts);
    // False when the file cannot be written; nothing half-written is left.
    static bool WriteCsvFile(
        const std::filesystem::path& path, const ContactList& contacts, std::string* why = nullptr);

    // A value as one CSV cell: quoted when it holds a comma, a quote or a
    // line break, with inner quotes doubled; one that starts with =, +, -,
    // @, a tab or a CR is quoted after an apostrophe, so a spreadsheet
    // shows it as text instead of running it, unless it is a phone number
    // (digits and + - ( ) . / # * blanks only), which stays as it stands.
    static std::u16string Quote(std::u16string_view value);
};

// The value of the first field of type in the contact's order; null when none.
ROLODECK_EXPORT const char16_t* FirstFieldValue(const CPersonalInfo& contact, CINFO_TYPE type);

} // namespace rolodeck
