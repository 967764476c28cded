#include "media/Kantora/Mp3FrameScanner.h"
#include "media/Kantora/Mp3Property.h"
#include "media/Kantora/TagLibText.h"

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

const char* const kGenres[148] = {"Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop",
    "Jazz", "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel",
    "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",
    "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz",
    "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing",
    "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock",
    "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour",
    "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove",
    "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle",
    "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House",
    "Hardcore", "Terror", "Indie", "Britpop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock ", "Merengue", "Salsa", "Thrash Metal",
    "Anime", "JPop", "Synthpop"};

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
    const std::streamoff at = size - (id3v1 ? 128 : 0) - 9;
    if (!in || at < 0)
        return false;
    char mark[9];
    in.seekg(at);
    if (!in.read(mark, sizeof mark))
        return false;
    return std::memcmp(mark, "LYRICSEND", 9) == 0 || std::memcmp(mark, "LYRICS200", 9) == 0;
}

} // namespace

void Mp3Header::Reset()
{
    nLayer = nVersion = nBitRate = nChannelMode = -1;
    nVbrBitRate = nFrequency = nFrameSize = nFrames = nDuration = 0;
    bPrivate = bCopyright = bOriginal = false;
}

void BasicID3Tags::Reset()
{
    bLyrics3 = bID3v1 = bID3v2 = false;
    strTitle.clear();
    strAlbum.clear();
    strArtist.clear();
    strYear.clear();
    strComment.clear();
    nGenre = -1;
    strGenre.clear();
}

const char* id3v1GenreName(int index)
{
    return index >= 0 && index < 148 ? kGenres[index] : "";
}

const char* BasicID3Tags::GetGenreString(bool fromIndex) const
{
    if (fromIndex)
        return bID3v1 ? id3v1GenreName(nGenre) : "";
    return bID3v2 ? strGenre.c_str() : "";
}

struct CMp3InfoAcquirer::Impl
{
    std::unique_ptr<TagLib::MPEG::File> file;
};

CMp3InfoAcquirer::CMp3InfoAcquirer(const char* path)
    : m_impl(std::make_unique<Impl>())
{
    if (path)
        SetFile(path);
}

CMp3InfoAcquirer::~CMp3InfoAcquirer() = default;

void CMp3InfoAcquirer::SetFile(const char* path)
{
    m_impl->file.reset();
    m_path = path ? path : "";
    if (!m_path.empty())
        m_impl->file = std::make_unique<TagLib::MPEG::File>(m_path.c_str(), true);
}

bool CMp3InfoAcquirer::GetNewString(const char* frameId, std::string* text)
{
    TagLib::MPEG::File* file = m_impl->file.get();
    if (!file || !file->isValid() || !frameId || !text)
        return false;
    const std::string id(frameId);
    if (file->hasID3v2Tag()) {
        const auto& frames = file->ID3v2Tag()->frameListMap();
        // TagLib reads a version 2.3 year frame as the 2.4 recording time.
        for (const char* key : {frameId, id == "TYER" ? "TDRC" : nullptr}) {
            if (!key)
                continue;
            const auto found = frames.find(key);
            if (found != frames.end() && !found->second.isEmpty()) {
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
    return true;
}

bool CMp3InfoAcquirer::GetProperty(Mp3Property* property)
{
    if (!property || m_path.empty())
        return false;
    property->Reset();
    TagLib::MPEG::File* file = m_impl->file.get();
    if (!file || !file->isValid())
        return true;
    property->bID3v1 = file->hasID3v1Tag();
    property->bID3v2 = file->hasID3v2Tag();
    property->bLyrics3 = hasLyrics3(m_path, property->bID3v1);
    GetNewString("TIT2", &property->strTitle);
    GetNewString("TALB", &property->strAlbum);
    GetNewString("TPE1", &property->strArtist);
    GetNewString("TYER", &property->strYear);
    GetNewString("COMM", &property->strComment);
    if (property->bID3v1 || property->bID3v2) {
        std::string genre;
        GetNewString("TCON", &genre);
        if (property->bID3v1 && !genre.empty()) {
            std::sscanf(genre.c_str(), "(%i)", &property->nGenre);
            // TagLib drops a code that its text repeats ("(17)Rock"): the
            // ID3v1 tag still holds it.
            if (property->nGenre == -1 && file->ID3v1Tag()->genreNumber() < 255)
                property->nGenre = static_cast<int>(file->ID3v1Tag()->genreNumber());
            const std::string code = "(" + std::to_string(property->nGenre & 0xFF) + ")";
            if (const auto at = genre.find(code); at != std::string::npos)
                genre.erase(at, code.size());
        }
        if (property->bID3v2 && !genre.empty())
            property->strGenre = genre;
    }

    // The header fields come from the first frame the tag library found.
    const long first = file->firstFrameOffset();
    std::uint8_t bytes[4] = {};
    kantora::SMP3FrameInfo frame;
    std::FILE* raw = first >= 0 ? std::fopen(m_path.c_str(), "rb") : nullptr;
    const bool haveHeader = raw && std::fseek(raw, first, SEEK_SET) == 0 && std::fread(bytes, 1, 4, raw) == 4
        && kantora::decodeFrameHeader(bytes, frame) && frame.bitRateIndex != 0;
    if (raw)
        std::fclose(raw);
    const TagLib::MPEG::Properties* audio = file->audioProperties();
    if (!haveHeader || !audio)
        return true;
    property->nLayer = static_cast<int>(frame.layerBits);
    property->nVersion = static_cast<int>(frame.versionBits);
    property->nBitRate = static_cast<int>(frame.bitRate * 1000);
    property->nChannelMode = static_cast<int>(frame.channelMode);
    property->nFrequency = static_cast<int>(frame.sampleRate);
    property->nFrameSize = static_cast<int>(frame.length);
    const TagLib::MPEG::XingHeader* xing = audio->xingHeader();
    if (xing && xing->isValid()) {
        property->nVbrBitRate = audio->bitrate() * 1000;
        property->nFrames = static_cast<int>(xing->totalFrames());
    } else if (frame.length > 0) {
        long audioBytes = file->length() - first - (property->bID3v1 ? 128 : 0);
        property->nFrames = audioBytes > 0 ? static_cast<int>(audioBytes / frame.length) : 0;
    }
    property->nDuration = audio->lengthInSeconds() * 1000;
    property->bPrivate = frame.privateBit != 0;
    property->bCopyright = frame.copyright != 0;
    property->bOriginal = frame.original != 0;
    return true;
}

bool CMp3InfoAcquirer::SetID3Tags(const BasicID3Tags& tags)
{
    if (m_path.empty())
        return false;
    // A fresh handle, so the file is opened for writing now.
    m_impl->file.reset();
    auto file = std::make_unique<TagLib::MPEG::File>(m_path.c_str(), false);
    bool ok = file->isValid() && !file->readOnly();
    if (ok) {
        const bool hadV2 = file->hasID3v2Tag();
        TagLib::ID3v2::Tag* v2 = file->ID3v2Tag(true);
        const TagLib::ID3v2::Version version
            = hadV2 && v2->header()->majorVersion() == 4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3;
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
            comment->setText(fromUtf8(tags.strComment));
        } else if (!tags.strComment.empty()) {
            auto* added = new TagLib::ID3v2::CommentsFrame(TagLib::String::Latin1);
            added->setText(fromUtf8(tags.strComment));
            v2->addFrame(added);
        }
        // The year is kept as text (setYear takes only a number).
        v2->removeFrames("TDRC");
        if (!tags.strYear.empty()) {
            auto* year = new TagLib::ID3v2::TextIdentificationFrame("TDRC", TagLib::String::Latin1);
            year->setText(fromUtf8(tags.strYear));
            v2->addFrame(year);
        }
        TagLib::ID3v1::Tag* v1 = file->ID3v1Tag(true);
        v1->setTitle(fromUtf8(tags.strTitle));
        v1->setAlbum(fromUtf8(tags.strAlbum));
        v1->setArtist(fromUtf8(tags.strArtist));
        v1->setComment(fromUtf8(tags.strComment));
        v1->setYear(static_cast<unsigned>(std::strtoul(tags.strYear.c_str(), nullptr, 10)));
        ok = file->save(TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, version);
    }
    file.reset();
    SetFile(m_path.c_str());
    return ok;
}
