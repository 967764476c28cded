/*
 * Tests the GSM 7-bit functions layer by layer: single characters, whole texts as one septet per
 * byte, then septets packed into octets behind fill bits. Known answers stand in tables, and where
 * the UTF-8 and UTF-16 overloads both run, one expected septet sequence serves the two. Later
 * tests lean on rules checked by earlier ones: an escape pair is two septets, and a refusal
 * returns -1.
 */
#include "compat/glyphcode/Gsm7Bit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Gives text such as "1B 65 " so that a failed comparison prints whole sequences. Three characters
// and the NUL fill buf exactly.
std::string hex(const unsigned char* data, int n)
{
    std::string out;
    char buf[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", data[i]);
        out += buf;
    }
    return out;
}

std::string hex(const Bytes& b)
{
    return hex(b.data(), static_cast<int>(b.size()));
}

// A code above 0x7F carries the escape in its high byte, so the euro's 0x1B65 stands for the
// septets 0x1B and 0x65. A character without a code must return 0 and still give '?', the
// character the encoder puts in its place.
TEST(Gsm7Bit, CharacterCodesAtTheAlphabetsEdges)
{
    struct Case
    {
        char16_t ch;
        unsigned short code;
        int known;
    } cases[] = {
        {u'@', 0x00, 1}, {u'\u00A3', 0x01, 1}, // pound
        {u'\n', 0x0A, 1}, {u'\r', 0x0D, 1}, {u'\u0394', 0x10, 1}, // Greek capital delta
        {u'\u039E', 0x1A, 1}, // Greek capital xi, just before the escape
        {u'\u00C6', 0x1C, 1}, // just after it
        {u' ', 0x20, 1}, {u'\u00A4', 0x24, 1}, // currency sign where ASCII has '$'
        {u'$', 0x02, 1}, {u'\u00A1', 0x40, 1}, // inverted exclamation where ASCII has '@'
        {u'_', 0x11, 1}, {u'\u00A7', 0x5F, 1}, {u'\u00BF', 0x60, 1}, {u'\u00E0', 0x7F, 1}, // last code
        {u'\u20AC', 0x1B65, 1}, // euro: extension table
        {u'\f', 0x1B0A, 1}, {u'^', 0x1B14, 1}, {u'{', 0x1B28, 1}, {u'}', 0x1B29, 1}, {u'\\', 0x1B2F, 1},
        {u'[', 0x1B3C, 1}, {u'~', 0x1B3D, 1}, {u']', 0x1B3E, 1}, {u'|', 0x1B40, 1}, {u'`', '?', 0}, // ASCII but not GSM
        {u'\t', '?', 0}, {u'\u00E7', '?', 0}, // small c cedilla: only the capital is coded
        {u'\u00E1', '?', 0}, {u'\u0416', '?', 0}, // Cyrillic
        {u'\0', '?', 0}, {u'\xD800', '?', 0}, // lone surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ch));
        unsigned short code = 0xEEEE;
        EXPECT_EQ(UCS2ToGsm7Bit(c.ch, &code), c.known);
        EXPECT_EQ(code, c.code);
        if (c.known) {
            char16_t back = 0;
            EXPECT_EQ(Gsm7BitToUCS2(code, &back), 1);
            EXPECT_EQ(back, c.ch);
        }
    }
}

TEST(Gsm7Bit, EveryCodeOfTheDefaultAlphabetRoundTrips)
{
    for (unsigned short code = 0; code < 0x80; ++code) {
        SCOPED_TRACE(code);
        char16_t ch = 0;
        const int known = Gsm7BitToUCS2(code, &ch);
        // The bare escape is the one code here with no character of its own. The other 127 must
        // come back as themselves, which also shows that no two of them share a character.
        if (code == kGsm7BitEscape) {
            EXPECT_EQ(known, 0);
            continue;
        }
        ASSERT_EQ(known, 1);
        unsigned short back = 0;
        EXPECT_EQ(UCS2ToGsm7Bit(ch, &back), 1);
        EXPECT_EQ(back, code);
    }
}

// The result 0 says the code is undefined, yet a character is still written. An unknown extension
// falls back to its low septet, so 0x1B41 shows 'A' (0x41) and 0x1B00 shows '@' (0x00).
TEST(Gsm7Bit, UndefinedCodesShowWhatAReceiverShows)
{
    struct Case
    {
        unsigned short code;
        char16_t shown;
    } cases[] = {
        {0x1B41, u'A'}, // unknown extension: the default character
        {0x1B00, u'@'},
        {0x1B1B, u' '}, // reserved for a further table
        {0x001B, u' '}, // bare escape
        {0x1B80, u' '}, // not a septet
        {0x0080, u' '},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        char16_t ch = 0;
        EXPECT_EQ(Gsm7BitToUCS2(c.code, &ch), 0);
        EXPECT_EQ(ch, c.shown);
    }
}

// A character outside the alphabet still counts one septet, since it is encoded as '?': "a`b"
// fails the alphabet test but has length 3. Extension characters count two, so "[x]" is 2 + 1 + 2
// = 5. A null text behaves as an empty one.
TEST(Gsm7Bit, AlphabetTestAndSeptetCountPerCharacter)
{
    struct Case
    {
        const char* name;
        const char* utf8;
        const char16_t* utf16;
        int inAlphabet;
        int septets;
    } cases[] = {
        {"null", nullptr, nullptr, 1, 0},
        {"empty", "", u"", 1, 0},
        {"plain", "Hello, world!", u"Hello, world!", 1, 13},
        {"two-byte UTF-8 letters count once", "\xC2\xA3\xC3\xA9\xC3\xA0", u"\u00A3\u00E9\u00E0", 1, 3},
        {"euro counts two", "\xE2\x82\xAC", u"\u20AC", 1, 2},
        {"brackets count two", "[x]", u"[x]", 1, 5},
        {"line ends", "a\r\nb", u"a\r\nb", 1, 4},
        {"greek", "\xCE\x94\xCE\xA9", u"\u0394\u03A9", 1, 2},
        {"one outside", "caf\xC3\xA7", u"caf\u00E7", 0, 4},
        {"backtick", "a`b", u"a`b", 0, 3},
        {"CJK", "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C", 0, 2},
        {"astral character counts once", "\xF0\x9F\x98\x80", u"\U0001F600", 0, 1},
        {"malformed UTF-8 / unpaired surrogate", "a\xC3", u"a\xD800", 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsGsm7BitAlphabet(c.utf8), c.inAlphabet);
        EXPECT_EQ(IsGsm7BitAlphabet(c.utf16), c.inAlphabet);
        EXPECT_EQ(Gsm7BitAlphabetLength(c.utf8), c.septets);
        EXPECT_EQ(Gsm7BitAlphabetLength(c.utf16), c.septets);
    }
}

// The limit counts septets, and no room is set aside for a terminator, because 0x00 is a real
// character, '@'. With max 2, "a" plus a euro needs 1 + 2 = 3, so encoding stops after 0x61 and
// returns 1.
TEST(Gsm7Bit, EncodeGivesUnpackedSeptetsAndNeverSplitsAPair)
{
    struct Case
    {
        const char* name;
        const char16_t* text;
        int max;
        Bytes septets;
    } cases[] = {
        {"at sign is zero", u"@a", 10, {0x00, 0x61}},
        {"escape pair", u"1\u20AC", 10, {0x31, 0x1B, 0x65}},
        {"outside becomes question mark", u"\u00E7", 10, {0x3F}},
        {"pair does not fit: stops before it", u"a\u20AC", 2, {0x61}},
        {"pair fits exactly", u"a\u20AC", 3, {0x61, 0x1B, 0x65}},
        {"cut by max", u"abc", 2, {0x61, 0x62}},
        {"zero max", u"abc", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char out[16] = {};
        const int n = EncodeGsm7BitChars(c.text, out, c.max);
        EXPECT_EQ(hex(out, n < 0 ? 0 : n), hex(c.septets));
        // The UTF-8 form of the same text encodes alike.
        std::string utf8;
        for (const char16_t* p = c.text; *p; ++p) {
            const char32_t cp = *p;
            if (cp < 0x80) {
                utf8 += static_cast<char>(cp);
            } else if (cp < 0x800) {
                utf8 += static_cast<char>(0xC0 | (cp >> 6));
                utf8 += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                utf8 += static_cast<char>(0xE0 | (cp >> 12));
                utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                utf8 += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        unsigned char out8[16] = {};
        EXPECT_EQ(EncodeGsm7BitChars(utf8.c_str(), out8, c.max), n);
        EXPECT_EQ(hex(out8, n < 0 ? 0 : n), hex(c.septets));
    }
    unsigned char out[4];
    EXPECT_EQ(EncodeGsm7BitChars(u"a", nullptr, 4), -1);
    EXPECT_EQ(EncodeGsm7BitChars(u"a", out, -1), -1);
    EXPECT_EQ(EncodeGsm7BitChars(static_cast<const char16_t*>(nullptr), out, 4), 0);
}

// The result counts output units without the NUL, so the overloads differ: a euro and a bracket
// are 2 units of UTF-16 but 3 + 1 = 4 bytes of UTF-8. An escape takes the next septet with it, so
// 1B 1B 41 gives one space and then 'A'.
TEST(Gsm7Bit, DecodeUnpackedSeptets)
{
    struct Case
    {
        const char* name;
        Bytes septets;
        int size;
        int result;
        std::u16string text;
        std::string utf8;
    } cases[] = {
        {"basic", {0x48, 0x00, 0x01}, 16, 3, u"H@\u00A3", "H@\xC2\xA3"},
        {"extension", {0x1B, 0x65, 0x1B, 0x3C}, 16, 2, u"\u20AC[", "\xE2\x82\xAC["},
        {"escape-escape shows a space", {0x1B, 0x1B, 0x41}, 16, 2, u" A", " A"},
        {"unknown extension shows its default character", {0x1B, 0x41}, 16, 1, u"A", "A"},
        {"trailing escape shows a space", {0x61, 0x1B}, 16, 2, u"a ", "a "},
        {"not a septet is refused", {0x61, 0x80}, 16, -1, u"", ""},
        {"cut to the buffer", {0x61, 0x62, 0x63}, 3, 2, u"ab", "ab"},
        {"empty", {}, 1, 0, u"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char16_t out[16];
        const int n = DecodeGsm7BitChars(c.septets.data(), static_cast<int>(c.septets.size()), out, c.size);
        EXPECT_EQ(n, c.result);
        // Building a string from the buffer relies on a NUL being there even after -1. The refused
        // row therefore also checks that no decoded 'a' is left behind.
        EXPECT_EQ(std::u16string(out), c.text);
        char out8[16];
        const int n8 = DecodeGsm7BitChars(c.septets.data(), static_cast<int>(c.septets.size()), out8, c.size);
        EXPECT_EQ(std::string(out8), c.utf8);
        EXPECT_EQ(n8, c.result < 0 ? -1 : static_cast<int>(c.utf8.size()));
    }
    // A two-byte UTF-8 character that does not fit with the NUL is left out whole.
    const Bytes pound = {0x61, 0x01};
    char out8[3];
    // The 'a', the two bytes of the pound sign and the NUL need 4, one more than there is. Half a
    // character would be broken UTF-8, so the result is 1.
    EXPECT_EQ(DecodeGsm7BitChars(pound.data(), 2, out8, 3), 1);
    EXPECT_STREQ(out8, "a");
    char16_t out[4];
    EXPECT_EQ(DecodeGsm7BitChars(pound.data(), 2, out, 0), -1);
    EXPECT_EQ(DecodeGsm7BitChars(pound.data(), -1, out, 4), -1);
}

// Septets are laid down low bit first, septet i starting at bit fill + 7 * i. For "he" with no
// fill, 0x68 takes bits 0 to 6 and the low bit of 0x65 lands in bit 7, giving 0xE8; the rest, 0x65
// >> 1 = 0x32, starts the second octet.
TEST(Gsm7Bit, PackingKnownAnswersWithEveryFill)
{
    struct Case
    {
        const char* name;
        Bytes septets;
        int fill;
        Bytes packed;
    } cases[] = {
        {"hello", {0x68, 0x65, 0x6C, 0x6C, 0x6F}, 0, {0xE8, 0x32, 0x9B, 0xFD, 0x06}},
        {"hellohello: eight septets in seven octets", {0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x68, 0x65, 0x6C, 0x6C, 0x6F}, 0,
            {0xE8, 0x32, 0x9B, 0xFD, 0x46, 0x97, 0xD9, 0xEC, 0x37}},
        {"hello behind one fill bit", {0x68, 0x65, 0x6C, 0x6C, 0x6F}, 1, {0xD0, 0x65, 0x36, 0xFB, 0x0D}},
        {"H i @ fill 0", {0x48, 0x69, 0x00}, 0, {0xC8, 0x34, 0x00}},
        {"H i @ fill 1", {0x48, 0x69, 0x00}, 1, {0x90, 0x69, 0x00}},
        {"H i @ fill 2", {0x48, 0x69, 0x00}, 2, {0x20, 0xD3, 0x00}},
        {"H i @ fill 3", {0x48, 0x69, 0x00}, 3, {0x40, 0xA6, 0x01}},
        {"H i @ fill 4: last octet holds only the at sign's bits", {0x48, 0x69, 0x00}, 4, {0x80, 0x4C, 0x03, 0x00}},
        {"H i @ fill 5", {0x48, 0x69, 0x00}, 5, {0x00, 0x99, 0x06, 0x00}},
        {"H i @ fill 6", {0x48, 0x69, 0x00}, 6, {0x00, 0x32, 0x0D, 0x00}},
        {"euro five", {0x1B, 0x65, 0x35}, 0, {0x9B, 0x72, 0x0D}},
        {"nothing", {}, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int count = static_cast<int>(c.septets.size());
        // The size is fill + 7 * count bits rounded up to octets: three septets take 24 bits, or 3
        // octets, at fill 3 but 25 bits, or 4 octets, at fill 4. With no septets the fill bits
        // take no octet either.
        EXPECT_EQ(Gsm7BitPackedSize(count, c.fill), static_cast<int>(c.packed.size()));
        unsigned char out[16];
        // The output starts uninitialised, so matching whole octets also shows that the packer
        // writes the fill bits and the unused high bits as zero.
        const int n = PackGsm7BitSeptets(c.septets.data(), count, c.fill, out, sizeof out);
        ASSERT_EQ(n, static_cast<int>(c.packed.size()));
        EXPECT_EQ(hex(out, n), hex(c.packed));
        unsigned char back[16] = {};
        // The count has to be passed along, as octets alone do not settle it: 7 octets can hold 7
        // septets with spare bits or 8 with none.
        EXPECT_EQ(UnpackGsm7BitSeptets(c.packed.data(), n, c.fill, count, back, sizeof back), count);
        EXPECT_EQ(hex(back, count), hex(c.septets));
    }
}

TEST(Gsm7Bit, PackedSizesOfWholeSegments)
{
    // 160 septets are 1120 bits, exactly 140 octets; 153 septets and one fill bit are 1072 bits,
    // exactly 134.
    EXPECT_EQ(Gsm7BitPackedSize(160, 0), 140);
    EXPECT_EQ(Gsm7BitPackedSize(153, 1), 134); // behind a six-octet concatenation header
    EXPECT_EQ(Gsm7BitPackedSize(1, 6), 2);
    EXPECT_EQ(Gsm7BitPackedSize(1, 7), -1);
    EXPECT_EQ(Gsm7BitPackedSize(-1, 0), -1);
}

TEST(Gsm7Bit, PackAndUnpackRefuseBadArgumentsWithoutTouchingMemory)
{
    const Bytes septets = {0x61, 0x62, 0x63};
    unsigned char out[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(PackGsm7BitSeptets(septets.data(), 3, 0, out, 2), -1); // needs 3
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(PackGsm7BitSeptets(septets.data(), 3, 7, out, 8), -1);
    EXPECT_EQ(PackGsm7BitSeptets(septets.data(), 3, -1, out, 8), -1);
    EXPECT_EQ(PackGsm7BitSeptets(nullptr, 3, 0, out, 8), -1);

    struct Case
    {
        const char* name;
        int length;
        int fill;
        int count;
        int max;
    } refused[] = {
        {"data shorter than the septets it claims", 2, 0, 3, 8},
        {"fill bits push the last septet past the end", 1, 2, 1, 8},
        {"fill of seven", 4, 7, 1, 8},
        {"negative count", 4, 0, -1, 8},
        {"output too small", 4, 0, 3, 2},
        {"negative length", -1, 0, 1, 8},
    };
    const Bytes data = {0xE8, 0x32, 0x9B, 0xFD};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // Copy to an exact-size heap block so that a read past length trips ASan.
        auto* block = new unsigned char[c.length > 0 ? c.length : 1];
        std::copy(data.begin(), data.begin() + (c.length > 0 ? c.length : 0), block);
        EXPECT_EQ(UnpackGsm7BitSeptets(block, c.length, c.fill, c.count, out, c.max), -1);
        delete[] block;
    }
    // Exactly enough bits is accepted: seven septets in 49 bits of seven octets.
    const Bytes seven = {0xE8, 0x32, 0x9B, 0xFD, 0x46, 0x97, 0x01};
    // Eight septets need 56 bits, just what seven octets hold. With one fill bit they need 57, so
    // the next call is refused.
    EXPECT_EQ(UnpackGsm7BitSeptets(seven.data(), 7, 0, 8, out, 8), 8);
    EXPECT_EQ(UnpackGsm7BitSeptets(seven.data(), 7, 1, 8, out, 8), -1);
}

// The room holds (room * 8 - fill) / 7 septets, rounded down: 134 octets behind one fill bit give
// 1071 / 7 = 153. After 159 letters a euro would end at septet 161 where 160 fit, so the whole
// flag decides between stopping at 159 and sending the escape alone as the 160th.
TEST(Gsm7Bit, TightEncodingFillsTheRoomBehindAHeader)
{
    struct Case
    {
        const char* name;
        std::u16string text;
        int room;
        int fill;
        bool whole;
        int septets;
    } cases[] = {
        {"hello behind a six-octet header", u"hello", 134, 1, true, 5},
        {"hello in an empty segment", u"hello", 140, 0, true, 5},
        {"160 fit, 161st is cut", std::u16string(161, u'a'), 140, 0, true, 160},
        {"153 behind the header", std::u16string(161, u'a'), 134, 1, true, 153},
        {"euro at the end is kept whole", std::u16string(159, u'a') + u"\u20AC", 140, 0, true, 159},
        {"or cut after its escape on request", std::u16string(159, u'a') + u"\u20AC", 140, 0, false, 160},
        {"no room", u"abc", 0, 0, true, 0},
        {"room for fill bits only", u"abc", 1, 2, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One octet past the room holds a marker to catch an overrun. It also lets a room of 0
        // pass a real pointer, since a null one is refused.
        std::vector<unsigned char> out(static_cast<std::size_t>(c.room) + 1, 0xAA);
        const int n = EncodeGsm7BitCharsTight(c.text.c_str(), out.data(), c.room, c.fill, c.whole);
        ASSERT_EQ(n, c.septets);
        EXPECT_EQ(out[static_cast<std::size_t>(c.room)], 0xAA) << "wrote past the room";
        if (n > 0) {
            char16_t back[200];
            const int used = Gsm7BitPackedSize(n, c.fill);
            EXPECT_LE(used, c.room);
            const int chars = DecodeGsm7BitCharsTight(out.data(), used, n, c.fill, back, 200);
            ASSERT_GE(chars, 0);
            // Without the flag the text can end in a bare escape, which decodes to a space, so it
            // need not be a prefix of the input.
            if (c.whole) {
                EXPECT_EQ(std::u16string(back), c.text.substr(0, static_cast<std::size_t>(chars)));
            }
        }
    }
    unsigned char out[8];
    EXPECT_EQ(EncodeGsm7BitCharsTight(u"a", out, 8, 7, true), -1);
    EXPECT_EQ(EncodeGsm7BitCharsTight(u"a", nullptr, 8, 0, true), -1);
    EXPECT_EQ(EncodeGsm7BitCharsTight("a", out, -1, 0, true), -1);
}

// A received segment's user data: concatenation header 05 00 03 2A 02 01,
// then "hello" behind one fill bit (48 header bits + 1 = 7 septets).
TEST(Gsm7Bit, UserDataOfAConcatenatedSegmentDecodes)
{
    const Bytes userData = {0x05, 0x00, 0x03, 0x2A, 0x02, 0x01, 0xD0, 0x65, 0x36, 0xFB, 0x0D};
    const int udl = 12; // septets, header included
    const int headerOctets = userData[0] + 1;
    // The length in udl counts septets, so the header is rounded up to septets too: (48 + 6) / 7 =
    // 7. That leaves 12 - 7 = 5 septets of text, starting 49 - 48 = 1 bit into their first octet.
    const int headerSeptets = (headerOctets * 8 + 6) / 7;
    const int fill = headerSeptets * 7 - headerOctets * 8;
    ASSERT_EQ(fill, 1);
    char16_t text[16];
    EXPECT_EQ(DecodeGsm7BitCharsTight(userData.data() + headerOctets, static_cast<int>(userData.size()) - headerOctets,
                  udl - headerSeptets, fill, text, 16),
        5);
    EXPECT_EQ(std::u16string(text), u"hello");
    char text8[16];
    EXPECT_EQ(DecodeGsm7BitCharsTight(userData.data() + headerOctets, 5, 5, fill, text8, 16), 5);
    EXPECT_STREQ(text8, "hello");
    // A length that claims more septets than the octets hold is refused.
    EXPECT_EQ(DecodeGsm7BitCharsTight(userData.data() + headerOctets, 5, 6, fill, text, 16), -1);
    // Six septets behind one fill bit need 43 bits and five octets hold 40. The buffer still had
    // "hello" from the first call, so this shows that a refusal empties it.
    EXPECT_EQ(text[0], 0);
}

TEST(Gsm7Bit, TightRoundTripOfTheWholeAlphabet)
{
    std::u16string all;
    for (unsigned short code = 0; code < 0x80; ++code) {
        char16_t ch = 0;
        if (Gsm7BitToUCS2(code, &ch))
            all += ch;
    }
    all += u"\f^{}\\[~]|\u20AC";
    for (int fill = 0; fill <= 6; ++fill) {
        SCOPED_TRACE(fill);
        unsigned char packed[160];
        const int n = EncodeGsm7BitCharsTight(all.c_str(), packed, sizeof packed, fill, true);
        // Nothing may be cut: 127 single septets and 10 escape pairs make 147, which at fill 6
        // needs 130 octets of the 160. Each pair becomes one character again, so 137 characters
        // come back.
        ASSERT_EQ(n, Gsm7BitAlphabetLength(all.c_str()));
        char16_t back[200];
        ASSERT_EQ(DecodeGsm7BitCharsTight(packed, Gsm7BitPackedSize(n, fill), n, fill, back, 200),
            static_cast<int>(all.size()));
        EXPECT_EQ(std::u16string(back), all);
    }
}

} // namespace
