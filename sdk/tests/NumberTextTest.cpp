/*
 * Checks helpers that read, test and write numbers as text: decimal and hexadecimal values,
 * trimming, line breaks, character patterns, byte dumps, bit counts, and identity and card
 * numbers. Tables pair an input with its expected results, and SCOPED_TRACE adds the row to a
 * failure message, for texts by way of narrow. The tests share no state and can run in any order.
 */
#include "sdk/NumberText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Keeps the low byte of each unit, which is enough for the ASCII texts in these tables. Null gives
// an empty string.
std::string narrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

} // namespace

TEST(NumberText, NumericTexts)
{
    struct Case
    {
        const char16_t* text;
        int decimal;
        int hex;
        double value;
    };
    // A lone sign or point counts as decimal with the value 0, while exponents, inner spaces and a
    // bare "0x" are refused. A text that neither test accepts converts to 0.0, so the value alone
    // does not reveal an error.
    const Case cases[] = {
        {u"12", 1, 0, 12.0},
        {u"  -3.5  ", 1, 0, -3.5},
        {u"+.5", 1, 0, 0.5},
        {u"12.", 1, 0, 12.0},
        {u"-", 1, 0, 0.0},
        {u".", 1, 0, 0.0},
        {u"1.2.3", 0, 0, 0.0},
        {u"1e5", 0, 0, 0.0},
        {u"1 2", 0, 0, 0.0},
        {u"", 0, 0, 0.0},
        {u"   ", 0, 0, 0.0},
        {u"0x1F", 0, 1, 31.0},
        {u" 0Xff ", 0, 1, 255.0},
        {u"0x", 0, 0, 0.0},
        {u"0xG1", 0, 0, 0.0},
        {u"0xFFFFFFFF", 0, 1, 4294967295.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        EXPECT_EQ(IsDecimalValue(c.text), c.decimal);
        EXPECT_EQ(IsHexadecimalValue(c.text), c.hex);
        EXPECT_EQ(IsDigitalValue(c.text), c.decimal || c.hex ? 1 : 0);
        EXPECT_DOUBLE_EQ(StringToDouble(c.text), c.value);
    }
    EXPECT_EQ(IsDecimalValue(nullptr), 0);
    EXPECT_EQ(StringToDouble(nullptr), 0.0);
    // The fraction is cut off towards zero, not rounded down to -8.
    EXPECT_EQ(StringToLONG(u"-7.9"), -7);
    EXPECT_EQ(StringToLONG(u"0xFFFFFFFF"), 2147483647); // clamped, never undefined
    // The lowest 32-bit value is written as a difference because 2147483648 does not fit an int.
    EXPECT_EQ(StringToLONG(u"-99999999999"), -2147483647 - 1);
}

TEST(NumberText, TrimAndLineBreaks)
{
    // An array and not a pointer to a literal, because the trim functions change the text in
    // place.
    char16_t text[] = u"  a b \t ";
    TrimLeft(text);
    EXPECT_EQ(std::u16string(text), u"a b \t ");
    // Trimming on the right removes spaces but stops at the tab.
    TrimRight(text);
    EXPECT_EQ(std::u16string(text), u"a b \t");

    // Each line feed gains a carriage return, even one that already has it, so "b\r\n" becomes
    // "b\r\r\n". The caller frees the copy with free; an empty text gives null, not an empty copy.
    char16_t* crlf = DuplicateString0Ato0D0A(u"a\nb\r\n\n");
    ASSERT_NE(crlf, nullptr);
    EXPECT_EQ(std::u16string(crlf), u"a\r\nb\r\r\n\r\n");
    std::free(crlf);
    EXPECT_EQ(DuplicateString0Ato0D0A(u""), nullptr);
    EXPECT_EQ(DuplicateString0Ato0D0A(nullptr), nullptr);
}

TEST(NumberText, Patterns)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* pattern;
        int min, max;
        int result;
    };
    // Each pattern letter stands for a class of characters at one position, and a set between
    // backslashes, such as \4567\, also covers one position. A bound of -1 is switched off.
    const Case cases[] = {
        {u"Ab1_", u"Aavx", -1, -1, 1},
        {u"ab", u"Aa", -1, -1, 0},
        {u"5", u"\\4567\\", -1, -1, 1},
        {u"3", u"\\4567\\", -1, -1, 0},
        {u"0", u"n", -1, -1, 0},
        {u"#*9", u"DDD", -1, -1, 1},
        {u"ab", u"LLLL", -1, -1, 1}, // a longer pattern alone does not fail
        {u"ab", u"LLLL", 4, -1, 0},
        {u"abc", u"L", -1, 2, 0}, // a shorter pattern passes, the bound fails
        {u"abc", u"L", -1, -1, 1},
        {u"a", u"\\abc", -1, -1, 0}, // an open set fails
        {u"a", u"Q", -1, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.text) + " / " + narrow(c.pattern));
        EXPECT_EQ(IsValidateString(c.text, c.pattern, c.min, c.max), c.result);
    }
    // The set counts as one character: two N, the set and two more N make 5, so a length of 4
    // fails.
    EXPECT_EQ(IsValidateFormat(u"NN\\-\\NN", 5), 1);
    EXPECT_EQ(IsValidateFormat(u"NN\\-\\NN", 4), 0);
    EXPECT_EQ(IsValidateFormat(u"NNQ", -1), 0);
    EXPECT_EQ(IsValidateFormat(u"N\\ab", -1), 0);
}

TEST(NumberText, HexTexts)
{
    const BYTE bytes[] = {0x01, 0x02, 0x03, 0x04, 0xAB};
    struct Case
    {
        int count;
        bool dashes;
        const char16_t* expected;
    };
    // A dash follows each second byte, but not the last one, so two bytes give "0102" without a
    // dash at the end.
    const Case cases[] = {
        {4, true, u"0102-0304"},
        {3, true, u"0102-03"},
        {2, true, u"0102"},
        {5, false, u"01020304AB"},
        {0, true, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        char16_t out[16];
        HexadecimalToString(bytes, c.count, out, c.dashes);
        EXPECT_EQ(std::u16string(out), c.expected);
    }

    BYTE out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // The result is the number of bytes written, and dashes are skipped. A single last digit fills
    // the high half: "1" becomes 0x10.
    EXPECT_EQ(StringToHexadecimal(u"0A-1", out), 2);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0x10);
    EXPECT_EQ(StringToHexadecimal(u"ab-CD", out), 2);
    EXPECT_EQ(out[1], 0xCD);
    EXPECT_EQ(StringToHexadecimal(u"12x4", out), 0);
    EXPECT_EQ(out[0], 0x12); // bytes already written stay
    // A bounded buffer is never written past its end.
    BYTE small[2] = {0, 0};
    BYTE guard = 0x5A;
    // Three bytes do not fit into two, which gives 0 like a bad character does; filling the buffer
    // exactly is allowed.
    EXPECT_EQ(StringToHexadecimal(u"112233", small, 2), 0);
    EXPECT_EQ(guard, 0x5A);
    EXPECT_EQ(StringToHexadecimal(u"1122", small, 2), 2);
}

TEST(NumberText, BitCount)
{
    const BYTE f0[] = {0xF0};
    const BYTE two[] = {0xFF, 0x81};
    // Bits are counted from the high end of each byte. Nine bits of FF 81 are the eight of FF and
    // the top bit of 81, so 9; all sixteen hold 10.
    EXPECT_EQ(GetBitCount(f0, 4), 4);
    EXPECT_EQ(GetBitCount(f0, 3), 3);
    EXPECT_EQ(GetBitCount(f0, 8), 4);
    EXPECT_EQ(GetBitCount(two, 16), 10);
    EXPECT_EQ(GetBitCount(two, 9), 9);
    EXPECT_EQ(GetBitCount(two, 0), 0);
    EXPECT_EQ(GetBitCount(nullptr, 8), 0);
}

TEST(NumberText, IdentityAndCardNumbers)
{
    struct Case
    {
        const char16_t* text;
        int id;
        int card;
    };
    // The card result is a kind from 1 to 4, not a flag, and depends on the leading digits and the
    // length. The last digit is a check digit: the Luhn sum of 4111111111111111 is 30, a multiple
    // of ten, and ending in 2 makes it 31. The identity number ending in 8 fails in the same way.
    const Case cases[] = {
        {u"A123456789", 1, 0},
        {u" a123456789 ", 1, 0}, // trimmed, letter upper-cased
        {u"A123456788", 0, 0},
        {u"01123456789", 1, 0}, // 01 stands for A
        {u"01-123456789", 1, 0},
        {u"00123456789", 0, 0}, // no letter for 00
        {u"A323456789", 0, 0}, // first digit must be 1 or 2
        {u"4111111111111111", 0, 1},
        {u"4111111111111112", 0, 0},
        {u"5500000000000004", 0, 2},
        {u"5600000000000004", 0, 0},
        {u"378282246310005", 0, 3},
        {u"3530111333300000", 0, 4},
        {u"411111111111111", 0, 0},
        {u"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        EXPECT_EQ(IsPersonalIDNumber(c.text), c.id);
        EXPECT_EQ(IsCreditCardNumber(c.text), c.card);
    }
}
