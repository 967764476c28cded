/*
 * Checks text helpers that work on raw buffers, and one that returns a new string. BreakString and
 * RemoveQuote change the caller's buffer, so their tests work on a writable copy of each case.
 * memstr returns a pointer into the buffer it was given, while replaceAll builds its result apart
 * from the input.
 */
#include "sdk/TextHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(BreakString, SplitsInPlace)
{
    struct Case
    {
        char16_t separator;
        std::u16string text;
        int count;
        int length;
        int result;
        std::vector<std::u16string> parts;
    };
    // The last part takes the rest unsplit: "a, b,c,d" in three parts ends with "c,d". Blanks
    // after a separator are dropped, and a separator inside a quoted part does not split. An
    // unclosed quote can turn the count negative: "a,b,c with its opening quote gives -1 and a,b"c
    // gives -2, while a"b,c still gives 2. Parts beyond those found point to where the scan
    // stopped, normally the final NUL. With length 2, "ab,c" stops before the comma, so the spare
    // parts read ",c".
    const Case cases[] = {
        {u',', u"a, b,c,d", 3, -1, 3, {u"a", u"b", u"c,d"}},
        {u':', u"x", 2, -1, 1, {u"x", u""}},
        {u',', u"", 2, -1, 1, {u"", u""}},
        {u',', u"\"a,b\",c", 3, -1, 2, {u"\"a,b\"", u"c", u""}},
        {u',', u"\"a,b,c", 3, -1, -1, {u"\"a,b,c", u"", u""}},
        {u',', u"a\"b,c", 2, -1, 2, {u"a\"b", u"c"}},
        {u',', u"a,b\"c", 2, -1, -2, {u"a", u"b\"c"}},
        {u',', u"a,   b", 2, -1, 2, {u"a", u"b"}},
        {u',', u"a,b,c", 1, -1, 1, {u"a,b,c"}},
        {u',', u"\"\",x", 2, -1, 2, {u"\"\"", u"x"}},
        // Only the first length units are scanned.
        {u',', u"a,b,c", 2, 3, 2, {u"a", u"b,c"}},
        {u',', u"ab,c", 3, 2, 1, {u"ab,c", u",c", u",c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " / " + std::to_string(c.count));
        std::u16string text = c.text;
        // Starts as null so that the check below proves every slot was filled, spare ones
        // included.
        std::vector<char16_t*> parts(std::size_t(c.count), nullptr);
        // In the table, -1 selects the call without a length.
        const int result = c.length == -1 ? BreakString(c.separator, text.data(), parts.data(), c.count)
                                          : BreakString(c.separator, text.data(), parts.data(), c.count, c.length);
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(parts.size(), c.parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            ASSERT_NE(parts[i], nullptr);
            EXPECT_EQ(std::u16string(parts[i]), c.parts[i]) << "part " << i;
        }
    }
    char16_t* none[1];
    char16_t text[] = u"a,b";
    // With no parts wanted, or no text, the result is 0.
    EXPECT_EQ(BreakString(u',', text, none, 0), 0);
    EXPECT_EQ(BreakString(u',', nullptr, none, 1), 0);
}

TEST(RemoveQuote, TakesOffOnePairOnly)
{
    struct Case
    {
        std::u16string in;
        std::u16string out;
    };
    const Case cases[] = {
        {u"\"abcd\"", u"abcd"},
        {u"\"", u"\""},
        {u"\"\"", u""},
        {u"\"\"x\"\"", u"\"x\""},
        {u"\"abc", u"\"abc"},
        {u"abc\"", u"abc\""},
        {u"", u""},
    };
    for (const Case& c : cases) {
        std::u16string text = c.in;
        // The result is 1 even when there was no pair to take off.
        EXPECT_EQ(RemoveQuote(text.data()), 1);
        // Read up to the NUL through c_str, because shortening the buffer in place does not change
        // the size the string object holds.
        EXPECT_EQ(std::u16string(text.c_str()), c.out);
    }
}

TEST(Memstr, FindsOnlyWholeMatchesInsideTheBuffer)
{
    const char buffer[] = "xxAxAB";
    // Five bytes end just before the B, so the match at offset 4 would not fit.
    EXPECT_EQ(memstr(buffer, "AB", 5), nullptr);
    EXPECT_EQ(memstr(buffer, "AB", 6), buffer + 4);
    EXPECT_EQ(memstr(buffer, "A", 6), buffer + 2);
    EXPECT_EQ(memstr(buffer, "xAB", 6), buffer + 3);
    EXPECT_EQ(memstr(buffer, "ABC", 6), nullptr);
    EXPECT_EQ(memstr(buffer, "x", 0), nullptr);
    // NUL bytes do not end the search: the first "PK" is followed by a NUL and fails, the second
    // matches at offset 4.
    const char binary[] = {'\0', 'P', 'K', '\0', 'P', 'K', '\3'};
    EXPECT_EQ(memstr(binary, "PK\3", sizeof binary), binary + 4);
}

TEST(ReplaceAll, ReplacesLeftToRightWithoutSearchingWhatItPutIn)
{
    const struct
    {
        const char16_t *text, *from, *to, *expected;
    } cases[] = {
        {u"a\\nb\\n", u"\\n", u"\n", u"a\nb\n"},
        {u"&#38;#38;", u"&#38;", u"&", u"&#38;"}, // one pass: the new "&" starts no new match
        {u"aaa", u"a", u"aa", u"aaaaaa"}, // a replacement holding from is not searched again
        {u"none here", u"x", u"y", u"none here"}, {u"abc", u"", u"x", u"abc"}, // an empty from changes nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(replaceAll(c.text, c.from, c.to), c.expected);
    }
}
