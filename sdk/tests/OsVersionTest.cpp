/*
 * Checks that the Windows release tests answer no, and that a language is found from a Windows
 * language id or from the locale in the environment, with English for ids that have no entry.
 */
#include "sdk/OsVersion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(OsVersion, NoWindowsReleaseIsReported)
{
    // Each test is called twice so that both the first answer and the stored one are checked.
    for (auto test : {IsWin95, IsWin98, IsWinME, IsWinNT40, IsWin2000, IsWinXP, IsWinVista, IsWin7}) {
        EXPECT_EQ(test(), 0);
        EXPECT_EQ(test(), 0); // the cached answer
    }
}

TEST(OsVersion, LanguageIdsMapToTheSuitesLanguages)
{
    struct Case
    {
        WORD langId;
        const char16_t* name;
    };
    // The low ten bits hold the primary language and the bits above them the sub-language: 0x0809
    // is language 9 with sub-language 2.
    const Case cases[] = {
        {0x0404, u"Chinese (Traditional)"},
        {0x0804, u"Chinese (Simplified)"},
        {0x1004, u"Chinese (Traditional)"}, // sub-language 4
        {0x0809, u"English (UK)"},
        {0x0409, u"English"},
        {0x0412, u"English"}, // Korean is not in the list
        {0x0407, u"Deutsch"},
        {0x0418, u"Romanian"},
        {0x043E, u"Malay"},
        {0x042A, u"Vietnamese"},
        {0x0000, u"English"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.langId);
        EXPECT_EQ(std::u16string(LanguageName(LanguageFromLangId(c.langId))), c.name);
    }
    EXPECT_EQ(std::u16string(LanguageName(24)), u"Unknow");
    EXPECT_EQ(std::u16string(LanguageName(-1)), u"Unknow");
}

TEST(OsVersion, UserLocaleDecides)
{
    const char* saved = std::getenv("LC_ALL");
    // Copied before the first setenv, which may invalidate the pointer from getenv.
    std::string previous = saved ? saved : "";
    setenv("LC_ALL", "fr_FR.UTF-8", 1);
    EXPECT_EQ(GetCurOSLang(), LANG_CODE_FRENCH);
    EXPECT_EQ(std::u16string(GetCurOSLangSTR()), u"French");
    // A second locale in the same process shows that the language is not cached.
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    EXPECT_EQ(GetCurOSLang(), LANG_CODE_CHINESE_SIMPLIFIED);
    if (saved)
        setenv("LC_ALL", previous.c_str(), 1);
    else
        unsetenv("LC_ALL");
}
