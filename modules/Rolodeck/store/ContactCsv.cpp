#include "modules/Rolodeck/store/ContactCsv.h"

#include "compat/ui/UiStrings.h"
#include "compat/win/TextCodec.h"
#include "modules/Rolodeck/store/ContactFieldTable.h"
#include "modules/Rolodeck/store/ContactStoreFile.h"
#include "rolodeck_ids.h"

namespace rolodeck {

namespace {

void trimTrailingCommas(std::u16string& line)
{
    while (!line.empty() && line.back() == u',')
        line.pop_back();
}

// Digits with the signs a written phone number holds ("+44 (20) 7946-0958"):
// no name or reference a spreadsheet could call, so nothing to run.
bool IsPlainNumber(std::u16string_view value)
{
    bool digit = false;
    for (const char16_t c : value) {
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (std::u16string_view(u"+-()./#* ").find(c) == std::u16string_view::npos)
            return false;
    }
    return digit;
}

} // namespace

const char16_t* FirstFieldValue(const CPersonalInfo& contact, CINFO_TYPE type)
{
    const int index = contact.FindContactIndex(type);
    return index < 0 ? nullptr : contact.GetContactInfo(index).GetInfoString();
}

std::vector<CINFO_TYPE> ContactCsv::ColumnTypes()
{
    std::vector<CINFO_TYPE> types;
    for (const auto& row : g_ContactFieldArray) {
        if (IsCsvField(row))
            types.push_back(static_cast<CINFO_TYPE>(row.nType));
    }
    return types;
}

std::u16string ContactCsv::Quote(std::u16string_view value)
{
    // A spreadsheet runs a cell that starts with one of these as a formula
    // (a contact's note "=HYPERLINK(...)" would act when the file is
    // opened): a leading apostrophe keeps it text, as spreadsheets read it.
    // A phone number in international form starts with "+" too; it stays as
    // it is, or every address book reading the file back would take the
    // apostrophe into the number.
    const bool formula = !value.empty()
        && (value.front() == u'=' || value.front() == u'+' || value.front() == u'-' || value.front() == u'@'
            || value.front() == u'\t' || value.front() == u'\r')
        && !IsPlainNumber(value);
    if (!formula && value.find_first_of(u",\"\r\n") == std::u16string_view::npos)
        return std::u16string(value);
    std::u16string quoted = formula ? u"\"'" : u"\"";
    for (char16_t c : value) {
        if (c == u'"')
            quoted += u'"';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

std::u16string ContactCsv::HeaderLine()
{
    std::u16string line = Quote(compat::ui::loadString(rolodeck::ids::kNameCaption)) + u",";
    for (const auto& row : g_ContactFieldArray) {
        if (!IsCsvField(row))
            continue;
        std::u16string heading = compat::ui::loadString(static_cast<UINT>(row.nNameId));
        if (cinfo::kindOf(static_cast<CINFO_TYPE>(row.nType)) == cinfo::kKindAddress && row.nLabelId != 0)
            heading += u" (" + compat::ui::loadString(static_cast<UINT>(row.nLabelId)) + u") ";
        line += Quote(heading) + u",";
    }
    trimTrailingCommas(line);
    return line;
}

std::u16string ContactCsv::ContactLine(const CPersonalInfo& contact)
{
    static const std::vector<CINFO_TYPE> columns = ColumnTypes();
    std::u16string line = Quote(contact.GetDisplayName()) + u",";
    for (const CINFO_TYPE type : columns) {
        if (const char16_t* value = FirstFieldValue(contact, type))
            line += Quote(value);
        line += u",";
    }
    trimTrailingCommas(line);
    return line;
}

std::string ContactCsv::Build(const ContactList& contacts)
{
    std::string out = compat::utf16ToUtf8(HeaderLine()) + "\r\n";
    for (const auto& contact : contacts) {
        if (contact.GetFlag() == kFlagDeleted)
            continue;
        out += compat::utf16ToUtf8(ContactLine(contact));
        out += "\r\n";
    }
    return out;
}

bool ContactCsv::WriteCsvFile(const std::filesystem::path& path, const ContactList& contacts, std::string* why)
{
    const std::string text = Build(contacts);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return ContactStoreFile::WriteWholeFile(path, std::span<const std::uint8_t>(bytes, text.size()), why);
}

} // namespace rolodeck
