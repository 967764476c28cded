// The PC music library: every track, album and list as music records of the
// application record store, the tracks held in memory while the module runs.
// Every change is stored when it is made; a change the store refuses is
// answered false and leaves memory as it was. Host UI thread only.
#pragma once

#include "tunewick_export.h"

#include "modules/Tunewick/store/MemberList.h"
#include "modules/Tunewick/store/MusicTrack.h"

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tunewick {

// Record groups of the lists and albums; any other group is an album key.
inline constexpr char16_t kGroupAlbums[] = u"|[album_manager]|";
inline constexpr char16_t kGroupFolders[] = u"|[user_folder]|";
inline constexpr char16_t kGroupPlaylists[] = u"|[user_playlist]|";
inline constexpr char16_t kGroupRecentImport[] = u"|[recently_import]|";
inline constexpr char16_t kGroupRecentListen[] = u"|[recently_listen]|";
inline constexpr char16_t kGroupMostListen[] = u"|[most_listen]|";
inline constexpr char16_t kGroupRingTones[] = u"|[ring_tones]|";
inline constexpr char16_t kRingToneListName[] = u"|[Zovav]|";
// The album key of a track whose album could not be made.
inline constexpr char16_t kNoAlbum[] = u"\uFFFF";

class TUNEWICK_EXPORT CMusicDB
{
public:
    using TrackList = std::vector<CMusicTrack*>;
    static constexpr int kMostListenedMax = 50;
    static constexpr std::size_t kRecentDays = 2;

    CMusicDB();
    CMusicDB(const CMusicDB&) = delete;
    CMusicDB& operator=(const CMusicDB&) = delete;
    virtual ~CMusicDB();

    // The store used; GetAppDB() unless a test sets another.
    void SetStore(AppDB* db) { m_db = db; }
    AppDB& store() const { return *m_db; }

    static bool HasMediaFolder(const std::filesystem::path& folder);
    bool Init(const std::filesystem::path& folder);
    bool Prepare(const std::filesystem::path& folder);
    bool Load();
    void RemoveLegacyLibraryAlbums();
    // The album texts of the imported players' names (string-table texts).
    void SetLegacyNames(std::u16string iTunes, std::u16string wmp);
    std::filesystem::path GetRingToneFolder() const;
    std::filesystem::path GetAlbumFolder() const;
    const std::filesystem::path& folder() const { return m_folder; }

    // Tracks.
    CMusicTrack* AddTrack(const CMusicTrack& source, bool* existed);
    // While an import batch is open, the day lists of added songs are stored
    // once, when the last batch ends, instead of whole after every song (a
    // day list is one record); the lists in memory are current throughout.
    void BeginImportBatch() { ++m_importBatches; }
    void EndImportBatch();
    class ImportBatch
    {
    public:
        explicit ImportBatch(CMusicDB& db)
            : m_db(db)
        {
            m_db.BeginImportBatch();
        }
        ~ImportBatch() { m_db.EndImportBatch(); }
        ImportBatch(const ImportBatch&) = delete;
        ImportBatch& operator=(const ImportBatch&) = delete;

    private:
        CMusicDB& m_db;
    };
    bool UpdateTrack(CMusicTrack* track, bool* albumChanged);
    bool DeleteTrack(CMusicTrack* track);
    CMusicTrack* FindTrack(const std::u16string& id) const;
    int GetTrackCount() const { return static_cast<int>(m_tracks.size()); }
    CMusicTrack* GetTrackAt(int index) const;
    static CMusicTrack* TakeTrack(const std::u16string& id, TrackList& tracks);

    // Albums.
    std::u16string FindAlbumKey(const std::u16string& albumText);
    std::u16string FindOrCreateAlbum(const std::u16string& albumText);
    std::u16string GetAlbumText(const std::u16string& albumKey);
    bool IsAlbumEmpty(const std::u16string& albumKey) { return CountGroupItems(albumKey) == 0; }
    int CountGroupItems(const std::u16string& group);
    bool GetAlbumTracks(const std::u16string& albumKey, TrackList& out) const;
    bool GetFirstCover(const std::u16string& group, std::vector<BYTE>& out);
    // Every album's text by its key, in one read of the store.
    bool GetAlbumTexts(std::unordered_map<std::u16string, std::u16string>& out);
    bool IsITunesAlbum(const std::u16string& albumKey) { return GetAlbumText(albumKey) == ITunesAlbumText(); }
    bool IsWmpAlbum(const std::u16string& albumKey) { return GetAlbumText(albumKey) == WmpAlbumText(); }
    std::u16string ITunesAlbumText() const { return legacyText(m_iTunesName); }
    std::u16string WmpAlbumText() const { return legacyText(m_wmpName); }

    // Search.
    bool Search(const std::u16string& text, TrackList& out);
    bool SearchRecentlyImported(const std::u16string& text, TrackList& out);
    bool SearchRecentlyListened(const std::u16string& text, TrackList& out);
    bool SearchMostListened(const std::u16string& text, TrackList& out);
    bool SearchRingTones(const std::u16string& text, TrackList& out);
    bool SearchFolder(const std::u16string& text, const std::u16string& folder, TrackList& out);
    bool SearchPlaylist(const std::u16string& text, const std::u16string& playlist, TrackList& out);

    // Collections.
    int GetRecentlyImported(TrackList& out) const;
    int GetRecentlyListened(TrackList& out) const;
    void AddRecentlyListened(std::int32_t time, const std::u16string& key);
    int GetMostListened(TrackList& out) const;
    void UpdatePlayCount(int count, const std::u16string& key);
    int GetRingTones(TrackList& out) const;
    void AddRingTone(const std::u16string& name, const std::u16string& key);
    bool RemoveRingTone(const std::u16string& key);

    int GetPlaylistNames(std::vector<std::u16string>& out) const;
    bool PlaylistExists(const std::u16string& name) const { return m_playlists.Exists(name); }
    bool CreatePlaylist(const std::u16string& name);
    bool AddToPlaylist(const std::u16string& key, const std::u16string& name);
    bool AddListToPlaylist(const std::vector<std::u16string>& keys, const std::u16string& name);
    // occurrence: which copy of a song the playlist holds more than once.
    bool RemoveFromPlaylist(const std::u16string& key, const std::u16string& name, bool store, int occurrence = 0);
    bool DeletePlaylist(const std::u16string& name);
    bool RenamePlaylist(const std::u16string& folder, const std::u16string& oldName, const std::u16string& newName);
    bool MovePlaylist(const std::u16string& name, const std::u16string& newFolder);
    int GetPlaylistTracks(const std::u16string& name, TrackList& out) const;
    bool GetPlaylistMembers(const std::u16string& name, std::vector<std::u16string>& out) const;
    bool IsPlaylistInFolder(const std::u16string& playlist, const std::u16string& folder) const;

    bool FolderExists(const std::u16string& name) const { return m_folders.Exists(name); }
    bool CreateFolder(const std::u16string& name);
    bool DeleteFolder(const std::u16string& name);
    bool RenameFolder(const std::u16string& oldName, const std::u16string& newName);
    bool AddToFolder(const std::u16string& playlist, const std::u16string& folder);
    bool RemoveFromFolder(const std::u16string& playlist, const std::u16string& folder);
    int GetFolderNames(std::vector<std::u16string>& out) const;
    bool GetFolderPlaylists(const std::u16string& folder, std::vector<std::u16string>& out) const;
    int GetFolderTracks(const std::u16string& folder, TrackList& out) const;

    // Read-only views for the lists and tests.
    const CListSet& recentImports() const { return m_recentImports; }
    const CListSet& playCounts() const { return m_playCounts; }
    const CMemberList* recentlyListened() const { return m_recentListen.list.get(); }
    const CMemberList* ringTones() const { return m_ringTones.list.get(); }
    int highestCount() const { return m_highestCount; }

private:
    std::u16string legacyText(const std::u16string& name) const;
    bool storeList(const CMemberList& list, const std::u16string& group);
    bool deleteRecord(const std::u16string& key);
    void removePlaceholder(const std::u16string& albumKey);
    void dropAlbumIfEmpty(const std::u16string& albumKey);
    void forgetMember(const std::u16string& key, bool ringTones);
    void addToRecentImports(const std::u16string& key, std::int32_t importTime);
    void insertDayList(std::unique_ptr<CMemberList> list);
    void addToSlot(CListSlot& slot, const std::u16string& name, const std::u16string& key);
    // The playlist oldName becomes newName, out of oldFolder and into
    // newFolder (empty: none), in one change of the store.
    bool relinkPlaylist(const std::u16string& oldName, const std::u16string& newName, const std::u16string& oldFolder,
        const std::u16string& newFolder);
    bool keepFound(const std::u16string& text, const TrackList& tracks, TrackList& out);
    bool filterByCollection(const std::u16string& text, TrackList collection, TrackList& out);
    int resolve(const std::vector<std::u16string>& keys, TrackList& out) const;
    std::u16string newAlbumKey();

    AppDB* m_db;
    std::filesystem::path m_folder;
    std::vector<std::unique_ptr<CMusicTrack>> m_tracks;
    // The first loaded track of each key, for finding tracks by path.
    std::unordered_map<std::u16string, CMusicTrack*> m_byKey;
    CListSet m_recentImports;
    int m_importBatches = 0;
    // Day lists changed while a batch is open, by name.
    std::vector<std::u16string> m_unstoredDayLists;
    CListSlot m_recentListen{kGroupRecentListen};
    CListSet m_playCounts;
    int m_highestCount = 0;
    CListSlot m_ringTones{kGroupRingTones};
    CListSet m_playlists;
    CListSet m_folders;
    std::u16string m_iTunesName = u"[iTunes]";
    std::u16string m_wmpName = u"[Windows Media Player]";
    std::u16string m_lastAlbumKey;
};

TUNEWICK_EXPORT CMusicDB& MusicLibrary();

} // namespace tunewick
