/*
 * Exercises the table that pairs PC entry ids with phone handles, both as a list in memory and as
 * a file of fixed 4120-byte records. Tests build a table, save it under the fixture's path, then
 * compare raw bytes or reload it. Lookups, replaces and purges are checked by node address, and in
 * memory a record's version field doubles as its seen flag. Partial, older and damaged files are
 * laid down byte by byte, to pin what a load accepts and in which order repeated keys answer.
 */
#include "sync/Bookmesh/core/CPbMappingTable.h"

#include "compat/testing/FileSizeLimit.h"
#include "compat/win/Bytes.h"
#include "compat/win/Paths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, so a missing file shows up as a size or
// content mismatch in the calling test.
Bytes readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before a
// following Load opens the file.
void writeAll(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Include is 1 here although a fresh record has 0; the checksums and the reserved field keep the
// defaults that NewRecordDefaults pins.
PB_LINK_RECORD record(std::u16string_view id, std::int32_t handle, std::int32_t include = 1)
{
    PB_LINK_RECORD made;
    made.SetEntryId(id);
    made.phoneHandle = handle;
    made.include = include;
    return made;
}

class BookmeshMapping : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = compat::dataFolder() / "Sync";
        fs::create_directories(m_folder);
        // The V95 prefix matters: the old-form file name is this one without it.
        m_path = m_folder / "V95OL-Model-123456789012345-0000.pb";
    }

    fs::path m_folder;
    fs::path m_path;
};

TEST_F(BookmeshMapping, OneRecordExactlyAndBack)
{
    CPbMappingTable table;
    // Four different bytes, so a handle written in the wrong byte order cannot pass.
    PB_LINK_RECORD made = record(u"Ab", 0x01020304);
    made.pcChecksum = 0xCAFEBABE;
    made.phoneChecksum = 0x11223344;
    table.Add(made);
    ASSERT_TRUE(table.Save(m_path));

    const Bytes bytes = readAll(m_path);
    // Six 4-byte fields take 24 bytes; the other 4096 hold the UTF-16 id, padded with zeros.
    ASSERT_EQ(bytes.size(), 4120u);
    EXPECT_EQ(compat::getLe32(bytes, 0), 0x20000u); // version, not the seen flag
    EXPECT_EQ(compat::getLe32(bytes, 4), 1u); // include
    EXPECT_EQ(compat::getLe32(bytes, 8), 0x7FFFFFFFu); // reserved
    EXPECT_EQ(compat::getLe32(bytes, 12), 0xCAFEBABEu); // PC checksum
    EXPECT_EQ(compat::getLe32(bytes, 16), 0x11223344u); // phone checksum
    EXPECT_EQ(compat::getLe32(bytes, 20), 0x01020304u); // phone handle
    EXPECT_EQ(compat::getLe16(bytes, 24), u'A'); // entry id, UTF-16LE
    EXPECT_EQ(compat::getLe16(bytes, 26), u'b');
    for (std::size_t at = 28; at < bytes.size(); ++at)
        ASSERT_EQ(bytes[at], 0) << at; // terminator and padding

    CPbMappingTable loaded;
    ASSERT_TRUE(loaded.Load(m_path));
    ASSERT_EQ(loaded.Count(), 1u);
    const PB_LINK_RECORD& back = loaded.Records().front();
    EXPECT_EQ(back.version, 0u); // loaded records are unseen
    EXPECT_EQ(back.EntryId(), u"Ab");
    EXPECT_EQ(back.pcChecksum, 0xCAFEBABEu);
    EXPECT_EQ(back.phoneHandle, 0x01020304);
    // In memory the version is now 0, yet the file must get 0x20000 again, or a load and save
    // would alter it.
    ASSERT_TRUE(loaded.Save(m_path));
    EXPECT_EQ(readAll(m_path), bytes);
}

TEST_F(BookmeshMapping, NewRecordDefaults)
{
    const PB_LINK_RECORD fresh;
    Bytes bytes(PB_LINK_RECORD::kSize);
    fresh.WriteTo(bytes.data());
    EXPECT_EQ(compat::getLe32(bytes, 0), 0x20000u);
    EXPECT_EQ(compat::getLe32(bytes, 4), 0u);
    EXPECT_EQ(compat::getLe32(bytes, 8), 0x7FFFFFFFu);
    EXPECT_EQ(compat::getLe32(bytes, 12), 0u);
    EXPECT_EQ(compat::getLe32(bytes, 16), 0u);
    // This is -1, the handle that lookups never match, so a new record cannot be found by handle
    // until it is given one.
    EXPECT_EQ(compat::getLe32(bytes, 20), 0xFFFFFFFFu);
    EXPECT_EQ(compat::getLe16(bytes, 24), 0u);
}

TEST_F(BookmeshMapping, HandlesAreHeldOnceAndMinusOneNeverMatches)
{
    CPbMappingTable table;
    CPbMappingTable::Node first = table.Add(record(u"one", 5));
    CPbMappingTable::Node unpaired = table.Add(record(u"two", -1));
    table.Add(record(u"three", -1));
    // Two records hold -1 at this point, so a plain comparison would return one of them.
    EXPECT_EQ(table.FindByHandle(-1), nullptr);

    // A second holder of handle 5 drops the first; both stay.
    CPbMappingTable::Node second = table.Add(record(u"four", 5));
    // Only the handle is overwritten. The node keeps its id and its address, so pointers held by
    // the test stay usable across adds.
    EXPECT_EQ(first->phoneHandle, PB_LINK_RECORD::kDropped);
    EXPECT_EQ(table.FindByHandle(5), second);
    EXPECT_EQ(table.Count(), 4u);

    // Replace does the same, and never drops the node it replaces.
    EXPECT_EQ(table.Replace(unpaired, record(u"two", 5)), second);
    EXPECT_EQ(second->phoneHandle, PB_LINK_RECORD::kDropped);
    // The only holder of 5 is now the replaced node itself, so nothing is dropped and the result
    // is null.
    EXPECT_EQ(table.Replace(unpaired, record(u"two", 5)), nullptr);
    EXPECT_EQ(table.FindByHandle(5), unpaired);

    // Ids match exactly, case and all.
    EXPECT_EQ(table.FindById(u"ONE"), nullptr);
    EXPECT_EQ(table.FindById(u"one"), first);
}

TEST_F(BookmeshMapping, OnlyRecordsSeenSinceLoadingSurviveThePurge)
{
    CPbMappingTable table;
    for (std::u16string id : {u"a", u"b", u"c", u"d"})
        table.Add(record(id, -1));
    ASSERT_TRUE(table.Save(m_path));
    // The round trip is needed because loading is what marks records as unseen.
    ASSERT_TRUE(table.Load(m_path));
    // The result is ignored on purpose: a successful lookup marks the record as seen, and that
    // alone must save "b" from the purge.
    table.FindById(u"b");
    table.FindByHandle(-1); // never a match, so never seen
    CPbMappingTable::Node last = table.FindById(u"d");
    // Undoes the mark left by the lookup above, so that "d" can only survive through Touch.
    last->version = 0;
    table.Touch(last);
    table.PurgeUnseen();
    ASSERT_EQ(table.Count(), 2u);
    EXPECT_EQ(table.Records().front().EntryId(), u"b");
    EXPECT_EQ(table.Records().back().EntryId(), u"d");
}

TEST_F(BookmeshMapping, TrailingPartialRecordIsIgnored)
{
    CPbMappingTable table;
    table.Add(record(u"kept", 3));
    ASSERT_TRUE(table.Save(m_path));
    Bytes bytes = readAll(m_path);
    // One byte short of a whole record, and filled with a non-zero value, so reading it as a
    // record would add a visible second entry. The load must still succeed.
    bytes.resize(bytes.size() + 4119, 0xEE);
    writeAll(m_path, bytes);

    CPbMappingTable loaded;
    ASSERT_TRUE(loaded.Load(m_path));
    ASSERT_EQ(loaded.Count(), 1u);
    EXPECT_EQ(loaded.Records().front().EntryId(), u"kept");
}

// With no terminator in the field, reading the id has to stop at the field's length and not at the
// first zero.
TEST_F(BookmeshMapping, AnIdFillingItsWholeFieldStaysWithinIt)
{
    Bytes bytes(PB_LINK_RECORD::kSize, 0);
    compat::putLe32(bytes, 0, 0x20000);
    for (std::size_t i = 0; i < PB_LINK_RECORD::kIdChars; ++i)
        compat::putLe16(bytes, 24 + 2 * i, u'x');
    writeAll(m_path, bytes);

    CPbMappingTable loaded;
    ASSERT_TRUE(loaded.Load(m_path));
    EXPECT_EQ(loaded.Records().front().EntryId().size(), PB_LINK_RECORD::kIdChars);
    ASSERT_TRUE(loaded.Save(m_path));
    EXPECT_EQ(readAll(m_path), bytes); // carried unchanged
}

TEST_F(BookmeshMapping, OldFormIsConvertedOnlyWhenTheNewFileIsMissing)
{
    const fs::path old = CPbMappingTable::OldPath(m_path);
    // Only the three leading characters go; the folder and the rest of the name, checksum part
    // included, stay.
    EXPECT_EQ(old.filename(), "OL-Model-123456789012345-0000.pb");
    EXPECT_EQ(CPbMappingTable::OldPath(m_folder / "V95OLE-M-1-0000.pb").filename(), "OLE-M-1-0000.pb");

    // Two old records: one whose id fills its 256 characters, one short;
    // then a partial one.
    Bytes bytes(2 * PB_LINK_RECORD::kOldSize + 100, 0);
    for (int r = 0; r < 2; ++r) {
        const std::size_t at = std::size_t(r) * PB_LINK_RECORD::kOldSize;
        compat::putLe32(bytes, at, 0x10000);
        compat::putLe32(bytes, at + 4, 1);
        compat::putLe32(bytes, at + 8, 0x12345678);
        // Adding r gives each record its own values, for example 0xA1, 0xB1 and handle 41 in the
        // second, so fields read at the wrong offset stand out.
        compat::putLe32(bytes, at + 12, 0xA0 + r);
        compat::putLe32(bytes, at + 16, 0xB0 + r);
        compat::putLe32(bytes, at + 20, 40 + r);
    }
    for (std::size_t i = 0; i < 256; ++i)
        compat::putLe16(bytes, 24 + 2 * i, u'a' + char16_t(i % 26));
    compat::putLe16(bytes, PB_LINK_RECORD::kOldSize + 24, u'z');
    writeAll(old, bytes);

    CPbMappingTable table;
    // Nothing exists at m_path yet, so the load falls back to the old file. The 100 spare bytes at
    // its end must not become a third record.
    ASSERT_TRUE(table.Load(m_path));
    ASSERT_EQ(table.Count(), 2u);
    const PB_LINK_RECORD& first = table.Records().front();
    // The last of the 256 characters is given up, so a converted id is at most 255 long.
    EXPECT_EQ(first.EntryId().size(), 255u);
    EXPECT_EQ(first.include, 1);
    EXPECT_EQ(first.reserved, 0x12345678u);
    EXPECT_EQ(first.pcChecksum, 0xA0u);
    EXPECT_EQ(first.phoneChecksum, 0xB0u);
    EXPECT_EQ(first.phoneHandle, 40);
    EXPECT_EQ(table.Records().back().EntryId(), u"z");
    EXPECT_TRUE(fs::exists(old)); // the old file stays
    // No Save was called: the load itself writes the converted records to the new path.
    const Bytes converted = readAll(m_path);
    ASSERT_EQ(converted.size(), 2 * PB_LINK_RECORD::kSize);
    EXPECT_EQ(compat::getLe32(converted, 0), 0x20000u);

    // The new file now holds a pair the old one never had; a newer old file
    // must not take it away.
    table.Add(record(u"only-new", 9));
    ASSERT_TRUE(table.Save(m_path));
    // An hour's lead would make any choice by age pick the old file. A count of 3 and not 2 shows
    // that the new file wins simply by existing.
    fs::last_write_time(old, fs::last_write_time(m_path) + std::chrono::hours(1));
    CPbMappingTable again;
    ASSERT_TRUE(again.Load(m_path));
    EXPECT_EQ(again.Count(), 3u);
}

// A load must know that it can read the file before it touches the list, since the caller goes on
// with the records it has after a failure.
TEST_F(BookmeshMapping, MissingOrUnreadableFilesLeaveTheListAsItWas)
{
    CPbMappingTable table;
    table.Add(record(u"in memory", 1));
    EXPECT_FALSE(table.Load(m_folder / "V95OL-none.pb"));
    EXPECT_FALSE(table.Load(m_folder)); // a folder
    EXPECT_EQ(table.Count(), 1u);
}

TEST_F(BookmeshMapping, AFailedSaveKeepsTheOldFile)
{
    CPbMappingTable table;
    table.Add(record(u"old", 1));
    ASSERT_TRUE(table.Save(m_path));
    const Bytes before = readAll(m_path);
    for (int i = 0; i < 10; ++i)
        table.Add(record(u"more", 10 + i));
    {
        // The table holds 11 records, 45320 bytes, against a limit of 8240, so the save has to
        // fail for lack of room. The block confines the limit to this one save.
        verdigo::test::FileSizeLimit full(2 * PB_LINK_RECORD::kSize);
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(table.Save(m_path));
    }
    EXPECT_EQ(readAll(m_path), before);
    // A temporary file from the failed save would show up here. The check relies on the folder
    // holding nothing but the mapping file.
    for (const auto& entry : fs::directory_iterator(m_folder))
        EXPECT_EQ(entry.path(), m_path) << "left behind";
}

TEST_F(BookmeshMapping, RecordsWrittenInPlaceCostOneRecordEach)
{
    CPbMappingTable table;
    for (int i = 0; i < 5; ++i)
        table.Add(record(u"id" + std::u16string(1, char16_t(u'0' + i)), 100 + i));
    ASSERT_TRUE(table.Save(m_path));
    // After a load the list order equals the order on disk, which is what lets single records be
    // written at their own positions.
    ASSERT_TRUE(table.Load(m_path));

    CPbMappingTable::Node third = table.FindById(u"id2");
    // The change is made on a copy and passed to Replace, because editing the node directly would
    // leave the last record holding 104 as well.
    PB_LINK_RECORD changed = *third;
    changed.phoneHandle = 104; // takes the last record's handle
    changed.phoneChecksum = 0x55;
    CPbMappingTable::Node dropped = table.Replace(third, changed);
    ASSERT_NE(dropped, nullptr);
    // Both nodes are passed since Replace changed both; leaving out the dropped one would leave
    // 104 twice in the file.
    const CPbMappingTable::Node nodes[] = {third, dropped};
    ASSERT_TRUE(table.SaveRecords(m_path, nodes));

    const Bytes bytes = readAll(m_path);
    ASSERT_EQ(bytes.size(), 5 * PB_LINK_RECORD::kSize);
    EXPECT_EQ(compat::getLe32(bytes, 2 * PB_LINK_RECORD::kSize + 20), 104u);
    EXPECT_EQ(compat::getLe32(bytes, 2 * PB_LINK_RECORD::kSize + 16), 0x55u);
    // This is kDropped, -2, as stored. The record is the fifth, so its handle sits at 4 * 4120 +
    // 20 = 16500.
    EXPECT_EQ(compat::getLe32(bytes, 4 * PB_LINK_RECORD::kSize + 20), 0xFFFFFFFEu);
    EXPECT_EQ(compat::getLe32(bytes, 2 * PB_LINK_RECORD::kSize), 0x20000u);

    // After an add the order on disk is no longer the list's: the whole
    // table is written.
    CPbMappingTable::Node added = table.Add(record(u"new", 200));
    const CPbMappingTable::Node one[] = {added};
    ASSERT_TRUE(table.SaveRecords(m_path, one));
    EXPECT_EQ(readAll(m_path).size(), 6 * PB_LINK_RECORD::kSize);
}

TEST_F(BookmeshMapping, DuplicatesFromADamagedFileMatchInListOrder)
{
    // Written record by record, as a damaged file may hold them: ids and
    // handles repeat.
    const PB_LINK_RECORD made[] = {record(u"x", 7), record(u"y", 7), record(u"x", 8), record(u"y", 9), record(u"z", 7)};
    Bytes bytes(std::size(made) * PB_LINK_RECORD::kSize);
    for (std::size_t i = 0; i < std::size(made); ++i)
        made[i].WriteTo(bytes.data() + i * PB_LINK_RECORD::kSize);
    writeAll(m_path, bytes);
    CPbMappingTable table;
    ASSERT_TRUE(table.Load(m_path));
    std::vector<CPbMappingTable::Node> nodes;
    // Nodes are told apart by address from here on. The cast is needed because Records() gives a
    // const view while Node points to a modifiable record.
    for (const PB_LINK_RECORD& loaded : table.Records())
        nodes.push_back(const_cast<CPbMappingTable::Node>(&loaded));

    EXPECT_EQ(table.FindById(u"x"), nodes[0]);
    EXPECT_EQ(table.FindById(u"y"), nodes[1]);
    EXPECT_EQ(table.FindByHandle(7), nodes[0]);
    EXPECT_EQ(nodes[2]->version, 0u); // only what a lookup returns is seen

    // The first "x" leaves for another id and handle: the next in order
    // answers, and the earlier one answers for its new keys.
    EXPECT_EQ(table.Replace(nodes[0], record(u"y", 9)), nodes[3]);
    EXPECT_EQ(nodes[3]->phoneHandle, PB_LINK_RECORD::kDropped);
    EXPECT_EQ(table.FindById(u"x"), nodes[2]);
    EXPECT_EQ(table.FindById(u"y"), nodes[0]);
    EXPECT_EQ(table.FindByHandle(7), nodes[1]);
    EXPECT_EQ(table.FindByHandle(9), nodes[0]);
    // Unlike -1, the dropped mark is matched like an ordinary handle, and the first record
    // carrying it answers.
    EXPECT_EQ(table.FindByHandle(PB_LINK_RECORD::kDropped), nodes[3]);

    // Replace drops only the first other holder in order, and an add drops
    // the first holder of all.
    EXPECT_EQ(table.Replace(nodes[2], record(u"x", 7)), nodes[1]);
    EXPECT_EQ(nodes[4]->phoneHandle, 7);
    EXPECT_EQ(table.FindByHandle(7), nodes[2]);
    EXPECT_EQ(table.FindByHandle(PB_LINK_RECORD::kDropped), nodes[1]);

    // Removed nodes are gone from every lookup; the rest keep their order.
    table.Remove(nodes[0]);
    EXPECT_EQ(table.FindById(u"y"), nodes[1]);
    EXPECT_EQ(table.FindByHandle(9), nullptr);
    // Earlier lookups marked both of these as seen, so they are cleared to make the purge take
    // them. The "x" node keeps its mark from its lookups, and nodes[4] gets one by Touch.
    nodes[1]->version = 0;
    nodes[3]->version = 0;
    table.Touch(nodes[4]);
    table.PurgeUnseen();
    EXPECT_EQ(table.FindById(u"y"), nullptr);
    EXPECT_EQ(table.FindByHandle(PB_LINK_RECORD::kDropped), nullptr);
    EXPECT_EQ(table.FindById(u"x"), nodes[2]);
    EXPECT_EQ(table.FindById(u"z"), nodes[4]);
    // The first holder of 7 is nodes[2], which loses it. The "z" node keeps 7 and stands before
    // the added one, so it answers for that handle.
    CPbMappingTable::Node added = table.Add(record(u"x", 7));
    EXPECT_EQ(nodes[2]->phoneHandle, PB_LINK_RECORD::kDropped);
    EXPECT_EQ(table.FindById(u"x"), nodes[2]);
    EXPECT_EQ(table.FindByHandle(7), nodes[4]);

    // Saved whole, positions are the new order's: [x(2), z(4), x(added)].
    ASSERT_TRUE(table.Save(m_path));
    // Replace changes the record but not its place, so after the full save it can still be written
    // alone, as the third record, with its handle at 2 * 4120 + 20 = 8260.
    EXPECT_EQ(table.Replace(added, record(u"w", 11)), nullptr);
    const CPbMappingTable::Node one[] = {added};
    ASSERT_TRUE(table.SaveRecords(m_path, one));
    const Bytes saved = readAll(m_path);
    ASSERT_EQ(saved.size(), 3 * PB_LINK_RECORD::kSize);
    EXPECT_EQ(compat::getLe32(saved, 2 * PB_LINK_RECORD::kSize + 20), 11u);
    EXPECT_EQ(compat::getLe16(saved, 2 * PB_LINK_RECORD::kSize + 24), u'w');
    EXPECT_EQ(compat::getLe32(saved, 1 * PB_LINK_RECORD::kSize + 20), 7u);
    // Loading builds the list anew, so the checks below compare with addresses in Records() and no
    // longer with the saved pointers.
    ASSERT_TRUE(table.Load(m_path));
    EXPECT_EQ(table.FindById(u"w"), &table.Records().back());
    EXPECT_EQ(table.FindByHandle(7), &*std::next(table.Records().begin()));

    // A copy answers with its own nodes.
    CPbMappingTable copy = table;
    EXPECT_EQ(copy.FindById(u"w"), &copy.Records().back());
    copy.Remove(copy.FindById(u"w"));
    EXPECT_EQ(table.FindById(u"w"), &table.Records().back());
}

} // namespace
