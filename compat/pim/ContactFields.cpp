/*
 * Translates between the properties of a vCard and a flat record of numbered PC fields, both ways.
 * One table of rules says where each field lives; reading walks it and renders each value as text.
 * Writing gathers the rules that share a property, compares the held fields with what a read would
 * give, and rewrites what differs, so untouched properties keep their form. Removals are marked
 * and new properties collected aside until the list is rebuilt at the end. Pictures travel as
 * files: reading puts one into a folder, writing loads one from a path.
 */
#include "compat/pim/ContactFields.h"

#include "compat/pim/VdirFolder.h"
#include "compat/win/AtomicFile.h"
#include "compat/win/TextCodec.h"
#include "compat/win/UniqueFd.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace compat::pim {

namespace {

enum class Shape {
    Text, // the value as text
    Component, // one component of a structured value
    List, // a list value, as "a,b"
    Date, // YYYY-MM-DD, the no-date text when missing
    Label, // a whole address: LABEL, else made from the ADR of the same type
    Photo, // the picture file
};

// Rules with equal property, key and ordinal speak of the same property of the card, and
// writeContactFields handles them as one group.
struct FieldRule
{
    int field;
    const char* property;
    const char* key; // which properties of that name: a type, a telephone class, "" all
    int ordinal; // the n-th property that matches
    int component; // Component: its index
    Shape shape;
    // A field with false here is filled on reading and passed over on writing.
    bool writable;
    // Comma-separated, one TYPE parameter each. The types have to lead matches() back to this
    // rule's key, or the next read would not find the value: WORK with FAX classifies as
    // "work-fax", the key of field 32.
    const char* newTypes; // TYPE of a property made anew
};

// The mapping, one line per PC field. ADR components: 0 post office box,
// 1 extended address, 2 street, 3 locality, 4 region, 5 postal code,
// 6 country. N: 0 family, 1 given, 2 additional, 3 prefix, 4 suffix.
constexpr FieldRule kRules[] = {
    {0, "N", "", 0, 1, Shape::Component, true, ""},
    {1, "N", "", 0, 0, Shape::Component, true, ""},
    {2, "ORG", "", 0, 0, Shape::Component, true, ""},
    {3, "FN", "", 0, 0, Shape::Text, true, ""},
    {4, "NICKNAME", "", 0, 0, Shape::Text, true, ""},
    {5, "LABEL", "work", 0, 0, Shape::Label, false, ""},
    {6, "ADR", "work", 0, 5, Shape::Component, true, "WORK"},
    {7, "ADR", "work", 0, 3, Shape::Component, true, "WORK"},
    {8, "ADR", "work", 0, 2, Shape::Component, true, "WORK"},
    {9, "ADR", "work", 0, 4, Shape::Component, true, "WORK"},
    {10, "ADR", "work", 0, 6, Shape::Component, true, "WORK"},
    {11, "LABEL", "home", 0, 0, Shape::Label, false, ""},
    {12, "ADR", "home", 0, 5, Shape::Component, true, "HOME"},
    {13, "ADR", "home", 0, 3, Shape::Component, true, "HOME"},
    {14, "ADR", "home", 0, 2, Shape::Component, true, "HOME"},
    {15, "ADR", "home", 0, 4, Shape::Component, true, "HOME"},
    {16, "ADR", "home", 0, 6, Shape::Component, true, "HOME"},
    {17, "LABEL", "x-other", 0, 0, Shape::Label, false, ""},
    {18, "ADR", "x-other", 0, 5, Shape::Component, true, "x-other"},
    {19, "ADR", "x-other", 0, 3, Shape::Component, true, "x-other"},
    {20, "ADR", "x-other", 0, 2, Shape::Component, true, "x-other"},
    {21, "ADR", "x-other", 0, 4, Shape::Component, true, "x-other"},
    {22, "ADR", "x-other", 0, 6, Shape::Component, true, "x-other"},
    {23, "LABEL", "postal", 0, 0, Shape::Label, false, ""},
    {24, "ADR", "postal", 0, 5, Shape::Component, false, "POSTAL"},
    {25, "ADR", "postal", 0, 3, Shape::Component, false, "POSTAL"},
    {26, "ADR", "postal", 0, 2, Shape::Component, false, "POSTAL"},
    {27, "ADR", "postal", 0, 4, Shape::Component, false, "POSTAL"},
    {28, "ADR", "postal", 0, 6, Shape::Component, false, "POSTAL"},
    {29, "TEL", "x-assistant", 0, 0, Shape::Text, true, "x-assistant"},
    {30, "TEL", "work", 0, 0, Shape::Text, true, "WORK,VOICE"},
    {31, "TEL", "work", 1, 0, Shape::Text, true, "WORK,VOICE"},
    {32, "TEL", "work-fax", 0, 0, Shape::Text, true, "WORK,FAX"},
    {33, "TEL", "x-callback", 0, 0, Shape::Text, true, "x-callback"},
    {34, "TEL", "car", 0, 0, Shape::Text, true, "CAR"},
    {35, "TEL", "x-company", 0, 0, Shape::Text, true, "x-company"},
    {36, "TEL", "home", 0, 0, Shape::Text, true, "HOME,VOICE"},
    {37, "TEL", "home", 1, 0, Shape::Text, true, "HOME,VOICE"},
    {38, "TEL", "home-fax", 0, 0, Shape::Text, true, "HOME,FAX"},
    {39, "TEL", "isdn", 0, 0, Shape::Text, true, "ISDN"},
    {40, "TEL", "cell", 0, 0, Shape::Text, true, "CELL"},
    {41, "TEL", "x-other", 0, 0, Shape::Text, true, "x-other"},
    {42, "TEL", "fax", 0, 0, Shape::Text, true, "FAX"},
    {43, "TEL", "pager", 0, 0, Shape::Text, true, "PAGER"},
    {44, "TEL", "x-primary", 0, 0, Shape::Text, true, "x-primary"},
    {45, "TEL", "x-radio", 0, 0, Shape::Text, true, "x-radio"},
    {46, "TEL", "x-telex", 0, 0, Shape::Text, true, "x-telex"},
    {47, "TEL", "x-ttytdd", 0, 0, Shape::Text, true, "x-ttytdd"},
    {48, "EMAIL", "", 0, 0, Shape::Text, true, "INTERNET"},
    {49, "EMAIL", "", 1, 0, Shape::Text, true, "INTERNET"},
    {50, "EMAIL", "", 2, 0, Shape::Text, true, "INTERNET"},
    {51, "URL", "work", 0, 0, Shape::Text, true, "WORK"},
    {52, "SORT-STRING", "", 0, 0, Shape::Text, true, ""},
    {53, "CATEGORIES", "", 0, 0, Shape::List, true, ""},
    {54, "TITLE", "", 0, 0, Shape::Text, true, ""},
    {55, "REV", "", 0, 0, Shape::Text, false, ""},
    {56, "X-VELTRAX", "", 0, 0, Shape::Text, false, ""},
    {57, "X-VELTRAX2", "", 0, 0, Shape::Text, false, ""},
    {58, "X-VELTRAX3", "", 0, 0, Shape::Text, false, ""},
    {59, "X-VELTRAX4", "", 0, 0, Shape::Text, false, ""},
    {60, "X-VELTRAX5", "", 0, 0, Shape::Text, false, ""},
    {61, "X-VELTRAX6", "", 0, 0, Shape::Text, false, ""},
    {62, "X-VELTRAX7", "", 0, 0, Shape::Text, false, ""},
    {63, "X-VELTRAX8", "", 0, 0, Shape::Text, false, ""},
    {64, "X-PHONETIC-FIRST-NAME", "", 0, 0, Shape::Text, true, ""},
    {65, "X-PHONETIC-LAST-NAME", "", 0, 0, Shape::Text, true, ""},
    {66, "X-PHONETIC-ORG", "", 0, 0, Shape::Text, true, ""},
    {67, "BDAY", "", 0, 0, Shape::Date, true, ""},
    {68, "NOTE", "", 0, 0, Shape::Text, true, ""},
    {69, "N", "", 0, 4, Shape::Component, true, ""},
    {70, "N", "", 0, 3, Shape::Component, true, ""},
    {71, "X-ANNIVERSARY", "", 0, 0, Shape::Date, true, ""},
    {72, "N", "", 0, 2, Shape::Component, true, ""},
    {73, "URL", "home", 0, 0, Shape::Text, true, "HOME"},
    {74, "PHOTO", "", 0, 0, Shape::Photo, true, ""},
};
// Code below takes a field number as an index into kRules, so entry i has to be the rule of field
// i. The size is one less than kPcFieldCount because the last field, 75, has no rule.
constexpr bool rulesInFieldOrder()
{
    for (std::size_t i = 0; i < std::size(kRules); ++i) {
        if (kRules[i].field != int(i))
            return false;
    }
    return std::size(kRules) == kPcFieldCount - 1;
}
static_assert(rulesInFieldOrder(), "one rule per field 0..74, in field order");

// 16777216 bytes, compared with the file's size before a buffer of that size is made.
constexpr std::size_t kMaxPictureBytes = 16u << 20;

// Other names a property goes by in cards of other writers; read, and
// changed in place when the card has them.
bool sameProperty(const FieldRule& rule, const std::string& name)
{
    if (name == rule.property)
        return true;
    if (std::strcmp(rule.property, "X-ANNIVERSARY") == 0)
        return name == "ANNIVERSARY" || name == "X-EVOLUTION-ANNIVERSARY";
    return false;
}

// The telephone class of a TEL: which PC field kind it stands for.
std::string telClass(const VCardProperty& p)
{
    const auto has = [&](const char* type) { return p.hasType(type); };
    // Fax is tested before work and home: a TEL with both WORK and FAX is the work fax, and must
    // not take the place of a work voice number in field 30 or 31.
    if (has("fax"))
        return has("work") ? "work-fax" : has("home") ? "home-fax" : "fax";
    // These also win over work and home, and their order settles a number with two of them: CELL
    // and WORK gives "cell", PAGER and CELL gives "pager".
    for (const char* type : {"pager", "cell", "car", "isdn", "x-assistant", "x-callback", "x-company", "x-primary",
             "x-radio", "x-telex", "x-ttytdd"}) {
        if (has(type))
            return type;
    }
    if (has("textphone"))
        return "x-ttytdd";
    if (has("work"))
        return "work";
    if (has("home"))
        return "home";
    // Untyped, voice only, or a label of the writer's own.
    return "x-other";
}

// An empty key takes each property of the name. A TEL goes by its single class, so it fits one key
// only, while an ADR with two types can match the rules of both.
bool matches(const FieldRule& rule, const VCardProperty& p)
{
    if (!sameProperty(rule, p.name))
        return false;
    const std::string_view key = rule.key;
    if (key.empty())
        return true;
    if (p.name == "TEL")
        return telClass(p) == key;
    // Whatever is not a work link goes to the home rule, so a URL without a type shows up in field
    // 73.
    if (p.name == "URL")
        return key == "work" ? p.hasType("work") : !p.hasType("work");
    return p.hasType(key);
}

// Index of the rule's property in the card, -1 when it has none.
int findIndex(const FieldRule& rule, const std::vector<VCardProperty>& properties)
{
    // Counts matches only, since && skips the increment for the rest. For field 31, ordinal 1, the
    // first work number raises seen to 1 and the second is returned.
    int seen = 0;
    for (std::size_t i = 0; i < properties.size(); ++i) {
        if (matches(rule, properties[i]) && seen++ == rule.ordinal)
            return int(i);
    }
    return -1;
}

std::string textOf(const VCardProperty& p)
{
    std::string text = p.text();
    // 4.0 writes telephone numbers as tel: links.
    if (p.name == "TEL" && text.size() > 4 && std::equal(text.begin(), text.begin() + 4, "tel:"))
        text.erase(0, 4);
    return text;
}

// Run before std::stoi, which would accept a sign or leading space and throws on text without a
// number.
bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool validDate(int year, int month, int day)
{
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    // February is listed with 29 days, and the last line takes the 29th away outside leap years:
    // 2000 passes, 1900 does not.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > kDays[month - 1])
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month != 2 || day <= 28 || leap;
}

std::string formatDate(int year, int month, int day)
{
    char text[48];
    // Zero padding to a fixed width makes text order the same as date order, which cardDate uses
    // when it compares with "4501-01-01".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

// A date of the field rule: "YYYY-MM-DD" (10 characters, month at 5) or
// "YYYYMMDD" (8, month at 4). Nothing for any other text, an invalid date
// or the no-date value itself.
std::optional<std::string> fieldDate(std::string_view text)
{
    std::string_view year, month, day;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        year = text.substr(0, 4);
        month = text.substr(5, 2);
        day = text.substr(8, 2);
    } else if (text.size() == 8) {
        year = text.substr(0, 4);
        month = text.substr(4, 2);
        day = text.substr(6, 2);
    } else {
        return std::nullopt;
    }
    if (!isDigits(year) || !isDigits(month) || !isDigits(day))
        return std::nullopt;
    const int y = std::stoi(std::string(year)), m = std::stoi(std::string(month)), d = std::stoi(std::string(day));
    if (!validDate(y, m, d) || (y == 4501 && m == 1 && d == 1))
        return std::nullopt;
    return formatDate(y, m, d);
}

// A date as vCards hold it: the field forms above, with a time after 'T';
// a date without year (4.0 "--MMDD") or a text is no date here.
std::optional<std::string> cardDate(const VCardProperty& p)
{
    std::string text = p.text();
    // "19800229T120000Z" is cut to "19800229", which fieldDate turns into "1980-02-29".
    const std::size_t t = text.find('T');
    if (t != std::string::npos)
        text.resize(t);
    const std::optional<std::string> date = fieldDate(text);
    // fieldDate has already refused the no-date value itself; this drops the dates after it.
    if (!date || *date > "4501-01-01")
        return std::nullopt;
    return date;
}

std::u16string utf16(std::string_view text)
{
    return compat::utf8ToUtf16(text);
}

// A text as the record holds it once read: a card in another character set
// than UTF-8 reads with replacement characters, and must still compare as
// unchanged, or writing the record back would spoil it.
std::string asRead(const std::string& text)
{
    return compat::utf16ToUtf8(compat::utf8ToUtf16(text));
}

// Puts the post office box, extended address and street on lines of their own, then postal code
// and locality together, then region and country. Empty or absent parts leave no blank line: code
// "12345" with locality "Town" gives "12345 Town", and the locality alone gives "Town".
std::string labelFromAddress(const std::vector<std::string>& c)
{
    const auto part = [&](std::size_t i) { return i < c.size() ? c[i] : std::string(); };
    std::vector<std::string> lines;
    for (const std::size_t i : {std::size_t(0), std::size_t(1), std::size_t(2)}) {
        if (!part(i).empty())
            lines.push_back(part(i));
    }
    std::string town = part(5);
    if (!part(3).empty())
        town += (town.empty() ? "" : " ") + part(3);
    if (!town.empty())
        lines.push_back(town);
    for (const std::size_t i : {std::size_t(4), std::size_t(6)}) {
        if (!part(i).empty())
            lines.push_back(part(i));
    }
    std::string label;
    for (const auto& line : lines) {
        if (!label.empty())
            label += '\n';
        label += line;
    }
    return label;
}

// Null for a number without a rule, such as 75 or a negative one.
const FieldRule* ruleOf(int field)
{
    for (const auto& rule : kRules) {
        if (rule.field == field)
            return &rule;
    }
    return nullptr;
}

// Renders one field as the record shows it. writeContactFields calls this again to find out
// whether a field was changed, so a new form here also changes what counts as an edit.
std::string readField(const FieldRule& rule, const std::vector<VCardProperty>& properties)
{
    const int index = findIndex(rule, properties);
    const VCardProperty* p = index >= 0 ? &properties[std::size_t(index)] : nullptr;
    switch (rule.shape) {
    case Shape::Text:
        return p ? textOf(*p) : std::string();
    case Shape::Component: {
        if (!p)
            return {};
        const auto c = p->components();
        // Cards may leave off trailing components, so a short list reads as empty text.
        return std::size_t(rule.component) < c.size() ? c[std::size_t(rule.component)] : std::string();
    }
    case Shape::List: {
        std::string joined;
        if (p) {
            for (const auto& item : p->listItems()) {
                if (item.empty())
                    continue;
                if (!joined.empty())
                    joined += ',';
                joined += item;
            }
        }
        return joined;
    }
    case Shape::Date: {
        const auto date = p ? cardDate(*p) : std::nullopt;
        // The record has a text of its own for a missing date, so a date field is not left empty.
        return date ? *date : compat::utf16ToUtf8(kNoDateText);
    }
    case Shape::Label: {
        if (p)
            return p->text();
        // A temporary rule with the same type finds the ADR that belongs to the missing LABEL. Its
        // component index plays no part, because findIndex does not look at it.
        const FieldRule adr{rule.field, "ADR", rule.key, 0, 0, Shape::Component, false, ""};
        const int a = findIndex(adr, properties);
        return a >= 0 ? labelFromAddress(properties[std::size_t(a)].components()) : std::string();
    }
    // Needs the entry id and a folder, so readContactFields does it instead.
    case Shape::Photo:
        return {};
    }
    return {};
}

// Spares a rewrite when the picture file is already right. Any trouble, a missing file included,
// gives false, and the caller then simply writes the file.
bool sameFileBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO, before fstat can tell what the name stands
    // for; O_NOFOLLOW refuses a link at the name.
    compat::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st
    { };
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) != bytes.size())
        return false;
    std::vector<std::uint8_t> old(bytes.size());
    std::size_t got = 0;
    while (got < old.size()) {
        const ssize_t n = ::read(fd.get(), old.data() + got, old.size() - got);
        // 0 means that the file got shorter after fstat, so it cannot be equal.
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        got += std::size_t(n);
    }
    return old == bytes;
}

// Goes by the leading bytes, not by a file name or a TYPE parameter. The size tests come first so
// that a short buffer is not read past its end. Null also serves as the answer "not a picture".
const char* pictureType(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return "JPEG";
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
        return "PNG";
    if (bytes.size() >= 6
        && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0))
        return "GIF";
    return nullptr;
}

// The picture a field 74 path names: a regular file (not through a link at
// its name), within the size cap, that is a JPEG, PNG or GIF picture. Only
// pictures go into a card, whatever the path names.
std::optional<std::vector<std::uint8_t>> loadPicture(const fs::path& path, std::string* why)
{
    compat::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st
    { };
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        if (why)
            *why = "cannot read the picture " + path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // The size is used only for a regular file, and the cap is applied before the buffer below is
    // allocated.
    if (!S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > kMaxPictureBytes) {
        if (why)
            *why = "cannot use the picture " + path.string() + ": not a file of a picture's size";
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(std::size_t(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    // Without this cut, a file that got shorter after fstat would leave zero bytes at the end of
    // the picture.
    bytes.resize(got);
    if (!pictureType(bytes)) {
        if (why)
            *why = "cannot use the picture " + path.string() + ": not a JPEG, PNG or GIF picture";
        return std::nullopt;
    }
    return bytes;
}

// A text in the Latin character set a property names (ISO-8859-1 or
// windows-1252) as UTF-8; nothing for any other set, UTF-8 and US-ASCII
// included, whose texts are taken as they are.
std::optional<std::string> latinAsUtf8(const VCardProperty& p, std::string_view text)
{
    // windows-1252 at 0x80..0x9F; its five unassigned bytes stay C1 controls.
    static constexpr char16_t kWindows1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    const auto values = p.paramValues("CHARSET");
    if (values.empty())
        return std::nullopt;
    // Only the first CHARSET value counts, and it is compared in lower case.
    std::string charset = values.front();
    for (char& c : charset)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const bool windows = charset == "windows-1252" || charset == "cp1252";
    if (!windows && charset != "iso-8859-1" && charset != "latin1")
        return std::nullopt;
    std::u16string wide;
    wide.reserve(text.size());
    for (const char c : text) {
        // char may be signed: without the cast, byte 0xE9 would turn negative, fail the range test
        // and widen to 0xFFE9.
        const auto byte = static_cast<unsigned char>(c);
        // Outside 0x80..0x9F a Latin byte equals its code point, so 0xE9 becomes U+00E9 in both
        // sets. Byte 0x80 is entry 0 of the table, U+20AC, for windows-1252 and stays U+0080 for
        // ISO-8859-1.
        wide += windows && byte >= 0x80 && byte < 0xA0 ? kWindows1252[byte - 0x80] : char16_t(byte);
    }
    return compat::utf16ToUtf8(wide);
}

// A property changed in place keeps its group and parameters, less those
// that spoke of the old value's form.
void setValue(VCardProperty& p, std::string value)
{
    // The new value is UTF-8 in its escaped form, so a CHARSET or ENCODING left behind would make
    // readers decode it wrongly. TYPE stays, and so the property still matches its rule.
    std::erase_if(p.params, [](const VCardParam& param) {
        return param.name == "VALUE" || param.name == "ENCODING" || param.name == "CHARSET";
    });
    p.value = std::move(value);
    p.line.clear();
}

VCardProperty newProperty(const FieldRule& rule, std::string value)
{
    VCardProperty p;
    p.name = rule.property;
    p.value = std::move(value);
    // "WORK,VOICE" is taken apart at the comma and gives two TYPE parameters; an empty list gives
    // none.
    std::string_view types = rule.newTypes;
    while (!types.empty()) {
        const std::size_t comma = types.find(',');
        addVCardParam(p, "TYPE", types.substr(0, comma));
        types = comma == std::string_view::npos ? std::string_view() : types.substr(comma + 1);
    }
    return p;
}

std::string joinStructured(const std::vector<std::string>& components)
{
    // The name "X" is thrown away: only the encoded value is wanted, in the same form that
    // vcardStructured gives a whole property.
    return vcardStructured("X", components).value;
}

// The indexes follow the order of N, family first, so they are visited as 3, 1, 2, 0, 4. Prefix
// "Dr", given "A" and family "B" give "Dr A B"; empty parts leave no double space.
std::string composedName(const std::vector<std::string>& n)
{
    // prefix given additional family suffix
    std::string name;
    for (const std::size_t i : {std::size_t(3), std::size_t(1), std::size_t(2), std::size_t(0), std::size_t(4)}) {
        if (i < n.size() && !n[i].empty()) {
            if (!name.empty())
                name += ' ';
            name += n[i];
        }
    }
    return name;
}

} // namespace

bool isReadOnlyPcField(int field)
{
    // Field 75 has no rule, and neither has a number outside the table; both count as read-only.
    if (field == 75)
        return true;
    const FieldRule* rule = ruleOf(field);
    return !rule || !rule->writable;
}

// Goes through the whole array because the last element of a number wins, as in
// writeContactFields. The pointer refers into fields, so it holds only while the array is not
// changed; null means the number is absent.
const std::u16string* findPcField(const CPcFieldArray& fields, int field)
{
    const std::u16string* found = nullptr;
    for (const auto& f : fields) {
        if (f.nField == field)
            found = &f.strValue;
    }
    return found;
}

bool readContactFields(
    const VCard& card, std::string_view entryId, const fs::path& pictureFolder, CPcFieldArray& fields, std::string* why)
{
    // Each field is present and sits at its own index, even when the card has nothing for it. The
    // assignments below rely on that.
    fields.assign(kPcFieldCount, PC_FIELD{});
    for (int i = 0; i < kPcFieldCount; ++i)
        fields[std::size_t(i)].nField = i;
    for (const auto& rule : kRules) {
        if (rule.shape != Shape::Photo)
            fields[std::size_t(rule.field)].strValue = utf16(readField(rule, card.properties));
    }

    std::optional<std::vector<std::uint8_t>> picture;
    for (const auto& p : card.properties) {
        // Assigns inside the test: the first PHOTO with inline bytes of a known picture format
        // ends the loop. The reset drops bytes that failed the format test, so after the loop
        // picture is set only if one was found.
        if (p.name == "PHOTO" && (picture = p.binary()) && pictureType(*picture))
            break;
        picture.reset();
    }
    // The entry id becomes part of a file name, so it has to pass isPlainItemId first. Having no
    // picture or no folder is no failure; the field just stays empty.
    if (!picture || !isPlainItemId(entryId) || pictureFolder.empty())
        return true;
    // Ends in .jpg for PNG and GIF pictures too, as the bytes are stored unconverted.
    const std::string name = std::string(entryId) + ".jpg";
    const fs::path file = pictureFolder / name;
    // On a failed write the text fields are already filled, but the picture field stays empty and
    // the caller gets false.
    if (!sameFileBytes(file, *picture) && !compat::replaceFileContents(file, *picture, why))
        return false;
    fields[kPcPicture].strValue = utf16(name);
    return true;
}

// Changes the card to match the fields the record holds. The only failure is a picture that cannot
// be loaded, and it comes before the first change, so after false the card is as it was.
bool writeContactFields(const CPcFieldArray& fields, VCard& card, std::string* why)
{
    // The record's fields, the last element of a number winning.
    std::map<int, std::string> record;
    for (const auto& f : fields) {
        // Numbers outside the range are dropped, and a later element overwrites an earlier one.
        if (f.nField >= 0 && f.nField < kPcFieldCount)
            record[f.nField] = compat::utf16ToUtf8(f.strValue);
    }
    // A field that is absent leaves the card alone, while one held as empty text clears its value.
    // Ask this before using record[...], because operator[] would insert the missing number and
    // make it look held.
    const auto holds = [&](int field) { return record.count(field) != 0; };

    // The picture first: a path that cannot be used changes nothing.
    std::optional<std::vector<std::uint8_t>> picture;
    bool removePicture = false;
    // An absent picture field and an empty one both leave the card's pictures alone.
    if (holds(kPcPicture) && !record[kPcPicture].empty()) {
        const std::string& value = record[kPcPicture];
        if (value.find('/') != std::string::npos) {
            picture = loadPicture(value, why);
            if (!picture)
                return false;
        } else {
            removePicture = true;
        }
    }

    std::vector<VCardProperty>& props = card.properties;
    // Marks instead of erasing, so indexes stay good until the rebuild. Later rules also still
    // count a marked property: with the first work number removed, the second remains ordinal 1
    // and field 31 still finds it in this run.
    std::vector<bool> removed(props.size(), false);
    // Kept apart from props, because growing that vector would break the existing pointers and
    // findIndex would begin to count the new properties.
    std::vector<VCardProperty> added;

    // Rules that share a property (N, one ADR, ...) are written together.
    std::vector<const FieldRule*> done;
    bool nameChanged = false;
    for (const auto& rule : kRules) {
        // FN depends on the outcome for N, and the picture on all PHOTO properties, so both have
        // their own step after the loop.
        if (!rule.writable || rule.field == kPcFullName || rule.shape == Shape::Photo)
            continue;
        if (std::find(done.begin(), done.end(), &rule) != done.end())
            continue;
        std::vector<const FieldRule*> group;
        // The members need not be neighbours in the table: the N group is fields 0, 1, 69, 70 and
        // 72. Entering the whole group in done keeps its later members from starting it again.
        for (const auto& other : kRules) {
            if (other.writable && std::strcmp(other.property, rule.property) == 0
                && std::strcmp(other.key, rule.key) == 0 && other.ordinal == rule.ordinal)
                group.push_back(&other);
        }
        done.insert(done.end(), group.begin(), group.end());
        if (std::none_of(group.begin(), group.end(), [&](const FieldRule* r) { return holds(r->field); }))
            continue;

        const int index = findIndex(rule, props);
        VCardProperty* existing = index >= 0 ? &props[std::size_t(index)] : nullptr;

        if (rule.shape == Shape::Component) {
            std::vector<std::string> components = existing ? existing->components() : std::vector<std::string>();
            // Pads to the full count, so that each component index of the rules is in range: 1 for
            // ORG, 5 for N, 7 for ADR. A longer list keeps its tail, so an ORG with departments
            // does not lose them when the company name changes.
            const std::size_t size = rule.property == std::string_view("ORG") ? 1
                : rule.property == std::string_view("N")                      ? 5
                                                                              : 7;
            if (components.size() < size)
                components.resize(size);
            bool changed = !existing;
            std::vector<bool> replaced(components.size(), false);
            for (const FieldRule* r : group) {
                std::string& component = components[std::size_t(r->component)];
                // Compares with the text as the record would have shown it, not with the card's
                // raw bytes. A part that reads the same is left as it is.
                if (holds(r->field) && asRead(component) != record[r->field]) {
                    component = record[r->field];
                    replaced[std::size_t(r->component)] = true;
                    changed = true;
                }
            }
            if (!changed)
                continue;
            // The property goes without its CHARSET: the parts it keeps are
            // written in UTF-8, or they would be bytes of another set.
            for (std::size_t i = 0; existing && i < components.size(); ++i) {
                // A replaced part came from the record and is UTF-8 already; converting it again
                // as Latin text would garble it.
                if (!replaced[i]) {
                    if (auto text = latinAsUtf8(*existing, components[i]))
                        components[i] = std::move(*text);
                }
            }
            const bool empty
                = std::all_of(components.begin(), components.end(), [](const auto& c) { return c.empty(); });
            if (rule.property == std::string_view("N"))
                nameChanged = true;
            if (rule.property == std::string_view("ADR")) {
                // The formatted address would no longer match.
                const FieldRule label{0, "LABEL", rule.key, 0, 0, Shape::Label, false, ""};
                // Once no LABEL of this type is left, readField makes the formatted address from
                // the new ADR.
                const int l = findIndex(label, props);
                if (l >= 0)
                    removed[std::size_t(l)] = true;
            }
            // An ORG or ADR with nothing left goes away whole. N stays even when empty, since the
            // card has to have one.
            if (empty && rule.property != std::string_view("N")) {
                if (existing)
                    removed[std::size_t(index)] = true;
                continue;
            }
            if (existing)
                setValue(*existing, joinStructured(components));
            else
                added.push_back(newProperty(rule, joinStructured(components)));
            continue;
        }

        // One field, one property.
        const std::string& value = record[rule.field];
        // These shapes have one rule to a group, so the group test above has already shown that
        // this field is held.
        const std::string current = existing ? readField(rule, props) : std::string();
        std::string wanted = value;
        std::string encoded;
        if (rule.shape == Shape::Date) {
            // A text that is no valid date counts as no date, so it removes the property just as
            // the no-date text does.
            const auto date = fieldDate(value);
            wanted = date ? *date : compat::utf16ToUtf8(kNoDateText);
            // A card without a date reads as the no-date text.
            if (wanted == readField(rule, props))
                continue;
            if (!date) {
                if (existing)
                    removed[std::size_t(index)] = true;
                continue;
            }
            encoded = *date;
        } else if (rule.shape == Shape::List) {
            std::vector<std::string> items;
            std::size_t start = 0;
            // Running while start equals the size is harmless: it adds one empty item, which is
            // dropped. Without a comma, min() turns npos into the size, and the next start ends
            // the loop. "a, b,,c" gives a, b and c.
            while (start <= value.size()) {
                const std::size_t comma = std::min(value.find(',', start), value.size());
                std::string item = value.substr(start, comma - start);
                while (!item.empty() && item.front() == ' ')
                    item.erase(0, 1);
                while (!item.empty() && item.back() == ' ')
                    item.pop_back();
                if (!item.empty())
                    items.push_back(item);
                start = comma + 1;
            }
            if (existing && asRead(current) == value)
                continue;
            // wanted only decides between writing and removing here. A text of commas and spaces
            // has no items, so the property goes.
            wanted = items.empty() ? std::string() : value;
            encoded = vcardList("X", items).value;
        } else {
            if (existing && asRead(current) == value)
                continue;
            encoded = escapeVCardText(value);
        }
        // A cleared field takes its property out of the card, and one that was not there is not
        // added.
        if (wanted.empty()) {
            if (existing)
                removed[std::size_t(index)] = true;
            continue;
        }
        // The existing property keeps its own types: a work number marked WORK alone does not gain
        // VOICE, which only a new one gets.
        if (existing)
            setValue(*existing, encoded);
        else
            added.push_back(newProperty(rule, encoded));
    }

    // FN: from field 3 only when the record holds no first or last name;
    // else made from the name parts when they changed or FN is missing.
    {
        const FieldRule& fnRule = kRules[kPcFullName];
        const int index = findIndex(fnRule, props);
        VCardProperty* fn = index >= 0 ? &props[std::size_t(index)] : nullptr;
        std::vector<std::string> n;
        // An N made in this run is still in added, so that list is searched first. An N changed in
        // place already has its new value in props.
        for (const auto& p : added) {
            if (p.name == "N")
                n = p.components();
        }
        for (std::size_t i = 0; i < props.size() && n.empty(); ++i) {
            if (props[i].name == "N")
                n = props[i].components();
        }
        std::optional<std::string> wanted;
        if (holds(kPcFullName) && !holds(kPcFirstName) && !holds(kPcLastName)) {
            // An emptied full name falls back to the name parts instead of clearing FN.
            wanted = record[kPcFullName].empty() ? composedName(n) : record[kPcFullName];
        } else if (nameChanged || !fn) {
            wanted = composedName(n);
            if (wanted->empty() && fn)
                wanted.reset(); // nothing better to put there
        }
        // An FN that already reads as wanted is not touched and keeps its parameters, CHARSET
        // among them.
        if (wanted && !(fn && asRead(fn->text()) == *wanted)) {
            if (fn)
                setValue(*fn, escapeVCardText(*wanted));
            else
                added.push_back(vcardText("FN", *wanted));
        }
    }

    if (picture || removePicture) {
        bool same = false;
        // With a new picture, the first PHOTO holding the same bytes stays and the others are
        // marked, so the card ends up with one. Without a new picture each PHOTO is marked.
        for (std::size_t i = 0; i < props.size(); ++i) {
            if (props[i].name != "PHOTO")
                continue;
            if (picture && !same && props[i].binary() == picture)
                same = true; // the card holds it already
            else
                removed[i] = true;
        }
        // pictureType cannot be null here, because loadPicture accepts only bytes that pass the
        // same test.
        if (picture && !same)
            added.push_back(vcardBinary("PHOTO", pictureType(*picture), *picture));
    }

    // Survivors keep the card's order and the new properties follow. The elements of props are
    // moved from, so props is unusable until kept replaces it below.
    std::vector<VCardProperty> kept;
    kept.reserve(props.size() + added.size() + 1);
    for (std::size_t i = 0; i < props.size(); ++i) {
        if (!removed[i])
            kept.push_back(std::move(props[i]));
    }
    for (auto& p : added)
        kept.push_back(std::move(p));
    // A 3.0 card must have N.
    if (std::none_of(kept.begin(), kept.end(), [](const VCardProperty& p) { return p.name == "N"; }))
        kept.push_back(vcardStructured("N", {"", "", "", "", ""}));
    // Reached when there was no FN to keep and none was added; the empty one still gives the card
    // the property.
    if (std::none_of(kept.begin(), kept.end(), [](const VCardProperty& p) { return p.name == "FN"; }))
        kept.push_back(vcardText("FN", ""));
    props = std::move(kept);
    return true;
}

} // namespace compat::pim
