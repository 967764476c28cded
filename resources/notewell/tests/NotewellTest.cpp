/*
 * Tests the Notewell library through its two exported functions and through the resource chain,
 * then MessageCache alone on small hand-made tables. The library fixes its texts while it loads. A
 * test with another UI language therefore runs in its own process, makes sure that the library is
 * not loaded yet, sets the language and only then calls load. Tests of the log create the recorder
 * before that call too, so that the lines written during loading are caught.
 */
#include "compat/commonry/ResourceLoader.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/win/Process.h"
#include "resources/notewell/MessageCache.h"
#include "sdk/CxString.h"
#include "sdk/VXLibConfig.h"
#include "sdk/tests/support/LogRecorder.h"
#include "sdk/tests/support/OwnProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using RemindFn = int (*)(CxString&, int, int, int);
using FolderFn = int (*)(CxString&, int);

// Both pointers stay null when the library does not load, so a test asserts the one it needs
// before calling it.
struct Notewell
{
    RemindFn remind = nullptr;
    FolderFn folder = nullptr;
};

// Loads the library as the host does; the functions by their plain names.
Notewell load()
{
    HINSTANCE module = LoadLibraryW(u"Notewell");
    if (!module)
        return {};
    // The lookup by name carries no type information, so the two aliases must match the exported
    // signatures exactly.
    return {reinterpret_cast<RemindFn>(GetProcAddress(module, "GetRemindMessage")),
        reinterpret_cast<FolderFn>(GetProcAddress(module, "GetFolderString"))};
}

// Returns an owned string so that comparisons look at the characters and not at pointers.
std::u16string text(const CxString& s)
{
    return static_cast<const char16_t*>(s);
}

// Notewell reads the language once, when it loads: a test of that needs a
// process of its own (ctest runs each test alone).
bool loadedAlready()
{
    // Asking for the handle does not load the library, so the check cannot itself spoil the test.
    return GetModuleHandleW(u"Notewell") != nullptr;
}

} // namespace

TEST(Notewell, LooksUpTextsBySelector)
{
    const Notewell notewell = load();
    ASSERT_NE(notewell.remind, nullptr);
    ASSERT_NE(notewell.folder, nullptr);
    struct Case
    {
        int type, kind, index;
        int id;
        const char16_t* text; // null: the output is left as it was
    };
    // The id is the base of the type plus the index: type 5 with index 7 gives 1500 + 7 = 1507,
    // and type 0 with index 1000 gives 2300, inside the folder block. Types without a base start
    // from 0, so there the index is the id itself. A kind other than 6 gives -1.
    const Case cases[] = {
        {0, 6, 35, 1335, u"Please return to the main menu of the handset."},
        {0, 6, 71, 1371, u"This file has already been deleted on the handset."},
        {0, 6, 1000, 2300, u"Default Inbox"}, // the index is not kept to its block
        {0, 6, 36, 1336, u""}, // an id without a string
        {4, 6, 0, 1900, u"After pressing OK, this multimedia message will be uploaded to the mobile phone."},
        {5, 6, 0, 1500, u"Caller Group"},
        {5, 6, 7, 1507, u"Images"},
        {6, 6, 0, 1700, u"Sound"},
        {7, 6, 0, 2100, u"Camera"},
        {8, 6, 87, 2387, u"Recorded Voice"},
        {9, 6, 0, 2300, u"Default Inbox"},
        {2, 6, 1385, 1385, u"File name already exists! Do you want to overwrite this file?\n"}, // base 0
        {1, 6, 1113, 1113, u"DLL319(2004/12/14)"},
        {3, 6, 1100, 1100, u""}, // below the cached range
        {-1, 6, 3000, 3000, u""},
        {10, 6, 2300, 2300, u"Default Inbox"},
        {0, 5, 3, -1, nullptr},
        {8, 0, 0, -1, nullptr},
        {5, -6, 7, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "," << c.kind << "," << c.index);
        // The starting text tells an output that was set to empty, as for id 1336, from one that
        // was never written.
        CxString out(u"untouched");
        EXPECT_EQ(notewell.remind(out, c.type, c.kind, c.index), c.id);
        EXPECT_EQ(text(out), c.text ? c.text : u"untouched");
    }
}

TEST(Notewell, FolderStringsAreTheGeneralFolderBlock)
{
    const Notewell notewell = load();
    ASSERT_NE(notewell.folder, nullptr);
    // 88 and -2 go past what the other tests use: -2 gives 2300 - 2 = 2298, since the index is not
    // range checked.
    for (int index : {0, 1, 50, 87, 88, -2}) {
        SCOPED_TRACE(index);
        // The two outputs start out different, so they can only be equal afterwards if at least
        // one was written.
        CxString viaFolder(u"x");
        CxString viaRemind(u"y");
        EXPECT_EQ(notewell.folder(viaFolder, index), notewell.remind(viaRemind, 8, 6, index));
        EXPECT_EQ(text(viaFolder), text(viaRemind));
    }
    CxString out;
    // Fixed values, because the loop above would also pass if both functions were wrong in the
    // same way.
    EXPECT_EQ(notewell.folder(out, 0), 2300);
    EXPECT_EQ(text(out), u"Default Inbox");
}

TEST(Notewell, JoinsTheResourceChain)
{
    ASSERT_NE(load().remind, nullptr);
    // Ids below the cached range are there for plain string loads only.
    EXPECT_EQ(compat::ResourceChain::process().loadString(1100), u"Notewell message texts");
    EXPECT_EQ(compat::ResourceChain::process().loadString(1385),
        u"File name already exists! Do you want to overwrite this file?\n");
    const compat::ResourceSet* own = compat::ResourceChain::process().find("Notewell");
    ASSERT_NE(own, nullptr);
    // Counts the library's whole table, ids outside the cached range included, so adding or
    // removing a text means changing this number.
    EXPECT_EQ(own->strings().size(), 345u);
}

TEST(Notewell, TheLanguageFileTextWins)
{
    if (verdigo::test::ranInOwnProcess())
        return;
    ASSERT_FALSE(loadedAlready()) << "Notewell was loaded before the language was set";
    VXLibConfig::SetLanguage(u"Xx");
    LogRecorder log;
    const Notewell notewell = load();
    ASSERT_NE(notewell.folder, nullptr);
    CxString out;
    // The language changes the text only; the returned id is the same as in English.
    EXPECT_EQ(notewell.folder(out, 0), 2300);
    EXPECT_EQ(text(out), u"[Đéfáüļţ Îñböx ~~~~~~]");
    EXPECT_EQ(notewell.remind(out, 5, 6, 7), 1507);
    EXPECT_EQ(text(out), u"[Îmáĝéš ~~~]");
    EXPECT_EQ(log.count(u"Notewell.DLL Initializing!"), 1);
    EXPECT_EQ(log.count(u"Stamp mismatch"), 0);
}

TEST(Notewell, APartialLanguageFileFallsBackToEnglishPerText)
{
    if (verdigo::test::ranInOwnProcess())
        return;
    ASSERT_FALSE(loadedAlready()) << "Notewell was loaded before the language was set";
    VXLibConfig::SetLanguage(u"Arabic");
    const Notewell notewell = load();
    ASSERT_NE(notewell.folder, nullptr);
    CxString out;
    // The fallback works per id: 2300 comes from the Arabic file, while 2301 below comes from the
    // library's own table.
    notewell.folder(out, 0);
    EXPECT_EQ(text(out), u"\u062f\u064a\u0641\u0627\u0648\u0644\u062a \u064a\u0646\u0628\u0648\u0643\u0633");
    notewell.folder(out, 1); // not in the test file
    EXPECT_EQ(text(out), u"Inbox");
}

TEST(Notewell, ADamagedLanguageFileIsReportedOnceAndEnglishIsUsed)
{
    if (verdigo::test::ranInOwnProcess())
        return;
    ASSERT_FALSE(loadedAlready()) << "Notewell was loaded before the language was set";
    // The program folder is shared: a name of this process only.
    std::u16string language = u"Damaged";
    // The digits are plain ASCII, so widening each char is enough: process 1234 gets the language
    // "Damaged1234".
    for (char c : std::to_string(getpid()))
        language += static_cast<char16_t>(c);
    const std::filesystem::path file = commonry::languageFilePath(u"Notewell", language);
    const std::filesystem::path good = commonry::languageFilePath(u"Notewell", u"Xx");
    // Without the source file the copy would be empty, and the test would no longer be about a
    // file cut in half.
    ASSERT_TRUE(std::filesystem::exists(good));
    {
        // The first half of a real language file.
        std::ifstream in(good, std::ios::binary);
        // The extra parentheses around the first argument keep this from being read as a function
        // declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(file, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    // Deletes the file when the test ends, also when an ASSERT returns early, so the shared folder
    // keeps no trace of it.
    struct Remove
    {
        std::filesystem::path path;
        ~Remove() { std::filesystem::remove(path); }
    } remove{file};

    VXLibConfig::SetLanguage(language.c_str());
    LogRecorder log;
    const Notewell notewell = load();
    ASSERT_NE(notewell.folder, nullptr);
    CxString out;
    notewell.folder(out, 0);
    EXPECT_EQ(text(out), u"Default Inbox");
    // The library already asked for this file while loading. This second request must fail as
    // well, yet the log still holds a single report.
    EXPECT_EQ(_LoadLanguageResource(u"Notewell", 1113, 1114), nullptr);
    EXPECT_EQ(log.count(u"is damaged"), 1);
}

TEST(MessageCache, TakesTheLanguageTextAndFallsBackToItsOwn)
{
    // 1111 and 3000 lie just outside the cached range of 1112 to 2999, and 2999 is its last id.
    compat::ResourceSet own("Own");
    own.addString(1111, u"below the range");
    own.addString(1300, u"own 1300");
    own.addString(1301, u"own 1301");
    own.addString(1302, u"own 1302");
    own.addString(2999, u"last");
    own.addString(3000, u"above the range");
    compat::ResourceSet language("Own(Xx)");
    language.addString(1300, u"xx 1300");
    language.addString(1302, u""); // empty in the language file
    language.addString(1303, u"only in the language file");

    notewell::MessageCache cache;
    cache.build(&language, own);
    EXPECT_EQ(cache.text(1300), u"xx 1300");
    EXPECT_EQ(cache.text(1301), u"own 1301");
    EXPECT_EQ(cache.text(1302), u"own 1302");
    EXPECT_EQ(cache.text(1303), u"only in the language file");
    EXPECT_EQ(cache.text(2999), u"last");
    EXPECT_EQ(cache.text(1111), u"");
    EXPECT_EQ(cache.text(3000), u"");
    EXPECT_EQ(cache.text(-1), u"");
    // The five are 1300, 1301, 1302, 1303 and 2999; 1302 counts once although both tables have it.
    EXPECT_EQ(cache.size(), 5u);

    // Building again drops the old entries: 1303 existed in the language table only and must be
    // gone.
    cache.build(nullptr, own);
    EXPECT_EQ(cache.text(1300), u"own 1300");
    EXPECT_EQ(cache.text(1303), u"");
}
