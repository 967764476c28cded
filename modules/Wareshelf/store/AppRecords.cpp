/*
 * Turns records, sync table entries and name lists into flat text and back. Writers go through
 * appendField and digits, readers through readNumber, readLength and readText, which move a shared
 * position forward only over what they accepted. Field order is the format: nothing in a value
 * names its fields, so encoder and decoder must change together. DecodeRecord also accepts values
 * that end early at a field boundary.
 */
#include "modules/Wareshelf/store/AppRecords.h"

#include <charconv>
#include <limits>

namespace wareshelf {

namespace {

// A cut that would split a surrogate pair keeps the whole pair out.
std::u16string_view fieldText(const std::u16string& text)
{
    // With 10000 characters the cut falls at 9999, or at 9998 when the character before the cut is
    // the first half of a surrogate pair.
    std::size_t length = std::min(text.size(), kMaxFieldChars);
    if (length < text.size() && length > 0 && text[length - 1] >= 0xD800 && text[length - 1] < 0xDC00)
        --length;
    return std::u16string_view(text).substr(0, length);
}

std::u16string digits(long long value, int width)
{
    // The sign counts towards the width: 7 in width 4 gives "0007" and -5 gives "-005". A number
    // longer than the width is not cut, so callers with a fixed width must keep the value in
    // range.
    std::string text = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(text.size()) < width - (value < 0 ? 1 : 0))
        text.insert(0, static_cast<std::size_t>(width - (value < 0 ? 1 : 0)) - text.size(), '0');
    if (value < 0)
        text.insert(0, 1, '-');
    return std::u16string(text.begin(), text.end());
}

void appendField(std::u16string& out, const std::u16string& text)
{
    // The length is taken after the cut, so it matches the text that follows and stays within four
    // digits: "a.b" becomes "0003a.b".
    const std::u16string_view cut = fieldText(text);
    out += digits(static_cast<long long>(cut.size()), 4);
    out += cut;
}

// Reads the decimal number (an optional '-' then digits only) of the count
// characters at pos; false when they are not one or do not fit.
bool readNumber(std::u16string_view value, std::size_t& pos, std::size_t count, long long& out)
{
    // The order of the tests matters: pos is checked first so that the subtraction cannot wrap
    // around. On failure neither pos nor out changes.
    if (pos > value.size() || value.size() - pos < count || count == 0)
        return false;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t c = value[pos + i];
        if (!((c >= u'0' && c <= u'9') || (c == u'-' && i == 0)))
            return false;
        text += static_cast<char>(c);
    }
    long long number = 0;
    // The character test lets a lone '-' through, and from_chars rejects it, as it does a number
    // too large for long long.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    pos += count;
    out = number;
    return true;
}

bool readLength(std::u16string_view value, std::size_t& pos, std::size_t width, std::size_t& out)
{
    long long number = 0;
    if (!readNumber(value, pos, width, number) || number < 0)
        return false;
    out = static_cast<std::size_t>(number);
    return true;
}

bool readText(std::u16string_view value, std::size_t& pos, std::u16string& out)
{
    std::size_t length = 0;
    // Once the length is read, pos is at most value.size(), so the subtraction is sound. If the
    // text is too short, pos has already passed the length; callers give up on the value then.
    if (!readLength(value, pos, 4, length) || value.size() - pos < length)
        return false;
    out.assign(value.substr(pos, length));
    pos += length;
    return true;
}

bool readFlag(std::u16string_view value, std::size_t& pos, std::uint8_t& out)
{
    long long digit = 0;
    if (!readNumber(value, pos, 1, digit))
        return false;
    // Digits 2 to 9 also read as 1, so the flag is only ever 0 or 1.
    out = digit > 0 ? 1 : 0;
    return true;
}

bool isInt32(long long value)
{
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

} // namespace

void CAppRecord::SetIcon(std::vector<unsigned char> bytes)
{
    // The size is taken from the member after the move, since bytes no longer holds the icon by
    // then.
    m_pIcon = std::move(bytes);
    m_nIconSize = static_cast<std::int32_t>(m_pIcon.size());
}

void CAppRecord::ClearIcon()
{
    m_pIcon.clear();
    m_nIconSize = 0;
}

CSyncTableEntry* CSyncTable::Find(const std::u16string& package) const
{
    // The key is lowered once, outside the loop. The pointer returned belongs to the table and
    // stays good while entries are added, because each entry has its own allocation; it ends with
    // RemoveAt or Clear.
    const std::u16string key = AsciiLower(package);
    for (const auto& entry : m_entries) {
        if (entry && AsciiLower(entry->m_strPackage) == key)
            return entry.get();
    }
    return nullptr;
}

CSyncTableEntry* CSyncTable::Add(std::unique_ptr<CSyncTableEntry> entry)
{
    m_entries.push_back(std::move(entry));
    return m_entries.back().get();
}

void CSyncTable::RemoveAt(std::size_t index)
{
    if (index < m_entries.size())
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

std::u16string AsciiLower(std::u16string text)
{
    // Only A to Z change, whatever the locale, so keys compare the same on every PC.
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return text;
}

std::u16string EncodeRecord(const CAppRecord& record)
{
    // The package is not written, as it is the item's key in the store. The path is lower-cased
    // here, which is why FindStoredFile has to match names without case.
    std::u16string out;
    appendField(out, AsciiLower(record.m_strApkPath));
    appendField(out, record.m_strVersionName);
    appendField(out, record.m_strLabel);
    // The icon size is written as a text field: 5120 becomes "00045120".
    appendField(out, digits(record.m_nIconSize, 1));
    appendField(out, record.m_strDescription);
    out += record.m_bAskDetails ? u'1' : u'0';
    // The version code has a twelve-digit length instead of the usual four: 42 becomes
    // "000000000002" and then "42". DecodeRecord reads the same width.
    const std::u16string code = digits(record.m_nVersionCode, 1);
    out += digits(static_cast<long long>(code.size()), 12);
    out += code;
    out += record.m_bOnMemoryCard ? u'1' : u'0';
    return out;
}

bool DecodeRecord(const std::u16string& text, CAppRecord& record)
{
    const std::u16string_view value(text);
    std::size_t pos = 0;
    // Fields are written straight into record, so a failure leaves those read so far filled in.
    // Fields that a shorter value lacks keep what the caller had there.
    std::u16string iconSize;
    if (!readText(value, pos, record.m_strApkPath) || !readText(value, pos, record.m_strVersionName)
        || !readText(value, pos, record.m_strLabel) || !readText(value, pos, iconSize))
        return false;
    long long size = 0;
    std::size_t sizePos = 0;
    // The whole field must be one number; an empty field fails because readNumber refuses a count
    // of 0. The range is checked before narrowing to 32 bits.
    if (!readNumber(iconSize, sizePos, iconSize.size(), size) || size < 0 || !isInt32(size))
        return false;
    record.m_nIconSize = static_cast<std::int32_t>(size);
    // Older values end here or after any later field.
    if (pos == value.size())
        return true;
    if (!readText(value, pos, record.m_strDescription))
        return false;
    if (pos == value.size())
        return true;
    if (!readFlag(value, pos, record.m_bAskDetails))
        return false;
    if (pos == value.size())
        return true;
    std::size_t codeLength = 0;
    long long code = 0;
    if (!readLength(value, pos, 12, codeLength) || !readNumber(value, pos, codeLength, code) || !isInt32(code))
        return false;
    record.m_nVersionCode = static_cast<std::int32_t>(code);
    if (pos == value.size())
        return true;
    return readFlag(value, pos, record.m_bOnMemoryCard);
}

std::u16string EncodeEntry(const CSyncTableEntry& entry)
{
    std::u16string out;
    appendField(out, entry.m_strPackage);
    appendField(out, entry.m_strVersionName);
    // Two characters hold every stored state; anything else has none.
    const std::int32_t state = entry.m_nState >= -9 && entry.m_nState <= 99 ? entry.m_nState : kStateNone;
    // Package "a.b", version "1.0" and state 1 give "0003a.b00031.001", 16 characters in all.
    out += digits(state, 2);
    return out;
}

std::optional<std::size_t> DecodeEntry(const std::u16string& text, std::size_t offset, CSyncTableEntry& entry)
{
    const std::u16string_view value(text);
    std::size_t pos = offset;
    long long packageLength = 0;
    // The package length is looked at through a copy of the position, so readText below can read
    // it again. A length of 0 is refused: an entry must have a package. On failure entry may be
    // partly filled.
    std::size_t probe = pos;
    if (!readNumber(value, probe, 4, packageLength) || packageLength < 1)
        return std::nullopt;
    long long state = 0;
    if (!readText(value, pos, entry.m_strPackage) || !readText(value, pos, entry.m_strVersionName)
        || !readNumber(value, pos, 2, state))
        return std::nullopt;
    entry.m_nState = static_cast<std::int32_t>(state);
    return pos - offset;
}

std::u16string EncodeSyncTable(const CSyncTable& table)
{
    std::u16string out;
    for (std::size_t i = 0; i < table.GetCount(); ++i) {
        if (const CSyncTableEntry* entry = table.GetAt(i))
            out += EncodeEntry(*entry);
    }
    return out;
}

void DecodeSyncTable(const std::u16string& value, CSyncTable& table)
{
    std::size_t pos = 0;
    while (pos < value.size()) {
        // Each entry is decoded apart and added only when whole. Without separators there is no
        // way to find the next entry after a bad one, so reading stops there and the earlier
        // entries stay. An entry that decodes uses at least 11 characters, so the loop always
        // moves on.
        auto entry = std::make_unique<CSyncTableEntry>();
        const auto used = DecodeEntry(value, pos, *entry);
        if (!used)
            return;
        pos += *used;
        table.Add(std::move(entry));
    }
}

std::u16string EncodeNameList(const std::vector<std::u16string>& names)
{
    // The count comes first in eight digits: the names "ab" and "c" give "000000020002ab0001c".
    std::u16string out = digits(static_cast<long long>(names.size()), 8);
    for (const std::u16string& name : names)
        appendField(out, name);
    return out;
}

bool DecodeNameList(const std::u16string& text, std::vector<std::u16string>& names)
{
    const std::u16string_view value(text);
    std::size_t pos = 0;
    std::size_t count = 0;
    if (!readLength(value, pos, 8, count))
        return false;
    // Names are gathered apart, so a failure leaves the caller's list as it was. No space is
    // reserved from count, as a damaged value could state millions; the first name that is not
    // there ends the loop.
    std::vector<std::u16string> read;
    for (std::size_t i = 0; i < count; ++i) {
        std::u16string name;
        if (!readText(value, pos, name))
            return false;
        read.push_back(std::move(name));
    }
    names = std::move(read);
    return true;
}

} // namespace wareshelf
