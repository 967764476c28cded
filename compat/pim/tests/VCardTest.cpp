// The vCard reader and writer: values as other programs write them (khard,
// Evolution, Thunderbird), the 3.0 form written, and what is not understood
// written back as it was.
#include "compat/pim/VCard.h"
#include "compat/pim/tests/PimTestData.h"
#include "compat/testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace compat::pim;

namespace {

// A file that can't be opened gives an empty string, since the stream iterator is at its end from
// the start. Binary mode hands the bytes over as they lie on disk, so the line ends under test
// stay as written.
std::string slurpFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Parses text that should hold exactly one card. The checks are EXPECT because an ASSERT can't be
// used in a function that returns a value; when nothing was parsed an empty card comes back, so
// front() is not called on an empty vector.
VCard onlyCard(std::string_view text)
{
    const auto result = parseVCards(text);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.cards.size(), 1u);
    return result.cards.empty() ? VCard() : result.cards.front();
}

// The body must bring its own line ends, because END:VCARD is appended straight after it.
// card("FN:a\r\n") gives BEGIN, VERSION:3.0, FN:a and END, each ended by CRLF.
std::string card(std::string_view body, std::string_view version = "3.0")
{
    return "BEGIN:VCARD\r\nVERSION:" + std::string(version) + "\r\n" + std::string(body) + "END:VCARD\r\n";
}

// Every case goes through two readings: the text as given, then the 3.0 text that writeVCard makes
// of it. The second reading must give the same names and the same logical lines in the same order,
// so the writer may refold a line but not alter it.
TEST(VCard, ReadsValuesAsOtherProgramsWriteThem)
{
    struct Case
    {
        const char* what;
        std::string text; // a whole card
        const char* property;
        std::string expected; // text() of the first such property
    };
    // Unfolding removes the line break and one space or tab after it, nothing more: "one \r\n two"
    // keeps the space before the break, and "one\n\t two" keeps the space after the tab. It has to
    // work on bytes, as one case splits the two octets of a letter. The last cases show that a mix
    // of line ends or empty lines before a fold does not end the property.
    const Case cases[] = {
        {"escapes", card("NOTE:a\\, b\\; c\\\\d\\ne\\Nf\r\n"), "NOTE", "a, b; c\\d\ne\nf"},
        {"folded with a space", card("NOTE:one \r\n two\r\n"), "NOTE", "one two"},
        {"folded with a tab, bare LF", "BEGIN:VCARD\nVERSION:3.0\nNOTE:one\n\t two\nEND:VCARD\n", "NOTE", "one two"},
        {"folded inside a UTF-8 sequence", card("FN:Sm\xc3\r\n \xb6rg\xc3\xa5s\r\n"), "FN", "Sm\xc3\xb6rg\xc3\xa5s"},
        {"lower-case name", card("fn:lower\r\n"), "FN", "lower"},
        {"group", card("item1.EMAIL;type=INTERNET:a@b.example\r\nitem1.X-ABLabel:Other\r\n"), "EMAIL", "a@b.example"},
        {"quoted parameter with colon", card("X-THING;X-P=\"a:b;c\":value\r\n"), "X-THING", "value"},
        {"2.1 quoted-printable", card("NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:caf=C3=A9 =\r\nbar\r\n", "2.1"),
            "NOTE", "caf\xc3\xa9 bar"},
        {"byte order mark", "\xEF\xBB\xBF" + card("FN:bom\r\n"), "FN", "bom"},
        {"unknown escape kept", card("NOTE:C:\\temp\r\n"), "NOTE", "C:\\temp"},
        {"empty value", card("TITLE:\r\n"), "TITLE", ""},
        {"colon in value", card("URL:https://x.example:8080/a\r\n"), "URL", "https://x.example:8080/a"},
        {"bare CR line ends", "BEGIN:VCARD\rVERSION:3.0\rNOTE:one\r  two\rEND:VCARD\r", "NOTE", "one two"},
        {"an LF then a CR before a fold", card("FN:x\nNOTE:one\n\r  two\r\nTEL:1\r"), "NOTE", "one two"},
        {"an empty line before a fold", card("NOTE:one\r\n\r\n\n\r  two\r\n"), "NOTE", "one two"},
    };
    for (const auto& c : cases) {
        const VCard v = onlyCard(c.text);
        const VCardProperty* p = v.find(c.property);
        // ASSERT, because p is dereferenced on the next line.
        ASSERT_NE(p, nullptr) << c.what;
        EXPECT_EQ(p->text(), c.expected) << c.what;
        // Written as 3.0, it reads back with the same properties.
        const VCard back = onlyCard(writeVCard(v));
        // ASSERT again: the loop below indexes back with the count of v.
        ASSERT_EQ(back.properties.size(), v.properties.size()) << c.what;
        for (std::size_t i = 0; i < v.properties.size(); ++i) {
            EXPECT_EQ(back.properties[i].name, v.properties[i].name) << c.what;
            EXPECT_EQ(back.properties[i].line, v.properties[i].line) << c.what;
        }
    }
}

// Types are matched without regard to case and may come in three shapes: a repeated TYPE
// parameter, one quoted list split at its commas, or bare words with no TYPE= at all.
TEST(VCard, ReadsParametersOfEachVersion)
{
    const VCard v3 = onlyCard(card("TEL;TYPE=WORK;TYPE=VOICE:1\r\n"
                                   "TEL;TYPE=\"home,fax\":2\r\n"
                                   "TEL;HOME;CELL:3\r\n"));
    ASSERT_EQ(v3.properties.size(), 3u);
    EXPECT_TRUE(v3.properties[0].hasType("work"));
    EXPECT_TRUE(v3.properties[0].hasType("VOICE"));
    EXPECT_TRUE(v3.properties[1].hasType("HOME"));
    EXPECT_TRUE(v3.properties[1].hasType("fax"));
    EXPECT_TRUE(v3.properties[2].hasType("cell")); // 2.1 bare types
    EXPECT_FALSE(v3.properties[2].hasType("work"));

    // 4.0's caret escapes in parameter values; a 3.0 card keeps carets.
    const VCard v4 = onlyCard(card("ADR;LABEL=\"a^nb ^'c^' ^^\":;;x;;;;\r\n", "4.0"));
    EXPECT_EQ(v4.version, "4.0");
    // Traced: ^n becomes a line feed, ^' a double quote and ^^ one caret, so a^nb ^'c^' ^^ reads
    // as a, line feed, b "c" ^. The caret form lets a quoted value hold a double quote, which
    // would otherwise end it.
    EXPECT_EQ(v4.properties[0].paramValues("LABEL"), std::vector<std::string>{"a\nb \"c\" ^"});
    const VCard v3caret = onlyCard(card("ADR;LABEL=\"a^^b\":;;x;;;;\r\n"));
    // The lookup uses lower case while the card says LABEL, so this line also checks that
    // parameter names ignore case.
    EXPECT_EQ(v3caret.properties[0].paramValues("label"), std::vector<std::string>{"a^^b"});
}

TEST(VCard, StructuredAndListValues)
{
    const VCard v = onlyCard(card("N:Berg-Lind;Anna;Maria\\, Eva;Dr.;\r\n"
                                  "ORG:Fjord\\, Lake\\; and Sons;Unit\r\n"
                                  "CATEGORIES:friends,work\\,life\r\n"));
    // The value must be split at its bare semicolons before escapes are undone; the other way
    // round an escaped separator would split too. The four semicolons here make five components,
    // the last one empty.
    EXPECT_EQ(v.find("N")->components(), (std::vector<std::string>{"Berg-Lind", "Anna", "Maria, Eva", "Dr.", ""}));
    EXPECT_EQ(v.find("ORG")->components(), (std::vector<std::string>{"Fjord, Lake; and Sons", "Unit"}));
    // Lists split at bare commas in the same way, so work\,life stays one item.
    EXPECT_EQ(v.find("CATEGORIES")->listItems(), (std::vector<std::string>{"friends", "work,life"}));
}

// A picture that can't be decoded gives no bytes, but its property must still be found in the
// card, so that it isn't lost when the card is written again.
TEST(VCard, ReadsPictures)
{
    struct Case
    {
        const char* what;
        std::string line;
        // True when binary() must return the bytes, false when it must return nothing. The
        // underscore is there because inline is a keyword.
        bool inline_;
    };
    // The picture is 13 bytes: four groups of three and one byte left over, hence 20 base64
    // characters ending in two equals signs. In the damaged case a * stands in the middle, and the
    // whole value is refused instead of yielding the bytes before it.
    const Case cases[] = {
        {"3.0 base64", "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgD/2Q==\r\n", true},
        {"3.0 base64 folded", "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ\r\n SkZJRgD/2Q==\r\n", true},
        {"2.1 bare BASE64", "PHOTO;JPEG;BASE64:/9j/4AAQSkZJRgD/2Q==\r\n", true},
        {"4.0 data URI", "PHOTO:data:image/jpeg;base64,/9j/4AAQSkZJRgD/2Q==\r\n", true},
        {"a link", "PHOTO;VALUE=uri:https://example.org/me.jpg\r\n", false},
        {"damaged base64", "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AA*QSkZJRgD/2Q==\r\n", false},
        {"data URI without base64", "PHOTO:data:image/jpeg,abc\r\n", false},
    };
    for (const auto& c : cases) {
        const VCard v = onlyCard(card(c.line));
        ASSERT_NE(v.find("PHOTO"), nullptr) << c.what;
        const auto bytes = v.find("PHOTO")->binary();
        EXPECT_EQ(bytes.has_value(), c.inline_) << c.what;
        // Guards the dereference; a case that wrongly returned bytes has already failed on the
        // line above.
        if (bytes && c.inline_) {
            EXPECT_EQ(*bytes, pimtest::kTinyJpeg) << c.what;
        }
    }
}

// The number of cards and the error are checked apart, because a failed parse can still return
// cards: those completed before the damage stay in the result. Text without any BEGIN:VCARD is no
// error, just zero cards.
TEST(VCard, DamagedInputEndsWithAnErrorAndKeepsTheCardsBefore)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::size_t cards;
        bool error;
    };
    // The NUL case passes the length 8 (F, N, colon, a, NUL, b, CR, LF), since a string built from
    // the bare literal would stop at the NUL. A BEGIN inside an open card is an error, and neither
    // of the two is returned.
    const Case cases[] = {
        {"empty", "", 0, false},
        {"no card at all", "hello\r\nworld\r\n", 0, false},
        {"not ended", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:x\r\n", 0, true},
        {"cut after a good card", card("FN:a\r\n") + "BEGIN:VCARD\r\nFN:b", 1, true},
        {"nested", "BEGIN:VCARD\r\nBEGIN:VCARD\r\nEND:VCARD\r\nEND:VCARD\r\n", 0, true},
        {"two cards", card("FN:a\r\n") + card("FN:b\r\n"), 2, false},
        {"NUL bytes", card(std::string("FN:a\0b\r\n", 8)), 1, false},
    };
    for (const auto& c : cases) {
        const auto result = parseVCards(c.text);
        EXPECT_EQ(result.cards.size(), c.cards) << c.what;
        EXPECT_EQ(!result.error.empty(), c.error) << c.what << ": " << result.error;
    }
}

// A line folded or broken many times, before or after its colon, reads as
// the same line unbroken (how fast is bench_pim_store's).
TEST(VCard, ALineOfManyPiecesReadsAsTheSameLineUnbroken)
{
    const auto repeated = [](std::string_view piece, std::size_t times) {
        std::string out;
        out.reserve(piece.size() * times);
        for (std::size_t i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    struct Case
    {
        const char* what;
        std::string line; // without its last line end
        std::string unbroken; // the same logical line
        std::string expected; // the text of its one property
    };
    // Folded as writers fold, at 75 octets.
    constexpr std::size_t kFolds = 2'000;
    // A fold is CRLF, one space and 74 letters: 75 octets on the physical line, of which 74 remain
    // after unfolding. That is why the unbroken form below has 74 * kFolds letters.
    const std::string fold = "\r\n " + std::string(74, 'A');
    // Names the encoding, so an equals sign at a line end is a soft break. The value below is
    // 2,001 such signs, each followed by CRLF, and then x; all the breaks vanish and the text is
    // just x.
    const std::string parameter = "NOTE;ENCODING=QUOTED-PRINTABLE;X-P=";
    const Case cases[] = {
        {"folded before the colon", "X-" + repeated(fold, kFolds) + ":v", "X-" + std::string(74 * kFolds, 'A') + ":v",
            "v"},
        {"soft breaks after long parameters",
            parameter + repeated(fold, 400) + ":=" + repeated("\r\n=", 2'000) + "\r\nx",
            parameter + std::string(74 * 400, 'A') + ":x", "x"},
    };
    for (const auto& c : cases) {
        // Walks over pointers, not copies, so that the trace below can tell by address which of
        // the two forms failed.
        for (const std::string* line : {&c.line, &c.unbroken}) {
            SCOPED_TRACE(std::string(c.what) + (line == &c.line ? ", broken" : ", unbroken"));
            const VCardParseResult result = parseVCards(card(*line + "\r\n"));
            // The counts are asserted before front() is used, and a piece mistaken for a property
            // of its own would show up here. VERSION is not among the properties.
            ASSERT_EQ(result.cards.size(), 1u);
            ASSERT_EQ(result.cards.front().properties.size(), 1u);
            EXPECT_EQ(result.cards.front().properties.front().text(), c.expected);
        }
    }
}

TEST(VCard, WritesVersion3WithFoldingAndEscapes)
{
    VCard v;
    // The writer puts out 3.0 whatever version the card carries; the first check on the text
    // relies on this.
    v.version = "4.0";
    v.properties.push_back(vcardText("FN", "Ann, the \"first\"; of\nher name\\"));
    v.properties.push_back(vcardStructured("N", {"Lind", "Ann", "", "", ""}));
    VCardProperty tel = vcardText("TEL", "+46 70 1");
    // Two parameters added under one name are written as a single one with a comma list,
    // TYPE=CELL,VOICE.
    addVCardParam(tel, "TYPE", "CELL");
    addVCardParam(tel, "TYPE", "VOICE");
    v.properties.push_back(tel);
    VCardProperty odd = vcardText("X-ODD", "v");
    // The colon and semicolon force quotes around the written value. The double quotes and the
    // line end inside it are dropped, because either would break the quoted form: a:b;"c" is
    // written as "a:b;c".
    addVCardParam(odd, "X-LABEL", "a:b;\"c\"\r\n");
    v.properties.push_back(odd);
    // With the name, the colon and the two-octet letters at both ends the NOTE line has 5 + 2 +
    // 200 + 6 = 213 octets, so it needs at least three physical lines.
    const std::string longNote(200, 'x');
    v.properties.push_back(vcardText("NOTE", "\xc3\xa5" + longNote + "\xc3\xa5\xc3\xa5\xc3\xa5"));
    // The length 5 is given explicitly, and the literal is split because b and c are hex digits
    // that the \x escapes would otherwise swallow. The two control characters are left out of the
    // written value, which leaves abc.
    v.properties.push_back(vcardText("X-CONTROL",
        std::string("a\x01"
                    "b\x7f"
                    "c",
            5)));
    v.properties.push_back(vcardBinary("PHOTO", "JPEG", pimtest::kTinyJpeg));

    const std::string text = writeVCard(v);
    EXPECT_TRUE(text.starts_with("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\\, the \"first\"\\; of\\nher name\\\\\r\n"))
        << text;
    // The searches include the CRLF on both sides, so they match a whole physical line and not
    // part of another.
    EXPECT_NE(text.find("\r\nTEL;TYPE=CELL,VOICE:+46 70 1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nX-ODD;X-LABEL=\"a:b;c\":v\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nX-CONTROL:abc\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgD/2Q==\r\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\r\nEND:VCARD\r\n"));

    // Every physical line within 75 octets, and no UTF-8 sequence cut.
    std::size_t start = 0;
    // The CRLF isn't counted in the 75 octets. A line starting with a space is a continuation, and
    // the octet after that space must not be of the form 10xxxxxx: in C3 A5, the mask gives C0 for
    // the first octet, which may start a line, and 80 for the second, which may not.
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        // Stops the test when a line end is missing; otherwise npos + 2 would wrap round to 1 and
        // the loop would not end.
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, 75u);
        if (end > start && text[start] == ' ')
            EXPECT_NE(static_cast<unsigned char>(text[start + 1]) & 0xC0, 0x80) << "a line starts inside a character";
        start = end + 2;
    }

    // And it reads back as it was meant.
    const VCard back = onlyCard(text);
    EXPECT_EQ(back.version, "3.0");
    EXPECT_EQ(back.find("FN")->text(), "Ann, the \"first\"; of\nher name\\");
    EXPECT_EQ(back.find("NOTE")->text(), "\xc3\xa5" + longNote + "\xc3\xa5\xc3\xa5\xc3\xa5");
    EXPECT_EQ(back.find("PHOTO")->binary(), pimtest::kTinyJpeg);
    EXPECT_EQ(back.find("X-ODD")->paramValues("X-LABEL"), std::vector<std::string>{"a:b;c"});
}

TEST(VCard, WritesBackWhatItDoesNotKnowAsItWas)
{
    // Among these are separators inside a quoted parameter, a group prefix, a line without any
    // colon and one that the writer has to fold itself.
    const std::string lines[] = {
        "X-ABLabel;X-Q=\"x;y:z\":_$!<Other>!$_",
        "item1.X-ABDATE;TYPE=pref:2001-01-01",
        "X-EVOLUTION-FILE-AS:Lind\\, Ann",
        "CLIENTPIDMAP:1;urn:uuid:53e374d9-337e-4727-8803-a1e9c14e0556",
        "this line is no property",
        "X-LONG:" + std::string(300, 'y'),
    };
    std::string body;
    // Each line must have at least 20 characters, as substr(20) throws on a shorter one. For the
    // X-EVOLUTION-FILE-AS line the cut falls right after the colon.
    for (const auto& line : lines) {
        // Folded the way another writer might.
        body += line.substr(0, 20) + "\r\n " + line.substr(20) + "\r\n";
    }
    VCard v = onlyCard(card("FN:old\r\n" + body));
    // Changes a known property, as an editor would, and puts it first, so the unknown lines are
    // expected at i + 1 below.
    v.removeAll("FN");
    v.properties.insert(v.properties.begin(), vcardText("FN", "new"));
    const VCard back = onlyCard(writeVCard(v));
    ASSERT_EQ(back.properties.size(), std::size(lines) + 1);
    EXPECT_EQ(back.properties[0].text(), "new");
    for (std::size_t i = 0; i < std::size(lines); ++i)
        EXPECT_EQ(back.properties[i + 1].line, lines[i]);
}

TEST(VCard, ReadsTheEvolutionAndThunderbirdExports)
{
    // The build must define this macro as the path of the fixture folder.
    const fs::path fixtures = VERDIGOPIM_FIXTURES;
    const VCard evo = onlyCard(slurpFile(fixtures / "evolution-3.0.vcf"));
    EXPECT_EQ(evo.find("FN")->text(), "Robert \xc3\x98ster");
    EXPECT_EQ(evo.find("N")->components()[0], "\xc3\x98ster");
    EXPECT_EQ(evo.find("NOTE")->text(), "Met at the conference\nBring the slides, both of them.");
    EXPECT_EQ(evo.find("PHOTO")->binary(), pimtest::kTinyJpeg);
    // Counts instead of using find(), since a card can hold several TEL lines and exactly one must
    // carry both types.
    int workVoice = 0;
    for (const auto& p : evo.properties) {
        if (p.name == "TEL" && p.hasType("WORK") && p.hasType("VOICE"))
            ++workVoice;
    }
    EXPECT_EQ(workVoice, 1);

    const VCard tb = onlyCard(slurpFile(fixtures / "thunderbird-4.0.vcf"));
    EXPECT_EQ(tb.version, "4.0");
    EXPECT_EQ(tb.find("FN")->text(),
        "Carla D\xc3\xad"
        "az");
    EXPECT_EQ(tb.find("PHOTO")->binary(), pimtest::kTinyJpeg);
    EXPECT_EQ(tb.find("ORG")->components(), (std::vector<std::string>{"Acme Iberia", "Ventas"}));
    EXPECT_EQ(tb.find("EMAIL")->paramValues("PREF"), std::vector<std::string>{"1"});
}

// khard makes the card from its YAML template; VERDIGO_ROOT keeps its
// configuration and the folder inside the test's own tree.
std::string khardCard(const fs::path& work, const std::string& version)
{
    const char* khard = "/usr/bin/khard";
    if (!fs::exists(khard)) {
        // A missing khard fails the test instead of skipping it.
        ADD_FAILURE() << "khard is missing (scripts/install-deps installs it)";
        return {};
    }
    // Clears the cards of an earlier run, since the search at the end takes the first .vcf file it
    // meets.
    fs::remove_all(work);
    fs::create_directories(work / "book");
    // The unnamed stream is closed at the end of the statement, so the file is complete before
    // khard starts. With /bin/true as editor nothing waits for input.
    std::ofstream(work / "khard.conf") << "[addressbooks]\n[[book]]\npath = " << (work / "book").string()
                                       << "\n[general]\neditor = /bin/true\nmerge_editor = /bin/true\n"
                                       << "[vcard]\npreferred_version = " << version << "\n";
    // The comma and semicolon in the organisation and the note have to be escaped by khard, and
    // the 80 letters make the note's line long enough to need folding.
    std::ofstream(work / "in.yaml") << "Formatted name : Dr. Anna Maria Berg-Lind\n"
                                       "Prefix : Dr.\nFirst name : Anna\nAdditional : Maria\n"
                                       "Last name : Berg-Lind\nSuffix : Jr.\nNickname : Annie\n"
                                       "Birthday : 1985-07-03\nOrganisation : Fjord, Lake; and Sons\n"
                                       "Title : Chief Engineer\n"
                                       "Phone :\n    cell : +46 70 123 45 67\n    work, fax : +46 8 111 22 33\n"
                                       "Email :\n    home : anna@example.org\n"
                                       "Address :\n    work :\n        Street : Storgatan 1\n"
                                       "        Code : 111 22\n        City : Stockholm\n"
                                       "        Region : Stockholms l\xc3\xa4n\n        Country : Sweden\n"
                                       "Categories :\n    - friends\n    - work\n"
                                       "Note : |\n    line one, with comma; and semicolon\n    line two "
                                    << std::string(80, 'z') << "\n";
    verdigo::test::ChildOptions options;
    options.errorLog = work / "khard.err";
    // Both variables point into the work folder, so the settings of the user who runs the tests
    // play no part.
    options.environment = {{"HOME", work.string()}, {"XDG_CONFIG_HOME", (work / "config").string()}};
    verdigo::test::ChildProcess child({khard, "-c", (work / "khard.conf").string(), "new", "-a", "book", "-i",
                                          (work / "in.yaml").string(), "--vcard-version", version},
        options);
    const auto code = child.wait();
    EXPECT_EQ(code, std::optional<int>(0)) << slurpFile(work / "khard.err");
    // khard picks the file name itself, so the card is found by its extension.
    for (const auto& entry : fs::directory_iterator(work / "book")) {
        if (entry.path().extension() == ".vcf")
            return slurpFile(entry.path());
    }
    ADD_FAILURE() << "khard wrote no card: " << slurpFile(work / "khard.err");
    return {};
}

TEST(VCard, ReadsCardsKhardWrites)
{
    // VERDIGO_ROOT must be set: a path can't be built from a null pointer.
    const fs::path root = fs::path(std::getenv("VERDIGO_ROOT")) / "khard";
    for (const std::string version : {"3.0", "4.0"}) {
        const std::string text = khardCard(root / version, version);
        const VCard v = onlyCard(text);
        EXPECT_EQ(v.version, version);
        ASSERT_NE(v.find("N"), nullptr) << text;
        // The order is family name, given name, additional names, prefix, suffix, and not the
        // order of the template.
        EXPECT_EQ(v.find("N")->components(), (std::vector<std::string>{"Berg-Lind", "Anna", "Maria", "Dr.", "Jr."}))
            << version;
        EXPECT_EQ(v.find("FN")->text(), "Dr. Anna Maria Berg-Lind") << version;
        EXPECT_EQ(v.find("ORG")->components()[0], "Fjord, Lake; and Sons") << version;
        EXPECT_EQ(v.find("NOTE")->text(), "line one, with comma; and semicolon\nline two " + std::string(80, 'z'))
            << version;
        EXPECT_EQ(v.find("CATEGORIES")->listItems(), (std::vector<std::string>{"friends", "work"})) << version;
        const VCardProperty* adr = v.find("ADR");
        ASSERT_NE(adr, nullptr);
        EXPECT_TRUE(adr->hasType("work")) << version;
        // The fifth part of an address is the region, after post box, extended address, street and
        // city. at() throws if there are fewer parts.
        EXPECT_EQ(adr->components().at(4), "Stockholms l\xc3\xa4n") << version;
        // The template has two numbers; the one marked "work, fax" must stay one property with
        // both types and not become two.
        int tels = 0;
        for (const auto& p : v.properties) {
            if (p.name == "TEL") {
                ++tels;
                if (p.hasType("fax"))
                    EXPECT_TRUE(p.hasType("work")) << version;
            }
        }
        EXPECT_EQ(tels, 2) << version;
        // Checks just that the birthday is there, not how the date is written.
        EXPECT_NE(v.find("BDAY"), nullptr) << version;
    }
}

} // namespace
