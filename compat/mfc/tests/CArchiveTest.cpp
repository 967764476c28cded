/*
 * Pins down the byte format and the failure rules of CArchive. The format tests store values
 * through an archive over a CMemFile and compare the bytes as hex text, or load hand-written bytes
 * and compare the values. The failure tests check that a short read, a wrong direction, damaged
 * string data or a refused file write marks the archive as failed, and that Close then reports
 * false where it is asked. The fixture tests run over a real CFile to cover buffering and what the
 * destructor writes.
 */
#include "compat/mfc/CArchive.h"
#include "compat/mfc/CMemFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<BYTE>;

// Writes each byte as two digits and a space, the last one included, so the text is three
// characters per byte. Expected strings need that trailing space, and StringLengthForms divides by
// three to get a byte count.
std::string hex(const Bytes& b)
{
    std::string out;
    // Two digits, the space and the terminating zero fill the four characters exactly.
    char buf[4];
    for (BYTE x : b) {
        std::snprintf(buf, sizeof buf, "%02X ", x);
        out += buf;
    }
    return out;
}

// Runs write against a storing archive and returns what reached the memory file. Close must
// succeed before the bytes are taken, because the archive may still hold data in its buffer until
// then.
Bytes stored(const std::function<void(CArchive&)>& write)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        EXPECT_TRUE(ar.Close());
    }
    return file.Bytes();
}

TEST(Archive, IntegersAreLittleEndianOfFixedWidth)
{
    struct Case
    {
        const char* name;
        std::function<void(CArchive&)> write;
        const char* bytes;
    };
    // The bytes hold the bare value with no type tag, low byte first: short(-2) is 0xFFFE and
    // gives FE FF, and 1.0f is 0x3F800000 and gives 00 00 80 3F. The widths are part of the stored
    // format, so a char stays one byte and an int four.
    const Case cases[] = {
        {"byte", [](CArchive& ar) { ar << BYTE(0x81); }, "81 "},
        {"char", [](CArchive& ar) { ar << 'A'; }, "41 "},
        {"word", [](CArchive& ar) { ar << WORD(0x1234); }, "34 12 "},
        {"short", [](CArchive& ar) { ar << short(-2); }, "FE FF "},
        {"utf16 unit", [](CArchive& ar) { ar << u'\u20AC'; }, "AC 20 "},
        {"dword", [](CArchive& ar) { ar << DWORD(0x12345678); }, "78 56 34 12 "},
        {"int", [](CArchive& ar) { ar << -1; }, "FF FF FF FF "},
        {"64-bit", [](CArchive& ar) { ar << 0x0102030405060708LL; }, "08 07 06 05 04 03 02 01 "},
        {"float", [](CArchive& ar) { ar << 1.0f; }, "00 00 80 3F "},
        {"double", [](CArchive& ar) { ar << -2.0; }, "00 00 00 00 00 00 00 C0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bytes, hex(stored(c.write)));
    }
}

TEST(Archive, LoadsWhatItStored)
{
    const Bytes bytes = stored([](CArchive& ar) {
        ar << BYTE(7) << WORD(0xBEEF) << DWORD(0xCAFEF00D) << -5 << -6LL << 0.25 << 3.5f << u"text";
    });
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    EXPECT_TRUE(ar.IsLoading());
    BYTE b = 0;
    WORD w = 0;
    DWORD d = 0;
    int i = 0;
    long long ll = 0;
    double dbl = 0;
    float f = 0;
    std::u16string s;
    // The extraction order and types must mirror the insertions, since nothing in the data tells
    // them apart. The numbers take 31 bytes and the string 12: a three-byte mark, one length byte
    // and four two-byte units.
    ar >> b >> w >> d >> i >> ll >> dbl >> f >> s;
    EXPECT_FALSE(ar.Failed());
    EXPECT_EQ(7, b);
    EXPECT_EQ(0xBEEF, w);
    EXPECT_EQ(0xCAFEF00Du, d);
    EXPECT_EQ(-5, i);
    EXPECT_EQ(-6, ll);
    EXPECT_EQ(0.25, dbl);
    EXPECT_EQ(3.5f, f);
    EXPECT_EQ(u"text", s);
    // The data is used up: one more read fails the archive.
    ar >> b;
    EXPECT_TRUE(ar.Failed());
}

TEST(Archive, ReadPastTheEndFailsAndGivesZero)
{
    struct Case
    {
        const char* name;
        Bytes data;
        std::function<std::uint64_t(CArchive&)> read;
    };
    // Each target starts at 9, so a result of 0 shows that the failed read overwrote it. Bytes
    // that were there are not handed out in part: 1, 2, 3 read as a DWORD gives 0, not 0x030201.
    const Case cases[] = {
        {"byte of none", {},
            [](CArchive& ar) {
                BYTE v = 9;
                ar >> v;
                return std::uint64_t(v);
            }},
        {"word of one", {0x11},
            [](CArchive& ar) {
                WORD v = 9;
                ar >> v;
                return std::uint64_t(v);
            }},
        {"dword of three", {1, 2, 3},
            [](CArchive& ar) {
                DWORD v = 9;
                ar >> v;
                return std::uint64_t(v);
            }},
        {"int of two", {1, 2},
            [](CArchive& ar) {
                int v = 9;
                ar >> v;
                return std::uint64_t(v);
            }},
        {"64-bit of seven", {1, 2, 3, 4, 5, 6, 7},
            [](CArchive& ar) {
                long long v = 9;
                ar >> v;
                return std::uint64_t(v);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMemFile file(c.data.data(), static_cast<UINT>(c.data.size()));
        CArchive ar(&file, CArchive::load);
        EXPECT_EQ(0u, c.read(ar));
        EXPECT_TRUE(ar.Failed());
        // A failed archive stays failed even where data would remain.
        BYTE more = 5;
        ar >> more;
        EXPECT_EQ(0, more);
        EXPECT_FALSE(ar.Close());
    }
}

TEST(Archive, ReadGivesWhatIsThereAndReadExactDemandsAll)
{
    const BYTE data[] = {1, 2, 3};
    {
        CMemFile file(data, 3);
        CArchive ar(&file, CArchive::load);
        BYTE out[8] = {};
        // Read may come up short without failing the archive: 8 bytes are asked for and 3
        // returned.
        EXPECT_EQ(3u, ar.Read(out, sizeof out));
        EXPECT_FALSE(ar.Failed());
    }
    {
        CMemFile file(data, 3);
        CArchive ar(&file, CArchive::load);
        BYTE out[4] = {9, 9, 9, 9};
        EXPECT_FALSE(ar.ReadExact(out, 4));
        // All four bytes are zeroed, including the three that the file could have supplied.
        EXPECT_EQ(Bytes(4, 0), Bytes(out, out + 4));
        EXPECT_TRUE(ar.Failed());
    }
}

TEST(Archive, DirectionIsEnforced)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        DWORD d = 1;
        ar >> d;
        EXPECT_TRUE(ar.Failed());
    }
    // Checked after the archive is gone, so neither the refused extraction nor the destructor may
    // have written anything.
    EXPECT_TRUE(file.Bytes().empty());
    const BYTE data[] = {1, 2, 3, 4};
    CMemFile in(data, 4);
    CArchive ar(&in, CArchive::load);
    ar << DWORD(5);
    EXPECT_TRUE(ar.Failed());
    EXPECT_EQ(Bytes(data, data + 4), in.Bytes());
    // An archive without a file counts as failed from construction on.
    CArchive none(nullptr, CArchive::load);
    EXPECT_TRUE(none.Failed());
}

TEST(Archive, StringLengthForms)
{
    struct Case
    {
        std::size_t length;
        const char* head; // after the 0xFF 0xFFFE mark
    };
    // Up to 254 units the length is one byte. From 255 it is FF and two bytes, and from 0xFFFE it
    // is FF FF FF and four bytes. 0xFFFE cannot use the two-byte form, because FF FE FF is the
    // mark of a wide string.
    const Case cases[] = {
        {0, "00 "},
        {1, "01 "},
        {254, "FE "},
        {255, "FF FF 00 "},
        {0xFFFD, "FF FD FF "},
        {0xFFFE, "FF FF FF FE FF 00 00 "},
        {0x10001, "FF FF FF 01 00 01 00 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::u16string text(c.length, u'\u00e9');
        const Bytes bytes = stored([&](CArchive& ar) { ar << text; });
        // Ten bytes cover the longest head: three of mark and seven of length.
        const std::string head = hex(Bytes(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 10)));
        EXPECT_EQ(0u, head.rfind(std::string("FF FE FF ") + c.head, 0)) << head;
        // For 255 units the head is 3 + 3 bytes, so with two bytes per unit the whole is 6 + 510 =
        // 516.
        const std::size_t headBytes = 3 + (std::string(c.head).size() / 3);
        ASSERT_EQ(headBytes + 2 * c.length, bytes.size());
        if (c.length > 0) {
            EXPECT_EQ("E9 00 ", hex(Bytes(bytes.end() - 2, bytes.end())));
        }
        CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&file, CArchive::load);
        std::u16string back = u"stale";
        EXPECT_TRUE(ar.ReadString16(back));
        EXPECT_EQ(text, back);
    }
}

TEST(Archive, StringReadAcceptsEightBitAndRefusesDamage)
{
    struct Case
    {
        const char* name;
        Bytes data;
        bool ok;
        std::u16string text;
    };
    // Without the wide mark the length counts bytes of UTF-8, so C3 A9 with length 2 becomes one
    // unit. "units missing" promises 10 units but holds one, and "huge length" promises 0x7FFFFFF0
    // units over two bytes of data. Refused input must leave the text empty instead of "stale" and
    // fail the archive.
    const Case cases[] = {
        {"8-bit", {3, 'a', 'b', 'c'}, true, u"abc"},
        {"8-bit UTF-8", {2, 0xC3, 0xA9}, true, u"\u00e9"},
        {"8-bit word length", {0xFF, 1, 0, 'x'}, true, u"x"},
        {"empty 8-bit", {0}, true, u""},
        {"wide", {0xFF, 0xFE, 0xFF, 1, 0x41, 0}, true, u"A"},
        {"units missing", {0xFF, 0xFE, 0xFF, 10, 0x41, 0}, false, u""},
        {"odd byte", {0xFF, 0xFE, 0xFF, 1, 0x41}, false, u""},
        {"length cut", {0xFF, 0xFE, 0xFF, 0xFF, 0x01}, false, u""},
        {"huge length, little data", {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F, 0x41, 0}, false, u""},
        {"64-bit length", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0}, false, u""},
        {"nothing", {}, false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMemFile file(c.data.data(), static_cast<UINT>(c.data.size()));
        CArchive ar(&file, CArchive::load);
        std::u16string text = u"stale";
        EXPECT_EQ(c.ok, ar.ReadString16(text));
        EXPECT_EQ(c.text, text);
        EXPECT_EQ(!c.ok, ar.Failed());
    }
}

// Gives the tests one file path under VERDIGO_ROOT, which must be set in the environment because
// its value goes straight into a path.
class ArchiveFileTest : public ::testing::Test
{
protected:
    void SetUp() override { m_path = fs::path(std::getenv("VERDIGO_ROOT")) / "archive.bin"; }

    std::string contents() const
    {
        std::ifstream in(m_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_path;
};

TEST_F(ArchiveFileTest, BuffersAcrossItsSizeAndFlushesOnClose)
{
    std::string expected;
    {
        CFile file;
        ASSERT_TRUE(file.Open(m_path, CFile::modeCreate | CFile::modeWrite));
        // With a buffer size of 128, the 400 bytes of DWORDs cross the buffer's end several times,
        // and the 1000-byte block is larger than the buffer itself. The single byte after it shows
        // that order is kept when large and small writes mix.
        CArchive ar(&file, CArchive::store, 128);
        for (int i = 0; i < 100; ++i) {
            ar << DWORD(i);
            expected += std::string{char(i), 0, 0, 0};
        }
        const std::string big(1000, 'z');
        ar.Write(big.data(), static_cast<UINT>(big.size()));
        expected += big;
        ar << BYTE(1);
        expected += '\x01';
        EXPECT_TRUE(ar.Close());
        // The file closes after the archive, which still needs it open to flush.
        file.Close();
    }
    EXPECT_EQ(expected, contents());

    CFile file;
    ASSERT_TRUE(file.Open(m_path, CFile::modeRead));
    CArchive ar(&file, CArchive::load, 128);
    for (int i = 0; i < 100; ++i) {
        DWORD d = 0;
        ar >> d;
        ASSERT_EQ(DWORD(i), d);
    }
    std::string big(1000, 0);
    EXPECT_TRUE(ar.ReadExact(big.data(), 1000));
    EXPECT_EQ(std::string(1000, 'z'), big);
    BYTE last = 0;
    ar >> last;
    EXPECT_EQ(1, last);
    EXPECT_FALSE(ar.Failed());
}

TEST_F(ArchiveFileTest, DestructorFlushesUnlessAbortedOrTold)
{
    struct Case
    {
        const char* name;
        UINT mode;
        bool abort;
        std::string expected;
    };
    const Case cases[] = {
        {"destructor", CArchive::store, false, "\x05"},
        {"aborted", CArchive::store, true, ""},
        {"no flush on delete", CArchive::store | CArchive::bNoFlushOnDelete, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFile file;
        // modeCreate empties the file, so a byte left by the case before cannot satisfy this one.
        ASSERT_TRUE(file.Open(m_path, CFile::modeCreate | CFile::modeWrite));
        {
            // The block ends the archive's life while the file is still open; the destructor alone
            // decides whether the 5 is written.
            CArchive ar(&file, c.mode);
            ar << BYTE(5);
            if (c.abort)
                ar.Abort();
        }
        file.Close();
        EXPECT_EQ(c.expected, contents());
    }
}

TEST_F(ArchiveFileTest, FailedFileWriteFailsTheArchive)
{
    CFile file;
    ASSERT_TRUE(file.Open(m_path, CFile::modeCreate | CFile::modeWrite));
    file.Close();
    // Reopened for reading only, so the file refuses what the storing archive passes on. The
    // failure must show at Flush at the latest and still be there at Close.
    ASSERT_TRUE(file.Open(m_path, CFile::modeRead));
    CArchive ar(&file, CArchive::store);
    ar << DWORD(1);
    EXPECT_FALSE(ar.Flush());
    EXPECT_TRUE(ar.Failed());
    EXPECT_FALSE(ar.Close());
}

} // namespace
