/*
 * Checks how the content of a message is divided into segments and what bytes each segment
 * carries. Objects are added to a CSmContext; CalcSmUsedCount groups them and reports the counts,
 * while the EncodeUserDataPdu calls hand finished segments one by one to a callback. Here that
 * callback is collect, which stores them in a Sent and can refuse a number of calls first. The
 * cases sit at the limits: 140 bytes per segment, 134 once a message needs several, 255 parts, and
 * three tries per segment.
 */
#include "datamodel/CSmContext.h"
#include "datamodel/CSmPicture.h"
#include "datamodel/CSmSound.h"
#include "datamodel/tests/SmTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace smtest;

namespace {

std::u16string repeat(const char16_t* unit, int n)
{
    std::u16string out;
    for (int i = 0; i < n; ++i)
        out += unit;
    return out;
}

// What a segment callback received.
struct Sent
{
    // Held as copies, because the tests read them after the encoding call has returned.
    std::vector<CSmUserData> segments;
    int refuse = 0; // calls to refuse before accepting
    int calls = 0;
};

// Returns 1 to accept a segment and 0 to refuse it. A refused call is counted but not stored, so
// calls can be larger than the number of segments.
int collect(const CSmUserData& data, void* context)
{
    auto* sent = static_cast<Sent*>(context);
    ++sent->calls;
    if (sent->refuse > 0) {
        --sent->refuse;
        return 0;
    }
    sent->segments.push_back(data);
    return 1;
}

std::string bytes(const CSmUserData& d)
{
    // Only the first dataLength bytes belong to the segment.
    return hex(d.data, static_cast<std::size_t>(d.dataLength));
}

TEST(SmSegments, CountsAtTheBoundaries)
{
    // One segment holds 160 septets or 70 UCS-2 units. With more than one, each gives six bytes to
    // the reference header and holds 153 or 67, so 161 characters become 153 and 8. usedInLast
    // counts septets, not characters: 81 euros are 162 septets, 152 go first and 10 remain.
    struct Case
    {
        const char* name;
        std::u16string text;
        int segments;
        int perSegment;
        int usedInLast;
        ME_SMS_ENCODE encoding;
    };
    const Case cases[] = {
        {"160 GSM characters", repeat(u"a", 160), 1, 160, 160, SMS_ENCODE_7BIT},
        {"161 GSM characters", repeat(u"a", 161), 2, 153, 8, SMS_ENCODE_7BIT},
        {"306 GSM characters", repeat(u"a", 306), 2, 153, 153, SMS_ENCODE_7BIT},
        {"307 GSM characters", repeat(u"a", 307), 3, 153, 1, SMS_ENCODE_7BIT},
        {"158 and one extension character", repeat(u"a", 158) + u"\u20AC", 1, 160, 160, SMS_ENCODE_7BIT},
        {"159 and one extension character", repeat(u"a", 159) + u"\u20AC", 2, 153, 8, SMS_ENCODE_7BIT},
        {"80 extension characters", repeat(u"\u20AC", 80), 1, 160, 160, SMS_ENCODE_7BIT},
        // 153 septets would cut an escape from its character: 76 go first.
        {"81 extension characters", repeat(u"\u20AC", 81), 2, 153, 10, SMS_ENCODE_7BIT},
        {"70 UCS-2 characters", repeat(u"\u0436", 70), 1, 70, 70, SMS_ENCODE_UCS2},
        {"71 UCS-2 characters", repeat(u"\u0436", 71), 2, 67, 4, SMS_ENCODE_UCS2},
        {"134 UCS-2 characters", repeat(u"\u0436", 134), 2, 67, 67, SMS_ENCODE_UCS2},
        {"135 UCS-2 characters", repeat(u"\u0436", 135), 3, 67, 1, SMS_ENCODE_UCS2},
        {"one UCS-2 character makes all UCS-2", repeat(u"a", 69) + u"\u0436", 1, 70, 70, SMS_ENCODE_UCS2},
        {"carriage returns do not count", repeat(u"a\r", 160), 1, 160, 160, SMS_ENCODE_7BIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSmContext sms;
        sms.GetContent().AddItem(new CSmText(c.text.c_str()), false, true);
        // Starts as true so that the false expected below must have been set by the call; text
        // alone needs no object header, even in several segments.
        bool header = true;
        int segments = 0;
        int perSegment = 0;
        int used = 0;
        ME_SMS_ENCODE encoding = SMS_ENCODE_AUTO;
        ASSERT_TRUE(sms.CalcSmUsedCount(&header, &segments, &perSegment, &used, &encoding));
        EXPECT_FALSE(header);
        EXPECT_EQ(c.segments, segments);
        EXPECT_EQ(c.perSegment, perSegment);
        EXPECT_EQ(c.usedInLast, used);
        EXPECT_EQ(c.encoding, encoding);
        EXPECT_EQ(c.segments, sms.GetSmGroups().GetCount());
    }

    CSmContext withReturn;
    withReturn.GetContent().AddItem(new CSmText(u"a\rb"), false, true);
    // All outputs may be null. The call is made for its side effect, the removal of carriage
    // returns from the stored text.
    withReturn.CalcSmUsedCount(nullptr, nullptr, nullptr, nullptr, nullptr);
    CSmText full;
    withReturn.GetContent().GetFullText(&full);
    EXPECT_EQ(u"ab", std::u16string(full.GetText())); // removed for good

    CSmContext empty;
    int segments = -1;
    int perSegment = 0;
    // Without content the call fails but still fills its outputs: no segments, and the full 160
    // characters available.
    EXPECT_FALSE(empty.CalcSmUsedCount(nullptr, &segments, &perSegment, nullptr, nullptr));
    EXPECT_EQ(0, segments);
    EXPECT_EQ(160, perSegment);
}

TEST(SmSegments, ObjectsAndTextShareSegments)
{
    // 100 characters (88 bytes) and a 131-byte picture cannot share one
    // segment: the picture starts the second.
    CSmContext sms;
    // 100 septets are 700 bits, rounded up to 88 bytes. With the picture that makes 219, well
    // above one segment.
    sms.GetContent().AddItem(new CSmText(repeat(u"a", 100).c_str()), false, true);
    auto* picture = new CSmPicture();
    picture->SetData(*blackWhite(32, 32));
    sms.GetContent().AddItem(picture, false, true);
    sms.GetContent().AddItem(new CSmText(u"ta"), false, true);
    bool header = false;
    int segments = 0;
    int perSegment = 0;
    int used = 0;
    ASSERT_TRUE(sms.CalcSmUsedCount(&header, &segments, &perSegment, &used, nullptr));
    EXPECT_TRUE(header);
    EXPECT_EQ(2, segments);
    EXPECT_EQ(2, used);
    // Three bytes are 24 bits, room for 3 septets, and "ta" uses two of them.
    EXPECT_EQ(3 * 8 / 7, perSegment); // 134 - 131 bytes left for text
    const CSmGroup* second = sms.GetSmGroups().GetTail();
    ASSERT_EQ(2, second->GetCount());
    EXPECT_EQ(SMOBJ_PICTURE, second->GetHead()->GetType());
    // The position counts from the start of the picture's own segment, not from the start of the
    // message, where 100 characters come before it.
    EXPECT_EQ(0, second->GetHead()->GetPosition());

    // A melody too long for any segment closes the first segment, is
    // dropped from the next, and what follows it stays.
    CSmContext dropped;
    auto* melody = new CSmSound();
    // The melody has 22 + 200 + 13 = 235 characters, so its element is longer than the 140 bytes
    // of a whole segment.
    melody->SetData((u"BEGIN:IMELODY\r\nMELODY:" + repeat(u"c", 200) + u"\r\nEND:IMELODY").c_str());
    dropped.GetContent().AddItem(new CSmText(u"x"), false, true);
    dropped.GetContent().AddItem(melody, false, true);
    dropped.GetContent().AddItem(new CSmSound(1), false, true);
    ASSERT_TRUE(dropped.CalcSmUsedCount(nullptr, &segments, nullptr, nullptr, nullptr));
    ASSERT_EQ(2, segments);
    EXPECT_EQ(1, dropped.GetSmGroups().GetHead()->GetCount());
    const CSmGroup* last = dropped.GetSmGroups().GetTail();
    ASSERT_EQ(1, last->GetCount());
    EXPECT_EQ(SMOBJ_PREDEF_SOUND, last->GetHead()->GetType());

    // Objects that fit nowhere make no empty segment of their own.
    CSmContext nothing;
    auto* alone = new CSmSound();
    alone->SetData((u"BEGIN:IMELODY\r\nMELODY:" + repeat(u"c", 200) + u"\r\nEND:IMELODY").c_str());
    nothing.GetContent().AddItem(alone, false, true);
    // segments still holds 2 from the message before, so the 0 below shows that a failing call
    // resets it.
    EXPECT_FALSE(nothing.CalcSmUsedCount(nullptr, &segments, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, segments);
    Sent sent;
    // Having nothing to send gives 0 and no callback, unlike the -1 for an error.
    EXPECT_EQ(0, nothing.EncodeUserDataPdu(collect, &sent));
    EXPECT_EQ(0, sent.calls);
}

TEST(SmSegments, UserDataBytes)
{
    struct Case
    {
        const char* name;
        std::vector<CSmMedia*> objects;
        bool ucs2;
        std::vector<std::string> segments;
        std::vector<int> textLengths;
    };
    // In the last case the header takes 5 bytes or 40 bits, and two fill bits bring the text to
    // bit 42, a multiple of seven. The sound keeps its place after "hi" through position 02,
    // although its bytes come first. Text lengths are septets for 7-bit text and bytes for UCS-2.
    const Case cases[] = {
        {"plain 7-bit", {new CSmText(u"hello")}, false, {"E8 32 9B FD 06 "}, {5}},
        {"plain, sent as UCS-2", {new CSmText(u"hello")}, true, {"00 68 00 65 00 6C 00 6C 00 6F "}, {10}},
        {"UCS-2 text", {new CSmText(u"\u0436!")}, false, {"04 36 00 21 "}, {4}},
        // Header 04 0B 02 02 03, then "hi" behind two fill bits.
        {"sound behind text", {new CSmText(u"hi"), new CSmSound(3)}, false, {"04 0B 02 02 03 A0 D3 "}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSmContext sms;
        for (CSmMedia* object : c.objects)
            sms.GetContent().AddItem(object, false, true);
        Sent sent;
        // The UCS-2 call forces that coding on text that would fit in 7 bits; the other call picks
        // the coding from the text.
        const int n = c.ucs2 ? sms.EncodeUserDataPduUseUCS2(collect, &sent) : sms.EncodeUserDataPdu(collect, &sent);
        ASSERT_EQ(static_cast<int>(c.segments.size()), n);
        ASSERT_EQ(c.segments.size(), sent.segments.size());
        for (std::size_t i = 0; i < c.segments.size(); ++i) {
            EXPECT_EQ(c.segments[i], bytes(sent.segments[i]));
            EXPECT_EQ(c.textLengths[i], sent.segments[i].textLength);
            EXPECT_EQ(&sms, sent.segments[i].owner);
        }
    }
}

TEST(SmSegments, LongMessagesCarryTheirOwnReference)
{
    CSmContext first;
    first.GetContent().AddItem(new CSmText(repeat(u"a", 161).c_str()), false, true);
    Sent a;
    ASSERT_EQ(2, first.EncodeUserDataPdu(collect, &a));
    ASSERT_EQ(2u, a.segments.size());
    // The value is not fixed, so it is read from the first part and then expected in both.
    const unsigned char reference = a.segments[0].data[3];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CSmUserData& d = a.segments[static_cast<std::size_t>(i)];
        EXPECT_TRUE(d.concatenated);
        // This flag stands for objects in the header; the reference header is reported by
        // concatenated alone.
        EXPECT_FALSE(d.header);
        EXPECT_EQ(hex(d.data, 6),
            hex(std::vector<unsigned char>{0x05, 0x00, 0x03, reference, 0x02, static_cast<unsigned char>(i + 1)}));
    }
    EXPECT_EQ(153, a.segments[0].textLength);
    // Six header bytes, one fill bit and 153 septets are 48 + 1 + 1071 = 1120 bits, exactly 140
    // bytes.
    EXPECT_EQ(140, a.segments[0].dataLength);
    EXPECT_EQ(8, a.segments[1].textLength);
    EXPECT_EQ(6 + 8, a.segments[1].dataLength); // one fill bit and 56 bits of text

    // Sent right after, within the same second, the next long message
    // gets another reference.
    Sent b;
    // Encoding leaves the content in place, so the same message can be sent again.
    ASSERT_EQ(2, first.EncodeUserDataPdu(collect, &b));
    EXPECT_NE(reference, b.segments[0].data[3]);
    EXPECT_EQ(b.segments[0].data[3], b.segments[1].data[3]);
}

TEST(SmSegments, MoreThan255PartsAreRefusedBeforeSending)
{
    struct Case
    {
        int characters;
        int result;
    };
    // The part count and part number are one byte each, so 255 is the limit. One character more
    // would need part 256, and the call fails before the callback has seen any segment.
    for (const Case& c : {Case{255 * 153, 255}, Case{255 * 153 + 1, -1}}) {
        SCOPED_TRACE(c.characters);
        CSmContext sms;
        sms.GetContent().AddItem(
            new CSmText(std::u16string(static_cast<std::size_t>(c.characters), u'a').c_str()), false, true);
        Sent sent;
        EXPECT_EQ(c.result, sms.EncodeUserDataPdu(collect, &sent));
        EXPECT_EQ(c.result < 0 ? 0 : c.result, sent.calls);
        if (c.result > 0) {
            EXPECT_EQ(255, sent.segments.back().data[4]);
            EXPECT_EQ(255, sent.segments.back().data[5]);
        }
    }
}

TEST(SmSegments, RefusedSegmentsAreTriedThreeTimes)
{
    CSmContext sms;
    sms.GetContent().AddItem(new CSmText(u"x"), false, true);
    Sent once;
    once.refuse = 1;
    // The result counts accepted segments, not calls: one segment, taken at the second try.
    EXPECT_EQ(1, sms.EncodeUserDataPdu(collect, &once));
    EXPECT_EQ(2, once.calls);
    Sent never;
    never.refuse = 100;
    // After the third refusal the encoder gives up and returns -1 for the message.
    EXPECT_EQ(-1, sms.EncodeUserDataPdu(collect, &never));
    EXPECT_EQ(3, never.calls);
    // A missing callback gives the same -1.
    EXPECT_EQ(-1, sms.EncodeUserDataPdu(nullptr, nullptr));
}

} // namespace
