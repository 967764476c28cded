/*
 * Checks how the tags of MP3 files are read, written and refused, on songs built byte by byte.
 * Texts become frames, frames become a tag, and the tag is joined with audio and written to disk
 * before the reader or writer under test opens it, so the expected values follow from the bytes
 * put in. The genre and picture tables reuse one path for their cases, so each case must write its
 * file before reading it. Refusals are tested as closely as successes: bad input must fail without
 * hanging or changing a song.
 */
#include "media/Kantora/CMP3Toolbox.h"
#include "media/Kantora/Id3Tag.h"
#include "media/Kantora/Mp3Property.h"
#include "media/Kantora/TagParts.h"
#include "media/Kantora/tests/Mp3Fixture.h"

#include "compat/testing/ProcessTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace kantora::test;

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// A 128-byte ID3v1 tag.
Bytes v1Tag(const std::string& title, const std::string& year, std::uint8_t genre)
{
    // Fields that are not given stay zero, which readers take as empty.
    Bytes tag(128, 0);
    std::memcpy(tag.data(), "TAG", 3);
    // The title has bytes 3 to 32 and the year bytes 93 to 96; longer texts are cut so that they
    // cannot run into the next field. "One" fills bytes 3 to 5 and leaves zeros after it.
    std::memcpy(tag.data() + 3, title.data(), std::min<std::size_t>(title.size(), 30));
    std::memcpy(tag.data() + 93, year.data(), std::min<std::size_t>(year.size(), 4));
    tag[127] = genre;
    return tag;
}

// One ID3v2.3 frame.
Bytes v2Frame(const char* id, const Bytes& data)
{
    Bytes out = text(id);
    // A version 2.3 frame size is a plain big-endian number of 8 bits a byte, unlike the tag size
    // in v2Tag: 300 is 00 00 01 2C here and 00 00 02 2C there. It counts the data alone, not the
    // 10-byte frame header.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(data.size() >> shift));
    out.insert(out.end(), {0, 0});
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes textFrame(const char* id, const std::string& value)
{
    // The leading 0 is the encoding byte, for Latin-1, and counts as data: "Rock" gives 5 bytes of
    // data and a frame of 15.
    return v2Frame(id, concat({Bytes{0}, text(value)}));
}

Bytes v2Tag(std::initializer_list<Bytes> frameList)
{
    const Bytes body = concat(frameList);
    Bytes out = text("ID3");
    // Version 2.3, revision 0, no flags.
    out.insert(out.end(), {3, 0, 0});
    // Each size byte carries 7 bits and keeps its top bit clear, so the size cannot look like an
    // MPEG sync. Four bytes hold at most 268435455, and the 10-byte tag header is not counted.
    for (int shift = 21; shift >= 0; shift -= 7)
        out.push_back(static_cast<std::uint8_t>((body.size() >> shift) & 0x7F));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bool contains(const Bytes& haystack, const Bytes& needle)
{
    // An empty needle is found in any haystack that has bytes, so a check is only worth something
    // with a needle that is not empty.
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST(TagTest, GenreRules)
{
    const struct
    {
        const char* name;
        Bytes file;
        // The ID3v1 genre byte, or -1 when the file has no ID3v1 tag, even if an ID3v2 text names
        // a genre.
        int genre;
        std::string genreText;
        // What looking the number up in the genre list gives; it is empty for -1 and for 148,
        // while genreText holds the ID3v2 text alone.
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

// TagLib comes with the tag library, loaded by the first tag read: the
// toolbox itself, and so every module that links it, does not bring it in.
// Every other case here reads and writes through that library.
TEST(TagTest, TagLibComesOnlyWithTheTagLibrary)
{
    // rfind with position 0 matches only at the start of a name, and the dot is part of the
    // prefix: "libtag.so" counts, "libtag_c.so" does not.
    const auto containsTagLib = [](const std::vector<std::string>& names) {
        return std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind("libtag.", 0) == 0; });
    };
    const std::vector<std::string> toolbox = verdigo::test::librariesNeededBy("libKantora.so");
    // An empty list would let the next check pass without having looked at anything.
    ASSERT_FALSE(toolbox.empty());
    EXPECT_FALSE(containsTagLib(toolbox));

    const auto path = workFolder() / "loads.mp3";
    writeFile(path, concat({v2Tag({textFrame("TIT2", "Loaded")}), frames(4)}));
    ID3Data tag;
    // This read has to come before the check that the tag library is loaded, because the first
    // read is what loads it.
    ASSERT_TRUE(CID3().GetTag(path.c_str(), tag));
    EXPECT_EQ(tag.strTitle, "Loaded");
    EXPECT_TRUE(verdigo::test::libraryLoaded("libKantoraTags.so"));
    EXPECT_TRUE(containsTagLib(verdigo::test::librariesNeededBy("libKantoraTags.so")));
    // Starting from a text that is not empty shows that a successful call clears it.
    std::string why = "not asked";
    kantora::TagParts* parts = kantora::tagParts(&why);
    ASSERT_NE(parts, nullptr) << why;
    EXPECT_EQ(why, "");
    // Loaded once a run.
    EXPECT_EQ(kantora::tagParts(), parts);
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
    // The file carries both kinds of tag with different titles and years, so the values below show
    // which tag wins.
    CMp3InfoAcquirer acquirer(path.c_str());
    Mp3Property p;
    ASSERT_TRUE(acquirer.GetProperty(&p));
    EXPECT_TRUE(p.bID3v1);
    EXPECT_TRUE(p.bID3v2);
    // The six digits in the Lyrics3 block give the size of what precedes them: 11 bytes, just the
    // word LYRICSBEGIN with no fields after it.
    EXPECT_TRUE(p.bLyrics3);
    EXPECT_TRUE(p.HasTags());
    EXPECT_EQ(p.strTitle, "Title 2"); // the ID3v2 frame comes first
    EXPECT_EQ(p.strArtist, "Artist");
    EXPECT_EQ(p.strAlbum, "");
    // The year also comes from the ID3v2 frame, not the 1999 of the ID3v1 tag.
    EXPECT_EQ(p.strYear, "2004");
    EXPECT_EQ(p.strComment, "a comment");
    // 128 kbit/s MPEG-1 Layer III, joint stereo, 417-byte frames, 2.6 s.
    EXPECT_EQ(p.nLayer, 1);
    // Layer, version and channel mode are the raw codes of the frame header: layer 1 is Layer III
    // and version 3 is MPEG-1.
    EXPECT_EQ(p.nVersion, 3);
    EXPECT_EQ(p.nBitRate, 128000);
    EXPECT_EQ(p.nChannelMode, 1);
    EXPECT_EQ(p.nVbrBitRate, 0);
    EXPECT_EQ(p.nFrequency, 44100);
    // 144 * 128000 / 44100 is 417.96, cut to whole bytes; a padded frame would have one more.
    EXPECT_EQ(p.nFrameSize, 417);
    EXPECT_EQ(p.nFrames, 100);
    // 100 frames of 1152 samples at 44100 Hz last 2612 ms, which is cut to 2000.
    EXPECT_EQ(p.nDuration, 2000); // whole seconds
    EXPECT_FALSE(p.bCopyright);

    // Without frames the header stays unset, and the toolbox measures nothing either.
    writeFile(folder / "none.mp3", concat({v2Tag({textFrame("TIT2", "x")}), Bytes(300, 0x11)}));
    CMP3Toolbox toolbox((folder / "none.mp3").c_str());
    // The record still holds the first song's values, so the -1 and 0 below also show that a read
    // resets what it does not find.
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
    // The result is true even though there is no such file: it does not tell whether a song was
    // read. Callers have to look at the fields, which stay at -1.
    ASSERT_TRUE(missing.GetProperty(&p));
    EXPECT_EQ(p.nBitRate, -1);
    EXPECT_EQ(p.nGenre, -1);
    EXPECT_FALSE(p.HasTags());
}

TEST(TagTest, WritingKeepsTheFramesItDoesNotChange)
{
    const auto folder = workFolder();
    const auto path = folder / "song.mp3";
    // The part of an APIC frame after its encoding byte: MIME type, zero, picture type 3 for the
    // front cover, an empty description with its zero, then the picture. The encoding byte is left
    // out so that the search below does not depend on it.
    const Bytes cover = concat({text("image/png"), Bytes{0, 3, 0}, text("PNGDATA-0123456789")});
    // A USLT frame has encoding, language and a zero-ended description, here empty, before the
    // text.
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
    // These tags carry no genre, so the "Jazz" of the old TCON frame has to survive the write, as
    // do the picture and the lyrics.
    ASSERT_TRUE(acquirer.SetID3Tags(tags));

    Mp3Property p;
    ASSERT_TRUE(acquirer.GetProperty(&p));
    // The song started without an ID3v1 tag, so the write has added one at the end.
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
    // The audio must still be one unbroken run, although the tag before it has changed.
    EXPECT_TRUE(contains(written, audio));
    // The new comment replaces the old frame; a second COMM frame beside it would fail here.
    EXPECT_FALSE(contains(written, text("old comment")));

    // A file that cannot be written is reported, and nothing is set without a file.
    CMp3InfoAcquirer missing((folder / "no-such-folder" / "x.mp3").c_str());
    EXPECT_FALSE(missing.SetID3Tags(tags));
    // A path that exists but is a folder fails in another way than one whose parent folder is
    // missing.
    CMp3InfoAcquirer folderPath(folder.c_str());
    EXPECT_FALSE(folderPath.SetID3Tags(tags));
    CMp3InfoAcquirer none;
    EXPECT_FALSE(none.SetID3Tags(tags));
}

// A picture frame: encoding, type, description and bytes.
Bytes pictureFrame(const std::string& mime, std::uint8_t type, const Bytes& picture)
{
    // The description "d" keeps a zero-ended text between type and picture, so a reader has to
    // skip it to find where the picture starts.
    return v2Frame("APIC", concat({Bytes{0}, text(mime), Bytes{0, type}, text("d"), Bytes{0}, picture}));
}

TEST(TagTest, EveryFieldOfTheWholeTagIsWrittenAndReadBack)
{
    const auto folder = workFolder();
    const auto path = folder / "whole.mp3";
    const Bytes audio = frames(100);
    writeFile(path, concat({v2Tag({textFrame("TIT2", "Old"), v2Frame("PRIV", text("keep\0me"))}), audio}));

    ID3Data data;
    data.dwChangeMask = 0x80000000u | 0xFBFF;
    data.strArtist = "Artist \xC3\xA9";
    data.strBand = "Band";
    // This character lies outside Latin-1, so the writer must pick a wider text encoding for it to
    // come back unchanged.
    data.strAlbum = "Album \xE6\x97\xA5";
    data.strTitle = "Title";
    data.strComment = "line one\r\nline two";
    data.strLyrics = "la\r\nla";
    data.strLyricist = "Lyricist";
    data.strGenre = "(0)Blues";
    data.strTrack = "3/12";
    data.strContentGroup = "Group";
    data.strComposer = "Composer";
    data.strPartOfSet = "1/2";
    data.nYear = 2011;
    data.nBPM = 120;
    // The bytes open with the JPEG marker and no picture type is set here, yet image/jpeg is
    // expected when the tag is read back.
    data.picture = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 0xFF, 0xD9};
    CID3 id3;
    ASSERT_TRUE(id3.SetTag(path.c_str(), data));

    ID3Data read;
    ASSERT_TRUE(id3.GetTag(path.c_str(), read));
    EXPECT_EQ(read.nTagType, 2u);
    EXPECT_EQ(read.strArtist, data.strArtist);
    EXPECT_EQ(read.strBand, data.strBand);
    EXPECT_EQ(read.strAlbum, data.strAlbum);
    EXPECT_EQ(read.strTitle, data.strTitle);
    EXPECT_EQ(read.strComment, data.strComment);
    EXPECT_EQ(read.strLyrics, data.strLyrics);
    EXPECT_EQ(read.strLyricist, data.strLyricist);
    // TagLib drops a genre code whose name the text repeats.
    EXPECT_EQ(read.strGenre, "Blues");
    EXPECT_EQ(read.strTrack, "3/12");
    EXPECT_EQ(read.strContentGroup, "Group");
    EXPECT_EQ(read.strComposer, "Composer");
    EXPECT_EQ(read.strPartOfSet, "1/2");
    EXPECT_EQ(read.nYear, 2011);
    EXPECT_EQ(read.nBPM, 120);
    EXPECT_EQ(read.picture, data.picture);
    EXPECT_EQ(read.strPictureType, "image/jpeg");
    // Whole seconds here, where nDuration of Mp3Property counts milliseconds: the 100 frames last
    // 2.6 s.
    EXPECT_EQ(read.nLength, 2);
    const Bytes written = readFile(path);
    EXPECT_TRUE(contains(written, audio));
    EXPECT_TRUE(contains(written, text("keep\0me")));
    // Byte 3, right after "ID3", is the major version of the tag.
    EXPECT_EQ(written[3], 3) << "a version 2.3 tag stays 2.3";

    // Only the masked fields change; an empty text, a year of 0 and an empty
    // picture remove theirs.
    ID3Data change;
    change.dwChangeMask = ID3F_TITLE | ID3F_YEAR | ID3F_PICTURE | ID3F_LYRICS;
    change.strTitle = "New";
    ASSERT_TRUE(id3.SetTag(path.c_str(), change));
    // The same record is read into again, so the empty fields below also show that values from the
    // first read do not linger.
    ASSERT_TRUE(id3.GetTag(path.c_str(), read));
    EXPECT_EQ(read.strTitle, "New");
    EXPECT_EQ(read.nYear, 0);
    EXPECT_TRUE(read.picture.empty());
    EXPECT_EQ(read.strLyrics, "");
    // The artist in the change is empty too, but its bit is not in the mask, so the stored one
    // stays.
    EXPECT_EQ(read.strArtist, data.strArtist);
    EXPECT_EQ(read.strAlbum, data.strAlbum);
    EXPECT_EQ(read.nBPM, 120);
}

TEST(TagTest, AFailedTagWriteLeavesTheSongAsItWas)
{
    const auto folder = workFolder();
    ID3Data data;
    data.dwChangeMask = ID3F_TITLE;
    data.strTitle = "New";
    CID3 id3;
    // The four size bytes of 0x7F announce 268435455 bytes of tag, while the file holds only a few
    // thousand bytes.
    const struct
    {
        const char* name;
        std::filesystem::path path;
        Bytes bytes;
    } cases[] = {
        // An announced tag past the bound is refused before it is read.
        {"a tag past its bound", folder / "huge.mp3",
            concat({text("ID3"), Bytes{3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, Bytes(64, 1), frames(5)})},
        {"a folder", folder / "a-folder.mp3", {}},
    };
    // The folder must exist before the loop, or its case would only test a missing file.
    std::filesystem::create_directories(folder / "a-folder.mp3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty bytes mark the folder case, which has no content to write before or compare after.
        if (!c.bytes.empty())
            writeFile(c.path, c.bytes);
        EXPECT_FALSE(id3.SetTag(c.path.c_str(), data));
        if (!c.bytes.empty()) {
            EXPECT_EQ(readFile(c.path), c.bytes);
        }
    }
    EXPECT_FALSE(id3.SetTag((folder / "missing.mp3").c_str(), data));
    // A refused write must not leave a new, empty song behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.mp3"));
    ID3Data read;
    EXPECT_FALSE(id3.GetTag((folder / "missing.mp3").c_str(), read));
    // No temporary file is left beside the songs.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A pipe named like a song would hold the open, or the read, until something
// writes to it: every reader refuses it at once. The readers run in a child
// process, which is killed when it does not answer in time.
TEST(TagTest, OnlyPlainFilesAreReadAsSongs)
{
    const auto pipe = workFolder() / "pipe.mp3";
    // A pipe cannot be made under a name that exists, so one left by an earlier run has to go
    // first.
    std::filesystem::remove(pipe);
    ASSERT_TRUE(verdigo::test::makeFifo(pipe));
    ASSERT_NE(kantora::tagParts(), nullptr); // loaded before the fork
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status alone, since a failed assertion there would not
    // reach the parent's results. It leaves by _exit so that it does not run the exit handlers or
    // flush the buffers it copied from the parent.
    if (child == 0) {
        const char* path = pipe.c_str();
        CID3 id3;
        ID3Data tag;
        ID3Data change;
        change.dwChangeMask = ID3F_TITLE;
        change.strTitle = "New";
        kantora::AttachedPicture picture;
        Mp3Property property;
        CMp3InfoAcquirer song(path);
        song.GetProperty(&property);
        // The order fixes the bits of the exit status: GetTag is 1, SetTag 2, the picture 4, the
        // tag size 8 and the header 16. A status of 10 would mean that SetTag and the tag size
        // took the pipe. The header is judged by nLayer because GetProperty also returns true for
        // a file it cannot read.
        const bool accepted[] = {id3.GetTag(path, tag), id3.SetTag(path, change),
            kantora::readAttachedPicture(path, picture), kantora::announcedTagSize(path) != 0, property.nLayer != -1};
        int bits = 0;
        // Five bits fit in the 8 bits of an exit status that reach the parent.
        for (std::size_t i = 0; i < std::size(accepted); ++i)
            bits |= accepted[i] ? 1 << i : 0;
        ::_exit(bits);
    }
    const std::optional<int> status = verdigo::test::waitForChild(child, std::chrono::seconds(10));
    ASSERT_TRUE(status) << "a reader waits on the pipe";
    // The exit status means something only after a normal exit; a child ended by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "readers that took the pipe, as bits";
}

TEST(TagTest, PictureFramesAreFoundWithinTheirBounds)
{
    const Bytes cover = {0xFF, 0xD8, 'c', 'o', 'v', 'e', 'r'};
    const Bytes other = {0x89, 'P', 'N', 'G', 'o', 't', 'h'};
    // One byte over the bound, the smallest picture that must be refused.
    Bytes bigPicture(kantora::kMaxPictureBytes + 1, 0x55);
    Bytes truncated = concat({v2Tag({pictureFrame("image/jpeg", 3, cover)}), frames(2)});
    // The 10-byte tag header and the 10-byte frame header remain, so both announce data that the
    // file no longer has.
    truncated.resize(20);
    const struct
    {
        const char* name;
        Bytes file;
        // When no picture is found, the bytes and the MIME type must be left empty as well.
        bool found;
        Bytes bytes;
        std::string mime;
    } cases[] = {
        {"the front cover before another picture",
            concat({v2Tag({pictureFrame("image/png", 0, other), pictureFrame("image/jpeg", 3, cover)}), frames(2)}),
            true, cover, "image/jpeg"},
        {"the first picture without a front cover", concat({v2Tag({pictureFrame("image/png", 4, other)}), frames(2)}),
            true, other, "image/png"},
        {"no picture frame", concat({v2Tag({textFrame("TIT2", "x")}), frames(2)}), false, {}, ""},
        {"no tag", frames(2), false, {}, ""},
        {"a cut tag", truncated, false, {}, ""},
        {"a picture past its bound", v2Tag({pictureFrame("image/jpeg", 3, bigPicture)}), false, {}, ""},
        {"a tag announced past its bound", concat({text("ID3"), Bytes{3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, cover}), false,
            {}, ""},
    };
    const auto path = workFolder() / "picture.mp3";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kantora::AttachedPicture picture;
        EXPECT_EQ(kantora::readAttachedPicture(c.file.data(), c.file.size(), picture), c.found);
        EXPECT_EQ(picture.bytes, c.bytes);
        EXPECT_EQ(picture.mimeType, c.mime);
        writeFile(path, c.file);
        // The file reader must agree with the memory reader. It gets the same record again, so it
        // has to replace the bytes already there, not add to them.
        EXPECT_EQ(kantora::readAttachedPicture(path.c_str(), picture), c.found);
        EXPECT_EQ(picture.bytes, c.bytes);
    }
}

// A song with only an ID3v1 tag gets an ID3v2 tag at its first edit; readers
// take that tag alone, so it starts from the ID3v1 texts.
TEST(TagTest, TheFirstEditOfAnId3v1OnlySongKeepsItsOtherTexts)
{
    const auto path = workFolder() / "v1.mp3";
    Bytes v1 = v1Tag("One", "1999", 13);
    // The artist field starts at byte 33, after the 3 bytes of "TAG" and the 30 of the title.
    std::memcpy(v1.data() + 33, "Artist", 6);
    // Byte 126 counts as a track number only when byte 125 is zero, which v1Tag has left it.
    v1[126] = 7; // track
    writeFile(path, concat({frames(20), v1}));
    ID3Data change;
    // Only album and track are masked; the title, artist, year and genre read back below can come
    // only from the ID3v1 tag. Track 8 must win over the old 7.
    change.dwChangeMask = ID3F_ALBUM | ID3F_TRACK;
    change.strAlbum = "Album";
    change.strTrack = "8";
    CID3 id3;
    ASSERT_TRUE(id3.SetTag(path.c_str(), change));

    ID3Data read;
    ASSERT_TRUE(id3.GetTag(path.c_str(), read));
    EXPECT_EQ(read.nTagType, 2u);
    EXPECT_EQ(read.strTitle, "One");
    EXPECT_EQ(read.strArtist, "Artist");
    EXPECT_EQ(read.nYear, 1999);
    // The ID3v1 genre byte 13 has become its name, as ID3v2 holds the genre as text.
    EXPECT_EQ(read.strGenre, "Pop");
    EXPECT_EQ(read.strAlbum, "Album");
    EXPECT_EQ(read.strTrack, "8");
    CMp3InfoAcquirer acquirer(path.c_str());
    Mp3Property p;
    ASSERT_TRUE(acquirer.GetProperty(&p));
    // The new tag does not push out the old one: the song still has an ID3v1 tag.
    EXPECT_TRUE(p.bID3v1);
    EXPECT_EQ(p.strAlbum, "Album");
}

} // namespace
