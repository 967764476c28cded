// The user's locale as the suite asks for it: short date and time pictures
// in Win32 notation, formatting with such pictures, case-insensitive and
// collating comparison, and Win32 language ids. Read from the environment
// (LC_ALL, LC_TIME, LC_MESSAGES, LANG) on every call; any thread.
#pragma once

#include "compat/win/WinTypes.h"
#include "verdigowin_export.h"

#include <string>
#include <string_view>

namespace compat {

// "M/d/yyyy"-style pictures built from the locale's strftime formats.
VERDIGOWIN_EXPORT std::u16string userShortDatePicture();
VERDIGOWIN_EXPORT std::u16string userTimePicture();
// Converts a strftime format (d_fmt, t_fmt) to a Win32 picture.
VERDIGOWIN_EXPORT std::u16string pictureFromStrftime(std::string_view format);

// Win32 pictures: d dd ddd dddd M MM MMM MMMM y yy yyyy (date); h hh H HH m
// mm s ss t tt (time); 'quoted' text is copied. weekday 0 is Sunday.
VERDIGOWIN_EXPORT std::u16string formatDate(std::u16string_view picture, int year, int month, int day, int weekday);
VERDIGOWIN_EXPORT std::u16string formatTime(std::u16string_view picture, int hour, int minute, int second);

// -1, 0 or 1 comparing by code point after simple lower-casing.
VERDIGOWIN_EXPORT int compareNoCase(std::u16string_view a, std::u16string_view b);
// The key compareNoCase compares: the lower-cased code points. Comparing two
// keys orders them as compareNoCase orders their texts, so a sort can fold
// each text once instead of at every comparison.
VERDIGOWIN_EXPORT std::u32string foldNoCase(std::u16string_view text);
// -1, 0 or 1 in the user's collation order (LC_COLLATE).
VERDIGOWIN_EXPORT int compareCollated(std::u16string_view a, std::u16string_view b, bool ignoreCase);

// Win32 language ids: 0x0409 for "en_US", 0x0404 for "zh_TW", ...
// Unknown names give 0x0409 (the suite's fallback language).
VERDIGOWIN_EXPORT WORD languageIdFromLocaleName(std::string_view name);
// "en_US" for 0x0409; empty for an id not in the table.
VERDIGOWIN_EXPORT std::string localeNameFromLanguageId(WORD id);
// The language of the user's messages locale.
VERDIGOWIN_EXPORT WORD userLanguageId();

} // namespace compat
