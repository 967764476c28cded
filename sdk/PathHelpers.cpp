/*
 * Splits, joins and checks path texts purely as text, without looking at the file system. The
 * exported functions turn their arguments into std::u16string, so a null becomes an empty text,
 * work through the local helpers and hand back a CxString. ToFullPathName relies on
 * TransToPathFormat to accept and normalise the folder, and CheckFilePathName applies the name
 * check to the file name and then to the folder components.
 */
#include "sdk/PathHelpers.h"

#include <string>
#include <string_view>

namespace {

using Text = std::u16string;

Text toText(const char16_t* text)
{
    return text ? Text(text) : Text();
}

CxString toCx(const Text& text)
{
    return CxString(text.c_str());
}

std::size_t lastSeparator(const Text& text)
{
    return text.find_last_of(u"\\/");
}

Text trimSpaces(const Text& text)
{
    std::size_t first = text.find_first_not_of(u' ');
    if (first == Text::npos)
        return {};
    return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

// Any unit may stand before the colon; only CheckFilePathName insists on a letter.
bool hasDrive(const Text& text)
{
    return text.size() >= 2 && text.find(u':') == 1;
}

char16_t separatorFor(const Text& text)
{
    std::size_t first = text.find_first_of(u"\\/");
    if (first != Text::npos)
        return text[first];
    return hasDrive(text) ? u'\\' : u'/';
}

Text fileName(const Text& path)
{
    std::size_t slash = lastSeparator(path);
    return slash == Text::npos ? path : path.substr(slash + 1);
}

Text fileNameOnly(const Text& path)
{
    Text name = fileName(path);
    std::size_t dot = name.rfind(u'.');
    // Cuts at the last dot only: "a.tar.gz" gives "a.tar", and ".profile" gives an empty text.
    return dot == Text::npos ? name : name.substr(0, dot);
}

Text filePath(const Text& path, bool withDrive)
{
    Text drive = hasDrive(path) ? path.substr(0, 2) : Text();
    char16_t sep = separatorFor(path);
    std::size_t slash = lastSeparator(path);
    Text folder;
    if (slash == Text::npos)
        folder = drive.empty() ? Text() : Text(1, sep);
    else
        folder = path.substr(0, slash);
    if (withDrive) {
        // A folder without any separator gets one: the folder of "C:\f.txt" is cut to "C:" and
        // becomes "C:\", and "dir" becomes "dir\".
        if (folder.find_first_of(u"\\/") == Text::npos)
            folder += sep;
        // The Linux root is a folder of its own, not an empty one.
        if (folder.size() == 1 && !(folder[0] == u'/' && !path.empty() && path[0] == u'/'))
            folder.clear();
        return folder;
    }
    // Compared first because the folder need not begin with the drive. Without a drive part the
    // comparison holds and nothing is erased.
    if (folder.compare(0, drive.size(), drive) == 0)
        folder.erase(0, drive.size());
    return folder.empty() ? Text(1, sep) : folder;
}

bool validName(const Text& raw)
{
    Text name = trimSpaces(raw);
    // ".." needs its own test because its part before the last dot is ".", which is not empty; a
    // single "." already fails the test before it.
    if (name.empty() || fileNameOnly(name).empty() || name == u"..")
        return false;
    for (char16_t c : name)
        if (c < 0x20 || Text(u"\\:/*?\"<>|").find(c) != Text::npos)
            return false;
    return true;
}

} // namespace

bool IsPathSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

CxString GetFileName(const char16_t* path)
{
    return toCx(fileName(toText(path)));
}

CxString GetFileNameOnly(const char16_t* path)
{
    return toCx(fileNameOnly(toText(path)));
}

CxString GetFileType(const char16_t* path)
{
    Text text = toText(path);
    std::size_t dot = text.rfind(u'.');
    return dot == Text::npos ? CxString() : toCx(text.substr(dot + 1));
}

CxString GetFileDrive(const char16_t* path)
{
    Text text = toText(path);
    return hasDrive(text) ? toCx(text.substr(0, 2)) : CxString();
}

CxString GetFilePath(const char16_t* path, bool withDrive)
{
    return toCx(filePath(toText(path), withDrive));
}

int TransToPathFormat(CxString& folder)
{
    Text entry = toText(folder);
    Text text = trimSpaces(entry);
    // Noted before the trailing separators go, because "/" alone is stripped to an empty text and
    // could no longer be recognised. Two leading separators mean a network path instead.
    bool linuxRoot = !text.empty() && text[0] == u'/' && (text.size() < 2 || !IsPathSeparator(text[1]));
    while (!text.empty() && IsPathSeparator(text.back()))
        text.pop_back();
    if (text.size() >= 2 && text[1] == u':') {
        if (text.size() == 2)
            text += u'\\';
    } else if (text.size() >= 2 && IsPathSeparator(text[0]) && IsPathSeparator(text[1])) {
        // "\\server" gets a closing separator of the kind it starts with; "\\server\share" already
        // has one after the server and stays as it is.
        if (text.find_first_of(u"\\/", 2) == Text::npos)
            text += text[0];
    } else if (linuxRoot) {
        if (text.empty())
            text = u"/";
    } else {
        folder = entry.c_str();
        return 0;
    }
    folder = text.c_str();
    return 1;
}

CxString ToFullPathName(const char16_t* folderText, const char16_t* name)
{
    Text folder = trimSpaces(toText(folderText));
    if (folder.empty())
        return CxString(name);
    CxString normal(folder.c_str());
    if (!TransToPathFormat(normal))
        return CxString();
    Text joined = toText(normal);
    // Not empty here: each form TransToPathFormat accepts keeps at least one unit, so back() is
    // valid.
    if (!IsPathSeparator(joined.back()))
        joined += separatorFor(joined);
    joined = trimSpaces(joined + toText(name));
    // A network path leaves before the collapsing below, which would merge its two leading
    // separators into one. Doubled separators further inside it therefore stay.
    if (joined.size() >= 2 && IsPathSeparator(joined[0]) && IsPathSeparator(joined[1]))
        return toCx(joined);
    Text collapsed;
    // Keeps the first separator of each run: "C:\dir" joined with "\f" is "C:\dir\\f" at first and
    // "C:\dir\f" afterwards.
    for (char16_t c : joined) {
        if (IsPathSeparator(c) && !collapsed.empty() && IsPathSeparator(collapsed.back()))
            continue;
        collapsed += c;
    }
    return toCx(collapsed);
}

int CheckFileNameOnly(const char16_t* name)
{
    return validName(toText(name)) ? 1 : 0;
}

int CheckFilePathName(const char16_t* pathText)
{
    Text path = toText(pathText);
    if (path.empty() || !validName(fileName(path)))
        return 0;
    Text folder = trimSpaces(filePath(path, true));
    // A bare name or a file directly in "/" has no folder components left to check.
    if (folder.empty() || (folder.size() == 1 && IsPathSeparator(folder[0])))
        return 1;
    Text rest;
    if (IsPathSeparator(folder[0]) && (folder.size() < 2 || !IsPathSeparator(folder[1]))) {
        rest = folder.substr(1);
    } else if (folder.size() >= 2 && IsPathSeparator(folder[0]) && IsPathSeparator(folder[1])) {
        // "\\server\share" leaves "share" to check. A server without a share, or with two
        // separators after it, is refused; the server name itself is not checked.
        std::size_t next = folder.find_first_of(u"\\/", 2);
        if (next == Text::npos || (next + 1 < folder.size() && IsPathSeparator(folder[next + 1])))
            return 0;
        rest = folder.substr(next + 1);
    } else {
        char16_t letter = folder[0];
        bool isLetter = (letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z');
        if (folder.find(u':') != 1 || !isLetter)
            return 0;
        rest = folder.substr(2);
        if (!rest.empty() && IsPathSeparator(rest[0]))
            rest.erase(0, 1);
    }
    if (rest.empty() || (rest.size() == 1 && IsPathSeparator(rest[0])))
        return 0;
    std::size_t start = 0;
    while (true) {
        std::size_t end = rest.find_first_of(u"\\/", start);
        // An empty component, as between two separators, fails validName, so "a\\b" is refused
        // here.
        if (!validName(rest.substr(start, end == Text::npos ? Text::npos : end - start)))
            return 0;
        if (end == Text::npos)
            return 1;
        start = end + 1;
    }
}
