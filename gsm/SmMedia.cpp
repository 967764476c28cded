/*
 * Holds the parts of a message, such as text, text formats, sounds, animations and pictures, and
 * turns them into octets and back. CSmMedia owns each part's bytes as one malloc block; the
 * derived classes decide what the block holds and keep it valid through their own SetData. The
 * encoders write at a cursor and lower the room left, while the _IeDecoder functions read one
 * element and move the cursor past it. CSmContent keeps the parts in order, gives them their
 * positions and adds the payload text behind a port item. Two process-wide settings steer text
 * storage and the preferred codec.
 */
#include "gsm/SmMedia.h"

#include "compat/glyphcode/Gsm7Bit.h"
#include "compat/win/TextCodec.h"
#include "gsm/AgentSettings.h"
#include "gsm/AppService.h"
#include "gsm/ErrorStatus.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace Briefpost {

namespace {

// Decides whether a new or decoded CSmText is stored as UTF-16 (true) or as UTF-8 bytes (false).
// Texts that exist already keep their form.
bool g_localeFree = false;
int g_preferredCodec = kCodecAuto;

// CreateBitmap's block is released with free().
struct FreeBitmap
{
    void operator()(CBmpWrp* bitmap) const { std::free(bitmap); }
};

// Bytes of the UTF-8 character that starts with b (1 for a stray byte).
int utf8Width(unsigned char b)
{
    if (b >= 0xF0 && b < 0xF8) {
        return 4;
    }
    // Bytes from 0xF8 up arrive here too and count as stray.
    if (b >= 0xE0) {
        return b < 0xF0 ? 3 : 1;
    }
    if (b >= 0xC0) {
        return 2;
    }
    return 1;
}

// Septets a UTF-16 character costs in the default alphabet.
int septetsOf(char16_t ch)
{
    unsigned short code = 0;
    UCS2ToGsm7Bit(ch, &code);
    // Codes above 0xFF are escape pairs: the euro sign, for one, takes two septets.
    return code > 0xFF ? 2 : 1;
}

} // namespace

bool IsLocaleFree()
{
    return g_localeFree;
}

void SetLocaleFree(bool on)
{
    g_localeFree = on;
}

int GetPreferredCodec()
{
    return g_preferredCodec;
}

void SetPreferredCodec(int codec)
{
    // The range test relies on kCodecAuto being the lowest codec value and CodecUcs2 the highest;
    // a value outside falls back to automatic choice.
    g_preferredCodec = codec >= kCodecAuto && codec <= CodecUcs2 ? codec : kCodecAuto;
}

// -- CSmMedia

CSmMedia::CSmMedia(ESmObjType type)
    : m_type(type)
{ }

CSmMedia::CSmMedia(const CSmMedia& other)
    : m_type(other.m_type)
    , m_position(other.m_position)
    , m_usedPosition(other.m_usedPosition)
    , m_anchor(other.m_anchor)
{
    // The qualified call copies the raw block. The SetData functions of derived classes add
    // terminators or recompute fields, which a plain copy must not do.
    CSmMedia::SetData(other.m_data, other.m_length);
}

CSmMedia& CSmMedia::operator=(const CSmMedia& other)
{
    if (this != &other) {
        m_type = other.m_type;
        m_position = other.m_position;
        m_usedPosition = other.m_usedPosition;
        m_anchor = other.m_anchor;
        CSmMedia::SetData(other.m_data, other.m_length);
    }
    return *this;
}

CSmMedia::~CSmMedia()
{
    std::free(m_data);
}

void CSmMedia::Reset()
{
    std::free(m_data);
    m_data = nullptr;
    m_length = 0;
    m_position = 0;
    m_usedPosition = 0;
    m_anchor = 0;
}

// A count of zero or less empties the item and succeeds; a null pointer with a positive count
// empties it and fails. If memory runs out, the old bytes stay.
bool CSmMedia::SetData(const void* data, int n)
{
    if (n <= 0 || !data) {
        std::free(m_data);
        m_data = nullptr;
        m_length = 0;
        return n <= 0;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(n)));
    if (!block) {
        return false;
    }
    // Copied before the old block is freed, so data may point into the item's own bytes.
    std::memcpy(block, data, static_cast<std::size_t>(n));
    std::free(m_data);
    m_data = block;
    m_length = n;
    return true;
}

// -- CSmText

CSmText::CSmText()
    : CSmMedia(ObjText)
    , m_unicode(IsLocaleFree())
{ }

CSmText::CSmText(const char* text, int n)
    : CSmMedia(ObjText)
{
    SetData(text, n);
}

CSmText::CSmText(const char16_t* text, int n)
    : CSmMedia(ObjText)
{
    SetData(text, n);
}

CSmText& CSmText::operator=(const char* text)
{
    SetData(text, -1);
    return *this;
}

// Stores the text with a closing zero, which m_length counts and GetLength leaves out. A negative
// n means that the text is zero-terminated; with n given, it may contain zeros.
bool CSmText::SetData(const char* text, int n)
{
    if (!text) {
        n = 0;
    } else if (n < 0) {
        n = static_cast<int>(std::strlen(text));
    }
    std::vector<char> bytes(text ? text : "", (text ? text : "") + n);
    bytes.push_back(0);
    m_unicode = false;
    if (!CSmMedia::SetData(bytes.data(), n + 1)) {
        return false;
    }
    // Positions count UTF-16 units whatever the storage, so "é", two bytes in UTF-8, uses one
    // position.
    m_usedPosition
        = static_cast<int>(compat::utf8ToUtf16(std::string_view(bytes.data(), static_cast<std::size_t>(n))).size());
    return true;
}

// The UTF-16 twin of the function above: n counts units, and the block takes 2 * n + 2 bytes with
// its terminator.
bool CSmText::SetData(const char16_t* text, int n)
{
    if (!text) {
        n = 0;
    } else if (n < 0) {
        n = static_cast<int>(std::char_traits<char16_t>::length(text));
    }
    std::vector<char16_t> units(text ? text : u"", (text ? text : u"") + n);
    units.push_back(0);
    m_unicode = true;
    if (!CSmMedia::SetData(units.data(), 2 * n + 2)) {
        return false;
    }
    m_usedPosition = n;
    return true;
}

const void* CSmText::GetData() const
{
    // Two zero bytes, so that a reader of either character width finds a terminator.
    static const char16_t kEmpty[1] = {0};
    return m_data ? static_cast<const void*>(m_data) : static_cast<const void*>(kEmpty);
}

// Counts UTF-8 bytes or UTF-16 units, depending on the storage. A UTF-16 text of 3 units has
// m_length 8, and 8 / 2 - 1 is 3.
int CSmText::GetLength() const
{
    if (!m_data) {
        return 0;
    }
    return m_unicode ? m_length / 2 - 1 : m_length - 1;
}

// Gives the bytes only when the text is stored as UTF-8; a UTF-16 text yields "". Narrow and Wide
// convert and work for both forms.
const char* CSmText::Text() const
{
    return !m_unicode && m_data ? reinterpret_cast<const char*>(m_data) : "";
}

const char16_t* CSmText::Text16() const
{
    return m_unicode && m_data ? reinterpret_cast<const char16_t*>(m_data) : u"";
}

std::u16string CSmText::Wide() const
{
    if (m_unicode) {
        return std::u16string(Text16(), static_cast<std::size_t>(GetLength()));
    }
    return compat::utf8ToUtf16(std::string_view(Text(), static_cast<std::size_t>(GetLength())));
}

std::string CSmText::Narrow() const
{
    if (m_unicode) {
        return compat::utf16ToUtf8(Wide());
    }
    return std::string(Text(), static_cast<std::size_t>(GetLength()));
}

bool CSmText::ConvertToUCS2()
{
    if (m_unicode) {
        return true;
    }
    // Wide returns a copy, which SetData needs here because it replaces the block the text came
    // from.
    const std::u16string wide = Wide();
    return SetData(wide.c_str(), static_cast<int>(wide.size()));
}

bool CSmText::ConvertToMBCS()
{
    if (!m_unicode) {
        return true;
    }
    const std::string narrow = Narrow();
    return SetData(narrow.c_str(), static_cast<int>(narrow.size()));
}

// Compares UTF-16 units in both storage forms and writes the text back in the form it had. SetData
// then brings m_usedPosition up to date as well.
int CSmText::Remove(char16_t ch)
{
    std::u16string wide = Wide();
    const auto before = wide.size();
    wide.erase(std::remove(wide.begin(), wide.end(), ch), wide.end());
    const int removed = static_cast<int>(before - wide.size());
    if (removed > 0) {
        if (m_unicode) {
            SetData(wide.c_str(), static_cast<int>(wide.size()));
        } else {
            const std::string narrow = compat::utf16ToUtf8(wide);
            SetData(narrow.c_str(), static_cast<int>(narrow.size()));
        }
    }
    return removed;
}

// The left side decides the storage form of the result. The joined string is built before anything
// is replaced, so a text can be appended to itself.
CSmText& CSmText::operator+=(const CSmText& other)
{
    if (m_unicode) {
        const std::u16string joined = Wide() + other.Wide();
        SetData(joined.c_str(), static_cast<int>(joined.size()));
    } else {
        const std::string joined = Narrow() + other.Narrow();
        SetData(joined.c_str(), static_cast<int>(joined.size()));
    }
    return *this;
}

int CSmText::CalcEncodedSize(bool inOctets, int codec) const
{
    const std::u16string wide = Wide();
    if (codec == kCodecAuto) {
        // One character outside the GSM alphabet is enough to send the whole text as UCS-2.
        codec = IsGsm7BitAlphabet(wide.c_str()) ? Codec7Bit : CodecUcs2;
    }
    int bits = 0;
    switch (codec) {
    case Codec7Bit:
        bits = 7 * Gsm7BitAlphabetLength(wide.c_str());
        break;
    case CodecUcs2:
        bits = 16 * static_cast<int>(wide.size());
        break;
    default:
        bits = 8 * (m_unicode ? 2 * GetLength() : GetLength());
        break;
    }
    // Rounds up to whole octets: 10 plain characters in 7-bit coding are 70 bits and take 9
    // octets.
    return inOctets ? (bits + 7) / 8 : bits;
}

int CSmText::Encoder(int codec, unsigned char*& cursor, int& room) const
{
    return EncodeBehindHeader(codec, cursor, room, 0);
}

// Writes the text at the cursor and returns septets for 7-bit coding, octets for the other two, 0
// without room and -1 for a codec it does not know. kCodecAuto is not resolved here, so the caller
// has to choose a codec first. The cursor moves by octets in every case, also when septets are
// returned.
int CSmText::EncodeBehindHeader(int codec, unsigned char*& cursor, int& room, int fillBits) const
{
    if (room < 1) {
        return 0;
    }
    // Lowers the caller's own count, not a copy, so afterwards room is what remains of at most 140
    // octets.
    room = std::min(room, 140);
    switch (codec) {
    case Codec7Bit: {
        const std::u16string wide = Wide();
        const int septets = EncodeGsm7BitCharsTight(wide.c_str(), cursor, room, fillBits, true);
        if (septets < 0) {
            return 0;
        }
        // The fill bits in front of the text count towards its size: 153 septets and one fill bit
        // are 1072 bits, which is 134 octets.
        const int octets = septets > 0 ? Gsm7BitPackedSize(septets, fillBits) : 0;
        cursor += octets;
        room -= octets;
        return septets;
    }
    case CodecUcs2: {
        const std::u16string wide = Wide();
        // An odd last octet stays unused: room for 139 octets takes 69 units. Text that does not
        // fit is left out, and the result tells how much was written.
        const int units = std::min(static_cast<int>(wide.size()), room / 2);
        for (int i = 0; i < units; ++i) {
            *cursor++ = static_cast<unsigned char>(wide[static_cast<std::size_t>(i)] >> 8);
            *cursor++ = static_cast<unsigned char>(wide[static_cast<std::size_t>(i)] & 0xFF);
        }
        room -= 2 * units;
        return 2 * units;
    }
    case Codec8Bit: {
        const int n = std::min(m_unicode ? 2 * GetLength() : GetLength(), room);
        if (n > 0) {
            std::memcpy(cursor, m_data, static_cast<std::size_t>(n));
        }
        cursor += n;
        room -= n;
        return n;
    }
    default:
        return -1;
    }
}

// Replaces the text with the decoded one and returns UTF-16 units for 7-bit and UCS-2 data, octets
// for the rest. The text is emptied first, so bad or missing input leaves an empty text and not
// the old one.
int CSmText::Decoder(int codec, const unsigned char* data, int length, int fillBits, int septets)
{
    SetData("", 0);
    if (!data || length <= 0) {
        return 0;
    }
    switch (codec) {
    case Codec7Bit: {
        char16_t out[162] = {};
        // 160 septets are 1120 bits, exactly the 140 octets that the other codecs are limited to
        // below.
        septets = std::min(septets, 160);
        const int n = DecodeGsm7BitCharsTight(data, length, septets, fillBits, out, 162);
        if (n < 0) {
            return 0;
        }
        if (IsLocaleFree()) {
            SetData(out, n);
        } else {
            const std::string narrow = compat::utf16ToUtf8(std::u16string_view(out, static_cast<std::size_t>(n)));
            SetData(narrow.c_str(), static_cast<int>(narrow.size()));
        }
        return n;
    }
    case CodecUcs2: {
        std::u16string wide;
        const int octets = std::min(length, 140);
        // Takes the high octet first; an odd octet at the end is dropped.
        for (int i = 0; i + 1 < octets; i += 2) {
            wide.push_back(static_cast<char16_t>((data[i] << 8) | data[i + 1]));
        }
        if (IsLocaleFree()) {
            SetData(wide.c_str(), static_cast<int>(wide.size()));
        } else {
            const std::string narrow = compat::utf16ToUtf8(wide);
            SetData(narrow.c_str(), static_cast<int>(narrow.size()));
        }
        return static_cast<int>(wide.size());
    }
    // Other codecs keep the octets as they came, in 8-bit storage even when IsLocaleFree is on.
    default: {
        const int n = std::min(length, 140);
        SetData(reinterpret_cast<const char*>(data), n);
        return n;
    }
    }
}

// Cuts a piece that should fit into the given number of bits off the front and returns it as a new
// text, which the caller owns; this object keeps the rest. Null means that memory ran out. With
// kCodecAuto, or fewer bits than one unit needs, the returned piece is empty and this text is
// unchanged.
CSmText* CSmText::Separate(int bits, int codec)
{
    auto* head = new (std::nothrow) CSmText();
    if (!head) {
        return nullptr;
    }
    head->m_unicode = m_unicode;
    head->SetData("", 0);
    // The call above switched head to 8-bit storage, so a UTF-16 text has to switch its head back.
    if (m_unicode) {
        head->SetData(u"", 0);
    }
    const int unit = codec == Codec7Bit ? 7 : codec == Codec8Bit ? 8 : 16;
    if (codec == kCodecAuto || bits < unit) {
        return head;
    }
    const std::u16string wide = Wide();
    std::size_t cut = 0;
    if (codec == Codec7Bit) {
        // Counts what each character costs. With 21 bits, 3 septets, "a€b" is cut after the euro
        // sign (1 + 2); with 14 bits it is cut after "a".
        int septets = bits / 7;
        while (cut < wide.size()) {
            const int cost = septetsOf(wide[cut]);
            if (cost > septets) {
                break;
            }
            septets -= cost;
            ++cut;
        }
        // With 7 bits and a two-septet character in front, cut would still be 0, and a caller
        // taking piece after piece would never get further.
        if (cut == 0 && !wide.empty()) {
            cut = 1; // the first piece always keeps one character
        }
    } else if (codec == Codec8Bit && !m_unicode) {
        // Bytes of 8-bit text, cut at a character boundary.
        const std::string narrow = Narrow();
        std::size_t bytes = 0;
        const auto limit = static_cast<std::size_t>(bits / 8);
        while (bytes < narrow.size()) {
            const auto w = static_cast<std::size_t>(utf8Width(static_cast<unsigned char>(narrow[bytes])));
            if (bytes + w > limit) {
                break;
            }
            bytes += w;
        }
        head->SetData(narrow.c_str(), static_cast<int>(bytes));
        const std::string rest = narrow.substr(bytes);
        SetData(rest.c_str(), static_cast<int>(rest.size()));
        return head;
    } else {
        cut = std::min(wide.size(), static_cast<std::size_t>(codec == Codec8Bit ? bits / 16 : bits / 16));
        // Never split a surrogate pair.
        if (cut > 0 && cut < wide.size() && wide[cut - 1] >= 0xD800 && wide[cut - 1] <= 0xDBFF) {
            --cut;
        }
    }
    // Both parts are copied out before SetData replaces this text, and both keep its storage form.
    const std::u16string first = wide.substr(0, cut);
    const std::u16string rest = wide.substr(cut);
    if (m_unicode) {
        head->SetData(first.c_str(), static_cast<int>(first.size()));
        SetData(rest.c_str(), static_cast<int>(rest.size()));
    } else {
        const std::string a = compat::utf16ToUtf8(first);
        const std::string b = compat::utf16ToUtf8(rest);
        head->SetData(a.c_str(), static_cast<int>(a.size()));
        SetData(b.c_str(), static_cast<int>(b.size()));
    }
    return head;
}

// -- CSmTextFormat

CSmTextFormat::CSmTextFormat()
    : CSmMedia(ObjTextFormat)
{ }

int CSmTextFormat::CalcEncodedSize(bool inOctets, int) const
{
    return inOctets ? 6 : 48;
}

// Writes one whole element or nothing: when the room is too small it returns 0 and leaves cursor
// and room as they were. The length octet, 4, does not count itself or the identifier.
int CSmTextFormat::Encoder(int, unsigned char*& cursor, int& room) const
{
    if (room < 6) {
        return 0;
    }
    const unsigned char ie[6] = {
        0x0A, 4, static_cast<unsigned char>(m_position), static_cast<unsigned char>(m_effectLength), m_format, m_color};
    std::memcpy(cursor, ie, 6);
    cursor += 6;
    room -= 6;
    return 6;
}

// Returns a new item that the caller owns and moves the cursor behind the element. On null the
// cursor stays, so the caller has to step over the element itself.
CSmMedia* CSmTextFormat::_IeDecoder(const unsigned char*& cursor, const unsigned char* end)
{
    if (end - cursor < 6 || cursor[1] != 4) {
        return nullptr;
    }
    auto* item = new (std::nothrow) CSmTextFormat();
    if (!item) {
        return nullptr;
    }
    item->m_position = cursor[2];
    item->m_effectLength = cursor[3];
    // Bit 0x08 is dropped, so an item that is decoded and encoded again goes out with it clear.
    item->m_format = static_cast<unsigned char>(cursor[4] & ~0x08);
    item->m_color = cursor[5];
    DebugTrace("EMS:> Got Text Formating Object. (Pos=%d,Eff=%2X,Mode=%2X,Color=%2X)\n", item->m_position,
        item->m_effectLength, item->m_format, item->m_color);
    cursor += 6;
    return item;
}

// -- CSmSound

CSmSound::CSmSound(int number)
    : CSmMedia(number >= 0 ? ObjPredefSound : ObjUserSound)
    , m_number(number)
{
    // The sound takes one position in the message, so GetLastInsPos places the next item one
    // further on.
    m_usedPosition = 1;
}

void CSmSound::SetData(int number)
{
    CSmMedia::SetData(nullptr, 0);
    m_number = number;
    m_type = ObjPredefSound;
}

// Going over to a melody sets the number to -1, because the other methods tell the two kinds apart
// by it. The closing zero is stored too, as GetMelody hands out a plain C string. The format is
// not checked until the melody is encoded.
bool CSmSound::SetData(const char* melody)
{
    m_number = -1;
    m_type = ObjUserSound;
    const std::string text = melody ? melody : "";
    return CSmMedia::SetData(text.c_str(), static_cast<int>(text.size()) + 1);
}

bool CSmSound::GetData(int* number) const
{
    if (m_number < 0) {
        return false;
    }
    if (number) {
        *number = m_number;
    }
    return true;
}

const char* CSmSound::GetMelody() const
{
    return m_data ? reinterpret_cast<const char*>(m_data) : "";
}

int CSmSound::GetLength() const
{
    return m_number >= 0 || !m_data ? 0 : static_cast<int>(std::strlen(GetMelody()));
}

// Wants the opening line, then "MELODY:", then "END:IMELODY", in this order and in either letter
// case. The opening line has 15 characters, so the search for the melody starts right behind it.
bool CSmSound::IsValidIMelodyFormat(const char* text)
{
    if (!text) {
        return false;
    }
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c); });
    if (upper.rfind("BEGIN:IMELODY\r\n", 0) != 0) {
        return false;
    }
    const std::size_t melody = upper.find("MELODY:", 15);
    return melody != std::string::npos && upper.find("END:IMELODY", melody) != std::string::npos;
}

int CSmSound::CalcEncodedSize(bool inOctets, int) const
{
    // A melody costs three octets more than its text: identifier, length and position.
    const int octets = m_number >= 0 ? 4 : GetLength() + 3;
    return inOctets ? octets : octets * 8;
}

int CSmSound::Encoder(int, unsigned char*& cursor, int& room) const
{
    if (m_number >= 0) {
        if (room <= 3) {
            return 0;
        }
        // The number is brought into the range 0 to 9, so 12 is sent as 2.
        const unsigned char ie[4]
            = {0x0B, 2, static_cast<unsigned char>(m_position), static_cast<unsigned char>(m_number % 10)};
        std::memcpy(cursor, ie, 4);
        cursor += 4;
        room -= 4;
        return 4;
    }
    const int length = GetLength();
    // The length octet also counts the position: 252 characters give 253, and 255 octets for the
    // whole element.
    if (room < length + 3 || length > 252 || !IsValidIMelodyFormat(GetMelody())) {
        return 0;
    }
    *cursor++ = 0x0C;
    *cursor++ = static_cast<unsigned char>(length + 1);
    *cursor++ = static_cast<unsigned char>(m_position);
    std::memcpy(cursor, GetMelody(), static_cast<std::size_t>(length));
    cursor += length;
    room -= length + 3;
    return length + 3;
}

CSmMedia* CSmSound::_IeDecoder(const unsigned char*& cursor, const unsigned char* end)
{
    if (end - cursor < 2) {
        return nullptr;
    }
    const int ieLength = cursor[1];
    // The whole element has to lie inside the data before anything behind its length octet is
    // read.
    if (end - cursor < ieLength + 2 || ieLength < 1) {
        return nullptr;
    }
    if (cursor[0] == 0x0B) {
        if (ieLength != 2) {
            return nullptr;
        }
        auto* item = new (std::nothrow) CSmSound(cursor[3]);
        if (item) {
            item->m_position = cursor[2];
            DebugTrace("EMS:> Got Predefined Sound Object. (Pos=%d, Sound#=%d)\n", item->m_position, item->m_number);
            cursor += 4;
        }
        return item;
    }
    // The position octet is not part of the melody, hence the - 1. Only the first 128 characters
    // are taken, so "END:IMELODY" has to lie within them for the check to pass.
    const int melodyLength = std::min(ieLength - 1, 128);
    const std::string melody(reinterpret_cast<const char*>(cursor + 3), static_cast<std::size_t>(melodyLength));
    if (!IsValidIMelodyFormat(melody.c_str())) {
        return nullptr;
    }
    auto* item = new (std::nothrow) CSmSound(-1);
    if (item) {
        item->SetData(melody.c_str());
        item->m_position = cursor[2];
        // Moves past the whole element, including anything that was not taken into the melody.
        cursor += ieLength + 2;
    }
    return item;
}

// -- CSmAnimation

CSmAnimation::CSmAnimation(int number)
    : CSmMedia(ObjPredefAnimation)
    , m_number(number)
{
    m_usedPosition = 1;
}

bool CSmAnimation::GetData(int* number) const
{
    if (m_number < 0) {
        return false;
    }
    if (number) {
        *number = m_number;
    }
    return true;
}

int CSmAnimation::CalcEncodedSize(bool inOctets, int) const
{
    // An animation without a valid number costs nothing, in line with Encoder, which then writes
    // nothing.
    const int octets = m_number >= 0 ? 4 : 0;
    return inOctets ? octets : octets * 8;
}

int CSmAnimation::Encoder(int, unsigned char*& cursor, int& room) const
{
    if (m_number < 0 || room <= 3) {
        return 0;
    }
    // The number is brought into the range 0 to 14, so 17 is sent as 2.
    const unsigned char ie[4]
        = {0x0D, 2, static_cast<unsigned char>(m_position), static_cast<unsigned char>(m_number % 15)};
    std::memcpy(cursor, ie, 4);
    cursor += 4;
    room -= 4;
    return 4;
}

CSmMedia* CSmAnimation::_IeDecoder(const unsigned char*& cursor, const unsigned char* end)
{
    if (end - cursor < 4 || cursor[1] != 2) {
        return nullptr;
    }
    auto* item = new (std::nothrow) CSmAnimation(cursor[3]);
    if (item) {
        item->m_position = cursor[2];
        DebugTrace(
            "EMS:> Got Predefined Animation Object. (Pos=%d, Animation#=%d)\n", item->m_position, item->m_number);
        cursor += 4;
    }
    return item;
}

// -- CSmPicture

CSmPicture::CSmPicture()
    : CSmMedia(ObjPicture)
{
    m_usedPosition = 1;
}

// The reference must be the start of a whole bitmap block, with colour table and pixels behind the
// header, since GetSize bytes are copied from its address.
bool CSmPicture::SetData(const CBmpWrp& bitmap)
{
    // Only the header is read until it has been found whole and sound.
    const int size = bitmap.GetSize();
    if (!CBmpWrp::IsWellFormed(&bitmap, size)) {
        return false;
    }
    return CSmMedia::SetData(&bitmap, size);
}

// A count of 0 removes the picture; a malformed block is refused and the old picture stays.
// GetBitmap depends on this check, as it casts the bytes without a test of its own.
bool CSmPicture::SetData(const void* data, int n)
{
    if (n == 0) {
        return CSmMedia::SetData(nullptr, 0);
    }
    if (!CBmpWrp::IsWellFormed(data, n)) {
        return false;
    }
    return CSmMedia::SetData(data, n);
}

const CBmpWrp* CSmPicture::GetBitmap() const
{
    return m_data ? reinterpret_cast<const CBmpWrp*>(m_data) : nullptr;
}

int CSmPicture::GetWidth() const
{
    const CBmpWrp* bitmap = GetBitmap();
    return bitmap ? bitmap->GetWidth() : 0;
}

int CSmPicture::GetHeight() const
{
    const CBmpWrp* bitmap = GetBitmap();
    return bitmap ? bitmap->GetHeight() : 0;
}

// Chooses the element and the part of the picture that is sent. Two square sizes have their own
// identifiers; for the rest the width is cut to a multiple of 8, at most 248, and the height so
// that no more than 1024 pixels remain. A picture of 100 by 40 goes out as 96 by 10. One narrower
// than 8 pixels gives 0 by 0, which is not sent.
void CSmPicture::sentShape(int* id, int* width, int* height) const
{
    const int pictureWidth = GetWidth();
    const int pictureHeight = GetHeight();
    if (pictureWidth == 32 && pictureHeight == 32) {
        *id = 0x10;
        *width = 32;
        *height = 32;
    } else if (pictureWidth == 16 && pictureHeight == 16) {
        *id = 0x11;
        *width = 16;
        *height = 16;
    } else {
        *id = 0x12;
        *width = std::min(pictureWidth / 8 * 8, 248);
        *height = *width > 0 ? std::min(pictureHeight, 1024 / *width) : 0;
    }
}

int CSmPicture::CalcEncodedSize(bool inOctets, int) const
{
    int id = 0;
    int width = 0;
    int height = 0;
    sentShape(&id, &width, &height);
    if (width == 0 || height == 0) {
        return 0;
    }
    // The variable form carries width and height besides the position: 96 by 10 needs 3 + 120
    // octets, or 125 with identifier and length. A 16 by 16 picture needs 1 + 32, in all 35.
    const int ieLength = id == 0x12 ? 3 + width * height / 8 : 1 + width * height / 8;
    return inOctets ? ieLength + 2 : (ieLength + 2) * 8;
}

int CSmPicture::Encoder(int, unsigned char*& cursor, int& room) const
{
    int id = 0;
    int width = 0;
    int height = 0;
    sentShape(&id, &width, &height);
    const int octets = CalcEncodedSize(true, 0);
    if (octets == 0 || room < octets) {
        return 0;
    }
    unsigned char* p = cursor;
    *p++ = static_cast<unsigned char>(id);
    *p++ = static_cast<unsigned char>(octets - 2);
    *p++ = static_cast<unsigned char>(m_position);
    if (id == 0x12) {
        *p++ = static_cast<unsigned char>(width / 8);
        *p++ = static_cast<unsigned char>(height);
    }
    // Rows from the top, the leftmost pixel in the top bit; a black pixel
    // (and every pixel of a bitmap without a colour table) is a set bit.
    const CBmpWrp* bitmap = GetBitmap();
    for (int y = 0; y < height; ++y) {
        // The width sent is a multiple of 8 and no larger than the picture's, so x + bit stays
        // inside the row.
        for (int x = 0; x < width; x += 8) {
            unsigned char b = 0;
            for (int bit = 0; bit < 8; ++bit) {
                if (bitmap->GetPixel(x + bit, y) == 0) {
                    b |= static_cast<unsigned char>(0x80 >> bit);
                }
            }
            *p++ = b;
        }
    }
    cursor = p;
    room -= octets;
    return octets;
}

CSmMedia* CSmPicture::_IeDecoder(const unsigned char*& cursor, const unsigned char* end)
{
    if (end - cursor < 3) {
        return nullptr;
    }
    const int id = cursor[0];
    const int ieLength = cursor[1];
    if (end - cursor < ieLength + 2) {
        return nullptr;
    }
    int width = 0;
    int height = 0;
    const unsigned char* pixels = cursor + 3;
    if (id == 0x10) {
        width = height = 32;
    } else if (id == 0x11) {
        width = height = 16;
    } else {
        // Three octets for position, width and height must be there before the last two are read.
        if (ieLength < 3) {
            return nullptr;
        }
        width = cursor[3] * 8;
        height = cursor[4];
        pixels = cursor + 5;
    }
    // The pixels must lie inside the element.
    const int needed = width * height / 8 + static_cast<int>(pixels - cursor) - 2;
    // For 16 by 8 pixels in the variable form needed is 16 + 5 - 2 = 19: the pixel octets plus
    // position, width and height. An element that is longer than needed is accepted.
    if (width == 0 || height == 0 || needed > ieLength) {
        return nullptr;
    }
    static const RGBQUAD kBlackWhite[2] = {{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0}};
    std::unique_ptr<CBmpWrp, FreeBitmap> bitmap(CBmpWrp::CreateBitmap(width, height, 1, kBlackWhite, 2));
    if (!bitmap) {
        return nullptr;
    }
    // A set bit is black, index 0 of the table.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The width is a multiple of 8 in every form, so each row starts on a new octet and x
            // % 8 alone picks the bit.
            const unsigned char b = pixels[(y * width + x) / 8];
            bitmap->SetPixel(x, y, ((b >> (7 - x % 8)) & 1) ? 0 : 1);
        }
    }
    auto* item = new (std::nothrow) CSmPicture();
    // SetData copies the block, so the bitmap made above is still freed at the end of the
    // function.
    if (!item || !item->SetData(*bitmap)) {
        delete item;
        return nullptr;
    }
    item->m_position = cursor[2];
    cursor += ieLength + 2;
    return item;
}

// -- CSmContent

CSmContent::CSmContent() = default;

CSmContent::CSmContent(const CSmContent& other)
{
    *this = other;
}

CSmContent& CSmContent::operator=(const CSmContent& other)
{
    if (this != &other) {
        Reset();
        m_integrity = other.m_integrity;
        for (POSITION pos = other.m_items.GetHeadPosition(); pos;) {
            if (CSmMedia* item = other.m_items.GetNext(pos)) {
                if (CSmMedia* copy = item->Clone()) {
                    // Uses AddTail and not AddItem: the payload text of a port item is already in
                    // the other list, and AddItem would create it a second time.
                    m_items.AddTail(copy, 0, true);
                }
            }
        }
    }
    return *this;
}

CSmContent::~CSmContent()
{
    Reset();
}

void CSmContent::Reset()
{
    m_items.RemoveAll();
    m_integrity = true;
}

CSmMedia* CSmContent::GetItem(int index) const
{
    return index < 0 || index >= m_items.GetCount() ? nullptr : m_items.GetItem(index);
}

namespace {

bool matches(const CSmMedia* item, ESmObjType type)
{
    // ObjAnyPort stands for every kind of port item; other types have to match exactly.
    return type == ObjAnyPort ? item->IsPort() : item->GetType() == type;
}

} // namespace

CSmMedia* CSmContent::GetItem(ESmObjType type, int n) const
{
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
        CSmMedia* item = m_items.GetNext(pos);
        // Finds the n-th match, counted from 0. The && order matters, as n may only go down for
        // items of the type wanted.
        if (item && matches(item, type) && n-- == 0) {
            return item;
        }
    }
    return nullptr;
}

int CSmContent::GetItemCount(ESmObjType type) const
{
    int count = 0;
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
        const CSmMedia* item = m_items.GetNext(pos);
        count += item && matches(item, type) ? 1 : 0;
    }
    return count;
}

// Appends an item and returns its index, or -1 when it is null, an empty text, a second port item
// or cannot be stored. With clone set a copy goes in and the caller keeps the original; otherwise
// the list holds the caller's object, which stays with the caller when -1 is returned.
int CSmContent::AddItem(CSmMedia* item, bool clone, bool setPosition)
{
    if (!item || (item->IsPort() && GetItemCount(ObjAnyPort) > 0)
        || (item->GetType() == ObjText && static_cast<CSmText*>(item)->GetLength() == 0)) {
        return -1;
    }
    CSmMedia* added = clone ? item->Clone() : item;
    if (!added) {
        return -1;
    }
    // The position has to be taken before the item joins the list, or its own length would be
    // counted in.
    if (setPosition) {
        added->SetPosition(GetLastInsPos());
    }
    if (!m_items.AddTail(added, 0, true)) {
        if (clone) {
            delete added;
        }
        return -1;
    }
    // Taken before the payload is added, so the caller gets the index of the port item and not of
    // the text behind it.
    const int index = m_items.GetCount() - 1;
    if (added->IsPort()) {
        // The payload travels as 8-bit text behind the port item.
        auto* service = static_cast<CSmAppService*>(added);
        // Encoding fills the data read on the next line, so the item's document, and for
        // provisioning its digest, must be complete when it is added.
        service->EncodeAppData();
        const CBuffer& data = service->GetAppData();
        if (data.GetSize() > 0) {
            auto* payload = new (std::nothrow)
                CSmText(reinterpret_cast<const char*>(data.GetData()), static_cast<int>(data.GetSize()));
            if (payload) {
                payload->SetPosition(GetLastInsPos());
                m_items.AddTail(payload, 0, true);
            }
        }
    }
    return index;
}

// Hands the removed item to the caller. The items behind it keep the positions they were given.
CSmMedia* CSmContent::DelItem(int index)
{
    if (index < 0 || index >= m_items.GetCount()) {
        return nullptr;
    }
    return m_items.RemoveItem(index);
}

// Adds up the positions used so far: after the text "abc" and one sound the next item goes to 4.
int CSmContent::GetLastInsPos() const
{
    int sum = 0;
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
        const CSmMedia* item = m_items.GetNext(pos);
        sum += item ? item->GetUsedPosition() : 0;
    }
    return sum;
}

bool CSmContent::IsEnhancedContent() const
{
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
        const CSmMedia* item = m_items.GetNext(pos);
        if (item && item->GetType() != ObjText) {
            return true;
        }
    }
    return false;
}

// Joins the text items in order, leaving the others out. Returns false, with an empty text in out,
// when there is none.
bool CSmContent::GetFullText(CSmText* out) const
{
    if (!out) {
        return false;
    }
    *out = CSmText();
    // A port payload is raw octets. Since += keeps the storage form of its left side, starting
    // with 8-bit text avoids a conversion to UTF-16 that could change them.
    if (GetItemCount(ObjAnyPort) > 0) {
        out->SetData("", 0);
    }
    bool any = false;
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
        const CSmMedia* item = m_items.GetNext(pos);
        if (item && item->GetType() == ObjText) {
            *out += *static_cast<const CSmText*>(item);
            any = true;
        }
    }
    return any;
}

int CSmContent::RemoveChar(char ch)
{
    int removed = 0;
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
        CSmMedia* item = m_items.GetNext(pos);
        if (item && item->GetType() == ObjText) {
            // The step through unsigned char stops sign extension: 0xE9 must become U+00E9, not
            // 0xFFE9.
            removed += static_cast<CSmText*>(item)->Remove(static_cast<char16_t>(static_cast<unsigned char>(ch)));
        }
    }
    return removed;
}

} // namespace Briefpost
