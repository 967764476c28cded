/*
 * Imports the music libraries of two other players into in-memory stores and writes each store to
 * a cache file. ITunesImport reads a parsed library file, WmpImport the player's media and
 * playlist objects. Each Run gathers the source into a temporary object first, and only when that
 * succeeds clears the store, adds tracks, then playlists, and saves the cache. The work is cut
 * into static step procedures that a StepRunner calls with the import object as context: 1 asks
 * for another call, 0 means done, 2 failed. The stores own their tracks and hand out plain
 * pointers, which Clear makes invalid.
 */
#include "modules/Tunewick/import/LibraryImport.h"

#include "compat/glyphcode/UrlCodec.h"
#include "compat/win/HostClock.h"
#include "compat/win/TextCodec.h"
#include "media/Kantora/WMPWrappers.h"
#include "modules/Tunewick/details/TagExchange.h"
#include "sdk/ProfileFile.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace tunewick {

namespace {

// The digits and the minus sign are ASCII, so widening them one by one gives correct UTF-16.
std::u16string asText(std::int32_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

bool equalNoCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && lowerText(std::u16string(a)) == lowerText(std::u16string(b));
}

// The result is in lower case and without the dot, as the lists passed to oneOf expect. No dot
// gives an empty text, which none of those lists holds.
std::u16string extensionOf(std::u16string_view path)
{
    const std::size_t dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return {};
    return lowerText(std::u16string(path.substr(dot + 1)));
}

bool oneOf(const std::u16string& value, std::initializer_list<std::u16string_view> list)
{
    for (std::u16string_view item : list) {
        if (value == item)
            return true;
    }
    return false;
}

// "n/count" when both read above 0, "n" when only n does, else empty.
std::u16string numberAndCount(const std::u16string& number, const std::u16string& count)
{
    if (plistInteger(number) <= 0)
        return {};
    // The texts are joined as they stand, not as parsed: "03" and "12" give "03/12".
    if (plistInteger(count) > 0)
        return number + u"/" + count;
    return number;
}

// The date text of a file's last change, as the C run time writes it but
// without its line break (which would end the cache's line).
std::u16string fileDateText(const std::filesystem::path& path)
{
    std::error_code code;
    const auto written = std::filesystem::last_write_time(path, code);
    if (code)
        return {};
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
    return compat::utf8ToUtf16(compat::localCtimeText(seconds));
}

struct CacheWriter
{
    // The handle from WR_BEGIN; both SaveCache methods write through it only when it is not zero.
    DWORD handle;
    void integer(const std::u16string& section, const char16_t* key, std::int32_t value) const
    {
        WR_INT(section.c_str(), key, value, handle);
    }
    void text(const std::u16string& section, const char16_t* key, const std::u16string& value) const
    {
        WR_STRING(section.c_str(), key, value.c_str(), handle);
    }
};

// A cover file is written once and then reused by every write for the same
// source; it is only ever created, never opened over something there.
bool coverFileInPlace(const std::filesystem::path& path, const std::vector<BYTE>& cover)
{
    std::error_code code;
    if (std::filesystem::exists(path, code))
        return true;
    // An error here needs no test of its own, because opening the file then fails.
    std::filesystem::create_directories(path.parent_path(), code);
    // The "x" makes the open fail if a file has appeared since the test above, so nothing gets
    // overwritten.
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (!file)
        return false;
    const bool written = std::fwrite(cover.data(), 1, cover.size(), file) == cover.size();
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here rather
    // than in fwrite.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        // A partial file left behind would pass the existence test next time and be used as the
        // cover.
        std::filesystem::remove(path, code);
        return false;
    }
    return true;
}

void writeTrackSection(const CacheWriter& out, const std::u16string& section, const CMusicTrack& track,
    const std::filesystem::path& coverFolder)
{
    out.integer(section, u"TrackId", track.m_nSourceId);
    out.integer(section, u"ImportTime", track.tImportTime);
    out.integer(section, u"LastListen", track.tLastListen);
    out.integer(section, u"PlayTimes", track.nPlayTimes);
    out.integer(section, u"BPM", static_cast<std::int32_t>(track.m_dwBPM));
    out.integer(section, u"Length", static_cast<std::int32_t>(track.m_dwLength));
    const std::pair<const char16_t*, const std::u16string*> texts[] = {
        {u"Id", &track.pId},
        {u"Name", &track.pName},
        {u"Title", &track.pTitle},
        {u"Artist", &track.pArtist},
        {u"Band", &track.pBand},
        {u"Album", &track.pAlbum},
        {u"Year", &track.pYear},
        {u"Comment", &track.pComment},
        {u"Track", &track.pTrack},
        {u"Genre", &track.pGenre},
        {u"Lyrics", &track.pLyrics},
        {u"Lyricist", &track.pLyricist},
        {u"ContentGroup", &track.pContentGroup},
        {u"Composer", &track.pComposer},
        {u"PartOfSet", &track.pPartOfSet},
        {u"pModified", &track.pFileDate},
    };
    for (const auto& [key, value] : texts)
        out.text(section, key, *value);
    // A track without a picture gets neither of the two cover keys.
    if (track.cover.empty())
        return;
    // The cache holds the picture's size and path, not its bytes. The size is written even if the
    // cover file cannot be made; the "cover" key is then left out.
    out.integer(section, u"coversize", static_cast<std::int32_t>(track.cover.size()));
    const std::filesystem::path cover = coverPathFor(coverFolder, track);
    if (!cover.empty() && coverFileInPlace(cover, track.cover))
        out.text(section, u"cover", cover.u16string());
}

// The index counts from 0: numbered(u"Music_", 0) gives "Music_0".
std::u16string numbered(const char16_t* prefix, std::size_t index)
{
    return prefix + asText(static_cast<std::int32_t>(index));
}

} // namespace

// Expects a fresh track, since empty values in the record leave the track's fields untouched. It
// also opens the music file to read its cover, which makes it slow enough to be done one track per
// step.
void FillFromITunesTrack(CMusicTrack& track, const ITUNES_TRACK& record)
{
    track.m_nSourceKind = 1;
    track.m_nSourceId = record.trackId;
    // The decoded location serves both as the identity, from which the cover's file name is made,
    // and as the file to open.
    track.pId = record.location;
    track.pName = record.location;
    const std::pair<std::u16string*, const std::u16string*> copies[] = {
        {&track.pArtist, &record.artist},
        {&track.pBand, &record.albumArtist},
        {&track.pAlbum, &record.album},
        {&track.pTitle, &record.name},
        {&track.pComment, &record.comments},
        {&track.pGenre, &record.genre},
        {&track.pContentGroup, &record.grouping},
        {&track.pComposer, &record.composer},
        {&track.pFileDate, &record.dateModified},
    };
    for (const auto& [field, value] : copies) {
        if (!value->empty())
            *field = *value;
    }
    // Leaves the year empty for -1, the value of a missing year, and for 0.
    if (record.year > 0)
        track.pYear = asText(record.year);
    // These two are assigned even when the result is empty, unlike the fields in the loop above.
    track.pTrack = numberAndCount(record.trackNumber, record.trackCount);
    track.pPartOfSet = numberAndCount(record.discNumber, record.discCount);
    track.m_dwID3TagType = 255;
    // A missing BPM becomes kNone, while a text that is not a number becomes 0.
    track.m_dwBPM = record.bpm.empty() ? kNone : static_cast<DWORD>(plistInteger(record.bpm));
    // Milliseconds to whole seconds, rounded down: 215999 gives 215.
    track.m_dwLength = static_cast<DWORD>(record.totalTime / 1000);
    // The result is not needed: on failure the cover is left empty, which means no picture.
    CoverFromFileTag(track.pId, track.cover);
}

// A false return comes before the source is set, so the caller must discard the track.
bool FillFromMediaItem(CMusicTrack& track, const CWMPMedia& media)
{
    track.m_nSourceKind = 2;
    const std::u16string source = compat::utf8ToUtf16(media.GetSourceURL());
    const auto info = [&media](const char* name) { return compat::utf8ToUtf16(media.GetItemInfo(name)); };
    const std::u16string type = lowerText(info("CanonicalFileType"));
    // An item that reports no type is let through; only a known type outside this list is refused.
    if (!type.empty()
        && !oneOf(type, {u"mp3", u"m4a", u"mid", u"midi", u"3gp", u"ogg", u"wav", u"aac", u"mp4", u"wma"}))
        return false;
    track.pId = source;
    track.pName = source;
    const std::pair<std::u16string*, const char*> copies[] = {
        {&track.pArtist, "Author"},
        {&track.pBand, "WM/AlbumArtist"},
        {&track.pAlbum, "WM/AlbumTitle"},
        {&track.pTitle, "Title"},
        {&track.pComment, "Description"},
        {&track.pYear, "WM/Year"},
        {&track.pContentGroup, "WM/ContentGroupDescription"},
        {&track.pComposer, "WM/Composer"},
        {&track.pPartOfSet, "WM/PartOfSet"},
    };
    for (const auto& [field, name] : copies) {
        // An attribute the item lacks leaves the field as it was.
        if (std::u16string value = info(name); !value.empty())
            *field = std::move(value);
    }
    const std::u16string number = info("WM/TrackNumber");
    const std::u16string count = info("WM/Track");
    if (plistInteger(number) > 0)
        track.pTrack = plistInteger(count) > 0 ? number + u"/" + count : number;
    // "WM/GenreID" is preferred, and "WM/Genre" is asked for only when that is empty.
    if (std::u16string genre = info("WM/GenreID"); !genre.empty())
        track.pGenre = std::move(genre);
    else if (std::u16string name = info("WM/Genre"); !name.empty())
        track.pGenre = std::move(name);
    if (const std::u16string bpm = info("WM/BeatsPerMinute"); !bpm.empty())
        track.m_dwBPM = static_cast<DWORD>(plistInteger(bpm));
    // A source that is not a readable local file gives an empty date.
    track.pFileDate = fileDateText(std::filesystem::path(source));
    track.m_dwID3TagType = 255;
    const std::u16string extension = extensionOf(source);
    // MIDI files get kNone in place of the player's duration.
    track.m_dwLength = extension == u"mid" || extension == u"midi" ? kNone : static_cast<DWORD>(media.GetDuration());
    CoverFromFileTag(source, track.cover);
    return true;
}

// The name is made from pId alone, so tracks with the same source share one cover file. An empty
// id gives an empty path, and writeTrackSection then writes no "cover" key.
std::filesystem::path coverPathFor(const std::filesystem::path& coverFolder, const CMusicTrack& track)
{
    const std::string id = compat::utf16ToUtf8(track.pId);
    // Percent encoding turns one byte into three characters at most, and one more is kept for a
    // terminator: an id of 10 bytes gets 31.
    std::string encoded(id.size() * 3 + 1, '\0');
    const int length
        = url_encode(id.data(), static_cast<int>(id.size()), encoded.data(), static_cast<int>(encoded.size()));
    // A name past the file system's bound could not be made anyway.
    if (length <= 0 || length >= static_cast<int>(encoded.size()) || length > 250)
        return {};
    encoded.resize(static_cast<std::size_t>(length));
    // With at most 250 characters before it, ".bin" brings the name to 254, within the 255 bytes
    // that common file systems allow.
    return coverFolder / (encoded + ".bin");
}

// ---- CiTunesDB

CiTunesDB::CiTunesDB() = default;
CiTunesDB::~CiTunesDB() = default;

// Destroys the tracks, so each pointer from GetTrack, GetPlaylistTracks or GetAllTracks is invalid
// afterwards. The import's beforeClear hook runs ahead of this so that holders can let go.
void CiTunesDB::Clear()
{
    m_tracks.clear();
    m_playlists.clear();
    m_saved = false;
    m_modified = -1;
}

// Takes records that are local files with an id of 0 or more and a listed extension. False means
// the record was refused and the store is unchanged.
bool CiTunesDB::AddTrack(const ITUNES_TRACK& record)
{
    if (record.trackId < 0 || record.isFile != 1)
        return false;
    if (!oneOf(extensionOf(record.location),
            {u"mp3", u"m4a", u"aac", u"aa", u"wav", u"aiff", u"m4p", u"mp4", u"mid", u"midi", u"3gp", u"ogg"}))
        return false;
    auto track = std::make_unique<CMusicTrack>();
    FillFromITunesTrack(*track, record);
    // A second record with the same id replaces the first and destroys its track, along with the
    // validity of pointers to it.
    m_tracks[record.trackId] = std::move(track);
    return true;
}

void CiTunesDB::AddPlaylist(const ITUNES_PLAYLIST& playlist)
{
    ITUNES_PLAYLIST copy = playlist;
    // Whatever flag the source playlist had, the store keeps it as a user playlist.
    copy.distinguished = 0;
    m_playlists.push_back(std::move(copy));
}

// The store keeps ownership; null when the id is unknown.
CMusicTrack* CiTunesDB::GetTrack(std::int32_t id) const
{
    const auto it = m_tracks.find(id);
    return it == m_tracks.end() ? nullptr : it->second.get();
}

// Appends to out in playlist order, repeats included, without clearing it first. Ids with no track
// in the store, such as those AddTrack refused, are passed over.
void CiTunesDB::GetPlaylistTracks(std::int32_t playlistId, std::vector<CMusicTrack*>& out) const
{
    for (const ITUNES_PLAYLIST& playlist : m_playlists) {
        if (playlist.playlistId != playlistId)
            continue;
        for (std::uint32_t id : playlist.trackIds) {
            // Larger values would turn negative in the cast, and the store holds no negative ids.
            if (id <= static_cast<std::uint32_t>(INT32_MAX)) {
                if (CMusicTrack* track = GetTrack(static_cast<std::int32_t>(id)))
                    out.push_back(track);
            }
        }
        // Playlist ids are taken as unique: the first match ends the search.
        return;
    }
}

void CiTunesDB::GetAllTracks(std::vector<CMusicTrack*>& out) const
{
    out.reserve(out.size() + m_tracks.size());
    for (const auto& [id, track] : m_tracks)
        out.push_back(track.get());
}

std::filesystem::path CiTunesDB::GetCoverPath(const std::filesystem::path& cachePath, const CMusicTrack& track) const
{
    // Must name the same folder as SaveCache below. A cache at "/data/library.ini" has its covers
    // in "/data/media/itunes".
    return coverPathFor(cachePath.parent_path() / "media" / "itunes", track);
}

int CiTunesDB::SaveCache(const std::filesystem::path& path)
{
    const CacheWriter out{WR_BEGIN(path.u16string().c_str(), false)};
    if (out.handle) {
        const std::filesystem::path covers = path.parent_path() / "media" / "itunes";
        out.integer(u"Music", u"Count", static_cast<std::int32_t>(m_tracks.size()));
        out.integer(u"Music", u"Modified", m_modified);
        std::size_t index = 0;
        // Sections are numbered by position because ids can have gaps: tracks 7 and 90 become
        // "Music_0" and "Music_1", each with its id under "TrackId".
        for (const auto& [id, track] : m_tracks)
            writeTrackSection(out, numbered(u"Music_", index++), *track, covers);
        out.integer(u"PlayList", u"Count", static_cast<std::int32_t>(m_playlists.size()));
        for (std::size_t i = 0; i < m_playlists.size(); ++i) {
            const ITUNES_PLAYLIST& playlist = m_playlists[i];
            const std::u16string section = numbered(u"PL_", i);
            out.integer(section, u"Id", playlist.playlistId);
            out.text(section, u"Name", playlist.name);
            out.integer(section, u"TrackCount", static_cast<std::int32_t>(playlist.trackIds.size()));
            // The ids are written as the playlist has them, including those whose track is not in
            // the store.
            for (std::size_t t = 0; t < playlist.trackIds.size(); ++t)
                out.integer(section, numbered(u"Track_", t).c_str(), static_cast<std::int32_t>(playlist.trackIds[t]));
        }
    }
    // Saved only once the file is really in place.
    if (WR_END(out.handle) && out.handle)
        m_saved = true;
    // The result is 1 whether or not the file was written; m_saved is what tells them apart.
    return 1;
}

// ---- CWMPDB

WMP_PLAYLIST::~WMP_PLAYLIST() = default;

CWMPDB::CWMPDB() = default;
CWMPDB::~CWMPDB() = default;

void CWMPDB::Clear()
{
    // Playlists go first because their records hold plain pointers to the tracks destroyed next.
    m_playlists.clear();
    m_tracks.clear();
    m_saved = false;
    // AddPlaylist increments before use, so the first playlist after a clear gets id 0.
    m_counter = -1;
}

// Prepares the two lists that the import steps walk, without making any tracks. Items found only
// in playlists are appended to the media list, so that MediaStep meets them as well.
bool CWMPDB::CollectLibrary(const CWMPPlaylist* allMedia, const CWMPPlaylistArray* playlists)
{
    if (!allMedia || !playlists)
        return false;
    m_allMedia = std::make_unique<CWMPPlaylist>(*allMedia);
    m_allPlaylists = std::make_unique<CWMPPlaylistArray>(*playlists);
    const long lists = m_allPlaylists->count();
    for (long l = 0; l < lists; ++l) {
        const CWMPPlaylist playlist = m_allPlaylists->item(l);
        const long items = playlist.count();
        for (long i = 0; i < items; ++i) {
            const CWMPMedia media = playlist.item(i);
            // The membership test keeps an item that stands in several playlists from being
            // appended more than once.
            if (!media.IsMemberOf(m_allMedia->GetObject()))
                m_allMedia->appendItem(media.GetObject());
        }
    }
    return true;
}

// Sources are compared without regard to case, so "/Music/A.mp3" and "/music/a.mp3" count as one
// track. The search is linear and runs for each item added, so import time grows with the square
// of the library. The index is written only on a match.
CMusicTrack* CWMPDB::FindTrackById(const std::u16string& id, int* index) const
{
    for (std::size_t i = 0; i < m_tracks.size(); ++i) {
        if (equalNoCase(m_tracks[i]->pId, id)) {
            if (index)
                *index = static_cast<int>(i);
            return m_tracks[i].get();
        }
    }
    return nullptr;
}

// Any index outside the list, -1 included, gives null.
CMusicTrack* CWMPDB::GetTrack(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_tracks.size()
        ? m_tracks[static_cast<std::size_t>(index)].get()
        : nullptr;
}

// False covers both a source that is already stored and a file type that is refused; index is
// untouched then. A caller that needs the existing track must ask FindTrackById first, as
// AddPlaylist does.
bool CWMPDB::AddMedia(const CWMPMedia& media, int* index)
{
    if (FindTrackById(compat::utf8ToUtf16(media.GetSourceURL()), nullptr))
        return false;
    auto track = std::make_unique<CMusicTrack>();
    if (!FillFromMediaItem(*track, media))
        return false;
    m_tracks.push_back(std::move(track));
    if (index)
        *index = static_cast<int>(m_tracks.size() - 1);
    return true;
}

int CWMPDB::AddPlaylist(const CWMPPlaylist& playlist)
{
    auto record = std::make_unique<WMP_PLAYLIST>();
    record->playlistId = ++m_counter;
    record->name = compat::utf8ToUtf16(playlist.name());
    const long items = playlist.count();
    for (long i = 0; i < items; ++i) {
        const CWMPMedia media = playlist.item(i);
        int at = -1;
        CMusicTrack* track = FindTrackById(compat::utf8ToUtf16(media.GetSourceURL()), &at);
        // Adds a track the store does not have yet. If its type is refused, the item is left out
        // of the playlist and the rest goes on.
        if (!track && AddMedia(media, &at))
            track = GetTrack(at);
        if (track)
            record->tracks.push_back(track);
    }
    m_playlists.push_back(std::move(record));
    return m_counter;
}

void CWMPDB::GetAllTracks(std::vector<CMusicTrack*>& out) const
{
    for (const auto& track : m_tracks)
        out.push_back(track.get());
}

// True means the playlist exists, even if it is empty and nothing was appended; false means the id
// is unknown.
bool CWMPDB::GetPlaylistTracks(std::int32_t playlistId, std::vector<CMusicTrack*>& out) const
{
    for (const auto& playlist : m_playlists) {
        if (playlist->playlistId == playlistId) {
            out.insert(out.end(), playlist->tracks.begin(), playlist->tracks.end());
            return true;
        }
    }
    return false;
}

int CWMPDB::SaveCache(const std::filesystem::path& path)
{
    const CacheWriter out{WR_BEGIN(path.u16string().c_str(), false)};
    if (out.handle) {
        const std::filesystem::path covers = path.parent_path() / "media" / "wmp";
        out.integer(u"Music", u"Count", static_cast<std::int32_t>(m_tracks.size()));
        for (std::size_t i = 0; i < m_tracks.size(); ++i)
            writeTrackSection(out, numbered(u"Music_", i), *m_tracks[i], covers);
        out.integer(u"PlayList", u"Count", static_cast<std::int32_t>(m_playlists.size()));
        for (std::size_t i = 0; i < m_playlists.size(); ++i) {
            const WMP_PLAYLIST& playlist = *m_playlists[i];
            const std::u16string section = numbered(u"PL_", i);
            out.integer(section, u"Id", playlist.playlistId);
            out.text(section, u"Name", playlist.name);
            out.integer(section, u"TrackCount", static_cast<std::int32_t>(playlist.tracks.size()));
            // Playlist entries are written as source paths, not numbers: FillFromMediaItem sets no
            // source id, and pId is what identifies a track in this store.
            for (std::size_t t = 0; t < playlist.tracks.size(); ++t)
                out.text(section, numbered(u"Track_", t).c_str(), playlist.tracks[t]->pId);
        }
    }
    // Saved only once the file is really in place.
    if (WR_END(out.handle) && out.handle)
        m_saved = true;
    return 1;
}

// ---- the import

bool RunStepsInPlace(StepProc proc, void* context, std::int32_t startIndex)
{
    // The index and both counters live across calls, since the procedure keeps its place in them;
    // the text starts empty each time.
    std::int32_t index = startIndex;
    std::int32_t current = 0;
    std::int32_t total = 0;
    for (;;) {
        std::u16string text;
        const std::int32_t result = proc(context, &index, &current, &total, &text);
        // Any result but 1 ends the run, and only 0 counts as success.
        if (result != 1)
            return result == 0;
    }
}

ITunesImport::ITunesImport(CiTunesDB& db, std::filesystem::path library, std::filesystem::path cachePath)
    : m_db(db)
    , m_library(std::move(library))
    , m_cache(std::move(cachePath))
{ }

ITunesImport::~ITunesImport() = default;

std::int32_t ITunesImport::LoadStep(
    void* self, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text)
{
    auto* import = static_cast<ITunesImport*>(self);
    // The first call only sets the text and asks for another, so a dialog can show it before the
    // long load blocks. The second call finds index 1 and does the work.
    if ((*index)++ == 0) {
        *text = u"Parsing library...";
        return 1;
    }
    import->m_reader = std::make_unique<CiTunesXmlReader>();
    *current = *total = 1;
    if (import->m_reader->Load(import->m_library))
        return 0;
    import->m_error = import->m_reader->ErrorText();
    // The error text is copied out because Run drops the reader after a failure.
    return 2;
}

std::int32_t ITunesImport::TrackStep(
    void* self, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text)
{
    auto* import = static_cast<ITunesImport*>(self);
    const auto& tracks = import->m_reader->Tracks();
    // A runner makes the step give up by setting both counters to -1.
    if (*current == -1 && *total == -1)
        return 2;
    const auto count = static_cast<std::int32_t>(tracks.size());
    // Ends the run for an index outside the list, before it is used to reach an element.
    if (*index < 0 || *index >= count)
        return 0;
    const ITUNES_TRACK& track = tracks[static_cast<std::size_t>(*index)];
    *total = count;
    *current = *index;
    *text = track.name;
    import->m_db.AddTrack(track);
    // One record per call, whether or not AddTrack accepted it. With three tracks, indexes 0 and 1
    // return 1, and index 2 returns 0.
    return ++*index < count ? 1 : 0;
}

std::int32_t ITunesImport::PlaylistStep(
    void* self, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text)
{
    auto* import = static_cast<ITunesImport*>(self);
    const auto& playlists = import->m_reader->Playlists();
    if (*current == -1 && *total == -1)
        return 2;
    const auto count = static_cast<std::int32_t>(playlists.size());
    if (*index < 0 || *index >= count)
        return 0;
    const ITUNES_PLAYLIST& playlist = playlists[static_cast<std::size_t>(*index)];
    *total = count;
    *current = *index;
    *text = playlist.name;
    // Playlists with a distinguished flag are not imported, but they still count in the progress.
    if (playlist.distinguished == 0) {
        import->m_db.AddPlaylist(playlist);
        if (import->addPlaylist)
            import->addPlaylist(playlist);
    }
    return ++*index < count ? 1 : 0;
}

bool ITunesImport::Run(const StepRunner& run)
{
    // Nothing in the store has changed yet, so a library that cannot be read leaves the earlier
    // import in place.
    if (!run(&ITunesImport::LoadStep, this, 0)) {
        m_reader.reset();
        return false;
    }
    if (beforeClear)
        beforeClear();
    m_db.Clear();
    // An empty list is not run at all. The result of both runs is ignored: if one stops early,
    // what was added by then is kept and saved.
    if (!m_reader->Tracks().empty())
        run(&ITunesImport::TrackStep, this, 0);
    // Playlists come after the tracks, so an addPlaylist callback can already look up the tracks
    // of the playlist it receives.
    if (!m_reader->Playlists().empty())
        run(&ITunesImport::PlaylistStep, this, 0);
    // Has to stand between Clear, which resets the time, and SaveCache, which writes it, and
    // before the reader is released.
    m_db.SetModified(m_reader->GetModifiedTime());
    m_reader.reset();
    m_db.SaveCache(m_cache);
    return true;
}

WmpImport::WmpImport(CWMPDB& db, Source source, std::filesystem::path cachePath)
    : m_db(db)
    , m_source(std::move(source))
    , m_cache(std::move(cachePath))
{ }

WmpImport::~WmpImport() = default;

std::int32_t WmpImport::ScanStep(
    void* self, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text)
{
    auto* import = static_cast<WmpImport*>(self);
    // As in LoadStep, the first call shows the text and the second does the blocking work.
    if ((*index)++ == 0) {
        *text = u"Parsing library...";
        return 1;
    }
    *current = *total = 1;
    CWMPPlaylist allMedia;
    CWMPPlaylistArray playlists;
    // An empty source function fails the scan just as one that returns false does.
    if (!import->m_source || !import->m_source(allMedia, playlists))
        return 2;
    import->m_scan = std::make_unique<CWMPDB>();
    // m_scan is a separate store that serves only to hold the two collected lists; m_db is not
    // touched until Run clears it.
    return import->m_scan->CollectLibrary(&allMedia, &playlists) ? 0 : 2;
}

std::int32_t WmpImport::MediaStep(
    void* self, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text)
{
    auto* import = static_cast<WmpImport*>(self);
    if (*current == -1 && *total == -1)
        return 2;
    const CWMPPlaylist* all = import->m_scan->AllMedia();
    // The count is asked for again on each call, so the bounds test follows the list as it is now.
    const std::int32_t count = all ? static_cast<std::int32_t>(all->count()) : 0;
    if (*index < 0 || *index >= count)
        return 0;
    const CWMPMedia media = all->item(*index);
    *total = count;
    *current = *index;
    *text = compat::utf8ToUtf16(media.GetName());
    // Playlists stand in the media list too; they are not songs.
    if (lowerText(compat::utf8ToUtf16(media.GetItemInfo("MediaType"))) != u"playlist")
        import->m_db.AddMedia(media, nullptr);
    return ++*index < count ? 1 : 0;
}

std::int32_t WmpImport::PlaylistStep(
    void* self, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text)
{
    auto* import = static_cast<WmpImport*>(self);
    if (*current == -1 && *total == -1)
        return 2;
    const CWMPPlaylistArray* lists = import->m_scan->AllPlaylists();
    const std::int32_t count = lists ? static_cast<std::int32_t>(lists->count()) : 0;
    if (*index < 0 || *index >= count)
        return 0;
    const CWMPPlaylist playlist = lists->item(*index);
    *total = count;
    *current = *index;
    *text = compat::utf8ToUtf16(playlist.name());
    // Auto playlists and saved searches are the player's own views.
    const std::u16string type = lowerText(compat::utf8ToUtf16(playlist.getItemInfo("PlaylistType")));
    // The type is put in lower case first, so the comparison ignores how the player spells it.
    // Skipped lists still advance the index.
    if (type != u"auto" && type != u"search-ms") {
        // Also adds tracks of the playlist that MediaStep did not bring in. The id given to the
        // callback is the one GetPlaylistTracks takes.
        const int id = import->m_db.AddPlaylist(playlist);
        if (id >= 0 && import->addPlaylist)
            import->addPlaylist(*text, id);
    }
    return ++*index < count ? 1 : 0;
}

bool WmpImport::Run(const StepRunner& run)
{
    // As in ITunesImport::Run, a failed scan returns before the store is cleared.
    if (!run(&WmpImport::ScanStep, this, 0)) {
        m_scan.reset();
        return false;
    }
    if (beforeClear)
        beforeClear();
    m_db.Clear();
    const CWMPPlaylist* all = m_scan->AllMedia();
    if (all && all->count() > 0)
        run(&WmpImport::MediaStep, this, 0);
    const CWMPPlaylistArray* lists = m_scan->AllPlaylists();
    if (lists && lists->count() > 0)
        run(&WmpImport::PlaylistStep, this, 0);
    // The stored tracks hold their own texts and covers, so the player's objects can go before the
    // cache is written.
    m_scan.reset();
    m_db.SaveCache(m_cache);
    return true;
}

// One store for the whole process, built on the first call.
CiTunesDB& ITunesLibrary()
{
    static CiTunesDB library;
    return library;
}

CWMPDB& WmpLibrary()
{
    static CWMPDB library;
    return library;
}

// Imports in a single blocking call without a dialog. The error pointer may be null, and it is
// written only when the import fails.
bool ImportITunesLibrary(const std::filesystem::path& library, CiTunesDB& db, const std::filesystem::path& cachePath,
    const ImportSteps& steps, std::string* error)
{
    ITunesImport import(db, library, cachePath);
    import.addPlaylist = steps.addPlaylist;
    const bool done = import.Run(&RunStepsInPlace);
    if (!done && error)
        *error = import.ErrorText();
    return done;
}

} // namespace tunewick
