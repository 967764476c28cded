/*
 * Pins down the byte format in which message contents and their objects are saved to an archive,
 * and what a load makes of whole, cut and damaged streams. Everything runs over memory files:
 * saved() collects what a writer callback stores, and loaded() feeds bytes to a content and
 * returns the result of its Load. One test compares single records with fixed bytes, the next
 * sends the output of saved() through loaded() and back, and the last builds faulty streams by
 * hand and checks which objects remain.
 */
#include "datamodel/CSmAnimation.h"
#include "datamodel/CSmContent.h"
#include "datamodel/CSmPicture.h"
#include "datamodel/CSmSound.h"
#include "datamodel/CSmTextFormat.h"
#include "datamodel/tests/SmTestSupport.h"

#include "compat/mfc/CMemFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace smtest;

namespace {

// The archive is closed before the file is read, because CArchive buffers its writes and the last
// bytes may reach the file only on Close.
Bytes saved(const std::function<void(CArchive&)>& write)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        EXPECT_TRUE(ar.Close());
    }
    return file.Bytes();
}

// Loads bytes into content; the result of Load.
bool loaded(const Bytes& bytes, CSmContent& content)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    return content.Load(ar);
}

const char16_t* const kArchiveMelody = u"BEGIN:IMELODY\r\nMELODY:c\r\nEND:IMELODY";

TEST(SmArchive, RecordBytesOfEveryKind)
{
    auto format = std::make_unique<CSmTextFormat>();
    format->SetPosition(2);
    format->m_cFormat = 0x21;
    format->m_cColor = 0x45;
    // The two low bytes differ, so the expected 03 01 00 00 shows both the byte order and the
    // width of four bytes.
    format->m_nEffectLen = 0x0103;
    auto text = std::make_unique<CSmText>(u"Hi\u20AC");
    text->SetPosition(3);
    auto melody = std::make_unique<CSmSound>();
    melody->SetData(u"ab");
    melody->SetPosition(1);
    auto picture = std::make_unique<CSmPicture>();
    picture->SetPosition(4);
    struct Case
    {
        const char* name;
        const CSmMedia* object;
        const char* bytes;
    };
    const CSmSound predefined(7);
    const CSmAnimation animation(11);
    // Each record starts with one type byte and the position as four bytes, low byte first. In the
    // text record, 00 is the type, 03 00 00 00 the position and 04 00 00 00 the count of UTF-16
    // units: three characters and the NUL. A melody has the number -1, stored as FF FF FF FF,
    // before its text; a predefined sound ends after its number.
    const Case cases[] = {
        {"text", text.get(), "00 03 00 00 00 04 00 00 00 48 00 69 00 AC 20 00 00 "},
        {"text format", format.get(), "01 02 00 00 00 21 45 03 01 00 00 "},
        {"predefined sound", &predefined, "02 00 00 00 00 07 00 00 00 "},
        {"user-defined sound", melody.get(), "03 01 00 00 00 FF FF FF FF 03 00 00 00 61 00 62 00 00 00 "},
        {"animation", &animation, "05 00 00 00 00 0B 00 00 00 "},
        {"picture without bitmap", picture.get(), "04 04 00 00 00 00 00 00 00 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bytes, hex(saved([&](CArchive& ar) { EXPECT_TRUE(c.object->Save(ar)); })));
    }
    CSmContent empty;
    // A content starts with its object count in four bytes, and with no objects that is all there
    // is.
    EXPECT_EQ("00 00 00 00 ", hex(saved([&](CArchive& ar) { empty.Save(ar); })));
}

TEST(SmArchive, ContentRoundTripKeepsEveryKind)
{
    CSmContent content;
    content.AddItem(new CSmText(u"Hi \u20AC"), false, true);
    auto* format = new CSmTextFormat();
    format->m_cFormat = 0x21;
    format->m_cColor = 0x45;
    format->m_nEffectLen = 3;
    content.AddItem(format, false, true);
    auto* melody = new CSmSound();
    melody->SetData(kArchiveMelody);
    content.AddItem(melody, false, true);
    content.AddItem(new CSmSound(6), false, true);
    auto* picture = new CSmPicture();
    picture->SetData(*blackWhite(16, 16));
    content.AddItem(picture, false, true);
    content.AddItem(new CSmAnimation(11), false, true);
    content.AddItem(new CSmText(u"end"), false, true);

    const Bytes bytes = saved([&](CArchive& ar) { EXPECT_TRUE(content.Save(ar)); });
    CSmContent back;
    // This item must not survive: Load replaces what the content held, or the counts below would
    // differ.
    back.AddItem(new CSmText(u"stale"), false, true);
    ASSERT_TRUE(loaded(bytes, back));
    ASSERT_EQ(back.GetItemCount(), content.GetItemCount());
    for (int i = 0; i < content.GetItemCount(); ++i) {
        SCOPED_TRACE(i);
        const CSmMedia* a = content.GetItem(i);
        const CSmMedia* b = back.GetItem(i);
        EXPECT_EQ(b->GetType(), a->GetType());
        EXPECT_EQ(b->GetPosition(), a->GetPosition());
        EXPECT_EQ(b->GetUsedPosition(), a->GetUsedPosition());
        // The qualified calls bypass any override and compare the data held in the base class. A
        // length mismatch ends the test here, before the shorter buffer could be read with the
        // wrong length.
        ASSERT_EQ(b->CSmMedia::GetLength(), a->CSmMedia::GetLength());
        if (a->CSmMedia::GetLength() > 0) {
            EXPECT_EQ(hex(static_cast<const unsigned char*>(b->CSmMedia::GetData()), b->CSmMedia::GetLength()),
                hex(static_cast<const unsigned char*>(a->CSmMedia::GetData()), a->CSmMedia::GetLength()));
        }
    }
    // The indexes used from here on follow the order of the AddItem calls above: 1 is the format,
    // 3 the predefined sound, 4 the picture and 5 the animation.
    const auto* f = static_cast<const CSmTextFormat*>(back.GetItem(1));
    EXPECT_EQ(f->m_cFormat, 0x21);
    EXPECT_EQ(f->m_cColor, 0x45);
    EXPECT_EQ(f->m_nEffectLen, 3);
    EXPECT_EQ(static_cast<const CSmSound*>(back.GetItem(3))->m_nSoundIdx, 6);
    EXPECT_EQ(static_cast<const CSmAnimation*>(back.GetItem(5))->m_nAnmIdx, 11);
    ASSERT_TRUE(static_cast<const CSmPicture*>(back.GetItem(4))->GetBitmap());
    // Saving what was loaded gives the same bytes.
    EXPECT_EQ(hex(bytes), hex(saved([&](CArchive& ar) { back.Save(ar); })));

    // Every cut of the stream fails the load without reading past it.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        // A fresh content for each cut, so objects kept from a shorter cut cannot hide a failure.
        CSmContent partial;
        EXPECT_FALSE(loaded(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)), partial));
        // Objects read whole before the cut may stay although the load fails, so only an upper
        // limit holds for every cut.
        EXPECT_LE(partial.GetItemCount(), content.GetItemCount());
    }
}

TEST(SmArchive, DamagedRecords)
{
    // A valid record of 13 bytes: type 0, position 0, a count of 2 units, then "A" and its NUL.
    // Placed before or after a damaged record, it shows whether loading got that far.
    const Bytes text = {0x00, 0, 0, 0, 0, 0x02, 0, 0, 0, 'A', 0, 0, 0};
    // Puts a stream together from its four-byte object count and the records that follow it.
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool ok;
        int items;
        // Is -1 where no object is expected; it is then not compared.
        int firstType;
    };
    // A failed load keeps the objects finished before the fault: a count of 0x7FFFFFFF with one
    // text behind it gives false and one item. For sounds the number decides, not the type byte,
    // so type 2 with -1 loads as a melody and type 3 with 4 as a predefined sound. Bad picture
    // bytes cost only the bitmap and do not fail the load, and an empty text is skipped, so a
    // count of 2 can give one item.
    const Case cases[] = {
        {"type 7 stops the load, earlier objects stay", join({{2, 0, 0, 0}, text, {7, 0, 0, 0, 0}}), false, 1, 0},
        {"type 6 stops the load", join({{1, 0, 0, 0}, {6}}), false, 0, -1},
        {"negative text count", {1, 0, 0, 0, 0x00, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, false, 0, -1},
        {"text count beyond the data", {1, 0, 0, 0, 0x00, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'A', 0}, false, 0, -1},
        {"empty text is dropped", join({{2, 0, 0, 0}, {0x00, 0, 0, 0, 0, 0, 0, 0, 0}, text}), true, 1, 0},
        {"text without its NUL ends at the count", {1, 0, 0, 0, 0x00, 0, 0, 0, 0, 0x01, 0, 0, 0, 'B', 0}, true, 1, 0},
        {"sound stored as predefined with number -1 is a melody",
            join({{1, 0, 0, 0}, {0x02, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0}}), true, 1,
            SMOBJ_USER_SOUND},
        {"sound stored as melody with a number is predefined", join({{1, 0, 0, 0}, {0x03, 0, 0, 0, 0, 4, 0, 0, 0}}),
            true, 1, SMOBJ_PREDEF_SOUND},
        {"picture whose bytes end early is kept without bitmap",
            join({{1, 0, 0, 0}, {0x04, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}}), true, 1, SMOBJ_PICTURE},
        {"picture bytes that are no bitmap", join({{1, 0, 0, 0}, {0x04, 0, 0, 0, 0, 2, 0, 0, 0, 1, 2}}), true, 1,
            SMOBJ_PICTURE},
        {"count larger than the records", join({{0xFF, 0xFF, 0xFF, 0x7F}, text}), false, 1, 0},
        {"negative count is an empty content", {0xFF, 0xFF, 0xFF, 0xFF}, true, 0, -1},
        {"no count", {1, 0}, false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSmContent content;
        EXPECT_EQ(c.ok, loaded(c.bytes, content));
        // Stops on a wrong count, so that GetItem(0) is not called on a content that turned out
        // empty.
        ASSERT_EQ(c.items, content.GetItemCount());
        if (c.items > 0) {
            EXPECT_EQ(c.firstType, content.GetItem(0)->GetType());
        }
    }
    // Loads the cut picture from the table again, because the loop checks only its type. The
    // record claims 0xFFFFFFFF bytes and has three, and none of the three may be kept as data.
    CSmContent picture;
    loaded(join({{1, 0, 0, 0}, {0x04, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}}), picture);
    ASSERT_EQ(1, picture.GetItemCount());
    EXPECT_FALSE(static_cast<const CSmPicture*>(picture.GetItem(0))->GetBitmap());
    EXPECT_EQ(0, picture.GetItem(0)->CSmMedia::GetLength());
}

} // namespace
