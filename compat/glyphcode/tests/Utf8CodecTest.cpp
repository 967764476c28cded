/*
 * Checks the conversions between UTF-8 and UTF-16 with known answers, tight buffers, damaged input
 * and explicit lengths. Lengths and results leave out the NUL, while buffer sizes include it.
 * Damaged input still converts, with U+FFFD in its place; -1 is for a missing buffer or one that
 * is too small.
 */
#include "compat/glyphcode/Utf8Codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Utf8Codec, ConvertsBothWaysAcrossPlanes)
{
    struct Case
    {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {"empty", u"", ""},
        {"ascii", u"plain", "plain"},
        {"two-byte", u"Gr\u00FC\u00DFe",
            "Gr\xC3\xBC\xC3\x9F"
            "e"},
        {"three-byte", u"\u65E5\u20AC", "\xE6\x97\xA5\xE2\x82\xAC"},
        {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"highest code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each length is counted in units of the output form: U+1F600 is one character, but 4
        // bytes in UTF-8 and 2 units in UTF-16.
        EXPECT_EQ(UCS2ToUTF8Length(c.utf16.c_str()), static_cast<int>(c.utf8.size()));
        EXPECT_EQ(UTF8ToUCS2Length(c.utf8.c_str()), static_cast<int>(c.utf16.size()));
        char out8[32];
        EXPECT_EQ(UCS2ToUTF8String(c.utf16.c_str(), out8, sizeof out8), static_cast<int>(c.utf8.size()));
        EXPECT_EQ(std::string(out8), c.utf8);
        char16_t out16[32];
        EXPECT_EQ(UTF8ToUCS2String(c.utf8.c_str(), out16, 32), static_cast<int>(c.utf16.size()));
        EXPECT_EQ(std::u16string(out16), c.utf16);
    }
}

TEST(Utf8Codec, TextThatDoesNotFitIsRefusedNotCut)
{
    const std::u16string text = u"ab\u20AC"; // 5 bytes of UTF-8
    char exact[6];
    EXPECT_EQ(UCS2ToUTF8String(text.c_str(), exact, 6), 5);
    char shortBuf[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(UCS2ToUTF8String(text.c_str(), shortBuf, 5), -1);
    // The 'x' fill shows that a refusal writes a NUL in front, so the caller gets an empty text
    // and not a cut one.
    EXPECT_EQ(shortBuf[0], 0);
    char16_t units[3] = {u'x', u'x', u'x'};
    EXPECT_EQ(UTF8ToUCS2String("\xF0\x9F\x98\x80"
                               "a",
                  units, 3),
        -1); // pair + 'a' + NUL needs 4
    EXPECT_EQ(units[0], 0);
    EXPECT_EQ(UCS2ToUTF8String(text.c_str(), nullptr, 10), -1);
    EXPECT_EQ(UCS2ToUTF8String(text.c_str(), exact, 0), -1);
    // A null text counts as empty and succeeds, unlike a null buffer or a size of 0.
    EXPECT_EQ(UCS2ToUTF8String(nullptr, exact, 6), 0);
    EXPECT_STREQ(exact, "");
}

// A damaged sequence becomes one U+FFFD as a whole, not one per byte: F4 90 80 80 gives a single
// unit, and so does E6 97, cut before its third byte.
TEST(Utf8Codec, MalformedInputBecomesReplacementAndStaysInBounds)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::u16string text;
        int valid;
    } cases[] = {
        {"lone continuation", "a\x80z", u"a\uFFFDz", 0},
        {"cut at the end", "a\xE6\x97", u"a\uFFFD", 0},
        {"overlong", "\xC0\xAF", u"\uFFFD", 0},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD", 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD", 0},
        {"invalid lead", "\xFE", u"\uFFFD", 0},
        {"well formed", "\xC3\xA9", u"\u00E9", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Explicit length over an exact heap copy: no read past the bytes.
        std::vector<char> block(c.bytes.begin(), c.bytes.end());
        const int length = static_cast<int>(block.size());
        char16_t out[16];
        EXPECT_EQ(UTF8ToUCS2String(block.data(), length, out, 16), static_cast<int>(c.text.size()));
        EXPECT_EQ(std::u16string(out), c.text);
        EXPECT_EQ(IsValidUTF8(block.data(), length), c.valid);
        char repaired[16];
        EXPECT_EQ(MultiByteToUTF8PlainVersion(c.bytes.c_str(), repaired, 16) > 0, true);
        // The repaired text must be valid UTF-8 even for the rows that start out broken.
        EXPECT_EQ(IsValidUTF8(repaired), 1);
    }
    // Unpaired surrogates encode as U+FFFD.
    char out[16];
    EXPECT_EQ(UCS2ToUTF8String(u"a\xDC00", out, 16), 4);
    EXPECT_STREQ(out, "a\xEF\xBF\xBD");
}

TEST(Utf8Codec, ExplicitLengthsStopAtTheLength)
{
    char16_t out[8];
    EXPECT_EQ(UTF8ToUCS2String("abcdef", 3, out, 8), 3);
    EXPECT_EQ(std::u16string(out), u"abc");
    char out8[8];
    EXPECT_EQ(UCS2ToUTF8String(u"abcdef", 2, out8, 8), 2);
    EXPECT_STREQ(out8, "ab");
    // Valid UTF-8 passes through unchanged; its 5 bytes fit a size of 6 but not of 5, where the
    // NUL has no room.
    EXPECT_EQ(MultiByteToUTF8PlainVersion("caf\xC3\xA9", out8, 6), 5);
    EXPECT_STREQ(out8, "caf\xC3\xA9");
    EXPECT_EQ(MultiByteToUTF8PlainVersion("caf\xC3\xA9", out8, 5), -1);
}

} // namespace
