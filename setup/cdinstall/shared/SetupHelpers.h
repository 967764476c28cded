// File, path, version, text, language and process helpers shared by the
// installer and the custom-action library. Texts are UTF-8; lists are vectors
// of strings. Free functions without state except the log routine; any thread,
// though the log routine is set once at start.
#pragma once

#include "compat/win/WinTypes.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace setup {

using StringList = std::vector<std::string>;
// A Win32 locale id; its low 16 bits are the language id.
using LCID = DWORD;

// printf-style routine that receives the helpers' log lines (DeleteFileLogged,
// refused commands); none by default.
using LogRoutine = void (*)(const char* format, ...);
void SetLogRoutine(LogRoutine routine);
LogRoutine GetLogRoutine();

// Files and folders. Links are never followed by the deleting calls.
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
bool IsRegularFile(const std::string& path);
bool IsExecutableFile(const std::string& path);
// Removes a file or a link (never what a link points to); logs
// "Delete %s [%s]%s\n". True only when it was removed.
bool DeleteFileLogged(const std::string& path);
// Removes a real folder with everything in it; a link inside is removed as a
// link. A link to a folder is no folder here: false.
bool DeleteFolderTree(const std::string& path);
bool WriteTextFile(const std::string& path, const std::string& text, const char* mode);

// Paths and folders.
bool StripExtension(std::string& text);
std::string GetFileNamePart(const std::string& path);
std::string GetExtension(const std::string& path);
// The suite's temp folder with a trailing '/'.
std::string GetTempFolder();
// A new empty file "<prefix><hex>.tmp" in the temp folder (prefix "vxt"
// when null); empty on failure.
std::string MakeTempFileName(const char* prefix);
// name resolved against folder (or the program folder when folder is not an
// existing folder), lexically; empty when the result is longer than a path may be.
std::string GetFullPathIn(const char* name, const char* folder);
// The folder part of a path: everything before the last '/'; "/" for a bare name.
std::string FolderOf(const std::string& path);
// Removes a folder the installer made for itself: a real folder (no link)
// of ours, directly in the suite's temp folder, whose name begins with "vxt".
// Anything else is left alone, with a log line; false then.
bool RemoveOwnTempFolder(const std::string& path);

// File versions, from the version record a binary of the suite carries.
bool GetFileVersionNumbers(const std::string& path, DWORD& high, DWORD& low);
std::string FormatVersion(DWORD high, DWORD low);
std::string GetFileVersionText(const std::string& path);
int CompareVersions(const std::string& a, const std::string& b);

// Texts.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
int SplitText(const char* text, StringList* list, const char* delimiters, bool keepEmpty);
int SplitCommaList(const char* text, StringList* list, bool trim);
int SplitCommandLine(const char* text, StringList* list);
bool SplitMultiString(const char* buffer, std::size_t size, StringList& list);
std::string TrimWhite(std::string_view text);
// atoi's reading (white space, sign, digits), saturated at the int range.
int ToInt(const std::string& text);
std::string UpperAscii(std::string text);
bool EqualNoCase(std::string_view a, std::string_view b);
// The running program's argument vector, program path first.
int GetCommandArguments(StringList& list);

// Languages: Win32 language ids and their three-letter abbreviations.
inline constexpr DWORD kLocaleLanguageId = 0x0001; // LOCALE_ILANGUAGE, "0407"
inline constexpr DWORD kLocaleAbbreviation = 0x0003; // LOCALE_SABBREVLANGNAME, "DEU"
inline constexpr DWORD kLocaleEnglishLanguage = 0x1001; // LOCALE_SENGLANGUAGE, "German"
// The user's language from the locale of the environment (LC_ALL,
// LC_MESSAGES, LANG); 0x0409 for C and unknown names.
LCID GetUserLocale();
LCID LocaleFromName(std::string_view localeName);
std::string GetLocaleText(DWORD type);
std::string GetLocaleInfoText(LCID locale, DWORD type);
std::string GetLanguageAbbreviation(LCID locale);
WORD LanguageIdFromCode(const std::string& abbreviation);
std::string GetLanguageName(const std::string& abbreviation);

// Processes. A command is an argument vector, program first (an absolute
// path); it is never cut: one longer than kMaxCommandLength is refused with a
// log line. Results: the exit code; -1 when it did not start; 259 when it
// still runs after the wait (0: no wait, INFINITE: to its end).
inline constexpr std::size_t kMaxCommandLength = 32767;
inline constexpr int kStillActive = 259;
using StartedCallback = std::function<void(pid_t)>;
int RunAndWait(const StringList& command, DWORD waitMs, const StartedCallback& started = {});
int RunAndCapture(const StringList& command, std::string& output, DWORD waitMs, const StartedCallback& started = {},
    bool errorToPipe = false, bool echo = false);
// The command as one line for logs: arguments with blanks quoted.
std::string CommandText(const StringList& command);

} // namespace setup
