// The CSV export: header, rows, quoting, and 1,000 contacts read back by an
// RFC 4180 reader.
#include "modules/Rolodeck/store/ContactCsv.h"
#include "compat/win/TextCodec.h"
#include "modules/Rolodeck/store/ContactFieldTable.h"
#include "modules/Rolodeck/tests/RolodeckTestData.h"

#include <gtest/gtest.h>

using namespace rolodeck;

namespace {

// A strict RFC 4180 reader: records of fields, CR LF between records.
std::vector<std::vector<std::string>> parseCsv(const std::string& text)
{
    // Walks the text once with a single state, inside or outside quotes. Commas and line ends
    // separate only outside quotes; inside them they are plain characters.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Must be tested before the closing quote: a doubled quote stands for one character
            // and does not end the field. The text "a""b" with its outer quotes reads as a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            // A moved-from string holds an unspecified value, so it is cleared before the next
            // field is collected.
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Still true here if a closing quote is missing. Text after the last CR LF would be left over
    // in row or field and fail the next check.
    EXPECT_FALSE(quoted);
    EXPECT_TRUE(row.empty() && field.empty()) << "the file ends with CR LF";
    return rows;
}

std::string utf8(const char16_t* text)
{
    return compat::utf16ToUtf8(text ? text : u"");
}

} // namespace

TEST(ContactCsv, HeaderHas105HeadingsInTableOrder)
{
    const auto types = ContactCsv::ColumnTypes();
    // 104 field types plus the display name in front make 105 columns. The type at index i is
    // therefore in column i + 1: 0x0B03 is types[10] and header[11].
    ASSERT_EQ(types.size(), 104u);
    EXPECT_EQ(types.front(), 0x0700u);
    EXPECT_EQ(types[10], 0x0B03u);
    EXPECT_EQ(types.back(), 0x0703u);
    // An empty list still gives the header row.
    const auto rows = parseCsv(ContactCsv::Build({}));
    ASSERT_EQ(rows.size(), 1u);
    const auto& header = rows[0];
    ASSERT_EQ(header.size(), 105u);
    EXPECT_EQ(header[0], "Name");
    EXPECT_EQ(header[1], "Name");
    EXPECT_EQ(header[2], "Given Name");
    EXPECT_EQ(header[3], "Middle Name");
    EXPECT_EQ(header[4], "Family Name");
    EXPECT_EQ(header[11], "Phone number (Mobile)");
    // A postal part carries its label, trailing blank included.
    const auto street = std::find(types.begin(), types.end(), 0x0913u) - types.begin();
    EXPECT_EQ(header[std::size_t(street) + 1], "Street (Home) ");
    EXPECT_EQ(header.back(), "Nickname");
}

TEST(ContactCsv, RowsEndAtTheirLastValueAndSkipDeletedContacts)
{
    ContactList contacts;
    CPersonalInfo mobileOnly;
    mobileOnly.SetName(u"Ann");
    mobileOnly.Add(0x0B03, u"555");
    contacts.push_back(mobileOnly);
    contacts.push_back(test::MakeContact(u"Gone", u"1", 5, kFlagDeleted));
    const std::string text = ContactCsv::Build(contacts);
    // Skips the header and its CR LF. The rest of the text is compared whole, so a row for the
    // deleted contact would show up here.
    const auto secondLine = text.find("\r\n") + 2;
    // Eleven commas put 555 in column 11. The 93 columns after it are empty and are left out,
    // separators included.
    EXPECT_EQ(text.substr(secondLine), "Ann,,,,,,,,,,,555\r\n");
}

TEST(ContactCsv, ValuesAreQuotedAsRfc4180Says)
{
    struct Case
    {
        std::u16string value;
        std::u16string cell;
    };
    // Only the first character makes a value suspect: a=b+c stands as it is. After a leading sign
    // the rest decides: -2+3 has only digits and phone punctuation and stays, "+1 555 0100 ext 12"
    // has letters and gets the apostrophe, and a lone + has no digit and gets it too. A guarded
    // cell is always quoted as well.
    const Case cases[] = {
        {u"plain", u"plain"},
        {u"a,b", u"\"a,b\""},
        {u"say \"hi\"", u"\"say \"\"hi\"\"\""},
        {u"line\r\nbreak", u"\"line\r\nbreak\""},
        {u"lf\nonly", u"\"lf\nonly\""},
        {u"", u""},
        // Cells a spreadsheet would run as formulas stay text.
        {u"=HYPERLINK(\"http://x\",\"y\")", u"\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {u"+cmd|' /C calc'!A0", u"\"'+cmd|' /C calc'!A0\""},
        {u"-2+3+cmd|' /C calc'!A0", u"\"'-2+3+cmd|' /C calc'!A0\""},
        {u"@SUM(A1)", u"\"'@SUM(A1)\""},
        {u"\tcmd", u"\"'\tcmd\""},
        {u"\rcmd", u"\"'\rcmd\""},
        {u"+", u"\"'+\""},
        {u"+1 555 0100 ext 12", u"\"'+1 555 0100 ext 12\""},
        {u"a=b+c", u"a=b+c"},
        // A phone number calls nothing: it is written as it stands, so that
        // an address book reading the file gets the number, not "'+44...".
        {u"+44 20 7946 0958", u"+44 20 7946 0958"},
        {u"+44 (20) 7946-0958", u"+44 (20) 7946-0958"},
        {u"-2+3", u"-2+3"},
        {u"+1.555.0100/#12*", u"+1.555.0100/#12*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(compat::utf16ToUtf8(c.value));
        EXPECT_EQ(ContactCsv::Quote(c.value), c.cell);
    }
    // A comma in a value keeps the columns after it in place.
    CPersonalInfo contact;
    // Two values with commas stand before the number. Unquoted, each would push it one column to
    // the right, from 11 to 13.
    contact.SetName(u"Smith, John");
    contact.Add(0x0702, u"Smith, Jr");
    contact.Add(0x0B03, u"555");
    const auto rows = parseCsv(ContactCsv::Build({contact}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], "Smith, John");
    EXPECT_EQ(rows[1][4], "Smith, Jr");
    EXPECT_EQ(rows[1][11], "555");
}

TEST(ContactCsv, ThousandContactsReadBackColumnByColumn)
{
    const ContactList book = test::MakeBook(1000);
    const auto rows = parseCsv(ContactCsv::Build(book));
    // The header and one row for each contact. The loop below moves one row per contact and relies
    // on this count and on the rows keeping the book's order.
    ASSERT_EQ(rows.size(), 1001u);
    const auto types = ContactCsv::ColumnTypes();
    auto row = rows.begin() + 1;
    for (const auto& contact : book) {
        ASSERT_LE(row->size(), 105u);
        EXPECT_EQ((*row)[0], utf8(contact.GetDisplayName()));
        for (std::size_t column = 0; column < types.size(); ++column) {
            // A column holds one value, so a contact with several fields of one type is expected
            // to export the first.
            std::string expected = utf8(FirstFieldValue(contact, types[column]));
            // A value a spreadsheet would run reads back after its apostrophe;
            // a phone number ("+44 ...") reads back as it is.
            const bool number = expected.find_first_not_of("0123456789+-()./#* ") == std::string::npos;
            // Repeats the export's rule for the apostrophe, which is part of the cell's text and
            // so survives the reading; the quotes around the cell do not.
            if (!expected.empty() && !number
                && std::string_view("=+-@\t\r").find(expected[0]) != std::string_view::npos)
                expected.insert(0, 1, '\'');
            // A row ends at its last value, so a column beyond its end counts as empty.
            const std::string actual = column + 1 < row->size() ? (*row)[column + 1] : std::string();
            ASSERT_EQ(actual, expected) << "column " << column + 1 << " of " << utf8(contact.GetName());
        }
        ++row;
    }
}
