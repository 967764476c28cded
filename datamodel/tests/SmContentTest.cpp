/*
 * Checks how message content is decoded from header elements, edited as a list of objects, and
 * written to and read from packages. Element tests pass raw bytes to the decoder and look at both
 * the object made and the bytes consumed, because a rejected element still has to be stepped over.
 * Package tests go two ways: a round trip through the content's own writer, and packages built key
 * by key to hold damaged values. Objects belong to the content once added, unless a clone was
 * asked for or the object was refused.
 */
#include "datamodel/CSmAnimation.h"
#include "datamodel/CSmContent.h"
#include "datamodel/CSmPicture.h"
#include "datamodel/CSmSound.h"
#include "datamodel/CSmTextFormat.h"
#include "datamodel/tests/SmTestSupport.h"

#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace smtest;

namespace {

// Runs the content decoder over an exact-size copy of the element bytes, so
// that a read past them trips ASan.
struct Decoded
{
    std::unique_ptr<CSmMedia> object;
    // Bytes the cursor moved, counted from the identifier byte.
    long consumed = 0;
};

Decoded decode(const Bytes& element)
{
    auto* block = new unsigned char[element.size()];
    std::memcpy(block, element.data(), element.size());
    const unsigned char* cursor = block;
    Decoded d;
    // The decoder moves cursor forward through a reference and returns null when no object comes
    // out.
    d.object.reset(CSmContent::DecodeInfoElement(cursor, block + element.size()));
    d.consumed = cursor - block;
    // Freed before the caller looks at the object, so an object that still pointed into the
    // element bytes would be caught.
    delete[] block;
    return d;
}

// Lays out identifier, length, position, the optional size bytes in head, and then the pixel
// bytes, all equal to fill. The caller gives the length, which counts what follows it: for a 16 x
// 16 picture 1 position byte and 32 pixel bytes make 33, and the element is 35 bytes long.
Bytes pictureElement(unsigned char id, unsigned char length, unsigned char pos, const Bytes& head, std::size_t pixels,
    unsigned char fill)
{
    Bytes e(3 + head.size() + pixels, fill);
    e[0] = id;
    e[1] = length;
    e[2] = pos;
    std::copy(head.begin(), head.end(), e.begin() + 3);
    return e;
}

TEST(SmContent, ReceivedElementsBecomeObjects)
{
    // 0x28 is 40: the position byte 5 and the 39 characters added below. With identifier and
    // length the element is 42 bytes long.
    const Bytes melody = {0x0C, 0x28, 0x05};
    Bytes sound = melody;
    for (char c : std::string("BEGIN:IMELODY\r\nMELODY:c2d2\r\nEND:IMELODY"))
        sound.push_back(static_cast<unsigned char>(c));
    // Picture sizes in the table follow from one bit per pixel: 32 x 32 needs 128 bytes, so 99 are
    // refused. A variable picture gives its width in bytes and its height in rows: 2 by 5 needs
    // the 10 bytes present, while 0x05 by 0x19 would need 125.
    struct Case
    {
        const char* name;
        Bytes element;
        int type; // -1: no object
        int position;
        // Normally 2 plus the length byte, but it stops at the end of the block: the sound that
        // claims 2 bytes and brings 1 consumes 3.
        long consumed;
    } cases[] = {
        {"text format, bit 3 of the format cleared", {0x0A, 0x04, 0x02, 0x05, 0x1B, 0x09}, SMOBJ_TEXT_FORMAT, 2, 6},
        {"predefined sound", {0x0B, 0x02, 0x07, 0x03}, SMOBJ_PREDEF_SOUND, 7, 4},
        {"user-defined sound", sound, SMOBJ_USER_SOUND, 5, 42},
        {"predefined animation", {0x0D, 0x02, 0x01, 0x0E}, SMOBJ_ANIMATION, 1, 4},
        {"small picture", pictureElement(0x11, 33, 4, {}, 32, 0xFF), SMOBJ_PICTURE, 4, 35},
        {"large picture", pictureElement(0x10, 129, 0, {}, 128, 0x00), SMOBJ_PICTURE, 0, 131},
        {"variable picture", pictureElement(0x12, 13, 9, {0x02, 0x05}, 10, 0xAA), SMOBJ_PICTURE, 9, 15},
        {"large animation makes no object", {0x0E, 0x02, 0x00, 0x00}, -1, 0, 4},
        {"unknown element is skipped", {0x20, 0x01, 0x00}, -1, 0, 3},
        {"text format with length 5 is skipped whole", {0x0A, 0x05, 0, 0, 0, 0, 0}, -1, 0, 7},
        {"predefined sound with length 3", {0x0B, 0x03, 0, 0, 0}, -1, 0, 5},
        {"sound with length byte 0", {0x0C, 0x00}, -1, 0, 2},
        {"melody without END:IMELODY", {0x0C, 0x04, 0x00, 'B', 'E', 'G'}, -1, 0, 6},
        {"large picture shorter than 32 x 32", pictureElement(0x10, 100, 0, {}, 99, 0), -1, 0, 102},
        {"small picture shorter than 16 x 16", pictureElement(0x11, 20, 0, {}, 19, 0), -1, 0, 22},
        {"variable picture whose rows run past its length", pictureElement(0x12, 13, 0, {0x05, 0x19}, 10, 0), -1, 0,
            15},
        {"variable picture of zero width", pictureElement(0x12, 3, 0, {0x00, 0x05}, 0, 0), -1, 0, 5},
        {"variable picture too short for its sizes", {0x12, 0x01, 0x00}, -1, 0, 3},
        {"element running past the header", {0x0B, 0x02, 0x07}, -1, 0, 3},
        {"identifier alone", {0x0B}, -1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.element);
        // Checked for skipped elements too: one that makes no object must still leave the cursor
        // where the next one starts.
        EXPECT_EQ(d.consumed, c.consumed);
        if (c.type < 0) {
            EXPECT_FALSE(d.object);
            continue;
        }
        // An ASSERT, since the lines below follow the pointer. It leaves the whole test, so later
        // cases do not run after a failure.
        ASSERT_TRUE(d.object);
        EXPECT_EQ(d.object->GetType(), c.type);
        EXPECT_EQ(d.object->GetPosition(), c.position);
    }
}

TEST(SmContent, DecodedFieldsAndPixels)
{
    // Length 4 covers position 2, effect length 5, format 0x1B and colour 0x39.
    auto format = decode({0x0A, 0x04, 0x02, 0x05, 0x1B, 0x39});
    auto* f = static_cast<CSmTextFormat*>(format.object.get());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->m_nEffectLen, 5);
    // 0x1B without bit 3 (0x08) is 0x13.
    EXPECT_EQ(f->m_cFormat, 0x13);
    EXPECT_EQ(f->m_cColor, 0x39);

    // Variable picture 16 x 2: row 0 = 80 01, row 1 = FF 00.
    auto picture = decode({0x12, 0x07, 0x00, 0x02, 0x02, 0x80, 0x01, 0xFF, 0x00});
    // Length 7 is the position, two size bytes and four pixel bytes; 2 bytes per row give the
    // width of 16.
    auto* p = static_cast<CSmPicture*>(picture.object.get());
    ASSERT_TRUE(p);
    const CBmpWrp* bmp = p->GetBitmap();
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->GetWidth(), 16);
    EXPECT_EQ(bmp->GetHeight(), 2);
    // The highest bit is the leftmost pixel: 0x80 blackens pixel 0 and leaves pixel 1 white, and
    // 0x01 in the second byte blackens pixel 15.
    EXPECT_EQ(bmp->GetPixel(0, 0), RGB(0, 0, 0)); // bit set: black
    EXPECT_EQ(bmp->GetPixel(1, 0), RGB(255, 255, 255));
    EXPECT_EQ(bmp->GetPixel(15, 0), RGB(0, 0, 0));
    EXPECT_EQ(bmp->GetPixel(7, 1), RGB(0, 0, 0));
    EXPECT_EQ(bmp->GetPixel(8, 1), RGB(255, 255, 255));
    // Written back, the same element comes out.
    unsigned char out[16];
    unsigned char* cursor = out;
    int room = 16;
    // The encoder moves cursor on, so out keeps the start of the buffer for the comparison. The
    // return value is the number of bytes written.
    ASSERT_EQ(p->Encoder(SMS_ENCODE_7BIT, cursor, room), 9);
    EXPECT_EQ(hex(out, 9), "12 07 00 02 02 80 01 FF 00 ");
}

TEST(SmContent, AddItemPlacesAndOwnsObjects)
{
    CSmContent content;
    // An empty text is refused. The return value 0 looks the same as index 0, so it is the count
    // that shows the refusal.
    auto* empty = new CSmText(u"");
    EXPECT_EQ(content.AddItem(empty, false, true), 0);
    EXPECT_EQ(content.GetItemCount(), 0);
    delete empty; // still the caller's

    EXPECT_EQ(content.AddItem(new CSmText(u"abc"), false, true), 0);
    auto* sound = new CSmSound(1);
    // The return value is the index in the list; the position comes from what lies before the
    // object, here the three characters of abc.
    EXPECT_EQ(content.AddItem(sound, false, true), 1);
    EXPECT_EQ(sound->GetPosition(), 3);
    CSmAnimation animation(2);
    animation.SetPosition(9);
    // With true as second argument a clone is stored, so the object on the stack is not owned by
    // the content.
    EXPECT_EQ(content.AddItem(&animation, true, true), 2);
    EXPECT_EQ(animation.GetPosition(), 4); // the object passed in is placed
    EXPECT_EQ(content.GetItem(2)->GetPosition(), 9); // the clone keeps its old place
    EXPECT_EQ(content.AddItem(new CSmText(u"de"), false, true), 3);
    // abc takes 3 places, sound and animation 1 each, and de takes 2, which makes 7.
    EXPECT_EQ(content.GetLastInsPos(), 3 + 1 + 1 + 2);

    EXPECT_TRUE(content.IsEnhancedContent());
    // Lookup by type counts matches from 0: the second text is number 1 among the texts and has
    // index 3 in the list. A miss or an index out of range gives null.
    EXPECT_EQ(content.GetItemCount(SMOBJ_TEXT), 2);
    EXPECT_EQ(content.GetItem(SMOBJ_TEXT, 1), content.GetItem(3));
    EXPECT_EQ(content.GetItem(SMOBJ_PICTURE, 0), nullptr);
    EXPECT_EQ(content.GetItem(-1), nullptr);
    EXPECT_EQ(content.GetItem(4), nullptr);
    // The sound and the animation between the texts leave no trace in the joined text.
    CSmText full;
    EXPECT_TRUE(content.GetFullText(&full));
    EXPECT_EQ(std::u16string(full.GetText()), u"abcde");

    CSmContent copy(content);
    EXPECT_EQ(copy.GetItemCount(), 4);
    // Copying clones the objects; a shared pointer would be deleted twice when both contents go.
    EXPECT_NE(copy.GetItem(1), content.GetItem(1));

    // DelItem unlinks the object without deleting it, so its pointer must be fetched first or the
    // object leaks.
    CSmMedia* taken = content.GetItem(1);
    EXPECT_TRUE(content.DelItem(1));
    EXPECT_FALSE(content.DelItem(5));
    EXPECT_EQ(content.GetItemCount(), 3);
    delete taken; // handed back to the caller
}

// Packs the content and reads it back through a copy of the package bytes.
CSmContent roundTrip(const CSmContent& content)
{
    CPackageBlk package(0);
    // Writer and reader have to use the same prefix, since the key names begin with it, as in
    // P.ObjCount.
    EXPECT_TRUE(content.PackData(CxString(u"P"), package));
    Bytes bytes(package.GetPackagePtr(), package.GetPackagePtr() + package.GetPackageSize());
    CUnpackageBlk reader(bytes.data(), static_cast<DWORD>(bytes.size()));
    CSmContent back;
    EXPECT_TRUE(back.UnpackData(CxString(u"P"), reader));
    return back;
}

TEST(SmContent, PackageRoundTripKeepsEveryKind)
{
    CSmContent content;
    content.AddItem(new CSmText(u"Hi \u20AC"), false, true);
    auto* format = new CSmTextFormat();
    format->m_cFormat = 0x21;
    format->m_cColor = 0x45;
    format->m_nEffectLen = 3;
    content.AddItem(format, false, true);
    auto* melody = new CSmSound();
    melody->SetData(u"BEGIN:IMELODY\r\nMELODY:c\r\nEND:IMELODY");
    content.AddItem(melody, false, true);
    content.AddItem(new CSmSound(6), false, true);
    auto* picture = new CSmPicture();
    // The bitmap is a temporary that ends with this statement, so the picture must keep its own
    // copy.
    picture->SetData(*blackWhite(16, 16));
    picture->SetAnchor(77);
    content.AddItem(picture, false, true);
    content.AddItem(new CSmAnimation(11), false, true);

    const CSmContent back = roundTrip(content);
    ASSERT_EQ(back.GetItemCount(), content.GetItemCount());
    for (int i = 0; i < content.GetItemCount(); ++i) {
        SCOPED_TRACE(i);
        const CSmMedia* a = content.GetItem(i);
        const CSmMedia* b = back.GetItem(i);
        EXPECT_EQ(b->GetType(), a->GetType());
        EXPECT_EQ(b->GetPosition(), a->GetPosition());
        EXPECT_EQ(b->GetUsedPosition(), a->GetUsedPosition());
        EXPECT_EQ(b->GetAnchor(), a->GetAnchor());
        // The qualified call goes to the base class version and passes over an override. It gives
        // the size of the stored raw data in bytes, where a text's own GetLength gives characters.
        EXPECT_EQ(b->CSmMedia::GetLength(), a->CSmMedia::GetLength());
        // Encoding both sides also compares what the getters above do not show, such as sound
        // numbers and pixels.
        unsigned char ea[140];
        unsigned char eb[140];
        unsigned char* ca = ea;
        unsigned char* cb = eb;
        int ra = 140;
        int rb = 140;
        const int na = a->Encoder(SMS_ENCODE_7BIT, ca, ra);
        ASSERT_EQ(b->Encoder(SMS_ENCODE_7BIT, cb, rb), na);
        EXPECT_EQ(hex(eb, static_cast<std::size_t>(cb - eb)), hex(ea, static_cast<std::size_t>(ca - ea)));
    }
    // The encoded forms could agree if both sides lost the same field, so the fields are compared
    // with the values set above as well.
    const auto* f = static_cast<const CSmTextFormat*>(back.GetItem(1));
    EXPECT_EQ(f->m_cFormat, 0x21);
    EXPECT_EQ(f->m_cColor, 0x45);
    EXPECT_EQ(f->m_nEffectLen, 3);
}

// Builds a package by hand, item by item.
class HandPackage
{
public:
    // Returns the package itself so that calls can be chained. Values are not checked, which lets
    // a test write a wrong class, type or count.
    HandPackage& add(const char16_t* name, int value)
    {
        m_package.Add(name, value);
        return *this;
    }
    // Stores raw bytes under a key: texts, pictures, and integers of the wrong size.
    HandPackage& add(const char16_t* name, const Bytes& data)
    {
        m_package.Add(name, data.data(), static_cast<DWORD>(data.size()));
        return *this;
    }
    // The result of UnpackData is not asserted, because the tests judge by the content that came
    // through. That content outlives the temporary HandPackage, so it must not point into m_bytes.
    CSmContent read()
    {
        m_bytes.assign(m_package.GetPackagePtr(), m_package.GetPackagePtr() + m_package.GetPackageSize());
        CUnpackageBlk reader(m_bytes.data(), static_cast<DWORD>(m_bytes.size()));
        CSmContent content;
        content.UnpackData(CxString(u"P"), reader);
        return content;
    }

private:
    CPackageBlk m_package{0};
    Bytes m_bytes;
};

TEST(SmContent, DamagedPackagesReadSafely)
{
    {
        SCOPED_TRACE("unknown class id and a missing one are skipped");
        // Entry 0 has an unknown class and entry 1 has no keys. Neither leaves a gap or ends the
        // reading: the animation from entry 2 ends up at index 0.
        auto c = HandPackage()
                     .add(u"P.ObjCount", 3)
                     .add(u"P[0].ClassID", 9)
                     .add(u"P[2].ClassID", SMOBJ_ANIMATION)
                     .add(u"P[2].m_nAnmIdx", 4)
                     .read();
        ASSERT_EQ(c.GetItemCount(), 1);
        EXPECT_EQ(c.GetItem(0)->GetType(), SMOBJ_ANIMATION);
    }
    {
        SCOPED_TRACE("a text without its NUL and of odd length is terminated");
        // Five bytes are two whole 16-bit characters and a lone byte, which is dropped. With the
        // added terminator the data is 3 characters, or 6 bytes.
        auto c = HandPackage()
                     .add(u"P.ObjCount", 1)
                     .add(u"P[0].ClassID", SMOBJ_TEXT)
                     .add(u"P[0].m_pvRawData", Bytes{'a', 0, 'b', 0, 'c'})
                     .read();
        ASSERT_EQ(c.GetItemCount(), 1);
        auto* text = static_cast<CSmText*>(c.GetItem(0));
        EXPECT_EQ(std::u16string(text->GetText()), u"ab");
        EXPECT_EQ(text->CSmMedia::GetLength(), 6);
    }
    {
        SCOPED_TRACE("a text entry cannot claim to be a picture");
        // The class id decides which object is made. If m_eType were believed, code that casts by
        // type would treat a CSmText as a CSmPicture.
        auto c = HandPackage()
                     .add(u"P.ObjCount", 1)
                     .add(u"P[0].ClassID", SMOBJ_TEXT)
                     .add(u"P[0].m_eType", SMOBJ_PICTURE)
                     .add(u"P[0].m_pvRawData", Bytes{'a', 0, 0, 0})
                     .read();
        ASSERT_EQ(c.GetItemCount(), 1);
        EXPECT_EQ(c.GetItem(0)->GetType(), SMOBJ_TEXT);
        EXPECT_EQ(c.GetItem(SMOBJ_PICTURE, 0), nullptr);
    }
    {
        SCOPED_TRACE("sound kind follows its number");
        // Both keys say user-defined, but the sound number 3 makes it a predefined one.
        auto c = HandPackage()
                     .add(u"P.ObjCount", 1)
                     .add(u"P[0].ClassID", SMOBJ_USER_SOUND)
                     .add(u"P[0].m_eType", SMOBJ_USER_SOUND)
                     .add(u"P[0].m_nSoundIdx", 3)
                     .read();
        ASSERT_EQ(c.GetItemCount(), 1);
        EXPECT_EQ(c.GetItem(0)->GetType(), SMOBJ_PREDEF_SOUND);
    }
    {
        SCOPED_TRACE("a short integer reads as absent");
        // Two bytes are too few for an integer, so the count is missing and the entry that does
        // exist is not read.
        auto c = HandPackage().add(u"P.ObjCount", Bytes{1, 0}).add(u"P[0].ClassID", SMOBJ_TEXT).read();
        EXPECT_EQ(c.GetItemCount(), 0);
    }
    {
        SCOPED_TRACE("an absurd count ends at what the package can hold");
        // The count is an upper limit: reading ends after the one entry present instead of looping
        // two billion times. A negative count gives no objects.
        auto c = HandPackage().add(u"P.ObjCount", 0x7FFFFFFF).add(u"P[0].ClassID", SMOBJ_TEXT).read();
        EXPECT_EQ(c.GetItemCount(), 1);
        auto n = HandPackage().add(u"P.ObjCount", -5).read();
        EXPECT_EQ(n.GetItemCount(), 0);
    }
}

TEST(SmContent, PictureShorterThanItsHeaderIsNoPicture)
{
    auto bmp = blackWhite(32, 32);
    // Seen as raw bytes, a bitmap is a header followed by its pixels, so cutting off the end
    // leaves a header that promises more than is there.
    const auto* raw = reinterpret_cast<const unsigned char*>(bmp.get());
    const Bytes whole(raw, raw + bmp->GetSize());
    struct Case
    {
        const char* name;
        Bytes data;
        bool picture;
    } cases[] = {
        {"whole", whole, true},
        {"last pixel byte missing", Bytes(whole.begin(), whole.end() - 1), false},
        {"header only", Bytes(whole.begin(), whole.begin() + 40), false},
        {"a few bytes", Bytes{1, 2, 3}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto content = HandPackage()
                           .add(u"P.ObjCount", 1)
                           .add(u"P[0].ClassID", SMOBJ_PICTURE)
                           .add(u"P[0].m_pvRawData", c.data)
                           .read();
        // The object stays in the list even when its data is no picture; what is missing then is
        // the bitmap.
        ASSERT_EQ(content.GetItemCount(), 1);
        const auto* picture = static_cast<const CSmPicture*>(content.GetItem(0));
        EXPECT_EQ(picture->GetBitmap() != nullptr, c.picture);
        // 3 bytes of element head and 32 x 32 / 8 = 128 pixel bytes make 131. Estimate and encoder
        // must agree, down to 0 when there is no bitmap.
        EXPECT_EQ(picture->EstimateEncodeSize(true, SMS_ENCODE_7BIT), c.picture ? 131 : 0);
        unsigned char out[140];
        unsigned char* cursor = out;
        int room = 140;
        EXPECT_EQ(picture->Encoder(SMS_ENCODE_7BIT, cursor, room), c.picture ? 131 : 0);
        // The bytes are kept as they came, whatever they hold.
        EXPECT_EQ(picture->CSmMedia::GetLength(), static_cast<int>(c.data.size()));
    }
}

} // namespace
