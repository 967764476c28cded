// An MP3 file's whole tag as the music library edits it: every text it keeps,
// the numbers and the cover picture, read in one go and written back field by
// field through a change mask. Writing never leaves a half-written song: the
// new file is made beside the old one and renamed over it, and a failure
// keeps the old file as it was. Texts are 8-bit (UTF-8). Any thread, one
// file at a time.
#pragma once

#include "kantora_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bits of the change mask: which fields SetTag writes.
enum ID3Field : std::uint32_t {
    ID3F_ARTIST = 0x0001,
    ID3F_BAND = 0x0002,
    ID3F_ALBUM = 0x0004,
    ID3F_TITLE = 0x0008,
    ID3F_YEAR = 0x0010,
    ID3F_COMMENT = 0x0020,
    ID3F_TRACK = 0x0040,
    ID3F_GENRE = 0x0080,
    ID3F_LYRICS = 0x0100,
    ID3F_LYRICIST = 0x0200,
    ID3F_CONTENTGROUP = 0x0800,
    ID3F_COMPOSER = 0x1000,
    ID3F_PARTOFSET = 0x2000,
    ID3F_BPM = 0x4000,
    ID3F_PICTURE = 0x8000,
};

struct KANTORA_EXPORT ID3Data
{
    std::uint32_t nTagType = 255; // 1 ID3v1 only, 2 ID3v2 (with or without v1), 255 none
    std::uint32_t dwChangeMask = 0;
    std::string strArtist, strBand, strAlbum, strTitle, strComment, strLyrics, strLyricist, strGenre, strTrack,
        strContentGroup, strComposer, strPartOfSet;
    std::vector<std::uint8_t> picture;
    std::string strPictureType = "image/jpeg";
    int nYear = 0;
    int nBPM = 0;
    int nLength = 0; // seconds
};

namespace kantora {

// Pictures past this are not read; tags past kMaxTagBytes are not parsed for
// pictures; whole tags past kMaxWholeTagBytes (a picture at its bound and
// the texts) are not read, as parsing them costs seconds; files past
// kMaxTaggedFile are not rewritten.
inline constexpr std::size_t kMaxPictureBytes = 16u << 20;
inline constexpr std::size_t kMaxTagBytes = 64u << 20;
inline constexpr std::size_t kMaxWholeTagBytes = kMaxPictureBytes + (1u << 20);
inline constexpr std::uintmax_t kMaxTaggedFile = 1u << 30;

// The size the ID3v2 tag at the start of the file announces, header
// included; 0 without one or when the file cannot be read.
KANTORA_EXPORT std::size_t announcedTagSize(const char* path);

struct KANTORA_EXPORT AttachedPicture
{
    std::string mimeType;
    int type = 0; // 3 front cover
    std::vector<std::uint8_t> bytes;
};

// The picture frame of the ID3v2 tag at the start of data: the front cover,
// else the first picture. False without a tag, a picture, or when the tag or
// the picture is past its bound.
KANTORA_EXPORT bool readAttachedPicture(const std::uint8_t* data, std::size_t size, AttachedPicture& out);
KANTORA_EXPORT bool readAttachedPicture(const char* path, AttachedPicture& out);

} // namespace kantora

class KANTORA_EXPORT CID3
{
public:
    // True when the file was read (a file without a tag reads with tag
    // type 255 and empty fields); false when it cannot be opened as MP3 or
    // its tag is past kMaxWholeTagBytes.
    bool GetTag(const char* path, ID3Data& tag);
    // Writes the fields of tag.dwChangeMask into the file's ID3v2 tag (made
    // when missing) and, when the file has one, its ID3v1 tag. An empty text,
    // a year or BPM of 0 or an empty picture removes the field. False, with
    // the file unchanged, when it cannot be read, rewritten or renamed.
    bool SetTag(const char* path, const ID3Data& tag);
};
