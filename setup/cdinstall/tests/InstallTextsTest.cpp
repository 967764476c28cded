/*
 * Checks how installer texts are found, expanded and filled. LoadTexts() reads Strings.ini and the
 * files it lists for a locale; LookupText() then searches the chosen language, the default section
 * and the built-in texts by number. The loaded table is shared state, so a test loads its strings
 * before it looks anything up.
 */
#include "setup/cdinstall/InstallTexts.h"
#include "setup/cdinstall/tests/InstallFixture.h"

using namespace setup;
using namespace setup::test;

namespace {

class InstallTexts : public InstallFixture
{
protected:
    void loadStrings(const std::string& text, LCID locale)
    {
        WriteFile(m_disc / "Strings.ini", text);
        LoadTexts(locale, (m_disc / "Strings.ini").string());
    }
};

} // namespace

TEST_F(InstallTexts, TheLanguageComesFromTheLocaleThroughTheLanguageSection)
{
    WriteFile(m_disc / "More.ini", "[German]\nIDS_MORE=Mehr\n[Default]\nIDS_MORE=More\nIDS_ONLY_MORE=only\n");
    WriteFile(m_disc / "French.ini", "[French]\nIDS_TEXT_OK=D'accord\n");
    // The list names a file that does not exist and Strings.ini itself; neither may stop the
    // loading.
    const std::string strings = "[Main]\nString Files=More.ini, missing.ini, French.ini, Strings.ini\n"
                                "[Language]\nGerman=0407,DEU\nFrench=FRA\n"
                                "[0409]\nIDS_TEXT_OK=Okay (US)\n"
                                "[German]\nIDS_TEXT_OK=Gut\nIDS_EMPTY=\nline without equals\n"
                                "[Default]\nIDS_TEXT_OK=OK\nIDS_EMPTY=filled\nIDS_TAB=a\\tb\\nc\\\\n\n";
    // German is listed with 0407 and DEU, so Austria's 0x0C07 falls to Default. French is found
    // through FRA, and 0x0409 needs no entry because a section bears its id.
    struct Case
    {
        const char* name;
        LCID locale;
        const char* language;
        const char* ok;
        const char* more;
    } cases[] = {
        {"German by its id", 0x0407, "German", "Gut", "Mehr"},
        {"German of Austria is no German listed", 0x0C07, "Default", "OK", "More"},
        {"English (US) by a section of its id", 0x0409, "0409", "Okay (US)", "More"},
        {"French from a string file", 0x040C, "French", "D'accord", "More"},
        {"no locale", 0, "Default", "OK", "More"},
        {"nothing matches", 0x0411, "Default", "OK", "More"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadStrings(strings, c.locale);
        EXPECT_EQ(LoadedLanguage(), c.language);
        EXPECT_EQ(LookupText("IDS_TEXT_OK", 1001), c.ok);
        EXPECT_EQ(LookupText("IDS_MORE", -1), c.more);
        EXPECT_EQ(LookupText("IDS_ONLY_MORE", -1), "only");
        // An empty text hides nothing behind it.
        EXPECT_EQ(LookupText("IDS_EMPTY", -1), "filled");
        EXPECT_EQ(LookupText("IDS_TAB", -1), "a\tb\nc\\\n");
    }
    loadStrings(strings, 0x0407);
    EXPECT_EQ(LookupText("line without equals", 7), "");
    // Names are exact: case matters.
    EXPECT_EQ(LookupText("ids_text_ok", -1), "");
}

// The number counts when the name is not in the table. Zero and -1 name no built-in text and give
// an empty one.
TEST_F(InstallTexts, BuiltInTextsAreTheFallback)
{
    loadStrings("", 0x0409);
    EXPECT_TRUE(TextTable().empty());
    EXPECT_EQ(LookupText("IDS_APPNAME", 200), "Install");
    EXPECT_EQ(LookupText("IDS_INST_OK_NO_NEED_TO_INSTALL", 806), "No Need to Install");
    EXPECT_EQ(LookupText("IDS_X", 0), "");
    EXPECT_EQ(LookupText("IDS_X", -1), "");
    EXPECT_EQ(LookupText("IDS_X", 103), "Windows sockets initialization failed.");
}

// An unknown name loses its braces and stays as text. A reference to itself is replaced
// kMaxExpansions times, leaving one x each time, and the last reference remains unexpanded.
TEST_F(InstallTexts, ReferencesExpandAndEveryExpansionEnds)
{
    loadStrings("[Default]\nIDS_APPNAME=Install\nIDS_SELF=x{IDS_SELF}\nIDS_TWICE={IDS_TWICE}{IDS_TWICE}\n"
                "IDS_NESTED={IDS_APPNAME} of {IDS_APPNAME}\nIDS_TITLE={IDS_NESTED}!\n",
        0x0409);
    struct Case
    {
        const char* text;
        std::string expanded;
    } cases[] = {
        {"{IDS_APPNAME} Setup", "Install Setup"},
        {"{UNKNOWN} x", "UNKNOWN x"},
        {"a}b{c}", "a}b{c}"},
        {"{ open", "{ open"},
        {"{}", ""},
        {"{IDS_TITLE}", "Install of Install!"},
        {"{IDS_SELF}", std::string(kMaxExpansions, 'x') + "{IDS_SELF}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExpandText(c.text), c.expanded);
    }
    // A text that doubles itself stops after the bound, not at the memory's end.
    const std::string twice = LookupText("IDS_TWICE", -1);
    // Each step swaps an 11-character reference for 22 characters, a gain of 11, so the length
    // grows with the bound and does not double.
    EXPECT_LT(twice.size(), std::size_t(kMaxExpansions) * 12);
}

// Values fill the %s places from left to right and are not scanned again, so a "%d" inside a value
// survives. With too few values the remaining %s stays.
TEST(InstallTextFill, NamesGoIntoTheirPlacesAndNothingElseIsRead)
{
    struct Case
    {
        const char* text;
        StringList values;
        const char* filled;
    } cases[] = {
        {"Failed to execute %s.", {"Install"}, "Failed to execute Install."},
        {"%s was installed; reinstall %s?", {"Verdigo", "Verdigo"}, "Verdigo was installed; reinstall Verdigo?"},
        {"100%% of %s", {"disc 2"}, "100% of disc 2"},
        {"%d %x %n %.9999s %s", {"A"}, "%d %x %n %.9999s A"},
        {"%s and %s", {"one"}, "one and %s"},
        {"a value with %s", {"%s and %d"}, "a value with %s and %d"},
        {"ends in %", {"x"}, "ends in %"},
        {"", {"x"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FillText(c.text, c.values), c.filled);
    }
}
