#include "media/Kantora/CMP3Toolbox.h"
#include "media/Kantora/Mp3Property.h"
#include "media/Kantora/tests/Mp3Fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace kantora::test;

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// A 128-byte ID3v1 tag.
Bytes v1Tag(const std::string& title, const std::string& year, std::uint8_t genre)
{
    Bytes tag(128, 0);
    std::memcpy(tag.data(), "TAG", 3);
    std::memcpy(tag.data() + 3, title.data(), std::min<std::size_t>(title.size(), 30));
    std::memcpy(tag.data() + 93, year.data(), std::min<std::size_t>(year.size(), 4));
    tag[127] = genre;
    return tag;
}

// One ID3v2.3 frame.
Bytes v2Frame(const char* id, const Bytes& data)
{
    Bytes out = text(id);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(data.size() >> shift));
    out.insert(out.end(), {0, 0});
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes textFrame(const char* id, const std::string& value)
{
    return v2Frame(id, concat({Bytes{0}, text(value)}));
}

Bytes v2Tag(std::initializer_list<Bytes> frameList)
{
    const Bytes body = concat(frameList);
    Bytes out = text("ID3");
    out.insert(out.end(), {3, 0, 0});
    for (int shift = 21; shift >= 0; shift -= 7)
        out.push_back(static_cast<std::uint8_t>((body.size() >> shift) & 0x7F));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bool contains(const Bytes& haystack, const Bytes& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST(TagTest, GenreRules)
{
    const struct
    {
        const char* name;
        Bytes file;
        int genre;
        std::string genreText;
        std::string fromIndex;
    } cases[] = {
        {"ID3v1 only", concat({frames(20), v1Tag("One", "1999", 13)}), 13, "", "Pop"},
        {"ID3v2 text only", concat({v2Tag({textFrame("TCON", "Rock")}), frames(20)}), -1, "Rock", ""},
        {"both, code and text", concat({v2Tag({textFrame("TCON", "(17)Rock")}), frames(20), v1Tag("", "", 17)}), 17,
            "Rock", "Rock"},
        {"the list's index 141 keeps its trailing space", concat({frames(20), v1Tag("", "", 141)}), 141, "",
            "Christian Rock "},
        {"an index beyond the list names nothing", concat({frames(20), v1Tag("", "", 148)}), 148, "", ""},
        {"no tag", frames(20), -1, "", ""},
    };
    const auto path = workFolder() / "song.mp3";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.file);
        CMp3InfoAcquirer acquirer(path.c_str());
        Mp3Property property;
        ASSERT_TRUE(acquirer.GetProperty(&property));
        EXPECT_EQ(property.nGenre, c.genre);
        EXPECT_EQ(property.strGenre, c.genreText);
        EXPECT_STREQ(property.GetGenreString(true), c.fromIndex.c_str());
        EXPECT_STREQ(property.GetGenreString(false), c.genreText.c_str());
    }
}

TEST(TagTest, HeaderAndTexts)
{
    const auto folder = workFolder();
    const auto path = folder / "song.mp3";
    // Lyrics3 version 2 sits between the audio and the ID3v1 tag.
    writeFile(path,
        concat({v2Tag({textFrame("TIT2", "Title 2"), textFrame("TPE1", "Artist"), textFrame("TYER", "2004"),
                    v2Frame("COMM", concat({Bytes{0}, text("eng"), Bytes{0}, text("a comment")}))}),
            frames(100), text("LYRICSBEGIN000011LYRICS200"), v1Tag("Title 1", "1999", 255)}));
    CMp3InfoAcquirer acquirer(path.c_str());
    Mp3Property p;
    ASSERT_TRUE(acquirer.GetProperty(&p));
    EXPECT_TRUE(p.bID3v1);
    EXPECT_TRUE(p.bID3v2);
    EXPECT_TRUE(p.bLyrics3);
    EXPECT_TRUE(p.HasTags());
    EXPECT_EQ(p.strTitle, "Title 2"); // the ID3v2 frame comes first
    EXPECT_EQ(p.strArtist, "Artist");
    EXPECT_EQ(p.strAlbum, "");
    EXPECT_EQ(p.strYear, "2004");
    EXPECT_EQ(p.strComment, "a comment");
    // 128 kbit/s MPEG-1 Layer III, joint stereo, 417-byte frames, 2.6 s.
    EXPECT_EQ(p.nLayer, 1);
    EXPECT_EQ(p.nVersion, 3);
    EXPECT_EQ(p.nBitRate, 128000);
    EXPECT_EQ(p.nChannelMode, 1);
    EXPECT_EQ(p.nVbrBitRate, 0);
    EXPECT_EQ(p.nFrequency, 44100);
    EXPECT_EQ(p.nFrameSize, 417);
    EXPECT_EQ(p.nFrames, 100);
    EXPECT_EQ(p.nDuration, 2000); // whole seconds
    EXPECT_FALSE(p.bCopyright);

    // Without frames the header stays unset, and the toolbox measures nothing either.
    writeFile(folder / "none.mp3", concat({v2Tag({textFrame("TIT2", "x")}), Bytes(300, 0x11)}));
    CMP3Toolbox toolbox((folder / "none.mp3").c_str());
    ASSERT_TRUE(toolbox.GetProperty(&p));
    EXPECT_EQ(p.strTitle, "x");
    EXPECT_EQ(p.nLayer, -1);
    EXPECT_EQ(p.nDuration, 0);

    // No file, no record.
    CMp3InfoAcquirer empty;
    EXPECT_FALSE(empty.GetProperty(&p));
    EXPECT_FALSE(acquirer.GetProperty(nullptr));
    // A file that cannot be read gives an unset record.
    CMp3InfoAcquirer missing((folder / "missing.mp3").c_str());
    ASSERT_TRUE(missing.GetProperty(&p));
    EXPECT_EQ(p.nBitRate, -1);
    EXPECT_EQ(p.nGenre, -1);
    EXPECT_FALSE(p.HasTags());
}

TEST(TagTest, WritingKeepsTheFramesItDoesNotChange)
{
    const auto folder = workFolder();
    const auto path = folder / "song.mp3";
    const Bytes cover = concat({text("image/png"), Bytes{0, 3, 0}, text("PNGDATA-0123456789")});
    const Bytes lyrics = concat({Bytes{0}, text("eng"), Bytes{0}, text("la la la")});
    const Bytes audio = frames(100);
    writeFile(path,
        concat({v2Tag({textFrame("TIT2", "Old"), textFrame("TCON", "Jazz"), v2Frame("APIC", concat({Bytes{0}, cover})),
                    v2Frame("USLT", lyrics),
                    v2Frame("COMM", concat({Bytes{0}, text("eng"), Bytes{0}, text("old comment")}))}),
            audio}));

    BasicID3Tags tags;
    tags.strTitle = "New title";
    tags.strAlbum = "Album";
    tags.strArtist = "Artist";
    tags.strYear = "2011";
    tags.strComment = "new comment";
    CMp3InfoAcquirer acquirer(path.c_str());
    ASSERT_TRUE(acquirer.SetID3Tags(tags));

    Mp3Property p;
    ASSERT_TRUE(acquirer.GetProperty(&p));
    EXPECT_TRUE(p.bID3v1);
    EXPECT_TRUE(p.bID3v2);
    EXPECT_EQ(p.strTitle, "New title");
    EXPECT_EQ(p.strAlbum, "Album");
    EXPECT_EQ(p.strArtist, "Artist");
    EXPECT_EQ(p.strYear, "2011");
    EXPECT_EQ(p.strComment, "new comment");
    EXPECT_EQ(p.strGenre, "Jazz");
    const Bytes written = readFile(path);
    EXPECT_TRUE(contains(written, cover));
    EXPECT_TRUE(contains(written, lyrics));
    EXPECT_TRUE(contains(written, audio));
    EXPECT_FALSE(contains(written, text("old comment")));

    // A file that cannot be written is reported, and nothing is set without a file.
    CMp3InfoAcquirer missing((folder / "no-such-folder" / "x.mp3").c_str());
    EXPECT_FALSE(missing.SetID3Tags(tags));
    CMp3InfoAcquirer folderPath(folder.c_str());
    EXPECT_FALSE(folderPath.SetID3Tags(tags));
    CMp3InfoAcquirer none;
    EXPECT_FALSE(none.SetID3Tags(tags));
}

} // namespace
