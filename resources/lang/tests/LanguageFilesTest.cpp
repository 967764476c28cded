/*
 * Checks language files both by path, through loadLanguageFile, and by UI language, through
 * _LoadLanguageResource. The fixture swaps the message box for a counter, so a test can tell
 * whether a stamp warning was raised. The cases cover complete and partial files, a file with the
 * wrong stamp, and damaged copies made from a good file. The UI language, the loaded modules and
 * the resource chain belong to the process, so the order of calls within a test matters.
 */
#include "compat/commonry/ResourceLoader.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/win/MessageBoxHook.h"
#include "compat/win/TextCodec.h"
#include "sdk/VXLibConfig.h"
#include "sdk/tests/support/LogRecorder.h"

#include "sdk/tests/support/OwnProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes exact, which the offsets patched further down depend on. A file that
// cannot be opened gives an empty string.
std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One code unit from the Arabic block, U+0600 to U+06FF, is enough; digits and punctuation of that
// block count as well.
bool hasArabicLetter(const std::u16string& text)
{
    for (char16_t c : text) {
        if (c >= 0x0600 && c <= 0x06FF)
            return true;
    }
    return false;
}

// A global, because the handler is a plain function with no object to keep the count in.
int g_boxes = 0;
int countBox(DWORD, std::u16string_view, std::u16string_view, UINT, UINT)
{
    ++g_boxes;
    return 1;
}

// The counter outlives each fixture object, so it is reset before every test. The handler is
// process-wide too and is taken out again, even when an ASSERT has ended the test early.
class LanguageFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_boxes = 0;
        compat::setMessageBoxHandler(&countBox);
    }
    void TearDown() override { compat::setMessageBoxHandler(nullptr); }
};

} // namespace

TEST_F(LanguageFilesTest, XxChangesEveryTextItCovers)
{
    HINSTANCE notewell = LoadLibraryW(u"Notewell");
    ASSERT_NE(notewell, nullptr);
    const compat::ResourceSet& english = *notewell->resources;
    HINSTANCE xx = commonry::loadLanguageFile(commonry::languageFilePath(u"Notewell", u"Xx"), 1113, 1114);
    ASSERT_NE(xx, nullptr);
    EXPECT_EQ(g_boxes, 0); // the stamp is kept
    const auto& pseudo = xx->resources->strings();
    // Equal counts, together with every English id being found below, mean that the file has no
    // extra ids either.
    EXPECT_EQ(pseudo.size(), english.strings().size());
    for (const auto& [id, text] : english.strings()) {
        SCOPED_TRACE(id);
        ASSERT_EQ(pseudo.count(id), 1u);
        // The stamp is what the loader compares, so it must stay unchanged while the other texts
        // are altered.
        if (id == 1113) {
            EXPECT_EQ(pseudo.at(id), text);
            continue;
        }
        EXPECT_NE(pseudo.at(id), text);
        // The altered text is strictly longer: "Default Inbox" has 13 characters, "[Đéfáüļţ Îñböx
        // ~~~~~~]" has 22.
        EXPECT_GT(pseudo.at(id).size(), text.size());
    }
}

TEST_F(LanguageFilesTest, TheHostsXxFileKeepsItsStampAndTitlePicture)
{
    HINSTANCE xx = commonry::loadLanguageFile(commonry::languageFilePath(u"Platform", u"Xx"), 10041, 10042);
    ASSERT_NE(xx, nullptr);
    EXPECT_EQ(g_boxes, 0);
    const auto& strings = xx->resources->strings();
    EXPECT_EQ(strings.at(10041), commonry::kSuiteStamp);
    EXPECT_EQ(strings.at(10043), u"IDB_TITLEBAR_ENG");
    // The last two numbers agree with the 232 by 28 that the Lacquer test expects of the picture
    // IDB_TITLEBAR_ENG.
    EXPECT_EQ(strings.at(10044), u"0,0,232,28");
    ASSERT_EQ(strings.count(101), 1u);
    EXPECT_NE(strings.at(101), u"Verdigo");
    EXPECT_GT(strings.at(101).size(), std::u16string(u"Verdigo").size());
}

TEST_F(LanguageFilesTest, ArabicFilesCarryTheStampAndRightToLeftTexts)
{
    const struct
    {
        const char16_t* component;
        UINT stamp;
        UINT warning;
    } files[] = {{u"Notewell", 1113, 1114}, {u"Platform", 10041, 10042}, {u"Panel", 25017, 25018}};
    for (const auto& f : files) {
        SCOPED_TRACE(fs::path(commonry::languageFilePath(f.component, u"Arabic")).filename().string());
        HINSTANCE module
            = commonry::loadLanguageFile(commonry::languageFilePath(f.component, u"Arabic"), f.stamp, f.warning);
        ASSERT_NE(module, nullptr);
        const auto& strings = module->resources->strings();
        // Room for the stamp and the two Arabic texts required below; the file need not cover the
        // component's whole table.
        ASSERT_GE(strings.size(), 3u);
        EXPECT_EQ(strings.at(f.stamp), commonry::kSuiteStamp);
        int rightToLeft = 0;
        for (const auto& [id, text] : strings)
            rightToLeft += hasArabicLetter(text);
        EXPECT_GE(rightToLeft, 2);
    }
    EXPECT_EQ(g_boxes, 0);
}

TEST_F(LanguageFilesTest, TheUiLanguagePicksTheFileAndItLeadsTheChain)
{
    VXLibConfig::SetLanguage(u"English");
    EXPECT_EQ(_LoadLanguageResource(u"Notewell", 1113, 1114), nullptr);
    // Names with path parts or a leading dot, and an empty name, must select no file at all.
    for (const char16_t* odd : {u"../Xx", u"Xx/..", u".hidden", u""}) {
        VXLibConfig::SetLanguage(odd);
        EXPECT_EQ(_LoadLanguageResource(u"Notewell", 1113, 1114), nullptr);
    }
    VXLibConfig::SetLanguage(u"Xx");
    HINSTANCE xx = _LoadLanguageResource(u"Notewell", 1113, 1114);
    ASSERT_NE(xx, nullptr);
    EXPECT_EQ(_LoadLanguageResource(u"Notewell", 1113, 1114), xx); // once per process
    // The test goes on using xx, so after two loads a single release must leave the module in
    // place.
    EXPECT_TRUE(FreeLibrary(xx));
    ASSERT_NE(LoadLibraryW(u"Notewell"), nullptr);
    // Notewell was loaded after the language module, yet the language texts must still come first;
    // otherwise the next lookup would give "Default Inbox".
    EXPECT_EQ(compat::ResourceChain::process().searchOrder().front(), xx->resources);
    EXPECT_EQ(compat::ResourceChain::process().loadString(2300), u"[Đéfáüļţ Îñböx ~~~~~~]");
    // A component without a file: English it is.
    EXPECT_EQ(_LoadLanguageResource(u"Missing", 10041, 10042), nullptr);
    EXPECT_EQ(g_boxes, 0);
}

TEST_F(LanguageFilesTest, AStampMismatchWarnsAndStillLoads)
{
    if (verdigo::test::ranInOwnProcess())
        return;
    // The Arabic Platform file checked against Notewell's ids: no 1113 in it.
    ASSERT_NE(LoadLibraryW(u"Notewell"), nullptr);
    HINSTANCE module = commonry::loadLanguageFile(commonry::languageFilePath(u"Platform", u"Arabic"), 1113, 1114);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(g_boxes, 1);
}

TEST_F(LanguageFilesTest, DamagedFilesAreReportedOnceAndNothingIsLoaded)
{
    const std::string good = readAll(commonry::languageFilePath(u"Notewell", u"Xx"));
    ASSERT_GT(good.size(), 100u);
    // Gives a copy of the good file with a single byte replaced, so each such case has exactly one
    // fault.
    const auto at = [&](std::size_t offset, char value) {
        std::string bytes = good;
        bytes[offset] = value;
        return bytes;
    };
    // Reads a big-endian 32-bit number: bytes 00 00 01 14 give 0x114 = 276. The step through
    // uint8_t matters where char is signed, as a byte of 0x80 or more would otherwise spread ones
    // into the higher bits.
    const auto be32At = [&](std::size_t offset) {
        return (std::uint32_t(std::uint8_t(good[offset])) << 24) | (std::uint32_t(std::uint8_t(good[offset + 1])) << 16)
            | (std::uint32_t(std::uint8_t(good[offset + 2])) << 8) | std::uint32_t(std::uint8_t(good[offset + 3]));
    };
    const std::uint32_t tree = be32At(8);
    // 0x7F in the top byte of a big-endian 32-bit offset makes it at least 0x7F000000, far past
    // the end of the file. Offsets from tree are relative to the root record; tree + 2 * 22 + 5
    // skips two records of 22 bytes and lands in the third.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "not a language file"},
        {"header only", good.substr(0, 20)},
        {"first half", good.substr(0, good.size() / 2)},
        {"last byte missing", good.substr(0, good.size() - 1)},
        {"format 9", at(7, 9)},
        {"tree offset past the end", at(8, '\x7F')},
        {"names offset past the end", at(16, '\x7F')},
        {"root with many children", at(tree + 6, '\x7F')},
        {"root's first child far away", at(tree + 10, '\x7F')},
        {"compressed table", at(tree + 2 * 22 + 5, 1)},
        {"string table magic",
            [&] {
                // Only the string table's own mark is spoilt; the container around it keeps its
                // bytes, so the fault has to be noticed when the table is read.
                std::string bytes = good;
                bytes[bytes.find("VXLS")] = 'Q';
                return bytes;
            }()},
    };
    LogRecorder log;
    const fs::path folder = fs::path(std::getenv("VERDIGO_ROOT"));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own name because the log lines are counted by file name. The closing
        // bracket keeps Bad1 from also matching Bad10.
        const fs::path file = folder / ("Notewell(Bad" + std::to_string(n++) + ").lng");
        // The stream is a temporary, so the file is flushed and closed before the next statement
        // loads it.
        std::ofstream(file, std::ios::binary) << c.bytes;
        EXPECT_EQ(commonry::loadLanguageFile(file, 1113, 1114), nullptr);
        // The second attempt must fail like the first but add no further log line.
        EXPECT_EQ(commonry::loadLanguageFile(file, 1113, 1114), nullptr);
        EXPECT_EQ(log.count(compat::utf8ToUtf16(file.filename().string())), 1);
    }
    EXPECT_EQ(g_boxes, 0);
    EXPECT_EQ(commonry::loadLanguageFile(folder, 1113, 1114), nullptr); // a folder
}
