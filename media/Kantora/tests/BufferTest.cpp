/*
 * Pins down how CBuffer grows, copies, replaces and searches. Growth and replacement are tables in
 * which each row starts from a fresh buffer, so one row cannot affect the next; copying and
 * searching are checked step by step on a few buffers. Contents are compared through text(), which
 * goes by the buffer's size and not by a closing NUL.
 */
#include "media/Kantora/CBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

std::string text(const CBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

const unsigned char* bytes(const char* text)
{
    return reinterpret_cast<const unsigned char*>(text);
}

struct GrowthCase
{
    const char* name;
    int initialCapacity;
    // The action checks its own return values; size and capacity are compared after it has run.
    std::function<void(CBuffer&)> act;
    unsigned size;
    unsigned capacity;
};

TEST(BufferTest, GrowthRules)
{
    // Longer than the 4096-byte default, so appending it must grow the buffer.
    const std::string big(5000, 'x');
    const GrowthCase cases[] = {
        {"5000 bytes into a new 4096-byte buffer double it", 4096,
            [&](CBuffer& b) { EXPECT_TRUE(b.Append(bytes(big.c_str()), 5000)); }, 5000, 8192},
        {"a buffer of capacity 0 grows from 2 to the first power of two", 0,
            [](CBuffer& b) { EXPECT_TRUE(b.Append(bytes("abcde"), 5)); }, 5, 8},
        {"one byte into capacity 0 grows to 2", 0, [](CBuffer& b) { EXPECT_TRUE(b.Append(bytes("a"), 1)); }, 1, 2},
        {"a fill grows to the exact size", 4096, [](CBuffer& b) { EXPECT_TRUE(b.Append('z', 5000)); }, 5000, 5000},
        {"a fill of one byte doubles like an append", 2,
            [](CBuffer& b) {
                // Fills the capacity of 2, so the next byte must grow it: doubling gives 4, where
                // growth to the exact size would give 3.
                EXPECT_TRUE(b.Append(bytes("ab"), 2));
                EXPECT_TRUE(b.Append('c', 1));
            },
            3, 4},
        {"Copy with a value fills exactly that count", 16, [](CBuffer& b) { b.Copy('q', 100); }, 100, 100},
        {"length 0 appends nothing and is true", 16, [](CBuffer& b) { EXPECT_TRUE(b.Append(bytes("a"), 0)); }, 0, 16},
        {"a null source is refused", 16, [](CBuffer& b) { EXPECT_FALSE(b.Append(nullptr, 3)); }, 0, 16},
        {"EnsureCapacity grows to exactly the asked size", 16, [](CBuffer& b) { EXPECT_TRUE(b.EnsureCapacity(1000)); },
            0, 1000},
        {"EnsureCapacity never shrinks", 4096, [](CBuffer& b) { EXPECT_TRUE(b.EnsureCapacity(10)); }, 0, 4096},
        {"SetSize stops at the capacity", 64, [](CBuffer& b) { b.SetSize(100); }, 64, 64},
        {"a text is copied with its NUL, which the size leaves out", 4096, [](CBuffer& b) { b = "abc"; }, 3, 4096},
    };
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBuffer buffer(c.initialCapacity);
        c.act(buffer);
        EXPECT_EQ(buffer.GetSize(), c.size);
        EXPECT_EQ(buffer.GetCapacity(), c.capacity);
    }
}

TEST(BufferTest, TextAndCopies)
{
    CBuffer buffer;
    EXPECT_EQ(buffer.GetCapacity(), 4096u);
    buffer = "abc";
    // The NUL lies just past the size of 3 but inside the capacity.
    EXPECT_EQ(buffer[3], 0);
    EXPECT_STREQ(static_cast<const char*>(buffer), "abc");

    CBuffer copy(buffer);
    EXPECT_TRUE(copy == buffer);
    copy = copy;
    EXPECT_EQ(text(copy), "abc");
    // Source and target are the same buffer, so its bytes must survive any growth during the
    // append.
    EXPECT_TRUE(copy.Append(copy));
    EXPECT_EQ(text(copy), "abcabc");
    EXPECT_FALSE(copy == buffer);

    CBuffer empty(0);
    // Capacity 0 holds no storage, yet the text conversion must still give a readable empty
    // string.
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_STREQ(static_cast<const char*>(empty), "");
}

struct ReplaceCase
{
    const char* data;
    const char* pattern;
    const char* replacement;
    int count;
    const char* result;
};

TEST(BufferTest, ReplaceRules)
{
    // Matches do not overlap: in "aaa" the first "aa" is used up, the search goes on at index 2,
    // and the lone "a" stays, giving "ba".
    const ReplaceCase cases[] = {
        {"aaaa", "aa", "b", 2, "bb"},
        {"aaa", "aa", "b", 1, "ba"},
        {"abcabc", "b", "", 2, "acac"},
        {"abc", "x", "y", 0, "abc"},
        {"abc", "", "y", 0, "abc"},
        {"ab", "abc", "y", 0, "ab"},
        {"xay", "a", "longer text", 1, "xlonger texty"},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(std::string(c.data) + " / " + c.pattern);
        // The length leaves out the NUL, so an empty pattern really has size 0.
        CBuffer buffer(bytes(c.data), static_cast<unsigned>(std::strlen(c.data)));
        CBuffer pattern(bytes(c.pattern), static_cast<unsigned>(std::strlen(c.pattern)));
        CBuffer replacement(bytes(c.replacement), static_cast<unsigned>(std::strlen(c.replacement)));
        EXPECT_EQ(buffer.Replace(pattern, replacement), c.count);
        EXPECT_EQ(text(buffer), c.result);
    }
}

TEST(BufferTest, FindBounds)
{
    CBuffer buffer(bytes("abcabc"), 6);
    CBuffer pattern(bytes("bc"), 2);
    EXPECT_EQ(buffer.Find(pattern, 0), buffer.GetData() + 1);
    // The start is inclusive and the result points into the buffer: from 2 the next "bc" is at 4.
    // From 5 only one byte is left, too few for the pattern.
    EXPECT_EQ(buffer.Find(pattern, 2), buffer.GetData() + 4);
    EXPECT_EQ(buffer.Find(pattern, 5), nullptr);
    EXPECT_EQ(buffer.Find(pattern, 6), nullptr);
    EXPECT_EQ(buffer.Find(pattern, -1), nullptr);
    EXPECT_EQ(buffer.Find(CBuffer(0), 0), nullptr);
}

} // namespace
