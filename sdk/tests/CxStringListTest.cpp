/*
 * Tests CxStringList: splitting and joining by tables of cases, then editing by position and
 * index, random picks and copying. The helpers build lists from vectors of texts and turn them
 * back for comparison. Two rules run through the cases: a null text is stored as an empty one, and
 * a read or removal that finds no element returns an empty string instead of failing.
 */
#include "sdk/CxStringList.h"

#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::u16string>;

// Each use also checks that the number of elements walked equals GetCount, so links and count are
// compared after every edit looked at this way.
Texts textsOf(const CxStringList& list)
{
    Texts out;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        out.emplace_back(static_cast<const char16_t*>(list.GetNext(pos)));
    }
    EXPECT_EQ(static_cast<int>(out.size()), list.GetCount());
    return out;
}

// Appends without clearing, so the list must be new or empty if the result is to equal texts.
void fill(CxStringList& list, const Texts& texts)
{
    for (const auto& text : texts) {
        list.AddTail(text.c_str());
    }
}

std::u16string str(const CxString& s)
{
    return static_cast<const char16_t*>(s);
}

TEST(CxStringList, AddTokens)
{
    // Null text or null delimiters leave the list as it was, and empty delimiters add the whole
    // text as one token. Empty text adds nothing, and neither does a text of spaces when trim is
    // set, although skipEmpty is 0.
    const struct
    {
        const char16_t* text;
        const char16_t* delimiters;
        // With isString the delimiters are one string, otherwise a set of characters: "x--y" gives
        // x and y in the first case, but x, an empty token and y in the second. With sorted,
        // tokens go to their place among the items already there, so c and e added to b and d give
        // b, c, d, e.
        int trim, sorted, skipEmpty, isString;
        Texts before;
        Texts after;
    } cases[] = {
        {u"a, b,,c", u",", 1, 0, 0, 0, {}, {u"a", u"b", u"", u"c"}},
        {u"a, b,,c", u",", 1, 0, 1, 0, {}, {u"a", u"b", u"c"}},
        {u"a, b,,c", u",", 0, 0, 0, 0, {}, {u"a", u" b", u"", u"c"}},
        {u"a,b,", u",", 0, 0, 0, 0, {}, {u"a", u"b", u""}},
        {u"a,b,", u",", 0, 0, 1, 0, {}, {u"a", u"b"}},
        {u"x--y", u"--", 0, 0, 0, 1, {}, {u"x", u"y"}},
        {u"x--y", u"--", 0, 0, 1, 0, {}, {u"x", u"y"}},
        {u"x--y", u"--", 0, 0, 0, 0, {}, {u"x", u"", u"y"}},
        {u"a;b,c", u",;", 0, 0, 0, 0, {u"z"}, {u"z", u"a", u"b", u"c"}},
        {u"c,e", u",", 0, 1, 0, 0, {u"b", u"d"}, {u"b", u"c", u"d", u"e"}},
        {u"c,a,b", u",", 0, 1, 0, 0, {}, {u"a", u"b", u"c"}},
        {u"b,a,b", u",", 0, 1, 0, 0, {u"b"}, {u"a", u"b", u"b", u"b"}},
        {u"   ", u",", 1, 0, 0, 0, {}, {}},
        {u"", u",", 0, 0, 0, 0, {}, {}},
        {u"   ", u",", 0, 0, 0, 0, {}, {u"   "}},
        {u"abc", u"", 0, 0, 0, 0, {}, {u"abc"}},
        {u"abc", u"", 0, 0, 0, 1, {}, {u"abc"}},
        {u"a  b", u" ", 1, 0, 0, 0, {}, {u"a", u"", u"b"}},
        {u"one", nullptr, 0, 0, 0, 0, {u"k"}, {u"k"}},
        {nullptr, u",", 0, 0, 0, 0, {u"k"}, {u"k"}},
        {u"a||b|c", u"||", 0, 0, 0, 1, {}, {u"a", u"b|c"}},
        {u"a||", u"||", 0, 0, 0, 1, {}, {u"a", u""}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The cases have no names, so a failure is reported with its index.
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        CxStringList list;
        fill(list, c.before);
        list.AddTokens(c.text, c.delimiters, c.trim, c.sorted, c.skipEmpty, c.isString);
        EXPECT_EQ(textsOf(list), c.after);
    }
}

TEST(CxStringList, ComposeToString)
{
    const struct
    {
        Texts items;
        const char16_t* delimiter;
        // With skipEmpty an empty item adds no delimiter either: a and two empty items give "a",
        // not "a,,". With trim, an item of spaces counts as empty.
        int trim, sorted, skipEmpty;
        const char16_t* want;
    } cases[] = {
        {{u"a", u"", u""}, u",", 0, 0, 1, u"a"},
        {{u"a", u"", u""}, u",", 0, 0, 0, u"a,,"},
        {{u"c", u"a", u"b"}, u",", 0, 1, 0, u"a,b,c"},
        {{u"a", u"", u"b", u""}, u", ", 0, 0, 1, u"a, b"},
        {{u"", u"a"}, u",", 0, 0, 1, u"a"},
        {{u"", u""}, u",", 0, 0, 1, u""},
        {{u" a ", u" b"}, u";", 1, 0, 0, u"a;b"},
        {{u" a ", u" b"}, u";", 0, 0, 0, u" a ; b"},
        {{u"a", u"  "}, u";", 1, 0, 1, u"a"},
        {{}, u",", 0, 0, 0, u""},
        {{u"x"}, u",", 0, 0, 0, u"x"},
        {{u"a", u"b"}, nullptr, 0, 0, 0, u"ab"},
        // Sorting splits items again at the delimiter's characters.
        {{u"d,c", u"", u"a"}, u",", 0, 1, 0, u"a,c,d"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        CxStringList list;
        fill(list, c.items);
        EXPECT_EQ(str(list.ComposeToString(c.delimiter, c.trim, c.sorted, c.skipEmpty)), c.want);
        // Trimming and sorting must affect only the result, never the list.
        EXPECT_EQ(textsOf(list), c.items);
    }
    CxStringList list;
    fill(list, {u"c", u"a", u"b"});
    // The delimiter can also be a single character. The unsorted call after it shows that sorting
    // left no trace.
    EXPECT_EQ(str(list.ComposeToString(u'|', 0, 1, 0)), u"a|b|c");
    EXPECT_EQ(str(list.ComposeToString(u'|', 0, 0, 0)), u"c|a|b");
}

TEST(CxStringList, ReadingAndEditing)
{
    CxStringList list;
    const POSITION b = list.AddTail(u"b");
    list.AddHead(u"a");
    list.InsertAfter(b, u"d");
    // At this moment the list is a, b, d, so index 2 is d and c goes before it.
    list.InsertBefore(list.FindIndex(2), u"c");
    const POSITION none = list.AddTail(nullptr);
    // A null position is refused and adds nothing.
    EXPECT_EQ(list.InsertAfter(nullptr, u"x"), nullptr);
    EXPECT_EQ(list.InsertBefore(nullptr, u"x"), nullptr);
    EXPECT_EQ(textsOf(list), (Texts{u"a", u"b", u"c", u"d", u""}));
    EXPECT_TRUE(list.GetAt(none).IsEmpty());

    EXPECT_EQ(str(list.GetHead()), u"a");
    EXPECT_EQ(str(list.GetTail()), u"");
    EXPECT_EQ(str(list[3]), u"d");
    EXPECT_EQ(str(list[5]), u"");
    // The operator treats a negative index as out of range, whereas GetItem makes a random pick of
    // it.
    EXPECT_EQ(str(list[-1]), u"");
    EXPECT_EQ(str(list.GetItem(9)), u"");
    POSITION pos = list.GetTailPosition();
    list.GetPrev(pos);
    // The first GetPrev stepped from the empty tail to d. This one returns d and moves on to c,
    // which GetNext then returns.
    EXPECT_EQ(str(list.GetPrev(pos)), u"d");
    EXPECT_EQ(str(list.GetNext(pos)), u"c");

    EXPECT_EQ(list.Find(u"c"), list.FindIndex(2));
    EXPECT_EQ(list.Find(u"C"), nullptr);
    EXPECT_EQ(list.FindNoCase(u"C"), list.FindIndex(2));
    EXPECT_EQ(list.Find(u"a", list.FindIndex(1)), nullptr);
    // The start position is part of the search.
    EXPECT_EQ(list.Find(u"b", list.FindIndex(1)), list.FindIndex(1));
    EXPECT_EQ(list.Find(nullptr), none);

    list.SetAt(list.FindIndex(1), u"B");
    list.SetAt(nullptr, u"never");
    // SetItem returns the text it replaced. An index outside the list, negative ones included,
    // changes nothing and returns an empty string.
    EXPECT_EQ(str(list.SetItem(0, u"A")), u"a");
    EXPECT_EQ(str(list.SetItem(5, u"x")), u"");
    EXPECT_EQ(str(list.SetItem(-1, u"x")), u"");
    EXPECT_EQ(textsOf(list), (Texts{u"A", u"B", u"c", u"d", u""}));

    EXPECT_EQ(list.Remove(u"c"), 1);
    EXPECT_EQ(list.Remove(u"c"), 0);
    // The item A is at index 0, before the start, so it isn't found.
    EXPECT_EQ(list.Remove(u"A", list.FindIndex(1)), 0);
    EXPECT_EQ(str(list.RemoveHead()), u"A");
    EXPECT_EQ(str(list.RemoveTail()), u"");
    EXPECT_EQ(str(list.RemoveItem(5)), u"");
    EXPECT_EQ(str(list.RemoveAt(list.GetTailPosition())), u"d");
    EXPECT_EQ(textsOf(list), (Texts{u"B"}));
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(str(list.RemoveHead()), u"");
    EXPECT_EQ(str(list.RemoveTail()), u"");
    // A null position asks for a random pick, and an empty list has nothing to pick from.
    EXPECT_EQ(str(list.RemoveAt(nullptr)), u"");
    EXPECT_EQ(str(list.GetAt(nullptr)), u"");
    EXPECT_EQ(str(list.GetHead()), u"");
}

TEST(CxStringList, RandomPicks)
{
    CxStringList one;
    one.AddTail(u"only");
    // With one element the pick has only one possible result, so no seed is needed.
    EXPECT_EQ(str(one.GetAt(nullptr)), u"only");
    EXPECT_EQ(str(one.GetItem(-3)), u"only");

    CxStringList three;
    fill(three, {u"a", u"b", u"c"});
    std::srand(5);
    // The same seed gives the same next number, so this predicts the pick below. It holds as long
    // as the class takes one std::rand value modulo the count, which makes the seed necessary
    // before each pick.
    const int index = std::rand() % 3;
    std::srand(5);
    EXPECT_EQ(str(three.GetItem(-1)), (Texts{u"a", u"b", u"c"})[index]);
    std::srand(5);
    const CxString removed = three.RemoveItem(-1);
    EXPECT_EQ(str(removed), (Texts{u"a", u"b", u"c"})[index]);
    EXPECT_EQ(three.GetCount(), 2);
    // The three texts differ, so not finding this one proves that the returned item is the one
    // removed.
    EXPECT_EQ(three.Find(removed), nullptr);
    EXPECT_FALSE(three.RemoveAt(nullptr).IsEmpty());
    EXPECT_EQ(three.GetCount(), 1);
}

TEST(CxStringList, CopiesAssignmentsAndAppends)
{
    CxStringList list;
    fill(list, {u"a", u"b"});
    list.AddTail(nullptr);
    // Self-assignment must not clear the list before reading from it.
    list = list;
    EXPECT_EQ(textsOf(list), (Texts{u"a", u"b", u""}));
    // Appending a list to itself must stop after the 3 original items and not run on into the ones
    // just added.
    list += list;
    EXPECT_EQ(textsOf(list), (Texts{u"a", u"b", u"", u"a", u"b", u""}));

    CxStringList copy(list);
    EXPECT_EQ(textsOf(copy), textsOf(list));
    CxStringList other;
    fill(other, {u"x"});
    other = copy;
    EXPECT_EQ(textsOf(other), textsOf(list));
    other += list;
    // Six items from the assignment and six appended make 12, with the old x replaced.
    EXPECT_EQ(other.GetCount(), 12);
    // Copies are independent.
    copy.SetItem(0, u"changed");
    EXPECT_EQ(str(list[0]), u"a");
}

} // namespace
