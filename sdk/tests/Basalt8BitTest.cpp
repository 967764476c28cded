// The 8-bit build of the strings and lists: what the 8-bit libraries use of
// them, with lengths and indexes counted in bytes.
#include "sdk/CxPtrList.h"
#include "sdk/CxString.h"
#include "sdk/CxStringList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

static_assert(std::is_same_v<CxString, CxStringT<char>>);
static_assert(std::is_same_v<CxStringList, CxStringListT<char>>);

TEST(Basalt8Bit, ConstructionCountsBytesAndNeverGivesANullText)
{
    const CxString empty;
    EXPECT_STREQ(static_cast<const char*>(empty), "");
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_STREQ(static_cast<const char*>(CxString(static_cast<const char*>(nullptr))), "");

    const CxString text("h\xC3\xA9llo"); // five characters, six bytes
    EXPECT_EQ(text.GetLength(), 6);
    EXPECT_EQ(CxString("abcdef", 3), "abc");
    // UTF-16 input is converted to UTF-8: the single unit U+00E9 becomes two bytes.
    EXPECT_EQ(CxString(u"h\u00E9"), "h\xC3\xA9");
    EXPECT_EQ(text[1], '\xC3');
    // The index equal to the length is valid and reads the closing 0.
    EXPECT_EQ(text[6], 0);

    CxString copy(text);
    copy.Empty();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(text.GetLength(), 6);
}

TEST(Basalt8Bit, AssignmentAndConcatenation)
{
    CxString s;
    s = "AT";
    s += "+CMGF";
    s += CxString("=0");
    s += '\r';
    EXPECT_EQ(s, "AT+CMGF=0\r");
    EXPECT_EQ(CxString("a") + CxString("b"), "ab");
    EXPECT_EQ(CxString("a") + "b", "ab");
    EXPECT_EQ("a" + CxString("b"), "ab");
    // Assignment from its own text.
    s = static_cast<const char*>(s);
    EXPECT_EQ(s, "AT+CMGF=0\r");
    EXPECT_TRUE(CxString("x") != "y");
    EXPECT_FALSE(CxString("x") != "x");
    EXPECT_FALSE(CxString("x") == "X");
}

TEST(Basalt8Bit, FormatTakesNarrowTextAndMayReadItself)
{
    CxString s;
    s.Format("AT+CMGR=%d\r", 17);
    EXPECT_EQ(s, "AT+CMGR=17\r");
    // %S takes the 16-bit text in this narrow build while %s takes bytes; 1.5 is padded to width 5
    // as " 1.50" and 0xAB to "00AB".
    s.Format("%s|%S|%c|%5.2f|%04X", "n\xC3\xA9", u"w", 'c', 1.5, 0xAB);
    EXPECT_EQ(s, "n\xC3\xA9|w|c| 1.50|00AB");
    CxString self("abc");
    // The object is both target and argument, so the result must be complete before the old text
    // is replaced.
    self.Format("[%s-%s]", self, CxString("d"));
    EXPECT_EQ(self, "[abc-d]");
}

TEST(Basalt8Bit, TrimUpperReplace)
{
    // Only spaces are trimmed: the tab stops the left side although it is white space, and the
    // inner space stays.
    CxString s("  \tx y  ");
    s.Trim();
    EXPECT_EQ(s, "\tx y");

    CxString u("abc-\xC3\xA9");
    u.MakeUpper();
    EXPECT_EQ(u, "ABC-\xC3\xA9"); // UTF-8 sequences stay whole

    CxString r("aaa");
    // Searching the inserted text again would never end, as each "aa" holds a new match.
    EXPECT_EQ(r.Replace("a", "aa"), 3); // resumes behind the inserted text
    EXPECT_EQ(r, "aaaaaa");
    CxString c("a,b,c");
    EXPECT_EQ(c.Replace(',', ';'), 2);
    EXPECT_EQ(c, "a;b;c");
}

TEST(Basalt8Bit, FindAndCuts)
{
    const CxString s("+CMGL: 1,+CMGL: 2");
    EXPECT_EQ(s.Find("+CMGL: ", 0), 0);
    // The search starts at byte 1, so the match at 0 is skipped; the index returned still counts
    // from the start of the text.
    EXPECT_EQ(s.Find("+CMGL: ", 1), 9);
    EXPECT_EQ(s.Find("none", 0), -1);
    EXPECT_EQ(s.ReverseFind("+CMGL"), 9);
    EXPECT_EQ(s.ReverseFind("zz"), -1);

    const CxString t("abcdef");
    struct Cut
    {
        CxString got;
        const char* want;
    };
    // Counts past the end are cut to what is there, and a negative count or start gives the empty
    // text: Mid(4, 10) yields "ef", Mid(-1, 2) nothing.
    const Cut cuts[] = {
        {t.Left(2), "ab"},
        {t.Left(10), "abcdef"},
        {t.Left(-1), ""},
        {t.Right(2), "ef"},
        {t.Right(10), "abcdef"},
        {t.Right(0), ""},
        {t.Mid(4), "ef"},
        {t.Mid(2, 2), "cd"},
        {t.Mid(4, 10), "ef"},
        {t.Mid(6, 1), ""},
        {t.Mid(-1, 2), ""},
    };
    for (const Cut& cut : cuts) {
        EXPECT_EQ(cut.got, cut.want);
    }
}

TEST(Basalt8Bit, StringListKeepsCopies)
{
    CxStringList list;
    char text[] = "middle";
    list.AddTail(text);
    text[0] = 'X';
    list.AddHead("first");
    list.AddTail("last");
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetHead(), "first");
    EXPECT_EQ(list.GetTail(), "last");
    EXPECT_EQ(list[1], "middle");
    std::string walked;
    // GetNext returns the element at pos and moves pos on; pos turns null behind the tail, which
    // ends the loop.
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        walked += list.GetNext(pos).ToUtf8() + ";";
    }
    EXPECT_EQ(walked, "first;middle;last;");
    EXPECT_EQ(list.RemoveHead(), "first");
    EXPECT_EQ(list.RemoveTail(), "last");
    EXPECT_EQ(list.RemoveTail(), "middle");
    EXPECT_EQ(list.RemoveTail(), "");
    list.AddTail("x");
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
}

namespace {

// Counts live objects through a shared counter, so a deletion, or a missing one, shows in the
// number.
struct Counted
{
    explicit Counted(int* counter)
        : alive(counter)
    {
        ++*alive;
    }
    ~Counted() { --*alive; }
    int* alive;
};

} // namespace

TEST(Basalt8Bit, TypedListFreesOwnedElementsOnlyAndCopiesShare)
{
    int alive = 0;
    Counted notOwned(&alive);
    {
        CxTypedPtrList<Counted*> list;
        list.AddTail(new Counted(&alive), 7, true);
        // The false flag keeps the list from deleting this element, which lives on the stack.
        list.AddTail(&notOwned, 8, false);
        EXPECT_EQ(alive, 2);
        {
            const CxTypedPtrList<Counted*> copy(list);
            EXPECT_EQ(copy.GetCount(), 2);
            EXPECT_EQ(copy.GetItem(1), &notOwned);
            DWORD tag = 0;
            EXPECT_EQ(list.GetItem(1, &tag), &notOwned);
            EXPECT_EQ(tag, 8u);
        }
        EXPECT_EQ(alive, 2); // the copy owned nothing
    }
    // The list deleted its own element, 2 down to 1; what remains is notOwned.
    EXPECT_EQ(alive, 1);
}
