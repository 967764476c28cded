/*
 * Converts text between UTF-16 and UTF-8 both ways: sound text must survive the round trip, and
 * malformed input must become U+FFFD while the sound characters around it are kept.
 */
#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

using compat::utf16ToUtf8;
using compat::utf8ToUtf16;

TEST(TextCodec, RoundTripsEveryPlane)
{
    const std::u16string samples[] = {u"", u"plain ascii", u"Grüße", u"日本語", u"\U0001F600 emoji", u"\u0627\u0644"};
    for (const auto& text : samples) {
        SCOPED_TRACE(utf16ToUtf8(text));
        EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(text)), text);
    }
}

TEST(TextCodec, MalformedUtf8BecomesReplacement)
{
    // A broken sequence gives one U+FFFD however long it is, so F4 90 80 80 gives one, not four. A
    // byte that cannot continue a sequence is read afresh: E6 41 gives U+FFFD and then A.
    struct Case
    {
        const char* name;
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {"lone continuation",
            "a\x80"
            "b",
            u"a\uFFFDb"},
        {"truncated sequence at end", "a\xE6\x97", u"a\uFFFD"},
        {"bad continuation resumes at it",
            "\xE6"
            "A",
            u"\uFFFDA"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
        {"invalid lead", "\xFF", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8ToUtf16(c.bytes), c.expected);
    }
}

TEST(TextCodec, UnpairedSurrogatesEncodeAsReplacement)
{
    // The z after the lone high surrogate is kept; EF BF BD is U+FFFD in UTF-8.
    EXPECT_EQ(utf16ToUtf8(u"a\xD800z"), "a\xEF\xBF\xBDz");
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
    EXPECT_EQ(compat::utf16Length(nullptr), 0u);
    EXPECT_EQ(compat::utf16Length(u"abc"), 3u);
}
