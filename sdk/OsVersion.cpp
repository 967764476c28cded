/*
 * Maps a Windows language id to the suite's own language code and that code to a display name, and
 * answers the Windows release tests with constants. The current-language calls chain the two
 * steps, starting from the locale's language id on each call, with nothing cached.
 */
#include "sdk/OsVersion.h"

#include "compat/win/Locale.h"

namespace {

// Indexed by ELanguageCode, so the order must match the enum entry for entry; a new language has
// to be added to both.
const char16_t* const kNames[]
    = {u"Other", u"Arabic", u"Chinese (Simplified)", u"Chinese (Traditional)", u"Czech", u"Deutsch", u"Dutch",
        u"English", u"French", u"Greek", u"Hungarian", u"Italian", u"Japanese", u"Malay", u"Polish", u"Portuguese",
        u"Russian", u"Spanish", u"Swedish", u"Thai", u"Turkish", u"English (UK)", u"Vietnamese", u"Romanian"};

} // namespace

// None of the Windows releases the suite asks about is ever the running system.
int IsWin95()
{
    return 0;
}

int IsWin98()
{
    return 0;
}

int IsWinME()
{
    return 0;
}

int IsWinNT40()
{
    return 0;
}

int IsWin2000()
{
    return 0;
}

int IsWinXP()
{
    return 0;
}

int IsWinVista()
{
    return 0;
}

int IsWin7()
{
    return 0;
}

ELanguageCode LanguageFromLangId(WORD langId)
{
    // The low 10 bits hold the primary language and the upper 6 the sublanguage: 0x0804 splits
    // into 0x04 and 2, Simplified Chinese, while 0x0404 has sublanguage 1 and gives Traditional.
    int primary = langId & 0x3FF;
    int sub = langId >> 10;
    switch (primary) {
    case 0x01:
        return LANG_CODE_ARABIC;
    case 0x04:
        // Every sublanguage other than 2 counts as Traditional.
        return sub == 2 ? LANG_CODE_CHINESE_SIMPLIFIED : LANG_CODE_CHINESE_TRADITIONAL;
    case 0x05:
        return LANG_CODE_CZECH;
    case 0x07:
        return LANG_CODE_DEUTSCH;
    case 0x08:
        return LANG_CODE_GREEK;
    case 0x09:
        return sub == 2 ? LANG_CODE_ENGLISH_UK : LANG_CODE_ENGLISH;
    case 0x0A:
        return LANG_CODE_SPANISH;
    case 0x0C:
        return LANG_CODE_FRENCH;
    case 0x0E:
        return LANG_CODE_HUNGARIAN;
    case 0x10:
        return LANG_CODE_ITALIAN;
    case 0x11:
        return LANG_CODE_JAPANESE;
    case 0x13:
        return LANG_CODE_DUTCH;
    case 0x15:
        return LANG_CODE_POLISH;
    case 0x16:
        return LANG_CODE_PORTUGUESE;
    case 0x18:
        return LANG_CODE_ROMANIAN;
    case 0x19:
        return LANG_CODE_RUSSIAN;
    case 0x1D:
        return LANG_CODE_SWEDISH;
    case 0x1E:
        return LANG_CODE_THAI;
    case 0x1F:
        return LANG_CODE_TURKISH;
    case 0x2A:
        return LANG_CODE_VIETNAMESE;
    case 0x3E:
        return LANG_CODE_MALAY;
    default:
        return LANG_CODE_ENGLISH;
    }
}

ELanguageCode GetCurOSLang()
{
    return LanguageFromLangId(compat::userLanguageId());
}

const char16_t* LanguageName(int code)
{
    // Guards the table against codes from callers; those that LanguageFromLangId returns are all
    // inside it.
    if (code < 0 || code >= static_cast<int>(sizeof kNames / sizeof kNames[0]))
        return u"Unknow";
    return kNames[code];
}

const char16_t* GetCurOSLangSTR()
{
    return LanguageName(GetCurOSLang());
}
