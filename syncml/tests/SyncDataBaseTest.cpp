/*
 * Checks the file format of CSyncDataBase, and how it saves and loads, against bytes put together
 * by hand. A record is a 32-bit tag, a 32-bit length that counts these 8 bytes too, and the
 * content; an item's content is two text records, key and then data. sampleFile() and fillSample()
 * describe the same store, one as bytes and one as an object, so a change to either needs the same
 * change in the other. The damage cases cut or patch that sample, and the later tests save and
 * load real files below the suite's root folder.
 */
#include "syncml/SyncDataBase.h"
#include "compat/win/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Lowest byte first: 0xA1A20100 is written as 00 01 A2 A1.
void le32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void textRecord(Bytes& out, std::uint32_t tag, const std::string& text)
{
    le32(out, tag);
    // The 9 is the 8-byte record header plus the closing NUL, so "42" makes a record of 11 bytes.
    le32(out, static_cast<std::uint32_t>(text.size() + 9));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

void itemRecord(Bytes& out, const std::string& key, const std::string& data)
{
    le32(out, 0xA1A20100);
    // The item's own header, then two text records with 9 bytes of overhead each. An empty key and
    // empty data give 8 + 9 + 9 = 26.
    le32(out, static_cast<std::uint32_t>(8 + key.size() + 9 + data.size() + 9));
    textRecord(out, 0xA1A20101, key);
    textRecord(out, 0xA1A20102, data);
}

// The file of a store with two items, written out by hand from the layout.
Bytes sampleFile()
{
    Bytes b;
    // The records stand in the order the encoder writes them, which is not the order of their
    // tags: the client's four come before the server's. The comparison is byte for byte, so the
    // order counts.
    textRecord(b, 0xA1A20000, "xSyncML Data Base");
    textRecord(b, 0xA1A20001, "IMEI:1");
    textRecord(b, 0xA1A20003, "./contacts");
    textRecord(b, 0xA1A20005, "text/x-vcard");
    textRecord(b, 0xA1A20007, "42");
    textRecord(b, 0xA1A20002, "http://server");
    textRecord(b, 0xA1A20004, "contacts");
    textRecord(b, 0xA1A20006, "text/x-vcard");
    textRecord(b, 0xA1A20008, "20261216T101500Z");
    itemRecord(b, "1", "BEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\n");
    itemRecord(b, "", "");
    // The end record is a bare header of length 8. Without it a file counts as damaged, even if
    // all its items can be read.
    le32(b, 0xA1A2FFFF);
    le32(b, 8);
    return b;
}

// Leaves the folder members alone, so a test may choose the folder before or after the call.
void fillSample(CSyncDataBase& db)
{
    db.m_strClientURI = "IMEI:1";
    db.m_strClientStore = "./contacts";
    db.m_strClientType = "text/x-vcard";
    db.m_strClientAnchor = "42";
    db.m_strServerURI = "http://server";
    db.m_strServerStore = "contacts";
    db.m_strContentType = "text/x-vcard";
    db.m_strLastSync = "20261216T101500Z";
    db.AppendItem("1", "BEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\n");
    db.AppendItem("", "");
}

Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(SyncDataBaseFile, WritesEveryRecordByteForByte)
{
    CSyncDataBase db;
    fillSample(db);
    EXPECT_EQ(db.EncodeDbx(), sampleFile());
    // An item with an empty key and empty data: two fields of 9 bytes.
    const Bytes bytes = db.EncodeDbx();
    const Bytes emptyItem = {0x00, 0x01, 0xA2, 0xA1, 26, 0, 0, 0};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), emptyItem.begin(), emptyItem.end()), bytes.end());
}

TEST(SyncDataBaseFile, ReadsBackWhatItWrote)
{
    CSyncDataBase db;
    // Starts from the handmade bytes, not from the encoder's output, so an error shared by encoder
    // and decoder cannot cancel itself out.
    ASSERT_EQ(db.DecodeDbx(sampleFile()), syncml::DbxResult::Loaded);
    EXPECT_STREQ(db.m_strClientURI, "IMEI:1");
    EXPECT_STREQ(db.m_strClientStore, "./contacts");
    EXPECT_STREQ(db.m_strClientAnchor, "42");
    EXPECT_STREQ(db.m_strLastSync, "20261216T101500Z");
    ASSERT_EQ(db.GetCount(), 2);
    EXPECT_STREQ(db.GetItem(0)->strData, "BEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\n");
    EXPECT_STREQ(db.GetItem(1)->strID, "");
    EXPECT_EQ(db.EncodeDbx(), sampleFile());
}

TEST(SyncDataBaseFile, NamesFoldersAndFilesByTheHexOfTheirNames)
{
    CSyncDataBase db;
    db.m_strFolder = "/base";
    db.m_bFolderGiven = true;
    // The client's URI names the folder and the store names the file, each as hex: "abc" gives
    // 616263.
    EXPECT_EQ(db.FilePath("IMEI:1", "abc"), std::filesystem::path("/base/494d45493a31/616263.dbx"));
    // A byte above 0x7F comes out as a negative char widened to 32 bits, so 0xE9 takes eight
    // digits, ffffffe9, where "a" takes two.
    EXPECT_STREQ(db.EncodeName("a\xE9"), "61ffffffe9");
    EXPECT_STREQ(db.DecodeName("494d45493a31"), "IMEI:1");
    // An empty folder is refused, never taken as the root.
    db.m_strFolder = "";
    EXPECT_TRUE(db.FilePath("IMEI:1", "abc").empty());
    EXPECT_FALSE(db.Save());
}

// Damage at any place loads what precedes it; the header decides whether
// anything loads at all.
TEST(SyncDataBaseFile, DamagedFilesLoadWhatPrecedesTheDamage)
{
    const Bytes good = sampleFile();
    // The header, then eight texts of the sample with their headers and NULs.
    const std::size_t firstItem = 26 + (6 + 10 + 12 + 2 + 13 + 8 + 12 + 16) + 8 * 9;
    // Each case pairs a file with the result, the item count and the last synchronisation it must
    // give. That text is the last record before the items, so it shows whether the header fields
    // were read to their end.
    struct Case
    {
        const char* name;
        Bytes bytes;
        syncml::DbxResult result;
        int items;
        const char* lastSync;
    };
    std::vector<Case> cases;
    cases.push_back({"whole", good, syncml::DbxResult::Loaded, 2, "20261216T101500Z"});
    cases.push_back(
        {"no end record", Bytes(good.begin(), good.end() - 8), syncml::DbxResult::Damaged, 2, "20261216T101500Z"});
    // The first item starts at byte 177 (26 + 79 + 72). Twenty bytes further its header and key
    // are complete but its data is not, and the item is dropped whole.
    cases.push_back({"cut inside the first item", Bytes(good.begin(), good.begin() + firstItem + 20),
        syncml::DbxResult::Damaged, 0, "20261216T101500Z"});
    // The client URI's record takes 15 bytes from offset 26, so a cut after 40 bytes removes just
    // its NUL.
    cases.push_back({"cut inside a text", Bytes(good.begin(), good.begin() + 40), syncml::DbxResult::Damaged, 0, ""});
    Bytes badHeader = good;
    // Offset 8 is the first letter of the header text, right after tag and length.
    badHeader[8] = 'y';
    cases.push_back({"not the header text", badHeader, syncml::DbxResult::NotDbx, 0, ""});
    Bytes hugeLength = good;
    // The item's length of 56 becomes 65535, more than a record may have and more than the file
    // holds.
    hugeLength[firstItem + 4] = 0xFF;
    hugeLength[firstItem + 5] = 0xFF;
    cases.push_back({"item longer than a record", hugeLength, syncml::DbxResult::Damaged, 0, "20261216T101500Z"});
    Bytes shortLength = good;
    // A length of 7 would not even cover the record's own 8-byte header.
    shortLength[firstItem + 4] = 7;
    shortLength[firstItem + 5] = 0;
    shortLength[firstItem + 6] = 0;
    cases.push_back({"length below the header", shortLength, syncml::DbxResult::Damaged, 0, "20261216T101500Z"});
    // The item's length is right for its content, a single empty data field; what it lacks is the
    // key.
    Bytes noKey = Bytes(good.begin(), good.begin() + firstItem);
    le32(noKey, 0xA1A20100);
    le32(noKey, 8 + 9);
    textRecord(noKey, 0xA1A20102, "");
    cases.push_back({"item without its key", noKey, syncml::DbxResult::Damaged, 0, "20261216T101500Z"});
    Bytes fieldPastEnd = Bytes(good.begin(), good.begin() + firstItem);
    le32(fieldPastEnd, 0xA1A20100);
    // The outer length of 24 is correct for two bare field headers. Only the key field's claim of
    // 400 bytes reaches beyond the record.
    le32(fieldPastEnd, 8 + 16);
    le32(fieldPastEnd, 0xA1A20101);
    le32(fieldPastEnd, 400);
    le32(fieldPastEnd, 0xA1A20102);
    le32(fieldPastEnd, 8);
    cases.push_back({"field longer than its record", fieldPastEnd, syncml::DbxResult::Damaged, 0, "20261216T101500Z"});
    // A record with a tag the reader does not know is passed over by its length, and the items
    // after it still load.
    Bytes unknown = Bytes(good.begin(), good.begin() + firstItem);
    textRecord(unknown, 0xA1A20077, "later versions");
    unknown.insert(unknown.end(), good.begin() + firstItem, good.end());
    cases.push_back({"unknown tag between known ones", unknown, syncml::DbxResult::Loaded, 2, "20261216T101500Z"});
    cases.push_back({"empty", Bytes(), syncml::DbxResult::NotDbx, 0, ""});
    // A text without its NUL as the file's last bytes is read up to the end, not past it.
    Bytes noNul = Bytes(good.begin(), good.begin() + 26);
    le32(noNul, 0xA1A20008);
    // The length covers the header and three characters, one byte less than textRecord() would
    // have counted.
    le32(noNul, 8 + 3);
    noNul.insert(noNul.end(), {'2', '0', '2'});
    cases.push_back({"last text without its NUL", noNul, syncml::DbxResult::Damaged, 0, "202"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so nothing loaded earlier can hide a failure.
        CSyncDataBase db;
        EXPECT_EQ(db.DecodeDbx(c.bytes), c.result);
        EXPECT_EQ(db.GetCount(), c.items);
        EXPECT_STREQ(db.m_strLastSync, c.lastSync);
    }
}

TEST(SyncDataBaseFile, SavesWholeIntoAPrivateFolderAndLoadsIt)
{
    const std::filesystem::path root = *compat::suiteRoot();
    CSyncDataBase db;
    fillSample(db);
    ASSERT_TRUE(db.Save());
    // Without a folder from the host: the per-user state folder.
    const std::filesystem::path file
        = syncml::defaultDataBaseFolder() / "494d45493a31" / (std::string(db.EncodeName("contacts")) + ".dbx");
    // A search from the right limited to position 0 tests for a prefix: the default folder has to
    // lie inside the suite's root.
    EXPECT_EQ(file.string().rfind(root.string(), 0), 0u);
    EXPECT_EQ(readFile(file), sampleFile());
    struct stat info
    { };
    ASSERT_EQ(stat(file.parent_path().c_str(), &info), 0);
    // The mask keeps the permission bits: both the client's folder and the one above it must be
    // open to their owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(syncml::defaultDataBaseFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    CSyncDataBase loaded;
    EXPECT_EQ(loaded.Load("IMEI:1", "contacts"), syncml::DbxResult::Loaded);
    EXPECT_EQ(loaded.GetCount(), 2);
    // A store that was never saved is reported as Missing, which is distinct from a damaged or
    // refused one.
    EXPECT_EQ(loaded.Load("IMEI:1", "other"), syncml::DbxResult::Missing);
}

TEST(SyncDataBaseFile, AnItemTooBigForARecordIsRefusedAndTheOldFileStays)
{
    const std::filesystem::path folder = *compat::suiteRoot() / "db";
    std::filesystem::create_directories(folder);
    CSyncDataBase db;
    db.m_strFolder = folder.c_str();
    db.m_bFolderGiven = true;
    fillSample(db);
    ASSERT_TRUE(db.Save());
    const std::filesystem::path file = db.FilePath("IMEI:1", "contacts");

    // The two fields of an item may take 40960 bytes together. Their overhead is 18 and the key
    // "k" takes 1, which leaves 40941 for the data; one character more must be refused.
    const std::string fits(40960 - 18 - 1, 'x');
    EXPECT_TRUE(CSyncDataBase::Fits("k", fits.c_str()));
    EXPECT_FALSE(CSyncDataBase::Fits("k", (fits + "y").c_str()));
    EXPECT_FALSE(db.AppendItem("k", (fits + "y").c_str()));
    EXPECT_TRUE(db.AppendItem("k", fits.c_str()));
    ASSERT_TRUE(db.Save());
    CSyncDataBase loaded;
    loaded.m_strFolder = folder.c_str();
    loaded.m_bFolderGiven = true;
    ASSERT_EQ(loaded.Load("IMEI:1", "contacts"), syncml::DbxResult::Loaded);
    // The two sample items and the one that fitted; the refused AppendItem added nothing.
    ASSERT_EQ(loaded.GetCount(), 3);
    EXPECT_EQ(loaded.GetItem(2)->strData.GetLength(), 40960 - 19);

    // A record grown too big after it was taken in is never written half.
    const Bytes before = readFile(file);
    // Changing the item through its pointer goes round the check in AppendItem, so Save has to
    // measure the records again.
    db.GetItem(2)->strData += "yy";
    EXPECT_FALSE(db.Save());
    EXPECT_EQ(readFile(file), before);
}

TEST(SyncDataBaseFile, ATextTooLongForARecordIsRefusedAndTheOldFileStays)
{
    const std::filesystem::path folder = *compat::suiteRoot() / "db";
    std::filesystem::create_directories(folder);
    // A whole record may have 40968 bytes. Less the header and the NUL, that leaves 40959
    // characters for the text.
    const std::string longest(40968 - 9, 'a');
    struct Case
    {
        const char* name;
        // A pointer to member lets one loop run the same steps on each field. None of the chosen
        // fields is part of the file's path, so a longer text still goes to the same file.
        CxString CSyncDataBase::*text;
    };
    const Case cases[] = {
        {"client anchor", &CSyncDataBase::m_strClientAnchor},
        {"client store", &CSyncDataBase::m_strClientStore},
        {"last synchronisation", &CSyncDataBase::m_strLastSync},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSyncDataBase db;
        db.m_strFolder = folder.c_str();
        db.m_bFolderGiven = true;
        fillSample(db);
        ASSERT_TRUE(db.Save());
        const std::filesystem::path file = db.FilePath("IMEI:1", "contacts");

        // The longest text a record holds is kept and read back.
        db.*c.text = longest.c_str();
        ASSERT_TRUE(db.Save());
        CSyncDataBase loaded;
        loaded.m_strFolder = folder.c_str();
        loaded.m_bFolderGiven = true;
        ASSERT_EQ(loaded.Load("IMEI:1", "contacts"), syncml::DbxResult::Loaded);
        EXPECT_EQ((loaded.*c.text).GetLength(), static_cast<int>(longest.size()));
        EXPECT_EQ(loaded.GetCount(), 2);

        // One byte more would end the next load before the items: the file
        // stays as it was.
        const Bytes kept = readFile(file);
        db.*c.text = (longest + "a").c_str();
        EXPECT_FALSE(db.Save());
        EXPECT_EQ(readFile(file), kept);
        // Loading again after the refused save shows that the file on disk is still complete,
        // items included.
        EXPECT_EQ(loaded.Load("IMEI:1", "contacts"), syncml::DbxResult::Loaded);
        EXPECT_EQ(loaded.GetCount(), 2);
    }
}

TEST(SyncDataBaseFile, LinksAreNotFollowed)
{
    const std::filesystem::path root = *compat::suiteRoot();
    const std::filesystem::path folder = root / "db";
    const std::filesystem::path elsewhere = root / "elsewhere";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(elsewhere);
    writeFile(elsewhere / "contacts.dbx", sampleFile());
    // The link takes the place of the client's own folder: 494d45493a31 is the hex of "IMEI:1".
    // Load must answer Refused, not Missing, and Save must fail instead of writing through the
    // link.
    std::filesystem::create_directory_symlink(elsewhere, folder / "494d45493a31");

    CSyncDataBase db;
    db.m_strFolder = folder.c_str();
    db.m_bFolderGiven = true;
    EXPECT_EQ(db.Load("IMEI:1", "contacts"), syncml::DbxResult::Refused);
    fillSample(db);
    EXPECT_FALSE(db.Save());
    EXPECT_EQ(readFile(elsewhere / "contacts.dbx"), sampleFile());
}

} // namespace
