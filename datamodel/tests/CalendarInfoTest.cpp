/*
 * Tests a calendar event made of a fixed-size record, stored in a package as one raw byte image,
 * and two texts stored as items of their own. The tests compare whole images, so a field that
 * moves or a byte that gets lost is noticed even where no named field covers it. Unpacking starts
 * from an empty event: a record of the wrong size or a missing item leaves that part empty and
 * does not keep old values. Most readers work on a copy of the package bytes, since they take
 * non-const memory.
 */
#include "datamodel/CCalendarInfo.h"
#include "datamodel/tests/PackageItems.h"

#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace caltest;

namespace {

constexpr std::size_t kRecord = CCalendarInfoRaw::kRecordSize;

// Also accepts a CCalendarInfo, whose record part is then taken alone; its two texts are not in
// the image.
Bytes imageOf(const CCalendarInfoRaw& raw)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&raw);
    return Bytes(p, p + kRecord);
}

// Every byte set, including the words and texts the library gives no meaning.
CCalendarInfo patternedEvent()
{
    Bytes image(kRecord);
    // A fixed seed gives the same bytes on each call, so separate calls produce equal events. The
    // byte is taken from bits 16 to 23 because the low bits of such a generator repeat after a few
    // steps.
    std::uint32_t state = 0x12345678;
    for (unsigned char& b : image) {
        state = state * 1103515245 + 12345;
        b = static_cast<unsigned char>(state >> 16);
    }
    CCalendarInfo event;
    EXPECT_EQ(event.ReadFrom(image.data(), static_cast<DWORD>(image.size())), 1);
    // The texts live outside the record image, so ReadFrom cannot supply them.
    event.m_hCalendar = u"cal-7";
    event.m_sRecurRule = u"FREQ=WEEKLY;BYDAY=MO";
    return event;
}

// Handle and index use 0xFFFFFFFF for "none", since 0 would look like a real value. An empty
// record is therefore not all zero bytes.
void expectEmptyRecord(const CCalendarInfoRaw& raw)
{
    EXPECT_EQ(raw.IsEmpty(), 1);
    EXPECT_EQ(raw.GetHandle(), 0xFFFFFFFFu);
    EXPECT_EQ(raw.GetIndex(), 0xFFFFFFFFu);
    EXPECT_EQ(raw.m_dwRepeat, CCalendarInfoRaw::kRepeatNone);
}

TEST(CalendarInfo, EmptyRecordImage)
{
    // Two fields are changed first, so the image can match only if Empty resets them.
    CCalendarInfoRaw raw;
    raw.m_dwState = 3;
    raw.m_szSubject[0] = u'x';
    raw.Empty();
    const Bytes image = imageOf(raw);
    // The non-zero empty values, by offset; every other byte is 0.
    Bytes expected(kRecord, 0);
    const auto put = [&](std::size_t at, std::uint32_t v) {
        const Bytes b = dwordBytes(v);
        std::copy(b.begin(), b.end(), expected.begin() + at);
    };
    // Offset 116 holds the repeat kind, whose "none" is 0x7FFFFFFF, and 148 holds the handle.
    put(8, 1);
    put(116, 0x7FFFFFFF);
    put(148, 0xFFFFFFFF);
    put(164, 0xFFFFFFFF);
    EXPECT_EQ(image, expected);
    expectEmptyRecord(raw);

    // A state other than the empty one is enough to make the record count as filled, even though
    // handle and index are still unset.
    raw.m_dwState = CCalendarInfoRaw::kStateFromPhone;
    EXPECT_EQ(raw.IsEmpty(), 0);
    EXPECT_EQ(raw.SetHandle(77), 1);
    EXPECT_EQ(raw.SetIndex(5), 1);
    EXPECT_EQ(raw.GetHandle(), 77u);
    EXPECT_EQ(raw.GetIndex(), 5u);
}

// The record goes into the package as raw memory, so its field offsets are the storage format.
// Inserting or resizing a field shifts all that follows and breaks stored data.
TEST(CalendarInfo, FieldsSitAtTheirOffsets)
{
    CCalendarInfoRaw raw;
    raw.m_Start = ME_CAL_DATE(2011, 3, 1, 9, 30, 0);
    raw.m_dwRepeat = CCalendarInfoRaw::kRepeatCustom;
    raw.SetHandle(0x01020304);
    // Six bytes are two characters and the closing 0 unit; the one-letter category below takes
    // four.
    std::memcpy(raw.m_szSubject, u"Hi", 6);
    std::memcpy(raw.m_szCategories, u"W", 4);
    raw.m_dwAllDay = 1;
    raw.m_dwWeekDays = CCalendarInfoRaw::kMonday | CCalendarInfoRaw::kFriday;
    const Bytes image = imageOf(raw);
    const auto at = [&](std::size_t offset) { return le32(image.data() + offset); };
    EXPECT_EQ(at(12), 2011u);
    EXPECT_EQ(at(16), 3u);
    EXPECT_EQ(at(20), 1u);
    EXPECT_EQ(at(24), 9u);
    EXPECT_EQ(at(28), 30u);
    EXPECT_EQ(at(116), 0x70000000u);
    EXPECT_EQ(at(148), 0x01020304u);
    EXPECT_EQ(Bytes(image.begin() + 168, image.begin() + 174), textBytes(u"Hi"));
    EXPECT_EQ(Bytes(image.begin() + 51254, image.begin() + 51258), textBytes(u"W"));
    EXPECT_EQ(at(51900), 1u);
    // The week days are single bits: 34 is 2 + 32, Monday and Friday together.
    EXPECT_EQ(at(51908), 34u);
}

TEST(CalendarInfo, PacksItemsByTheirNames)
{
    const CCalendarInfo event = patternedEvent();
    CPackageBlk package;
    // An item takes 10 bytes plus 2 per character of its name, without a closing 0, plus its data.
    // For the version item that is 10 + 2 * 33 + 2 = 78.
    event.PackData(u"CCalCmdBlk::m_Cal", package);

    const std::vector<PackageItem> items = itemsOf(package);
    // Item 0 is the package writer's own, so the event's four items start at index 1.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1].name, u"CCalCmdBlk::m_Cal.CALINFO_VERSION");
    EXPECT_EQ(items[1].data, (Bytes{0x10, 0x20}));
    EXPECT_EQ(items[2].name, u"CCalCmdBlk::m_Cal.this");
    EXPECT_EQ(items[2].data, imageOf(event));
    EXPECT_EQ(items[3].name, u"CCalCmdBlk::m_Cal.m_hCalendar");
    EXPECT_EQ(items[3].data, textBytes(u"cal-7"));
    EXPECT_EQ(items[4].name, u"CCalCmdBlk::m_Cal.m_sRecurRule");
    EXPECT_EQ(items[4].data, textBytes(u"FREQ=WEEKLY;BYDAY=MO"));

    // The engine's reader finds the record image by its key.
    Bytes copy(package.GetPackagePtr(), package.GetPackagePtr() + package.GetPackageSize());
    CUnpackageBlk reader(copy.data(), static_cast<DWORD>(copy.size()));
    void* data = nullptr;
    DWORD length = 0;
    ASSERT_TRUE(reader.GetData(u"CCalCmdBlk::m_Cal.this", data, length));
    ASSERT_EQ(length, kRecord);
    EXPECT_EQ(le32(static_cast<const unsigned char*>(data) + 148), event.GetHandle());

    // The whole package: writer's item (60), version (10 + 2*33 + 2),
    // record (10 + 2*22 + 51916), two texts.
    EXPECT_EQ(package.GetPackageSize(), 60u + 78u + 51970u + (10 + 2 * 29 + 12) + (10 + 2 * 30 + 42));

    // A null prefix counts as the empty text.
    CPackageBlk bare;
    // The keys keep their leading dot even with no prefix before it.
    CCalendarInfo().PackData(CxString(static_cast<const char16_t*>(nullptr)), bare);
    EXPECT_EQ(
        namesOf(bare), (std::vector<std::u16string>{u".CALINFO_VERSION", u".this", u".m_hCalendar", u".m_sRecurRule"}));
    // Index 3 is m_hCalendar, counting the writer's item. An empty text is still stored, as its
    // closing 0 unit, and is not left out.
    EXPECT_EQ(itemsOf(bare)[3].data, textBytes(u""));
}

// Uses a record with patterned bytes so that words without a named field are checked too. It also
// follows the data through copying, assigning and emptying.
TEST(CalendarInfo, RoundTripKeepsEveryByte)
{
    const CCalendarInfo event = patternedEvent();
    CPackageBlk package;
    event.PackData(u"P", package);
    std::vector<unsigned char> copy(package.GetPackagePtr(), package.GetPackagePtr() + package.GetPackageSize());
    CUnpackageBlk reader(copy.data(), static_cast<DWORD>(copy.size()));

    auto fresh = std::make_unique<CCalendarInfo>();
    fresh->UnpackData(u"P", reader);
    EXPECT_EQ(imageOf(*fresh), imageOf(event));
    EXPECT_EQ(std::u16string(fresh->m_hCalendar), u"cal-7");
    EXPECT_EQ(std::u16string(fresh->m_sRecurRule), u"FREQ=WEEKLY;BYDAY=MO");

    // Copies carry the same bytes and texts.
    const CCalendarInfo copied(*fresh);
    CCalendarInfo assigned;
    assigned = copied;
    EXPECT_EQ(imageOf(assigned), imageOf(event));
    EXPECT_EQ(std::u16string(assigned.m_sRecurRule), u"FREQ=WEEKLY;BYDAY=MO");
    CCalendarInfoRaw rawOnly;
    // Assigning to the raw type takes just the record part; the two texts stay behind.
    rawOnly = assigned;
    EXPECT_EQ(imageOf(rawOnly), imageOf(event));

    // Another prefix finds nothing: record and texts end up empty.
    fresh->UnpackData(u"Q", reader);
    // The object was full before this call, so the empty result shows that unpacking clears what
    // it does not find.
    expectEmptyRecord(*fresh);
    EXPECT_TRUE(fresh->m_hCalendar.IsEmpty());
    EXPECT_TRUE(fresh->m_sRecurRule.IsEmpty());

    assigned.Empty();
    EXPECT_EQ(imageOf(assigned), imageOf(CCalendarInfoRaw()));
    EXPECT_TRUE(assigned.m_hCalendar.IsEmpty());
    EXPECT_TRUE(assigned.m_sRecurRule.IsEmpty());
}

// A record item of any size but the exact one leaves an empty record; the
// texts are still taken.
TEST(CalendarInfo, RecordItemOfAnotherSizeReadsAsNoEvent)
{
    const CCalendarInfo event = patternedEvent();
    const Bytes image = imageOf(event);
    // One byte short and one byte long are the closest misses, so a check for a minimum length
    // alone would not pass.
    const std::size_t sizes[] = {kRecord - 1, kRecord + 1, 1, 4096};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        Bytes value(image);
        // The longer case is filled up with 0xAB; the others are cut off.
        value.resize(size, 0xAB);
        CPackageBlk package;
        package.Add(u"E.this", value.data(), static_cast<DWORD>(value.size()));
        package.Add(u"E.m_hCalendar", u"c1");
        Bytes copy(package.GetPackagePtr(), package.GetPackagePtr() + package.GetPackageSize());
        CUnpackageBlk reader(copy.data(), static_cast<DWORD>(copy.size()));

        // Starts with a filled event, so that old or partly copied bytes would show in the image
        // comparison.
        CCalendarInfo target = patternedEvent();
        target.UnpackData(u"E", reader);
        expectEmptyRecord(target);
        EXPECT_EQ(imageOf(target), imageOf(CCalendarInfoRaw()));
        EXPECT_EQ(std::u16string(target.m_hCalendar), u"c1");
        EXPECT_TRUE(target.m_sRecurRule.IsEmpty());
    }
}

TEST(CalendarInfo, TruncatedPackageLosesTheRecordNotTheReader)
{
    const CCalendarInfo event = patternedEvent();
    CPackageBlk package;
    event.PackData(u"E", package);
    // Cut inside the record item: the item now runs past the end.
    const std::size_t cut = package.GetPackageSize() / 2;
    // The record takes over 51900 bytes and the rest a few hundred at most, so the middle of the
    // package falls inside the record. The texts come after it and are lost as well.
    Bytes copy(package.GetPackagePtr(), package.GetPackagePtr() + cut);
    CUnpackageBlk reader(copy.data(), static_cast<DWORD>(copy.size()));
    CCalendarInfo target = patternedEvent();
    target.UnpackData(u"E", reader);
    expectEmptyRecord(target);
    EXPECT_TRUE(target.m_hCalendar.IsEmpty());
}

// ReadFrom copies the image when the length is exact. Otherwise it returns 0 and leaves an empty
// record, not the previous one.
TEST(CalendarInfo, ReadFromTakesOnlyAnExactImage)
{
    const Bytes image = imageOf(patternedEvent());
    struct Case
    {
        std::size_t length;
        int result;
    };
    const Case cases[] = {{kRecord, 1}, {kRecord - 1, 0}, {16, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // A heap block of exactly the given size, so a longer read trips ASan.
        std::unique_ptr<unsigned char[]> block(new unsigned char[c.length ? c.length : 1]);
        std::memcpy(block.get(), image.data(), c.length);
        CCalendarInfoRaw raw;
        // Makes the record non-empty, so a refused read has to clear it to match the empty image.
        raw.m_dwState = 9;
        EXPECT_EQ(raw.ReadFrom(block.get(), static_cast<DWORD>(c.length)), c.result);
        if (c.result)
            EXPECT_EQ(imageOf(raw), image);
        else
            EXPECT_EQ(imageOf(raw), imageOf(CCalendarInfoRaw()));
    }
    CCalendarInfoRaw raw;
    // A null pointer is refused even when the length is right.
    EXPECT_EQ(raw.ReadFrom(nullptr, kRecord), 0);
}

// Texts read from damaged items stop at the item's end.
TEST(CalendarInfo, TextItemsWithoutTheirEnd)
{
    // Text is taken in whole 16-bit units up to the first 0 unit or the end of the item. Five
    // bytes give two units and the last byte is dropped; a single byte gives no unit and so an
    // empty text.
    struct Case
    {
        Bytes value;
        std::u16string text;
    };
    const Case cases[] = {
        {{'A', 0, 'B', 0, 'C'}, u"AB"}, // odd length, no 0 unit
        {{'A', 0, 'B', 0}, u"AB"},
        {{'A', 0, 0, 0, 'B', 0}, u"A"},
        {{'x'}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value.size() << " bytes");
        CPackageBlk package;
        package.Add(u"E.m_sRecurRule", c.value.data(), static_cast<DWORD>(c.value.size()));
        // Exact-size copy: reading past the item would leave the block.
        std::unique_ptr<unsigned char[]> copy(new unsigned char[package.GetPackageSize()]);
        std::memcpy(copy.get(), package.GetPackagePtr(), package.GetPackageSize());
        CUnpackageBlk reader(copy.get(), package.GetPackageSize());
        CCalendarInfo target;
        target.UnpackData(u"E", reader);
        EXPECT_EQ(std::u16string(target.m_sRecurRule), c.text);
    }
}

} // namespace
