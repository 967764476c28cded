// Operating-system version tests and the user's language. The version tests
// name Windows releases; on Linux every one answers 0. Any thread.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinTypes.h"

enum ELanguageCode {
    LANG_CODE_OTHER = 0,
    LANG_CODE_ARABIC,
    LANG_CODE_CHINESE_SIMPLIFIED,
    LANG_CODE_CHINESE_TRADITIONAL,
    LANG_CODE_CZECH,
    LANG_CODE_DEUTSCH,
    LANG_CODE_DUTCH,
    LANG_CODE_ENGLISH,
    LANG_CODE_FRENCH,
    LANG_CODE_GREEK,
    LANG_CODE_HUNGARIAN,
    LANG_CODE_ITALIAN,
    LANG_CODE_JAPANESE,
    LANG_CODE_MALAY,
    LANG_CODE_POLISH,
    LANG_CODE_PORTUGUESE,
    LANG_CODE_RUSSIAN,
    LANG_CODE_SPANISH,
    LANG_CODE_SWEDISH,
    LANG_CODE_THAI,
    LANG_CODE_TURKISH,
    LANG_CODE_ENGLISH_UK,
    LANG_CODE_VIETNAMESE,
    LANG_CODE_ROMANIAN,
};

BASALTU_EXPORT int IsWin95();
BASALTU_EXPORT int IsWin98();
BASALTU_EXPORT int IsWinME();
BASALTU_EXPORT int IsWinNT40();
BASALTU_EXPORT int IsWin2000();
BASALTU_EXPORT int IsWinXP();
BASALTU_EXPORT int IsWinVista();
BASALTU_EXPORT int IsWin7();

// The suite's language for a Windows language id; never LANG_CODE_OTHER:
// languages outside the suite's list count as English.
BASALTU_EXPORT ELanguageCode LanguageFromLangId(WORD langId);
// The user's language (from the locale).
BASALTU_EXPORT ELanguageCode GetCurOSLang();
// The name of GetCurOSLang() (static text), "Unknow" outside the table.
BASALTU_EXPORT const char16_t* GetCurOSLangSTR();
BASALTU_EXPORT const char16_t* LanguageName(int code);
