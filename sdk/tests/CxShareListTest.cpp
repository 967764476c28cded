/*
 * Tests named shared memory blocks and the lists built on them, with two holders of one name in
 * the same process in place of two processes. A list without a name lives in process memory, while
 * a named one keeps its header and slot table in a block called CX_LST_ plus the name, which some
 * tests open directly to plant or damage links. Elements read from the shared form are copies that
 * the caller must free, and those of the in-process form must not be freed; the helpers cover that
 * difference. Where holders sit in an inner scope, they are gone before expectNoObjectsLeft runs.
 */
#include "sdk/CxShareList.h"
#include "sdk/CxShareMemory.h"
#include "sdk/CxShareStringList.h"

#include "sdk/tests/QueueTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using verdigo::test::expectNoObjectsLeft;

namespace {

// Text of a shared-list copy, freed.
std::string taken(void* data, DWORD length)
{
    // A failed read gets a text of its own, so it can't be confused with an empty element.
    if (!data)
        return "<null>";
    // The length decides where the text ends, since the bytes may contain zeros or lack a
    // terminator.
    std::string text(static_cast<const char*>(data), length);
    std::free(data);
    return text;
}

// An element read as a C text; the shared form's copy is freed.
std::string textOf(const CxShareList& list, void* data)
{
    if (!data)
        return "<null>";
    // This relies on a terminating 0, so it suits only elements that were added with one.
    std::string text(static_cast<const char*>(data));
    // In-process elements point at static arrays of the tests, which must not go to free.
    if (list.IsInterProcess())
        std::free(data);
    return text;
}

// Every element from the head, through the list's own reading calls.
std::vector<std::string> contents(CxShareList& list)
{
    std::vector<std::string> items;
    POSITION position = list.GetHeadPosition();
    // A damaged list can have links that run in a circle. The guard ends such a walk after 100
    // steps, well above the 10 slots of the largest list read this way.
    for (int guard = 0; position && guard < 100; ++guard) {
        DWORD length = 0;
        void* data = list.GetNext(position, &length);
        items.push_back(textOf(list, data));
    }
    return items;
}

// Follows the links to the previous element. They are stored apart from the forward ones, so a
// list can be right in one direction and broken in the other.
std::vector<std::string> backwards(CxShareList& list)
{
    std::vector<std::string> items;
    POSITION position = list.GetTailPosition();
    for (int guard = 0; position && guard < 100; ++guard) {
        DWORD length = 0;
        void* data = list.GetPrev(position, &length);
        items.push_back(textOf(list, data));
    }
    return items;
}

// Lengths include the terminating 0, so in-process pointers read as texts too.
DWORD size(const char* text)
{
    return static_cast<DWORD>(std::strlen(text) + 1);
}

// Gives the expected value for an element added with size(), whose copy contains the 0. The length
// is passed because a string made from the pointer alone would stop before it.
std::string z(const char* text)
{
    return std::string(text, std::strlen(text) + 1);
}

} // namespace

// The holder that comes second must get the existing bytes and must not fill them again with its
// own value.
TEST(CxShareMemoryTest, SecondOpenerSeesWritesAndKeepsTheFirstFill)
{
    {
        CxShareMemory first(u"handover", 263, 0x11, 1);
        auto* bytes = static_cast<unsigned char*>(first.Lock());
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(first.IsAlreadyExist(), 0);
        EXPECT_EQ(bytes[0], 0x11);
        // Byte 262 is the last of 263, so the fill has covered the whole block.
        EXPECT_EQ(bytes[262], 0x11);
        // Locking again gives the same address.
        EXPECT_EQ(first.Lock(), bytes);
        // Six bytes are the five letters and the 0 that EXPECT_STREQ needs.
        std::memcpy(bytes, "panel", 6);

        CxShareMemory second(u"handover", 263, 0x22, 1);
        auto* other = static_cast<unsigned char*>(second.Lock());
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(second.IsAlreadyExist(), 1);
        EXPECT_STREQ(reinterpret_cast<const char*>(other), "panel");
        // A 0x22 here would mean that the second holder had overwritten the block.
        EXPECT_EQ(other[262], 0x11);
        EXPECT_EQ(second.GetSize(), 263u);
        EXPECT_EQ(second.GetName(), u"handover");
        // Flush has nothing to write in this form. The next test passes 0 as the last argument and
        // gets a file behind the block.
        EXPECT_EQ(second.Flush(0, 0), 0);
    }
    expectNoObjectsLeft();
}

TEST(CxShareMemoryTest, BackingFileFormFlushesAndGoesWithTheLastHolder)
{
    // VERDIGO_ROOT must be set, since a path can't be made from a null pointer. The file name is
    // built from the block's name.
    const fs::path file = fs::path(getenv("VERDIGO_ROOT")) / "tmp" / "CX_MEM_backed.TMP";
    {
        CxShareMemory block(u"backed", 64, 0, 0);
        auto* bytes = static_cast<char*>(block.Lock());
        ASSERT_NE(bytes, nullptr);
        std::strcpy(bytes, "kept");
        // Here a result other than 0 means success.
        EXPECT_NE(block.Flush(0, 0), 0);
        EXPECT_TRUE(fs::exists(file));
        block.Unlock();
        // After Unlock there is no mapped memory left to write, so Flush returns 0.
        EXPECT_EQ(block.Flush(0, 0), 0);
    }
    // The file goes away with the last holder, here at the end of the scope.
    EXPECT_FALSE(fs::exists(file));
    expectNoObjectsLeft();
}

TEST(CxShareMemoryTest, NothingOrUnnamed)
{
    // A block of size 0 can be constructed, but Lock has no memory to give.
    CxShareMemory none(u"none", 0, 0, 1);
    EXPECT_EQ(none.Lock(), nullptr);
    // Without a name the block still works and is filled, and it never counts as already existing.
    CxShareMemory unnamed(nullptr, 32, 0x7F, 1);
    auto* bytes = static_cast<unsigned char*>(unnamed.Lock());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[31], 0x7F);
    EXPECT_EQ(unnamed.IsAlreadyExist(), 0);
    // Both objects are still alive at this point, so neither may leave anything that this check
    // counts.
    expectNoObjectsLeft();
}

// The same sequence of calls on both forms must give the same list.
class CxShareListFormTest : public testing::TestWithParam<bool>
{
protected:
    // The test parameter picks the form through the name alone: null stays in process, a name is
    // shared.
    std::unique_ptr<CxShareList> make(int capacity)
    {
        return std::make_unique<CxShareList>(GetParam() ? u"order" : nullptr, capacity, 1);
    }
};

TEST_P(CxShareListFormTest, InsertsRemovesAndWalksInOrder)
{
    static char a[] = "a", b[] = "b", c[] = "c", d[] = "d", e[] = "e", x[] = "x";
    {
        auto list = make(10);
        EXPECT_EQ(list->IsInterProcess(), GetParam() ? 1 : 0);
        // This position is used for three later calls, so it must stay valid while neighbours are
        // added around it.
        POSITION pa = list->AddTail(a, size(a));
        ASSERT_NE(pa, nullptr);
        ASSERT_NE(list->AddHead(b, size(b)), nullptr); // b a
        ASSERT_NE(list->InsertAfter(pa, c, size(c)), nullptr); // b a c
        POSITION pd = list->InsertBefore(pa, d, size(d)); // b d a c
        ASSERT_NE(pd, nullptr);
        ASSERT_NE(list->AddTail(e, size(e)), nullptr); // b d a c e
        // Replaces the data but keeps the element's place and its position.
        list->SetAt(pa, x, size(x)); // b d x c e
        EXPECT_EQ(list->GetCount(), 5);
        EXPECT_EQ(contents(*list), (std::vector<std::string>{"b", "d", "x", "c", "e"}));
        EXPECT_EQ(backwards(*list), (std::vector<std::string>{"e", "c", "x", "d", "b"}));
        // Indexes start at 0, and the position found is the same one that InsertBefore returned.
        // An index equal to the count, here 5, is already out of range.
        EXPECT_EQ(list->FindIndex(1), pd);
        EXPECT_EQ(list->FindIndex(5), nullptr);
        EXPECT_EQ(list->FindIndex(-1), nullptr);

        DWORD length = 0;
        void* head = list->RemoveHead(&length);
        EXPECT_EQ(textOf(*list, head), "b");
        void* tail = list->RemoveTail(&length);
        EXPECT_EQ(textOf(*list, tail), "e");
        // The length pointer may be null. With b and e gone as well, x and c are left.
        list->RemoveAt(pd, nullptr);
        EXPECT_EQ(contents(*list), (std::vector<std::string>{"x", "c"}));
        list->RemoveAll();
        EXPECT_TRUE(list->IsEmpty());
        EXPECT_EQ(list->GetHeadPosition(), nullptr);
        EXPECT_EQ(list->GetTailPosition(), nullptr);
        EXPECT_EQ(list->RemoveHead(&length), nullptr);
        // An emptied list must be usable again, with its end links reset.
        ASSERT_NE(list->AddTail(a, size(a)), nullptr);
        EXPECT_EQ(contents(*list), std::vector<std::string>{"a"});
        list->RemoveAll();
    }
    expectNoObjectsLeft();
}

INSTANTIATE_TEST_SUITE_P(BothForms, CxShareListFormTest, testing::Values(false, true),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "Shared" : "InProcess"; });

// One holder writes and the other reads and removes, so each step also shows that both see the
// same list.
TEST(CxShareListTest, SharedElementsAreCopiesReadFromAnyHolder)
{
    static char one[] = "1";
    {
        CxShareList writer(u"L", 4, 1);
        CxShareList reader(u"L", 4, 1);
        ASSERT_NE(writer.AddTail(one, 1), nullptr); // one byte, no terminator
        ASSERT_NE(writer.AddTail(one, 2), nullptr);
        EXPECT_EQ(reader.GetCount(), 2);
        DWORD length = 0;
        void* first = reader.GetHead(&length);
        // The shared form stores a copy, so the address differs from that of the caller's array.
        EXPECT_NE(first, static_cast<void*>(one));
        EXPECT_EQ(taken(first, length), "1");
        EXPECT_EQ(length, 1u);
        void* again = reader.RemoveHead(&length);
        EXPECT_EQ(taken(again, length), "1");
        // RemoveAt throws the bytes away even though the element existed.
        EXPECT_EQ(reader.RemoveAt(reader.GetHeadPosition(), &length), nullptr);
        EXPECT_TRUE(writer.IsEmpty());
        // A pointer into someone else's slot table is no position of ours.
        EXPECT_EQ(writer.InsertAfter(reinterpret_cast<POSITION>(&length), one, 1), nullptr);
    }
    expectNoObjectsLeft();
}

TEST(CxShareListTest, CapacityLimitsAndTheFirstMakersCapacityHolds)
{
    static char item[] = "item";
    {
        // Links are 16 bits wide and 0xFFFF stands for none, which leaves slots 0 to 65534. That
        // makes 65535 the largest capacity.
        CxShareList big(u"huge", 70000, 1);
        EXPECT_EQ(big.GetCapacity(), 65535);
    }
    {
        CxShareList first(u"cap", 3, 1);
        CxShareList second(u"cap", 1, 1);
        // The second holder asked for 1 slot but has to use the table as it was made, with 3.
        EXPECT_EQ(second.GetCapacity(), 3);
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(second.AddTail(item, size(item)), nullptr);
        // The table is full for both holders and at both ends.
        EXPECT_EQ(first.AddTail(item, size(item)), nullptr);
        EXPECT_EQ(first.AddHead(item, size(item)), nullptr);
        EXPECT_EQ(first.GetCount(), 3);
        // Refused before anything is stored.
        first.RemoveAll();
        // Neither a null pointer nor a length of 0 makes an element.
        EXPECT_EQ(first.AddTail(nullptr, 4), nullptr);
        EXPECT_EQ(first.AddTail(item, 0), nullptr);
        EXPECT_EQ(first.GetCount(), 0);
    }
    {
        // A later maker asking for more slots than the first one's block holds
        // must not reach past that block.
        CxShareMemory header(u"CX_LST_small", 36 + 12 * 2, 0, 1);
        CxShareList list(u"small", 50, 1);
        EXPECT_EQ(list.GetCapacity(), 2);
    }
    expectNoObjectsLeft();
}

TEST(CxShareListTest, SlotsPastTheSignedRangeStayLinked)
{
    // A list of more than 32,768 slots: the header's 16-bit links must still
    // name slots 32768 and up, not read them as "none".
    constexpr int kCapacity = 40000;
    // Fills slots 0 to 32767, so the next free one is 32768, or 0x8000, the first number that is
    // negative as a signed 16-bit value.
    constexpr int kTaken = 32768;
    static char x[] = "x", y[] = "y";
    {
        CxShareList list(u"wide", kCapacity, 1);
        ASSERT_EQ(list.GetCapacity(), kCapacity);
        // Opens the list's own block by name, in order to write the slot table by hand instead of
        // adding 32,768 elements.
        CxShareMemory header(u"CX_LST_wide", 36 + 12 * kCapacity, 0, 1);
        auto* bytes = static_cast<unsigned char*>(header.Lock());
        ASSERT_NE(bytes, nullptr);
        // Writes the low byte first and only as many bytes as asked, so -1 with a width of 2
        // becomes FF FF, the mark for no link.
        const auto put = [](unsigned char* at, std::uint32_t value, int width) {
            for (int i = 0; i < width; ++i)
                at[i] = static_cast<unsigned char>(value >> (8 * i));
        };
        // Slots 0 to 32767 hold elements of a thread of another process, in slot order.
        for (int slot = 0; slot < kTaken; ++slot) {
            unsigned char* entry = bytes + 36 + 12 * slot;
            put(entry, 1, 4);
            put(entry + 4, 1, 4);
            // The link to the previous slot is at offset 8 and the one to the next at offset 10.
            // Slot 0 has none before it and slot 32767 none after it.
            put(entry + 8, static_cast<std::uint32_t>(slot - 1), 2);
            put(entry + 10, static_cast<std::uint32_t>(slot + 1 < kTaken ? slot + 1 : -1), 2);
        }
        // The count is at offset 0, the head link at 22 and the tail link at 32. All three must
        // fit the slots above, or the list would count as damaged.
        put(bytes, kTaken, 4);
        put(bytes + 22, 0, 2);
        put(bytes + 32, kTaken - 1, 2);

        const POSITION px = list.AddTail(x, size(x));
        ASSERT_NE(px, nullptr);
        ASSERT_NE(list.AddTail(y, size(y)), nullptr);
        EXPECT_EQ(list.GetCount(), kTaken + 2);
        // This walk has to cross the link from slot 32767 to 32768.
        EXPECT_EQ(list.FindIndex(kTaken), px);
        EXPECT_EQ(list.FindIndex(kTaken + 1), list.GetTailPosition());
        EXPECT_EQ(list.FindIndex(0), list.GetHeadPosition());
        DWORD length = 0;
        EXPECT_EQ(taken(list.GetTail(&length), length), z(y));
        POSITION at = list.GetTailPosition();
        // Only the step back matters here, so the copy is freed unread.
        std::free(list.GetPrev(at, &length));
        EXPECT_EQ(at, px);
        // False means there was nothing to mend, so the links written by hand and those added by
        // the list agree.
        EXPECT_FALSE(list.Repair());
        EXPECT_EQ(taken(list.RemoveTail(&length), length), z(y));
        EXPECT_EQ(taken(list.RemoveTail(&length), length), z(x));
        EXPECT_EQ(list.GetCount(), kTaken);
        // The planted elements were never added with data of their own, and RemoveAll has to clear
        // them all the same.
        list.RemoveAll();
        EXPECT_TRUE(list.IsEmpty());
    }
    expectNoObjectsLeft();
}

TEST(CxShareListTest, NamesDifferingOnlyInUnpairedSurrogatesAreSeparateLists)
{
    // Both names would read the same as UTF-8 (each unpaired unit becomes
    // U+FFFD), yet they name different objects: nothing may be shared.
    static char one[] = "one", two[] = "two";
    const std::u16string first{u'q', char16_t(0xD800)};
    const std::u16string second{u'q', char16_t(0xDC00)};
    {
        CxShareList a(first.c_str(), 4, 1);
        CxShareList b(second.c_str(), 4, 1);
        ASSERT_NE(a.AddTail(one, size(one)), nullptr);
        ASSERT_NE(b.AddTail(two, size(two)), nullptr);
        // If both names led to one object, each list would show both elements.
        EXPECT_EQ(contents(a), std::vector<std::string>{"one"});
        EXPECT_EQ(contents(b), std::vector<std::string>{"two"});
        a.RemoveAll();
        b.RemoveAll();
    }
    expectNoObjectsLeft();
}

// Overwrites one field at a time in a list of three elements. Reading must end even before the
// repair, and afterwards the count and both directions must agree.
TEST(CxShareListTest, DamagedHeaderIsBoundedAndRepaired)
{
    static char a[] = "a", b[] = "b", c[] = "c";
    // The offset counts from the start of the header block, and the bytes replace what is there.
    struct Damage
    {
        const char* what;
        std::size_t offset;
        std::vector<unsigned char> bytes;
    };
    // The values are little-endian: the count becomes 32767 with 8 slots, and the head becomes
    // slot 10000. Slot 5 is free because a, b and c take slots 0 to 2. The last two cases hit the
    // next link of slot 2 at byte 70 and the previous link of slot 1 at byte 56.
    const Damage damages[] = {
        {"count beyond capacity", 0, {0xFF, 0x7F, 0, 0}},
        {"head out of range", 22, {0x10, 0x27}},
        {"tail on a free slot", 32, {5, 0}},
        {"next of the last element points back at the head", 36 + 12 * 2 + 10, {0, 0}},
        {"prev of the second element wrong", 36 + 12 * 1 + 8, {2, 0}},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        {
            CxShareList list(u"damaged", 8, 1);
            ASSERT_NE(list.AddTail(a, size(a)), nullptr);
            ASSERT_NE(list.AddTail(b, size(b)), nullptr);
            ASSERT_NE(list.AddTail(c, size(c)), nullptr);
            CxShareMemory header(u"CX_LST_damaged", 36 + 12 * 8, 0, 1);
            auto* bytes = static_cast<unsigned char*>(header.Lock());
            ASSERT_NE(bytes, nullptr);
            std::memcpy(bytes + damage.offset, damage.bytes.data(), damage.bytes.size());

            // Reading calls stay within the slots and end.
            static_cast<void>(contents(list));
            static_cast<void>(backwards(list));
            // The count may itself be the damaged field, so this can ask for an index far beyond
            // the table.
            static_cast<void>(list.FindIndex(list.GetCount() - 1));
            list.Repair();
            const std::vector<std::string> after = contents(list);
            // Which elements survive isn't fixed; it only matters that count and walks match.
            EXPECT_EQ(static_cast<int>(after.size()), list.GetCount());
            EXPECT_EQ(backwards(list).size(), after.size());
            // A second repair must find nothing left to do.
            EXPECT_FALSE(list.Repair());
            list.RemoveAll();
            EXPECT_TRUE(list.IsEmpty());
        }
        // The block has to be gone before the next case, or its damage would carry over.
        expectNoObjectsLeft();
    }
}

TEST(CxShareStringListTest, TextsRoundTripOnBothForms)
{
    // The cast gives both entries one type; without it the list of names could not be deduced.
    for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"strings"}) {
        SCOPED_TRACE(name ? "shared" : "in-process");
        {
            CxShareStringList list(name, 8, 1);
            ASSERT_NE(list.AddTail(u"first"), nullptr);
            // A null text is stored as an empty one and counts as an element.
            ASSERT_NE(list.AddTail(nullptr), nullptr);
            ASSERT_NE(list.AddHead(u"zero"), nullptr);
            POSITION last = list.AddTail(u"\u00e9l\u00e8ve");
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(list.GetCount(), 4);
            EXPECT_EQ(list.GetHead(), u"zero");
            EXPECT_EQ(list.GetAt(list.FindIndex(2)), u"");
            EXPECT_EQ(list.GetTail(), u"\u00e9l\u00e8ve");
            // A null start searches from the head.
            EXPECT_EQ(list.Find(u"first", nullptr), list.FindIndex(1));
            EXPECT_EQ(list.Find(u"FIRST", nullptr), nullptr);
            // The search begins at index 1 and doesn't wrap round to the head, where "zero" is.
            EXPECT_EQ(list.Find(u"zero", list.FindIndex(1)), nullptr);
            list.SetAt(last, u"changed");
            POSITION position = list.GetTailPosition();
            EXPECT_EQ(list.GetPrev(position), u"changed");
            EXPECT_EQ(list.GetPrev(position), u"");
            EXPECT_EQ(list.RemoveHead(), u"zero");
            EXPECT_EQ(list.RemoveTail(), u"changed");
            list.RemoveAll();
            // An empty list also gives an empty text, so this result alone doesn't tell it from an
            // empty element.
            EXPECT_EQ(list.RemoveHead(), u"");
        }
        expectNoObjectsLeft();
    }
}

TEST(CxShareStringListTest, SharedTextsAreStoredAsUtf16WithTheirZero)
{
    {
        CxShareStringList texts(u"raw", 4, 1);
        // The string list puts SSL_ before its name, so this byte list shares its elements and
        // shows them raw.
        CxShareList bytes(u"SSL_raw", 4, 1);
        texts.AddTail(nullptr);
        texts.AddTail(u"AB");
        DWORD length = 0;
        void* data = bytes.RemoveHead(&length);
        EXPECT_EQ(taken(data, length), std::string(2, '\0'));
        data = bytes.RemoveHead(&length);
        // Two letters and the zero unit make 6 bytes. The explicit length keeps the zeros in the
        // expected string.
        EXPECT_EQ(taken(data, length), std::string("A\0B\0\0\0", 6));
        // Bytes from another process without a 0 unit, or of odd length, still read safely.
        static char odd[] = {'C', 0, 'D'};
        bytes.AddTail(odd, 3);
        // Three bytes hold one whole unit, C, and half of another, which is dropped.
        EXPECT_EQ(texts.RemoveHead(), u"C");
    }
    expectNoObjectsLeft();
}

TEST(CxShareListTest, ElementsOfAnotherThreadKeepTheirOwnBlocks)
{
    static char a[] = "from a thread", b[] = "from the main thread";
    {
        CxShareList list(u"threads", 4, 1);
        // The thread is joined at once, so calls never overlap: the test is about which thread
        // made an element, not about locking. A failing ASSERT_NE would leave only the lambda.
        std::thread([&] { ASSERT_NE(list.AddTail(a, size(a)), nullptr); }).join();
        ASSERT_NE(list.AddTail(b, size(b)), nullptr);
        // Rewriting a slot from another thread replaces the block.
        std::thread([&] { list.SetAt(list.GetTailPosition(), a, size(a)); }).join();
        DWORD length = 0;
        void* data = list.RemoveHead(&length);
        EXPECT_EQ(taken(data, length), z(a));
        data = list.RemoveHead(&length);
        // The main thread's text was replaced in place, so the second element now reads like the
        // first.
        EXPECT_EQ(taken(data, length), z(a));
    }
    expectNoObjectsLeft();
}
