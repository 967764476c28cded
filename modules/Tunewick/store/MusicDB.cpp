/*
 * Keeps the music library in memory and mirrors it record by record in the application's store.
 * Init empties the memory, then loads each record by its group: albums, folders, playlists and the
 * listening lists have fixed groups, and a record in any other group is read as a track, whose
 * group is its album's key. Tracks are owned by one vector and looked up through an index of raw
 * pointers, while the lists hold only track keys that are resolved when asked for. Renames and
 * moves write the store as one change and touch memory only after it is kept.
 */
#include "modules/Tunewick/store/MusicDB.h"

#include "compat/win/HostClock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace tunewick {

namespace {

const char* const kSubfolders[] = {"recently_import", "recently_listened", "most_listened", "ring_tones", "media",
    "media/db", "media/album", "media/folder", "media/playlist", "media/wmp", "media/itunes"};

// Tells collection and album records from tracks, whose group is an album key; Search relies on it
// to pass over list records that match the text.
bool isFixedGroup(const std::u16string& group)
{
    for (const char16_t* fixed : {kGroupAlbums, kGroupFolders, kGroupPlaylists, kGroupRecentImport, kGroupRecentListen,
             kGroupMostListen, kGroupRingTones}) {
        if (group == fixed)
            return true;
    }
    return false;
}

std::u16string ascii(const std::string& text)
{
    // Widens byte by byte, which is right only for ASCII; the callers pass digits, signs and
    // punctuation.
    return std::u16string(text.begin(), text.end());
}

std::u16string dayListName(std::int32_t time)
{
    compat::CalendarTime when;
    compat::localFromSeconds(time, when);
    char buffer[40];
    // Year first and zero-padded, so comparing names as text compares dates: "|[2024/03/09]|"
    // sorts before "|[2024/03/10]|". insertDayList depends on that.
    std::snprintf(buffer, sizeof buffer, "|[%04d/%02d/%02d]|", when.year, when.month, when.day);
    return ascii(buffer);
}

std::u16string countListName(int count)
{
    char buffer[32];
    // A count of 7 becomes "|[000007]|". UpdatePlayCount and GetMostListened both build names
    // here, so a list is found again by its count, and nameNumber reads the count back.
    std::snprintf(buffer, sizeof buffer, "|[%06d]|", count);
    return ascii(buffer);
}

// The number after the first two characters of a list name.
long long nameNumber(const std::u16string& name)
{
    // "|[000007]|" gives 7 and "|[-5]|" gives -5; a name with no digits there gives 0. The bound
    // on value stops the loop long before a long run of digits could overflow.
    long long value = 0;
    bool negative = false;
    std::size_t at = 2;
    if (at < name.size() && name[at] == u'-') {
        negative = true;
        ++at;
    }
    for (; at < name.size() && name[at] >= u'0' && name[at] <= u'9' && value < 1000000000000LL; ++at)
        value = value * 10 + (name[at] - u'0');
    return negative ? -value : value;
}

// -1, 0 or 1 as the local date of a is before, equal to or after b's.
int compareDays(long long a, long long b)
{
    // The time of day is left out on purpose: 09:00 and 23:00 of one local date compare as equal,
    // so both belong to the same list in addToSlot.
    compat::CalendarTime da;
    compat::CalendarTime db;
    compat::localFromSeconds(a, da);
    compat::localFromSeconds(b, db);
    const auto ka = std::make_tuple(da.year, da.month, da.day);
    const auto kb = std::make_tuple(db.year, db.month, db.day);
    return ka < kb ? -1 : (ka == kb ? 0 : 1);
}

std::pair<std::u16string, std::u16string> splitKey(const std::u16string& key)
{
    // Cuts at the first backslash only: "Rock\Best\Of" gives "Rock" and "Best\Of". Without one the
    // folder part is empty and the whole key is the playlist part.
    const auto at = key.find(u'\\');
    if (at == std::u16string::npos)
        return {std::u16string(), key};
    return {key.substr(0, at), key.substr(at + 1)};
}

// The records one change of the library writes land together or not at all:
// without Keep every write since the start is taken back.
class MusicChanges
{
public:
    explicit MusicChanges(AppDB& db)
        : m_db(db)
        , m_open(db.BeginMusicChanges())
    { }
    MusicChanges(const MusicChanges&) = delete;
    MusicChanges& operator=(const MusicChanges&) = delete;
    ~MusicChanges()
    {
        // Any return before Keep ends here, so callers can leave on the first failed write without
        // undoing the earlier ones.
        if (m_open)
            m_db.EndMusicChanges(false);
    }
    bool Open() const { return m_open; }
    bool Keep()
    {
        if (!m_open)
            return false;
        // Cleared before the change is ended, so that the destructor does not end it a second
        // time, even when keeping it fails.
        m_open = false;
        return m_db.EndMusicChanges(true);
    }

private:
    AppDB& m_db;
    bool m_open;
};

} // namespace

CMusicDB::CMusicDB()
    : m_db(GetAppDB())
{ }

CMusicDB::~CMusicDB() = default;

bool CMusicDB::HasMediaFolder(const fs::path& folder)
{
    // The error_code form does not throw for a missing or unreadable folder; it just counts as not
    // there.
    std::error_code error;
    return fs::is_directory(folder / "media", error);
}

bool CMusicDB::Prepare(const fs::path& folder)
{
    // A library opened again starts from what the store holds.
    m_tracks.clear();
    // The index holds raw pointers into m_tracks, so the two are emptied together. Track pointers
    // handed out earlier are no longer valid after this.
    m_byKey.clear();
    m_recentImports.lists.clear();
    m_recentListen.list.reset();
    m_playCounts.lists.clear();
    m_highestCount = 0;
    m_ringTones.list.reset();
    m_playlists.lists.clear();
    m_folders.lists.clear();
    m_folder = folder;
    std::error_code error;
    fs::create_directories(folder, error);
    for (const char* sub : kSubfolders)
        fs::create_directories(folder / sub, error);
    return true;
}

bool CMusicDB::Init(const fs::path& folder)
{
    // The order matters: Load only adds to memory, so Prepare has to empty it first. The legacy
    // albums go last, together with the placeholder files Load has just made for them.
    Prepare(folder);
    Load();
    RemoveLegacyLibraryAlbums();
    return true;
}

void CMusicDB::SetLegacyNames(std::u16string iTunes, std::u16string wmp)
{
    // These have to be set before Init for its clean-up to look for the right albums.
    m_iTunesName = std::move(iTunes);
    m_wmpName = std::move(wmp);
}

std::u16string CMusicDB::legacyText(const std::u16string& name) const
{
    // An album's text is two parts joined by the separator; here both are the same name, so "X"
    // becomes "X|[SEP]|X".
    return name + u"|[SEP]|" + name;
}

fs::path CMusicDB::GetRingToneFolder() const
{
    return m_folder / "ring_tones";
}

fs::path CMusicDB::GetAlbumFolder() const
{
    return m_folder / "media" / "album";
}

void CMusicDB::removePlaceholder(const std::u16string& albumKey)
{
    // The key becomes a file name, and one with a separator would name a path outside the album
    // folder, so such keys are left alone.
    if (albumKey.empty() || albumKey.find_first_of(u"/\\") != std::u16string::npos || albumKey == u"."
        || albumKey == u"..")
        return;
    std::error_code error;
    fs::remove(GetAlbumFolder() / fs::path(albumKey + u".bin"), error);
}

void CMusicDB::RemoveLegacyLibraryAlbums()
{
    for (const auto* name : {&m_iTunesName, &m_wmpName}) {
        const std::u16string key = FindAlbumKey(legacyText(*name));
        // The placeholder is removed only once the record is gone, so a refused delete leaves the
        // two in step.
        if (!key.empty() && deleteRecord(key))
            removePlaceholder(key);
    }
}

bool CMusicDB::Load()
{
    std::error_code error;
    const fs::path albums = GetAlbumFolder();
    if (fs::is_directory(albums, error)) {
        // The increment sets error afresh, so a file that cannot be removed does not end the walk;
        // a failed step of the walk does.
        for (auto it = fs::recursive_directory_iterator(albums, error); !error && it != fs::end(it);
             it.increment(error)) {
            if (it->is_regular_file(error) && it->path().extension() == ".bin")
                fs::remove(it->path(), error);
        }
    }
    error.clear();
    fs::create_directories(albums, error);

    // Record by record: the records' text (each package in hex) held all at
    // once took three times the library's own memory at start.
    const bool read = m_db->ForEachMusicItem(u"", [&](AppDB::MusicItem& item) {
        const std::u16string& group = item.group;
        // The group decides what a record is. A return inside the callback skips that one record
        // and does not stop the load.
        if (group == kGroupAlbums) {
            // Opening the temporary stream creates an empty file, so the folder ends up with
            // placeholders for the albums the store holds now and not for older ones.
            if (item.key.find_first_of(u"/\\") == std::u16string::npos && item.key != u"." && item.key != u"..")
                std::ofstream(albums / fs::path(item.key + u".bin"));
        } else if (group == kGroupFolders || group == kGroupPlaylists) {
            auto list = std::make_unique<CUserList>(item.key);
            list->Load(item.data);
            (group == kGroupFolders ? m_folders : m_playlists).lists.push_back(std::move(list));
        } else if (group == kGroupRecentImport) {
            if (item.key.empty())
                return;
            auto list = std::make_unique<CMemberList>(item.key);
            list->Load(item.data);
            // The lists are kept newest first, so dropping from the back loses the oldest day
            // whatever order the records arrive in. Only memory is trimmed here.
            insertDayList(std::move(list));
            while (m_recentImports.lists.size() > kRecentDays)
                m_recentImports.lists.pop_back();
        } else if (group == kGroupRecentListen) {
            if (item.key.empty())
                return;
            m_recentListen.list = std::make_unique<CMemberList>(item.key);
            m_recentListen.list->Load(item.data);
        } else if (group == kGroupMostListen) {
            if (item.key.empty())
                return;
            auto list = std::make_unique<CMemberList>(item.key);
            list->Load(item.data);
            // The highest count is where GetMostListened starts counting down. The cap at 999999
            // keeps the cast within int and bounds that countdown when a name holds a huge number.
            m_highestCount = std::max<int>(m_highestCount, static_cast<int>(std::min(nameNumber(item.key), 999999LL)));
            m_playCounts.lists.push_back(std::move(list));
        } else if (group == kGroupRingTones) {
            m_ringTones.list = std::make_unique<CMemberList>(item.key);
            m_ringTones.list->Load(item.data);
        } else {
            auto track = std::make_unique<CMusicTrack>();
            if (!track->LoadFromItem(*m_db, item))
                return;
            // The index entry is made before the move empties track, and the object itself stays
            // where it is. For a repeated key emplace keeps the first track, while the later one
            // is still added to m_tracks.
            m_byKey.emplace(track->Key(), track.get());
            m_tracks.push_back(std::move(track));
        }
    });
    return read;
}

bool CMusicDB::storeList(const CMemberList& list, const std::u16string& group)
{
    // The list's name is the record key and the whole list is written each time, so a change to
    // one member costs a rewrite of its record.
    return m_db->SetMusicItem(list.name(), group, u"", list.Serialize());
}

bool CMusicDB::deleteRecord(const std::u16string& key)
{
    return m_db->DeleteItem(key, AppDB::kMusicKind);
}

// ---- albums ----

std::u16string CMusicDB::FindAlbumKey(const std::u16string& albumText)
{
    return m_db->FindMusicKey(kGroupAlbums, albumText);
}

std::u16string CMusicDB::GetAlbumText(const std::u16string& albumKey)
{
    AppDB::MusicItem item;
    // A key that belongs to some other kind of record gives an empty text, which lets
    // dropAlbumIfEmpty use this as proof that a key is an album's.
    if (albumKey.empty() || !m_db->GetMusicItem(albumKey, &item) || item.group != kGroupAlbums)
        return {};
    return item.data;
}

std::u16string CMusicDB::newAlbumKey()
{
    // Seconds and milliseconds as before; a key already taken moves the
    // milliseconds on instead of waiting for the clock.
    const auto seconds
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto ticks = static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    for (;;) {
        char buffer[48];
        // The two parts look like "1700000000_123456". The second comes from the steady clock cut
        // to 32 bits; it only has to make the key differ and is not a time to read back.
        std::snprintf(buffer, sizeof buffer, "%d_%d", static_cast<int>(seconds), static_cast<int>(ticks));
        std::u16string key = ascii(buffer);
        // The last key handed out is compared too, so it is not given again even if its record
        // never reached the store.
        if (key != m_lastAlbumKey && !m_db->GetMusicItem(key, nullptr)) {
            m_lastAlbumKey = key;
            return key;
        }
        ++ticks;
    }
}

std::u16string CMusicDB::FindOrCreateAlbum(const std::u16string& albumText)
{
    // Text without the separator names no album, and such tracks share kNoAlbum. An empty result
    // is different: the store refused the new album record, and UpdateTrack gives up on it.
    if (albumText.find(u"|[SEP]|") == std::u16string::npos)
        return kNoAlbum;
    std::u16string key = FindAlbumKey(albumText);
    if (!key.empty())
        return key;
    key = newAlbumKey();
    if (!m_db->SetMusicItem(key, kGroupAlbums, u"", albumText))
        return {};
    std::error_code error;
    fs::create_directories(GetAlbumFolder(), error);
    std::ofstream placeholder(GetAlbumFolder() / fs::path(key + u".bin"));
    if (!placeholder)
        return kNoAlbum;
    return key;
}

int CMusicDB::CountGroupItems(const std::u16string& group)
{
    // Tracks are saved with their album key as group, so for an album key this is the number of
    // its stored tracks.
    return group.empty() ? 0 : m_db->CountMusicItems(group);
}

bool CMusicDB::GetAlbumTracks(const std::u16string& albumKey, TrackList& out) const
{
    if (albumKey.empty())
        return false;
    // Answers from the loaded tracks and appends to out. An album without tracks still returns
    // true; only an empty key returns false.
    for (const auto& track : m_tracks) {
        if (track->pParent == albumKey)
            out.push_back(track.get());
    }
    return true;
}

bool CMusicDB::GetAlbumTexts(std::unordered_map<std::u16string, std::u16string>& out)
{
    std::vector<AppDB::MusicItem> albums;
    if (!m_db->GetAllMusicItems(albums, kGroupAlbums))
        return false;
    for (auto& album : albums)
        out.emplace(std::move(album.key), std::move(album.data));
    return true;
}

bool CMusicDB::GetFirstCover(const std::u16string& group, std::vector<BYTE>& out)
{
    std::vector<AppDB::MusicItem> items;
    if (!m_db->GetAllMusicItems(items, group))
        return false;
    for (const auto& item : items) {
        // Records without a cover are passed over, and one whose cover cannot be read gives way to
        // the next. If none works out is emptied, so no unfilled buffer is left in it; if the
        // records cannot be listed it is not touched.
        if (item.coverLength == 0)
            continue;
        out.assign(item.coverLength, 0);
        DWORD length = item.coverLength;
        if (m_db->GetMusicCover(item.key, out.data(), length))
            return true;
    }
    out.clear();
    return false;
}

void CMusicDB::dropAlbumIfEmpty(const std::u16string& albumKey)
{
    // kNoAlbum is shared by the tracks without an album, so it is not dropped when one of them
    // leaves.
    if (albumKey.empty() || albumKey == kNoAlbum)
        return;
    TrackList left;
    GetAlbumTracks(albumKey, left);
    // Both the loaded tracks and the stored records have to be gone from the album, and the key
    // has to be an album's, before the record is deleted.
    if (left.empty() && CountGroupItems(albumKey) == 0 && GetAlbumText(albumKey).size() && deleteRecord(albumKey))
        removePlaceholder(albumKey);
}

// ---- tracks ----

CMusicTrack* CMusicDB::GetTrackAt(int index) const
{
    return index >= 0 && index < GetTrackCount() ? m_tracks[static_cast<std::size_t>(index)].get() : nullptr;
}

CMusicTrack* CMusicDB::FindTrack(const std::u16string& id) const
{
    if (id.empty())
        return nullptr;
    // Looked up in lower case, so the caller's spelling does not matter. The library keeps
    // ownership of the track returned.
    const auto found = m_byKey.find(lowerText(id));
    return found == m_byKey.end() ? nullptr : found->second;
}

CMusicTrack* CMusicDB::TakeTrack(const std::u16string& id, TrackList& tracks)
{
    if (id.empty())
        return nullptr;
    const std::u16string wanted = lowerText(id);
    for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
        if ((*it)->Key() == wanted) {
            CMusicTrack* found = *it;
            // A reverse iterator's base() lies one past the element it refers to, so stepping on
            // first gives the element itself. In a, b, c with it at c, base() is the end and
            // next(it).base() is c.
            tracks.erase(std::next(it).base());
            return found;
        }
    }
    return nullptr;
}

CMusicTrack* CMusicDB::AddTrack(const CMusicTrack& source, bool* existed)
{
    auto track = std::make_unique<CMusicTrack>();
    track->Merge(source);
    // A track already loaded takes the new values, and the record stores
    // the merged track: what the source leaves empty stays after a restart.
    CMusicTrack* loaded = FindTrack(track->pId);
    CMusicTrack merged;
    if (loaded) {
        // The merge is done on a copy, so a refused save below leaves the loaded track as it was.
        merged = *loaded;
        merged.Merge(*track);
    }
    CMusicTrack& stored = loaded ? merged : *track;
    // The album comes before the save because its key is the group the record is stored under.
    stored.SetParent(FindOrCreateAlbum(stored.GetAlbumText()));
    bool had = false;
    if (!stored.Save(*m_db, stored.pParent, &had))
        return nullptr;
    if (existed)
        *existed = had;
    CMusicTrack* result = nullptr;
    if (loaded) {
        // The old album can be dropped only after the loaded track carries its new parent:
        // dropAlbumIfEmpty scans the loaded tracks, and one still naming the old album would keep
        // it.
        const std::u16string oldParent = loaded->pParent;
        *loaded = merged;
        result = loaded;
        if (oldParent != result->pParent)
            dropAlbumIfEmpty(oldParent);
    }
    if (!result) {
        result = track.get();
        // Indexed before the move, since track is empty afterwards; result still points at the
        // same object.
        m_byKey.emplace(result->Key(), result);
        m_tracks.push_back(std::move(track));
    }
    const std::u16string key = result->Key();
    // The key leaves its old day, listening and count lists before it is added again, or a new
    // import date or play count would leave it in two of them. Ring tones are kept, as nothing
    // below would put the track back there.
    forgetMember(key, false);
    addToRecentImports(key, result->tImportTime);
    // -1 stands for a track without a listening time.
    if (result->tLastListen != -1)
        AddRecentlyListened(result->tLastListen, key);
    if (result->nPlayTimes > 0)
        UpdatePlayCount(result->nPlayTimes, key);
    return result;
}

bool CMusicDB::UpdateTrack(CMusicTrack* track, bool* albumChanged)
{
    if (!track)
        return false;
    const std::u16string oldKey = track->pParent;
    const std::u16string oldText = GetAlbumText(oldKey);
    const std::u16string newText = track->GetAlbumText();
    // The caller has already edited the track, so the old album text is read from the store
    // through the parent key and compared with what the track says now.
    const bool changed = oldText != newText;
    if (albumChanged)
        *albumChanged = changed;
    if (changed) {
        const std::u16string newKey = FindOrCreateAlbum(newText);
        // Nothing has been changed on the track at this point, so there is nothing to put back.
        if (newKey.empty())
            return false;
        track->pParent = newKey;
    }
    // The record is replaced in one write: it is never missing in between.
    if (!track->Save(*m_db, track->pParent, nullptr)) {
        track->pParent = oldKey;
        return false;
    }
    // Comes after the save, because only then have both memory and the store moved the track off
    // the old album.
    if (changed)
        dropAlbumIfEmpty(oldKey);
    return true;
}

void CMusicDB::forgetMember(const std::u16string& key, bool ringTones)
{
    for (auto& list : m_recentImports.lists) {
        // Only lists that held the key are written again.
        if (list->Remove(key))
            storeList(*list, kGroupRecentImport);
    }
    if (m_recentListen.list && m_recentListen.list->Remove(key))
        storeList(*m_recentListen.list, kGroupRecentListen);
    for (auto& list : m_playCounts.lists) {
        if (list->Remove(key))
            storeList(*list, kGroupMostListen);
    }
    if (ringTones && m_ringTones.list && m_ringTones.list->Remove(key))
        storeList(*m_ringTones.list, kGroupRingTones);
}

bool CMusicDB::DeleteTrack(CMusicTrack* track)
{
    if (!track)
        return false;
    // Key and parent are copied because the track is destroyed further down; the caller's pointer
    // is not valid after a successful removal.
    const std::u16string key = track->Key();
    // The record goes first, so a refused delete leaves memory and the lists untouched.
    if (!deleteRecord(key))
        return false;
    const std::u16string parent = track->pParent;
    forgetMember(key, true);
    for (auto& list : m_playlists.lists) {
        // The cast holds because m_playlists is filled with CUserList objects only. RemoveAll
        // compares exactly, which suits playlists since AddListToPlaylist lower-cases the keys it
        // adds.
        static_cast<CUserList&>(*list).RemoveAll(key);
        storeList(*list, kGroupPlaylists);
    }
    bool dropped = false;
    for (auto it = m_tracks.begin(); it != m_tracks.end(); ++it) {
        if ((*it)->Key() == key) {
            m_byKey.erase(key);
            m_tracks.erase(it);
            dropped = true;
            break;
        }
    }
    // A damaged store may hold another record of the same path.
    for (const auto& other : m_tracks) {
        if (other->Key() == key) {
            m_byKey.emplace(key, other.get());
            break;
        }
    }
    // An empty parent also counts 0 items, so it has to be ruled out separately, as does the
    // shared kNoAlbum.
    if (CountGroupItems(parent) == 0 && !parent.empty() && parent != kNoAlbum && deleteRecord(parent))
        removePlaceholder(parent);
    return dropped;
}

// ---- search ----

bool CMusicDB::Search(const std::u16string& text, TrackList& out)
{
    std::vector<AppDB::MusicItem> found;
    if (!m_db->SearchMusicItems(text, u"", found))
        return false;
    for (const auto& item : found) {
        // The store matches text in list and album records as well. Those are skipped, and a hit
        // that is not a loaded track is dropped.
        if (isFixedGroup(item.group))
            continue;
        if (CMusicTrack* track = FindTrack(item.key))
            out.push_back(track);
    }
    return true;
}

bool CMusicDB::filterByCollection(const std::u16string& text, TrackList collection, TrackList& out)
{
    TrackList found;
    if (!Search(text, found))
        return false;
    for (CMusicTrack* track : found) {
        // The result follows the order of the search. Each match is taken out of the collection,
        // which is a copy for that reason, so a track found twice is listed once.
        auto it = std::find(collection.begin(), collection.end(), track);
        if (it != collection.end()) {
            out.push_back(track);
            collection.erase(it);
        }
    }
    return true;
}

bool CMusicDB::SearchRecentlyImported(const std::u16string& text, TrackList& out)
{
    TrackList collection;
    GetRecentlyImported(collection);
    return filterByCollection(text, std::move(collection), out);
}

bool CMusicDB::SearchRecentlyListened(const std::u16string& text, TrackList& out)
{
    TrackList collection;
    GetRecentlyListened(collection);
    return filterByCollection(text, std::move(collection), out);
}

bool CMusicDB::SearchMostListened(const std::u16string& text, TrackList& out)
{
    TrackList collection;
    GetMostListened(collection);
    return filterByCollection(text, std::move(collection), out);
}

bool CMusicDB::SearchRingTones(const std::u16string& text, TrackList& out)
{
    TrackList collection;
    GetRingTones(collection);
    return filterByCollection(text, std::move(collection), out);
}

bool CMusicDB::keepFound(const std::u16string& text, const TrackList& tracks, TrackList& out)
{
    TrackList found;
    if (!Search(text, found))
        return false;
    // Unlike filterByCollection this follows the given tracks and keeps repeats: a playlist a, b,
    // a searched for something only a matches gives a, a.
    for (CMusicTrack* track : tracks) {
        if (std::find(found.begin(), found.end(), track) != found.end())
            out.push_back(track);
    }
    return true;
}

bool CMusicDB::SearchFolder(const std::u16string& text, const std::u16string& folder, TrackList& out)
{
    TrackList tracks;
    // An unknown folder simply gives no tracks, so the search still succeeds with nothing added.
    GetFolderTracks(folder, tracks);
    return keepFound(text, tracks, out);
}

bool CMusicDB::SearchPlaylist(const std::u16string& text, const std::u16string& playlist, TrackList& out)
{
    TrackList tracks;
    GetPlaylistTracks(playlist, tracks);
    return keepFound(text, tracks, out);
}

// ---- collections ----

int CMusicDB::resolve(const std::vector<std::u16string>& keys, TrackList& out) const
{
    for (const auto& key : keys) {
        if (CMusicTrack* track = FindTrack(key))
            out.push_back(track);
    }
    // The size includes what out held before the call. Keys without a loaded track are left out,
    // so it can be smaller than the number of keys.
    return static_cast<int>(out.size());
}

void CMusicDB::insertDayList(std::unique_ptr<CMemberList> list)
{
    // The lists run from newest to oldest, so the number of greater names is the place to insert:
    // 03/09 between 03/10 and 03/08 has one greater name and goes to index 1.
    std::size_t greater = 0;
    for (const auto& held : m_recentImports.lists) {
        if (held->name() > list->name())
            ++greater;
    }
    m_recentImports.lists.insert(m_recentImports.lists.begin() + static_cast<std::ptrdiff_t>(greater), std::move(list));
}

void CMusicDB::addToRecentImports(const std::u16string& key, std::int32_t importTime)
{
    const std::u16string name = dayListName(importTime);
    CMemberList* list = m_recentImports.Find(name);
    if (!list) {
        insertDayList(std::make_unique<CMemberList>(name));
        while (m_recentImports.lists.size() > kRecentDays) {
            // The name is copied, as the list that owns it is erased two lines on.
            const std::u16string dropped = m_recentImports.lists[kRecentDays]->name();
            deleteRecord(dropped);
            m_recentImports.lists.erase(m_recentImports.lists.begin() + kRecentDays);
            // A day older than all the kept ones sorts to the end and is itself dropped; the track
            // then enters no day list.
            if (dropped == name)
                return;
        }
        list = m_recentImports.Find(name);
    }
    list->Add(key, false, true);
    // Within a batch the list is only noted, once per day, and EndImportBatch writes it, so
    // importing many tracks does not rewrite the same record for each.
    if (m_importBatches > 0) {
        if (std::find(m_unstoredDayLists.begin(), m_unstoredDayLists.end(), name) == m_unstoredDayLists.end())
            m_unstoredDayLists.push_back(name);
        return;
    }
    storeList(*list, kGroupRecentImport);
}

void CMusicDB::EndImportBatch()
{
    // Batches nest and only the outermost end writes: with two open, the first call lowers the
    // count to 1 and returns. A call with none open does nothing.
    if (m_importBatches == 0 || --m_importBatches > 0)
        return;
    // A list dropped meanwhile (a third day) had its record deleted.
    for (const auto& name : m_unstoredDayLists)
        if (const CMemberList* list = m_recentImports.Find(name))
            storeList(*list, kGroupRecentImport);
    m_unstoredDayLists.clear();
}

int CMusicDB::GetRecentlyImported(TrackList& out) const
{
    TrackList copy;
    for (const auto& track : m_tracks)
        copy.push_back(track.get());
    for (const auto& list : m_recentImports.lists) {
        std::vector<std::u16string> keys;
        list->GetMembers(keys);
        for (const auto& key : keys) {
            // Each track is taken out of the copy once found, so a key held in two day lists
            // appears only under the newer day.
            if (CMusicTrack* track = TakeTrack(key, copy))
                out.push_back(track);
        }
    }
    return static_cast<int>(out.size());
}

int CMusicDB::GetRecentlyListened(TrackList& out) const
{
    std::vector<std::u16string> keys;
    if (m_recentListen.list)
        m_recentListen.list->GetMembers(keys);
    return resolve(keys, out);
}

void CMusicDB::addToSlot(CListSlot& slot, const std::u16string& name, const std::u16string& key)
{
    const std::u16string lower = lowerText(key);
    if (!slot.list) {
        slot.list = std::make_unique<CMemberList>(name);
        slot.list->Add(lower, false, true);
    } else {
        // Only the day counts. A later day replaces the list, the same day adds to the head of the
        // list under its existing name, and an earlier day is ignored.
        const int order = compareDays(nameNumber(name), nameNumber(slot.list->name()));
        if (order > 0) {
            // The list's name is its record key, so the old record would stay in the store beside
            // the new one if it were not deleted.
            deleteRecord(slot.list->name());
            slot.list = std::make_unique<CMemberList>(name);
            slot.list->Add(lower, false, true);
        } else if (order == 0) {
            slot.list->Add(lower, false, true);
        } else {
            return;
        }
    }
    storeList(*slot.list, slot.group);
}

void CMusicDB::AddRecentlyListened(std::int32_t time, const std::u16string& key)
{
    if (time == -1)
        return;
    // The name carries the full seconds, such as "|[1700000000]|", which addToSlot turns back into
    // a local date.
    addToSlot(m_recentListen, u"|[" + ascii(std::to_string(time)) + u"]|", key);
}

void CMusicDB::UpdatePlayCount(int count, const std::u16string& key)
{
    // The count is the new total, so the track moves from the list one lower: from 4 to 5 it
    // leaves "|[000004]|". A first play has no list to leave. Larger jumps are covered in
    // AddTrack, which takes the key out of all count lists beforehand.
    if (count - 1 > 0) {
        const std::u16string previous = countListName(count - 1);
        if (CMemberList* list = m_playCounts.Find(previous)) {
            list->Remove(key);
            storeList(*list, kGroupMostListen);
        } else {
            m_db->SetMusicItem(previous, kGroupMostListen, u"", u"");
        }
    }
    if (count > 0) {
        const std::u16string name = countListName(count);
        CMemberList* list = m_playCounts.Find(name);
        if (!list) {
            m_playCounts.lists.push_back(std::make_unique<CMemberList>(name));
            list = m_playCounts.lists.back().get();
        }
        list->Add(key, false, false);
        // Raised along with the lists, or GetMostListened would begin its countdown below the new
        // one.
        m_highestCount = std::max(m_highestCount, count);
        storeList(*list, kGroupMostListen);
    }
}

int CMusicDB::GetMostListened(TrackList& out) const
{
    std::vector<std::u16string> keys;
    for (int count = m_highestCount; count >= 1 && static_cast<int>(keys.size()) < kMostListenedMax; --count) {
        // Each list may add only what is left of the limit, and counts without a list are skipped.
        // The limit is on keys, so the result is shorter when some have no loaded track.
        if (const CMemberList* list = m_playCounts.Find(countListName(count)))
            list->GetMembers(keys, kMostListenedMax - static_cast<int>(keys.size()));
    }
    return resolve(keys, out);
}

int CMusicDB::GetRingTones(TrackList& out) const
{
    std::vector<std::u16string> keys;
    if (m_ringTones.list)
        m_ringTones.list->GetMembers(keys);
    return resolve(keys, out);
}

void CMusicDB::AddRingTone(const std::u16string& name, const std::u16string& key)
{
    addToSlot(m_ringTones, name, key);
}

bool CMusicDB::RemoveRingTone(const std::u16string& key)
{
    // False covers a key that was not held as well as a refused write.
    if (!m_ringTones.list || !m_ringTones.list->Remove(key))
        return false;
    return storeList(*m_ringTones.list, kGroupRingTones);
}

// ---- playlists ----

int CMusicDB::GetPlaylistNames(std::vector<std::u16string>& out) const
{
    m_playlists.Names(out);
    return static_cast<int>(out.size());
}

bool CMusicDB::CreatePlaylist(const std::u16string& name)
{
    CMemberList* list = m_playlists.Find(name);
    const bool created = list == nullptr;
    // For a name already known the list keeps its members and its record is just written again.
    if (created) {
        m_playlists.lists.push_back(std::make_unique<CUserList>(name));
        list = m_playlists.lists.back().get();
    }
    if (storeList(*list, kGroupPlaylists))
        return true;
    // Memory follows the store: a list it did not take is not known.
    if (created)
        m_playlists.Remove(name);
    return false;
}

bool CMusicDB::AddListToPlaylist(const std::vector<std::u16string>& keys, const std::u16string& name)
{
    auto* list = static_cast<CUserList*>(m_playlists.Find(name));
    const bool created = list == nullptr;
    if (created) {
        m_playlists.lists.push_back(std::make_unique<CUserList>(name));
        list = static_cast<CUserList*>(m_playlists.lists.back().get());
    }
    // A copy of the members, needed to undo the additions if the store refuses the write.
    const auto before = list->members();
    for (const auto& key : keys) {
        const std::u16string lower = lowerText(key);
        // A new playlist takes the keys as given, while an existing one takes only those the store
        // has a record for.
        if (created || m_db->GetMusicItem(lower, nullptr))
            list->AddMember(lower, true);
    }
    if (storeList(*list, kGroupPlaylists))
        return true;
    // Memory follows the store: a refused write takes the change back.
    if (created) {
        m_playlists.Remove(name);
    } else {
        // Loading an empty text clears the members and their counts together. Duplicates have to
        // be allowed when refilling, as otherwise a repeated song would collapse into one copy at
        // the head.
        list->Load(u"");
        for (const auto& member : before)
            list->AddMember(member, true);
    }
    return false;
}

bool CMusicDB::AddToPlaylist(const std::u16string& key, const std::u16string& name)
{
    return AddListToPlaylist({key}, name);
}

bool CMusicDB::RemoveFromPlaylist(const std::u16string& key, const std::u16string& name, bool store, int occurrence)
{
    auto* list = static_cast<CUserList*>(m_playlists.Find(name));
    if (!list)
        return false;
    const auto before = list->members();
    if (!list->RemoveAt(lowerText(key), occurrence))
        return false;
    // With store false only memory changes, and the record keeps the old members until the
    // playlist is next written.
    if (!store || storeList(*list, kGroupPlaylists))
        return true;
    // Memory follows the store: a refused write takes the removal back.
    list->Load(u"");
    for (const auto& member : before)
        list->AddMember(member, true);
    return false;
}

bool CMusicDB::DeletePlaylist(const std::u16string& name)
{
    // The record goes first, so a playlist the store will not delete stays known.
    if (!deleteRecord(name))
        return false;
    m_playlists.Remove(name);
    return true;
}

bool CMusicDB::GetPlaylistMembers(const std::u16string& name, std::vector<std::u16string>& out) const
{
    const CMemberList* list = m_playlists.Find(name);
    // An existing but empty playlist returns true; false means only that the name is unknown.
    if (!list)
        return false;
    list->GetMembers(out);
    return true;
}

int CMusicDB::GetPlaylistTracks(const std::u16string& name, TrackList& out) const
{
    std::vector<std::u16string> keys;
    GetPlaylistMembers(name, keys);
    return resolve(keys, out);
}

bool CMusicDB::relinkPlaylist(const std::u16string& oldName, const std::u16string& newName,
    const std::u16string& oldFolder, const std::u16string& newFolder)
{
    // A name already in use is refused, which also covers the old and new name being equal.
    if (m_playlists.Exists(newName) || !m_playlists.Exists(oldName))
        return false;
    std::vector<std::u16string> members;
    GetPlaylistMembers(oldName, members);
    auto renamed = std::make_unique<CUserList>(newName);
    for (const auto& member : members) {
        // Members whose record is gone from the store are left behind here.
        if (m_db->GetMusicItem(member, nullptr))
            renamed->AddMember(member, true);
    }
    // The folders as they will be: the old one without the playlist, the new
    // one with it (one list when both are the same folder).
    std::map<std::u16string, CUserList> folders;
    const auto edited = [&](const std::u16string& name) -> CUserList& {
        // The first request for a folder copies its members through their serialized text; a
        // second returns the same copy, so with one folder for both roles the removal and the
        // addition meet in one list. References into a std::map stay valid as it grows.
        auto [at, made] = folders.try_emplace(name, name);
        if (made) {
            if (const CMemberList* held = m_folders.Find(name))
                at->second.Load(held->Serialize());
        }
        return at->second;
    };
    if (!oldFolder.empty() && m_folders.Exists(oldFolder))
        edited(oldFolder).Remove(oldName);
    if (!newFolder.empty())
        edited(newFolder).AddMember(newName, false);

    // The copies are complete by now, so the change spans only the writes. A return before Keep
    // takes them back, with memory still unchanged.
    MusicChanges change(*m_db);
    if (!change.Open() || !storeList(*renamed, kGroupPlaylists) || !deleteRecord(oldName))
        return false;
    for (const auto& [name, list] : folders) {
        if (!storeList(list, kGroupFolders))
            return false;
    }
    if (!change.Keep())
        return false;
    m_playlists.Remove(oldName);
    m_playlists.lists.push_back(std::move(renamed));
    for (const auto& [name, list] : folders) {
        // A folder named by the caller but not held yet becomes known here, after its record was
        // kept.
        CMemberList* held = m_folders.Find(name);
        if (!held) {
            m_folders.lists.push_back(std::make_unique<CUserList>(name));
            held = m_folders.lists.back().get();
        }
        held->Load(list.Serialize());
    }
    return true;
}

bool CMusicDB::RenamePlaylist(
    const std::u16string& folder, const std::u16string& oldName, const std::u16string& newName)
{
    return relinkPlaylist(oldName, newName, folder, folder);
}

bool CMusicDB::MovePlaylist(const std::u16string& name, const std::u16string& newFolder)
{
    const auto [oldFolder, playlist] = splitKey(name);
    // Moving "Rock\Best" to "Jazz" gives "Jazz\Best". A playlist without a folder has an empty old
    // folder, and relinkPlaylist then has none to take it out of.
    const std::u16string newName = newFolder + u"\\" + playlist;
    if (newName == name)
        return true;
    // Into a folder the library does not know: the playlist only takes the
    // new name.
    return relinkPlaylist(name, newName, oldFolder, m_folders.Exists(newFolder) ? newFolder : std::u16string());
}

bool CMusicDB::IsPlaylistInFolder(const std::u16string& playlist, const std::u16string& folder) const
{
    const CMemberList* list = m_folders.Find(folder);
    if (!list)
        return false;
    // Folders hold full playlist names, folder part included, and the comparison is exact in case.
    const auto& members = list->members();
    return std::find(members.begin(), members.end(), playlist) != members.end();
}

// ---- folders ----

bool CMusicDB::CreateFolder(const std::u16string& name)
{
    CMemberList* list = m_folders.Find(name);
    const bool created = list == nullptr;
    if (created) {
        m_folders.lists.push_back(std::make_unique<CUserList>(name));
        list = m_folders.lists.back().get();
    }
    if (storeList(*list, kGroupFolders))
        return true;
    if (created)
        m_folders.Remove(name);
    return false;
}

bool CMusicDB::DeleteFolder(const std::u16string& name)
{
    if (!m_folders.Exists(name))
        return false;
    // Only the folder's own record and list go; the playlists it names stay in the library.
    if (!deleteRecord(name))
        return false;
    m_folders.Remove(name);
    return true;
}

bool CMusicDB::AddToFolder(const std::u16string& playlist, const std::u16string& folder)
{
    auto* list = static_cast<CUserList*>(m_folders.Find(folder));
    if (!list) {
        m_folders.lists.push_back(std::make_unique<CUserList>(folder));
        list = static_cast<CUserList*>(m_folders.lists.back().get());
    }
    // A playlist already in the folder is not repeated but moves to the head.
    list->AddMember(playlist, false);
    return storeList(*list, kGroupFolders);
}

bool CMusicDB::RemoveFromFolder(const std::u16string& playlist, const std::u16string& folder)
{
    auto* list = static_cast<CUserList*>(m_folders.Find(folder));
    if (!list || !list->Remove(playlist))
        return false;
    return storeList(*list, kGroupFolders);
}

bool CMusicDB::RenameFolder(const std::u16string& oldName, const std::u16string& newName)
{
    // The same name would fail the check below as taken, so it is answered here: true if the
    // folder exists.
    if (oldName == newName)
        return m_folders.Exists(oldName);
    if (m_folders.Exists(newName) || !m_folders.Exists(oldName))
        return false;
    std::vector<std::u16string> entries;
    GetFolderPlaylists(oldName, entries);
    auto renamed = std::make_unique<CUserList>(newName);
    // Only the folder part is replaced: "Rock\Best" becomes "Jazz\Best". An entry without a folder
    // part gets the new one put in front.
    for (const auto& entry : entries)
        renamed->AddMember(newName + u"\\" + splitKey(entry).second, false);
    // The new folder and every playlist's new record, and the old ones gone,
    // as one change: memory follows only when the store took all of it.
    MusicChanges change(*m_db);
    if (!change.Open() || !storeList(*renamed, kGroupFolders))
        return false;
    std::vector<std::pair<CUserList*, std::u16string>> moves;
    for (const auto& entry : entries) {
        auto* list = static_cast<CUserList*>(m_playlists.Find(entry));
        const std::u16string moved = newName + u"\\" + splitKey(entry).second;
        // Names promised to earlier entries are not in m_playlists yet, so they are checked
        // separately; otherwise two entries could write the same record.
        const auto taken = [&moved](const auto& move) { return move.second == moved; };
        if (!list || m_playlists.Exists(moved) || std::any_of(moves.begin(), moves.end(), taken))
            continue;
        if (!m_db->SetMusicItem(moved, kGroupPlaylists, u"", list->Serialize()) || !deleteRecord(entry))
            return false;
        // The new name is only noted. The pointers stay valid because m_playlists is not altered
        // before the change is kept, and the lists are renamed after that.
        moves.emplace_back(list, moved);
    }
    if (!deleteRecord(oldName) || !change.Keep())
        return false;
    for (const auto& [list, moved] : moves)
        list->Rename(moved);
    m_folders.Remove(oldName);
    m_folders.lists.push_back(std::move(renamed));
    return true;
}

int CMusicDB::GetFolderNames(std::vector<std::u16string>& out) const
{
    m_folders.Names(out);
    return static_cast<int>(out.size());
}

bool CMusicDB::GetFolderPlaylists(const std::u16string& folder, std::vector<std::u16string>& out) const
{
    const CMemberList* list = m_folders.Find(folder);
    if (!list)
        return false;
    list->GetMembers(out);
    return true;
}

int CMusicDB::GetFolderTracks(const std::u16string& folder, TrackList& out) const
{
    std::vector<std::u16string> playlists;
    GetFolderPlaylists(folder, playlists);
    // A song in two of the folder's playlists is listed twice, and the result counts what out held
    // before as well.
    for (const auto& playlist : playlists)
        GetPlaylistTracks(playlist, out);
    return static_cast<int>(out.size());
}

CMusicDB& MusicLibrary()
{
    // Constructed on the first call, which is also when the library fetches the application's
    // store.
    static CMusicDB library;
    return library;
}

} // namespace tunewick
