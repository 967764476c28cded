/*
 * Implements the file, path, version and text helpers on POSIX calls, std::filesystem and the
 * compat layer. Removing a folder works down through DeleteFolderTree to DeleteFileLogged, which
 * reports its outcome through the one log routine kept here. The comma and command line splitters
 * share a scanner that respects double quotes and differ in their separator and in how they shape
 * a field, while SplitText knows no quotes. Version numbers travel as two DWORDs with sixteen bits
 * for each part. Failures come back as an empty text, false or -1.
 */
#include "setup/cdinstall/shared/SetupHelpers.h"

#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "compat/win/VersionRecord.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

namespace fs = std::filesystem;

namespace {

// The state shared by the helpers: a plain pointer without a lock. Null means no logging, so it is
// tested before each call.
LogRoutine g_logRoutine = nullptr;

constexpr const char* kWhiteSpace = " \t\n\r\f";

// The test of c comes first because strchr also finds the terminating NUL, which would otherwise
// count as white space.
bool isWhite(char c)
{
    return c && std::strchr(kWhiteSpace, c) != nullptr;
}

// Splits text at the separators outside double quotes, handing each field
// to list through shape. A command line's run of white space separates once
// and leaves no empty last word; a comma list keeps its empty fields. The
// count is one more than the separators (or runs); -1 without a text.
enum class Separators { Comma, WhiteRuns };

// Makes one pass over the text and closes a field at each separator. Quotes stay in the field, so
// shape decides what becomes of them: a,"b,c" at commas gives the two fields a and "b,c". Without
// a list the call only counts.
template<typename Shape>
int splitOutsideQuotes(const char* text, StringList* list, Separators separators, Shape shape)
{
    if (!text)
        return -1;
    if (list)
        list->clear();
    const bool white = separators == Separators::WhiteRuns;
    // Starts at one and grows with each separator or run, so it can exceed the words stored: the
    // command line "a b " returns 3 but lists two words. Use the list's size for the number of
    // words.
    int count = 1;
    bool quoted = false;
    std::string field;
    auto take = [&] {
        if (list)
            list->push_back(shape(field));
        field.clear();
    };
    for (const char* p = text; *p;) {
        if (!quoted && (white ? isWhite(*p) : *p == ',')) {
            ++p;
            // Swallows the rest of the run, so that two blanks between words do not make an empty
            // word.
            while (white && *p && isWhite(*p))
                ++p;
            take();
            ++count;
            continue;
        }
        // A quote only switches the state and is copied like other characters. After an unclosed
        // quote no separator counts up to the end of the text.
        if (*p == '"')
            quoted = !quoted;
        field += *p++;
    }
    // A comma list has a last field even when it is empty: "a," gives a and an empty text, and ""
    // gives one empty field.
    if (!white || !field.empty())
        take();
    return count;
}

// Longest path the helpers hand out, as PATH_MAX counts it with its NUL.
constexpr std::size_t kMaxPath = 4095;

} // namespace

void SetLogRoutine(LogRoutine routine)
{
    g_logRoutine = routine;
}

LogRoutine GetLogRoutine()
{
    return g_logRoutine;
}

// lstat looks at the link itself, so a link whose target is gone still exists here. Folders count
// too.
bool FileExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

// stat follows links, so a link to a folder passes here, although DeleteFolderTree refuses it.
bool FolderExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// One execute bit for owner, group or others is enough; whether this user may run the file is not
// asked. Folders are ruled out because their search permission uses the same bits.
bool IsExecutableFile(const std::string& path)
{
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)
        && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

bool DeleteFileLogged(const std::string& path)
{
    struct stat info;
    const bool exists = !path.empty() && ::lstat(path.c_str(), &info) == 0;
    // A folder is no file; unlink would refuse it anyway.
    const bool deleted = exists && !S_ISDIR(info.st_mode) && ::unlink(path.c_str()) == 0;
    // Logs success and failure alike. A missing path gives "Delete /x [Failed] (file not found)",
    // a folder or a refused unlink gives "[Failed]" alone.
    if (g_logRoutine)
        g_logRoutine("Delete %s [%s]%s\n", path.c_str(), deleted ? "OK" : "Failed", exists ? "" : " (file not found)");
    return deleted;
}

// Empties the folder depth first and then removes it. Results of the single entries are not
// collected: an entry that stays makes the final rmdir fail, and that carries the failure up to
// the caller.
bool DeleteFolderTree(const std::string& path)
{
    std::error_code error;
    if (path.empty() || !fs::is_directory(fs::symlink_status(path, error)))
        return false;
    fs::directory_iterator it(path, error);
    if (error)
        return false;
    // The entries are gathered before the first one is removed, since it is unspecified whether a
    // running directory iterator notices changes in its folder.
    std::vector<fs::path> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            return false;
        entries.push_back(it->path());
    }
    for (const fs::path& entry : entries) {
        if (fs::is_directory(fs::symlink_status(entry, error)))
            DeleteFolderTree(entry.string());
        else
            DeleteFileLogged(entry.string());
    }
    return ::rmdir(path.c_str()) == 0;
}

// A null mode means "w", which replaces an existing file; "a" appends.
bool WriteTextFile(const std::string& path, const std::string& text, const char* mode)
{
    FILE* file = std::fopen(path.c_str(), mode ? mode : "w");
    if (!file)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered bytes may fail to reach the disk only at the close, so its result counts. fclose
    // stands first in the condition so that the file is closed after a short write as well.
    return std::fclose(file) == 0 && ok;
}

// Cuts at the last dot, so "a.tar.gz" becomes "a.tar". Without a dot the text stays as it was.
bool StripExtension(std::string& text)
{
    const auto dot = text.rfind('.');
    if (dot == std::string::npos)
        return false;
    text.erase(dot);
    return true;
}

std::string GetFileNamePart(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns the extension without its dot and in lower case: "Guide.CHM" gives "chm". The cast
// matters because tolower is undefined for negative char values.
std::string GetExtension(const std::string& path)
{
    const auto dot = path.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string GetTempFolder()
{
    std::string folder = compat::tempFolder().string();
    if (folder.empty())
        return {};
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string MakeTempFileName(const char* prefix)
{
    compat::MadeTempFile made = compat::makeTempFile(compat::tempFolder(), prefix ? prefix : "vxt");
    return made ? made.path.string() : std::string();
}

std::string GetFullPathIn(const char* name, const char* folder)
{
    if (!name)
        return {};
    fs::path base = folder && FolderExists(folder) ? fs::path(folder) : compat::programFolder();
    if (!base.is_absolute())
        base = fs::absolute(base);
    // An absolute name replaces the base, as operator/ of paths does, and an empty name means the
    // base itself. Normalising is done on the text alone: "../x.ini" in "/opt/app" gives
    // "/opt/x.ini", and links are not resolved.
    const fs::path full = (*name ? base / name : base).lexically_normal();
    std::string text = full.string();
    // "a/." normalises to "a/": the folder itself, without its slash.
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text.size() > kMaxPath ? std::string() : text;
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

bool RemoveOwnTempFolder(const std::string& path)
{
    // Both paths are normalised before they are compared, so one with ".." is judged by where it
    // ends: "vxt1/../other" in the temp folder has the name "other" and is refused.
    const fs::path folder = fs::path(path).lexically_normal();
    const fs::path temp = compat::tempFolder().lexically_normal();
    struct stat info;
    // The order counts: lstat fills info, which the folder and owner tests after it read.
    const bool ours = folder.is_absolute() && folder.parent_path() == temp
        && folder.filename().string().rfind("vxt", 0) == 0 && ::lstat(folder.c_str(), &info) == 0
        && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
    if (!ours) {
        if (g_logRoutine)
            g_logRoutine("Keep %s: not a temporary folder of the installer\n", path.c_str());
        return false;
    }
    return DeleteFolderTree(folder.string());
}

bool GetFileVersionNumbers(const std::string& path, DWORD& high, DWORD& low)
{
    const auto record = compat::readVersionRecord(path);
    if (!record)
        return false;
    const auto& v = record->fileVersion;
    high = (DWORD(v[0]) << 16) | v[1];
    low = (DWORD(v[2]) << 16) | v[3];
    return true;
}

std::string FormatVersion(DWORD high, DWORD low)
{
    return FormatText("%u.%u.%u.%u", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF);
}

std::string GetFileVersionText(const std::string& path)
{
    DWORD high = 0;
    DWORD low = 0;
    return GetFileVersionNumbers(path, high, low) ? FormatVersion(high, low) : std::string();
}

int CompareVersions(const std::string& a, const std::string& b)
{
    int left[4] = {};
    int right[4] = {};
    std::sscanf(a.c_str(), "%d.%d.%d.%d", &left[0], &left[1], &left[2], &left[3]);
    std::sscanf(b.c_str(), "%d.%d.%d.%d", &right[0], &right[1], &right[2], &right[3]);
    for (int i = 0; i < 4; ++i) {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring call uses up args, so the writing call needs a copy taken beforehand.
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (size > 0) {
        text.resize(std::size_t(size));
        // The extra byte is for the NUL, which lands on the string's own terminator. A size of 0
        // or an encoding error skips this and gives an empty text.
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

// Each character in delimiters separates on its own. "a,,b" gives 3 fields with keepEmpty and 2
// without; the result counts just the fields kept. A null text or null delimiters give -1.
int SplitText(const char* text, StringList* list, const char* delimiters, bool keepEmpty)
{
    if (!text || !delimiters)
        return -1;
    if (list)
        list->clear();
    int count = 0;
    std::string field;
    for (const char* p = text;; ++p) {
        // The end of the text must fall through to close the last field, hence the test of *p
        // before strchr, which would find the NUL too.
        if (*p && !std::strchr(delimiters, *p)) {
            field += *p;
            continue;
        }
        if (!field.empty() || keepEmpty) {
            if (list)
                list->push_back(field);
            ++count;
        }
        field.clear();
        if (!*p)
            break;
    }
    return count;
}

std::string TrimWhite(std::string_view text)
{
    while (!text.empty() && isWhite(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isWhite(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Reads into a wider type first so that the clamp sees the excess: "99999999999" gives INT_MAX. A
// text without a leading number gives 0.
int ToInt(const std::string& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

// Touches a to z only, which leaves the bytes of longer UTF-8 characters intact.
std::string UpperAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return text;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Trimming works outside the quotes, which remain: a field of blank, "a, b", blank becomes "a, b"
// with its quotes.
int SplitCommaList(const char* text, StringList* list, bool trim)
{
    return splitOutsideQuotes(
        text, list, Separators::Comma, [trim](const std::string& field) { return trim ? TrimWhite(field) : field; });
}

int SplitCommandLine(const char* text, StringList* list)
{
    // A word in quotes as a whole loses them.
    return splitOutsideQuotes(text, list, Separators::WhiteRuns, [](const std::string& field) {
        // The size test keeps a lone quote from serving as both ends. A word quoted only in part,
        // such as x="a b", keeps its quotes.
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
            return field.substr(1, field.size() - 2);
        return field;
    });
}

// Reads texts that each end in NUL, up to an empty one: a, NUL, bc, NUL, NUL gives a and bc. A
// last text without its NUL ends at size, and a null buffer gives an empty list.
bool SplitMultiString(const char* buffer, std::size_t size, StringList& list)
{
    list.clear();
    std::size_t at = 0;
    while (buffer && at < size && buffer[at]) {
        std::size_t end = at;
        while (end < size && buffer[end])
            ++end;
        list.emplace_back(buffer + at, end - at);
        at = end + 1;
    }
    return true;
}

int GetCommandArguments(StringList& list)
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // When nothing could be read, the list keeps what the caller had in it, and its size is the
    // result.
    if (bytes.empty())
        return int(list.size());
    list.clear();
    std::size_t at = 0;
    // Each argument ends in NUL, so an empty argument shows as two NULs in a row and is kept,
    // where SplitMultiString would stop.
    while (at < bytes.size()) {
        const std::size_t end = bytes.find('\0', at);
        list.push_back(bytes.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return int(list.size());
}

} // namespace setup
