/*
 * Checks CFile against the real file system and CMemFile against the same reading, writing and
 * seeking rules. The fixture gives tests a folder and small helpers that write, read and list
 * files without going through CFile, so results are judged independently. Much of the weight is on
 * modeReplace, where the old content must stay in place until Close succeeds. Errors are compared
 * as errno values.
 */
#include "compat/mfc/CFile.h"
#include "compat/mfc/CMemFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class FileTest : public ::testing::Test
{
protected:
    // Creates the folder but does not empty it, so tests that compare listing() need VERDIGO_ROOT
    // to start out without leftover files.
    void SetUp() override
    {
        m_dir = fs::path(std::getenv("VERDIGO_ROOT")) / "files";
        fs::create_directories(m_dir);
    }

    fs::path at(const char* name) const { return m_dir / name; }

    // The temporary stream is destroyed at the end of the statement, so the bytes are in the file
    // before the next line runs.
    static void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

    // A missing file gives an empty string just like an empty one; tests that need the difference
    // ask fs::exists.
    static std::string get(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Names in the folder, so a test sees a temporary file left behind.
    std::string listing() const
    {
        // directory_iterator promises no order, so comparing with a fixed text works only while
        // one file is expected.
        std::string names;
        for (const auto& e : fs::directory_iterator(m_dir))
            names += e.path().filename().string() + ";";
        return names;
    }

    fs::path m_dir;
};

TEST_F(FileTest, OpenModes)
{
    put(at("old"), "abcdef");
    fs::create_directories(at("folder"));
    struct Case
    {
        const char* name;
        UINT flags;
        bool opens;
        int error;
        const char* contentAfter; // of the file opened, after Close
    };
    // modeCreate alone truncates, and modeNoTruncate keeps "abcdef". A folder must give EISDIR
    // even for reading, although a plain POSIX open would accept it. modeReplace without
    // modeCreate is refused as EINVAL, whether reading or writing.
    const Case cases[] = {
        {"old", CFile::modeRead | CFile::typeBinary, true, 0, "abcdef"},
        {"missing", CFile::modeRead, false, ENOENT, nullptr},
        {"missing", CFile::modeWrite, false, ENOENT, nullptr},
        {"new", CFile::modeCreate | CFile::modeWrite, true, 0, ""},
        {"old", CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite, true, 0, ""},
        {"old", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite, true, 0, "abcdef"},
        {"folder", CFile::modeRead, false, EISDIR, nullptr},
        {"folder", CFile::modeCreate | CFile::modeWrite, false, EISDIR, nullptr},
        {"old", 3, false, EINVAL, nullptr},
        {"old", CFile::modeRead | CFile::modeReplace, false, EINVAL, nullptr},
        {"old", CFile::modeWrite | CFile::modeReplace, false, EINVAL, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
        // Restored for each case, because a truncating one before it leaves "old" empty.
        put(at("old"), "abcdef");
        CFile f;
        EXPECT_EQ(c.opens, f.Open(at(c.name), c.flags));
        EXPECT_EQ(c.opens, f.IsOpen());
        EXPECT_EQ(c.error, f.GetError());
        if (c.opens) {
            EXPECT_TRUE(f.Close());
            EXPECT_EQ(c.contentAfter, get(at(c.name)));
        }
    }
    // An object that is already open refuses a second Open with EBUSY, even for the same file and
    // mode.
    CFile twice;
    ASSERT_TRUE(twice.Open(at("old"), CFile::modeRead));
    EXPECT_FALSE(twice.Open(at("old"), CFile::modeRead));
    EXPECT_EQ(EBUSY, twice.GetError());
    CFile none;
    EXPECT_FALSE(none.Open(static_cast<const char16_t*>(nullptr), CFile::modeRead));
    EXPECT_FALSE(none.Open(u"", CFile::modeRead));
}

TEST_F(FileTest, ReadWriteSeekLength)
{
    CFile f;
    ASSERT_TRUE(f.Open(at("data"), CFile::modeCreate | CFile::modeReadWrite));
    ASSERT_TRUE(f.Write("0123456789", 10));
    EXPECT_EQ(10u, f.GetLength());
    EXPECT_EQ(10u, f.GetPosition());
    // The positions build on each other: 4, then 7 after reading three bytes, 5 after going back
    // two, and 8 as two before the end of ten.
    EXPECT_EQ(4, f.Seek(4, CFile::begin));
    char buf[16] = {};
    EXPECT_EQ(3u, f.Read(buf, 3));
    EXPECT_EQ("456", std::string(buf, 3));
    EXPECT_EQ(5, f.Seek(-2, CFile::current));
    EXPECT_EQ(8, f.Seek(-2, CFile::end));
    // A read at the end gives what is there, then nothing.
    EXPECT_EQ(2u, f.Read(buf, sizeof buf));
    EXPECT_EQ(0u, f.Read(buf, sizeof buf));
    // A seek before the start fails and leaves the position.
    EXPECT_EQ(-1, f.Seek(-1, CFile::begin));
    EXPECT_EQ(10u, f.GetPosition());
    // An origin that is none of begin, current and end is refused like a bad offset.
    EXPECT_EQ(-1, f.Seek(0, 7));
    // Cuts the file to "012" while the position is still at 10, so the test seeks before it reads
    // again.
    ASSERT_TRUE(f.SetLength(3));
    EXPECT_EQ(3u, f.SeekToEnd());
    f.SeekToBegin();
    EXPECT_EQ(3u, f.Read(buf, sizeof buf));
    EXPECT_TRUE(f.Flush());
    EXPECT_TRUE(f.Close());
    EXPECT_EQ("012", get(at("data")));
    // A closed file refuses everything and says so.
    EXPECT_EQ(0u, f.Read(buf, 1));
    EXPECT_FALSE(f.Write("x", 1));
    EXPECT_EQ(EBADF, f.GetError());
    EXPECT_EQ(-1, f.Seek(0, CFile::begin));
}

TEST_F(FileTest, ReadOnlyFileRefusesWrites)
{
    put(at("ro"), "abc");
    CFile f;
    ASSERT_TRUE(f.Open(at("ro"), CFile::modeRead));
    EXPECT_FALSE(f.Write("x", 1));
    // Only asks for some error, leaving open which code a refused write gives.
    EXPECT_NE(0, f.GetError());
    f.Close();
    EXPECT_EQ("abc", get(at("ro")));
}

TEST_F(FileTest, Utf16PathNamesTheUtf8File)
{
    // Joining with an empty name adds the trailing separator, so the file name can be appended as
    // plain text. The name holds characters that take two and three bytes in UTF-8, so a
    // conversion that kept only single bytes would fail here.
    const std::u16string name = (m_dir / "").u16string() + u"Kurzmitteilung \u00e4\u20ac.mgf";
    CFile f;
    ASSERT_TRUE(f.Open(name.c_str(), CFile::modeCreate | CFile::modeWrite));
    EXPECT_EQ(name, f.GetFilePath());
    f.Close();
    EXPECT_TRUE(fs::exists(m_dir / fs::path(u8"Kurzmitteilung \u00e4\u20ac.mgf")));
}

TEST_F(FileTest, ReplacingWriteTakesEffectOnlyOnClose)
{
    // With these flags, writes must stay invisible under the target name until Close puts the new
    // content there.
    const UINT replace = CFile::modeCreate | CFile::modeWrite | CFile::modeReplace;
    put(at("store"), "old store");
    ::chmod(at("store").c_str(), 0640);
    {
        CFile f;
        ASSERT_TRUE(f.Open(at("store"), replace));
        ASSERT_TRUE(f.Write("new", 3));
        // Read in the middle of writing: other readers still see the old content.
        EXPECT_EQ("old store", get(at("store")));
        EXPECT_TRUE(f.Close());
    }
    EXPECT_EQ("new", get(at("store")));
    EXPECT_EQ("store;", listing());
    struct stat st
    { };
    ASSERT_EQ(0, ::stat(at("store").c_str(), &st));
    // The 0640 set before must carry over to the new content, which would otherwise get default
    // permissions.
    EXPECT_EQ(0640u, st.st_mode & 07777);

    // Abort and a file dropped without Close both keep the old store and
    // leave nothing behind.
    {
        CFile f;
        ASSERT_TRUE(f.Open(at("store"), replace));
        f.Write("half", 4);
        f.Abort();
    }
    {
        // No Abort and no Close here: the destructor must discard the half-written data by itself.
        CFile f;
        ASSERT_TRUE(f.Open(at("store"), replace));
        f.Write("half", 4);
    }
    EXPECT_EQ("new", get(at("store")));
    EXPECT_EQ("store;", listing());

    // A new store appears whole.
    {
        CFile f;
        ASSERT_TRUE(f.Open(at("fresh"), replace));
        f.Write("x", 1);
        EXPECT_FALSE(fs::exists(at("fresh")));
        EXPECT_TRUE(f.Close());
    }
    EXPECT_EQ("x", get(at("fresh")));
}

TEST_F(FileTest, ReplacingWriteThroughLinkReplacesItsTarget)
{
    put(at("real"), "old");
    // The link's target is relative to its own folder. Putting the new file over the link's path
    // would turn the link into a regular file and leave "real" with the old content.
    fs::create_symlink("real", at("link"));
    CFile f;
    ASSERT_TRUE(f.Open(at("link"), CFile::modeCreate | CFile::modeWrite | CFile::modeReplace));
    f.Write("new", 3);
    ASSERT_TRUE(f.Close());
    EXPECT_TRUE(fs::is_symlink(at("link")));
    EXPECT_EQ("new", get(at("real")));
}

TEST_F(FileTest, ReplacingWriteIntoMissingFolderFails)
{
    CFile f;
    // The missing folder has to show up at Open, before any data is written, not later at Close.
    EXPECT_FALSE(f.Open(m_dir / "nowhere" / "store", CFile::modeCreate | CFile::modeWrite | CFile::modeReplace));
    EXPECT_EQ(ENOENT, f.GetError());
    EXPECT_FALSE(f.IsOpen());
}

TEST_F(FileTest, Status)
{
    put(at("five"), "12345");
    CFileStatus st;
    ASSERT_TRUE(CFile::GetStatus(at("five").u16string().c_str(), st));
    EXPECT_EQ(5u, st.m_size);
    EXPECT_EQ(0x80, st.m_attribute);
    EXPECT_EQ(at("five").u16string(), st.m_szFullName);
    ASSERT_TRUE(CFile::GetStatus(m_dir.u16string().c_str(), st));
    // Only the 0x10 bit is compared for the folder, so other bits may be set, while the plain file
    // above must give exactly 0x80.
    EXPECT_EQ(0x10, st.m_attribute & 0x10);
    EXPECT_FALSE(CFile::GetStatus(at("none").u16string().c_str(), st));
    EXPECT_FALSE(CFile::GetStatus(nullptr, st));
}

TEST(MemFile, ReadsWritesAndSeeksLikeAFile)
{
    CMemFile f("abc", 3);
    char buf[8] = {};
    EXPECT_EQ(2u, f.Read(buf, 2));
    // From position 2 the seek lands on 5, beyond the three bytes held. The write then makes the
    // length 6, with zeros at offsets 3 and 4.
    EXPECT_EQ(5, f.Seek(3, CFile::current));
    ASSERT_TRUE(f.Write("z", 1));
    // Bytes skipped by a seek past the end read as zeros.
    EXPECT_EQ(std::string("abc\0\0z", 6), std::string(f.Bytes().begin(), f.Bytes().end()));
    // Seven back from an end of 6 would be -1, so the seek fails and the position stays at 6,
    // where nothing is left to read.
    EXPECT_EQ(-1, f.Seek(-7, CFile::end));
    EXPECT_EQ(6u, f.GetPosition());
    EXPECT_EQ(0u, f.Read(buf, sizeof buf));
    ASSERT_TRUE(f.SetLength(1));
    f.SeekToBegin();
    EXPECT_EQ(1u, f.Read(buf, sizeof buf));
}

} // namespace
