// CMp3InfoAcquirer's song over TagLib, in the tag library.
#include "media/Kantora/Mp3FrameScanner.h"
#include "media/Kantora/Mp3Property.h"
#include "media/Kantora/tags/TagLibParts.h"
#include "media/Kantora/tags/TagLibText.h"

#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegproperties.h>
#include <taglib/textidentificationframe.h>
#include <taglib/xingheader.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

using kantora::taglibtext::fromUtf8;
using kantora::taglibtext::genreText;
using kantora::taglibtext::utf8;

// A Lyrics3 block ends "LYRICSEND" (version 1) or "LYRICS200" (version 2)
// right before the ID3v1 tag, or at the end of the file without one.
bool hasLyrics3(const std::string& path, bool id3v1)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // The 9-byte mark sits just in front of the 128-byte ID3v1 tag: in a 1000-byte song with that
    // tag it is read at 1000 - 128 - 9 = 863. A file too short for the mark gives a negative
    // offset and counts as having none.
    const std::streamoff at = size - (id3v1 ? 128 : 0) - 9;
    if (!in || at < 0)
        return false;
    char mark[9];
    in.seekg(at);
    if (!in.read(mark, sizeof mark))
        return false;
    return std::memcmp(mark, "LYRICSEND", 9) == 0 || std::memcmp(mark, "LYRICS200", 9) == 0;
}

class TagLibFile final : public kantora::TagFile
{
public:
    // The second argument has TagLib read the audio properties while opening; property() takes its
    // bit rate, length and Xing header from them.
    explicit TagLibFile(const std::string& path)
        : m_path(path)
        , m_file(std::make_unique<TagLib::MPEG::File>(path.c_str(), true))
    { }

    bool newString(const char* frameId, std::string* text) override;
    void property(Mp3Property& property) override;

private:
    std::string m_path;
    std::unique_ptr<TagLib::MPEG::File> m_file;
};

// An ID3v2 frame wins, even when its text is empty; the ID3v1 tag is asked only if no such frame
// exists. On false, *text keeps what it held, which property() relies on for missing fields.
bool TagLibFile::newString(const char* frameId, std::string* text)
{
    TagLib::MPEG::File* file = m_file.get();
    if (!file || !file->isValid() || !frameId || !text)
        return false;
    const std::string id(frameId);
    if (file->hasID3v2Tag()) {
        const auto& frames = file->ID3v2Tag()->frameListMap();
        // TagLib reads a version 2.3 year frame as the 2.4 recording time.
        for (const char* key : {frameId, id == "TYER" ? "TDRC" : nullptr}) {
            // Only "TYER" has a second key to try; for other ids the second entry is null.
            if (!key)
                continue;
            const auto found = frames.find(key);
            if (found != frames.end() && !found->second.isEmpty()) {
                // Of several frames with the same id, such as comments in different languages,
                // only the first is read.
                const TagLib::ID3v2::Frame* frame = found->second.front();
                if (id == "TCON")
                    *text = genreText(frame);
                else if (const auto* comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame*>(frame))
                    *text = utf8(comment->text());
                else
                    *text = utf8(frame->toString());
                return true;
            }
        }
    }
    if (!file->hasID3v1Tag())
        return false;
    // Genre number 255 means no genre and falls through to false, while 17 is returned as "(17)",
    // the same form genreText() builds from an ID3v2 frame.
    const TagLib::ID3v1::Tag* v1 = file->ID3v1Tag();
    if (id == "TIT2")
        *text = utf8(v1->title());
    else if (id == "TALB")
        *text = utf8(v1->album());
    else if (id == "TPE1")
        *text = utf8(v1->artist());
    else if (id == "TYER")
        *text = v1->year() ? std::to_string(v1->year()) : "";
    else if (id == "COMM")
        *text = utf8(v1->comment());
    else if (id == "TCON" && v1->genreNumber() < 255)
        *text = "(" + std::to_string(v1->genreNumber()) + ")";
    else
        return false;
    // A known id answers true even when its ID3v1 field is blank: a year of 0 gives an empty text,
    // not "0".
    return true;
}

// Works in two stages: tag fields first, then audio fields. A song without a usable frame header
// therefore still delivers its tags, and a field for which nothing is found keeps the value the
// caller put in.
void TagLibFile::property(Mp3Property& record)
{
    Mp3Property* property = &record;
    TagLib::MPEG::File* file = m_file.get();
    if (!file || !file->isValid())
        return;
    property->bID3v1 = file->hasID3v1Tag();
    property->bID3v2 = file->hasID3v2Tag();
    property->bLyrics3 = hasLyrics3(m_path, property->bID3v1);
    newString("TIT2", &property->strTitle);
    newString("TALB", &property->strAlbum);
    newString("TPE1", &property->strArtist);
    newString("TYER", &property->strYear);
    newString("COMM", &property->strComment);
    if (property->bID3v1 || property->bID3v2) {
        std::string genre;
        newString("TCON", &genre);
        if (property->bID3v1 && !genre.empty()) {
            // With "(17)" this stores 17. With plain "Rock" nothing matches and nGenre keeps its
            // earlier value, so the fallback below works only if the caller's record starts at -1.
            std::sscanf(genre.c_str(), "(%i)", &property->nGenre);
            // TagLib drops a code that its text repeats ("(17)Rock"): the
            // ID3v1 tag still holds it.
            if (property->nGenre == -1 && file->ID3v1Tag()->genreNumber() < 255)
                property->nGenre = static_cast<int>(file->ID3v1Tag()->genreNumber());
            // The code is cut out of the text, so "(17)Rock" with genre 17 leaves "Rock". The mask
            // turns -1 into 255, so a song without a known genre loses a literal "(255)".
            const std::string code = "(" + std::to_string(property->nGenre & 0xFF) + ")";
            if (const auto at = genre.find(code); at != std::string::npos)
                genre.erase(at, code.size());
        }
        // After the cut, a genre that came from the ID3v1 tag alone is empty, so strGenre is set
        // only from ID3v2 text. Without an ID3v1 tag the code stays in it, as in "(17)Rock".
        if (property->bID3v2 && !genre.empty())
            property->strGenre = genre;
    }

    // The header fields come from the first frame the tag library found.
    const long first = file->firstFrameOffset();
    std::uint8_t bytes[4] = {};
    kantora::SMP3FrameInfo frame;
    std::FILE* raw = first >= 0 ? std::fopen(m_path.c_str(), "rb") : nullptr;
    // The checks run in order and stop at the first failure, so bytes are decoded only after all
    // four were read. Bit-rate index 0 is free format, whose header does not tell the bit rate.
    const bool haveHeader = raw && std::fseek(raw, first, SEEK_SET) == 0 && std::fread(bytes, 1, 4, raw) == 4
        && kantora::decodeFrameHeader(bytes, frame) && frame.bitRateIndex != 0;
    if (raw)
        std::fclose(raw);
    const TagLib::MPEG::Properties* audio = file->audioProperties();
    // Without a header or properties the audio fields keep the caller's values.
    if (!haveHeader || !audio)
        return;
    property->nLayer = static_cast<int>(frame.layerBits);
    property->nVersion = static_cast<int>(frame.versionBits);
    property->nBitRate = static_cast<int>(frame.bitRate * 1000);
    property->nChannelMode = static_cast<int>(frame.channelMode);
    property->nFrequency = static_cast<int>(frame.sampleRate);
    property->nFrameSize = static_cast<int>(frame.length);
    const TagLib::MPEG::XingHeader* xing = audio->xingHeader();
    if (xing && xing->isValid()) {
        // TagLib gives kbit/s and the record holds bit/s: 128 becomes 128000.
        property->nVbrBitRate = audio->bitrate() * 1000;
        property->nFrames = static_cast<int>(xing->totalFrames());
    } else if (frame.length > 0) {
        // Without a Xing header the count is an estimate that takes every frame to be as long as
        // the first. With 417-byte frames, 41828 bytes less a 128-byte ID3v1 tag give 41700 / 417
        // = 100; a partial frame is dropped by the division.
        long audioBytes = file->length() - first - (property->bID3v1 ? 128 : 0);
        property->nFrames = audioBytes > 0 ? static_cast<int>(audioBytes / frame.length) : 0;
    }
    // Milliseconds, but only whole seconds: a song of 2586 ms is stored as 2000.
    property->nDuration = audio->lengthInSeconds() * 1000;
    property->bPrivate = frame.privateBit != 0;
    property->bCopyright = frame.copyright != 0;
    property->bOriginal = frame.original != 0;
}

} // namespace

namespace kantora::tags {

// Never answers null: a path that cannot be opened still gives an object, whose newString()
// returns false and whose property() changes nothing.
std::unique_ptr<TagFile> open(const std::string& path)
{
    return std::make_unique<TagLibFile>(path);
}

bool setBasicTags(const std::string& path, const BasicID3Tags& tags)
{
    // A fresh handle, so the file is opened for writing now.
    auto file = std::make_unique<TagLib::MPEG::File>(path.c_str(), false);
    bool ok = file->isValid() && !file->readOnly();
    if (ok) {
        const bool hadV2 = file->hasID3v2Tag();
        TagLib::ID3v2::Tag* v2 = file->ID3v2Tag(true);
        // Version 2.4 is kept only for a song that already had a 2.4 tag; a new tag and older ones
        // are saved as 2.3.
        const TagLib::ID3v2::Version version
            = hadV2 && v2->header()->majorVersion() == 4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3;
        // TagLib removes the frame when the text set here is empty.
        v2->setTitle(fromUtf8(tags.strTitle));
        v2->setAlbum(fromUtf8(tags.strAlbum));
        v2->setArtist(fromUtf8(tags.strArtist));
        // Only the first comment changes; other comments stay.
        const auto comments = v2->frameListMap().find("COMM");
        TagLib::ID3v2::Frame* comment
            = comments != v2->frameListMap().end() && !comments->second.isEmpty() ? comments->second.front() : nullptr;
        if (comment && tags.strComment.empty()) {
            v2->removeFrame(comment);
        } else if (comment) {
            // Only the text is replaced; the frame's language and description stay.
            comment->setText(fromUtf8(tags.strComment));
        } else if (!tags.strComment.empty()) {
            auto* added = new TagLib::ID3v2::CommentsFrame(TagLib::String::Latin1);
            added->setText(fromUtf8(tags.strComment));
            // The tag takes ownership of the frame, so it must not be deleted here.
            v2->addFrame(added);
        }
        // The year is kept as text (setYear takes only a number).
        v2->removeFrames("TDRC");
        if (!tags.strYear.empty()) {
            // Latin1 is only the starting encoding: TagLib switches to a Unicode one when the text
            // does not fit. In a 2.3 save this frame is written as TYER, the id newString() is
            // asked for.
            auto* year = new TagLib::ID3v2::TextIdentificationFrame("TDRC", TagLib::String::Latin1);
            year->setText(fromUtf8(tags.strYear));
            v2->addFrame(year);
        }
        TagLib::ID3v1::Tag* v1 = file->ID3v1Tag(true);
        v1->setTitle(fromUtf8(tags.strTitle));
        v1->setAlbum(fromUtf8(tags.strAlbum));
        v1->setArtist(fromUtf8(tags.strArtist));
        v1->setComment(fromUtf8(tags.strComment));
        // Parsing stops at the first character that is no digit: "2004-05" stores 2004, and a text
        // without a leading number stores 0.
        v1->setYear(static_cast<unsigned>(std::strtoul(tags.strYear.c_str(), nullptr, 10)));
        // StripNone leaves tags of other kinds in the song as they are.
        ok = file->save(TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, version);
    }
    return ok;
}

} // namespace kantora::tags
