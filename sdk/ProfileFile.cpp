/*
 * Keeps profiles as in-memory lists of sections and entries, reached through numeric handles in
 * one process-wide table. RD_BEGIN parses a file into a profile and the other RD_ calls answer
 * from that copy, so later changes to the file show only after it is closed and opened again.
 * WR_BEGIN starts an empty profile, the WR_ value calls fill it, and WR_END takes it out of the
 * table and writes it whole. A profile is either a reader or a writer for its whole life. Handles
 * are looked up under the table's lock, which is not recursive.
 */
#include "sdk/ProfileFile.h"

#include "compat/win/AtomicFile.h"
#include "compat/win/TextCodec.h"
#include "sdk/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// kBare: a line without '=', kept only for whole-section reads.
enum EntryType { kFromFile = 0, kText = 1, kInteger = 2, kFloat = 3, kBare = 4 };

// Values are kept as the text they are written as; the type picks the line
// form and whether line ends are escaped.
struct Entry
{
    std::u16string name;
    int type = kFromFile;
    std::u16string text;
};

// The position lists hold indexes into entries and stay ascending because entries are only
// appended; the binary searches in lookup depend on that. Bare lines sit in entries without a
// position, so they count in distances but no key lookup finds them.
struct Section
{
    std::u16string name;
    std::vector<Entry> entries;
    // Where each key stands, in file order: a key is found, or known
    // missing, without walking the section.
    std::unordered_map<std::u16string, std::vector<int>> positions;
    int cursor = -1; // next entry to look at; -1: none
    bool forward = true;
};

// sectionIndex and currentSection are indexes into sections, so removing or reordering sections
// would break both.
struct Profile
{
    std::u16string path;
    bool reader = true;
    bool findOrAdd = false;
    std::vector<Section> sections;
    // Where each section stands: a profile of thousands of sections would
    // otherwise be searched from the start for every new one.
    std::unordered_map<std::u16string, std::size_t> sectionIndex;
    int currentSection = -1;
    std::uint64_t examined = 0; // entries the reads looked at
};

// A CR LF inside a text value would split its line on reading, so serialise writes it as the four
// units BEL, backslash, n, BEL, and parseLine turns them back.
constexpr std::u16string_view kLineBreak = u"\r\n";
constexpr std::u16string_view kEscapedBreak = u"\a\\n\a";

struct Table
{
    std::mutex mutex;
    std::map<DWORD, std::unique_ptr<Profile>> profiles;
    DWORD nextHandle = 1;

    Profile* find(DWORD handle)
    {
        auto it = profiles.find(handle);
        return it == profiles.end() ? nullptr : it->second.get();
    }

    // Readers and writers are matched apart, so one path can have one of each open. Paths are
    // compared unit for unit: two spellings of the same file give two profiles.
    DWORD findPath(const std::u16string& path, bool reader)
    {
        for (auto& [handle, profile] : profiles) {
            if (profile->reader == reader && profile->path == path)
                return handle;
        }
        return 0;
    }

    // 0 means failure to callers, so it is skipped when the counter wraps around, as are numbers
    // still in use.
    DWORD add(std::unique_ptr<Profile> profile)
    {
        while (nextHandle == 0 || profiles.count(nextHandle))
            ++nextHandle;
        DWORD handle = nextHandle++;
        profiles.emplace(handle, std::move(profile));
        return handle;
    }
};

// Created on first use and not destroyed, so calls from static destructors at exit still find it.
Table& table()
{
    static Table* instance = new Table;
    return *instance;
}

// Cuts blanks only; tabs stay part of the text. Names pass through here both when stored and when
// looked up, so the two sides match.
std::u16string_view trimSpaces(std::u16string_view text)
{
    while (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    return text;
}

std::u16string trimmed(const char16_t* text)
{
    return std::u16string(trimSpaces(text ? std::u16string_view(text) : std::u16string_view()));
}

// Finds or appends the section and makes it the current one, so a header repeated later in a file
// continues the first section of that name. The reference holds only until another section is
// appended, as the vector may move.
Section& sectionFor(Profile& profile, const std::u16string& name)
{
    if (profile.currentSection >= 0 && profile.sections[std::size_t(profile.currentSection)].name == name)
        return profile.sections[std::size_t(profile.currentSection)];
    // The size before the push is the index the new section will get; a known name keeps its old
    // one.
    const auto [at, added] = profile.sectionIndex.try_emplace(name, profile.sections.size());
    const std::size_t index = at->second;
    if (added)
        profile.sections.push_back(Section{name, {}, {}, -1, true});
    profile.currentSection = int(index);
    return profile.sections[index];
}

// With findOrAdd the first entry of the name is reused and keeps its place: a=1, b=2, a=3 leaves
// a=3, b=2. Without it the repeat is appended, and a stands at 0 and 2. The caller must set type
// and text, and the reference holds only until the next append.
Entry& entryFor(Section& section, const std::u16string& name, bool findOrAdd)
{
    auto& at = section.positions[name];
    if (findOrAdd && !at.empty())
        return section.entries[std::size_t(at.front())];
    at.push_back(int(section.entries.size()));
    section.entries.push_back(Entry{name, kFromFile, {}});
    return section.entries.back();
}

// The section of that name, or null: a read never adds one.
Section* findSection(Profile& profile, const std::u16string& name)
{
    if (profile.currentSection >= 0 && profile.sections[std::size_t(profile.currentSection)].name == name)
        return &profile.sections[std::size_t(profile.currentSection)];
    const auto at = profile.sectionIndex.find(name);
    if (at == profile.sectionIndex.end())
        return nullptr;
    profile.currentSection = int(at->second);
    return &profile.sections[at->second];
}

// Finds the entry a walk from the section's cursor, wrapping around, would
// meet first, so that keys read in file order are found in one step each
// and the walk decides which of several equal keys a read finds. The key's
// positions give it without the walk.
const Entry* lookup(Profile& profile, const char16_t* sectionName, const char16_t* key)
{
    Section* section = findSection(profile, trimmed(sectionName));
    if (!section)
        return nullptr;
    const auto found = section->positions.find(trimmed(key));
    if (found == section->positions.end() || found->second.empty())
        return nullptr;
    const std::vector<int>& at = found->second;
    const int count = int(section->entries.size());
    const bool hadCursor = section->cursor >= 0;
    // Without a cursor the walk starts at the end it would come from: the first entry going
    // forward, the last going backward.
    const int from = hadCursor ? section->cursor : (section->forward ? 0 : count - 1);
    int pos = 0;
    if (section->forward) {
        // The nearest position at or after the start, else around to the first. For a key at 1 and
        // 4, a start at 2 gives 4 and a start at 5 gives 1.
        const auto next = std::lower_bound(at.begin(), at.end(), from);
        pos = next != at.end() ? *next : at.front();
    } else {
        // The mirror case: the nearest position at or before the start, else around to the last.
        // For the same key, a start at 3 gives 1 and a start at 0 gives 4.
        const auto next = std::upper_bound(at.begin(), at.end(), from);
        pos = next != at.begin() ? *(next - 1) : at.back();
    }
    // Entries passed on the way to the hit; adding count keeps the difference from going negative
    // before the remainder.
    const int step = section->forward ? (pos - from + count) % count : (from - pos + count) % count;
    profile.examined += 1;
    // A hit more than half way round was nearer the other way, so the direction turns. With 10
    // entries, going forward from 5 to 2 takes 7 steps; 14 exceeds 10, so the next read starts at
    // 1 going backward. A read without a cursor had no real starting point and turns nothing.
    if (hadCursor && 2 * step > count)
        section->forward = !section->forward;
    const int next = section->forward ? pos + 1 : pos - 1;
    section->cursor = (next >= 0 && next < count) ? next : -1;
    return &section->entries[std::size_t(pos)];
}

// load passes the same current for every line: it is the index of the section that keys and bare
// lines go to, -1 until there is one.
void parseLine(Profile& profile, std::u16string_view line, int& current)
{
    line = trimSpaces(line);
    if (line.empty() || line.front() == u';')
        return;
    // The first '=' divides the line, so a=b=c gives key a the text b=c.
    std::size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos) {
        if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
            sectionFor(profile, std::u16string(trimSpaces(line.substr(1, line.size() - 2))));
            current = profile.currentSection;
        } else if (current >= 0) {
            // Added without a position, which keeps it out of key lookups. A bare line ahead of
            // any section is dropped.
            profile.sections[std::size_t(current)].entries.push_back(Entry{std::u16string(line), kBare, {}});
        }
        return;
    }
    if (current < 0) {
        // Keys ahead of the first header go to a section with an empty name, which a read reaches
        // with an empty or null section name.
        sectionFor(profile, std::u16string());
        current = profile.currentSection;
    }
    std::u16string name(trimSpaces(line.substr(0, equals)));
    Entry& entry = entryFor(profile.sections[std::size_t(current)], name, profile.findOrAdd);
    entry.type = kFromFile;
    // Blanks right after the '=' are kept here; those at the line's end went with the trim above.
    entry.text = replaceAll(std::u16string(line.substr(equals + 1)), kEscapedBreak, kLineBreak);
}

// Text is UTF-16LE when it starts with the bytes FF FE, otherwise UTF-8.
std::u16string decode(const std::string& bytes)
{
    std::u16string text;
    if (bytes.size() >= 2 && std::uint8_t(bytes[0]) == 0xFF && std::uint8_t(bytes[1]) == 0xFE) {
        text.reserve(bytes.size() / 2);
        // Low byte first: 41 00 gives the unit 0x0041. An odd last byte is left out.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(char16_t(std::uint8_t(bytes[i]) | (std::uint8_t(bytes[i + 1]) << 8)));
    } else {
        text = compat::utf8ToUtf16(bytes);
    }
    // A UTF-8 byte-order mark is no part of the first line.
    if (!text.empty() && text.front() == u'\uFEFF')
        text.erase(0, 1);
    // The text ends at its first 0 unit, as a C string would.
    text.resize(std::u16string_view(text.c_str()).size());
    return text;
}

bool load(Profile& profile)
{
    const std::filesystem::path file = compat::utf16ToUtf8(profile.path);
    std::error_code ec;
    // A folder opens for reading on Linux, but is no profile.
    if (!std::filesystem::is_regular_file(file, ec))
        return false;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::u16string text = decode(bytes);
    int current = -1;
    std::size_t start = 0;
    while (start < text.size()) {
        // CR and LF each end a line, so a CR LF pair yields an empty line between them, which
        // parseLine ignores.
        std::size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos)
            end = text.size();
        parseLine(profile, std::u16string_view(text).substr(start, end - start), current);
        start = end + 1;
    }
    // The cursors start fresh for the readers.
    for (Section& section : profile.sections)
        section.cursor = -1;
    profile.currentSection = -1;
    return true;
}

// _wtoi: leading white space, a sign, decimal digits; saturates on overflow.
int wtoi(std::u16string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Capped one above INT_MAX, so that -2147483648 still comes out exact while the plain
        // 2147483648 becomes INT_MAX. Capping at each digit also keeps the product within long
        // long for a text of any length.
        if (value > 1LL + INT_MAX)
            value = 1LL + INT_MAX;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

// Widens char by char, which is right only for 7-bit text such as the formatted numbers passed
// here.
std::u16string ascii(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

// The WR_ value calls all end here. Section and entry are made on demand; an unknown or a reading
// handle gives FALSE and changes nothing.
BOOL writeEntry(const char16_t* sectionName, const char16_t* key, int type, std::u16string text, DWORD handle)
{
    std::lock_guard lock(table().mutex);
    Profile* profile = table().find(handle);
    if (!profile || profile->reader)
        return FALSE;
    Section& section = sectionFor(*profile, trimmed(sectionName));
    Entry& entry = entryFor(section, trimmed(key), profile->findOrAdd);
    entry.type = type;
    entry.text = std::move(text);
    return TRUE;
}

std::vector<std::uint8_t> serialise(const Profile& profile)
{
    std::u16string text;
    for (const Section& section : profile.sections) {
        text += u"[" + section.name + u"]\r\n";
        for (const Entry& entry : section.entries) {
            // entryFor creates entries with this type and writeEntry replaces it, so just the
            // values set by WR_ calls are written.
            if (entry.type == kFromFile)
                continue;
            text += entry.name + u"=";
            // Numbers hold no line breaks, so only text is escaped.
            text += entry.type == kText ? replaceAll(entry.text, kLineBreak, kEscapedBreak) : entry.text;
            text += kLineBreak;
        }
    }
    std::vector<std::uint8_t> bytes{0xFF, 0xFE};
    bytes.reserve(2 + text.size() * 2);
    for (char16_t unit : text) {
        bytes.push_back(std::uint8_t(unit & 0xFF));
        bytes.push_back(std::uint8_t(unit >> 8));
    }
    return bytes;
}

} // namespace

DWORD RD_BEGIN(const char16_t* path, bool findOrAdd)
{
    std::u16string name = trimmed(path);
    std::lock_guard lock(table().mutex);
    // An open profile is returned as it is: the file is not read again and this call's findOrAdd
    // has no effect.
    if (DWORD open = table().findPath(name, true))
        return open;
    auto profile = std::make_unique<Profile>();
    profile->path = name;
    profile->findOrAdd = findOrAdd;
    // Loading runs under the lock, so calls on other handles wait for it. A profile that fails to
    // load never enters the table.
    if (name.empty() || !load(*profile))
        return 0;
    return table().add(std::move(profile));
}

// Handles carry no use count: callers that were given the same one share it, and the first RD_END
// ends it for all of them.
BOOL RD_END(DWORD handle)
{
    std::lock_guard lock(table().mutex);
    Profile* profile = table().find(handle);
    if (!profile || !profile->reader)
        return FALSE;
    table().profiles.erase(handle);
    return TRUE;
}

// The default serves an unknown handle or a missing key; a key whose text has no digits gives 0
// instead. A negative value wraps, so -1 returns as 4294967295 and needs a cast back to int.
unsigned int RD_INT(const char16_t* section, const char16_t* key, int defaultValue, DWORD handle)
{
    std::lock_guard lock(table().mutex);
    Profile* profile = table().find(handle);
    const Entry* entry = profile ? lookup(*profile, section, key) : nullptr;
    return unsigned(entry ? wtoi(entry->text) : defaultValue);
}

// As with RD_INT, a key that exists never falls back to the default, whatever its text.
double RD_FLOAT(const char16_t* section, const char16_t* key, double defaultValue, DWORD handle)
{
    std::lock_guard lock(table().mutex);
    Profile* profile = table().find(handle);
    const Entry* entry = profile ? lookup(*profile, section, key) : nullptr;
    return entry ? _ttof(entry->text.c_str()) : defaultValue;
}

CxString RD_STRING(const char16_t* section, const char16_t* key, const char16_t* defaultValue, DWORD handle, bool trim)
{
    std::lock_guard lock(table().mutex);
    Profile* profile = table().find(handle);
    const Entry* entry = profile ? lookup(*profile, section, key) : nullptr;
    if (!entry)
        return CxString(defaultValue);
    // Trimming works on this copy; the entry keeps its blanks for later reads.
    CxString value(entry->text.c_str(), int(entry->text.size()));
    if (trim)
        value.Trim();
    return value;
}

// The names are copies, so they stay valid after RD_END. Keys ahead of the first header show up as
// an empty name.
std::vector<std::u16string> RD_SECTIONS(DWORD handle)
{
    std::lock_guard lock(table().mutex);
    std::vector<std::u16string> names;
    if (Profile* profile = table().find(handle)) {
        names.reserve(profile->sections.size());
        for (const Section& section : profile->sections)
            names.push_back(section.name);
    }
    return names;
}

// Does not move the section's cursor, so listing keys leaves the order of lookups alone. A
// repeated key is listed once per entry unless the profile was opened with findOrAdd.
std::vector<std::u16string> RD_KEYS(const char16_t* sectionName, DWORD handle)
{
    std::lock_guard lock(table().mutex);
    std::vector<std::u16string> names;
    Profile* profile = table().find(handle);
    Section* section = profile ? findSection(*profile, trimmed(sectionName)) : nullptr;
    if (!section)
        return names;
    names.reserve(section->entries.size());
    for (const Entry& entry : section->entries) {
        if (entry.type != kBare)
            names.push_back(entry.name);
    }
    return names;
}

std::vector<ProfileLine> RD_LINES(const char16_t* sectionName, DWORD handle)
{
    std::lock_guard lock(table().mutex);
    std::vector<ProfileLine> lines;
    Profile* profile = table().find(handle);
    Section* section = profile ? findSection(*profile, trimmed(sectionName)) : nullptr;
    if (!section)
        return lines;
    lines.reserve(section->entries.size());
    for (const Entry& entry : section->entries)
        lines.push_back(ProfileLine{entry.name, entry.text, entry.type != kBare});
    return lines;
}

std::uint64_t RD_EXAMINED(DWORD handle)
{
    std::lock_guard lock(table().mutex);
    const Profile* profile = table().find(handle);
    return profile ? profile->examined : 0;
}

// Nothing touches the disk here, so a path that cannot be written, even an empty one, is noticed
// only at WR_END.
DWORD WR_BEGIN(const char16_t* path, bool findOrAdd)
{
    std::u16string name = trimmed(path);
    std::lock_guard lock(table().mutex);
    if (DWORD open = table().findPath(name, false))
        return open;
    auto profile = std::make_unique<Profile>();
    profile->path = name;
    profile->reader = false;
    profile->findOrAdd = findOrAdd;
    return table().add(std::move(profile));
}

// Both calls take the lock themselves, so it must not be held here. The caller must close the
// handle with the call of its kind: RD_END refuses a writer and WR_END a reader.
DWORD WR_BEGIN_RDIFEXIST(const char16_t* path, bool findOrAdd)
{
    if (DWORD reading = RD_BEGIN(path, findOrAdd))
        return reading;
    return WR_BEGIN(path, findOrAdd);
}

BOOL WR_INT(const char16_t* section, const char16_t* key, int value, DWORD handle)
{
    return writeEntry(section, key, kInteger, ascii(std::to_string(value)), handle);
}

BOOL WR_FLOAT(const char16_t* section, const char16_t* key, double value, DWORD handle)
{
    // Six decimals with a '.' whatever the process locale, as "%lf" in the C locale.
    char buffer[512];
    // The largest double needs 309 digits, a point, six decimals and perhaps a sign, 317
    // characters at most, so the buffer is large enough. 1.5 is written as 1.500000.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    std::string_view text(buffer, result.ec == std::errc() ? std::size_t(result.ptr - buffer) : 0);
    return writeEntry(section, key, kFloat, ascii(text), handle);
}

BOOL WR_STRING(const char16_t* section, const char16_t* key, const char16_t* text, DWORD handle)
{
    return writeEntry(section, key, kText, text ? std::u16string(text) : std::u16string(), handle);
}

BOOL WR_END(DWORD handle)
{
    std::unique_ptr<Profile> profile;
    {
        // The profile is moved out under the lock and written after its release, so slow disk work
        // holds up no other handle. From here on the handle is gone, whether or not the write
        // succeeds.
        std::lock_guard lock(table().mutex);
        auto it = table().profiles.find(handle);
        // A reading handle (from WR_BEGIN_RDIFEXIST) holds no written values;
        // writing it would cut the file down to its section lines.
        if (it == table().profiles.end() || it->second->reader)
            return FALSE;
        profile = std::move(it->second);
        table().profiles.erase(it);
    }
    if (profile->path.empty())
        return FALSE;
    const auto bytes = serialise(*profile);
    return compat::replaceFileContents(compat::utf16ToUtf8(profile->path), bytes) ? TRUE : FALSE;
}
