/*
 * Writes the sections of a backup as tagged elements and reads them back, checking lengths before
 * it follows them. Elements and records start with a tag and a length that counts its own head, so
 * a reader can cut out exactly that many bytes and hand them down. The put functions append to a
 * growing buffer; the record parsers return the bytes used, or nothing on damage, and parseBackup
 * walks from section to section. Tags, forms and element order are shared knowledge of both sides,
 * so writer and reader must change together. File contents stay views into the bytes given.
 */
#include "backup/format/BackupFormat.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Bytes.h"
#include "compat/win/TextCodec.h"
#include "datamodel/ContactInfoTypes.h"
#include "sdk/CxLogMsg.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>

namespace safekeep {

namespace {

// The cast keeps only the low 16 bits, so the caller has to hold the length to 0xFFFF.
void putLength16(Bytes& out, std::size_t value, bool big)
{
    if (big)
        compat::appendBe16(out, static_cast<std::uint16_t>(value));
    else
        compat::appendLe16(out, static_cast<std::uint16_t>(value));
}

void putLength32(Bytes& out, std::uint64_t value, bool big)
{
    if (big)
        compat::appendBe32(out, static_cast<std::uint32_t>(value));
    else
        compat::appendLe32(out, static_cast<std::uint32_t>(value));
}

// Low word first. There is no big-endian variant of this form, unlike the 16-bit and 32-bit ones.
void putLength64(Bytes& out, std::uint64_t value)
{
    compat::appendLe32(out, static_cast<std::uint32_t>(value));
    compat::appendLe32(out, static_cast<std::uint32_t>(value >> 32));
}

std::uint64_t getLe64(ByteSpan bytes, std::size_t at)
{
    // Both halves are widened before the shift, as shifting a 32-bit value by 32 is undefined. The
    // bytes 05 00 00 00 01 00 00 00 read as 0x100000005.
    return std::uint64_t{compat::getLe32(bytes, at)} | std::uint64_t{compat::getLe32(bytes, at + 4)} << 32;
}

std::uint32_t get32(ByteSpan bytes, std::size_t at, bool big)
{
    return big ? compat::getBe32(bytes, at) : compat::getLe32(bytes, at);
}

std::uint16_t get16(ByteSpan bytes, std::size_t at, bool big)
{
    return big ? compat::getBe16(bytes, at) : compat::getLe16(bytes, at);
}

void logCut(std::size_t from, std::size_t to)
{
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(u"Safekeep: a text of %d UTF-8 bytes was cut to %d\n", int(from), int(to));
}

// A record's head (tag and a 32-bit length) at the start of bytes; its
// length, checked against the span, or nothing.
std::optional<std::uint64_t> recordHead32(ByteSpan bytes, std::uint8_t tag, bool big = false)
{
    if (bytes.size() < kHead32 || bytes[0] != tag)
        return std::nullopt;
    const std::uint64_t length = get32(bytes, 1, big);
    // A length below the head would put the callers' start position beyond the record, and one
    // above the span would lead them past its end.
    if (length < kHead32 || length > bytes.size())
        return std::nullopt;
    return length;
}

// The 64-bit twin of recordHead32, little-endian only. The full length is compared before callers
// cast it to size_t, so a huge value is refused and not cut to a small one.
std::optional<std::uint64_t> recordHead64(ByteSpan bytes, std::uint8_t tag)
{
    if (bytes.size() < kHead64 || bytes[0] != tag)
        return std::nullopt;
    const std::uint64_t length = getLe64(bytes, 1);
    if (length < kHead64 || length > bytes.size())
        return std::nullopt;
    return length;
}

struct TagForm
{
    std::uint8_t tag;
    Form form;
};

// The element at pos when its tag is one of forms, read in that tag's form;
// nothing for any other tag or a damaged element.
std::optional<Element> readKnown(
    ByteSpan record, std::size_t& pos, std::initializer_list<TagForm> forms, bool bigEndian = false)
{
    // record[pos] is read without a test, so callers must have checked pos against the record's
    // size.
    for (const TagForm& known : forms)
        if (known.tag == record[pos])
            return readElement(record, pos, known.form, bigEndian);
    return std::nullopt;
}

std::u16string fileNamePart(const std::u16string& path)
{
    // Either kind of slash ends a folder part. A path that ends in one gives an empty name.
    const auto cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

// Copies text into a raw record's room of units (terminator included), cut to fit.
void copyText(char16_t* room, std::size_t units, const std::u16string& text)
{
    // units counts the terminator and must be at least 1, or the subtraction wraps. With a room of
    // 4 and the text a, b and a surrogate pair, n starts at 3, the third unit is the pair's first
    // half, and only a and b are copied.
    std::size_t n = std::min(text.size(), units - 1);
    // Never leave half a surrogate pair at the cut.
    if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n;
    std::copy_n(text.data(), n, room);
    room[n] = 0;
}

std::u16string textOfRoom(const char16_t* room, std::size_t units)
{
    // Stops at the room's size as well as at a zero, so a text that fills its room without a
    // terminator is still read within bounds.
    std::size_t n = 0;
    while (n < units && room[n])
        ++n;
    return std::u16string(room, n);
}

std::uint32_t timeOf(const ME_CAL_DATE& date)
{
    return static_cast<std::uint32_t>(date.ToTimeT());
}

void setDate(ME_CAL_DATE& date, std::uint32_t value)
{
    date.FromTimeT(static_cast<LONG>(value));
}

} // namespace

// ---- elements --------------------------------------------------------------

void putU16(Bytes& out, std::uint8_t tag, std::uint16_t value, bool bigEndian)
{
    out.push_back(tag);
    // Five is the whole element: the tag, two length bytes and two value bytes. readElement
    // refuses a U16 element of any other length.
    putLength16(out, 5, bigEndian);
    putLength16(out, value, bigEndian);
}

void putU32(Bytes& out, std::uint8_t tag, std::uint32_t value, bool bigEndian)
{
    out.push_back(tag);
    // One tag byte, two of length and four of value make the seven that readElement insists on.
    putLength16(out, 7, bigEndian);
    putLength32(out, value, bigEndian);
}

std::string toUtf8Cut(std::u16string_view text, std::size_t maxBytes)
{
    std::string out;
    // One UTF-16 unit needs at most three UTF-8 bytes; a surrogate pair takes four for its two
    // units.
    out.reserve(std::min(text.size() * 3, maxBytes));
    const char16_t* p = text.data();
    const char16_t* end = p + text.size();
    while (p < end) {
        char buffer[4];
        const int n = compat::encodeUtf8(compat::decodeUtf16(p, end), buffer);
        // Characters are added whole, so the cut never falls inside one: with a limit of 4, two
        // euro signs of three bytes each come out as one.
        if (out.size() + std::size_t(n) > maxBytes) {
            logCut(compat::utf16ToUtf8(text).size(), out.size());
            break;
        }
        out.append(buffer, std::size_t(n));
    }
    return out;
}

// Has to stop at the same character as toUtf8Cut, because fileRecordLength announces lengths with
// it before putText writes the texts. The text abc gives 3 + 3 = 6.
std::size_t textElementLength(std::u16string_view text, std::size_t maxBytes)
{
    std::size_t bytes = 0;
    const char16_t* p = text.data();
    const char16_t* end = p + text.size();
    while (p < end) {
        char buffer[4];
        const std::size_t n = std::size_t(compat::encodeUtf8(compat::decodeUtf16(p, end), buffer));
        if (bytes + n > maxBytes)
            break;
        bytes += n;
    }
    return kHead16 + bytes;
}

void putTextBytes(Bytes& out, std::uint8_t tag, std::string_view utf8, bool bigEndian)
{
    // The limit is applied to bytes, and bookmarkLength applies the same one, so the length
    // announced for a bookmark agrees with what is written here.
    utf8 = utf8.substr(0, kMaxTextBytes);
    out.push_back(tag);
    putLength16(out, kHead16 + utf8.size(), bigEndian);
    out.insert(out.end(), utf8.begin(), utf8.end());
}

std::size_t putText(Bytes& out, std::uint8_t tag, std::u16string_view text, bool bigEndian, std::size_t maxBytes)
{
    // The smaller limit wins, so the cut in putTextBytes finds nothing left to remove. The value
    // returned is the size of the whole element, head included.
    const std::string utf8 = toUtf8Cut(text, std::min(maxBytes, kMaxTextBytes));
    putTextBytes(out, tag, utf8, bigEndian);
    return kHead16 + utf8.size();
}

void putBlob(Bytes& out, std::uint8_t tag, ByteSpan bytes, bool bigEndian)
{
    // Empty bytes give no element at all, not one with a bare head; bookmarkLength counts on this.
    if (bytes.empty())
        return;
    out.push_back(tag);
    putLength32(out, kHead32 + bytes.size(), bigEndian);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Writes the head alone. The caller has to put exactly size bytes straight after it, as
// CBackupFile::Write does by copying the phone file.
void putBlob64Head(Bytes& out, std::uint8_t tag, std::uint64_t size)
{
    out.push_back(tag);
    putLength64(out, kHead64 + size);
}

// Moves pos past the element only on success. An accepted length is never below the head, so pos
// grows with each element and the callers' loops come to an end. The form decides how wide the
// length field is, so the caller has to know it from the tag.
std::optional<Element> readElement(ByteSpan bytes, std::size_t& pos, Form form, bool bigEndian)
{
    if (pos >= bytes.size())
        return std::nullopt;
    const std::size_t left = bytes.size() - pos;
    Element element;
    element.tag = bytes[pos];
    std::size_t head = 0;
    switch (form) {
    case Form::U16:
    case Form::U32:
    case Form::Text:
        head = kHead16;
        if (left < head)
            return std::nullopt;
        element.length = get16(bytes, pos + 1, bigEndian);
        break;
    case Form::Blob:
        head = kHead32;
        if (left < head)
            return std::nullopt;
        element.length = get32(bytes, pos + 1, bigEndian);
        break;
    case Form::Blob64:
        head = kHead64;
        if (left < head)
            return std::nullopt;
        element.length = getLe64(bytes, pos + 1);
        break;
    }
    // Compared with the bytes left and not through pos + length, so no sum can overflow. From here
    // on the casts to size_t keep the full value.
    if (element.length < head || element.length > left)
        return std::nullopt;
    if (form == Form::U16) {
        // A number has one legal length, which also guarantees that its value bytes at pos + 3 are
        // there.
        if (element.length != 5)
            return std::nullopt;
        element.number = get16(bytes, pos + 3, bigEndian);
    } else if (form == Form::U32) {
        if (element.length != 7)
            return std::nullopt;
        element.number = get32(bytes, pos + 3, bigEndian);
    } else {
        // A view, not a copy: it lasts only as long as the bytes passed in.
        element.value = bytes.subspan(pos + head, std::size_t(element.length) - head);
    }
    pos += std::size_t(element.length);
    return element;
}

std::u16string textOf(const Element& element)
{
    return compat::utf8ToUtf16(
        std::string_view(reinterpret_cast<const char*>(element.value.data()), element.value.size()));
}

// ---- header and information record -------------------------------------------

Bytes headerBytes(std::uint64_t fileSize)
{
    Bytes out;
    compat::appendLe16(out, kMagic);
    compat::appendLe16(out, kVersion);
    // The size starts at byte 4, where parseHeader reads it, and covers the header itself.
    putLength64(out, fileSize);
    return out;
}

// Returns magic and version without judging them; CBackupFile::Verify and parseBackup compare the
// magic themselves.
std::optional<BackupHeader> parseHeader(ByteSpan bytes)
{
    if (bytes.size() < kHeaderSize)
        return std::nullopt;
    return BackupHeader{compat::getLe16(bytes, 0), compat::getLe16(bytes, 2), getLe64(bytes, 4)};
}

Bytes infoRecord(const BackupInfo& info)
{
    // The record's u16 length counts its head, the two numbers and the note.
    constexpr std::size_t kNoteRoom = 0xFFFF - kHead16 - 7 - 7 - kHead16;
    // The two length bytes stay zero until the record's size is known. The note may take at most
    // 65535 - 3 - 7 - 7 - 3 = 65515 bytes, so the finished size fits in them.
    Bytes out{kTagInfo, 0, 0};
    putU32(out, kTagTime, info.time);
    putU32(out, kTagMask, info.mask);
    putText(out, kTagNote, info.note, false, kNoteRoom);
    compat::putLe16(out, 1, static_cast<std::uint16_t>(out.size()));
    return out;
}

// The elements may come in any order or be absent, and a repeated one overwrites the former; an
// unknown tag refuses the whole record. length is set only on success, and parseBackup uses it to
// find the first section.
std::optional<BackupInfo> parseInfo(ByteSpan bytes, std::size_t* length)
{
    if (bytes.size() < kHead16 || bytes[0] != kTagInfo)
        return std::nullopt;
    const std::size_t size = compat::getLe16(bytes, 1);
    if (size < kHead16 || size > bytes.size())
        return std::nullopt;
    const ByteSpan record = bytes.first(size);
    BackupInfo info;
    std::size_t pos = kHead16;
    while (pos < size) {
        const std::uint8_t tag = record[pos];
        const Form form = tag == kTagNote ? Form::Text : Form::U32;
        if (tag != kTagNote && tag != kTagTime && tag != kTagMask)
            return std::nullopt;
        const auto element = readElement(record, pos, form);
        if (!element)
            return std::nullopt;
        if (tag == kTagNote)
            info.note = textOf(*element);
        else if (tag == kTagTime)
            info.time = element->number;
        else
            info.mask = element->number;
    }
    if (length)
        *length = size;
    return info;
}

// ---- contacts -----------------------------------------------------------------

std::optional<Bytes> readPictureFile(const std::u16string& path)
{
    // An empty path, or one ending in a slash, names no picture.
    if (fileNamePart(path).empty())
        return std::nullopt;
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    // A file that opens but is empty gives an empty value and not nothing; putBlob then leaves the
    // picture element out.
    return bytes;
}

namespace {

void putContactField(Bytes& out, const CContactInfo& field, const PictureReader& pictures)
{
    // out may already hold other records, so the start is remembered and the four length bytes
    // behind the tag are filled in at the end. The other records with a 32-bit length that grow in
    // place do the same.
    const std::size_t start = out.size();
    out.insert(out.end(), {kTagContactField, 0, 0, 0, 0});
    putU16(out, 0x2B, static_cast<std::uint16_t>(field.GetType()));
    putU32(out, 0x2C, field.GetDataId());
    putU32(out, 0x2D, field.GetFlags());
    std::u16string value = field.GetInfoString();
    std::optional<Bytes> picture;
    // Only picture fields with a file name are looked up. When the reader gives nothing and no
    // such file exists either, the value is written as it stands, without cutting it to a name.
    if (field.GetType() == cinfo::kPicture && pictures && !fileNamePart(value).empty()) {
        picture = pictures(value);
        // A picture that is there but unreadable still keeps its name only.
        if (picture || std::filesystem::exists(std::filesystem::path(value)))
            value = fileNamePart(value);
    }
    putText(out, 0x2E, value);
    putText(out, 0x2F, field.GetLabelName());
    if (picture)
        putBlob(out, 0x30, *picture);
    compat::putLe32(out, start + 1, static_cast<std::uint32_t>(out.size() - start));
}

std::optional<std::uint64_t> parseContactField(ByteSpan bytes, CPersonalInfo& contact, const PictureWriter& pictures)
{
    const auto length = recordHead32(bytes, kTagContactField);
    if (!length)
        return std::nullopt;
    const ByteSpan record = bytes.first(std::size_t(*length));
    // Everything is collected first and added to the contact after the loop, because the type
    // decides which call adds the field and a picture may replace the value.
    CINFO_TYPE type = 0;
    DWORD dataId = 0;
    DWORD flags = 0;
    std::u16string value, label;
    ByteSpan picture;
    std::size_t pos = kHead32;
    while (pos < record.size()) {
        const std::uint8_t tag = record[pos];
        const auto element = readKnown(record, pos,
            {{0x2B, Form::U16}, {0x2C, Form::U32}, {0x2D, Form::U32}, {0x2E, Form::Text}, {0x2F, Form::Text},
                {0x30, Form::Blob}});
        if (!element)
            return std::nullopt;
        switch (tag) {
        case 0x2B:
            type = static_cast<CINFO_TYPE>(element->number);
            break;
        case 0x2C:
            dataId = element->number;
            break;
        case 0x2D:
            flags = element->number;
            break;
        case 0x2E:
            value = textOf(*element);
            break;
        case 0x2F:
            label = textOf(*element);
            break;
        case 0x30:
            picture = element->value;
            break;
        default:
            break;
        }
    }
    // Of the flags only the default mark comes back: the number or address
    // the user made the contact's default stays so on the restored phone.
    const int isDefault = (flags & CContactInfo::kDefaultFlag) ? 1 : 0;
    if (!picture.empty() && pictures) {
        // The writer gets the bytes and the stored name and answers with the path it wrote to; an
        // empty answer leaves the stored name as the value.
        const std::u16string written = pictures(picture, value);
        if (!written.empty())
            value = written;
    }
    // The high byte of the type picks the call: 0x0B02 >> 8 is 0x0B and goes to AddPhone, while
    // 0x0A02 goes to Add.
    if ((type >> 8) == 0x0B)
        contact.AddPhone(type, value.c_str(), label.c_str(), nullptr, dataId, isDefault);
    else
        contact.Add(type, value.c_str(), label.c_str(), dataId, isDefault);
    return length;
}

} // namespace

void putContact(Bytes& out, const CPersonalInfo& contact, const PictureReader& pictures)
{
    const std::size_t start = out.size();
    out.insert(out.end(), {kTagContact, 0, 0, 0, 0});
    putText(out, 0x22, contact.GetName());
    putU32(out, 0x23, static_cast<std::uint32_t>(contact.GetGroup()));
    putU32(out, 0x24, static_cast<std::uint32_t>(contact.GetMemory()));
    putU32(out, 0x25, contact.GetHandle());
    putU32(out, 0x26, contact.GetFlag());
    putU32(out, 0x27, contact.GetUserData());
    putU32(out, 0x28, contact.GetIndex());
    // The fields go inside the contact's record, each as a nested record with its own length, so
    // the outer length can be filled in only after the last of them.
    for (int i = 0; i < contact.GetContactInfoCount(); ++i)
        putContactField(out, contact.GetContactInfo(i), pictures);
    compat::putLe32(out, start + 1, static_cast<std::uint32_t>(out.size() - start));
}

// The contact may be half filled when nothing is returned; parseRecords then drops it.
std::optional<std::uint64_t> parseContact(ByteSpan bytes, CPersonalInfo& contact, const PictureWriter& pictures)
{
    const auto length = recordHead32(bytes, kTagContact);
    if (!length)
        return std::nullopt;
    const ByteSpan record = bytes.first(std::size_t(*length));
    std::size_t pos = kHead32;
    while (pos < record.size()) {
        const std::uint8_t tag = record[pos];
        if (tag == kTagContactField) {
            // The field is given all the remaining bytes, checks its own length against them and
            // reports how many it used.
            const auto field = parseContactField(record.subspan(pos), contact, pictures);
            if (!field)
                return std::nullopt;
            pos += std::size_t(*field);
            continue;
        }
        // Leaves one text, 0x22, and six numbers, 0x23 to 0x28, so the default case below can only
        // be 0x28.
        if (tag < 0x22 || tag > 0x28)
            return std::nullopt;
        const auto element = readElement(record, pos, tag == 0x22 ? Form::Text : Form::U32);
        if (!element)
            return std::nullopt;
        const std::uint32_t n = element->number;
        switch (tag) {
        case 0x22:
            contact.SetName(textOf(*element).c_str());
            break;
        case 0x23:
            contact.SetGroup(static_cast<LONG>(n));
            break;
        case 0x24:
            contact.SetMemory(static_cast<LONG>(n));
            break;
        case 0x25:
            contact.SetHandle(n);
            break;
        case 0x26:
            contact.SetFlag(n);
            break;
        case 0x27:
            contact.SetUserData(n);
            break;
        default:
            contact.SetIndex(n);
            break;
        }
    }
    return length;
}

// ---- calendar -----------------------------------------------------------------

namespace {

// Ties a text element to the array of the raw event that holds it. The arrays differ in size and
// so in type, which is why room is a function giving a plain pointer, and units has to carry the
// size along. units includes the terminator.
struct EventTexts
{
    std::uint8_t tag;
    char16_t* (*room)(CCalendarInfoRaw&);
    std::size_t units;
};

constexpr EventTexts kEventTexts[] = {
    {0x53, [](CCalendarInfoRaw& e) { return e.m_szSubject; }, CCalendarInfoRaw::kLongTextUnits},
    {0x54, [](CCalendarInfoRaw& e) { return e.m_szDescription; }, CCalendarInfoRaw::kLongTextUnits},
    {0x55, [](CCalendarInfoRaw& e) { return e.m_szText3; }, CCalendarInfoRaw::kLongTextUnits},
    {0x56, [](CCalendarInfoRaw& e) { return e.m_szText4; }, CCalendarInfoRaw::kLongTextUnits},
    {0x57, [](CCalendarInfoRaw& e) { return e.m_szLocation; }, CCalendarInfoRaw::kShortTextUnits},
    {0x58, [](CCalendarInfoRaw& e) { return e.m_szText6; }, CCalendarInfoRaw::kShortTextUnits},
    {0x59, [](CCalendarInfoRaw& e) { return e.m_szText7; }, CCalendarInfoRaw::kShortTextUnits},
    {0x5A, [](CCalendarInfoRaw& e) { return e.m_szCategories; }, CCalendarInfoRaw::kCategoryUnits},
    {0x5B, [](CCalendarInfoRaw& e) { return e.m_szText9; }, CCalendarInfoRaw::kNoteUnits},
};

// The numeric elements: tag, form and the 32-bit word they carry.
struct EventWord
{
    std::uint8_t tag;
    Form form;
    DWORD CCalendarInfoRaw::*word;
};

// putEvent writes the words from 0x42 to 0x52 in tag order and those above 0x5C last, in the order
// of this table. An entry with a tag from 0x53 to 0x5B would be read but not written.
constexpr EventWord kEventWords[] = {
    {0x42, Form::U16, &CCalendarInfoRaw::m_dwState},
    {0x43, Form::U16, &CCalendarInfoRaw::m_dwPrivate},
    {0x44, Form::U16, &CCalendarInfoRaw::m_dwSyncValue},
    {0x49, Form::U16, &CCalendarInfoRaw::m_dwWord108},
    {0x4A, Form::U32, &CCalendarInfoRaw::m_dwWord112},
    {0x4B, Form::U32, &CCalendarInfoRaw::m_dwRepeat},
    {0x4D, Form::U16, &CCalendarInfoRaw::m_dwWord144},
    {0x4E, Form::U32, &CCalendarInfoRaw::m_dwHandle},
    {0x4F, Form::U32, &CCalendarInfoRaw::m_dwWord152},
    {0x50, Form::U32, &CCalendarInfoRaw::m_dwWord156},
    {0x51, Form::U16, &CCalendarInfoRaw::m_dwWord160},
    {0x52, Form::U32, &CCalendarInfoRaw::m_dwIndex},
    {0x5D, Form::U32, &CCalendarInfoRaw::m_dwWord51904},
    {0x5E, Form::U32, &CCalendarInfoRaw::m_dwWeekDays},
    {0x5F, Form::U32, &CCalendarInfoRaw::m_dwWord51912},
};

struct EventDate
{
    std::uint8_t tag;
    ME_CAL_DATE CCalendarInfoRaw::*date;
};

// These tags have to lie between 0x42 and 0x52, the range in which putEvent looks for dates.
constexpr EventDate kEventDates[] = {
    {0x45, &CCalendarInfoRaw::m_Start},
    {0x46, &CCalendarInfoRaw::m_End},
    {0x47, &CCalendarInfoRaw::m_Alarm},
    {0x48, &CCalendarInfoRaw::m_Spare},
    {0x4C, &CCalendarInfoRaw::m_RepeatUntil},
};

constexpr std::uint8_t kTagAllDay = 0x5C;

// Where daylight saving starts at midnight, that midnight has no time
// number: the file holds the first moment of its day instead, which reads
// back an hour late. An all-day event's midnights read back as midnights.
void keepSkippedMidnight(ME_CAL_DATE& date)
{
    const ME_CAL_DATE midnight(date.m_nYear, date.m_nMonth, date.m_nDay, 0, 0, 0);
    // Changes only a valid date that is not midnight although midnight has the same time number.
    // When the clock jumps from 00:00 to 01:00, both give one number and 01:00 becomes 00:00; on
    // an ordinary day the numbers differ and the date stays.
    if (date.IsValid() && date.Compare(midnight) != 0 && midnight.ToTimeT() == date.ToTimeT())
        date = midnight;
}

void putWord(Bytes& out, const EventWord& w, const CCalendarInfoRaw& e)
{
    // A U16 element carries only the low half of the word, so 0x12345 is written as 0x2345 and
    // reads back as that.
    if (w.form == Form::U16)
        putU16(out, w.tag, static_cast<std::uint16_t>(e.*w.word));
    else
        putU32(out, w.tag, e.*w.word);
}

} // namespace

bool putEvent(Bytes& out, const CCalendarInfo& event)
{
    // An empty event adds nothing to out, and false tells the caller that there is no record to
    // store.
    if (event.IsEmpty())
        return false;
    const std::size_t start = out.size();
    out.insert(out.end(), {kTagEvent, 0, 0, 0, 0});
    // In the table's order: words and dates by tag, then texts and the tail.
    for (std::uint8_t tag = 0x42; tag <= 0x52; ++tag) {
        for (const EventWord& w : kEventWords)
            if (w.tag == tag)
                putWord(out, w, event);
        for (const EventDate& d : kEventDates)
            if (d.tag == tag)
                putU32(out, tag, timeOf(event.*d.date));
    }
    // The room functions take a changeable event because parseEvent writes through them; here the
    // texts are only read.
    auto& mutableEvent = const_cast<CCalendarInfo&>(event);
    for (const EventTexts& t : kEventTexts)
        putText(out, t.tag, textOfRoom(t.room(mutableEvent), t.units));
    // Anything non-zero in the low half becomes 1. The reader in turn takes only 1 as set and
    // every other number as 0.
    putU16(out, kTagAllDay, (event.m_dwAllDay & 0xFFFF) ? 1 : 0);
    for (const EventWord& w : kEventWords)
        if (w.tag > kTagAllDay)
            putWord(out, w, event);
    // The repeat code of a rule-made recurrence means nothing without its
    // rule: a restore would bring the event back as a single one.
    if (!event.m_sRecurRule.IsEmpty())
        putText(out, kTagEventRule, static_cast<const char16_t*>(event.m_sRecurRule));
    compat::putLe32(out, start + 1, static_cast<std::uint32_t>(out.size() - start));
    return true;
}

std::optional<std::uint64_t> parseEvent(ByteSpan bytes, CCalendarInfo& event)
{
    const auto length = recordHead32(bytes, kTagEvent);
    if (!length)
        return std::nullopt;
    const ByteSpan record = bytes.first(std::size_t(*length));
    std::size_t pos = kHead32;
    while (pos < record.size()) {
        const std::uint8_t tag = record[pos];
        if (tag == kTagAllDay) {
            const auto element = readElement(record, pos, Form::U16);
            if (!element)
                return std::nullopt;
            event.m_dwAllDay = element->number == 1 ? 1 : 0;
            continue;
        }
        if (tag == kTagEventRule) {
            const auto element = readElement(record, pos, Form::Text);
            if (!element)
                return std::nullopt;
            event.m_sRecurRule = CxString(textOf(*element).c_str());
            continue;
        }
        // The three tables have no tag in common and none twice, so at most one element is read in
        // the loops below. A tag listed twice would make the second match read the next element as
        // if it had this tag.
        bool known = false;
        for (const EventWord& w : kEventWords) {
            if (w.tag != tag)
                continue;
            const auto element = readElement(record, pos, w.form);
            if (!element)
                return std::nullopt;
            event.*w.word = element->number;
            known = true;
        }
        for (const EventDate& d : kEventDates) {
            if (d.tag != tag)
                continue;
            const auto element = readElement(record, pos, Form::U32);
            if (!element)
                return std::nullopt;
            setDate(event.*d.date, element->number);
            known = true;
        }
        for (const EventTexts& t : kEventTexts) {
            if (t.tag != tag)
                continue;
            const auto element = readElement(record, pos, Form::Text);
            if (!element)
                return std::nullopt;
            // A text longer than its room is cut here and does not count as damage.
            copyText(t.room(event), t.units, textOf(*element));
            known = true;
        }
        if (!known)
            return std::nullopt;
    }
    // Has to wait for the end of the loop, because putEvent writes the all-day element after the
    // dates.
    if (event.m_dwAllDay == 1)
        for (const EventDate& d : kEventDates)
            keepSkippedMidnight(event.*d.date);
    return length;
}

// ---- messages -------------------------------------------------------------------

bool putMessage(Bytes& out, const CSmContext& message)
{
    // As with putEvent, an empty message leaves out untouched and returns false.
    if (message.IsEmpty())
        return false;
    const std::size_t start = out.size();
    out.insert(out.end(), {kTagMessage, 0, 0, 0, 0});
    ESmClass cls = SMS_CLASS_2;
    int validity = 0;
    bool flag = false;
    message.GetExtraAttributes(&cls, &validity, &flag);
    ME_CAL_DATE time;
    message.GetTime(&time);
    CGsmPhoneNo centre;
    message.GetServiceCenterNum(&centre);
    CSmText text;
    const bool hasText = message.GetContent().GetFullText(&text);
    putU16(out, 0x82, message.GetMemory());
    putU32(out, 0x83, message.GetHandle());
    putU16(out, 0x84, static_cast<std::uint16_t>(cls));
    putU16(out, 0x85, static_cast<std::uint16_t>(validity));
    // The flag travels as the value 2, the bit that parseMessage tests.
    putU32(out, 0x86, flag ? 2 : 0);
    putU32(out, 0x87, timeOf(time));
    putText(out, 0x88, static_cast<const char16_t*>(centre));
    // A message without a full text still gets this element, with an empty text; the reader then
    // builds no content from it.
    putText(out, 0x89, hasText ? text.GetText() : u"");
    putU16(out, 0x8A, static_cast<std::uint16_t>(message.GetStoreType()));
    putU32(out, 0x8B, message.GetFlags());
    putU32(out, 0x8C, message.GetConversationId());
    // Each party gets an element of its own under the same tag, and parseMessage collects them
    // again in that order.
    const auto& parties = message.GetPartyPhones();
    for (POSITION pos = parties.GetHeadPosition(); pos;) {
        const CGsmPhoneNo* party = parties.GetNext(pos);
        if (party)
            putText(out, 0x8D, static_cast<const char16_t*>(*party));
    }
    compat::putLe32(out, start + 1, static_cast<std::uint32_t>(out.size() - start));
    return true;
}

std::optional<std::uint64_t> parseMessage(ByteSpan bytes, CSmContext& message)
{
    const auto length = recordHead32(bytes, kTagMessage);
    if (!length)
        return std::nullopt;
    const ByteSpan record = bytes.first(std::size_t(*length));
    std::vector<CGsmPhoneNo> parties;
    std::size_t pos = kHead32;
    while (pos < record.size()) {
        const std::uint8_t tag = record[pos];
        const auto element = readKnown(record, pos,
            {{0x82, Form::U16}, {0x83, Form::U32}, {0x84, Form::U16}, {0x85, Form::U16}, {0x86, Form::U32},
                {0x87, Form::U32}, {0x88, Form::Text}, {0x89, Form::Text}, {0x8A, Form::U16}, {0x8B, Form::U32},
                {0x8C, Form::U32}, {0x8D, Form::Text}});
        if (!element)
            return std::nullopt;
        const std::uint32_t n = element->number;
        ESmClass cls = SMS_CLASS_2;
        int validity = 0;
        switch (tag) {
        case 0x82:
            message.SetMemory(static_cast<unsigned char>(n));
            break;
        case 0x83:
            message.SetHandle(n);
            break;
        case 0x84:
            // Class, validity and flag are set through one call but arrive as three elements, so
            // each step reads back what the earlier ones set and passes it on. This relies on the
            // order 0x84, 0x85, 0x86: a class that came last would put the validity back to 255
            // and the flag to false.
            message.SetExtraAttributes(static_cast<ESmClass>(n), 255, false);
            break;
        case 0x85:
            message.GetExtraAttributes(&cls, nullptr, nullptr);
            message.SetExtraAttributes(cls, int(n), false);
            break;
        case 0x86:
            // Nothing to do without the bit, since the two steps before have set the flag to
            // false.
            if (n & 2) {
                message.GetExtraAttributes(&cls, &validity, nullptr);
                message.SetExtraAttributes(cls, validity, true);
            }
            break;
        case 0x87: {
            ME_CAL_DATE time;
            setDate(time, n);
            message.SetTime(time);
            break;
        }
        case 0x88:
            message.SetServiceCenterNum(CGsmPhoneNo(textOf(*element).c_str()));
            break;
        case 0x89: {
            const std::u16string text = textOf(*element);
            if (!text.empty())
                message.ConstructContent(nullptr, text.c_str());
            break;
        }
        case 0x8A:
            // The step through int16_t brings back the sign: a store type of -1 is written as
            // 0xFFFF and must not turn into 65535.
            message.SetStoreType(static_cast<EMsgStoreType>(static_cast<std::int16_t>(n)));
            break;
        case 0x8B:
            message.AddFlags(n);
            break;
        case 0x8C:
            message.SetConversationId(n);
            break;
        default:
            parties.emplace_back(textOf(*element).c_str());
            break;
        }
    }
    // The pointers are taken only now, because a vector that is still growing may move its
    // elements.
    if (!parties.empty()) {
        CxTypedPtrList<CGsmPhoneNo*> list;
        for (CGsmPhoneNo& party : parties)
            list.AddTail(&party);
        message.SetPartyPhones(list);
    }
    return length;
}

// ---- files ----------------------------------------------------------------------

std::uint64_t fileRecordLength(const FileEntry& entry, std::uint64_t size)
{
    // Any other type gets a bare head of nine bytes, and fileRecordHead stops at the same point.
    if (entry.objType != 1 && entry.objType != 2)
        return kHead64;
    // Must agree with fileRecordHead element by element. A file with path /a, name a, no handset
    // name and 10 bytes gives 9 + 5 + 5 + 4 + 3 + 7 = 33, and with its content element 33 + 9 + 10
    // = 52.
    std::uint64_t length = kHead64 + 5 + textElementLength(entry.path) + textElementLength(entry.name)
        + textElementLength(entry.handsetName) + 7;
    if (entry.objType == 1)
        length += kHead64 + size;
    return length;
}

Bytes fileRecordHead(const FileEntry& entry, std::uint64_t size)
{
    Bytes out{kTagFile};
    putLength64(out, fileRecordLength(entry, size));
    if (entry.objType != 1 && entry.objType != 2)
        return out;
    putU16(out, 0x62, entry.objType);
    putText(out, 0x63, entry.path);
    putText(out, 0x64, entry.name);
    putText(out, 0x65, entry.handsetName);
    putU32(out, 0x66, entry.permission);
    // The content head comes last, so that the file's bytes can be copied in right behind it
    // without being held in memory.
    if (entry.objType == 1)
        putBlob64Head(out, 0x69, size);
    return out;
}

std::optional<std::uint64_t> parseFileRecord(ByteSpan bytes, FileEntry& entry)
{
    const auto length = recordHead64(bytes, kTagFile);
    if (!length)
        return std::nullopt;
    const ByteSpan record = bytes.first(std::size_t(*length));
    std::size_t pos = kHead64;
    while (pos < record.size()) {
        const std::uint8_t tag = record[pos];
        const auto element = readKnown(record, pos,
            {{0x62, Form::U16}, {0x63, Form::Text}, {0x64, Form::Text}, {0x65, Form::Text}, {0x66, Form::U32},
                {0x68, Form::U32}, {0x69, Form::Blob64}});
        if (!element)
            return std::nullopt;
        switch (tag) {
        case 0x62:
            entry.objType = static_cast<std::uint16_t>(element->number);
            break;
        case 0x63:
            entry.path = textOf(*element);
            break;
        case 0x64:
            entry.name = textOf(*element);
            break;
        case 0x65:
            entry.handsetName = textOf(*element);
            break;
        case 0x66:
            entry.permission = element->number;
            break;
        case 0x68:
            // Accepted when present, although fileRecordHead writes no such element.
            entry.date = element->number;
            break;
        default:
            // Only 0x69 comes here, as readKnown has refused the tags outside its list. The
            // content stays a view into the backup, so even a large file is not copied.
            entry.hasContent = true;
            entry.content = element->value;
            break;
        }
    }
    return length;
}

bool isStorageRootPath(std::u16string_view path)
{
    auto same = [&](std::u16string_view root) {
        // The whole path has to match, with A to Z folded: /SDCARD is a root, /sdcard/a and
        // /sdcard/ are not.
        return path.size() == root.size()
            && std::equal(path.begin(), path.end(), root.begin(), [](char16_t a, char16_t b) {
                   auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
                   return lower(a) == lower(b);
               });
    };
    return same(u"/sdcard") || same(u"/mnt/sdcard");
}

bool isPlainPhonePath(std::u16string_view path)
{
    // The view is given its length of 2 because it would otherwise end at the zero in the literal.
    // So a backslash and a zero unit inside the path are both refused.
    if (path.empty() || path.front() != u'/' || path.find_first_of(std::u16string_view(u"\\\0", 2)) != path.npos)
        return false;
    // Every part must be a plain name.
    std::size_t at = 1;
    // The comparison includes the size so that the empty part behind a last slash is seen: for /a/
    // the position reaches 3, the part is empty and the path is refused. A lone / fails in the
    // same way.
    while (at <= path.size()) {
        const std::size_t next = std::min(path.find(u'/', at), path.size());
        const std::u16string_view part = path.substr(at, next - at);
        if (part.empty() || part == u"." || part == u"..")
            return false;
        at = next + 1;
    }
    return true;
}

bool isBelowRoot(std::u16string_view path, const std::vector<std::u16string>& roots)
{
    if (!isPlainPhonePath(path))
        return false;
    for (const std::u16string& root : roots) {
        // An empty root would match every plain path, as each begins with a slash. A root that
        // ends in a slash is passed over, so roots have to be given without one.
        if (root.empty() || root.back() == u'/')
            continue;
        // The slash is tested on its own so that /sdcard2/a does not pass for the root /sdcard.
        // Upper and lower case are told apart here, unlike in isStorageRootPath.
        if (path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == u'/')
            return true;
    }
    return false;
}

// ---- bookmarks ------------------------------------------------------------------

std::uint64_t bookmarkLength(const BookmarkRecord& record)
{
    // With ab as first, an empty second and 4 bytes of data this is 5 + 7 + 5 + 3 + 9 = 29. Empty
    // data adds nothing, because putBlob then writes nothing.
    return kHead32 + 7 + kHead16 + std::min(record.first.size(), kMaxTextBytes) + kHead16
        + std::min(record.second.size(), kMaxTextBytes) + (record.data.empty() ? 0 : kHead32 + record.data.size());
}

void putBookmark(Bytes& out, const BookmarkRecord& record, bool bigEndian)
{
    // The length goes in before the body, so the elements that follow have to add up to exactly
    // what bookmarkLength counted.
    out.push_back(kTagBookmark);
    putLength32(out, bookmarkLength(record), bigEndian);
    putU32(out, 0xB2, record.number, bigEndian);
    putTextBytes(out, 0xB3, record.first, bigEndian);
    putTextBytes(out, 0xB4, record.second, bigEndian);
    putBlob(out, 0xB5, record.data, bigEndian);
}

Bytes bookmarkSection(const std::vector<BookmarkRecord>& records, bool bigEndian)
{
    // Added up in advance, since the head stands before the records. An empty list gives a section
    // of five bytes.
    std::uint64_t length = kHead32;
    for (const BookmarkRecord& record : records)
        length += bookmarkLength(record);
    Bytes out{kTagBookmarks};
    putLength32(out, length, bigEndian);
    for (const BookmarkRecord& record : records)
        putBookmark(out, record, bigEndian);
    return out;
}

namespace {

std::optional<std::uint64_t> parseBookmark(ByteSpan bytes, BookmarkRecord& record, bool big)
{
    const auto length = recordHead32(bytes, kTagBookmark, big);
    if (!length)
        return std::nullopt;
    const ByteSpan body = bytes.first(std::size_t(*length));
    std::size_t pos = kHead32;
    while (pos < body.size()) {
        const std::uint8_t tag = body[pos];
        const Form form = tag == 0xB2 ? Form::U32 : tag == 0xB5 ? Form::Blob : Form::Text;
        if (tag < 0xB2 || tag > 0xB5)
            return std::nullopt;
        const auto element = readElement(body, pos, form, big);
        if (!element)
            return std::nullopt;
        // Bookmark texts stay the bytes they are in the file, while the other records' texts are
        // turned into UTF-16 by textOf. For a number this is just an empty string, as readElement
        // sets no value then.
        const std::string text(reinterpret_cast<const char*>(element->value.data()), element->value.size());
        if (tag == 0xB2)
            record.number = element->number;
        else if (tag == 0xB3)
            record.first = text;
        else if (tag == 0xB4)
            record.second = text;
        else
            record.data.assign(element->value.begin(), element->value.end());
    }
    return length;
}

} // namespace

std::optional<std::vector<BookmarkRecord>> parseBookmarkSection(
    ByteSpan bytes, bool bigEndian, std::size_t* length, bool* damaged)
{
    if (bytes.size() < kHead32 || bytes[0] != kTagBookmarks)
        return std::nullopt;
    std::size_t size = get32(bytes, 1, bigEndian);
    if (size < kHead32)
        return std::nullopt;
    bool cut = false;
    // A section that runs past the data is shortened and not refused, so that its whole records
    // can still be read. Only a wrong tag, too few bytes or a length below the head gives nothing.
    if (size > bytes.size()) {
        size = bytes.size();
        cut = true;
    }
    std::vector<BookmarkRecord> records;
    std::size_t pos = kHead32;
    while (pos < size) {
        BookmarkRecord record;
        const auto used = parseBookmark(bytes.subspan(pos, size - pos), record, bigEndian);
        if (!used) {
            cut = true;
            break;
        }
        records.push_back(std::move(record));
        pos += std::size_t(*used);
    }
    // This is the section's size within the data, even when a damaged record ended the loop
    // earlier.
    if (length)
        *length = size;
    if (damaged)
        *damaged = cut;
    return records;
}

// ---- sections and the whole file ---------------------------------------------------

Bytes sectionHead(std::uint8_t tag, std::uint64_t bodySize)
{
    Bytes out{tag};
    // Only the files section has a 64-bit length. For the others the caller must keep head and
    // body within 32 bits, which CBackupFile::Write checks for the spools.
    if (tag == kTagFiles)
        putLength64(out, kHead64 + bodySize);
    else
        putLength32(out, kHead32 + bodySize, false);
    return out;
}

namespace {

// Zero means an unknown tag, and parseBackup stops there.
std::uint32_t moduleOfSection(std::uint8_t tag)
{
    switch (tag) {
    case kTagContacts:
        return kModuleContacts;
    case kTagCalendar:
        return kModuleCalendar;
    case kTagFiles:
        return kModuleFiles;
    case kTagMessages:
        return kModuleMessages;
    case kTagBookmarks:
        return kModuleBookmarks;
    default:
        return 0;
    }
}

// Parses the records of one section body; false when one was damaged.
bool parseRecords(ByteSpan body, std::uint8_t tag, ParsedBackup& parsed, const PictureWriter& pictures)
{
    std::size_t pos = 0;
    while (pos < body.size()) {
        const ByteSpan rest = body.subspan(pos);
        std::optional<std::uint64_t> used;
        switch (tag) {
        case kTagContacts: {
            CPersonalInfo contact;
            used = parseContact(rest, contact, pictures);
            // Only a record that was read to its end is kept; a half-filled object goes away with
            // this pass of the loop.
            if (used) {
                contact.UpdateCheckSumHandle();
                parsed.contacts.push_back(std::move(contact));
            }
            break;
        }
        case kTagCalendar: {
            CCalendarInfo event;
            used = parseEvent(rest, event);
            if (used)
                parsed.events.push_back(event);
            break;
        }
        case kTagMessages: {
            CSmContext message(0, 0xFFFFFFFF);
            used = parseMessage(rest, message);
            if (used)
                parsed.messages.push_back(message);
            break;
        }
        default: {
            // Only the files section gets here, since parseBackup stops at unknown tags and
            // handles bookmarks apart.
            FileEntry entry;
            used = parseFileRecord(rest, entry);
            // A storage root is left out of the result but still counts as read, so the records
            // after it are reached.
            if (used && !isStorageRootPath(entry.path))
                parsed.files.push_back(entry);
            break;
        }
        }
        if (!used)
            return false;
        // At least the size of the record's head, so the loop moves on with each record.
        pos += std::size_t(*used);
    }
    return true;
}

bool keptAnything(const ParsedBackup& parsed)
{
    return !parsed.contacts.empty() || !parsed.events.empty() || !parsed.messages.empty() || !parsed.files.empty()
        || !parsed.bookmarks.empty();
}

} // namespace

// parsed must come in fresh, because its sections tell whether a section is a repeat. Trouble in
// the header or the information record refuses the file at once; trouble further on ends the walk
// but keeps the records read so far.
ParseResult parseBackup(ByteSpan file, ParsedBackup& parsed, const PictureWriter& pictures)
{
    const auto header = parseHeader(file);
    if (!header || header->magic != kMagic)
        return ParseResult::Refused;
    parsed.header = *header;
    std::size_t infoLength = 0;
    const auto info = parseInfo(file.subspan(kHeaderSize), &infoLength);
    if (!info)
        return ParseResult::Refused;
    parsed.info = *info;
    const std::uint64_t declared = header->fileSize;
    // This also ensures that the content taken below reaches at least to the end of the
    // information record, where the walk starts.
    if (declared < kHeaderSize + infoLength)
        return ParseResult::Refused;
    // By the header's lengths, never past the real end.
    const ByteSpan content = file.first(std::size_t(std::min<std::uint64_t>(declared, file.size())));
    // A declared size above the real one means that the end is missing. Bytes beyond the declared
    // size are ignored and are no damage.
    bool damaged = declared > file.size();
    std::size_t pos = kHeaderSize + infoLength;
    // A file without sections is complete only if its mask is 0 and its size reaches the declared
    // one.
    if (pos == content.size())
        return damaged || info->mask != 0 ? ParseResult::Refused : ParseResult::Complete;
    while (pos < content.size()) {
        const std::uint8_t tag = content[pos];
        const std::uint32_t module = moduleOfSection(tag);
        // An unknown tag leaves the width of the length field unknown, so the next section cannot
        // be found and the walk ends. A second section of the same module ends it too.
        if (!module || (parsed.sections & module)) {
            damaged = true;
            break;
        }
        const ByteSpan rest = content.subspan(pos);
        const std::size_t head = tag == kTagFiles ? kHead64 : kHead32;
        if (rest.size() < head) {
            damaged = true;
            break;
        }
        // Set before the records are read, while whole is set after them: a module that is in
        // sections but not in whole is the one where the damage lies.
        parsed.sections |= module;
        if (tag == kTagBookmarks) {
            std::size_t length = 0;
            bool cut = false;
            auto records = parseBookmarkSection(rest, false, &length, &cut);
            if (!records) {
                damaged = true;
                break;
            }
            parsed.bookmarks = std::move(*records);
            // The bookmarks read before the cut stay in parsed, but bookmarkSection and whole are
            // not set for them.
            if (cut) {
                damaged = true;
                break;
            }
            parsed.bookmarkSection = rest.first(length);
            parsed.whole |= module;
            pos += length;
            continue;
        }
        // Read directly and not through recordHead32, which would refuse a section that runs past
        // the end although its first records may still be good.
        std::uint64_t length = tag == kTagFiles ? getLe64(rest, 1) : compat::getLe32(rest, 1);
        if (length < head) {
            damaged = true;
            break;
        }
        const bool cut = length > rest.size();
        if (cut)
            length = rest.size();
        // Both the length and the rest are at least as long as the head by now, so the subtraction
        // cannot wrap.
        const ByteSpan body = rest.subspan(head, std::size_t(length) - head);
        // The records are parsed before cut is looked at, so those of a shortened section are
        // kept. The test is still needed, as a cut that falls exactly between two records leaves
        // parseRecords nothing to object to.
        if (!parseRecords(body, tag, parsed, pictures) || cut) {
            damaged = true;
            break;
        }
        parsed.whole |= module;
        pos += std::size_t(length);
    }
    if (!damaged)
        return ParseResult::Complete;
    // Damage with nothing to show for it counts as a refusal, so Damaged means that at least one
    // record was kept.
    return keptAnything(parsed) ? ParseResult::Damaged : ParseResult::Refused;
}

} // namespace safekeep
