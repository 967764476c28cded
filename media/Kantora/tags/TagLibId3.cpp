// CID3 and the picture reader over TagLib, in the tag library: the callers
// (Id3Tag.cpp) checked the tag's bounds first.
#include "media/Kantora/Id3Tag.h"
#include "media/Kantora/tags/TagLibParts.h"

#include "compat/win/AtomicFile.h"
#include "media/Kantora/tags/TagLibText.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegproperties.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <system_error>

namespace {

namespace fs = std::filesystem;

using kantora::taglibtext::fromUtf8;
using kantora::taglibtext::genreText;
using kantora::taglibtext::utf8;

// Latin-1 where it holds the text, else UTF-16 (which ID3v2.3 reads too).
TagLib::String::Type encodingOf(const TagLib::String& text)
{
    return text.isLatin1() ? TagLib::String::Latin1 : TagLib::String::UTF16;
}

// Yields an empty string when the tag has no such frame, and looks at the first one only when
// there are several. Comments and lyrics are read through their own types, whose text() leaves out
// the language and description they also carry.
std::string firstFrameText(const TagLib::ID3v2::Tag& tag, const char* id)
{
    const auto& frames = tag.frameListMap();
    const auto found = frames.find(id);
    // Both checks are needed, as front() on an empty list is undefined.
    if (found == frames.end() || found->second.isEmpty())
        return {};
    const TagLib::ID3v2::Frame* frame = found->second.front();
    if (std::string_view(id) == "TCON")
        return genreText(frame);
    if (const auto* comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame*>(frame))
        return utf8(comment->text());
    if (const auto* lyrics = dynamic_cast<const TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame))
        return utf8(lyrics->text());
    return utf8(frame->toString());
}

// Picks the first front cover, or else the first picture of another type. On false, out is left
// untouched.
bool pictureOfTag(const TagLib::ID3v2::Tag& tag, kantora::AttachedPicture& out)
{
    const auto& frames = tag.frameListMap();
    const auto found = frames.find("APIC");
    if (found == frames.end())
        return false;
    const TagLib::ID3v2::AttachedPictureFrame* chosen = nullptr;
    for (const TagLib::ID3v2::Frame* frame : found->second) {
        const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
        // The cast gives null for a frame that TagLib did not parse as a picture, so such frames
        // are passed over along with empty ones.
        if (!picture || picture->picture().isEmpty())
            continue;
        // A front cover replaces only a choice that is not one. For back cover, front cover, front
        // cover, the second is taken and the third does not displace it.
        if (!chosen
            || (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover
                && chosen->type() != TagLib::ID3v2::AttachedPictureFrame::FrontCover))
            chosen = picture;
    }
    // The limit applies to the chosen picture alone; when it is too large, no smaller one is
    // tried.
    if (!chosen || chosen->picture().size() > kantora::kMaxPictureBytes)
        return false;
    const TagLib::ByteVector& bytes = chosen->picture();
    out.mimeType = utf8(chosen->mimeType());
    out.type = static_cast<int>(chosen->type());
    out.bytes.assign(bytes.begin(), bytes.end());
    return true;
}

// A text frame set to value, or removed when value is empty.
void putTextFrame(TagLib::ID3v2::Tag& tag, const char* id, const std::string& value)
{
    // Removing every frame of this id first means a tag with duplicates ends up with one. The tag
    // owns what addFrame is given, so nothing here deletes the new frame.
    tag.removeFrames(id);
    if (value.empty())
        return;
    const TagLib::String text = fromUtf8(value);
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, encodingOf(text));
    frame->setText(text);
    tag.addFrame(frame);
}

void putNumberFrame(TagLib::ID3v2::Tag& tag, const char* id, int value)
{
    // Zero and negative numbers count as not set and remove the frame: 120 is stored as "120", 0
    // leaves none.
    putTextFrame(tag, id, value > 0 ? std::to_string(value) : std::string());
}

void putComment(TagLib::ID3v2::Tag& tag, const std::string& value)
{
    // Only the first comment is the song's; other comments stay.
    const auto& frames = tag.frameListMap();
    const auto found = frames.find("COMM");
    TagLib::ID3v2::Frame* first = found != frames.end() && !found->second.isEmpty() ? found->second.front() : nullptr;
    if (first)
        tag.removeFrame(first);
    if (value.empty())
        return;
    const TagLib::String text = fromUtf8(value);
    auto* frame = new TagLib::ID3v2::CommentsFrame(encodingOf(text));
    // ID3v2 wants a three-letter language code in comment and lyrics frames.
    frame->setLanguage("eng");
    frame->setText(text);
    tag.addFrame(frame);
}

void putLyrics(TagLib::ID3v2::Tag& tag, const std::string& value)
{
    // Unlike putComment, this drops all frames of its kind, whatever their language.
    tag.removeFrames("USLT");
    if (value.empty())
        return;
    const TagLib::String text = fromUtf8(value);
    auto* frame = new TagLib::ID3v2::UnsynchronizedLyricsFrame(encodingOf(text));
    frame->setLanguage("eng");
    frame->setText(text);
    tag.addFrame(frame);
}

void putPicture(TagLib::ID3v2::Tag& tag, const ID3Data& data)
{
    // Pictures of every type go, not just the front cover, and at most one is put back. It is
    // marked as the front cover, the type pictureOfTag prefers when reading.
    tag.removeFrames("APIC");
    if (data.picture.empty())
        return;
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setMimeType(fromUtf8(data.strPictureType.empty() ? "image/jpeg" : data.strPictureType));
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setPicture(TagLib::ByteVector(
        reinterpret_cast<const char*>(data.picture.data()), static_cast<unsigned>(data.picture.size())));
    tag.addFrame(frame);
}

// Covers just those fields that ID3v1 can hold and that the mask selects; the fixed field lengths
// of the format cut longer texts when saved.
void putVersion1(TagLib::ID3v1::Tag& tag, const ID3Data& data)
{
    const std::uint32_t mask = data.dwChangeMask;
    if (mask & ID3F_TITLE)
        tag.setTitle(fromUtf8(data.strTitle));
    if (mask & ID3F_ARTIST)
        tag.setArtist(fromUtf8(data.strArtist));
    if (mask & ID3F_ALBUM)
        tag.setAlbum(fromUtf8(data.strAlbum));
    if (mask & ID3F_COMMENT)
        tag.setComment(fromUtf8(data.strComment));
    if (mask & ID3F_YEAR)
        tag.setYear(data.nYear > 0 ? static_cast<unsigned>(data.nYear) : 0);
    if (mask & ID3F_GENRE) {
        int number = -1;
        // Accepts a number in brackets, with or without a name after it: "(17)" and "(17)Rock"
        // both store 17. Plain "Rock" fails the scan and "(255)" fails the range, 255 being the
        // ID3v1 mark for no genre, so those go to setGenre, which looks for the text among the
        // known genre names.
        if (std::sscanf(data.strGenre.c_str(), "(%d)", &number) == 1 && number >= 0 && number < 255)
            tag.setGenreNumber(static_cast<unsigned>(number));
        else
            tag.setGenre(fromUtf8(data.strGenre));
    }
}

// The mask decides what is touched. With only ID3F_TITLE set, an empty strTitle removes TIT2 while
// TPE1 and the rest stay as they are; a filled field whose bit is clear is ignored.
void applyChanges(TagLib::ID3v2::Tag& tag, const ID3Data& data)
{
    const std::uint32_t mask = data.dwChangeMask;
    struct TextField
    {
        std::uint32_t bit;
        const char* id;
        // A pointer to member, so one loop can serve all the plain text fields; a further one
        // needs only a row in the table.
        const std::string ID3Data::*value;
    };
    static constexpr TextField kTexts[]
        = {{ID3F_ARTIST, "TPE1", &ID3Data::strArtist}, {ID3F_BAND, "TPE2", &ID3Data::strBand},
            {ID3F_ALBUM, "TALB", &ID3Data::strAlbum}, {ID3F_TITLE, "TIT2", &ID3Data::strTitle},
            {ID3F_TRACK, "TRCK", &ID3Data::strTrack}, {ID3F_GENRE, "TCON", &ID3Data::strGenre},
            {ID3F_LYRICIST, "TEXT", &ID3Data::strLyricist}, {ID3F_CONTENTGROUP, "TIT1", &ID3Data::strContentGroup},
            {ID3F_COMPOSER, "TCOM", &ID3Data::strComposer}, {ID3F_PARTOFSET, "TPOS", &ID3Data::strPartOfSet}};
    for (const TextField& field : kTexts) {
        if (mask & field.bit)
            putTextFrame(tag, field.id, data.*field.value);
    }
    if (mask & ID3F_YEAR) {
        // TagLib reads a version 2.3 year as the recording time and writes it back as one.
        tag.removeFrames("TYER");
        // TDRC needs no removal of its own, since putTextFrame clears the id it writes. A year of
        // 0 therefore leaves the tag with neither frame.
        putNumberFrame(tag, "TDRC", data.nYear);
    }
    if (mask & ID3F_BPM)
        putNumberFrame(tag, "TBPM", data.nBPM);
    if (mask & ID3F_COMMENT)
        putComment(tag, data.strComment);
    if (mask & ID3F_LYRICS)
        putLyrics(tag, data.strLyrics);
    if (mask & ID3F_PICTURE)
        putPicture(tag, data);
}

bool readWholeFile(const fs::path& path, TagLib::ByteVector& out)
{
    std::error_code error;
    // Opening a pipe could block, so anything but a regular file is turned away before the stream
    // is made.
    if (!fs::is_regular_file(path, error))
        return false;
    const std::uintmax_t size = fs::file_size(path, error);
    // The size is checked before the cast to unsigned and the allocation below, so both deal only
    // with sizes within the limit.
    if (error || size > kantora::kMaxTaggedFile)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.resize(static_cast<unsigned>(size));
    in.read(out.data(), static_cast<std::streamsize>(size));
    // A short read, as when the file shrinks after it was measured, counts as failure, so setTag
    // cannot write back a cut song.
    return in.gcount() == static_cast<std::streamsize>(size);
}

} // namespace

namespace kantora::tags {

// Wraps the tag's bytes in a memory stream and lets TagLib parse them as if they were an MPEG
// file. The size is narrowed to unsigned, which relies on the bounds the callers checked.
bool tagPicture(const std::uint8_t* data, std::size_t size, AttachedPicture& out)
{
    out = {};
    try {
        TagLib::ByteVectorStream stream(
            TagLib::ByteVector(reinterpret_cast<const char*>(data), static_cast<unsigned>(size)));
        // The last argument turns off reading the audio properties, which a picture does not need.
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        return file.hasID3v2Tag() && pictureOfTag(*file.ID3v2Tag(), out);
    } catch (...) {
        // Drops whatever was copied before the failure, so false comes with an empty picture and
        // no exception reaches the caller.
        out = {};
        return false;
    }
}

// Fills the fields from one tag only: ID3v2 if present, else ID3v1, with no mixing of the two. A
// valid file without either still returns true, with just the length set where TagLib found one.
bool getTag(const char* path, ID3Data& tag)
{
    tag = ID3Data();
    try {
        TagLib::MPEG::File file(path, true, TagLib::AudioProperties::Fast);
        if (!file.isValid())
            return false;
        if (const TagLib::MPEG::Properties* audio = file.audioProperties())
            tag.nLength = audio->lengthInSeconds();
        if (file.hasID3v2Tag()) {
            const TagLib::ID3v2::Tag& v2 = *file.ID3v2Tag();
            tag.nTagType = 2;
            tag.strArtist = firstFrameText(v2, "TPE1");
            tag.strBand = firstFrameText(v2, "TPE2");
            tag.strAlbum = firstFrameText(v2, "TALB");
            tag.strTitle = firstFrameText(v2, "TIT2");
            tag.strComment = firstFrameText(v2, "COMM");
            tag.strLyrics = firstFrameText(v2, "USLT");
            tag.strLyricist = firstFrameText(v2, "TEXT");
            tag.strGenre = firstFrameText(v2, "TCON");
            tag.strTrack = firstFrameText(v2, "TRCK");
            tag.strContentGroup = firstFrameText(v2, "TIT1");
            tag.strComposer = firstFrameText(v2, "TCOM");
            tag.strPartOfSet = firstFrameText(v2, "TPOS");
            // atoi stops at the first character that is not a digit, so "1999-05-12" gives 1999,
            // and a missing frame gives 0.
            tag.nYear = std::atoi(firstFrameText(v2, "TDRC").c_str());
            tag.nBPM = std::atoi(firstFrameText(v2, "TBPM").c_str());
            kantora::AttachedPicture picture;
            if (pictureOfTag(v2, picture)) {
                tag.picture = std::move(picture.bytes);
                tag.strPictureType = picture.mimeType;
            }
        } else if (file.hasID3v1Tag()) {
            const TagLib::ID3v1::Tag& v1 = *file.ID3v1Tag();
            tag.nTagType = 1;
            tag.strArtist = utf8(v1.artist());
            tag.strAlbum = utf8(v1.album());
            tag.strTitle = utf8(v1.title());
            tag.strComment = utf8(v1.comment());
            tag.nYear = static_cast<int>(v1.year());
            // Written in the bracketed form that putVersion1 parses, so 17 becomes "(17)" and can
            // be stored back as the same number.
            if (v1.genreNumber() < 255)
                tag.strGenre = "(" + std::to_string(v1.genreNumber()) + ")";
            if (v1.track() > 0)
                tag.strTrack = std::to_string(v1.track());
        }
        return true;
    } catch (...) {
        tag = ID3Data();
        return false;
    }
}

// Nothing reaches the disk before the final replace, so an early return or an exception leaves the
// song as it was.
bool setTag(const char* path, const ID3Data& tag)
{
    try {
        // The song is rewritten in memory and then renamed into place whole.
        TagLib::ByteVector bytes;
        if (!readWholeFile(path, bytes))
            return false;
        TagLib::ByteVectorStream stream(bytes);
        // TagLib's byte vectors share their data until one is changed. Letting go of this
        // reference spares a second copy of the whole song when the stream is edited.
        bytes.clear();
        bool ok = false;
        {
            // The inner scope ends the file object before the stream's bytes are taken below.
            TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
            if (!file.isValid())
                return false;
            // Noted before ID3v2Tag(true) creates a missing tag, so both describe the song as it
            // was found.
            const bool hadV2 = file.hasID3v2Tag();
            const bool hadV1 = file.hasID3v1Tag();
            TagLib::ID3v2::Tag* v2 = file.ID3v2Tag(true);
            // A version 2.4 tag stays 2.4; an older one, or a new one, is written as 2.3.
            const TagLib::ID3v2::Version version
                = hadV2 && v2->header()->majorVersion() == 4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3;
            // A new ID3v2 tag starts from the song's ID3v1 texts: readers take
            // the ID3v2 tag alone once there is one.
            if (!hadV2 && hadV1)
                TagLib::Tag::duplicate(file.ID3v1Tag(), v2, false);
            // Comes after the copy from ID3v1, so the caller's changes win over the copied texts.
            applyChanges(*v2, tag);
            // The ID3v2 tag is selected for saving in any case, the ID3v1 tag only where the song
            // already had one.
            int kinds = TagLib::MPEG::File::ID3v2;
            if (hadV1) {
                putVersion1(*file.ID3v1Tag(), tag);
                kinds |= TagLib::MPEG::File::ID3v1;
            }
            // StripNone keeps tags of kinds not being saved. DoNotDuplicate stops TagLib from
            // filling empty fields of one tag from the other, which could bring back a title that
            // was just cleared.
            ok = file.save(kinds, TagLib::File::StripNone, version, TagLib::File::DoNotDuplicate);
        }
        const TagLib::ByteVector* written = stream.data();
        if (!ok || !written)
            return false;
        return compat::replaceFileContents(path,
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(written->data()), written->size()));
    } catch (...) {
        return false;
    }
}

} // namespace kantora::tags
