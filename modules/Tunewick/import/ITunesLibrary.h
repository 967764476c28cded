// Reading the other player's library file: the XML property list parsed into
// a value tree, its track dictionaries into parsed tracks and its playlist
// dictionaries into playlists. Nothing here touches the music library store.
// Host UI thread (any one thread per reader).
#pragma once

#include "tunewick_export.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CXMLDoc;
struct _xml_element;

namespace tunewick {

enum PlistKind : std::int32_t {
    PLIST_KIND_NONE = 0,
    PLIST_KIND_DICT = 1,
    PLIST_KIND_ARRAY = 2,
    PLIST_KIND_INTEGER = 3,
    PLIST_KIND_STRING = 4,
    PLIST_KIND_DATE = 5,
    PLIST_KIND_DATA = 6,
    PLIST_KIND_REAL = 7,
    PLIST_KIND_BOOL = 8,
};

struct PLIST_DICT;
struct PLIST_ARRAY;

struct TUNEWICK_EXPORT PLIST_ENTRY
{
    std::u16string name;
    std::int32_t kind = PLIST_KIND_NONE;
    std::unique_ptr<PLIST_DICT> dict; // kind 1
    std::unique_ptr<PLIST_ARRAY> array; // kind 2
    std::u16string text; // kinds 3 to 8
    PLIST_ENTRY();
    PLIST_ENTRY(PLIST_ENTRY&&) noexcept;
    PLIST_ENTRY& operator=(PLIST_ENTRY&&) noexcept;
    ~PLIST_ENTRY();
};

// Arrays only ever hold dictionaries.
struct TUNEWICK_EXPORT PLIST_ITEM
{
    std::int32_t kind = PLIST_KIND_DICT;
    std::unique_ptr<PLIST_DICT> dict;
};

struct TUNEWICK_EXPORT PLIST_DICT
{
    std::vector<PLIST_ENTRY> entries; // document order
};

struct TUNEWICK_EXPORT PLIST_ARRAY
{
    std::vector<PLIST_ITEM> items;
};

// The first entry called name in dict, looking into a nested dictionary
// after each entry of it that does not match (arrays are not searched);
// null when there is none.
TUNEWICK_EXPORT const PLIST_ENTRY* PlistFind(const PLIST_DICT& dict, std::u16string_view name);

// Decimal text to integer as the library's numbers are read: leading blanks
// and a sign, then digits up to the first non-digit; empty or non-numeric
// text gives 0, and values past 32 bits stop at the bound.
TUNEWICK_EXPORT std::int32_t plistInteger(std::u16string_view text);

// A "Location" as a local path: "&#38;" made "&", percent escapes decoded as
// UTF-8, "file://localhost" or "file://" taken off. Empty when an escape is
// broken or decodes to a NUL byte: such a track has no usable location.
TUNEWICK_EXPORT std::u16string decodeLocation(std::u16string_view location);

struct TUNEWICK_EXPORT ITUNES_TRACK
{
    std::int32_t trackId = 0;
    std::u16string location, name, artist, album, albumArtist, grouping, bpm, comments, composer, genre;
    std::u16string trackNumber, trackCount, discNumber, discCount;
    std::int32_t year = -1;
    std::int32_t bitRate = 0;
    std::int32_t sampleRate = 0;
    std::int32_t totalTime = 0; // ms
    std::int32_t size = 0;
    std::u16string dateModified;
    std::int32_t isFile = 0;
};

struct TUNEWICK_EXPORT ITUNES_PLAYLIST
{
    std::u16string name;
    std::int32_t playlistId = -1;
    std::vector<std::uint32_t> trackIds;
    std::int32_t distinguished = 0; // 0: a user playlist
};

// The distinguished flag of a playlist dictionary (0 for a user playlist).
TUNEWICK_EXPORT std::int32_t distinguishedFlag(const PLIST_DICT& playlist);

class TUNEWICK_EXPORT CiTunesXmlReader
{
public:
    CiTunesXmlReader();
    ~CiTunesXmlReader();
    CiTunesXmlReader(const CiTunesXmlReader&) = delete;
    CiTunesXmlReader& operator=(const CiTunesXmlReader&) = delete;

    // "iTunes/iTunes Music Library.xml" in the user's music folder.
    static std::filesystem::path GetDefaultPath();
    static bool LibraryExists();

    // Reads the file (the default one for an empty path); false when it
    // cannot be read, is not XML or its status cannot be taken. A library
    // without a root dictionary loads with no tracks and no playlists.
    bool Load(const std::filesystem::path& path = {});
    // The same from a library text in memory (no file status).
    bool Parse(std::string_view xml);
    // The time recorded by Load, else the default file's, else -1.
    std::int32_t GetModifiedTime() const;
    // Why the last Load failed.
    const std::string& ErrorText() const { return m_error; }

    const std::vector<ITUNES_TRACK>& Tracks() const { return m_tracks; }
    const std::vector<ITUNES_PLAYLIST>& Playlists() const { return m_playlists; }
    // The library's values but the tracks' and the playlists' dictionaries,
    // which are read into Tracks() and Playlists() as the file is read.
    const PLIST_DICT& Root() const { return m_root; }

private:
    void Reset();
    bool Read(const std::function<bool(CXMLDoc&, const std::function<std::size_t(const std::vector<_xml_element*>&)>&)>&
            load);
    void ReadDocument(const CXMLDoc& doc, bool tracksTaken, bool playlistsTaken);

    PLIST_DICT m_root; // holds the one "dict" entry of the library's root
    std::int32_t m_modified = -1;
    std::vector<ITUNES_TRACK> m_tracks;
    std::vector<ITUNES_PLAYLIST> m_playlists;
    std::string m_error;
};

} // namespace tunewick
