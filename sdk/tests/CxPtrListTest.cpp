/*
 * These tests cover a doubly linked list of untyped pointers, in which an element also carries a
 * number as tag and an ownership mark, and the typed list on top that deletes what it owns. The
 * helpers read a whole list into a vector, so a test can compare contents, links and count in one
 * step. Tests of random picks first work out the expected index from the same seed, so they depend
 * on rand() being called in a fixed order. The last tests use objects that record their own
 * deletion to show when the list destroys an element and when the caller must.
 */
#include "sdk/CxPtrList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Just the addresses matter: they serve as eight distinct pointers, and the numbers behind them
// are not read.
int g_items[8];

void* slotItem(int i)
{
    return &g_items[i];
}

// The elements head to tail, checked against the walk tail to head and count.
std::vector<void*> elements(const CxPtrList& list)
{
    std::vector<void*> forward;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        forward.push_back(list.GetNext(pos));
    }
    std::vector<void*> backward;
    for (POSITION pos = list.GetTailPosition(); pos;) {
        // Inserting at the front turns the tail-to-head walk around, so both vectors match if the
        // next and previous links agree.
        backward.insert(backward.begin(), list.GetPrev(pos));
    }
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(static_cast<int>(forward.size()), list.GetCount());
    EXPECT_EQ(list.IsEmpty(), forward.empty());
    EXPECT_EQ(list.GetHeadPosition() == nullptr, list.GetCount() == 0);
    EXPECT_EQ(list.GetTailPosition() == nullptr, list.GetCount() == 0);
    return forward;
}

std::vector<DWORD> tags(const CxPtrList& list)
{
    std::vector<DWORD> out;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        // The marker value would show up in the result if GetNext failed to write the tag.
        DWORD tag = 0xDEAD;
        list.GetNext(pos, &tag);
        out.push_back(tag);
    }
    return out;
}

// The index rand() will give next, leaving the sequence where it was.
int nextRandomIndex(unsigned seed, int count)
{
    std::srand(seed);
    // Repeats the choice the list is expected to make, one rand() call modulo the count. No other
    // rand() call may come between this helper and the list call it predicts.
    const int index = std::rand() % count;
    std::srand(seed);
    return index;
}

TEST(CxPtrList, AddingAndInserting)
{
    CxPtrList list;
    const POSITION b = list.AddTail(slotItem(1), 11);
    list.AddHead(slotItem(0), 10);
    const POSITION d = list.AddTail(slotItem(3), 13);
    EXPECT_NE(list.InsertAfter(b, slotItem(2), 12), nullptr);
    // Inserting after the last element must also move the tail; GetTail below checks that.
    EXPECT_NE(list.InsertAfter(d, slotItem(4), 14), nullptr);
    // A null position is refused when inserting and nothing is added, while the reading and
    // removing calls treat it as a random pick.
    EXPECT_EQ(list.InsertAfter(nullptr, slotItem(7)), nullptr);
    EXPECT_EQ(list.InsertBefore(nullptr, slotItem(7)), nullptr);
    const POSITION first = list.InsertBefore(list.GetHeadPosition(), slotItem(5), 15);
    EXPECT_EQ(list.GetHeadPosition(), first);
    EXPECT_EQ(elements(list),
        (std::vector<void*>{slotItem(5), slotItem(0), slotItem(1), slotItem(2), slotItem(3), slotItem(4)}));
    EXPECT_EQ(tags(list), (std::vector<DWORD>{15, 10, 11, 12, 13, 14}));

    DWORD tag = 0;
    EXPECT_EQ(static_cast<const CxPtrList&>(list).GetTail(&tag), slotItem(4));
    EXPECT_EQ(tag, 14u);
    // The order is now 5 0 1 2 3 4, so item 2 sits at index 3.
    EXPECT_EQ(list.Find(slotItem(2)), list.FindIndex(3));
    EXPECT_EQ(list.Find(slotItem(7)), nullptr);
    EXPECT_EQ(list[5], slotItem(4));
    EXPECT_EQ(list[6], nullptr);
    EXPECT_EQ(list[-1], nullptr);
}

TEST(CxPtrList, ReadingAnEmptyList)
{
    CxPtrList list;
    // The const readers return the pointer itself. The non-const ones return a reference, so they
    // need a placeholder to refer to when there is no element.
    const CxPtrList& view = list;
    POSITION none = nullptr;
    EXPECT_EQ(view.GetHead(), nullptr);
    EXPECT_EQ(view.GetTail(), nullptr);
    // Null would mean a random pick, but an empty list has nothing to pick from and gives null.
    EXPECT_EQ(view.GetAt(nullptr), nullptr);
    EXPECT_EQ(view.GetItem(-1), nullptr);
    EXPECT_EQ(view.GetItem(0), nullptr);
    EXPECT_EQ(view.GetNext(none), nullptr);
    EXPECT_EQ(view[0], nullptr);
    EXPECT_EQ(list.RemoveHead(), nullptr);
    EXPECT_EQ(list.RemoveTail(), nullptr);
    EXPECT_EQ(list.RemoveAt(nullptr), nullptr);
    EXPECT_EQ(list.RemoveItem(-1), nullptr);
    EXPECT_EQ(list.Remove(slotItem(0)), 0);
    EXPECT_EQ(list.FindIndex(0), nullptr);

    // The placeholder reads as null even after a caller wrote into it.
    list.GetHead() = slotItem(1);
    EXPECT_EQ(list.GetHead(), nullptr);
    list.GetItem(3) = slotItem(2);
    EXPECT_EQ(list.GetTail(), nullptr);
    EXPECT_EQ(list.GetAt(nullptr), nullptr);
    EXPECT_EQ(list.GetNext(none), nullptr);
    EXPECT_EQ(list.GetPrev(none), nullptr);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(CxPtrList, NullPositionOrNegativeIndexPicksAtRandom)
{
    CxPtrList one;
    one.AddTail(slotItem(0), 5);
    // With one element each random index is 0, so this part needs no seed.
    for (int i = 0; i < 4; ++i) {
        DWORD tag = 0;
        EXPECT_EQ(static_cast<const CxPtrList&>(one).GetAt(nullptr, &tag), slotItem(0));
        EXPECT_EQ(tag, 5u);
        EXPECT_EQ(one.GetItem(-1), slotItem(0));
    }

    CxPtrList three;
    for (int i = 0; i < 3; ++i) {
        three.AddTail(slotItem(i));
    }
    for (unsigned seed : {1u, 2u, 3u, 42u}) {
        SCOPED_TRACE(seed);
        const int expected = nextRandomIndex(seed, 3);
        EXPECT_EQ(static_cast<const CxPtrList&>(three).GetAt(nullptr), slotItem(expected));
        // GetAt has used up one random number, so the seed is set again to make GetItem draw the
        // same one.
        std::srand(seed);
        EXPECT_EQ(three.GetItem(-7), slotItem(expected));
    }
    // Indexing and FindIndex do not share the random rule: a negative index is simply out of
    // range.
    EXPECT_EQ(three[-1], nullptr);
    EXPECT_EQ(three.FindIndex(3), nullptr);
    EXPECT_EQ(three.FindIndex(-1), nullptr);

    const int removedIndex = nextRandomIndex(99, 3);
    void* removed = three.RemoveItem(-1);
    EXPECT_EQ(removed, slotItem(removedIndex));
    EXPECT_EQ(three.GetCount(), 2);
    EXPECT_EQ(three.Find(removed), nullptr);

    // One element is gone, so the index is now taken modulo 2.
    const int atIndex = nextRandomIndex(7, 2);
    void* expectedAt = three[atIndex];
    EXPECT_EQ(three.RemoveAt(nullptr), expectedAt);
    EXPECT_EQ(elements(three).size(), 1u);
}

TEST(CxPtrList, Removing)
{
    CxPtrList list;
    for (int i = 0; i < 6; ++i) {
        // Gives the items 0 1 2 0 1 2 with tags 100 to 105, so the tag tells equal items apart.
        list.AddTail(slotItem(i % 3), 100 + i);
    }
    DWORD tag = 0;
    EXPECT_EQ(list.RemoveHead(&tag), slotItem(0));
    EXPECT_EQ(tag, 100u);
    EXPECT_EQ(list.RemoveTail(&tag), slotItem(2));
    EXPECT_EQ(tag, 105u);
    // items now: 1 2 0 1 (tags 101..104)
    EXPECT_EQ(list.RemoveItem(4), nullptr);
    EXPECT_EQ(list.RemoveItem(1, &tag), slotItem(2));
    EXPECT_EQ(tag, 102u);
    // Remove searches from its start position, inclusive.
    const POSITION second = list.FindIndex(1);
    // The list is 1 0 1 with tags 101, 103 and 104. Starting at index 1 skips the first match, so
    // the last one goes.
    EXPECT_EQ(list.Remove(slotItem(1), second, &tag), 1);
    EXPECT_EQ(tag, 104u);
    // What remains is 1 0, and from index 1 there is no item 1 to find, although one stands at the
    // head.
    EXPECT_EQ(list.Remove(slotItem(1), list.FindIndex(1)), 0);
    EXPECT_EQ(elements(list), (std::vector<void*>{slotItem(1), slotItem(0)}));
    EXPECT_EQ(list.RemoveAt(list.GetTailPosition(), &tag), slotItem(0));
    EXPECT_EQ(tag, 103u);
    EXPECT_EQ(list.RemoveAt(list.GetHeadPosition()), slotItem(1));
    EXPECT_TRUE(elements(list).empty());

    list.AddTail(slotItem(0));
    list.AddTail(slotItem(1));
    list.RemoveAll();
    EXPECT_TRUE(elements(list).empty());
    // After RemoveAll the list must accept elements again, with head and tail correctly set.
    list.AddTail(slotItem(2));
    EXPECT_EQ(elements(list), (std::vector<void*>{slotItem(2)}));
}

TEST(CxPtrList, Replacing)
{
    CxPtrList list;
    const POSITION a = list.AddTail(slotItem(0), 1);
    list.AddTail(slotItem(1), 2);
    list.SetAt(a, slotItem(5), 50, true);
    // Here a null position changes nothing; it does not pick a random element to overwrite.
    list.SetAt(nullptr, slotItem(6), 60, true);
    // The replaced pointer comes back to the caller, while an index outside the list gives null
    // and leaves the list alone.
    EXPECT_EQ(list.SetItem(1, slotItem(7), 70), slotItem(1));
    EXPECT_EQ(list.SetItem(2, slotItem(6)), nullptr);
    EXPECT_EQ(list.SetItem(-1, slotItem(6)), nullptr);
    EXPECT_EQ(elements(list), (std::vector<void*>{slotItem(5), slotItem(7)}));
    EXPECT_EQ(tags(list), (std::vector<DWORD>{50, 70}));

    // Non-const readers hand out the data slot itself.
    POSITION pos = list.GetHeadPosition();
    // GetNext refers to the element it leaves and moves pos on, so this writes the first slot and
    // the next line the second.
    list.GetNext(pos) = slotItem(3);
    list.GetAt(pos) = slotItem(4);
    EXPECT_EQ(pos, list.GetTailPosition());
    EXPECT_EQ(elements(list), (std::vector<void*>{slotItem(3), slotItem(4)}));
}

TEST(CxPtrList, CopiesAssignmentsAndAppendsCountTheSourceFirst)
{
    CxPtrList source;
    source.AddTail(slotItem(0), 7, true);
    source.AddTail(slotItem(1), 8, false);

    CxPtrList copy(source);
    EXPECT_EQ(elements(copy), elements(source));
    // A copy takes the pointers but not the tags, which read 0.
    EXPECT_EQ(tags(copy), (std::vector<DWORD>{0, 0}));

    CxPtrList target;
    target.AddTail(slotItem(5), 9);
    target = source;
    EXPECT_EQ(elements(target), (std::vector<void*>{slotItem(0), slotItem(1)}));

    // Self-assignment must not empty the list before reading it. The items stay, but the tags are
    // lost as in any copy.
    source = source;
    EXPECT_EQ(elements(source), (std::vector<void*>{slotItem(0), slotItem(1)}));
    EXPECT_EQ(tags(source), (std::vector<DWORD>{0, 0}));

    // The count is fixed before appending; otherwise the loop would chase its own new elements.
    // Two items become four, and the target below grows from 2 to 6.
    source += source;
    EXPECT_EQ(elements(source), (std::vector<void*>{slotItem(0), slotItem(1), slotItem(0), slotItem(1)}));
    target += source;
    EXPECT_EQ(target.GetCount(), 6);
}

// Writes its id into the shared vector on deletion, so that vector must outlive the object.
struct Tracked
{
    Tracked(std::vector<int>& died, int id)
        : died(died)
        , id(id)
    { }
    ~Tracked() { died.push_back(id); }
    std::vector<int>& died;
    int id;
};

TEST(CxTypedPtrList, DeletesOnlyOwnedElementsAndOnlyInRemoveAll)
{
    std::vector<int> died;
    auto* owned = new Tracked(died, 1);
    auto* borrowed = new Tracked(died, 2);
    {
        CxTypedPtrList<Tracked*> list;
        list.AddTail(owned, 0, true);
        list.AddTail(borrowed, 0, false);
        EXPECT_EQ(list.GetHead()->id, 1);
        EXPECT_EQ(list[1], borrowed);
        list.RemoveAll();
        EXPECT_EQ(died, std::vector<int>{1});
        EXPECT_TRUE(list.IsEmpty());

        auto* again = new Tracked(died, 3);
        list.AddTail(again, 0, true);
        list.AddTail(borrowed, 0, false);
        // Removing a single element hands it back undeleted even if the list owned it, so the test
        // has to delete it itself.
        EXPECT_EQ(list.RemoveHead(), again);
        EXPECT_EQ(list.RemoveTail(), borrowed);
        EXPECT_EQ(died, std::vector<int>{1});
        delete again;

        list.AddTail(new Tracked(died, 4), 0, true);
        list.AddTail(borrowed, 0, false);
    }
    // The destructor deletes what the list owned, and only that.
    EXPECT_EQ(died, (std::vector<int>{1, 3, 4}));
    // Must come before the vector goes out of scope, because the destructor still writes to it.
    delete borrowed;
}

TEST(CxTypedPtrList, CopiesNeverOwn)
{
    std::vector<int> died;
    CxTypedPtrList<Tracked*> list;
    list.AddTail(new Tracked(died, 1), 0, true);
    {
        const CxTypedPtrList<Tracked*> copy(list);
        // The end of this block destroys the copy. Had it taken ownership, the object would be
        // deleted here and again by the original list.
        EXPECT_EQ(copy.GetHead(), list.GetHead());
    }
    EXPECT_TRUE(died.empty());
    list.RemoveAll();
    EXPECT_EQ(died, std::vector<int>{1});
}

} // namespace
