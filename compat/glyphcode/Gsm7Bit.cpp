/*
 * Maps text to GSM 7-bit codes and back, and packs those codes into octets. Encoding pulls code
 * points from Utf8Chars or Utf16Chars, looks each up with codeOf and stores one septet per byte;
 * the tight forms then squeeze these together with PackGsm7BitSeptets. Decoding runs the other
 * way, from UnpackGsm7BitSeptets through decodeSeptets to a writer for UTF-16 or UTF-8. The lookup
 * tables are compile-time constants, and nothing is kept between calls.
 */
#include "compat/glyphcode/Gsm7Bit.h"

#include "compat/glyphcode/Utf8Reader.h"
#include "compat/win/TextCodec.h"

#include <array>
#include <cstring>
#include <vector>

using namespace glyphcode;

namespace {

// Marks the escape's slot in kBasic and a failed search in extensionChar.
constexpr char16_t kNone = 0xFFFF;

// Default alphabet, code -> character. 0x1B is the escape, no character.
constexpr std::array<char16_t, 128> kBasic = {u'@', u'\u00A3', u'$', u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9',
    u'\u00EC', u'\u00F2', u'\u00C7', u'\n', u'\u00D8', u'\u00F8', u'\r', u'\u00C5', u'\u00E5', u'\u0394', u'_',
    u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8', u'\u03A3', u'\u0398', u'\u039E', kNone, u'\u00C6',
    u'\u00E6', u'\u00DF', u'\u00C9', u' ', u'!', u'"', u'#', u'\u00A4', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',',
    u'-', u'.', u'/', u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':', u';', u'<', u'=', u'>', u'?',
    u'\u00A1', u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O', u'P', u'Q',
    u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z', u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7',
    u'\u00BF', u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o', u'p', u'q',
    u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z', u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0'};

struct Extension
{
    unsigned char code;
    char16_t ch;
};

// Extension table: the codes that follow the escape.
constexpr Extension kExtension[] = {
    {0x0A, u'\f'},
    {0x14, u'^'},
    {0x28, u'{'},
    {0x29, u'}'},
    {0x2F, u'\\'},
    {0x3C, u'['},
    {0x3D, u'~'},
    {0x3E, u']'},
    {0x40, u'|'},
    {0x65, u'\u20AC'},
};

constexpr char16_t kEuro = u'\u20AC';
// Cannot clash with a real code, as those end at 0x1B7F. It is above 0xFF too, so test for it
// before reading "above 0xFF" as "two septets".
constexpr unsigned short kNoCode = 0xFFFF;

// Character -> code for U+0000..U+03FF (Latin and Greek); the euro sign is
// the only coded character above.
constexpr std::array<unsigned short, 0x400> kReverse = [] {
    std::array<unsigned short, 0x400> table{};
    // Zero is the code of '@', so slots without a character need a marker of their own.
    for (auto& entry : table)
        entry = kNoCode;
    for (unsigned short code = 0; code < 128; ++code) {
        if (kBasic[code] != kNone)
            table[kBasic[code]] = code;
    }
    for (const auto& e : kExtension) {
        // The euro sign lies beyond the table and is left to codeOf. The others carry the escape
        // in the high byte: '{' with code 0x28 is stored as 0x1B28.
        if (e.ch < table.size())
            table[e.ch] = static_cast<unsigned short>(0x1B00 | e.code);
    }
    return table;
}();

// GSM code of cp, or kNoCode.
unsigned short codeOf(char32_t cp)
{
    if (cp < kReverse.size())
        return kReverse[cp];
    // Repeats the euro entry of kExtension by hand; change both together, or encoding and decoding
    // will disagree.
    if (cp == kEuro)
        return 0x1B65;
    return kNoCode;
}

char16_t extensionChar(unsigned char code)
{
    for (const auto& e : kExtension) {
        if (e.code == code)
            return e.ch;
    }
    return kNone;
}

// Code points of a NUL-terminated UTF-8 or UTF-16 text.
class Utf8Chars
{
public:
    // Keeps pointers into the caller's text, which must outlive the reader. A copy has its own
    // position, so the templates below can take readers by value.
    explicit Utf8Chars(const char* text)
        : m_p(reinterpret_cast<const unsigned char*>(text))
        , m_end(m_p + lengthOf(text))
    { }
    bool next(char32_t& cp, bool& bad)
    {
        if (m_p >= m_end)
            return false;
        cp = compat::decodeUtf8(m_p, m_end, &bad);
        return true;
    }

private:
    const unsigned char* m_p;
    const unsigned char* m_end;
};

class Utf16Chars
{
public:
    explicit Utf16Chars(const char16_t* text)
        : m_p(text)
        , m_end(text + lengthOf(text))
    { }
    bool next(char32_t& cp, bool& bad)
    {
        if (m_p >= m_end)
            return false;
        cp = compat::decodeUtf16(m_p, m_end, &bad);
        return true;
    }

private:
    const char16_t* m_p;
    const char16_t* m_end;
};

template<class Chars>
int isAlphabet(Chars chars)
{
    char32_t cp = 0;
    bool bad = false;
    while (chars.next(cp, bad)) {
        if (bad || codeOf(cp) == kNoCode)
            return 0;
    }
    return 1;
}

template<class Chars>
int alphabetLength(Chars chars)
{
    int septets = 0;
    char32_t cp = 0;
    bool bad = false;
    while (chars.next(cp, bad)) {
        // A malformed sequence counts one septet because encodeChars writes '?' for it. The text
        // "a{" needs 1 + 2 = 3.
        const unsigned short code = bad ? kNoCode : codeOf(cp);
        septets += (code != kNoCode && code > 0xFF) ? 2 : 1;
    }
    return septets;
}

// Septets of the text into out; an extension character is never split when
// whole is set. Returns the count.
template<class Chars>
int encodeChars(Chars chars, unsigned char* out, int max, bool whole)
{
    int n = 0;
    char32_t cp = 0;
    bool bad = false;
    while (n < max && chars.next(cp, bad)) {
        unsigned short code = bad ? kNoCode : codeOf(cp);
        if (code == kNoCode)
            code = '?';
        if (code > 0xFF) {
            // One slot is left where two are needed. With max 3, "ab{" gives 2 septets when whole
            // is set; otherwise it gives 3, the last a lone escape that decodeSeptets shows as a
            // space.
            if (n + 2 > max) {
                if (!whole)
                    out[n++] = kGsm7BitEscape;
                break;
            }
            out[n++] = kGsm7BitEscape;
            out[n++] = static_cast<unsigned char>(code & 0x7F);
        } else {
            out[n++] = static_cast<unsigned char>(code);
        }
    }
    return n;
}

// Calls emit(ch) for each character of count septets; stops when emit
// returns false. -1 when a byte is not a septet.
template<class Emit>
int decodeSeptets(const unsigned char* septets, int count, Emit emit)
{
    // The whole input is checked before the first emit, so a bad byte near the end is found before
    // anything is written. It also keeps the index into kBasic below 128.
    for (int i = 0; i < count; ++i) {
        if (septets[i] > 0x7F)
            return -1;
    }
    for (int i = 0; i < count; ++i) {
        char16_t ch = 0;
        if (septets[i] == kGsm7BitEscape) {
            // The escape consumes the septet after it: 1B 65 gives the euro sign, 1B 41 falls back
            // to 'A', and 1B 1B gives one space. The return value is not needed, since the
            // fallback character is wanted here anyway.
            if (i + 1 < count) {
                ++i;
                Gsm7BitToUCS2(static_cast<unsigned short>(0x1B00 | septets[i]), &ch);
            } else {
                ch = u' ';
            }
        } else {
            ch = kBasic[septets[i]];
        }
        if (!emit(ch))
            break;
    }
    return 0;
}

int decodeToUtf16(const unsigned char* septets, int count, char16_t* out, int size)
{
    if ((!septets && count > 0) || !out || size < 1 || count < 0)
        return -1;
    int n = 0;
    const int rc = decodeSeptets(septets, count, [&](char16_t ch) {
        // Holds back one unit for the NUL. The table characters all lie below U+10000, so each
        // takes a single unit.
        if (n + 1 >= size)
            return false;
        out[n++] = ch;
        return true;
    });
    out[rc < 0 ? 0 : n] = 0;
    return rc < 0 ? -1 : n;
}

int decodeToUtf8(const unsigned char* septets, int count, char* out, int size)
{
    if ((!septets && count > 0) || !out || size < 1 || count < 0)
        return -1;
    int n = 0;
    const int rc = decodeSeptets(septets, count, [&](char16_t ch) {
        // Sizes differ here (the euro sign takes three bytes), so the whole character is tested
        // and a sequence is not cut. Decoding ends at the first one that does not fit, even if a
        // shorter one follows, so the output is a prefix of the text.
        const int bytes = utf8Size(ch);
        if (n + bytes >= size)
            return false;
        compat::encodeUtf8(ch, out + n);
        n += bytes;
        return true;
    });
    out[rc < 0 ? 0 : n] = 0;
    return rc < 0 ? -1 : n;
}

template<class Chars>
int encodeTight(Chars chars, unsigned char* out, int room, int fillBits, bool whole)
{
    if (!out || room < 0 || fillBits < 0 || fillBits > 6)
        return -1;
    // Fill bits come off the room before dividing: 134 octets behind 1 fill bit leave 1071 bits,
    // which is 153 septets. The 64-bit type keeps room * 8 from overflowing.
    const long long bits = static_cast<long long>(room) * 8 - fillBits;
    if (bits < 7)
        return 0;
    const int capacity = static_cast<int>(bits / 7);
    std::vector<unsigned char> septets(static_cast<std::size_t>(capacity));
    const int n = encodeChars(chars, septets.data(), capacity, whole);
    if (PackGsm7BitSeptets(septets.data(), n, fillBits, out, room) < 0)
        return -1;
    // The caller needs the septet count because octets do not reveal it: without fill bits, 7 and
    // 8 septets both take 7 octets, and the 7 zero bits left after the seventh would read as '@'.
    return n;
}

template<class Out>
int decodeTight(const unsigned char* data, int length, int septets, int fillBits, Out* out, int size)
{
    if (!data || !out || size < 1 || septets < 0)
        return -1;
    // For zero septets data() may be null; the calls below accept that when the count is 0.
    std::vector<unsigned char> unpacked(static_cast<std::size_t>(septets));
    if (UnpackGsm7BitSeptets(data, length, fillBits, septets, unpacked.data(), septets) < 0) {
        out[0] = 0;
        return -1;
    }
    return DecodeGsm7BitChars(unpacked.data(), septets, out, size);
}

} // namespace

int IsGsm7BitAlphabet(const char* text)
{
    return text ? isAlphabet(Utf8Chars(text)) : 1;
}

int IsGsm7BitAlphabet(const char16_t* text)
{
    return text ? isAlphabet(Utf16Chars(text)) : 1;
}

int Gsm7BitAlphabetLength(const char* text)
{
    return text ? alphabetLength(Utf8Chars(text)) : 0;
}

int Gsm7BitAlphabetLength(const char16_t* text)
{
    return text ? alphabetLength(Utf16Chars(text)) : 0;
}

int UCS2ToGsm7Bit(char16_t ch, unsigned short* code)
{
    unsigned short found = codeOf(ch);
    const int known = found != kNoCode;
    // '?' is 0x3F in the GSM alphabet as in ASCII, so the literal can stand for its own code here
    // and in encodeChars.
    if (!known)
        found = '?';
    if (code)
        *code = found;
    return known;
}

int Gsm7BitToUCS2(unsigned short code, char16_t* ch)
{
    char16_t found = kNone;
    int known = 0;
    if (code < 0x80) {
        found = kBasic[code];
        known = found != kNone;
        if (!known)
            found = u' '; // a bare escape shows as a space
    } else if ((code & 0xFF00) == 0x1B00 && (code & 0xFF) < 0x80) {
        const auto ext = static_cast<unsigned char>(code & 0xFF);
        found = extensionChar(ext);
        // The fallback to kBasic cannot yield kNone: its one empty slot is 0x1B, which is tested
        // first.
        known = found != kNone;
        // An unknown extension code shows as its default-alphabet character;
        // escape-escape is kept for a further table and shows as a space.
        if (!known)
            found = ext == kGsm7BitEscape ? u' ' : kBasic[ext];
    } else {
        found = u' ';
    }
    if (ch)
        *ch = found;
    return known;
}

int EncodeGsm7BitChars(const char* text, unsigned char* out, int max)
{
    if (!out || max < 0)
        return -1;
    // A result below max does not prove that the text ended: with one slot left before a '{', that
    // slot stays unused.
    return text ? encodeChars(Utf8Chars(text), out, max, true) : 0;
}

int EncodeGsm7BitChars(const char16_t* text, unsigned char* out, int max)
{
    if (!out || max < 0)
        return -1;
    return text ? encodeChars(Utf16Chars(text), out, max, true) : 0;
}

int DecodeGsm7BitChars(const unsigned char* septets, int count, char16_t* out, int size)
{
    return decodeToUtf16(septets, count, out, size);
}

int DecodeGsm7BitChars(const unsigned char* septets, int count, char* out, int size)
{
    return decodeToUtf8(septets, count, out, size);
}

int Gsm7BitPackedSize(int septets, int fillBits)
{
    // 13 is the largest fill (6) plus the 7 that rounds up, so the sum below stays within int.
    // Eight septets take (56 + 7) / 8 = 7 octets.
    if (septets < 0 || fillBits < 0 || fillBits > 6 || septets > (0x7FFFFFFF - 13) / 7)
        return -1;
    // Fill bits alone carry nothing, so no septets take no octets.
    return septets == 0 ? 0 : (fillBits + 7 * septets + 7) / 8;
}

int PackGsm7BitSeptets(const unsigned char* septets, int count, int fillBits, unsigned char* out, int size)
{
    const int bytes = Gsm7BitPackedSize(count, fillBits);
    if (bytes < 0 || !out || (count > 0 && !septets) || bytes > size)
        return -1;
    // The loop ORs bits in, so the octets must start at zero. This also clears the fill bits and
    // the unused top bits of the last octet.
    std::memset(out, 0, static_cast<std::size_t>(bytes));
    for (int i = 0; i < count; ++i) {
        const unsigned value = septets[i] & 0x7Fu;
        // Septet i starts at this bit, counted from the low end of octet 0. Take 0x68 and 0x65
        // without fill: the first makes octet 0 0x68; the second starts at bit 7, turns that into
        // 0xE8 with its lowest bit and leaves 0x32 for octet 1.
        const int bit = fillBits + 7 * i;
        const int at = bit >> 3;
        const int shift = bit & 7;
        out[at] = static_cast<unsigned char>(out[at] | (value << shift));
        // From shift 0 or 1 all seven bits fit into one octet, and at + 1 may then lie past the
        // packed size.
        if (shift > 1)
            out[at + 1] = static_cast<unsigned char>(out[at + 1] | (value >> (8 - shift)));
    }
    return bytes;
}

int UnpackGsm7BitSeptets(const unsigned char* data, int length, int fillBits, int count, unsigned char* out, int max)
{
    if (count < 0 || length < 0 || fillBits < 0 || fillBits > 6 || max < count || (count > 0 && (!data || !out)))
        return -1;
    // The loop relies on this test when it reads data[at + 1] without a check of its own.
    if (count > 0 && static_cast<long long>(fillBits) + 7LL * count > 8LL * length)
        return -1;
    for (int i = 0; i < count; ++i) {
        const int bit = fillBits + 7 * i;
        const int at = bit >> 3;
        const int shift = bit & 7;
        // Mirrors the packing: for E8 32, the second septet is 0xE8 >> 7 = 1 joined with 0x32 << 1
        // = 0x64, so 0x65. The mask below removes bits that belong to the next septet.
        unsigned value = static_cast<unsigned>(data[at]) >> shift;
        if (shift > 1)
            value |= static_cast<unsigned>(data[at + 1]) << (8 - shift);
        out[i] = static_cast<unsigned char>(value & 0x7F);
    }
    return count;
}

int EncodeGsm7BitCharsTight(const char* text, unsigned char* out, int room, int fillBits, bool wholeCharacters)
{
    // Null text bypasses the reader, so encodeTight's argument checks are repeated here to keep -1
    // for a bad buffer or fill.
    if (!text)
        return (out && room >= 0 && fillBits >= 0 && fillBits <= 6) ? 0 : -1;
    return encodeTight(Utf8Chars(text), out, room, fillBits, wholeCharacters);
}

int EncodeGsm7BitCharsTight(const char16_t* text, unsigned char* out, int room, int fillBits, bool wholeCharacters)
{
    if (!text)
        return (out && room >= 0 && fillBits >= 0 && fillBits <= 6) ? 0 : -1;
    return encodeTight(Utf16Chars(text), out, room, fillBits, wholeCharacters);
}

// The type of out selects the DecodeGsm7BitChars overload inside decodeTight, and with it whether
// size counts UTF-16 units or bytes.
int DecodeGsm7BitCharsTight(const unsigned char* data, int length, int septets, int fillBits, char16_t* out, int size)
{
    return decodeTight(data, length, septets, fillBits, out, size);
}

int DecodeGsm7BitCharsTight(const unsigned char* data, int length, int septets, int fillBits, char* out, int size)
{
    return decodeTight(data, length, septets, fillBits, out, size);
}
