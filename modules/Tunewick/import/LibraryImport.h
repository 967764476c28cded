// The imported libraries of the other players, held in memory while the
// module runs (never in the music library store), and their cache files:
// tracks and playlists as profile text, each cover in a file of its own
// beside them. Host UI thread.
#pragma once

#include "tunewick_export.h"

#include "modules/MediaShelf/dialogs/StepProc.h"
#include "modules/Tunewick/import/ITunesLibrary.h"
#include "modules/Tunewick/store/MusicTrack.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CWMPMedia;
class CWMPPlaylist;
class CWMPPlaylistArray;

namespace tunewick {

// Track fills for the imports (the file's tag is not read here).
TUNEWICK_EXPORT void FillFromITunesTrack(CMusicTrack& track, const ITUNES_TRACK& record);
// False when the media's file type is one the library does not take.
TUNEWICK_EXPORT bool FillFromMediaItem(CMusicTrack& track, const CWMPMedia& media);

// "<cache folder>/media/<kind>/<pId percent-encoded>.bin"; empty when the
// name does not fit a file name.
TUNEWICK_EXPORT std::filesystem::path coverPathFor(const std::filesystem::path& coverFolder, const CMusicTrack& track);

class TUNEWICK_EXPORT CiTunesDB
{
public:
    CiTunesDB();
    ~CiTunesDB();
    CiTunesDB(const CiTunesDB&) = delete;
    CiTunesDB& operator=(const CiTunesDB&) = delete;

    void Clear();
    // Keeps a copy of a file track of a known kind under its id (replacing
    // one there); false for any other track.
    bool AddTrack(const ITUNES_TRACK& record);
    void AddPlaylist(const ITUNES_PLAYLIST& playlist);
    void SetModified(std::int32_t modified) { m_modified = modified; }
    std::int32_t GetModified() const { return m_modified; }
    bool IsSaved() const { return m_saved; }

    // Writes the cache anew at path, covers under "media/itunes" beside it.
    // 1 always; the saved flag tells whether the file could be begun.
    int SaveCache(const std::filesystem::path& path);
    std::filesystem::path GetCoverPath(const std::filesystem::path& cachePath, const CMusicTrack& track) const;

    // The tracks of the first playlist with that id, in its order; ids
    // without a track are left out.
    void GetPlaylistTracks(std::int32_t playlistId, std::vector<CMusicTrack*>& out) const;
    std::size_t GetTrackCount() const { return m_tracks.size(); }
    // Every track in ascending id order.
    void GetAllTracks(std::vector<CMusicTrack*>& out) const;
    CMusicTrack* GetTrack(std::int32_t id) const;
    const std::vector<ITUNES_PLAYLIST>& Playlists() const { return m_playlists; }

private:
    std::vector<ITUNES_PLAYLIST> m_playlists;
    // Keyed by id: a huge id costs one node, not a table that long.
    std::map<std::int32_t, std::unique_ptr<CMusicTrack>> m_tracks;
    bool m_saved = false;
    std::int32_t m_modified = -1;
};

struct TUNEWICK_EXPORT WMP_PLAYLIST
{
    virtual ~WMP_PLAYLIST();
    std::u16string name;
    std::int32_t playlistId = 0;
    std::vector<CMusicTrack*> tracks; // owned by the database; may repeat
};

// The media player's library. Linux has no player library to read: the
// player's collections are empty, so an import finds nothing.
class TUNEWICK_EXPORT CWMPDB
{
public:
    CWMPDB();
    virtual ~CWMPDB();
    CWMPDB(const CWMPDB&) = delete;
    CWMPDB& operator=(const CWMPDB&) = delete;

    void Clear();
    // The player's lists of all media and all playlists, with every
    // playlist's items joined to the media list; false without lists.
    bool CollectLibrary(const CWMPPlaylist* allMedia, const CWMPPlaylistArray* playlists);
    CMusicTrack* FindTrackById(const std::u16string& id, int* index) const;
    CMusicTrack* GetTrack(int index) const;
    // False for a source already held (letter case aside) or a refused type.
    bool AddMedia(const CWMPMedia& media, int* index);
    // The new playlist's id, -1 when it could not be read.
    int AddPlaylist(const CWMPPlaylist& playlist);
    int SaveCache(const std::filesystem::path& path);
    bool IsSaved() const { return m_saved; }

    std::size_t GetTrackCount() const { return m_tracks.size(); }
    void GetAllTracks(std::vector<CMusicTrack*>& out) const;
    bool GetPlaylistTracks(std::int32_t playlistId, std::vector<CMusicTrack*>& out) const;
    const CWMPPlaylist* AllMedia() const { return m_allMedia.get(); }
    const CWMPPlaylistArray* AllPlaylists() const { return m_allPlaylists.get(); }

private:
    std::unique_ptr<CWMPPlaylistArray> m_allPlaylists;
    std::unique_ptr<CWMPPlaylist> m_allMedia;
    std::vector<std::unique_ptr<WMP_PLAYLIST>> m_playlists;
    std::vector<std::unique_ptr<CMusicTrack>> m_tracks;
    bool m_saved = false;
    std::int32_t m_counter = -1;
};

// The other player's library read into db in three runs of steps (the
// file, its tracks, its user playlists), the playlists handed to
// addPlaylist (the sidebar), then the cache written to cachePath. Until the
// file is read db keeps what it held.
class TUNEWICK_EXPORT ITunesImport
{
public:
    ITunesImport(CiTunesDB& db, std::filesystem::path library, std::filesystem::path cachePath);
    ~ITunesImport();
    ITunesImport(const ITunesImport&) = delete;
    ITunesImport& operator=(const ITunesImport&) = delete;

    std::function<void(const ITUNES_PLAYLIST&)> addPlaylist;
    // Called once the file is read, just before db lets go of what it held.
    std::function<void()> beforeClear;

    // False, with db as it was, when the library cannot be read.
    bool Run(const StepRunner& run);
    const std::string& ErrorText() const { return m_error; }

    static std::int32_t LoadStep(
        void* self, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text);
    static std::int32_t TrackStep(
        void* self, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text);
    static std::int32_t PlaylistStep(
        void* self, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text);

private:
    CiTunesDB& m_db;
    std::filesystem::path m_library;
    std::filesystem::path m_cache;
    std::unique_ptr<CiTunesXmlReader> m_reader;
    std::string m_error;
};

// The media player's library read into db in three runs of steps (the
// player's lists, each media item, each normal playlist), the playlists
// handed to addPlaylist (the sidebar), then the cache written to cachePath.
// Until the player's lists are read db keeps what it held.
class TUNEWICK_EXPORT WmpImport
{
public:
    // The player's list of all media and of all playlists; false when the
    // player cannot be used.
    using Source = std::function<bool(CWMPPlaylist& allMedia, CWMPPlaylistArray& playlists)>;

    WmpImport(CWMPDB& db, Source source, std::filesystem::path cachePath);
    ~WmpImport();
    WmpImport(const WmpImport&) = delete;
    WmpImport& operator=(const WmpImport&) = delete;

    std::function<void(const std::u16string& name, std::int32_t id)> addPlaylist;
    // Called once the lists are read, just before db lets go of what it held.
    std::function<void()> beforeClear;

    // False, with db as it was, when the player's library cannot be read.
    bool Run(const StepRunner& run);

    static std::int32_t ScanStep(
        void* self, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text);
    static std::int32_t MediaStep(
        void* self, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text);
    static std::int32_t PlaylistStep(
        void* self, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text);

private:
    CWMPDB& m_db;
    Source m_source;
    std::filesystem::path m_cache;
    std::unique_ptr<CWMPDB> m_scan;
};

// The module's imported libraries, empty at every start.
TUNEWICK_EXPORT CiTunesDB& ITunesLibrary();
TUNEWICK_EXPORT CWMPDB& WmpLibrary();

// Every step in a plain loop.
TUNEWICK_EXPORT bool RunStepsInPlace(StepProc proc, void* context, std::int32_t startIndex);

struct ImportSteps
{
    std::function<void(const ITUNES_PLAYLIST&)> addPlaylist;
};
// The import without a window.
TUNEWICK_EXPORT bool ImportITunesLibrary(const std::filesystem::path& library, CiTunesDB& db,
    const std::filesystem::path& cachePath, const ImportSteps& steps, std::string* error = nullptr);

} // namespace tunewick
