/*
 * Exercises the joining of message parts into one message, and the slots that hold received parts.
 * A test names a target message with a reference number and a part total, feeds in parts numbered
 * from 1, and has the assembler write the joined text both to the target and to an output message.
 * Slots and messages share reference counts, so those tests put messages on the heap and let the
 * last release delete them. Several checks rest on AddressSanitizer, which reports leaks and reads
 * past a buffer.
 */
#include "datamodel/CSmAssemble.h"
#include "datamodel/CSmCacheItem.h"
#include "datamodel/CSmSound.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The content writes the joined text into a local CSmText, so the string has to be copied out
// before that object goes away.
std::u16string fullText(const CSmContext& sms)
{
    CSmText text;
    sms.GetContent().GetFullText(&text);
    return text.GetText();
}

struct Arrival
{
    int number;
    const char16_t* text;
};

TEST(SmAssemble, PartsInAnyOrderAndTwice)
{
    struct Case
    {
        const char* name;
        int total;
        std::vector<Arrival> arrivals;
        bool complete;
        std::u16string whole;
    };
    const Case cases[] = {
        {"in order", 3, {{1, u"one "}, {2, u"two "}, {3, u"three"}}, true, u"one two three"},
        {"reversed", 3, {{3, u"three"}, {2, u"two "}, {1, u"one "}}, true, u"one two three"},
        {"twice: the first copy stays", 2, {{2, u"B"}, {1, u"A"}, {2, u"X"}, {1, u"Y"}}, true, u"AB"},
        {"a part missing", 3, {{3, u"three"}, {1, u"one "}, {1, u"again"}}, false, u"one {...}three"},
        {"single part", 1, {{1, u"only"}}, true, u"only"},
        {"nothing arrived", 2, {}, false, u"{...}{...}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSmAssemble assemble;
        CSmContext target;
        ASSERT_TRUE(assemble.SetTarget(42, c.total, &target));
        // Repeats return true as well; that they are repeats shows in the stored text not
        // changing.
        for (const Arrival& a : c.arrivals)
            EXPECT_TRUE(assemble.AddPart(a.number, a.text, nullptr, false));
        EXPECT_EQ(c.complete, assemble.CanAssemble());
        CSmContext out;
        // Works even when CanAssemble says no: a missing part then appears as {...} in its own
        // place.
        ASSERT_TRUE(assemble.DoAssemble(&out));
        EXPECT_EQ(c.whole, fullText(out));
        EXPECT_EQ(c.whole, fullText(target));
    }
}

TEST(SmAssemble, TargetsTotalsAndPartNumbers)
{
    CSmAssemble assemble;
    CSmContext target;
    // A total of 0 or 501 is refused while 1 and 500 pass, and a negative reference does not lift
    // the limit. A refused call leaves no target behind.
    EXPECT_FALSE(assemble.SetTarget(5, 0, &target));
    EXPECT_FALSE(assemble.SetTarget(5, 501, &target));
    EXPECT_FALSE(assemble.SetTarget(-1, 501, &target));
    EXPECT_EQ(nullptr, assemble.GetTarget());
    EXPECT_FALSE(assemble.CanAssemble());
    ASSERT_TRUE(assemble.SetTarget(5, 500, &target));
    EXPECT_EQ(&target, assemble.GetTarget());
    EXPECT_TRUE(assemble.AddPart(500, u"last", nullptr, false));
    EXPECT_FALSE(assemble.AddPart(0, u"x", nullptr, false));
    EXPECT_FALSE(assemble.AddPart(501, u"x", nullptr, false));
    // Reference, part number and total must all fit the current message, and the part must not be
    // there yet.
    EXPECT_TRUE(assemble.CanAddPart(5, 1, 500));
    EXPECT_FALSE(assemble.CanAddPart(5, 500, 500)); // already there
    EXPECT_FALSE(assemble.CanAddPart(6, 1, 500));
    EXPECT_FALSE(assemble.CanAddPart(5, 1, 499));
    EXPECT_FALSE(assemble.CanAddPart(5, 501, 500));

    // Parts of a message collected under a negative reference do not show
    // up in the next one.
    ASSERT_TRUE(assemble.SetTarget(-1, 2, &target));
    EXPECT_TRUE(assemble.AddPart(1, u"stale", nullptr, false));
    assemble.Reset();
    // A null target is allowed; the message given to DoAssemble below then takes its place. Part 1
    // reads as free, so the text stored before Reset is gone.
    ASSERT_TRUE(assemble.SetTarget(7, 2, nullptr));
    EXPECT_TRUE(assemble.CanAddPart(7, 1, 2));
    EXPECT_FALSE(assemble.CanAssemble());
    EXPECT_TRUE(assemble.AddPart(2, u"b", nullptr, false));
    CSmContext out;
    ASSERT_TRUE(assemble.DoAssemble(&out)); // out becomes the target
    EXPECT_EQ(u"{...}b", fullText(out));
    EXPECT_EQ(&out, assemble.GetTarget());
    CSmAssemble none;
    EXPECT_FALSE(none.DoAssemble(nullptr));
}

TEST(SmAssemble, HeadersAndTextsAreReadOnlyAsFarAsTheyGo)
{
    CSmAssemble assemble;
    CSmContext target;
    ASSERT_TRUE(assemble.SetTarget(1, 2, &target));
    // Exact-size buffers: a fixed-size copy would trip ASan.
    auto header = std::make_unique<unsigned char[]>(10);
    // The first byte counts the 9 bytes after it: a 5-byte concatenation element, then a 4-byte
    // sound element with position 2 and sound 4.
    const unsigned char bytes[10] = {9, 0x00, 0x03, 0x01, 0x02, 0x01, 0x0B, 0x02, 0x02, 0x04};
    std::copy(bytes, bytes + 10, header.get());
    auto text = std::make_unique<char16_t[]>(4);
    std::u16string(u"abc").copy(text.get(), 3);
    text[3] = 0;
    EXPECT_TRUE(assemble.AddPart(1, text.get(), header.get(), false));
    const std::u16string tooLong(300, u'z');
    EXPECT_TRUE(assemble.AddPart(2, tooLong.c_str(), nullptr, false));
    CSmContext out;
    ASSERT_TRUE(assemble.DoAssemble(&out));
    const CSmContent& content = out.GetContent();
    // The sound at position 2 splits abc into ab and c, and part 2 adds its own text: four
    // objects.
    ASSERT_EQ(4, content.GetItemCount());
    EXPECT_EQ(SMOBJ_TEXT, content.GetItem(0)->GetType());
    EXPECT_EQ(SMOBJ_PREDEF_SOUND, content.GetItem(1)->GetType());
    EXPECT_EQ(2, content.GetItem(1)->GetPosition());
    // 300 characters went in; the part keeps 159.
    EXPECT_EQ(159, static_cast<const CSmText*>(content.GetItem(3))->GetLength());
}

TEST(SmAssemble, PartsShareTheTargetByReference)
{
    auto* target = new CSmContext();
    CSmAssemble assemble;
    ASSERT_TRUE(assemble.SetTarget(9, 2, target));
    CSmCacheItem slots[2];
    for (int i = 0; i < 2; ++i) {
        // With true as last argument AddPart takes a reference on the target, and SetData hands
        // that reference to the slot without adding another. SetTarget itself adds none.
        ASSERT_TRUE(assemble.AddPart(i + 1, u"p", nullptr, true));
        slots[i].SetData(CSmContext::MakeSmHandle(0, i + 1, true), i + 1, 2, target);
    }
    EXPECT_EQ(4, target->AddRef()); // the creator's, two slots', this one
    target->Release();
    target->Release(); // the creator lets go
    slots[0].Reset();
    EXPECT_EQ(target, slots[1].GetMessage());
    // AddRef returns the new count, so 2 means slots[1] plus this probe, which the next line gives
    // back.
    EXPECT_EQ(2, target->AddRef());
    target->Release();
    // The last slot's Reset deletes the message; ASan would report a leak
    // or a use after free otherwise.
}

TEST(SmCacheItem, StoresAndHandsBackAPart)
{
    CSmCacheItem item;
    EXPECT_EQ(0xFFFFFFFFu, item.GetHandle());
    EXPECT_EQ(1, item.GetPartNumber());
    EXPECT_EQ(1, item.GetPartCount());
    EXPECT_FALSE(item.IsUnsettleExist());
    // An empty item returns false and leaves the caller's variables as they were, hence the preset
    // values.
    DWORD word = 7;
    char16_t text[CSmCacheItem::kTextUnits] = {u'x'};
    EXPECT_FALSE(item.GetData(&word, nullptr, text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(7u, word);
    EXPECT_EQ(u'x', text[0]);

    // More text than a slot holds: 322 of the 400 characters come back.
    const std::u16string longText(400, u'q');
    // The leading 5 counts the bytes after it, so 6 are stored and the rest of the header area
    // reads back as zeros.
    const unsigned char header[6] = {5, 0x00, 0x03, 0x11, 0x02, 0x01};
    ASSERT_TRUE(item.SetData(0x00110201u, CGsmPhoneNo(u"+1"), longText.c_str(), header, 167, SMS_CLASS_1,
        CGsmPhoneNo(u"+2"), SMS_STAT_REC_READ, ME_CAL_DATE(2026, 1, 2, 3, 4, 5)));
    EXPECT_TRUE(item.IsUnsettleExist());
    CGsmPhoneNo party;
    CGsmPhoneNo smsc;
    unsigned char back[CSmCacheItem::kHeaderBytes];
    int vp = 0;
    ESmClass cls = SMS_CLASS_0;
    ME_SMS_STAT state = SMS_STAT_NONE;
    ME_CAL_DATE time;
    ASSERT_TRUE(item.GetData(&word, &party, text, back, &vp, &cls, &smsc, &state, &time));
    EXPECT_EQ(0x00110201u, word);
    EXPECT_EQ(u"+1", std::u16string(party));
    EXPECT_EQ(std::u16string(322, u'q'), std::u16string(text));
    EXPECT_EQ(std::vector<unsigned char>(header, header + 6), std::vector<unsigned char>(back, back + 6));
    EXPECT_EQ(std::vector<unsigned char>(CSmCacheItem::kHeaderBytes - 6, 0),
        std::vector<unsigned char>(back + 6, back + CSmCacheItem::kHeaderBytes));
    EXPECT_EQ(167, vp);
    EXPECT_EQ(SMS_CLASS_1, cls);
    EXPECT_EQ(u"+2", std::u16string(smsc));
    EXPECT_EQ(SMS_STAT_REC_READ, state);
    EXPECT_EQ(0, time.Compare(ME_CAL_DATE(2026, 1, 2, 3, 4, 5)));

    CSmCacheItem copy(item);
    EXPECT_TRUE(copy.IsUnsettleExist());
    item.Reset();
    EXPECT_FALSE(item.IsUnsettleExist());
    EXPECT_TRUE(copy.GetData(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST(SmCacheItem, HoldsExactlyOneReference)
{
    auto* first = new CSmContext();
    auto* second = new CSmContext();
    {
        CSmCacheItem item;
        // SetData takes over the creator's reference, so the count stays 1. The extra AddRef makes
        // it 2, the assignment to copy 3, and the probe 4.
        item.SetData(1, 1, 1, first);
        first->AddRef(); // a second holder: the copy below
        CSmCacheItem copy;
        copy = item;
        EXPECT_EQ(4, first->AddRef());
        first->Release();
        // Replacing the message releases the one held before.
        item.SetData(2, 1, 1, second);
        EXPECT_EQ(3, first->AddRef());
        first->Release();
        // Self-assignment must neither drop nor add a reference: copy and the extra holder make 2,
        // the probe 3.
        copy = copy;
        EXPECT_EQ(3, first->AddRef());
        first->Release();
        first->Release(); // the extra holder taken above
    }
    // Both items gone: both messages deleted (ASan checks).
}

} // namespace
