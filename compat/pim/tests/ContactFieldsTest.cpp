// PC field numbers against vCard 3.0 properties, read and written, with the
// writer's rules: field 3 only without 0 and 1, read-only fields never
// written, the no-date text, the picture by path or bare name, and every
// property the fields do not speak of kept as it was.
#include "compat/pim/ContactFields.h"
#include "compat/pim/VCard.h"
#include "compat/pim/tests/PimTestData.h"
#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using namespace compat::pim;

namespace {

fs::path root()
{
    // The variable must be set before the tests run: getenv gives null for an unset one, and a
    // path cannot be built from null.
    return fs::path(std::getenv("VERDIGO_ROOT"));
}

std::string u8(const std::u16string& text)
{
    return compat::utf16ToUtf8(text);
}

// Each line of the body must bring its own CRLF, the last one too, because END:VCARD is appended
// straight after it.
VCard parsed(std::string_view body)
{
    const auto result = parseVCards("BEGIN:VCARD\r\nVERSION:3.0\r\n" + std::string(body) + "END:VCARD\r\n");
    EXPECT_EQ(result.error, "");
    // A text that gives no card yields an empty one, so the test goes on to report failures
    // instead of taking the front of an empty vector.
    return result.cards.empty() ? VCard() : result.cards.front();
}

// A read record is complete and in order, with one entry for each field number from 0 up. The
// checks here are what let the tests use a field number as an index. The id becomes the name of
// the picture file, so a card with a picture leaves a file in the root folder.
CPcFieldArray readFields(const VCard& card, const char* id = "entry")
{
    CPcFieldArray fields;
    std::string why;
    EXPECT_TRUE(readContactFields(card, id, root(), fields, &why)) << why;
    EXPECT_EQ(fields.size(), std::size_t(kPcFieldCount));
    for (int i = 0; i < int(fields.size()); ++i)
        EXPECT_EQ(fields[std::size_t(i)].nField, i);
    return fields;
}

std::string field(const CPcFieldArray& fields, int number)
{
    // Works for records made by readFields, where position and number agree. A record built by
    // record() holds just the listed fields, so an index into it says nothing about the number.
    return u8(fields.at(std::size_t(number)).strValue);
}

// Builds a partial record in the order given. A field left out is different from one with an empty
// text: the first leaves its property alone, the second can remove it.
CPcFieldArray record(std::initializer_list<std::pair<int, std::string>> values)
{
    CPcFieldArray fields;
    for (const auto& [number, text] : values)
        fields.push_back(PC_FIELD{number, compat::utf8ToUtf16(text)});
    return fields;
}

// The card's lines between VERSION and END, unfolded.
std::vector<std::string> lines(const VCard& card)
{
    std::vector<std::string> out;
    // The card is written out and parsed again, so the tests compare what a reader of the written
    // text would get and not the state in memory.
    const auto again = parseVCards(writeVCard(card));
    EXPECT_EQ(again.cards.size(), 1u);
    for (const auto& p : again.cards.front().properties)
        out.push_back(p.line);
    return out;
}

bool hasLine(const VCard& card, const std::string& line)
{
    const auto all = lines(card);
    // The whole line must match, parameters and their order included, so TYPE=WORK,FAX and
    // TYPE=FAX,WORK would count as different.
    return std::find(all.begin(), all.end(), line) != all.end();
}

// The table: one card with every property, and what each field reads.
TEST(ContactFields, ReadsEveryFieldFromItsProperty)
{
    // Each TEL value is the number of the field that must read it, which lets one loop below check
    // 29 to 47. Where two lines share a kind, their order decides: the first WORK number goes to
    // 30 and the second to 31, whether or not VOICE is given, and HOME does the same with 36 and
    // 37.
    const VCard card = parsed("N:Lind;Ann;Maria;Dr.;Jr.\r\n"
                              "FN:Dr. Ann Maria Lind Jr.\r\n"
                              "ORG:Fjord AB;Sales\r\n"
                              "NICKNAME:Annie\r\n"
                              "ADR;TYPE=WORK:Box 1;Floor 3;Storgatan 1;Stockholm;Uppland;111 22;Sweden\r\n"
                              "LABEL;TYPE=WORK:Storgatan 1\\n111 22 Stockholm\r\n"
                              "ADR;TYPE=HOME:;;Elm Road 9;Shelbyville;IL;54321;USA\r\n"
                              "ADR;TYPE=x-other:;;Other St 2;Othertown;OS;99999;Otherland\r\n"
                              "ADR;TYPE=POSTAL:;;Post St 3;Posttown;PS;88888;Postland\r\n"
                              "TEL;TYPE=x-assistant:29\r\n"
                              "TEL;TYPE=WORK,VOICE:30\r\n"
                              "TEL;TYPE=WORK:31\r\n"
                              "TEL;TYPE=WORK,FAX:32\r\n"
                              "TEL;TYPE=x-callback:33\r\n"
                              "TEL;TYPE=CAR:34\r\n"
                              "TEL;TYPE=x-company:35\r\n"
                              "TEL;TYPE=HOME:36\r\n"
                              "TEL;TYPE=HOME,VOICE:37\r\n"
                              "TEL;TYPE=HOME,FAX:38\r\n"
                              "TEL;TYPE=ISDN:39\r\n"
                              "TEL;TYPE=CELL,PREF:40\r\n"
                              "TEL:41\r\n"
                              "TEL;TYPE=FAX:42\r\n"
                              "TEL;TYPE=PAGER:43\r\n"
                              "TEL;TYPE=x-primary:44\r\n"
                              "TEL;TYPE=x-radio:45\r\n"
                              "TEL;TYPE=x-telex:46\r\n"
                              "TEL;TYPE=x-ttytdd:47\r\n"
                              "EMAIL;TYPE=INTERNET:a@x.example\r\n"
                              "EMAIL:b@x.example\r\n"
                              "EMAIL;TYPE=WORK:c@x.example\r\n"
                              "EMAIL:d@x.example\r\n"
                              "URL;TYPE=WORK:https://work.example\r\n"
                              "URL:https://home.example\r\n"
                              "SORT-STRING:Lind\r\n"
                              "CATEGORIES:friends,work\r\n"
                              "TITLE:Chief\r\n"
                              "REV:2024-01-02T03:04:05Z\r\n"
                              "X-VELTRAX:u1\r\n"
                              "X-VELTRAX8:u8\r\n"
                              "X-PHONETIC-FIRST-NAME:an\r\n"
                              "X-PHONETIC-LAST-NAME:lind\r\n"
                              "X-PHONETIC-ORG:fjord\r\n"
                              "BDAY:1985-07-03\r\n"
                              "NOTE:line one\\nline two\r\n"
                              "X-ANNIVERSARY:20010630\r\n"
                              "PHOTO;ENCODING=b;TYPE=JPEG:"
        + pimtest::kTinyJpegBase64 + "\r\n");
    const CPcFieldArray fields = readFields(card, "anna");
    // An address text made from an ADR puts the street first, then postcode and town on one line,
    // then region and country, each on its own line. Dates come out in one form whatever the card
    // uses, so 20010630 reads as 2001-06-30. The untyped URL goes to field 73 because the WORK one
    // belongs to 51.
    const std::pair<int, std::string> expected[] = {
        {0, "Ann"},
        {1, "Lind"},
        {2, "Fjord AB"},
        {3, "Dr. Ann Maria Lind Jr."},
        {4, "Annie"},
        {5, "Storgatan 1\n111 22 Stockholm"},
        {6, "111 22"},
        {7, "Stockholm"},
        {8, "Storgatan 1"},
        {9, "Uppland"},
        {10, "Sweden"},
        {11, "Elm Road 9\n54321 Shelbyville\nIL\nUSA"}, // no LABEL: made from the ADR
        {12, "54321"},
        {13, "Shelbyville"},
        {14, "Elm Road 9"},
        {15, "IL"},
        {16, "USA"},
        {17, "Other St 2\n99999 Othertown\nOS\nOtherland"},
        {18, "99999"},
        {20, "Other St 2"},
        {22, "Otherland"},
        {23, "Post St 3\n88888 Posttown\nPS\nPostland"},
        {24, "88888"},
        {25, "Posttown"},
        {26, "Post St 3"},
        {27, "PS"},
        {28, "Postland"},
        {48, "a@x.example"},
        {49, "b@x.example"},
        {50, "c@x.example"}, // the fourth is not read
        {51, "https://work.example"},
        {52, "Lind"},
        {53, "friends,work"},
        {54, "Chief"},
        {55, "2024-01-02T03:04:05Z"},
        {56, "u1"},
        {57, ""},
        {63, "u8"},
        {64, "an"},
        {65, "lind"},
        {66, "fjord"},
        {67, "1985-07-03"},
        {68, "line one\nline two"},
        {69, "Jr."},
        {70, "Dr."},
        {71, "2001-06-30"},
        {72, "Maria"},
        {73, "https://home.example"},
        {74, "anna.jpg"},
        {75, ""},
    };
    for (const auto& [number, text] : expected)
        EXPECT_EQ(field(fields, number), text) << "field " << number;
    for (int tel = 29; tel <= 47; ++tel)
        EXPECT_EQ(field(fields, tel), std::to_string(tel)) << "field " << tel;

    // The picture is in the picture folder under the entry's name.
    std::ifstream in(root() / "anna.jpg", std::ios::binary);
    // The file must hold the decoded bytes of the PHOTO value, without any re-encoding.
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), pimtest::kTinyJpeg);
}

TEST(ContactFields, ReadsTheFormsOfOtherWriters)
{
    struct Case
    {
        const char* what;
        const char* body;
        int field;
        const char* expected;
    };
    // 4501-01-01 is the text for no date. A missing, partial, textual or impossible date reads as
    // that value, and so does a later one such as 4502-01-01. Phone types the table does not know,
    // or VOICE alone, fall back to field 41. A picture that is a link or is not recognised gives
    // an empty field 74, but the rest of the card still reads.
    const Case cases[] = {
        {"no birthday", "", 67, "4501-01-01"},
        {"no anniversary", "", 71, "4501-01-01"},
        {"birthday without dashes", "BDAY:19991231\r\n", 67, "1999-12-31"},
        {"birthday with a time", "BDAY:1999-12-31T00:00:00Z\r\n", 67, "1999-12-31"},
        {"birthday without a year", "BDAY:--0703\r\n", 67, "4501-01-01"},
        {"birthday as text", "BDAY;VALUE=text:circa 1800\r\n", 67, "4501-01-01"},
        {"invalid birthday", "BDAY:1999-02-30\r\n", 67, "4501-01-01"},
        {"birthday after the no-date value", "BDAY:4502-01-01\r\n", 67, "4501-01-01"},
        {"4.0 anniversary", "ANNIVERSARY:2015-06-20\r\n", 71, "2015-06-20"},
        {"Evolution anniversary", "X-EVOLUTION-ANNIVERSARY:2015-06-20\r\n", 71, "2015-06-20"},
        {"4.0 tel: link", "TEL;VALUE=uri;TYPE=cell:tel:+46701\r\n", 40, "+46701"},
        {"4.0 textphone", "TEL;TYPE=textphone:555\r\n", 47, "555"},
        {"a label of the writer's own", "TEL;TYPE=Skype:777\r\n", 41, "777"},
        {"voice only", "TEL;TYPE=VOICE:888\r\n", 41, "888"},
        {"2.1 bare types", "TEL;HOME;FAX:999\r\n", 38, "999"},
        {"Evolution repeated types", "TEL;TYPE=WORK;TYPE=FAX:321\r\n", 32, "321"},
        {"home URL", "URL;TYPE=HOME:https://h.example\r\n", 73, "https://h.example"},
        {"work URL is not the home one", "URL;TYPE=WORK:https://w.example\r\n", 73, ""},
        {"a link as picture", "PHOTO;VALUE=uri:https://x.example/a.jpg\r\n", 74, ""},
        {"a picture that is none", "PHOTO;ENCODING=b:AAAA\r\n", 74, ""},
        {"quoted-printable", "NOTE;ENCODING=QUOTED-PRINTABLE:caf=C3=A9\r\n", 68, "caf\xc3\xa9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(field(readFields(parsed(c.body)), c.field), c.expected) << c.what;
}

// The table the other way: a record of one field, and the line it makes.
TEST(ContactFields, WritesEachFieldAsItsProperty)
{
    struct Case
    {
        int field;
        const char* value;
        const char* line;
    };
    // The place of a part in N and ADR is fixed, and the empty parts around it keep their
    // semicolons: the postcode in field 6 is the sixth part of seven, hence five semicolons before
    // it and one after. A comma in field 52 is text and gets escaped, while in field 53 it
    // separates categories, so it stays bare and the blank after it goes.
    const Case cases[] = {
        {0, "Ann", "N:;Ann;;;"},
        {1, "Lind", "N:Lind;;;;"},
        {2, "Fjord AB", "ORG:Fjord AB"},
        {3, "Ann Lind", "FN:Ann Lind"},
        {4, "Annie", "NICKNAME:Annie"},
        {6, "111 22", "ADR;TYPE=WORK:;;;;;111 22;"},
        {7, "Stockholm", "ADR;TYPE=WORK:;;;Stockholm;;;"},
        {8, "Storgatan 1", "ADR;TYPE=WORK:;;Storgatan 1;;;;"},
        {9, "Uppland", "ADR;TYPE=WORK:;;;;Uppland;;"},
        {10, "Sweden", "ADR;TYPE=WORK:;;;;;;Sweden"},
        {12, "54321", "ADR;TYPE=HOME:;;;;;54321;"},
        {13, "Shelbyville", "ADR;TYPE=HOME:;;;Shelbyville;;;"},
        {14, "Elm Road 9", "ADR;TYPE=HOME:;;Elm Road 9;;;;"},
        {15, "IL", "ADR;TYPE=HOME:;;;;IL;;"},
        {16, "USA", "ADR;TYPE=HOME:;;;;;;USA"},
        {18, "99999", "ADR;TYPE=x-other:;;;;;99999;"},
        {19, "Othertown", "ADR;TYPE=x-other:;;;Othertown;;;"},
        {20, "Other St", "ADR;TYPE=x-other:;;Other St;;;;"},
        {21, "OS", "ADR;TYPE=x-other:;;;;OS;;"},
        {22, "Otherland", "ADR;TYPE=x-other:;;;;;;Otherland"},
        {29, "29", "TEL;TYPE=x-assistant:29"},
        {30, "30", "TEL;TYPE=WORK,VOICE:30"},
        {31, "31", "TEL;TYPE=WORK,VOICE:31"},
        {32, "32", "TEL;TYPE=WORK,FAX:32"},
        {33, "33", "TEL;TYPE=x-callback:33"},
        {34, "34", "TEL;TYPE=CAR:34"},
        {35, "35", "TEL;TYPE=x-company:35"},
        {36, "36", "TEL;TYPE=HOME,VOICE:36"},
        {37, "37", "TEL;TYPE=HOME,VOICE:37"},
        {38, "38", "TEL;TYPE=HOME,FAX:38"},
        {39, "39", "TEL;TYPE=ISDN:39"},
        {40, "+46 70 1", "TEL;TYPE=CELL:+46 70 1"},
        {41, "41", "TEL;TYPE=x-other:41"},
        {42, "42", "TEL;TYPE=FAX:42"},
        {43, "43", "TEL;TYPE=PAGER:43"},
        {44, "44", "TEL;TYPE=x-primary:44"},
        {45, "45", "TEL;TYPE=x-radio:45"},
        {46, "46", "TEL;TYPE=x-telex:46"},
        {47, "47", "TEL;TYPE=x-ttytdd:47"},
        {48, "a@x.example", "EMAIL;TYPE=INTERNET:a@x.example"},
        {49, "b@x.example", "EMAIL;TYPE=INTERNET:b@x.example"},
        {50, "c@x.example", "EMAIL;TYPE=INTERNET:c@x.example"},
        {51, "https://w.example", "URL;TYPE=WORK:https://w.example"},
        {52, "Lind, Ann", "SORT-STRING:Lind\\, Ann"},
        {53, "friends, work", "CATEGORIES:friends,work"},
        {54, "Chief", "TITLE:Chief"},
        {64, "an", "X-PHONETIC-FIRST-NAME:an"},
        {65, "lind", "X-PHONETIC-LAST-NAME:lind"},
        {66, "fjord", "X-PHONETIC-ORG:fjord"},
        {67, "1985-07-03", "BDAY:1985-07-03"},
        {67, "19991231", "BDAY:1999-12-31"},
        {68, "one; two\nthree", "NOTE:one\\; two\\nthree"},
        {69, "Jr.", "N:;;;;Jr."},
        {70, "Dr.", "N:;;;Dr.;"},
        {71, "2001-06-30", "X-ANNIVERSARY:2001-06-30"},
        {72, "Maria", "N:;;Maria;;"},
        {73, "https://h.example", "URL;TYPE=HOME:https://h.example"},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty card, so the line comes from this one field and nothing
        // in the card can supply its types.
        VCard card;
        ASSERT_TRUE(writeContactFields(record({{c.field, c.value}}), card)) << c.field;
        EXPECT_TRUE(hasLine(card, c.line)) << "field " << c.field << " gave:\n" << writeVCard(card);
        // And reads back as written (the card reads the date in its one form).
        const CPcFieldArray back = readFields(parseVCards(writeVCard(card)).cards.at(0));
        // These two are brought into a standard form on writing, so the text read back may differ
        // from the value given: 19991231 returns as 1999-12-31, and "friends, work" returns as
        // "friends,work".
        if (c.field == 67 || c.field == 53)
            continue;
        // A second number or address alone is the first of its kind in the card.
        const int readAs = c.field == 31 ? 30 : c.field == 37 ? 36 : c.field == 49 || c.field == 50 ? 48 : c.field;
        // For field 50 this looks at 48: the card has a single EMAIL line, and readers count lines
        // by position, not by the field that wrote them.
        EXPECT_EQ(field(back, readAs), c.value) << c.field;
    }
}

TEST(ContactFields, ReadOnlyFieldsAreNeverWritten)
{
    // The card holds a postal address, a REV and an X-VELTRAX, so several of the read-only fields
    // have a real value that a write could damage. The others have none, and there a write would
    // show as an added property.
    const VCard original = parsed("N:Lind;Ann;;;\r\nFN:Ann Lind\r\n"
                                  "ADR;TYPE=POSTAL:;;Post St 3;Posttown;;88888;\r\n"
                                  "REV:2024-01-02T03:04:05Z\r\nX-VELTRAX:u1\r\n");
    VCard card = original;
    CPcFieldArray fields;
    for (const int number : {5, 11, 17, 23, 24, 25, 26, 27, 28, 55, 56, 57, 58, 59, 60, 61, 62, 63, 75}) {
        EXPECT_TRUE(isReadOnlyPcField(number)) << number;
        fields.push_back(PC_FIELD{number, u"changed"});
    }
    // The write succeeds although the record names nothing but read-only fields: they are skipped
    // without an error, so a caller may hand back a complete record.
    ASSERT_TRUE(writeContactFields(fields, card));
    EXPECT_EQ(writeVCard(card), writeVCard(original));
    // A sample of writable fields guards against a check that answers true for everything.
    for (const int number : {0, 1, 2, 3, 8, 40, 48, 67, 71, 74})
        EXPECT_FALSE(isReadOnlyPcField(number)) << number;
}

TEST(ContactFields, FullNameOnlyWithoutFirstAndLastName)
{
    struct Case
    {
        const char* what;
        CPcFieldArray fields;
        const char* fn;
    };
    // One of the fields 0 and 1 is enough to set field 3 aside: with only the last name given, FN
    // becomes "Lind". The full name runs prefix, first, middle, last, suffix, which in field
    // numbers is 70, 0, 72, 1, 69, so it cannot be built by going through the numbers upwards.
    const Case cases[] = {
        {"fields 0, 1 and 3", record({{0, "Ann"}, {1, "Lind"}, {3, "Someone Else"}}), "FN:Ann Lind"},
        {"field 3 only", record({{3, "Someone Else"}}), "FN:Someone Else"},
        {"field 3 and a last name", record({{1, "Lind"}, {3, "Someone Else"}}), "FN:Lind"},
        {"all name parts", record({{70, "Dr."}, {0, "Ann"}, {72, "M."}, {1, "Lind"}, {69, "Jr."}}),
            "FN:Dr. Ann M. Lind Jr."},
        {"no name at all", record({{40, "123"}}), "FN:"},
    };
    for (const auto& c : cases) {
        VCard card;
        ASSERT_TRUE(writeContactFields(c.fields, card));
        EXPECT_TRUE(hasLine(card, c.fn)) << c.what << ":\n" << writeVCard(card);
        // A 3.0 card always has N and FN, once each.
        const auto all = lines(card);
        // The colon belongs to the prefix: without it NICKNAME and NOTE lines would be counted as
        // names too.
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const auto& l) { return l.starts_with("N:"); }), 1)
            << c.what;
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const auto& l) { return l.starts_with("FN:"); }), 1)
            << c.what;
    }

    // Names that did not change leave a full name of the user's own.
    VCard own = parsed("N:Lind;Ann;;;\r\nFN:Annie L. (work)\r\n");
    // FN is made anew when a name part differs from the card. Ann and Lind are already in N, so
    // there is no reason to touch it.
    ASSERT_TRUE(writeContactFields(record({{0, "Ann"}, {1, "Lind"}}), own));
    EXPECT_TRUE(hasLine(own, "FN:Annie L. (work)"));
}

TEST(ContactFields, NoDateTextIsNoDate)
{
    struct Case
    {
        const char* what;
        const char* before; // the card's BDAY line, or ""
        const char* value;
        const char* after; // the BDAY line after, or "" for none
    };
    // A value is first compared with what the card reads now, and an equal one changes nothing.
    // BDAY:--0703 reads as 4501-01-01, so writing that text keeps the partial date, whereas the
    // same text clears 1985-07-03. Text that is not a valid date in one of the two accepted forms
    // clears as well: 1999 has no 29 February, but 2000 does.
    const Case cases[] = {
        {"no-date text on a card without one", "", "4501-01-01", ""},
        {"no-date text clears a date", "BDAY:1985-07-03", "4501-01-01", ""},
        {"a date of another form clears it", "BDAY:1985-07-03", "31.12.1999", ""},
        {"a date of any other length clears it", "BDAY:1985-07-03", "85-7-3", ""},
        {"an empty text clears it", "BDAY:1985-07-03", "", ""},
        {"a day that does not exist clears it", "BDAY:1985-07-03", "1999-02-29", ""},
        {"a date without year read as no date stays", "BDAY:--0703", "4501-01-01", "BDAY:--0703"},
        {"the same date in another form stays", "BDAY:19850703", "1985-07-03", "BDAY:19850703"},
        {"a new date", "BDAY:1985-07-03", "20000229", "BDAY:2000-02-29"},
    };
    for (const auto& c : cases) {
        // The line end is added only along with a BDAY line, so a case without one does not put a
        // blank line into the card.
        VCard card = parsed(std::string("N:a;b;;;\r\nFN:b a\r\n") + (*c.before ? c.before + std::string("\r\n") : ""));
        ASSERT_TRUE(writeContactFields(record({{67, c.value}}), card)) << c.what;
        const auto all = lines(card);
        // The prefix has no colon, so a BDAY line with parameters would be found as well.
        const auto bday = std::find_if(all.begin(), all.end(), [](const auto& l) { return l.starts_with("BDAY"); });
        // Clearing has to take the whole property away: a leftover "BDAY:" would not equal the
        // empty text expected here.
        EXPECT_EQ(bday == all.end() ? std::string() : *bday, c.after) << c.what;
    }
}

TEST(ContactFields, PictureByPathBareNameOrNothing)
{
    const fs::path pictures = root() / "pictures";
    fs::create_directories(pictures);
    const fs::path jpeg = pictures / "thumb.jpg";
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before the picture is read below.
    std::ofstream(jpeg, std::ios::binary)
        .write(reinterpret_cast<const char*>(pimtest::kTinyJpeg.data()), pimtest::kTinyJpeg.size());
    std::ofstream(pictures / "notes.txt") << "not a picture";
    // The link leads to a valid picture, so when it is refused below the reason is the link itself
    // and not the content.
    fs::create_symlink(jpeg, pictures / "link.jpg");
    // The old picture is marked PNG and the new one is a JPEG, so the line that results shows
    // which of them the card holds.
    const std::string withPhoto = "N:a;b;;;\r\nFN:b a\r\nPHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo=\r\n";

    // A path embeds the picture (and replaces the old one).
    VCard card = parsed(withPhoto);
    ASSERT_TRUE(writeContactFields(record({{74, jpeg.string()}}), card));
    EXPECT_TRUE(hasLine(card, "PHOTO;ENCODING=b;TYPE=JPEG:" + pimtest::kTinyJpegBase64));
    // The line found above does not prove that the old picture went away. The count does.
    EXPECT_EQ(
        std::count_if(card.properties.begin(), card.properties.end(), [](auto& p) { return p.name == "PHOTO"; }), 1);

    // Embedding the same picture again changes nothing.
    const std::string once = writeVCard(card);
    ASSERT_TRUE(writeContactFields(record({{74, jpeg.string()}}), card));
    EXPECT_EQ(writeVCard(card), once);

    // A bare name removes it; an empty value leaves it.
    VCard bare = parsed(withPhoto);
    // A bare name is also what reading gives for field 74. Anyone who writes a whole record back
    // must therefore take this field out or replace it with a path, or the card loses its picture.
    ASSERT_TRUE(writeContactFields(record({{74, "entry.jpg"}}), bare));
    EXPECT_EQ(bare.find("PHOTO"), nullptr);
    VCard empty = parsed(withPhoto);
    ASSERT_TRUE(writeContactFields(record({{74, ""}}), empty));
    EXPECT_NE(empty.find("PHOTO"), nullptr);

    // A path that is no picture, a link, or missing: refused, card unchanged.
    for (const fs::path& bad :
        {pictures / "notes.txt", pictures / "link.jpg", pictures / "missing.jpg", fs::path("/etc/passwd"), pictures}) {
        // Each path gets a fresh card, so a change made by one refused write cannot hide in the
        // next comparison.
        VCard refused = parsed(withPhoto);
        const std::string before = writeVCard(refused);
        std::string why;
        // The record also changes the first name, and that field comes before the picture. The
        // unchanged card below thus shows that a write is all or nothing: a bad picture must be
        // found before any other field is applied, or its changes undone.
        EXPECT_FALSE(writeContactFields(record({{0, "changed"}, {74, bad.string()}}), refused, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
        EXPECT_EQ(writeVCard(refused), before) << bad;
    }
}

TEST(ContactFields, ReadingAPictureWritesItsFileOnlyWhenItChanged)
{
    const VCard card = parsed("N:a;b;;;\r\nPHOTO;ENCODING=b;TYPE=JPEG:" + pimtest::kTinyJpegBase64 + "\r\n");
    readFields(card, "same");
    struct stat first
    { };
    ASSERT_EQ(::stat((root() / "same.jpg").c_str(), &first), 0);
    // The second read finds a file with the same content and must leave it in place. Putting a new
    // file there by renaming would give the name another inode, which the comparison below would
    // notice.
    readFields(card, "same");
    struct stat second
    { };
    ASSERT_EQ(::stat((root() / "same.jpg").c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino); // not replaced

    // An entry id that is no plain name never names a file.
    CPcFieldArray fields;
    // Joined to the folder as it stands, this id would lead one level up, to escape.jpg in the
    // root. The read still succeeds with an empty field 74, so an unusable id costs the picture
    // and not the contact.
    ASSERT_TRUE(readContactFields(card, "../escape", root() / "sub", fields));
    EXPECT_EQ(u8(fields[74].strValue), "");
    EXPECT_FALSE(fs::exists(root() / "escape.jpg"));

    // A picture folder that cannot be written: the entry cannot be read.
    std::string why;
    // Unlike the unusable id above, a plain id with a folder that does not exist is an error with
    // a reason, because here the picture should have been stored.
    EXPECT_FALSE(readContactFields(card, "x", root() / "missing-folder", fields, &why));
    EXPECT_FALSE(why.empty());
}

TEST(ContactFields, KeepsWhatTheFieldsDoNotSpeakOf)
{
    // Several lines carry details that no field can express: a department in ORG, a box and floor
    // in ADR, a group prefix and a custom parameter on the phone. They would be lost if the writer
    // built lines anew instead of editing them.
    VCard card = parsed("N:Lind;Ann;;;\r\n"
                        "FN:Ann Lind\r\n"
                        "ORG:Fjord AB;Sales\r\n"
                        "ADR;TYPE=WORK,POSTAL:Box 1;Floor 3;Storgatan 1;Stockholm;;111 22;Sweden\r\n"
                        "LABEL;TYPE=WORK:Storgatan 1\\nStockholm\r\n"
                        "item1.TEL;TYPE=CELL;X-CUSTOM=yes:+46 70 1\r\n"
                        "TEL;TYPE=VIDEO:555\r\n"
                        "EMAIL;TYPE=HOME:a@x.example\r\n"
                        "X-ABLabel:keep\r\n"
                        "UID:1234\r\n"
                        "PHOTO;ENCODING=b;TYPE=JPEG:"
        + pimtest::kTinyJpegBase64 + "\r\n");
    // Fields 0, 1, 2 and 48 repeat the card's values and so must change nothing. For the e-mail
    // this shows in its type: a line written anew would say TYPE=INTERNET, but HOME stays. Field 3
    // is given last and is still ignored, because 0 and 1 are in the record, wherever they stand.
    ASSERT_TRUE(writeContactFields(record({{0, "Ann"}, {1, "Lind"}, {2, "Fjord AB"}, {8, "Kungsgatan 2"},
                                       {40, "+46 70 2"}, {48, "a@x.example"}, {3, "ignored"}}),
        card));
    const auto all = lines(card);
    const std::vector<std::string> expected = {
        "N:Lind;Ann;;;",
        "FN:Ann Lind",
        "ORG:Fjord AB;Sales", // the unit stays
        "ADR;TYPE=WORK,POSTAL:Box 1;Floor 3;Kungsgatan 2;Stockholm;;111 22;Sweden", // only the street changed
        "item1.TEL;TYPE=CELL;X-CUSTOM=yes:+46 70 2", // changed in place
        "TEL;TYPE=VIDEO:555", // the second of its class: no field
        "EMAIL;TYPE=HOME:a@x.example",
        "X-ABLabel:keep",
        "UID:1234",
        "PHOTO;ENCODING=b;TYPE=JPEG:" + pimtest::kTinyJpegBase64,
    };
    // Comparing the whole list also checks the order: changed properties keep their place and are
    // not moved to the end.
    EXPECT_EQ(all, expected); // the stale LABEL is gone
}

TEST(ContactFields, ARecordWrittenBackAsReadChangesNothing)
{
    std::vector<std::string> texts;
    for (const char* name : {"evolution-3.0.vcf", "thunderbird-4.0.vcf"}) {
        std::ifstream in(fs::path(VERDIGOPIM_FIXTURES) / name, std::ios::binary);
        // The files are read in binary mode so that their line ends and bytes reach the parser as
        // they are. One that cannot be opened gives an empty text.
        texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Another character set than UTF-8 (Latin-1 bytes) reads with
    // replacement characters; written back unchanged, it stays as it was.
    texts.push_back("BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1:M\xfcller;J\xf6rg\r\n"
                    "FN:J\xf6rg M\xfcller\r\nORG:B\xe4"
                    "ckerei\r\nNOTE:s\xfc\xdf\r\nCATEGORIES:Gro\xdf,Klein\r\n"
                    "TEL;WORK:1\r\nTEL;WORK:2\r\nEND:VCARD\r\n");
    // The last text has two WORK numbers, which fill two fields, and a CHARSET on N but not on FN,
    // ORG or NOTE, whose Latin-1 bytes are not valid UTF-8.
    for (const auto& text : texts) {
        const auto result = parseVCards(text);
        ASSERT_EQ(result.cards.size(), 1u);
        VCard card = result.cards.front();
        // The reference is the writer's own output for the untouched card and not the source text,
        // because the writer need not repeat the folding or layout of its input.
        const std::string before = writeVCard(card);
        CPcFieldArray fields = readFields(card);
        // Field 74 read back is a bare name, which removes the picture.
        std::erase_if(fields, [](const PC_FIELD& f) { return f.nField == kPcPicture; });
        // The record still holds empty, read-only and full name fields, and all of them must pass
        // without effect. Replacement characters are the delicate case: they equal what the card
        // reads, so the original bytes stay. Comparing with the raw bytes instead would see a
        // change and write the damaged text.
        ASSERT_TRUE(writeContactFields(fields, card));
        EXPECT_EQ(writeVCard(card), before);
    }
}

TEST(ContactFields, PartsKeptFromALatinCharacterSetAreWrittenAsUtf8)
{
    // A change to one part of a structured property writes it anew without
    // its CHARSET: the parts it keeps must come along in UTF-8.
    struct Case
    {
        const char* name;
        std::string card;
        CPcFieldArray change;
        std::string line;
    };
    // The byte FC is ü in Latin-1 and becomes C3 BC in UTF-8. In windows-1252, DF is ß and 80 is
    // the euro sign, giving C3 9F and E2 82 AC. The third case is UTF-8 already and must not be
    // converted twice. The literal is split after \x9f because the letter e that follows is a hex
    // digit and would be taken into the escape.
    const Case cases[] = {
        {"latin-1 family name", "N;CHARSET=ISO-8859-1:M\xfcller;J\xf6rg;;;\r\n", record({{0, "Hans"}}),
            "N:M\xc3\xbcller;Hans;;;"},
        {"quoted-printable windows-1252 street",
            "ADR;HOME;CHARSET=windows-1252;ENCODING=QUOTED-PRINTABLE:;;Stra=DFe 1 =80;Town;;;\r\n",
            record({{13, "City"}}),
            "ADR;TYPE=HOME:;;Stra\xc3\x9f"
            "e 1 \xe2\x82\xac;City;;;"},
        {"utf-8 stays", "N;CHARSET=UTF-8:M\xc3\xbcller;J\xc3\xb6rg;;;\r\n", record({{0, "Hans"}}),
            "N:M\xc3\xbcller;Hans;;;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text is put together here because parsed() writes VERSION:3.0, while these cards use
        // the bare types and quoted-printable of 2.1.
        const auto result = parseVCards("BEGIN:VCARD\r\nVERSION:2.1\r\n" + c.card + "END:VCARD\r\n");
        ASSERT_EQ(result.cards.size(), 1u);
        VCard card = result.cards.front();
        ASSERT_TRUE(writeContactFields(c.change, card));
        // The expected line has neither CHARSET nor ENCODING: with the text now in UTF-8, a
        // parameter left behind would make readers decode it wrongly.
        EXPECT_TRUE(hasLine(card, c.line)) << writeVCard(card);
    }
}

TEST(ContactFields, EmptyFieldsRemoveTheirProperties)
{
    VCard card = parsed("N:Lind;Ann;;;\r\nFN:Ann Lind\r\nORG:Fjord AB\r\nTEL;TYPE=CELL:1\r\n"
                        "EMAIL:a@x.example\r\nEMAIL:b@x.example\r\nADR;TYPE=HOME:;;Elm 9;Town;;1;\r\n"
                        "LABEL;TYPE=HOME:Elm 9\r\nNOTE:n\r\nCATEGORIES:a,b\r\n");
    // The fields refer to the lines as they stood before the write. Emptying 48 removes the first
    // address, yet 49 still means the second line and turns b into c. Fields 12 to 16 are all
    // emptied, so no part of the home address is left.
    ASSERT_TRUE(writeContactFields(record({{2, ""}, {40, ""}, {48, ""}, {49, "c@x.example"}, {12, ""}, {13, ""},
                                       {14, ""}, {15, ""}, {16, ""}, {68, ""}, {53, ""}}),
        card));
    // The home LABEL goes with its address although no field named it. The remaining e-mail is now
    // the first in the card, so the next read gives it as field 48, not 49.
    EXPECT_EQ(lines(card), (std::vector<std::string>{"N:Lind;Ann;;;", "FN:Ann Lind", "EMAIL:c@x.example"}));
}

TEST(ContactFields, HostileTextsStayInsideTheirProperty)
{
    // The text mixes line breaks, a card's end and start, the separators of structured values, the
    // escape character itself and two control characters.
    const std::string hostile = "x\r\nEND:VCARD\r\nBEGIN:VCARD\nFN:evil;,\\\x01\x7f";
    VCard card;
    // Four kinds of value are covered: a part of N, a plain text, a phone number and a part of
    // ADR. In the structured ones a bare semicolon would push the rest into the next part.
    ASSERT_TRUE(writeContactFields(record({{0, hostile}, {68, hostile}, {40, hostile}, {8, hostile}}), card));
    const auto again = parseVCards(writeVCard(card));
    ASSERT_EQ(again.error, "");
    // A single card proves that the line breaks were escaped: written raw, the END and BEGIN lines
    // in the value would have split it in two.
    ASSERT_EQ(again.cards.size(), 1u);
    const CPcFieldArray back = readFields(again.cards.front());
    // CRLF comes back as one line feed, since the escaped form \n has no room for the difference.
    // Semicolon, comma and backslash return unchanged, so escaping and unescaping match.
    const std::string kept = "x\nEND:VCARD\nBEGIN:VCARD\nFN:evil;,\\"; // control characters dropped
    EXPECT_EQ(field(back, 0), kept);
    EXPECT_EQ(field(back, 68), kept);
    EXPECT_EQ(field(back, 40), kept);
    EXPECT_EQ(field(back, 8), kept);
}

} // namespace
