/*
 * Pins down how CxString behaves: sharing of the empty text, copying, editing, searching, number
 * parsing and formatting. Many tests build a local table of inputs and wanted results, then walk
 * it with SCOPED_TRACE so that a failure names its row. Two kinds of equality are in play:
 * EXPECT_EQ on a CxString compares the text, while textOf gives the raw pointer and so shows
 * whether a block was kept or exchanged. The storage tests go one step further and read the header
 * that headerOf finds from the text pointer.
 */
#include "sdk/CxString.h"
#include "sdk/CxStringInternals.h"

#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

// Stands at global scope, the namespace of CxString, because gtest finds PrintTo by
// argument-dependent lookup. Inside the unnamed namespace below it would not be found, and
// failures would lose their readable UTF-8 text.
void PrintTo(const CxString& s, std::ostream* os)
{
    *os << '"' << s.ToUtf8() << '"';
}

namespace {

using basalt::detail::headerOf;
using basalt::detail::kStaticScratch;

// Uses the implicit conversion to const char16_t*, so the result is the address inside the string.
// Two equal strings in different blocks compare equal as CxString but unequal through textOf.
const char16_t* textOf(const CxString& s)
{
    return s;
}

// The static empty text carries kStaticScratch in its header's scratch field, which tells it from
// an allocated block. The const_cast is there for headerOf's parameter only; nothing is written.
bool pointsAtStaticEmpty(const CxString& s)
{
    return headerOf(const_cast<char16_t*>(textOf(s)))->scratch == kStaticScratch;
}

// Makes a formatted string usable as an expression inside a table by handing the variadic
// arguments on to FormatV. The compiler can't check them against the format, so their types must
// match it by hand; char, short and char16_t arrive promoted to int.
CxString fmt(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    CxString s;
    s.FormatV(format, args);
    va_end(args);
    return s;
}

TEST(CxString, EmptyStringsShareTheStaticText)
{
    // Five routes to an empty string: no argument, a null pointer of either width, empty text, and
    // a negative count, which gives an empty string although real text was passed. The casts on
    // nullptr choose between the wide and the narrow constructor.
    const CxString made;
    const CxString fromNull(static_cast<const char16_t*>(nullptr));
    const CxString fromNarrowNull(static_cast<const char*>(nullptr));
    const CxString fromEmpty(u"");
    const CxString negative(u"abc", -1);
    for (const CxString* s : {&made, &fromNull, &fromNarrowNull, &fromEmpty, &negative}) {
        EXPECT_TRUE(pointsAtStaticEmpty(*s));
        EXPECT_EQ(textOf(*s), textOf(made));
        EXPECT_TRUE(s->IsEmpty());
    }
    // The shared header has no owner and a capacity of 0, whereas the headers of the copied
    // strings in the next test have an owner and the length of their text.
    const auto* header = headerOf(const_cast<char16_t*>(textOf(made)));
    EXPECT_EQ(header->owner, nullptr);
    EXPECT_EQ(header->capacity, 0u);

    CxString s;
    s.Empty();
    EXPECT_EQ(textOf(s), textOf(made));
    s = u"x";
    EXPECT_FALSE(pointsAtStaticEmpty(s));
    // After holding "x" in a block of its own, Empty must go back to the shared static text, not
    // merely write a terminator into the block. Trim, tested further down, does the opposite and
    // keeps the block.
    s.Empty();
    EXPECT_EQ(textOf(s), textOf(made));
}

// There is no sharing between copies: both copy construction and assignment give a new address, so
// changing one string can't show through another. Capacity counts the text without its terminator,
// 5 for "hello", and scratch is 0 as no scratch buffer is out.
TEST(CxString, EveryCopyHasABlockOfItsOwnSizedToTheText)
{
    const CxString a(u"hello");
    const CxString b(a);
    CxString c;
    c = a;
    EXPECT_NE(textOf(a), textOf(b));
    EXPECT_NE(textOf(a), textOf(c));
    // The elements of a braced list in a range-for must have one type. &a and &b are already const
    // CxString*, so &c is cast to match them.
    for (const CxString* s : {&a, &b, static_cast<const CxString*>(&c)}) {
        const auto* header = headerOf(const_cast<char16_t*>(textOf(*s)));
        EXPECT_EQ(header->capacity, 5u);
        EXPECT_EQ(header->scratch, 0u);
        EXPECT_NE(header->owner, nullptr);
    }
}

TEST(CxString, ConstructionCounts)
{
    static const char16_t withZero[] = {u'a', u'b', 0, u'c', u'd', 0};
    // A count of 0 means the whole text, a positive count cuts it, and a negative one gives
    // nothing. A zero inside the text ends it early: five units of withZero yield "ab", length 2.
    // Counts for narrow text are bytes, while GetLength counts UTF-16 units, so the four bytes of
    // U+1F600 become length 2. The literals for "Grüße" are split because a hex escape would
    // swallow the following e as another digit.
    const struct
    {
        CxString got;
        const char16_t* want;
        int length;
    } cases[] = {
        {CxString(u"abcde", 3), u"abc", 3},
        {CxString(u"abcde", 0), u"abcde", 5},
        {CxString(u"abcde", -1), u"", 0},
        {CxString(withZero, 5), u"ab", 2},
        {CxString("abc"), u"abc", 3},
        {CxString("abcde", 2), u"ab", 2},
        {CxString("abc", -4), u"", 0},
        {CxString("Gr\xc3\xbc\xc3\x9f"
                  "e"),
            u"Grüße", 5},
        {CxString("\xe6\x9d\xb1\xe4\xba\xac"), u"東京", 2},
        // Cutting inside a UTF-8 sequence gives the replacement character.
        {CxString("\xc3\xbc", 1), u"\xFFFD", 1},
        {CxString("a\xff"), u"a\xFFFD", 2},
        {CxString("\xf0\x9f\x98\x80"), u"\U0001F600", 2},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].got, cases[i].want);
        EXPECT_EQ(cases[i].got.GetLength(), cases[i].length);
    }
}

TEST(CxString, UnitAccess)
{
    CxString s(u"abc");
    // Index 3 is where the terminator stands, and the others that want 0 lie outside the text.
    // They read as 0 instead of failing, even at INT_MIN and INT_MAX, so a caller can't tell an
    // index out of range from the end of the text.
    const struct
    {
        int index;
        char16_t want;
    } reads[] = {{0, u'a'}, {2, u'c'}, {3, 0}, {-1, 0}, {INT_MAX, 0}, {INT_MIN, 0}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(s[r.index], r.want);
        EXPECT_EQ(s.GetAt(r.index), r.want);
    }
    const char16_t* before = s;
    // A write inside the text happens in place, which is why the address is compared afterwards.
    // Index 3 is the terminator and -1 lies before the text; both writes must be ignored, or the
    // string would lose its end.
    s.SetAt(1, u'X');
    s.SetAt(3, u'Y');
    s.SetAt(-1, u'Y');
    EXPECT_EQ(s, u"aXc");
    EXPECT_EQ(textOf(s), before);
    // Writing 0 cuts the string: "aXc" becomes "a" with length 1. Index 2 then reads as 0 although
    // u'c' stood there, because reads are bounded by the new length.
    s.SetAt(1, 0);
    EXPECT_EQ(s, u"a");
    EXPECT_EQ(s.GetLength(), 1);
    EXPECT_EQ(s[2], 0);
}

TEST(CxString, Substrings)
{
    const CxString abc(u"abc");
    // Left and Right cut a count that is too large to the text and treat a negative one as 0. Mid
    // doesn't clamp a negative start but gives an empty result. Mid(1, INT_MAX) matters because
    // start plus count would overflow an int; the answer must be limited by the two units that
    // remain. GetToken returns what precedes the separator, and an empty string, not the whole
    // text, when there is none.
    const struct
    {
        CxString got;
        const char16_t* want;
    } cases[] = {
        {abc.Left(-1), u""},
        {abc.Left(0), u""},
        {abc.Left(2), u"ab"},
        {abc.Left(99), u"abc"},
        {abc.Right(0), u""},
        {abc.Right(-3), u""},
        {abc.Right(2), u"bc"},
        {abc.Right(99), u"abc"},
        {abc.Mid(3, 5), u""},
        {abc.Mid(1, 99), u"bc"},
        {abc.Mid(-1, 2), u""},
        {abc.Mid(1, -1), u""},
        {abc.Mid(0, 0), u""},
        {abc.Mid(1, INT_MAX), u"bc"},
        {abc.Mid(1), u"bc"},
        {abc.Mid(-1), u""},
        {abc.Mid(3), u""},
        {CxString(u"a,b").GetToken(u','), u"a"},
        {CxString(u"ab").GetToken(u','), u""},
        {CxString(u",b").GetToken(u','), u""},
        {abc.GetToken(0), u""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].got, cases[i].want);
    }
    EXPECT_EQ(abc, u"abc");

    CxString assigned(u"old");
    assigned.Assign(abc, 1, 1);
    EXPECT_EQ(assigned, u"b");
    // A start past the end still counts as an assignment: the earlier "b" is replaced by an empty
    // string and doesn't survive.
    assigned.Assign(abc, 5, 1);
    EXPECT_TRUE(assigned.IsEmpty());
}

TEST(CxString, Search)
{
    const CxString banana(u"banana");
    // The start index is inclusive, so u'c' is found from 2 but not from 3. Empty, null and zero
    // needles give -1; in particular a search for 0 doesn't report the terminator. Matches may
    // overlap: in "banana" the text "ana" stands at 1 and at 3, and ReverseFind gives 3.
    const struct
    {
        int got;
        int want;
    } cases[] = {
        {CxString(u"abc").Find(u'c', 2), 2},
        {CxString(u"abc").Find(u'c', 3), -1},
        {CxString(u"abc").Find(u'c', 4), -1},
        {CxString(u"abc").Find(u'c', -1), -1},
        {CxString(u"abc").Find(u""), -1},
        {CxString(u"abc").Find(static_cast<const char16_t*>(nullptr)), -1},
        {CxString(u"abc").Find(char16_t(0)), -1},
        {CxString().Find(u"a"), -1},
        {banana.Find(u"an"), 1},
        {banana.Find(u"an", 2), 3},
        {banana.Find(u"an", 4), -1},
        {banana.Find(u"nab"), -1},
        {banana.ReverseFind(u"an"), 3},
        {banana.ReverseFind(u"ana"), 3},
        {banana.ReverseFind(u'b'), 0},
        {banana.ReverseFind(u'a'), 5},
        {banana.ReverseFind(u"x"), -1},
        {banana.ReverseFind(u""), -1},
        {banana.ReverseFind(static_cast<const char16_t*>(nullptr)), -1},
        {banana.ReverseFind(u"bananas"), -1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].got, cases[i].want);
    }
}

TEST(CxString, Editing)
{
    // Insert pulls its index into the text, so 9 appends and -1 prepends, whereas Delete with a
    // start outside the text changes nothing. Replace doesn't look again at what it has put in, or
    // "a" to "aa" would never end: "aaa" gives 3 replacements and six letters. Replacing u'a' by 0
    // in "banana" stops after one, since the zero ends the text at "b".
    const struct
    {
        const char16_t* start;
        std::function<int(CxString&)> edit;
        // Insert and Delete return the length after the edit, even when nothing changed; Replace
        // returns the number of replacements.
        int result;
        const char16_t* want;
    } cases[] = {
        {u"abc", [](CxString& s) { return s.Insert(1, u"xy"); }, 5, u"axybc"},
        {u"abc", [](CxString& s) { return s.Insert(0, u'x'); }, 4, u"xabc"},
        {u"abc", [](CxString& s) { return s.Insert(3, u"z"); }, 4, u"abcz"},
        {u"abc", [](CxString& s) { return s.Insert(9, u"z"); }, 4, u"abcz"},
        // A negative index must not lose the text.
        {u"abc", [](CxString& s) { return s.Insert(-1, u"z"); }, 4, u"zabc"},
        {u"abc", [](CxString& s) { return s.Insert(1, static_cast<const char16_t*>(nullptr)); }, 3, u"abc"},
        {u"", [](CxString& s) { return s.Insert(0, u"new"); }, 3, u"new"},
        {u"abc", [](CxString& s) { return s.Delete(1, 1); }, 2, u"ac"},
        {u"abc", [](CxString& s) { return s.Delete(4, 1); }, 3, u"abc"},
        {u"abc", [](CxString& s) { return s.Delete(3, 1); }, 3, u"abc"},
        {u"abc", [](CxString& s) { return s.Delete(1, 99); }, 1, u"a"},
        {u"abc", [](CxString& s) { return s.Delete(1, INT_MAX); }, 1, u"a"},
        {u"abc", [](CxString& s) { return s.Delete(1, -1); }, 3, u"abc"},
        {u"abc", [](CxString& s) { return s.Delete(0, 3); }, 0, u""},
        {u"abc", [](CxString& s) { return s.Delete(-5, 1); }, 3, u"abc"},
        {u"aaa", [](CxString& s) { return s.Replace(u"a", u"aa"); }, 3, u"aaaaaa"},
        {u"a-b-c", [](CxString& s) { return s.Replace(u"-", u""); }, 2, u"abc"},
        {u"a-b-c", [](CxString& s) { return s.Replace(u"-", nullptr); }, 2, u"abc"},
        {u"abab", [](CxString& s) { return s.Replace(u"ab", u"b"); }, 2, u"bb"},
        {u"abc", [](CxString& s) { return s.Replace(u"", u"x"); }, 0, u"abc"},
        {u"", [](CxString& s) { return s.Replace(u"a", u"x"); }, 0, u""},
        {u"abc", [](CxString& s) { return s.Replace(u"x", u"y"); }, 0, u"abc"},
        {u"banana", [](CxString& s) { return s.Replace(u'a', u'o'); }, 3, u"bonono"},
        {u"banana", [](CxString& s) { return s.Replace(u'a', char16_t(0)); }, 1, u"b"},
        {u"banana", [](CxString& s) { return s.Replace(char16_t(0), u'x'); }, 0, u"banana"},
        {u"", [](CxString& s) { return s.Replace(u'a', u'b'); }, 0, u""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        CxString s(cases[i].start);
        // The edit has to run before the text is compared, since it works on s in place and its
        // return value is checked on the way.
        EXPECT_EQ(cases[i].edit(s), cases[i].result);
        EXPECT_EQ(s, cases[i].want);
    }
}

TEST(CxString, TrimOnlySpaces)
{
    // Only the space character is trimmed. Tabs, carriage returns and line feeds stay and also
    // stop the trimming, so "\ta " loses its last space but keeps the tab in front.
    const struct
    {
        const char16_t* start;
        const char16_t* both;
        const char16_t* left;
        const char16_t* right;
    } cases[] = {
        {u"  a b  ", u"a b", u"a b  ", u"  a b"},
        {u"\ta ", u"\ta", u"\ta ", u"\ta"},
        {u" \r\n", u"\r\n", u"\r\n", u" \r\n"},
        {u"   ", u"", u"", u""},
        {u"", u"", u"", u""},
        {u"x", u"x", u"x", u"x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(compat::utf16ToUtf8(c.start));
        CxString both(c.start), left(c.start), right(c.start);
        both.Trim();
        left.TrimLeft();
        right.TrimRight();
        EXPECT_EQ(both, c.both);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
    CxString spaces(u"   ");
    const char16_t* before = spaces;
    // Trimming everything away leaves the string on its own block, so it is empty without pointing
    // at the static text. The append that follows shows that the length was set back as well: "z"
    // lands at the start, not behind the old spaces.
    spaces.Trim();
    EXPECT_EQ(textOf(spaces), before);
    EXPECT_TRUE(spaces.IsEmpty());
    spaces += u"z";
    EXPECT_EQ(spaces, u"z");
}

TEST(CxString, CaseAndReverse)
{
    // Case is changed unit by unit and never alters the length. That is why ß stays in "GRÜßE"
    // instead of growing to SS, and why MakeUpper can work in the existing block, as the address
    // check below requires.
    const struct
    {
        const char16_t* start;
        const char16_t* upper;
        const char16_t* lower;
        const char16_t* reversed;
    } cases[] = {
        {u"Hello, World 1", u"HELLO, WORLD 1", u"hello, world 1", u"1 dlroW ,olleH"},
        {u"grüße", u"GRÜßE", u"grüße", u"eßürg"},
        {u"Ελλάδα", u"ΕΛΛΆΔΑ", u"ελλάδα", u"αδάλλΕ"},
        {u"Москва", u"МОСКВА", u"москва", u"авксоМ"},
        {u"", u"", u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(compat::utf16ToUtf8(c.start));
        CxString upper(c.start), lower(c.start), reversed(c.start);
        const char16_t* before = upper;
        upper.MakeUpper();
        lower.MakeLower();
        reversed.MakeReverse();
        EXPECT_EQ(upper, c.upper);
        EXPECT_EQ(lower, c.lower);
        EXPECT_EQ(reversed, c.reversed);
        EXPECT_EQ(textOf(upper), before);
    }
}

TEST(CxString, Comparison)
{
    // Null compares like the empty text. Without regard to case both sides are folded to lower
    // case, which can turn the order round: '_' (0x5F) is above 'A' (0x41) but below 'a' (0x61).
    // The 0xFFFF row needs units compared as unsigned, as a signed 16-bit value would be -1 and
    // sort before u'a'.
    const struct
    {
        const char16_t* a;
        const char16_t* b;
        int exact;
        int noCase;
    } cases[] = {
        {u"abc", u"abc", 0, 0},
        {u"ABC", u"abc", -1, 0},
        {u"abcd", u"abc", 1, 1},
        {u"abc", u"abcd", -1, -1},
        {u"", nullptr, 0, 0},
        {u"a", nullptr, 1, 1},
        {u"Ä", u"ä", -1, 0},
        // Lower-case folding puts '_' before letters.
        {u"_", u"A", 1, -1},
        {u"\xFFFF", u"a", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(compat::utf16ToUtf8(c.a));
        const CxString a(c.a);
        // Reduces the result to its sign, so the table fixes only the order and not the size of
        // the number returned.
        EXPECT_EQ((a.Compare(c.b) > 0) - (a.Compare(c.b) < 0), c.exact);
        EXPECT_EQ((a.CompareNoCase(c.b) > 0) - (a.CompareNoCase(c.b) < 0), c.noCase);
    }

    // The operators exist for string with string, string with pointer and pointer with string. In
    // the last form the operands are swapped, so a mistake in turning the comparison round would
    // show there.
    const CxString a(u"apple"), b(u"banana");
    EXPECT_TRUE(a == CxString(u"apple"));
    EXPECT_TRUE(a == u"apple");
    EXPECT_TRUE(u"apple" == a);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a != u"Apple");
    EXPECT_TRUE(u"Apple" != a);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a < u"banana");
    EXPECT_TRUE(u"apple" < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(b > u"apple");
    EXPECT_TRUE(u"banana" > a);
    EXPECT_TRUE(a <= a);
    EXPECT_TRUE(a <= u"apple");
    EXPECT_FALSE(u"banana" <= a);
    EXPECT_TRUE(b >= a);
    EXPECT_TRUE(b >= u"banana");
    EXPECT_FALSE(u"apple" >= b);
}

TEST(CxString, ConcatenationAndAppend)
{
    const CxString ab(u"ab");
    // Narrow operands are decoded as UTF-8 on either side of the plus: the two bytes c3 a9 add the
    // single unit é. Null pointers and zero characters add nothing, so no terminator gets into the
    // middle of the result.
    const struct
    {
        CxString got;
        const char16_t* want;
    } cases[] = {
        {ab + CxString(u"cd"), u"abcd"},
        {ab + u"cd", u"abcd"},
        {u"cd" + ab, u"cdab"},
        {ab + "\xc3\xa9", u"abé"},
        {"\xc3\xa9" + ab, u"éab"},
        {ab + u'x', u"abx"},
        {u'x' + ab, u"xab"},
        {ab + 'y', u"aby"},
        {'y' + ab, u"yab"},
        {ab + static_cast<const char16_t*>(nullptr), u"ab"},
        {ab + static_cast<const char*>(nullptr), u"ab"},
        {ab + char16_t(0), u"ab"},
        {ab + char(0), u"ab"},
        {CxString() + CxString(), u""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].got, cases[i].want);
    }

    CxString s(u"a");
    const char16_t* before = s;
    // Appending nothing must not touch the block, hence the address check after these lines. The
    // casts pick the overload, as a bare 0 could become a character or a null pointer.
    s += static_cast<char>(0);
    s += static_cast<char16_t>(0);
    s += u"";
    s += static_cast<const char16_t*>(nullptr);
    s += static_cast<const char*>(nullptr);
    s += CxString();
    EXPECT_EQ(textOf(s), before);
    s += 'b';
    s += u'c';
    s += "d";
    s += u"e";
    s += CxString(u"f");
    EXPECT_EQ(s, u"abcdef");
}

// Here the source lies inside the string being changed, so its text has to be read before the old
// block is freed or overwritten. Assign(s, 1, 5) on "orl" takes from index 1 and is cut to "rl".
TEST(CxString, AssignmentFromItself)
{
    CxString s(u"hello world");
    s = s;
    EXPECT_EQ(s, u"hello world");
    s = textOf(s) + 6;
    EXPECT_EQ(s, u"world");
    s += textOf(s);
    EXPECT_EQ(s, u"worldworld");
    s.Assign(textOf(s) + 1, 3);
    EXPECT_EQ(s, u"orl");
    s.Assign(s, 1, 5);
    EXPECT_EQ(s, u"rl");
    // Inserting "rl" at index 1 of itself gives r, rl, l, that is "rrll". Shifting the tail before
    // copying the source would corrupt the inserted text.
    s.Insert(1, textOf(s));
    EXPECT_EQ(s, u"rrll");
    // The text searched for is the string's own block, which the replacement gives a new content;
    // it matches once, as a whole.
    s.Replace(textOf(s), u"x");
    EXPECT_EQ(s, u"x");
}

TEST(CxString, MultiByteData)
{
    // Together the samples need UTF-8 sequences of one to four bytes, and the last one holds a
    // surrogate pair. The round trip through GetMByteData and back must return the same units and
    // leave the wide text alone.
    const char16_t* texts[] = {u"", u"plain", u"Grüße aus Köln", u"東京 \U0001F600"};
    for (const char16_t* text : texts) {
        SCOPED_TRACE(compat::utf16ToUtf8(text));
        CxString s(text);
        const char* narrow = s.GetMByteData();
        EXPECT_EQ(std::string(narrow), compat::utf16ToUtf8(text));
        EXPECT_EQ(s, text);
        EXPECT_EQ(CxString(narrow), text);
        // A second call gives a fresh copy of the same text.
        EXPECT_STREQ(s.GetMByteData(), compat::utf16ToUtf8(text).c_str());
        EXPECT_EQ(s.ToUtf8(), compat::utf16ToUtf8(text));
    }
}

TEST(CxString, ScratchBuffer)
{
    CxString s;
    // GetBuffer hands out a buffer apart from the string's text, and ReleaseBuffer copies it back.
    // "written" is seven letters plus its terminator, exactly the 8 units asked for; a release
    // without a count then reads up to that zero.
    char16_t* buffer = s.GetBuffer(8);
    std::memcpy(buffer, u"written", 8 * sizeof(char16_t));
    EXPECT_TRUE(s.IsEmpty()); // the string's own block is untouched
    s.ReleaseBuffer();
    EXPECT_EQ(s, u"written");

    // With -1 the buffer holds the current text. The zero put at index 3 decides the new length,
    // because a release with -1 also takes the text up to its terminator: "written" becomes "wri".
    buffer = s.GetBuffer(-1);
    EXPECT_EQ(std::u16string(buffer), u"written");
    buffer[3] = 0;
    s.ReleaseBuffer(-1);
    EXPECT_EQ(s, u"wri");

    // An earlier scratch buffer is freed by the next GetBuffer.
    s.GetBuffer(2);
    // Asking for fewer units than the text has cuts the copy: "wri" arrives as "wr". The release
    // with 1 then keeps only "w".
    buffer = s.GetBuffer(2);
    EXPECT_EQ(std::u16string(buffer), u"wr");
    s.ReleaseBuffer(1);
    EXPECT_EQ(s, u"w");

    s.GetBuffer(4);
    // A count of 0 really means no units here, unlike in the constructors, where it stands for the
    // whole text. The result goes back to the shared static text.
    s.ReleaseBuffer(0);
    EXPECT_TRUE(pointsAtStaticEmpty(s));

    // Without a scratch buffer ReleaseBuffer changes nothing.
    s = u"keep";
    s.ReleaseBuffer(1);
    EXPECT_EQ(s, u"keep");

    // A count past the scratch buffer is cut to it, never read beyond it.
    s.GetBuffer(2);
    s.ReleaseBuffer(1000);
    EXPECT_EQ(s, u"ke");

    // A scratch buffer left unreleased dies with the string.
    CxString left(u"abc");
    left.GetBuffer(10)[0] = u'z';
    EXPECT_EQ(left, u"abc");
}

TEST(CxString, Numbers)
{
    // The two conversions read different grammars. ToInteger stops at the first unit that isn't a
    // decimal digit, so "1e999" gives 1 and "0x10" gives 0, and it clamps to INT_MIN and INT_MAX.
    // ToFloat understands exponents and hex: the same texts give HUGE_VAL and 16.
    const struct
    {
        const char16_t* text;
        int integer;
        double real;
    } cases[] = {
        {u"42", 42, 42.0},
        {u"  -17abc", -17, -17.0},
        {u"\t+8", 8, 8.0},
        {u"3.75", 3, 3.75},
        {u"-0.5e2", 0, -50.0},
        {u"abc", 0, 0.0},
        {u"", 0, 0.0},
        {u"- 1", 0, 0.0},
        {u"99999999999", INT_MAX, 99999999999.0},
        {u"-99999999999", INT_MIN, -99999999999.0},
        {u"1e999", 1, HUGE_VAL},
        {u"1e-999", 1, 0.0},
        {u"0x10", 0, 16.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(compat::utf16ToUtf8(c.text));
        const CxString s(c.text);
        EXPECT_EQ(s.ToInteger(), c.integer);
        EXPECT_DOUBLE_EQ(s.ToFloat(), c.real);
        EXPECT_DOUBLE_EQ(_ttof(c.text), c.real);
    }
    // Marks the length limit of _ttof: a 1 with 127 zeros is 128 units and gives 0.0, while one
    // unit less is still read, as 1e126.
    std::u16string longText(128, u'0');
    longText[0] = u'1';
    EXPECT_EQ(_ttof(longText.c_str()), 0.0);
    EXPECT_DOUBLE_EQ(_ttof(longText.substr(0, 127).c_str()), 1e126);
    EXPECT_EQ(_ttof(nullptr), 0.0);
}

// The result must be exactly -1, 0 or 1 and not a difference: "b" and "d" are two apart and still
// give -1. Null counts as empty text. The third argument, -1 or 0, makes no difference for these
// rows.
TEST(CxString, StringCompareGivesMinusOneZeroOne)
{
    const struct
    {
        const char16_t* a;
        const char16_t* b;
        int want;
    } cases[] = {
        {u"b", u"d", -1},
        {u"d", u"b", 1},
        {u"same", u"same", 0},
        {u"", u"a", -1},
        {nullptr, u"", 0},
        {u"a", nullptr, 1},
        {u"abc", u"abcd", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.a ? compat::utf16ToUtf8(c.a) : "null"));
        EXPECT_EQ(StringCompare(c.a, c.b, -1), c.want);
        EXPECT_EQ(StringCompare(c.a, c.b, 0), c.want);
    }
}

TEST(CxString, Format)
{
    const std::u16string thousands(5000, u'x');
    const std::string narrowThousands(4000, 'y');
    // Both counters start at -1, so a %n that writes nothing can't pass for a correct count.
    int count = -1;
    short shortCount = -1;
    // %hd keeps the low 16 bits, 70000 - 65536 = 4464. The l modifier means 32 bits, as on
    // Windows, so plain ints are passed for it. After %I64d a further %d shows that exactly one
    // 64-bit argument was consumed. %.3f of 1e300 needs 301 digits, a point and 3 decimals, 305 in
    // all. Unknown conversions and a lone % at the end are copied as they stand, and a zero from
    // %c ends the text.
    const struct
    {
        CxString got;
        std::u16string want;
    } cases[] = {
        {fmt(u"plain"), u"plain"},
        {fmt(u"100%%"), u"100%"},
        {fmt(u"%d|%i|%u", -42, 7, 4294967295u), u"-42|7|4294967295"},
        {fmt(u"%5d|%-5d|%05d|%+d|% d", 42, 42, 42, 42, 42), u"   42|42   |00042|+42| 42"},
        {fmt(u"%*d|%-*d|%.*d", 4, 1, 3, 2, 3, 5), u"   1|2  |005"},
        {fmt(u"%*d", -4, 1), u"1   "},
        {fmt(u"%x|%X|%#x|%o|%#o", 255, 255, 255, 8, 8), u"ff|FF|0xff|10|010"},
        {fmt(u"%ld|%lu|%lx", -5, 0xFFFFFFFFu, 0xABu), u"-5|4294967295|ab"},
        {fmt(u"%hd|%hu", 70000, 70000), u"4464|4464"},
        {fmt(u"%I64d|%I64u", -9000000000000000000LL, 18000000000000000000ULL),
            u"-9000000000000000000|18000000000000000000"},
        {fmt(u"%I64x|%lld|%I32d", 0x123456789ALL, 1LL << 40, -3), u"123456789a|1099511627776|-3"},
        {fmt(u"%I64d then %d", 1LL << 33, 9), u"8589934592 then 9"},
        {fmt(u"%f|%.2f|%8.3f|%-8.1f|", 1.5, 3.14159, 2.0, -1.25), u"1.500000|3.14|   2.000|-1.2    |"},
        {fmt(u"%e|%E|%.0e", 12345.678, 0.00012, 5.0), u"1.234568e+04|1.200000E-04|5e+00"},
        {fmt(u"%g|%G|%g", 0.0001, 1e20, 100.0), u"0.0001|1E+20|100"},
        {fmt(u"%.3f", 1e300).GetLength() == 305 ? fmt(u"ok") : fmt(u"short"), u"ok"},
        {fmt(u"%s|%5s|%-5s|%.2s|%05s", u"ab", u"ab", u"ab", u"abcd", u"ab"), u"ab|   ab|ab   |ab|000ab"},
        {fmt(u"%s|%S", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)), u"(null)|(null)"},
        {fmt(u"%S|%hs|%ls|%ws",
             "Gr\xc3\xbc\xc3\x9f"
             "e",
             "h", u"l", u"w"),
            u"Grüße|h|l|w"},
        {fmt(u"%c%c|%C|%hc|%lC|%3c|%-3c|", u'ü', u'\x263A', 'A', 'b', u'ö', u'x', u'y'), u"ü☺|A|b|ö|  x|y  |"},
        {fmt(u"%s", thousands.c_str()), thousands},
        {fmt(u"<%S>", narrowThousands.c_str()), std::u16string(4000, u'y').insert(0, 1, u'<').append(1, u'>')},
        {fmt(u"%10000d", 1).GetLength() == 10000 ? fmt(u"ok") : fmt(u"short"), u"ok"},
        {fmt(u"ab%ncd%hn", &count, &shortCount), u"abcd"},
        {fmt(u"%y|%"), u"%y|%"},
        {fmt(u"a%cb", 0), u"a"},
        {fmt(nullptr), u""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::u16string(textOf(cases[i].got)), cases[i].want);
    }
    // %n stores the units written so far: 2 after "ab", and 4 after "abcd" through the short. Both
    // were filled while the table was being built.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(shortCount, 4);

    // %p prints 16 upper-case hex digits with leading zeros and no prefix, so a width of 20 adds
    // four spaces.
    const void* pointer = reinterpret_cast<const void*>(0x12ABCDEFULL);
    EXPECT_EQ(fmt(u"%p", pointer), u"0000000012ABCDEF");
    EXPECT_EQ(fmt(u"[%20p]", pointer), u"[    0000000012ABCDEF]");

    CxString s(u"old");
    s.Format(u"%s=%d", u"n", 5);
    EXPECT_EQ(s, u"n=5");
    // A CxString argument, even the string itself, goes in as its text.
    s.Format(u"[%s|%5s|%S]", s, CxString(u"ab"), "8-bit");
    EXPECT_EQ(s, u"[n=5|   ab|8-bit]");
    s.Format(u"");
    EXPECT_TRUE(pointsAtStaticEmpty(s));
}

} // namespace
