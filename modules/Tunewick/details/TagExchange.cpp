/*
 * Carries song data between library records and the ID3 tags of their files. For writing, a mask
 * picks the record's fields, which are turned into UTF-8 and handed to the tag writer. For
 * reading, only values present in the tag replace those of the record. Pictures that come from a
 * tag are first made into size-limited JPEGs. The writer labels a record's cover as JPEG without
 * looking at its bytes, so covers must already be in that format.
 */
#include "modules/Tunewick/details/TagExchange.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/PixmillFormats.h"
#include "compat/win/TextCodec.h"
#include "datamodel/ui/ImageHelpers.h"

#include <cstdlib>
#include <system_error>

namespace tunewick {

namespace {

std::string tagUtf8(const std::u16string& text)
{
    return compat::utf16ToUtf8(text);
}

std::u16string fromTagUtf8(const std::string& text)
{
    return compat::utf8ToUtf16(text);
}

} // namespace

// The output is emptied first, so it holds nothing after a failure. Small pictures are encoded
// anew as well, which makes the result a JPEG whatever the source format was.
bool NormaliseCover(const std::uint8_t* bytes, std::size_t size, std::vector<BYTE>& out, int quality)
{
    out.clear();
    CPixmill picture;
    if (!bytes || size == 0 || !picture.Decode(bytes, size, CXIMAGE_FORMAT_UNKNOWN))
        return false;
    std::unique_ptr<CPixmill> scaled;
    // Points at the decoded picture or at the scaled copy; both live until the end of the
    // function.
    CPixmill* encoded = &picture;
    if (picture.GetWidth() > kCoverSide || picture.GetHeight() > kCoverSide) {
        scaled = NewStretchImage(&picture, kCoverSide, kCoverSide, FALSE, 0);
        if (!scaled || !scaled->IsValid())
            return false;
        encoded = scaled.get();
    }
    encoded->SetJpegQuality(quality);
    std::vector<std::uint8_t> jpeg;
    if (!encoded->Encode(jpeg, CXIMAGE_FORMAT_JPG)) {
        // Pictures with a palette or alpha encode once made 24-bit.
        if (!encoded->IncreaseBpp(24) || !encoded->Encode(jpeg, CXIMAGE_FORMAT_JPG))
            return false;
    }
    out.assign(jpeg.begin(), jpeg.end());
    return !out.empty();
}

// Fields outside the mask keep the initial values of ID3Data. The mask itself is not stored in the
// result; WriteTrackTag sets dwChangeMask separately.
ID3Data ToTagData(const CMusicTrack& track, std::uint32_t mask)
{
    ID3Data tag;
    tag.nTagType = track.m_dwID3TagType;
    const struct
    {
        std::uint32_t bit;
        const std::u16string CMusicTrack::*from;
        std::string ID3Data::*to;
    } texts[] = {{ID3F_ARTIST, &CMusicTrack::pArtist, &ID3Data::strArtist},
        {ID3F_BAND, &CMusicTrack::pBand, &ID3Data::strBand}, {ID3F_ALBUM, &CMusicTrack::pAlbum, &ID3Data::strAlbum},
        {ID3F_TITLE, &CMusicTrack::pTitle, &ID3Data::strTitle},
        {ID3F_COMMENT, &CMusicTrack::pComment, &ID3Data::strComment},
        {ID3F_TRACK, &CMusicTrack::pTrack, &ID3Data::strTrack}, {ID3F_GENRE, &CMusicTrack::pGenre, &ID3Data::strGenre},
        {ID3F_LYRICS, &CMusicTrack::pLyrics, &ID3Data::strLyrics},
        {ID3F_LYRICIST, &CMusicTrack::pLyricist, &ID3Data::strLyricist},
        {ID3F_CONTENTGROUP, &CMusicTrack::pContentGroup, &ID3Data::strContentGroup},
        {ID3F_COMPOSER, &CMusicTrack::pComposer, &ID3Data::strComposer},
        {ID3F_PARTOFSET, &CMusicTrack::pPartOfSet, &ID3Data::strPartOfSet}};
    for (const auto& field : texts) {
        if (mask & field.bit)
            tag.*field.to = tagUtf8(track.*field.from);
    }
    // The tag holds the year as a number, so only leading digits count: "2004-05-01" gives 2004,
    // and a text without leading digits gives 0.
    if (mask & ID3F_YEAR)
        tag.nYear = std::atoi(tagUtf8(track.pYear).c_str());
    if (mask & ID3F_BPM)
        tag.nBPM = track.m_dwBPM == kNone ? 0 : static_cast<int>(track.m_dwBPM);
    if (mask & ID3F_PICTURE)
        tag.picture.assign(track.cover.begin(), track.cover.end());
    return tag;
}

// Empty tag texts leave the record's own values in place, so this can add or replace but not
// clear. Artist, album, title, genre, year and comment are not touched here.
void FillExtraFromTag(const ID3Data& tag, CMusicTrack& track)
{
    const struct
    {
        const std::string ID3Data::*from;
        std::u16string CMusicTrack::*to;
    } texts[] = {{&ID3Data::strBand, &CMusicTrack::pBand}, {&ID3Data::strLyrics, &CMusicTrack::pLyrics},
        {&ID3Data::strLyricist, &CMusicTrack::pLyricist}, {&ID3Data::strTrack, &CMusicTrack::pTrack},
        {&ID3Data::strContentGroup, &CMusicTrack::pContentGroup}, {&ID3Data::strComposer, &CMusicTrack::pComposer},
        {&ID3Data::strPartOfSet, &CMusicTrack::pPartOfSet}};
    for (const auto& field : texts) {
        if (!(tag.*field.from).empty())
            track.*field.to = fromTagUtf8(tag.*field.from);
    }
    if (tag.nBPM > 0)
        track.m_dwBPM = static_cast<DWORD>(tag.nBPM);
    // A tag type of 255 leaves the record's type as it was.
    if (tag.nTagType != 255)
        track.m_dwID3TagType = tag.nTagType;
    std::vector<BYTE> cover;
    // Decoded into a local vector, so a picture that cannot be read keeps the record's earlier
    // cover.
    if (!tag.picture.empty() && NormaliseCover(tag.picture.data(), tag.picture.size(), cover, 95))
        track.cover = std::move(cover);
}

// The output is empty whenever the result is false, whether the file, its picture or the
// conversion failed.
bool CoverFromFileTag(const std::u16string& path, std::vector<BYTE>& out)
{
    out.clear();
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(std::filesystem::path(path), error))
        return false;
    kantora::AttachedPicture picture;
    if (!kantora::readAttachedPicture(std::filesystem::path(path).c_str(), picture))
        return false;
    return NormaliseCover(picture.bytes.data(), picture.bytes.size(), out, 95);
}

// Judged by the name alone; the file is not opened. Case does not matter, and something must stand
// before the extension: "a.MP3" passes, ".mp3" does not.
bool IsTaggableFile(const std::u16string& path)
{
    const std::u16string name = lowerText(fileNameOf(path));
    return name.size() > 4 && name.ends_with(u".mp3");
}

bool WriteTrackTag(const CMusicTrack& track, std::uint32_t mask)
{
    if (!IsTaggableFile(track.pName))
        return false;
    ID3Data tag = ToTagData(track);
    // Tells the tag writer which fields to change, apart from the values that ToTagData filled in.
    tag.dwChangeMask = mask;
    tag.strPictureType = "image/jpeg";
    CID3 id3;
    return id3.SetTag(tagUtf8(track.pName).c_str(), tag);
}

} // namespace tunewick
