/*
 * Reads and writes the basic tags and header data of one song by passing the work to the
 * separately loaded tag library. SetFile keeps the path and, for a plain file, an open TagFile;
 * GetNewString and GetProperty answer from that open file, while SetID3Tags closes it, writes by
 * path and opens it again. A path can be set with no file open, and such a song still gives a
 * reset record. The genre table and the Reset methods supply the plain values the records start
 * from.
 */
#include "media/Kantora/Mp3Property.h"

#include "media/Kantora/TagParts.h"

#include <filesystem>
#include <system_error>

namespace {

// The position is the ID3v1 genre number, so the order is fixed: 0 is Blues, 17 is Rock. The
// length must match the bound in id3v1GenreName.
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

} // namespace

// The codes start at -1 because 0 is a real value among them: version 0 is MPEG-2.5.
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
    // 0 would mean Blues, so "no genre" has to lie outside the table.
    nGenre = -1;
    strGenre.clear();
}

const char* id3v1GenreName(int index)
{
    return index >= 0 && index < 148 ? kGenres[index] : "";
}

// The text of an ID3v2 genre points into strGenre and holds only until that string changes or the
// record goes; the index names are constants.
const char* BasicID3Tags::GetGenreString(bool fromIndex) const
{
    if (fromIndex)
        return bID3v1 ? id3v1GenreName(nGenre) : "";
    return bID3v2 ? strGenre.c_str() : "";
}

// The song is read through the tag library (TagParts.h), loaded by the
// first song set; without it a song reads as an unreadable one.
struct CMp3InfoAcquirer::Impl
{
    std::unique_ptr<kantora::TagFile> file;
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
    // The former song is let go first, so no early return below can leave it open under the new
    // path.
    m_impl->file.reset();
    m_path = path ? path : "";
    // Only a plain file is opened: a pipe named like a song would hold the
    // read for ever. Anything else reads as an unreadable song.
    std::error_code error;
    if (m_path.empty() || !std::filesystem::is_regular_file(std::filesystem::path(m_path), error))
        return;
    if (kantora::TagParts* parts = kantora::tagParts())
        m_impl->file = parts->open(m_path);
}

bool CMp3InfoAcquirer::GetNewString(const char* frameId, std::string* text)
{
    return m_impl->file && m_impl->file->newString(frameId, text);
}

bool CMp3InfoAcquirer::GetProperty(Mp3Property* property)
{
    if (!property || m_path.empty())
        return false;
    // TagFile::property expects a record already reset and leaves it so for an unreadable song, so
    // nothing from an earlier song can remain.
    property->Reset();
    if (m_impl->file)
        m_impl->file->property(*property);
    return true;
}

bool CMp3InfoAcquirer::SetID3Tags(const BasicID3Tags& tags)
{
    if (m_path.empty())
        return false;
    // The song is closed for the write and opened again afterwards, also when the write failed, so
    // later reads come from the file as it then stands.
    m_impl->file.reset();
    kantora::TagParts* parts = kantora::tagParts();
    const bool ok = parts && parts->setBasicTags(m_path, tags);
    SetFile(m_path.c_str());
    return ok;
}
