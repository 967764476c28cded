// File objects in packages (keys, children, data blocks, 64-bit sizes) and
// the pure parsers of the phone's listings and storage records.
#include "engine/FileObject.h"
#include "engine/AgentCodec.h"
#include "engine/PhoneListing.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;

namespace {

// Copies the packed bytes into a vector of their own. The tests keep that vector in scope for as
// long as the CUnpackageBlk built on its data() is in use.
std::vector<unsigned char> bytesOf(const CPackageBlk& writer)
{
    const unsigned char* p = writer.GetPackagePtr();
    return std::vector<unsigned char>(p, p + writer.GetPackageSize());
}

// Every child gets a handle under /Music, whatever object it is put into. The parent link is left
// unset here, so a link seen after unpacking was made by the reader.
std::shared_ptr<ME_FMOBJ> child(const std::u16string& name, int type)
{
    auto o = std::make_shared<ME_FMOBJ>();
    o->strName = name;
    o->objType = type;
    o->hHandle = u"/Music/" + name;
    return o;
}

// Builds one listing record in wire order: 16-bit flags, 32-bit size, 32-bit time, all big-endian,
// then the name. The record carries no count; a caller puts the 32-bit entry count in front.
Bytes entry(std::uint16_t flags, std::uint32_t size, std::uint32_t time, std::string_view name)
{
    Bytes b;
    PutBeU16(b, flags);
    PutBeU32(b, size);
    PutBeU32(b, time);
    WriteAdString(b, name);
    return b;
}

} // namespace

TEST(FileObject, PackagesRoundTripWithChildrenBlocksAndLargeSizes)
{
    ME_FMOBJ o;
    o.hHandle = u"/Music";
    o.strName = u"Music";
    o.objType = kObjFolder;
    o.tDate = 1700000000;
    o.dwPermission = 0x17;
    // 3221225472 passes the signed 32-bit limit of 2147483647; read back through a signed 4-byte
    // value it would turn into -1073741824.
    o.nFileSize = 3ll << 30; // above what the 4-byte item holds
    // More than 255 bytes, so a length squeezed into one byte would show up as 44.
    o.pData = std::make_shared<std::vector<std::uint8_t>>(300, 0xA5);
    // Highest and lowest bit together: losing either half of the 64-bit mask changes the value.
    o.dwAllowFilType = 0x8000000000000001ull;
    // The low 32 bits are zero, so a value cut to 4 bytes would come back as 0.
    o.dwDiskSpace = 5ull << 32;
    o.dwDiskFreeSpace = 1ull << 33;
    o.allowedKinds = {u"MP3", u"WAV"};
    o.folders = {child(u"Albums", kObjFolder), child(u"Live", kObjFolder)};
    o.files = {child(u"a.mp3", kObjFile)};
    o.sArtist = u"Artist ✓";
    o.nYear = 1999;

    CPackageBlk writer(1);
    // The prefix and the children flag have to match those given to UnpackData below.
    o.PackData(u"Src_", writer, true);
    EXPECT_FALSE(o.pData); // handed over to the package
    std::vector<unsigned char> package = bytesOf(writer);

    CUnpackageBlk reader(package.data(), static_cast<DWORD>(package.size()));
    ME_FMOBJ back;
    back.UnpackData(u"Src_", reader, true);
    EXPECT_EQ(back.hHandle, u"/Music");
    EXPECT_EQ(back.objType, kObjFolder);
    EXPECT_EQ(back.tDate, 1700000000);
    EXPECT_EQ(back.nFileSize, 3ll << 30);
    ASSERT_TRUE(back.pData);
    // Compared with a fresh vector, because packing has already emptied o.pData.
    EXPECT_EQ(*back.pData, std::vector<std::uint8_t>(300, 0xA5));
    EXPECT_EQ(back.dwAllowFilType, 0x8000000000000001ull);
    EXPECT_EQ(back.dwDiskSpace, 5ull << 32);
    EXPECT_EQ(back.sArtist, u"Artist ✓");
    EXPECT_EQ(back.nYear, 1999);
    // Children and kinds come back at the head of their lists: reversed.
    ASSERT_EQ(back.folders.size(), 2u);
    EXPECT_EQ(back.folders[0]->strName, u"Live");
    EXPECT_EQ(back.folders[1]->strName, u"Albums");
    // child() set no parent, so UnpackData must link each child to the object it fills.
    EXPECT_EQ(back.folders[0]->parent, &back);
    ASSERT_EQ(back.files.size(), 1u);
    EXPECT_EQ(back.files[0]->hHandle, u"/Music/a.mp3");
    EXPECT_EQ(back.allowedKinds, (std::vector<std::u16string>{u"WAV", u"MP3"}));

    // The 4-byte size item alone (an older writer) is read as it is.
    CPackageBlk small(0);
    // Only this key is packed, without a 64-bit companion, so the size has to come from the 4-byte
    // item.
    small.Add(u"nFileSize", 4096);
    std::vector<unsigned char> smallBytes = bytesOf(small);
    CUnpackageBlk smallReader(smallBytes.data(), static_cast<DWORD>(smallBytes.size()));
    ME_FMOBJ fromOld;
    fromOld.UnpackData(u"", smallReader, false);
    EXPECT_EQ(fromOld.nFileSize, 4096);
    EXPECT_EQ(fromOld.tDate, -1); // absent: untouched
}

TEST(FileObject, CountsThatNameAbsentChildrenStop)
{
    CPackageBlk writer(0);
    // The package holds counts but no child items. A loop that went by the count alone would run
    // two billion rounds; the reader has to stop at the first child it can't find, and a negative
    // count has to give none.
    writer.Add(u"DIR_COUNT", 2000000000);
    writer.Add(u"FILE_COUNT", -5);
    writer.Add(u"ALLOW_FILE_COUNT", 2000000000);
    std::vector<unsigned char> package = bytesOf(writer);
    CUnpackageBlk reader(package.data(), static_cast<DWORD>(package.size()));
    ME_FMOBJ o;
    o.UnpackData(u"", reader, true);
    EXPECT_TRUE(o.folders.empty());
    EXPECT_TRUE(o.files.empty());
    EXPECT_TRUE(o.allowedKinds.empty());
}

TEST(FileObject, AllowedExtensionsFollowTheTableOrder)
{
    std::vector<std::u16string> names;
    // Six bits go in and five names come out, so a set bit does not have to add a name. Comparing
    // whole vectors fixes the order as well as the content.
    GetAllowedExtensions((1ull << 14) | (1ull << 21) | (1ull << 0) | (1ull << 4) | (1ull << 59) | (1ull << 51), names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"BMP", u"RNG", u"MP3", u"JPEG", u"JPE"}));
}

TEST(PhoneListing, EntriesAndPermissions)
{
    struct Case
    {
        const char* name;
        std::u16string folder;
        std::uint16_t flags;
        bool isFolder;
        std::uint32_t permission;
    };
    // Flag 0x2 gives permission 0x01. Flag 0x4 adds 0x02, and below the root also 0x04, plus 0x10
    // for a folder: 0x0007 in /sdcard gives 0x01 + 0x02 + 0x04 + 0x10 = 0x17, while 0x0006 in the
    // root stops at 0x03.
    const Case cases[] = {
        {"writable file in the root", u"/", 0x0006, false, 0x03},
        {"writable file deeper", u"/sdcard", 0x0006, false, 0x07},
        {"writable folder deeper", u"/sdcard", 0x0007, true, 0x17},
        {"read-only folder", u"/sdcard", 0x0003, true, 0x01},
        {"nothing", u"/sdcard", 0x0000, false, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes payload;
        PutBeU32(payload, 1);
        const Bytes e = entry(c.flags, 4000000000u, 1700000000, "name");
        payload.insert(payload.end(), e.begin(), e.end());
        PhoneFolder folder;
        folder.id = c.folder;
        ASSERT_TRUE(ParseListingPayload(payload, folder));
        // Flag 0x1 decides which of the two lists the entry joins; looking in the wrong one would
        // find it empty.
        const auto& list = c.isFolder ? folder.folders : folder.files;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].permission, c.permission);
        EXPECT_EQ(list[0].size, 4000000000u); // read unsigned
        // The root's id already ends in a slash, so joining it like the others would give
        // "//name".
        EXPECT_EQ(list[0].id, c.folder == u"/" ? u"/name" : c.folder + u"/name");
    }
}

TEST(PhoneListing, DamagedPayloads)
{
    Bytes two;
    // The count promises two entries, but only one is appended.
    PutBeU32(two, 2);
    const Bytes e = entry(0x0002, 1, 2, "a");
    two.insert(two.end(), e.begin(), e.end());
    struct Case
    {
        const char* name;
        Bytes payload;
        bool ok;
        std::size_t entries;
    };
    // Entries read whole before the damage stay in the folder even though the parser returns
    // false; the one cut short is not added. The huge count has to fail on the missing data.
    const Case cases[] = {
        {"empty", {}, false, 0},
        {"count only", {0, 0, 0, 0}, true, 0},
        {"count past the entries", two, false, 1},
        {"entry cut in its name", Bytes(two.begin(), two.end() - 1), false, 0},
        {"huge count, no entries", {0xFF, 0xFF, 0xFF, 0xFF}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhoneFolder folder;
        folder.id = u"/x";
        EXPECT_EQ(ParseListingPayload(c.payload, folder), c.ok);
        // The entry's flags, 0x0002, lack the folder bit, so looking at files alone is enough.
        EXPECT_EQ(folder.files.size(), c.entries);
    }
}

TEST(PhoneListing, AFreeNameKeepsTheExtensionAndNumbersTheStem)
{
    // Builds a folder from bare names; files and folders are separate lists, but a name in either
    // one counts as taken.
    const auto listing = [](std::vector<std::u16string> files, std::vector<std::u16string> folders = {}) {
        PhoneFolder folder;
        folder.id = u"~";
        for (auto& name : files)
            folder.files.push_back({.name = std::move(name)});
        for (auto& name : folders)
            folder.folders.push_back({.folder = true, .name = std::move(name)});
        return folder;
    };
    struct Case
    {
        const char* name;
        PhoneFolder folder;
        std::u16string wanted;
        std::u16string free;
    };
    // Numbering starts at 2 and takes the first gap: with 2 and 4 in use the answer is 3. Letter
    // case is ignored when comparing, yet the result keeps the spelling of the wanted name.
    const Case cases[] = {
        {"free", listing({u"other.apk"}), u"kite.apk", u"kite.apk"},
        {"taken by a file", listing({u"kite.apk"}), u"kite.apk", u"kite (2).apk"},
        {"taken by a folder", listing({}, {u"kite.apk"}), u"kite.apk", u"kite (2).apk"},
        {"taken in other letter case", listing({u"Kite.APK"}), u"kite.apk", u"kite (2).apk"},
        {"numbers taken, with a gap after", listing({u"kite.apk", u"kite (2).apk", u"kite (4).apk"}), u"kite.apk",
            u"kite (3).apk"},
        {"no extension", listing({u"kite"}), u"kite", u"kite (2)"},
        {"only the last dot starts the extension", listing({u"kite.v2.apk"}), u"kite.v2.apk", u"kite.v2 (2).apk"},
        {"a leading dot is no extension", listing({u".kite"}), u".kite", u".kite (2)"},
        {"non-ASCII letter case", listing({u"\u00C9t\u00E9.apk"}), u"\u00E9t\u00E9.apk", u"\u00E9t\u00E9 (2).apk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FreeEntryName(c.folder, c.wanted), c.free);
    }
}

TEST(PhoneListing, StorageRecords)
{
    // State 1, 0x10000 blocks, 0x8000 free, 4096 bytes each.
    const Bytes good = {1, 0, 1, 0, 0, 0, 0, 0x80, 0, 0, 0, 0x10, 0};
    StorageRecord record;
    // A record is 13 bytes: one state byte, then total blocks, free blocks and block size as
    // big-endian 32-bit numbers. Here 65536 * 4096 gives 268435456 bytes in total. The last
    // argument ends up in readAt.
    ASSERT_TRUE(ParseStorageInfo(good, record, 42));
    EXPECT_EQ(record.state, 1u);
    EXPECT_EQ(record.totalBytes, 0x10000ull * 4096);
    EXPECT_EQ(record.freeBytes, 0x8000ull * 4096);
    EXPECT_EQ(record.readAt, 42);
    // Products above 4 GiB stay whole.
    const Bytes big = {1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x10, 0};
    // 4294967295 * 4096 is 17592186040320, so the multiplication has to be done in 64 bits.
    ASSERT_TRUE(ParseStorageInfo(big, record, 1));
    EXPECT_EQ(record.totalBytes, 0xFFFFFFFFull * 4096);
    StorageRecord untouched;
    // With one byte missing the parser refuses the record and leaves readAt at 0 instead of the 1
    // passed in.
    EXPECT_FALSE(ParseStorageInfo(Bytes(good.begin(), good.end() - 1), untouched, 1));
    EXPECT_EQ(untouched.readAt, 0);
}
