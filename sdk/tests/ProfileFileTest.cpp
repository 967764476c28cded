#include "sdk/ProfileFile.h"

#include "compat/testing/FileSizeLimit.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "sdk/tests/QueueTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

// The bytes of a written profile: the mark, then the text as UTF-16LE.
std::string profileBytes(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
    return bytes;
}

std::u16string u16(const fs::path& path)
{
    std::string text = path.string();
    return std::u16string(text.begin(), text.end());
}

std::u16string text(const CxString& value)
{
    return std::u16string(static_cast<const char16_t*>(value), std::size_t(value.GetLength()));
}

class ProfileFile : public testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = *compat::suiteRoot() / "profiles";
        fs::create_directories(m_folder);
        m_file = m_folder / "settings.ini";
    }

    std::u16string path() const { return u16(m_file); }

    fs::path m_folder;
    fs::path m_file;
};

} // namespace

TEST_F(ProfileFile, WritesTheExactBytes)
{
    DWORD h = WR_BEGIN(path().c_str(), true);
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(WR_STRING(u"A", u"k", u"x", h));
    EXPECT_TRUE(WR_INT(u"B", u"n", -42, h));
    EXPECT_TRUE(WR_FLOAT(u"B", u"f", 2.5, h));
    EXPECT_TRUE(WR_STRING(u"A", u"lines", u"one\r\ntwo\rthree\n", h));
    EXPECT_TRUE(WR_STRING(u"A", u"k", u"y", h)); // replaces, keeps its place
    EXPECT_TRUE(WR_STRING(u" C ", u"empty", nullptr, h));
    EXPECT_TRUE(WR_END(h));
    EXPECT_EQ(readBytes(m_file),
        profileBytes(u"[A]\r\nk=y\r\nlines=one\a\\n\atwo\rthree\n\r\n"
                     u"[B]\r\nn=-42\r\nf=2.500000\r\n"
                     u"[C]\r\nempty=\r\n"));

    // Without find-or-add every write is a line of its own.
    h = WR_BEGIN(path().c_str(), false);
    WR_INT(u"S", u"k", 1, h);
    WR_INT(u"S", u"k", 2, h);
    ASSERT_TRUE(WR_END(h));
    EXPECT_EQ(readBytes(m_file), profileBytes(u"[S]\r\nk=1\r\nk=2\r\n"));

    // An ended profile with nothing in it replaces the file with the mark alone.
    h = WR_BEGIN(path().c_str(), true);
    ASSERT_TRUE(WR_END(h));
    EXPECT_EQ(readBytes(m_file), "\xFF\xFE");
    EXPECT_FALSE(WR_END(h));
}

TEST_F(ProfileFile, TextsRoundTripThroughTheFile)
{
    const std::u16string texts[] = {u"", u"plain", u"two\r\nlines", u"\r\n\r\n", u"lone\rcr", u"lone\nlf",
        u"  spaced  ", u"a=b=c", u"Ärger ☺ 𝄞", u"bell\aonly"};
    DWORD h = WR_BEGIN(path().c_str(), true);
    for (std::size_t i = 0; i < std::size(texts); ++i)
        WR_STRING(u"T", (u"k" + std::u16string(1, char16_t(u'a' + i))).c_str(), texts[i].c_str(), h);
    ASSERT_TRUE(WR_END(h));

    h = RD_BEGIN(path().c_str(), true);
    ASSERT_NE(h, 0u);
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(i);
        std::u16string key = u"k" + std::u16string(1, char16_t(u'a' + i));
        // Lone CR or LF end a line in the file, so only CR LF pairs survive.
        std::u16string read = text(RD_STRING(u"T", key.c_str(), u"missing", h, false));
        if (texts[i].find_first_of(u"\r\n") != std::u16string::npos && texts[i].find(u"\r\n") == std::u16string::npos)
            EXPECT_NE(read, texts[i]);
        else if (texts[i] == u"  spaced  ")
            EXPECT_EQ(read, u"  spaced"); // a line loses its trailing spaces
        else
            EXPECT_EQ(read, texts[i]);
    }
    EXPECT_TRUE(RD_END(h));
}

TEST_F(ProfileFile, ReadsEightBitAndSixteenBitFiles)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const std::string body = "; comment\r\n"
                             "   ; indented comment\n"
                             "top=before any section\n"
                             "\n"
                             "[ S ]\r\n"
                             "  key = value  \r"
                             "no equals sign\n"
                             "[S]\n"
                             "n=  42abc\n"
                             "big=99999999999\n"
                             "neg=-17\n"
                             "f=3.25\n"
                             "[Empty]";
    std::string wide = "\xFF\xFE";
    for (char c : body) {
        wide.push_back(c);
        wide.push_back(0);
    }
    const Case cases[] = {{"utf-8", body}, {"utf-16", wide}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(m_file, c.bytes);
        DWORD h = RD_BEGIN(path().c_str(), false);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(text(RD_STRING(u"S", u"key", u"", h, false)), u" value");
        EXPECT_EQ(text(RD_STRING(u"S ", u" key", u"", h, true)), u"value");
        EXPECT_EQ(text(RD_STRING(u"", u"top", u"", h, false)), u"before any section");
        EXPECT_EQ(text(RD_STRING(u"S", u"no equals sign", u"-", h, false)), u"-");
        EXPECT_EQ(RD_INT(u"S", u"n", 0, h), 42u);
        EXPECT_EQ(RD_INT(u"S", u"big", 0, h), 2147483647u);
        EXPECT_EQ(int(RD_INT(u"S", u"neg", 0, h)), -17);
        EXPECT_EQ(RD_INT(u"S", u"key", 5, h), 0u);
        EXPECT_DOUBLE_EQ(RD_FLOAT(u"S", u"f", 0, h), 3.25);
        EXPECT_EQ(RD_INT(u"Empty", u"x", 9, h), 9u);
        EXPECT_EQ(text(RD_STRING(u"S", u"missing", u"  kept  ", h, true)), u"  kept  ");
        EXPECT_TRUE(RD_END(h));
    }
}

TEST_F(ProfileFile, WholeSectionsKeepEveryLineInFileOrder)
{
    writeBytes(m_file,
        "\xEF\xBB\xBF[Sort]\n"
        "b = 2\n"
        "bare line\n"
        "a=1=x\n"
        "b=3\n"
        "[Other]\n"
        "c=4\n");
    DWORD h = RD_BEGIN(path().c_str(), false);
    ASSERT_NE(h, 0u);
    const std::vector<ProfileLine> lines = RD_LINES(u"Sort", h);
    ASSERT_EQ(lines.size(), 4u);
    const ProfileLine expected[]
        = {{u"b", u" 2", true}, {u"bare line", u"", false}, {u"a", u"1=x", true}, {u"b", u"3", true}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].name, expected[i].name);
        EXPECT_EQ(lines[i].text, expected[i].text);
        EXPECT_EQ(lines[i].hasValue, expected[i].hasValue);
    }
    // A line without '=' is no key, and the mark no part of the first section's name.
    EXPECT_EQ(RD_KEYS(u"Sort", h), (std::vector<std::u16string>{u"b", u"a", u"b"}));
    EXPECT_EQ(text(RD_STRING(u"Sort", u"bare line", u"-", h, false)), u"-");
    EXPECT_TRUE(RD_LINES(u"Missing", h).empty());
    EXPECT_TRUE(RD_END(h));
}

TEST_F(ProfileFile, RepeatedKeys)
{
    writeBytes(m_file, "[S]\nk=1\nk=2\n");
    DWORD h = RD_BEGIN(path().c_str(), true);
    EXPECT_EQ(RD_INT(u"S", u"k", 0, h), 2u);
    RD_END(h);

    // Without find-or-add each line is an entry; reads walk on through them.
    h = RD_BEGIN(path().c_str(), false);
    EXPECT_EQ(RD_INT(u"S", u"k", 0, h), 1u);
    EXPECT_EQ(RD_INT(u"S", u"k", 0, h), 2u);
    EXPECT_EQ(RD_INT(u"S", u"k", 0, h), 1u);
    RD_END(h);
}

// The index of keys finds what the walk from the cursor found: the same
// one of several equal keys, turning the walk round when the key lay more
// than half the section away.
TEST_F(ProfileFile, RepeatedKeysAmongOthersAreFoundInTheWalksOrder)
{
    writeBytes(m_file, "[S]\nk=1\na=x\nk=2\nb=y\nk=3\n");
    DWORD h = RD_BEGIN(path().c_str(), false);
    ASSERT_NE(h, 0u);
    const std::pair<const char16_t*, const char16_t*> reads[]
        = {{u"a", u"x"}, {u"k", u"2"}, {u"a", u"x"}, {u"k", u"1"}, {u"k", u"3"}, {u"k", u"2"}, {u"b", u"y"}};
    for (const auto& [key, value] : reads)
        EXPECT_EQ(text(RD_STRING(u"S", key, u"", h, false)), value) << std::string(key, key + 1);
    RD_END(h);
}

// Reading a section or a key the file does not hold adds nothing and looks
// at no entry; a key that is there is found at once wherever it stands.
TEST_F(ProfileFile, ReadsOfWhatTheFileLacksAddNothingAndCostNothing)
{
    std::string body = "[S]\n";
    for (int i = 0; i < 2000; ++i)
        body += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    body += "[T]\n";
    writeBytes(m_file, body);
    DWORD h = RD_BEGIN(path().c_str(), true);
    ASSERT_NE(h, 0u);
    const std::vector<std::u16string> sections{u"S", u"T"};
    EXPECT_EQ(RD_SECTIONS(h), sections);
    ASSERT_EQ(RD_KEYS(u"S", h).size(), 2000u);
    EXPECT_EQ(RD_KEYS(u"S", h)[1999], u"k1999");
    EXPECT_TRUE(RD_KEYS(u"T", h).empty());
    EXPECT_TRUE(RD_KEYS(u"absent", h).empty());

    for (int i = 0; i < 2000; ++i) {
        const std::u16string missing = u"S_" + compat::utf8ToUtf16(std::to_string(i));
        EXPECT_EQ(RD_INT(missing.c_str(), u"node_type", 1, h), 1u);
        EXPECT_EQ(RD_INT(u"S", (u"item_" + missing).c_str(), 7, h), 7u);
    }
    EXPECT_EQ(RD_SECTIONS(h), sections);
    EXPECT_EQ(RD_EXAMINED(h), 0u);

    // Backwards, against the file's order.
    for (int i = 1999; i >= 0; --i) {
        const std::u16string key = u"k" + compat::utf8ToUtf16(std::to_string(i));
        ASSERT_EQ(RD_INT(u"S", key.c_str(), -1, h), unsigned(i));
    }
    EXPECT_EQ(RD_EXAMINED(h), 2000u);
    EXPECT_TRUE(RD_END(h));
    EXPECT_TRUE(RD_SECTIONS(h).empty());
}

TEST_F(ProfileFile, HandlesAreSharedPerPathAndEndOnce)
{
    writeBytes(m_file, "[S]\nk=v\n");
    DWORD first = RD_BEGIN(path().c_str(), true);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(RD_BEGIN((u"  " + path() + u" ").c_str(), true), first);
    DWORD writer = WR_BEGIN(path().c_str(), true);
    EXPECT_NE(writer, first);
    EXPECT_EQ(WR_BEGIN(path().c_str(), true), writer);
    EXPECT_TRUE(RD_END(first));
    EXPECT_FALSE(RD_END(first));
    EXPECT_EQ(text(RD_STRING(u"S", u"k", u"gone", first, false)), u"gone");
    EXPECT_FALSE(WR_STRING(u"S", u"k", u"v", first));
    EXPECT_TRUE(WR_END(writer));

    EXPECT_EQ(RD_BEGIN(u16(m_folder / "absent.ini").c_str(), true), 0u);
    EXPECT_EQ(RD_BEGIN(u16(m_folder).c_str(), true), 0u);
    EXPECT_EQ(RD_INT(u"S", u"k", 3, 0), 3u);
    EXPECT_FALSE(WR_INT(u"S", u"k", 3, 0));
    EXPECT_FALSE(WR_END(0));
}

TEST_F(ProfileFile, ReadIfExistsNeverCutsTheFileShort)
{
    const std::string original = "[S]\nk=v\n";
    writeBytes(m_file, original);
    DWORD h = WR_BEGIN_RDIFEXIST(path().c_str(), true);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(text(RD_STRING(u"S", u"k", u"", h, false)), u"v");
    EXPECT_FALSE(WR_STRING(u"S", u"k", u"new", h));
    EXPECT_FALSE(WR_END(h));
    EXPECT_EQ(readBytes(m_file), original);
    EXPECT_TRUE(RD_END(h));

    fs::path absent = m_folder / "new.ini";
    h = WR_BEGIN_RDIFEXIST(u16(absent).c_str(), true);
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(WR_INT(u"S", u"n", 1, h));
    EXPECT_TRUE(WR_END(h));
    EXPECT_EQ(readBytes(absent), profileBytes(u"[S]\r\nn=1\r\n"));
}

TEST_F(ProfileFile, FailedWriteKeepsTheOldFile)
{
    const std::string original = profileBytes(u"[Old]\r\nkeep=") + std::string(200, 'k');
    writeBytes(m_file, original);

    // A name as long as a file name may be still gets its temporary file.
    const fs::path longName = m_folder / (std::string(250, 'n') + ".ini");
    DWORD h = WR_BEGIN(u16(longName).c_str(), true);
    WR_INT(u"S", u"n", 1, h);
    EXPECT_TRUE(WR_END(h));
    fs::remove(longName);

    // A folder that does not exist: nothing can be created.
    h = WR_BEGIN(u16(m_folder / "no-such-folder" / "x.ini").c_str(), true);
    WR_INT(u"S", u"n", 1, h);
    EXPECT_FALSE(WR_END(h));
    EXPECT_FALSE(WR_END(h)); // the handle was freed all the same

    // A write that fails part-way: the file size limit stops the new file
    // after 64 bytes, well short of both the old and the new content.
    h = WR_BEGIN(path().c_str(), true);
    WR_STRING(u"New", u"text", std::u16string(500, u'n').c_str(), h);
    BOOL written = TRUE;
    {
        verdigo::test::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.active());
        written = WR_END(h);
    }

    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(m_file), original);
    for (const auto& entry : fs::directory_iterator(m_folder))
        EXPECT_EQ(entry.path().filename(), "settings.ini") << "left behind: " << entry.path();
}

TEST_F(ProfileFile, WriteKilledHalfWayKeepsTheOldFile)
{
    const std::string original = profileBytes(u"[Old]\r\nkeep=" + std::u16string(150, u'k') + u"\r\n");
    writeBytes(m_file, original);

    // The peer writes a profile of about 900 KB and is stopped 64 KB into it.
    verdigo::test::Peer writer({"profile", m_file.string(), "65536"});
    ASSERT_TRUE(writer.started());
    ASSERT_EQ(writer.readLine(), "mid-write");
    std::vector<fs::path> halfDone;
    for (const auto& entry : fs::directory_iterator(m_folder))
        if (entry.path() != m_file)
            halfDone.push_back(entry.path());
    ASSERT_EQ(halfDone.size(), 1u) << "the new file is being written beside the old one";
    EXPECT_EQ(fs::file_size(halfDone[0]), 65536u);
    writer.kill(SIGKILL);
    EXPECT_EQ(writer.wait(), 128 + SIGKILL);

    EXPECT_EQ(readBytes(m_file), original);
    DWORD h = RD_BEGIN(path().c_str(), true);
    EXPECT_EQ(text(RD_STRING(u"Old", u"keep", u"", h, false)), std::u16string(150, u'k'));
    RD_END(h);

    // What the killed writer left does not stand in the way of the next write.
    h = WR_BEGIN(path().c_str(), true);
    WR_INT(u"New", u"n", 7, h);
    EXPECT_TRUE(WR_END(h));
    EXPECT_EQ(readBytes(m_file), profileBytes(u"[New]\r\nn=7\r\n"));
    fs::remove(halfDone[0]);
}
