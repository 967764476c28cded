/*
 * Fills a track from a music file along one of two paths. Types other than MP3, and MP3s with an
 * oversized tag, get their file name as title and no length. Other MP3s are read twice: the
 * property reader gives the main texts and the length, then the ID3 reader adds the extra fields.
 */
#include "modules/Tunewick/view/MusicFileReader.h"

#include "compat/win/TextCodec.h"
#include "media/Kantora/Id3Tag.h"
#include "media/Kantora/Mp3Property.h"
#include "modules/Tunewick/details/TagExchange.h"

#include <system_error>

namespace fs = std::filesystem;

namespace tunewick {

namespace {

// "Song.MP3" gives "mp3"; a name without an extension gives an empty text, which matches no known
// type.
std::u16string typeOf(const fs::path& path)
{
    std::u16string type = lowerText(path.extension().u16string());
    if (!type.empty() && type[0] == u'.')
        type.erase(0, 1);
    return type;
}

std::u16string text16(const std::string& utf8)
{
    return compat::utf8ToUtf16(utf8);
}

} // namespace

bool IsMusicFileType(const fs::path& path)
{
    static const std::u16string kTypes[]
        = {u"mp3", u"m4a", u"mid", u"midi", u"3gp", u"ogg", u"wav", u"aac", u"mp4", u"wma"};
    const std::u16string type = typeOf(path);
    for (const auto& known : kTypes) {
        if (type == known)
            return true;
    }
    return false;
}

bool ReadMusicFile(const fs::path& path, CMusicTrack& track)
{
    std::error_code error;
    // The type is tested first, so other files cost no disk access. The error_code form makes an
    // unreachable path return false instead of throwing.
    if (!IsMusicFileType(path) || !fs::is_regular_file(path, error))
        return false;
    // Set before the tag is read, so a false from GetProperty below leaves the track partly
    // filled.
    track.pId = path.u16string();
    track.pName = path.u16string();
    // A tag past its bound would cost seconds on the window's thread to parse:
    // such a song is taken as a file without one.
    if (typeOf(path) != u"mp3" || kantora::announcedTagSize(path.c_str()) > kantora::kMaxWholeTagBytes) {
        // No tag is read here; the length is not known without playing.
        track.pTitle = path.stem().u16string();
        track.m_dwLength = 0;
        return true;
    }
    CMp3InfoAcquirer reader(path.c_str());
    Mp3Property property;
    if (!reader.GetProperty(&property))
        return false;
    track.pTitle = text16(property.strTitle);
    track.pAlbum = text16(property.strAlbum);
    track.pArtist = text16(property.strArtist);
    track.pYear = text16(property.strYear);
    track.pComment = text16(property.strComment);
    // A genre text wins over the number. A number is stored as "(17)", the form GenreCellText and
    // sortGenre decode.
    if (!property.strGenre.empty())
        track.pGenre = text16(property.strGenre);
    else if (property.nGenre >= 0 && property.nGenre <= 255)
        track.pGenre = u"(" + text16(std::to_string(property.nGenre)) + u")";
    // Whole seconds, rounded down: 215900 becomes 215.
    track.m_dwLength = property.nDuration > 0 ? static_cast<DWORD>(property.nDuration / 1000) : 0;
    ID3Data tag;
    CID3 id3;
    // The extras are optional; without them the track is still taken.
    if (id3.GetTag(path.c_str(), tag))
        FillExtraFromTag(tag, track);
    return true;
}

} // namespace tunewick
