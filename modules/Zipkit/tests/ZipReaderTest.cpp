// The zip reader against small archives made here: lookup with and without
// letter case, extraction into memory in steps, to descriptors and by name
// below the folder current at open, the result codes, times and attributes,
// and names that try to leave the folder.
#include "modules/Zipkit/ZipReader.h"
#include "modules/Zipkit/tests/support/ZipArchiveMaker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zipkit;
using namespace zipkit::test;
namespace fs = std::filesystem;

namespace {

// Tests refer to these entries by position, so the order matters: 0 is the manifest, 1 the stored
// text, 2 the directory entry. Index 3 is therefore the first one past the end, and an entry
// pushed behind them gets number 3.
const std::vector<ZipTestEntry> kJar = {
    {.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\nMIDlet-Name: Game\n"},
    {.name = "a/b/c.txt", .data = "0123456789abcdefXYZ", .stored = true},
    {.name = "dir/", .data = ""},
};

// Runs the test body in a folder of its own: the reader extracts below the
// folder current at open.
class ZipReaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be read before the folder changes, because TearDown returns the process to it;
        // the current folder is shared by the whole process.
        m_previous = fs::current_path();
        m_folder = ScratchFolder("work");
        fs::current_path(m_folder);
    }
    void TearDown() override { fs::current_path(m_previous); }

    std::string slurp(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    fs::path m_previous;
    std::string m_folder;
};

TEST_F(ZipReaderTest, FindsByNameWithAndWithoutLetterCase)
{
    const auto bytes = MakeZip(kJar);
    CZipReader reader;
    ASSERT_EQ(reader.Open(bytes.data(), bytes.size(), kZipMemory), kZipOk);
    const struct
    {
        std::u16string name;
        bool ignoreCase;
        std::uint32_t result;
        // For a name that isn't found, FindItem is expected to write -1 here.
        int index;
    } cases[] = {
        {u"META-INF/MANIFEST.MF", false, kZipOk, 0},
        {u"meta-inf/manifest.mf", true, kZipOk, 0},
        {u"meta-inf/manifest.mf", false, kZipNotFound, -1},
        {u"MANIFEST.MF", true, kZipNotFound, -1},
        {u"A/B/C.TXT", true, kZipOk, 1},
        {std::u16string(256, u'x'), true, kZipNotFound, -1},
    };
    // The index starts at 99, a value no row expects, so a lookup that leaves it untouched fails
    // the comparison even where -1 is wanted. MANIFEST.MF shows that the whole stored path must
    // match, not just its last part.
    for (const auto& c : cases) {
        int index = 99;
        ZIP_ITEM_INFO info;
        EXPECT_EQ(reader.FindItem(c.name, c.ignoreCase, &index, &info), c.result);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(info.index, c.index);
    }
    int index = -1;
    ZIP_ITEM_INFO info;
    ASSERT_EQ(reader.FindItem(u"a/b/c.txt", false, &index, &info), kZipOk);
    EXPECT_STREQ(info.name, "a/b/c.txt");
    // Ten digits, six lower-case and three upper-case letters make 19 bytes. The entry is stored
    // without compression, so both sizes are equal.
    EXPECT_EQ(info.uncompressedSize, 19u);
    EXPECT_EQ(info.compressedSize, 19u);
}

TEST_F(ZipReaderTest, ExtractsIntoASmallBufferInSteps)
{
    // 1003 bytes against a buffer of 4: if each call fills the buffer, 250 calls bring the q's,
    // the next one brings the three letters of "end", and one more call reports kZipOk.
    const std::string text(1000, 'q');
    const auto bytes = MakeZip({{.name = "big.txt", .data = text + "end"}, {.name = "other", .data = "x"}});
    ZipHandle* handle = ZipOpen(bytes.data(), bytes.size(), kZipMemory);
    ASSERT_NE(handle, nullptr);
    int index = -1;
    ASSERT_EQ(ZipFindItem(handle, u"BIG.TXT", true, &index, nullptr), kZipOk);
    std::string got;
    char buffer[4];
    std::uint32_t result = kZipMoreData;
    int calls = 0;
    // The limit on calls turns an extraction that never reports its end into a failed test instead
    // of a hang.
    while (result == kZipMoreData && calls < 2000) {
        // The flat interface doesn't return the chunk's length, so strnlen has to find it.
        // Clearing the buffer first leaves a zero after a short last chunk: "end" fills three of
        // the four bytes. This works only because the text itself holds no zero bytes.
        std::fill(std::begin(buffer), std::end(buffer), 0);
        result = ZipExtractItem(handle, index, buffer, sizeof buffer, kZipMemory);
        // Bytes count only when the result is kZipMoreData, the last chunk included; the final
        // kZipOk brings no more data.
        if (result == kZipMoreData)
            got.append(buffer, strnlen(buffer, sizeof buffer));
        ++calls;
    }
    EXPECT_EQ(result, kZipOk);
    EXPECT_EQ(got, text + "end");
    EXPECT_EQ(ZipLastResult(), kZipOk);
    // A new extraction of the same item starts over.
    EXPECT_EQ(ZipExtractItem(handle, index, buffer, sizeof buffer, kZipMemory), kZipMoreData);
    EXPECT_EQ(std::string(buffer, 4), "qqqq");
    // The second extraction has delivered only its first four bytes, so this closes the archive in
    // the middle of an item.
    EXPECT_EQ(ZipClose(handle), kZipOk);
}

TEST_F(ZipReaderTest, ResultCodesOfBadArgumentsAndSources)
{
    const auto bytes = MakeZip(kJar);
    char buffer[8];
    ZipHandle* handle = ZipOpen(bytes.data(), bytes.size(), kZipMemory);
    ASSERT_NE(handle, nullptr);
    const std::u16string name = u"out.txt";
    // A valid descriptor, so that in its row below only the index can be the reason for the
    // refusal.
    int fd = ::open((m_folder + "/fd.txt").c_str(), O_RDWR | O_CREAT, 0600);
    // Each row has one thing wrong. The last one uses the valid index 0 with kind 9, so it can
    // fail only because of the kind.
    const struct
    {
        const char* what;
        int index;
        void* destination;
        int kind;
    } extracts[] = {
        {"memory past the end", 3, buffer, kZipMemory},
        {"name past the end", 3, const_cast<char16_t*>(name.c_str()), kZipFileName},
        {"descriptor past the end", 7, &fd, kZipFileHandle},
        {"negative", -1, buffer, kZipMemory},
        {"unknown kind", 0, buffer, 9},
    };
    for (const auto& e : extracts)
        EXPECT_EQ(ZipExtractItem(handle, e.index, e.destination, sizeof buffer, e.kind), kZipBadArgument) << e.what;
    EXPECT_EQ(ZipLastResult(), kZipBadArgument);
    ::close(fd);

    // The handle is checked first.
    EXPECT_EQ(ZipExtractItem(nullptr, 0, buffer, 1, kZipMemory), kZipBadArgument);
    // Carries a live reader but the wrong kind, so only the kind tells it apart. ZipClose must
    // refuse it without freeing anything: this handle is on the stack and its reader belongs to
    // the real handle, which is closed afterwards.
    ZipHandle foreign;
    foreign.kind = 7;
    foreign.reader = handle->reader;
    int index = 0;
    EXPECT_EQ(ZipFindItem(&foreign, u"dir/", false, &index, nullptr), kZipNotZipHandle);
    EXPECT_EQ(ZipLastResult(), kZipNotZipHandle);
    EXPECT_EQ(ZipClose(&foreign), kZipNotZipHandle);
    EXPECT_EQ(ZipClose(handle), kZipOk);

    // Sources that are no archive, or no disk file, leave no handle.
    const std::string junk = "this is no zip archive at all";
    // ZipOpen returns only a null pointer on failure, so the reason must be read from
    // ZipLastResult before another call replaces it.
    EXPECT_EQ(ZipOpen(junk.data(), junk.size(), kZipMemory), nullptr);
    EXPECT_EQ(ZipLastResult(), kZipReadWriteFailed);
    EXPECT_EQ(ZipOpen(u"missing.zip", 0, kZipFileName), nullptr);
    EXPECT_EQ(ZipLastResult(), kZipOpenFailed);
    // A pipe is a valid open descriptor but no disk file, which gives it a result code of its own.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    EXPECT_EQ(ZipOpen(&pipeEnds[0], 0, kZipFileHandle), nullptr);
    EXPECT_EQ(ZipLastResult(), kZipNotDiskFile);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    EXPECT_EQ(ZipOpen(bytes.data(), bytes.size(), 4), nullptr);
    EXPECT_EQ(ZipLastResult(), kZipBadArgument);

    CZipReader reader;
    ASSERT_EQ(reader.Open(bytes.data(), bytes.size(), kZipMemory), kZipOk);
    EXPECT_EQ(reader.Open(bytes.data(), bytes.size(), kZipMemory), kZipAlreadyOpen);
    ZIP_ITEM_INFO info;
    // Index -1 asks for the number of items, which arrives in info.index, and leaves the name
    // empty. Other negative numbers have no such meaning, as -2 shows below.
    ASSERT_EQ(reader.GetItem(-1, &info), kZipOk);
    EXPECT_EQ(info.index, 3);
    EXPECT_EQ(info.name[0], '\0');
    EXPECT_EQ(reader.GetItem(3, &info), kZipBadArgument);
    EXPECT_EQ(reader.GetItem(-2, &info), kZipBadArgument);
}

TEST_F(ZipReaderTest, OpensADescriptorFromItsCurrentPositionAndAFileByName)
{
    const auto bytes = MakeZip(kJar);
    const std::string path = m_folder + "/prefixed.bin";
    {
        std::ofstream out(path, std::ios::binary);
        out << "PREFIX--";
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const int fd = ::open(path.c_str(), O_RDONLY);
    // "PREFIX--" is 8 bytes long, so the descriptor now stands on the archive's first byte.
    // Positions inside the archive must be counted from here, not from the start of the file.
    ASSERT_EQ(::lseek(fd, 8, SEEK_SET), 8);
    ZipHandle* handle = ZipOpen(&fd, 0, kZipFileHandle);
    ::close(fd); // the reader works on its own duplicate
    ASSERT_NE(handle, nullptr);
    int index = -1;
    ZIP_ITEM_INFO_W info;
    ASSERT_EQ(ZipFindItem(handle, u"a/b/c.txt", false, &index, &info), kZipOk);
    EXPECT_EQ(std::u16string(info.name), u"a/b/c.txt");
    // Larger than the 19 bytes of the entry and zeroed, so the text ends in a NUL for the
    // comparison. Even though everything fits, the first call returns kZipMoreData; the end is
    // reported only by a later call.
    char buffer[64] = {};
    EXPECT_EQ(ZipExtractItem(handle, index, buffer, sizeof buffer, kZipMemory), kZipMoreData);
    EXPECT_STREQ(buffer, "0123456789abcdefXYZ");
    ZipClose(handle);

    const std::string whole = m_folder + "/whole.zip";
    {
        std::ofstream out(whole, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Widening char by char gives correct UTF-16 as long as the path is plain ASCII.
    const std::u16string wideName(whole.begin(), whole.end());
    handle = ZipOpen(wideName.c_str(), 0, kZipFileName);
    ASSERT_NE(handle, nullptr);
    const std::string into = m_folder + "/into.txt";
    // The test opens this descriptor and closes it itself after the extraction, before the file is
    // read back.
    const int out = ::open(into.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(ZipExtractItem(handle, 1, const_cast<int*>(&out), 0, kZipFileHandle), kZipOk);
    ::close(out);
    EXPECT_EQ(slurp(into), "0123456789abcdefXYZ");
    ZipClose(handle);
}

TEST_F(ZipReaderTest, ExtractsByNameOnlyBelowTheFolderCurrentAtOpen)
{
    // The added directory entry gets index 3. Directory items take their folder from the entry's
    // own name, so it tests that name rather than the destination.
    auto entries = kJar;
    entries.push_back({.name = "../escape/", .data = ""});
    const auto bytes = MakeZip(entries);
    CZipReader reader;
    ASSERT_EQ(reader.Open(bytes.data(), bytes.size(), kZipMemory), kZipOk);
    EXPECT_EQ(reader.RootFolder(), fs::current_path().string() + "/");

    std::u16string nested = u"a/b/c.txt";
    // The test doesn't create a or a/b; extraction has to make the missing folders on the way.
    ASSERT_EQ(reader.Extract(1, nested.data(), 0, kZipFileName), kZipOk);
    EXPECT_EQ(slurp(m_folder + "/a/b/c.txt"), "0123456789abcdefXYZ");
    // A backslash separates folders just as a slash does, so the file lands in x as y.txt.
    std::u16string backslashed = u"x\\y.txt";
    ASSERT_EQ(reader.Extract(1, backslashed.data(), 0, kZipFileName), kZipOk);
    EXPECT_TRUE(fs::is_regular_file(m_folder + "/x/y.txt"));
    // A directory item makes its own folder.
    ASSERT_EQ(reader.Extract(2, nested.data(), 0, kZipFileName), kZipOk);
    EXPECT_TRUE(fs::is_directory(m_folder + "/dir"));

    const fs::path outside = fs::path(m_folder).parent_path();
    fs::create_directories(outside / "elsewhere");
    // The link lies inside the folder but points outside it, so "link/out.txt" looks harmless as
    // text and can be refused only by looking at the disk.
    fs::create_symlink(outside / "elsewhere", m_folder + "/link");
    const std::u16string hostile[] = {u"../out.txt", u"a/../../out.txt", u"/tmp/verdigo-zip-out.txt", u"C:out.txt",
        u"\\out.txt", u"a//b.txt", u"./out.txt", u"bad\x01name.txt", u"link/out.txt", u"link", u"a/b/"};
    // Copied for each round because Extract takes a pointer to non-const data. Item 0 is an
    // ordinary file, so a refusal is due to the destination name.
    for (std::u16string destination : hostile) {
        const std::uint32_t result = reader.Extract(0, destination.data(), 0, kZipFileName);
        EXPECT_NE(result, kZipOk) << std::string(destination.begin(), destination.end());
    }
    EXPECT_FALSE(fs::exists(outside / "out.txt"));
    EXPECT_FALSE(fs::exists("/tmp/verdigo-zip-out.txt"));
    EXPECT_TRUE(fs::is_empty(outside / "elsewhere"));
    // An entry whose own name leaves the folder makes nothing.
    EXPECT_EQ(reader.Extract(3, nested.data(), 0, kZipFileName), kZipBadArgument);
    EXPECT_FALSE(fs::exists(outside / "escape"));
}

TEST_F(ZipReaderTest, TimesAndAttributesOfItems)
{
    // Three different moments, so that swapped fields show up in the comparisons.
    const std::int32_t write = 1'600'000'000, access = 1'600'000'100, create = 1'500'000'000;
    const auto bytes = MakeZip({
        {.name = "write-only", .data = "w", .localExtra = ExtendedTimeExtra(write, {}, {})},
        {.name = "all-three", .data = "a", .localExtra = ExtendedTimeExtra(write, access, create)},
        {.name = "plain", .data = "p", .externalAttributes = 0x81A40000}, // rw-r--r--
        {.name = "flags", .data = "f", .externalAttributes = 0x00000027}, // ro, hidden, system, archive
        {.name = "folder/", .data = "", .externalAttributes = 0x41ED0010},
    });
    CZipReader reader;
    ASSERT_EQ(reader.Open(bytes.data(), bytes.size(), kZipMemory), kZipOk);
    // The high half 0x5A8E splits into year 45 after 1980, month 4 and day 14; the low half 0x6000
    // is hour 12. Items without extended times are expected to show this moment.
    const std::int64_t dos = FileTimeToUnixTime(DosDateTimeToFileTime(0x5A8E6000));
    EXPECT_EQ(dos, 1744632000); // 2025-04-14 12:00:00 UTC
    // Dates a damaged entry may carry: month 0 reads as January, 13 to 15 as
    // December, a day past the month's end runs on into the next.
    for (const auto& [dosDate, unix] : {std::pair<std::uint32_t, std::int64_t>{0x0000, 315532800}, // 1980-01-01
             {0x01A0, 344476800}, // 1980-13-00: 1980-12-01
             {0x025F, 352425600}, // 1981-02-31: 1981-03-03
             {0xF39F, 4165430400}}) { // 2101-12-31
        SCOPED_TRACE(dosDate);
        // The shift puts the date in the high half and leaves the time at midnight. 0x025F is year
        // 1, month 2, day 31; February 1981 has 28 days, so it becomes 3 March. Day 0 reads as day
        // 1.
        EXPECT_EQ(FileTimeToUnixTime(DosDateTimeToFileTime(dosDate << 16)), unix);
    }

    // Item 0 carries only a write time, so its access and creation times fall back to the DOS
    // time. In the attributes, 0x27 comes out as 0xA7 and the folder's 0x10 as 0x90: the low bits
    // are kept and 0x80 is added.
    const struct
    {
        int index;
        std::int64_t write, access, create;
        std::uint32_t attributes;
    } cases[] = {
        {0, write, dos, dos, 0x81},
        {1, write, access, create, 0x81},
        {2, dos, dos, dos, 0x80},
        {3, dos, dos, dos, 0xA7},
        {4, dos, dos, dos, 0x90},
    };
    for (const auto& c : cases) {
        ZIP_ITEM_INFO info;
        ASSERT_EQ(reader.GetItem(c.index, &info), kZipOk);
        EXPECT_EQ(FileTimeToUnixTime(info.lastWrite), c.write) << c.index;
        EXPECT_EQ(FileTimeToUnixTime(info.lastAccess), c.access) << c.index;
        EXPECT_EQ(FileTimeToUnixTime(info.creation), c.create) << c.index;
        EXPECT_EQ(info.attributes, c.attributes) << c.index;
    }
    // Files extracted by name take the item's write time.
    std::u16string to = u"timed.txt";
    // Item 1 has a write time and an access time 100 seconds apart, so mixing them up would be
    // noticed.
    ASSERT_EQ(reader.Extract(1, to.data(), 0, kZipFileName), kZipOk);
    struct stat st
    { };
    ASSERT_EQ(::stat((m_folder + "/timed.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, write);
    EXPECT_EQ(st.st_atime, access);
}

TEST_F(ZipReaderTest, DamagedDataIsAnErrorNotACrash)
{
    // Stored data has no compressed stream to break, so a flipped byte leaves the length intact
    // and shows only in the checksum.
    auto bytes = MakeZip({{.name = "z.txt", .data = std::string(5000, 'z') + "tail", .stored = true}});
    // The stored data begins after the 30-byte local header and the name.
    bytes[30 + 5 + 100] ^= 0xFF;
    CZipReader reader;
    ASSERT_EQ(reader.Open(bytes.data(), bytes.size(), kZipMemory), kZipOk);
    std::u16string to = u"z.txt";
    EXPECT_EQ(reader.Extract(0, to.data(), 0, kZipFileName), kZipReadWriteFailed);
    // Holds all 5004 bytes at once, yet the checksum can be judged only after the last byte, so
    // the loop goes on until a result other than kZipMoreData. The same damage gives a different
    // code here than when extracting to a file.
    std::vector<char> buffer(8192);
    std::uint32_t result = kZipMoreData;
    for (int i = 0; i < 10 && result == kZipMoreData; ++i)
        result = reader.Extract(0, buffer.data(), buffer.size(), kZipMemory);
    EXPECT_EQ(result, kZipInflateError);
    // Cut archives do not open.
    bytes.resize(bytes.size() / 2);
    CZipReader cut;
    // A zip's directory is at its end, so the remaining first half has lost it.
    EXPECT_NE(cut.Open(bytes.data(), bytes.size(), kZipMemory), kZipOk);
}

} // namespace
