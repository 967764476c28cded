// The mapping file byte for byte, its loading rules, whole saves through a
// temporary file, failed saves reported, and the apply loop's appends that
// keep the bytes written linear in the rows applied.
#include "sync/Datemesh/CalMapTable.h"

#include "compat/testing/FileSizeLimit.h"
#include "datamodel/CCalendarInfo.h"
#include "datamodel/Checksums.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

fs::path root()
{
    return fs::path(std::getenv("VERDIGO_ROOT"));
}

std::vector<std::uint8_t> bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

CAL_SYNC_PAIR pair(DWORD handle, const std::u16string& id)
{
    CAL_SYNC_PAIR p;
    p.hHandle = handle;
    p.SetEntryID(id);
    return p;
}

TEST(DatemeshMapFile, RecordBytes)
{
    CAL_SYNC_PAIR p;
    p.dwSeen = 1;
    p.SetEntryID(u"ab\u00e9");
    p.dtOccurrenceKey = 40000.5;
    p.dwItemChecksum = 0x11223344;
    p.bRecurring = 1;
    p.bOccurrence = 2;
    p.bException = 3;
    p.hHandle = 0xA1B2C3D4;
    p.dwEventChecksum = 0x8000FFFF;
    std::uint8_t bytes[CAL_SYNC_PAIR::kRecordSize];
    std::memset(bytes, 0xEE, sizeof bytes);
    p.Encode(bytes);
    struct Expect
    {
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
    };
    const Expect table[] = {
        {0, {0x00, 0x00, 0x01, 0x00}}, // the format word, whatever the seen mark
        {4, {'a', 0, 'b', 0, 0xE9, 0x00, 0, 0}},
        {518, {0, 0}},
        {520, {0x00, 0x00, 0x00, 0x00, 0x10, 0x88, 0xE3, 0x40}}, // 40000.5 as a little-endian double
        {528, {0x44, 0x33, 0x22, 0x11}},
        {532, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}},
        {544, {0xD4, 0xC3, 0xB2, 0xA1}},
        {548, {0xFF, 0xFF, 0x00, 0x80}},
    };
    for (const auto& e : table)
        EXPECT_EQ(std::vector<std::uint8_t>(bytes + e.offset, bytes + e.offset + e.bytes.size()), e.bytes) << e.offset;
    const CAL_SYNC_PAIR back = CAL_SYNC_PAIR::Decode(bytes);
    EXPECT_EQ(back.dwSeen, 0u);
    EXPECT_EQ(back.EntryID(), u"ab\u00e9");
    EXPECT_EQ(back.dtOccurrenceKey, 40000.5);
    EXPECT_EQ(back.hHandle, 0xA1B2C3D4u);
    EXPECT_EQ(back.dwEventChecksum, 0x8000FFFFu);

    // A fresh record; an id of 300 units keeps 257.
    CAL_SYNC_PAIR fresh;
    fresh.SetEntryID(std::u16string(300, u'x'));
    EXPECT_EQ(fresh.EntryID().size(), 257u);
    fresh.Encode(bytes);
    EXPECT_EQ(bytes[4 + 2 * 257], 0);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes + 544, bytes + 552),
        (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    // An id field without its terminator reads as 257 units.
    std::memset(bytes + 4, 'y', 516);
    EXPECT_EQ(CAL_SYNC_PAIR::Decode(bytes).EntryID().size(), 257u);
}

TEST(DatemeshMapFile, LoadingRules)
{
    const fs::path file = root() / "map.cal.calendar";
    CCalMapTable table;
    table.SetEntry(9, pair(9, u"kept"));
    EXPECT_EQ(table.Load(root() / "missing"), 0);
    EXPECT_EQ(table.Count(), 1u); // a file that does not open leaves the table

    std::vector<std::uint8_t> bytes(CAL_SYNC_PAIR::kRecordSize * 3 + 1);
    pair(1, u"first").Encode(bytes.data());
    pair(0xFFFFFFFF, u"no handle").Encode(bytes.data() + 552);
    pair(1, u"later").Encode(bytes.data() + 1104);
    // 1,105 bytes: two whole records and one byte.
    writeBytes(file, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 1105));
    ASSERT_EQ(table.Load(file), 1);
    EXPECT_EQ(table.Count(), 2u);
    // The same handle twice: the later one.
    writeBytes(file, bytes);
    ASSERT_EQ(table.Load(file), 1);
    ASSERT_EQ(table.Count(), 2u);
    CAL_SYNC_PAIR got;
    ASSERT_EQ(table.LookupSeen(1, &got), 1);
    EXPECT_EQ(got.EntryID(), u"later");
    EXPECT_EQ(got.dwSeen, 1u);
    ASSERT_EQ(table.LookupSeen(0xFFFFFFFF, &got), 1);
    EXPECT_EQ(got.EntryID(), u"no handle");
    table.RemoveUnseen();
    EXPECT_EQ(table.Count(), 2u);
    // Loaded and nothing looked up: all gone.
    ASSERT_EQ(table.Load(file), 1);
    table.RemoveUnseen();
    EXPECT_EQ(table.Count(), 0u);

    // Entries by id: exact case, the date only for occurrence records.
    CAL_SYNC_PAIR occurrence = pair(5, u"series");
    occurrence.bOccurrence = 1;
    occurrence.dtOccurrenceKey = 45000.0;
    table.SetEntry(4, pair(4, u"Series"));
    table.SetEntry(5, occurrence);
    EXPECT_EQ(table.FindByEntry(u"SERIES", 0.0), nullptr);
    ASSERT_NE(table.FindByEntry(u"series", 45000.0), nullptr);
    EXPECT_EQ(table.FindByEntry(u"Series", 45000.0), nullptr);
    EXPECT_TRUE(table.RemoveByEntry(u"series", 0.0));
    EXPECT_FALSE(table.RemoveByEntry(u"series", 0.0));
    EXPECT_EQ(table.RemoveByHandle(4), 1);
    EXPECT_EQ(table.RemoveByHandle(4), 0);
}

TEST(DatemeshMapFile, SavesWholeThroughATemporaryFile)
{
    const fs::path file = root() / "Sync" / "OL-x.cal.calendar";
    CCalMapTable table;
    // An empty table makes a file of 0 bytes, the folder made first.
    ASSERT_EQ(table.Save(file), 1);
    EXPECT_EQ(fs::file_size(file), 0u);
    table.SetEntry(7, pair(7, u"a"));
    table.SetEntry(3, pair(3, u"b"));
    ASSERT_EQ(table.Save(file), 1);
    const auto bytes = bytesOf(file);
    ASSERT_EQ(bytes.size(), 1104u);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[2], 0x01);
    CCalMapTable again;
    ASSERT_EQ(again.Load(file), 1);
    EXPECT_EQ(again.Count(), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

    // A save that cannot happen says so and leaves the old file.
    const fs::path blocked = root() / "blocked";
    fs::create_directories(blocked);
    const fs::path inside = blocked / "OL-y.cal.calendar";
    ASSERT_EQ(table.Save(inside), 1);
    ::chmod(blocked.c_str(), 0500);
    table.SetEntry(8, pair(8, u"c"));
    std::string why;
    if (::access(blocked.c_str(), W_OK) != 0) { // root may write anyway
        EXPECT_EQ(table.Save(inside, &why), 0);
        EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
        EXPECT_EQ(fs::file_size(inside), 1104u);
    }
    ::chmod(blocked.c_str(), 0700);

    // A full disk: the whole table or nothing.
    {
        verdigo::test::FileSizeLimit limit(600);
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(table.Save(inside, &why), 0);
    }
    EXPECT_EQ(fs::file_size(inside), 1104u);
}

TEST(DatemeshMapFile, AppliedRowsAppendWhatChanged)
{
    const fs::path file = root() / "journal.cal.calendar";
    CCalMapTable table;
    for (DWORD h = 0; h < 100; ++h)
        table.SetEntry(h, pair(h, u"old"));
    ASSERT_EQ(table.BeginJournal(file), 1);
    const auto start = table.BytesWritten();
    EXPECT_EQ(start, 100u * 552);
    CCalendarInfo event;
    OL_CAL_ITEM item;
    for (DWORD h = 0; h < 50; ++h) {
        event.SetHandle(h);
        item.EntryID = u"new" + std::u16string(1, static_cast<char16_t>(u'a' + h % 26));
        ASSERT_EQ(UpdateMapping(table, file, item, event, 0xFFFFFFFF, nullptr), 1);
    }
    table.RemoveByHandle(99);
    ASSERT_EQ(table.RecordRemoved(99), 1);
    // One record per change, not the table per change.
    EXPECT_EQ(table.BytesWritten() - start, 51u * 552);
    // Read now (a crash before the end), the file says what the table says.
    CCalMapTable reread;
    ASSERT_EQ(reread.Load(file), 1);
    CAL_SYNC_PAIR got;
    ASSERT_EQ(reread.LookupSeen(10, &got), 1);
    EXPECT_EQ(got.EntryID(), u"newk");
    CCalendarInfo tenth;
    tenth.SetHandle(10);
    EXPECT_EQ(got.dwEventChecksum, CalendarEventChecksum(tenth));
    EXPECT_EQ(got.dwItemChecksum, ComputeItemChecksum(item));
    EXPECT_EQ(reread.LookupSeen(99, &got), 0); // removed
    EXPECT_EQ(reread.Count(), 99u);
    ASSERT_EQ(table.EndJournal(), 1);
    EXPECT_EQ(fs::file_size(file), 99u * 552);
}

// A change that cannot be appended reaches the file all the same: the table
// is saved whole at once, for a mapping file kept behind a link (appends do
// not follow links) as after a failed append.
TEST(DatemeshMapFile, AChangeThatCannotBeAppendedSavesTheTableWhole)
{
    const fs::path target = root() / "kept" / "real.cal.calendar";
    const fs::path link = root() / "linked.cal.calendar";
    fs::create_directories(target.parent_path());
    CCalMapTable table;
    table.SetEntry(1, pair(1, u"a"));
    ASSERT_EQ(table.Save(target), 1);
    fs::create_symlink(target, link);
    std::string why;
    ASSERT_EQ(table.BeginJournal(link, &why), 1) << why;
    table.SetEntry(2, pair(2, u"b"));
    EXPECT_EQ(table.RecordSet(2, &why), 1) << why;
    table.RemoveByHandle(1);
    EXPECT_EQ(table.RecordRemoved(1, &why), 1) << why;
    CCalMapTable reread;
    ASSERT_EQ(reread.Load(target), 1);
    EXPECT_EQ(reread.Count(), 1u);
    EXPECT_EQ(reread.LookupSeen(2, nullptr), 1);
    ASSERT_EQ(table.EndJournal(), 1);
    EXPECT_TRUE(fs::is_symlink(link));

    // An append the disk has no room for, and room again for the whole.
    const fs::path file = root() / "full.cal.calendar";
    ASSERT_EQ(table.BeginJournal(file), 1);
    table.SetEntry(3, pair(3, u"c"));
    {
        verdigo::test::FileSizeLimit limit(fs::file_size(file) + 100);
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(table.RecordSet(3, &why), 0);
    }
    table.SetEntry(4, pair(4, u"d"));
    EXPECT_EQ(table.RecordSet(4, &why), 1);
    ASSERT_EQ(reread.Load(file), 1);
    EXPECT_EQ(reread.Count(), 3u);
    EXPECT_EQ(fs::file_size(file) % CAL_SYNC_PAIR::kRecordSize, 0u);
    ASSERT_EQ(table.EndJournal(), 1);
}

} // namespace
