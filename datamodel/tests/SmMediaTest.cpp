/*
 * Checks how text, pictures, sounds, animations and text formats turn into the bytes of one short
 * message segment, which holds at most 140. Tables pair an object with its expected size, result
 * and bytes; loops pass each object to the size estimate and then to encode, which calls Encoder
 * under a guard byte. Further tests split text at a bit budget, strip characters from it, and
 * switch a sound between a number and a melody. The tests build their own objects and share just
 * the melody constants, so their order does not matter.
 */
#include "datamodel/CSmAnimation.h"
#include "datamodel/CSmContent.h"
#include "datamodel/CSmPicture.h"
#include "datamodel/CSmSound.h"
#include "datamodel/CSmText.h"
#include "datamodel/CSmTextFormat.h"
#include "datamodel/tests/SmTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace smtest;

namespace {

const char16_t kMelody[] = u"BEGIN:IMELODY\r\nMELODY:c2d2\r\nEND:IMELODY";
// Without the terminator: 13 + 2 + 11 + 2 + 11 characters. Expected sizes are built on it, so it
// must change together with kMelody.
constexpr int kMelodyLength = 39;

// Writes one object's element into a room of the given size and returns the bytes.
Bytes encode(const CSmMedia& object, int room, int* result, ME_SMS_ENCODE encoding = SMS_ENCODE_7BIT)
{
    // The extra last byte is the guard. A room of zero or less still gives a buffer of one byte,
    // so back() stays valid.
    Bytes buffer(static_cast<std::size_t>(room > 0 ? room : 0) + 1, 0xEE);
    unsigned char* out = buffer.data();
    // Encoder lowers this as it writes, so it works on a copy and room keeps its first value for
    // the check.
    int left = room;
    *result = object.Encoder(encoding, out, left);
    // Taken from how far out has moved, not from the result, because 7-bit text reports septets:
    // 160 septets fill only 140 bytes.
    const auto written = static_cast<std::size_t>(out - buffer.data());
    EXPECT_EQ(buffer.back(), 0xEE) << "wrote past the room";
    // A room above 140 counts as 140, so a room of 200 with two bytes written must leave 138.
    EXPECT_EQ(left, std::min(room, 140) - static_cast<int>(written)) << "room not lowered by what was written";
    buffer.resize(written);
    return buffer;
}

// In each element written here the second byte counts the bytes after it, position included, so
// the size is that byte plus two: 28 hex is 40, the position and 39 characters, in an element of
// 42.
TEST(SmMedia, ElementEncodingTable)
{
    auto format = std::make_unique<CSmTextFormat>();
    format->SetPosition(7);
    auto picture16 = std::make_unique<CSmPicture>();
    auto bmp16 = blackWhite(16, 16);
    // A black pixel is a set bit and the leftmost pixel is the highest bit, so this one pixel
    // gives the 80 after the position byte.
    bmp16->SetPixel(0, 0, 0); // top-left black
    picture16->SetData(*bmp16);
    picture16->SetPosition(2);
    auto userSound = std::make_unique<CSmSound>();
    userSound->SetData(kMelody);
    userSound->SetPosition(1);
    auto badSound = std::make_unique<CSmSound>();
    badSound->SetData(u"BEGIN:IMELODY\r\nMELODY:c2");

    struct Case
    {
        const char* name;
        std::unique_ptr<CSmMedia> object;
        int size;
        std::string start; // expected leading bytes
        bool written = true;
    };
    // Filled by push_back because a Case owns its object through unique_ptr and cannot be copied
    // out of an initializer list.
    std::vector<Case> cases;
    cases.push_back({"text format", std::move(format), 6, "0A 04 07 00 03 09 "});
    auto sound = std::make_unique<CSmSound>(12);
    sound->SetPosition(3);
    cases.push_back({"predefined sound 12 is sound 2", std::move(sound), 4, "0B 02 03 02 "});
    auto animation = std::make_unique<CSmAnimation>(20);
    animation->SetPosition(4);
    cases.push_back({"animation 20 is animation 5", std::move(animation), 4, "0D 02 04 05 "});
    cases.push_back({"animation without number", std::make_unique<CSmAnimation>(-1), 0, ""});
    cases.push_back({"user-defined sound", std::move(userSound), kMelodyLength + 3, "0C 28 01 42 45 47 "});
    // Sized like any melody, but never written.
    cases.push_back({"melody without END:IMELODY", std::move(badSound), 27, "", false});
    cases.push_back({"16 x 16 picture", std::move(picture16), 35, "11 21 02 80 00 00 "});
    auto picture32 = std::make_unique<CSmPicture>();
    picture32->SetData(*blackWhite(32, 32));
    cases.push_back({"32 x 32 picture", std::move(picture32), 131, "10 81 00 00 "});
    // A row of 40 pixels takes 5 bytes, so 40 rows would need 200. Cut to 25 rows it is 125 bytes
    // behind five leading ones, which include 05 for bytes per row and 19 hex for the rows.
    auto picture40 = std::make_unique<CSmPicture>();
    picture40->SetData(*blackWhite(40, 40));
    cases.push_back({"40 x 40 becomes 40 x 25 variable", std::move(picture40), 130, "12 80 00 05 19 00 "});
    auto narrow = std::make_unique<CSmPicture>();
    narrow->SetData(*blackWhite(7, 7));
    cases.push_back({"narrower than a byte", std::move(narrow), 0, ""});
    cases.push_back({"picture without data", std::make_unique<CSmPicture>(), 0, ""});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.object->EstimateEncodeSize(true, SMS_ENCODE_7BIT), c.size);
        EXPECT_EQ(c.object->EstimateEncodeSize(false, SMS_ENCODE_7BIT), 8 * c.size);
        // No case expects -9, so a result that was not set shows up.
        int result = -9;
        const Bytes written = encode(*c.object, 140, &result);
        // The estimate does not check the melody: 24 characters plus 3 give 27, yet nothing is
        // written.
        const int expected = c.written ? c.size : 0;
        EXPECT_EQ(result, expected);
        ASSERT_EQ(written.size(), static_cast<std::size_t>(expected));
        EXPECT_EQ(hex(written).substr(0, c.start.size()), c.start);
        if (expected > 0) {
            // One byte short of room: nothing is written.
            const Bytes none = encode(*c.object, c.size - 1, &result);
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(none.empty());
        }
    }
}

TEST(SmMedia, TextEncoderPacksBehindTheHeader)
{
    // The room tells the encoder how long the header before the text is. With 134 left, 6 bytes or
    // 48 bits are used, and one fill bit moves the text to bit 49, a multiple of seven. The result
    // counts septets for 7-bit text and bytes for UCS-2.
    struct Case
    {
        const char* name;
        std::u16string text;
        ME_SMS_ENCODE encoding;
        int room;
        int result;
        std::string bytes;
    } cases[] = {
        {"7-bit behind a six-byte header: one fill bit", u"hello", SMS_ENCODE_7BIT, 134, 5, "D0 65 36 FB 0D "},
        {"7-bit in an empty segment", u"hello", SMS_ENCODE_7BIT, 140, 5, "E8 32 9B FD 06 "},
        {"extension character", u"\u20AC", SMS_ENCODE_7BIT, 140, 2, "9B 32 "},
        {"UCS-2 big-endian", u"h\u00E9", SMS_ENCODE_UCS2, 140, 4, "00 68 00 E9 "},
        {"UCS-2 keeps a surrogate pair whole", u"a\U0001F600", SMS_ENCODE_UCS2, 4, 2, "00 61 "},
        {"room above 140 is cut to 140", u"hi", SMS_ENCODE_7BIT, 200, 2, "E8 34 "},
        {"no room", u"hello", SMS_ENCODE_7BIT, 0, 0, ""},
        {"8-bit is not a text coding here", u"hello", SMS_ENCODE_8BIT, 140, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CSmText text(c.text.c_str());
        int result = -9;
        const Bytes written = encode(text, c.room, &result, c.encoding);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(hex(written), c.bytes);
    }
}

// With UTF-8 as the 8-bit form, a CJK character takes three bytes; a UCS-2
// segment must still carry 70 of them, not the 46 that 140 bytes would give.
TEST(SmMedia, Ucs2SegmentHoldsSeventyCharactersOfAnyScript)
{
    // More than the 70 that fit, so the encoder has to stop at the end of the room.
    const CSmText text(std::u16string(80, u'\u65E5').c_str());
    int result = 0;
    const Bytes written = encode(text, 140, &result, SMS_ENCODE_UCS2);
    EXPECT_EQ(result, 140);
    EXPECT_EQ(written[0], 0x65);
    EXPECT_EQ(written[1], 0xE5);
}

TEST(SmMedia, TextSizesFollowTheCoding)
{
    // A euro sign takes two septets, an escape and a code, so "a" with a euro is 3 septets: 21
    // bits, rounded up to 3 bytes. AUTO uses 7 bits as long as the alphabet has every character.
    struct Case
    {
        const char16_t* text;
        ME_SMS_ENCODE encoding;
        int bits;
        int bytes;
    } cases[] = {
        {u"hello", SMS_ENCODE_AUTO, 35, 5},
        {u"hello", SMS_ENCODE_UCS2, 80, 10},
        {u"a\u20AC", SMS_ENCODE_AUTO, 21, 3},
        {u"\u00E7", SMS_ENCODE_AUTO, 16, 2}, // outside the alphabet: UCS-2
        {u"", SMS_ENCODE_AUTO, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits);
        const CSmText text(c.text);
        EXPECT_EQ(text.EstimateEncodeSize(false, c.encoding), c.bits);
        EXPECT_EQ(text.EstimateEncodeSize(true, c.encoding), c.bytes);
    }
}

TEST(SmMedia, SeparateSplitsOffTheHeadThatFits)
{
    // The budget of 1072 bits is the 134 bytes left behind a six-byte header: 153 septets with one
    // bit over, or 67 UCS-2 units.
    const std::u16string plain(161, u'a');
    std::u16string withEuro = plain;
    withEuro[10] = u'\u20AC';
    struct Case
    {
        const char* name;
        std::u16string text;
        int bits;
        ME_SMS_ENCODE encoding;
        int head;
        int rest;
    } cases[] = {
        {"153 septets of plain text", plain, 1072, SMS_ENCODE_7BIT, 153, 8},
        {"a euro in the head costs one character", withEuro, 1072, SMS_ENCODE_7BIT, 152, 9},
        {"budget hit exactly by a euro includes it",
            u"ab\u20AC"
            u"cd",
            28, SMS_ENCODE_7BIT, 3, 2},
        {"a euro that would overrun is left", u"abc\u20AC", 28, SMS_ENCODE_7BIT, 3, 1},
        {"at least one character",
            u"\u20AC"
            u"a",
            7, SMS_ENCODE_7BIT, 1, 1},
        {"whole text fits", u"short", 1072, SMS_ENCODE_7BIT, 5, 0},
        {"UCS-2: 67 units", std::u16string(71, u'\u65E5'), 1072, SMS_ENCODE_UCS2, 67, 4},
        {"UCS-2 keeps a pair whole", u"ab\U0001F600", 48, SMS_ENCODE_UCS2, 2, 2},
        {"too few bits for one septet", u"abc", 6, SMS_ENCODE_7BIT, 0, 3},
        {"too few bits for one unit", u"abc", 15, SMS_ENCODE_UCS2, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSmText text(c.text.c_str());
        // The head is a new object that the caller must delete. It takes at least one character
        // even when a euro needs 14 bits and 7 are given, so repeated splitting moves forward; a
        // budget below one septet or unit gives an empty head.
        std::unique_ptr<CSmText> head(text.Separate(c.bits, c.encoding));
        ASSERT_TRUE(head);
        EXPECT_EQ(head->GetLength(), c.head);
        EXPECT_EQ(text.GetLength(), c.rest);
        // Joined again, head and rest must give the source text, so nothing is lost or doubled at
        // the cut.
        EXPECT_EQ(std::u16string(head->GetText()) + text.GetText(), c.text);
    }
    // The rest stays in the source, so it can be split again.
    CSmText text(plain.c_str());
    std::unique_ptr<CSmText> first(text.Separate(1072, SMS_ENCODE_7BIT));
    // Works on the 8 characters left by the first call and empties the source.
    std::unique_ptr<CSmText> second(text.Separate(1072, SMS_ENCODE_7BIT));
    EXPECT_EQ(second->GetLength(), 8);
    EXPECT_EQ(text.GetLength(), 0);
}

TEST(SmMedia, TextRemoveKeepsRawLengthAndUsedPositions)
{
    CSmText text(u"a\rb\rc");
    EXPECT_EQ(text.Remove(u'\r'), 2);
    EXPECT_EQ(std::u16string(text.GetText()), u"abc");
    EXPECT_EQ(text.GetLength(), 3);
    // Counts the three characters kept and the two removed.
    EXPECT_EQ(text.GetUsedPosition(), 5);
    // The qualified call reaches the base class length, which is still that of the raw data: five
    // characters and a terminator, at two bytes each.
    EXPECT_EQ(static_cast<const CSmMedia&>(text).CSmMedia::GetLength(), 12);
}

TEST(SmMedia, SoundAndAnimationNumbersAndMelodyRules)
{
    struct Case
    {
        const char16_t* text;
        bool valid;
    } melodies[] = {
        {kMelody, true},
        {u"begin:imelody\r\nmelody:c\r\nend:imelody", true}, // case does not matter
        {u"BEGIN:IMELODY\nMELODY:c\r\nEND:IMELODY", false}, // the first line ends in CR LF
        {u"BEGIN:IMELODY\r\nEND:IMELODY\r\nMELODY:c", false}, // END after MELODY
        {u"", false},
        {nullptr, false},
    };
    for (const auto& m : melodies) {
        SCOPED_TRACE(m.valid);
        EXPECT_EQ(CSmSound::IsValidIMelodyFormat(m.text), m.valid);
    }
    CSmSound sound(4);
    int index = -1;
    EXPECT_TRUE(sound.GetData(&index));
    EXPECT_EQ(index, 4);
    EXPECT_EQ(sound.GetType(), SMOBJ_PREDEF_SOUND);
    EXPECT_TRUE(sound.SetData(kMelody));
    EXPECT_EQ(sound.GetType(), SMOBJ_USER_SOUND);
    EXPECT_FALSE(sound.IsPredefSound());
    EXPECT_EQ(sound.GetLength(), kMelodyLength);
    // Setting a number drops the melody, so the length goes back to 0.
    EXPECT_TRUE(sound.SetData(7));
    EXPECT_EQ(sound.GetType(), SMOBJ_PREDEF_SOUND);
    EXPECT_EQ(sound.GetLength(), 0);
    // Must be an empty terminated string and not null, since u16string cannot be built from a null
    // pointer.
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(sound.GetData())), u"");
}

} // namespace
