// One track of the PC music library and its stored form: a named-field
// package of 24 items, kept as upper-case hex text in a music record of the
// application record store, keyed by the lower-cased path. Host UI thread.
#pragma once

#include "tunewick_export.h"

#include "compat/commonry/AppDB.h"
#include "compat/win/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tunewick {

// Lower-case as the library keys its tracks and lists.
TUNEWICK_EXPORT std::u16string lowerText(const std::u16string& text);
// The part after the last path separator (either kind).
TUNEWICK_EXPORT std::u16string fileNameOf(const std::u16string& path);

constexpr DWORD kNone = 0xFFFFFFFF;

// The largest cover taken: bytes of an encoded picture.
inline constexpr std::size_t kMaxCoverBytes = 16u << 20;

class TUNEWICK_EXPORT CMusicTrack
{
public:
    CMusicTrack() = default;
    CMusicTrack(const CMusicTrack&) = default;
    CMusicTrack& operator=(const CMusicTrack&) = default;
    virtual ~CMusicTrack();

    // The record key: pId lower-cased.
    std::u16string Key() const;
    std::u16string GetSearchText() const;
    std::u16string GetAlbumText() const;

    // The package bytes and their hex text, as stored.
    std::vector<BYTE> Package() const;
    std::u16string PackageText() const;
    // Fills the fields from a record's data text; a text that is not hex
    // leaves the defaults. False when it was not. The cover stays empty;
    // coverLength gets the length the record states for it (0: none).
    bool LoadFromData(const std::u16string& data, DWORD* coverLength = nullptr);
    // LoadFromData, then the cover kept beside the record when it has the
    // stated length. False for a record too damaged to keep (a cover length
    // past any cover), which the library skips.
    bool LoadFromItem(AppDB& db, const AppDB::MusicItem& item);

    // Stores the record under group; false for an empty group or when the
    // store refuses the record or its cover.
    bool Save(AppDB& db, const std::u16string& group, bool* existed) const;

    void Merge(const CMusicTrack& other);
    void SetCover(const BYTE* bytes, int length);
    void SetParent(const std::u16string& parent) { pParent = parent; }

    bool GetTrackNumber(int& number, int& count) const;
    bool GetDiscNumber(int& number, int& count) const;
    std::u16string GetGenre() const { return pGenre; }
    int GetGenreIndex() const;

    std::u16string pId;
    std::int32_t tImportTime = -1;
    std::int32_t tLastListen = -1;
    std::int32_t nPlayTimes = 0;
    std::u16string pName, pTitle, pArtist, pBand, pAlbum, pYear, pComment, pTrack, pGenre, pLyrics, pLyricist;
    std::vector<BYTE> cover;
    std::u16string pContentGroup, pComposer, pPartOfSet, pParent;
    std::u16string pFileDate; // not stored
    std::uint64_t m_nFileSize = 0; // not stored: the file's size once read
    DWORD m_dwID3TagType = kNone;
    DWORD m_dwBPM = kNone;
    DWORD m_dwLength = kNone;
    DWORD m_dwRating = kNone;
    std::int32_t m_nSourceId = -1;
    std::int32_t m_nSourceKind = 0;
};

} // namespace tunewick
