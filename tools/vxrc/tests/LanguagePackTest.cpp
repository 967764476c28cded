/*
 * Checks the pseudo-language first on single texts, then on a whole string set that is written as
 * source and read back by SourceReader.
 */
#include "tools/vxrc/LanguagePack.h"
#include "tools/vxrc/SourceReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

// Letters change, but placeholders, the & mark and line breaks at either end stay, the latter
// outside the brackets. Longer text gets more padding: three tildes for "Sound", five for
// "Overwrite?".
TEST(LanguagePack, PseudoTextKeepsWhatCodeAndLayoutRelyOn)
{
    struct Case
    {
        const char16_t* english;
        const char16_t* pseudo;
    };
    const Case cases[] = {
        {u"Sound", u"[Šöüñđ ~~~]"},
        {u"Failed to load '%s'.", u"[Fáîļéđ ţö ļöáđ '%s'. ~~~~~~~~~]"},
        {u"%d of %02X, %1 and 100%%", u"[%d öf %02X, %1 áñđ 100%% ~~~~~~~~~~]"},
        {u"&File", u"[&Fîļé ~~~]"},
        {u"Overwrite?\n", u"[Övéŕŵŕîţé? ~~~~~]\n"},
        {u"\n\nNote", u"\n\n[Ñöţé ~~]"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        // Narrows each UTF-16 unit to a char, which works because the English texts are plain
        // ASCII.
        SCOPED_TRACE(std::string(c.english, c.english + std::char_traits<char16_t>::length(c.english)));
        EXPECT_EQ(vxrc::pseudoText(c.english), c.pseudo);
    }
}

TEST(LanguagePack, PseudoStringsKeepTheStampAndRoundTripThroughTheSource)
{
    compat::ResourceSet english("English");
    english.addString(1113, u"DLL319(2004/12/14)");
    english.addString(1385, u"File name already exists!\tOverwrite?\n");
    english.addString(2300, u"Default Inbox");
    const auto pseudo = vxrc::pseudoStrings(english, {1113});
    EXPECT_EQ(pseudo.at(1113), u"DLL319(2004/12/14)");
    EXPECT_NE(pseudo.at(2300), u"Default Inbox");

    const fs::path res = fs::path(std::getenv("VERDIGO_ROOT")) / "Xx";
    fs::create_directories(res);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // reader opens it.
    std::ofstream(res / "strings.tsv") << vxrc::stringsSource(pseudo);
    vxrc::SourceReader reader("Xx", res);
    ASSERT_TRUE(reader.read()) << (reader.errors().empty() ? "" : reader.errors().front());
    // String 1385 holds a tab and a newline, which are also the separators of the file, so
    // equality proves they were escaped.
    EXPECT_EQ(reader.set().strings(), pseudo);
}
