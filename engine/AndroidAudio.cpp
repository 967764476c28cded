// The agent phone's music tree: a root with "@@All Songs@@" and
// "@@Playlists@@", songs (agent 608), playlists (607, 610 to 613), song
// uploads (604), removal (605) and the ringtone (614).
#include "engine/C_AndroidME.h"

#include "compat/win/Locale.h"
#include "compat/win/TextCodec.h"
#include "engine/MediaReplies.h"

#include <algorithm>

namespace engine {

namespace {

// Keeps a copy of the phone's music library as a tree under m_musicRoot and turns each edit of it
// into a request to the agent. GetMusicFolder with an empty id builds the tree, and later calls
// fill one folder at a time; the other operations look their folder or song up in that tree by its
// m_szID handle, so the folder must have been listed before. The handle only names an entry on the
// PC side, while requests name things to the phone by m_szUid. Edits go to the phone first and
// reach the tree after the phone has accepted them. Failures return 0.
constexpr std::uint16_t kCmdPlaylists = 607;
constexpr std::uint16_t kCmdSongs = 608;
constexpr std::uint16_t kCmdCreatePlaylist = 610;
constexpr std::uint16_t kCmdAddToPlaylist = 611;
constexpr std::uint16_t kCmdRenamePlaylist = 612;
constexpr std::uint16_t kCmdClearPlaylist = 613;
constexpr std::uint16_t kCmdSetRingtone = 614;

constexpr int kErrListMusic = 200;
constexpr int kErrCreatePlaylist = 202;
constexpr int kErrAddToPlaylist = 203;
constexpr int kErrClearPlaylist = 205;
constexpr int kErrDeleteSong = 60;
constexpr int kErrRenamePlaylist = 61;
constexpr int kErrNameTaken = 88;

// These bits are tested against m_dwPermission. A playlist made here gets 15 = 8 + 4 + 2 + 1 and
// so passes all three tests, while 3 and 19 (16 + 2 + 1), the values of the two top folders, hold
// the write bit but neither delete nor rename.
constexpr DWORD kMusicWrite = 2;
constexpr DWORD kMusicDelete = 4;
constexpr DWORD kMusicRename = 8;

// Characters a song's artist and album lose on their way into a phone path.
constexpr std::u16string_view kStripped = u"\\:/*?\"<>()|&$";

std::u16string text(const CxString& s)
{
    return static_cast<const char16_t*>(s);
}

// Characters are dropped, not replaced, so "A/B: C" becomes "AB C". A text made only of such
// characters comes back empty, which MakeSongDevicePath has to catch.
std::u16string stripped(std::u16string s)
{
    std::erase_if(s, [](char16_t c) { return kStripped.find(c) != std::u16string_view::npos || c < 0x20; });
    return s;
}

CAudioFolder* subFolder(CAudioFolder& root, CAudioFolder::EStoreType type)
{
    return root.GetSubFolder(type, -1);
}

// Searches depth first and tests the folder itself before its subfolders, so the root's own handle
// is found too. An empty handle would match a folder that has no id, which is why musicFolder
// turns it away first.
CAudioFolder* findFolder(CAudioFolder& folder, const std::u16string& handle)
{
    if (text(folder.m_szID) == handle)
        return &folder;
    for (int i = 0; i < folder.GetCount(CMediaDir::kSubDirList); ++i)
        if (auto* sub = dynamic_cast<CAudioFolder*>(folder.GetItem(CMediaDir::kSubDirList, i)))
            if (CAudioFolder* found = findFolder(*sub, handle))
                return found;
    return nullptr;
}

// A song in a playlist is an entry of its own beside the one in the full song list. The handle
// therefore decides which of the two comes back, and RemoveSong relies on the parent of that entry
// to choose what to do.
CAudioFile* findSong(CAudioFolder& folder, const std::u16string& handle)
{
    for (int i = 0; i < folder.GetCount(CMediaDir::kFileList); ++i)
        if (auto* song = dynamic_cast<CAudioFile*>(folder.GetItem(CMediaDir::kFileList, i));
            song && text(song->m_szID) == handle)
            return song;
    for (int i = 0; i < folder.GetCount(CMediaDir::kSubDirList); ++i)
        if (auto* sub = dynamic_cast<CAudioFolder*>(folder.GetItem(CMediaDir::kSubDirList, i)))
            if (CAudioFile* found = findSong(*sub, handle))
                return found;
    return nullptr;
}

// Looks at the folder's own files only and stops at the first match. A playlist may hold the same
// path several times, so a caller that wants them all has to ask again after each removal.
CAudioFile* songByDevicePath(CAudioFolder& folder, const CxString& path)
{
    for (int i = 0; i < folder.GetCount(CMediaDir::kFileList); ++i)
        if (auto* song = dynamic_cast<CAudioFile*>(folder.GetItem(CMediaDir::kFileList, i));
            song && song->m_sDeviceDataPath == path)
            return song;
    return nullptr;
}

// A song the phone holds under another path: the same file name and size,
// as the music module tells a phone song that is also on the PC.
CAudioFile* songByNameAndSize(CAudioFolder& folder, std::u16string_view name, std::uintmax_t size)
{
    for (int i = 0; i < folder.GetCount(CMediaDir::kFileList); ++i) {
        auto* song = dynamic_cast<CAudioFile*>(folder.GetItem(CMediaDir::kFileList, i));
        // The sign is tested before the cast: a size of -1 would turn into a huge unsigned number.
        if (!song || song->m_nSize < 0 || static_cast<std::uintmax_t>(song->m_nSize) != size)
            continue;
        const std::u16string path = text(song->m_sDeviceDataPath);
        // With no slash in the path, find_last_of gives npos, and npos + 1 wraps to 0, so the
        // whole path is the name. For "/a/b.mp3" the last slash is at 2 and the name starts at 3.
        const std::u16string_view base = std::u16string_view(path).substr(path.find_last_of(u'/') + 1);
        if (!base.empty() && compat::compareNoCase(base, name) == 0)
            return song;
    }
    return nullptr;
}

// A snapshot in list order that does not own the songs. Callers can change the folder while they
// walk it, but a pointer is dead once its entry has been deleted from the folder.
std::vector<CAudioFile*> songsOf(CAudioFolder& folder)
{
    std::vector<CAudioFile*> songs;
    for (int i = 0; i < folder.GetCount(CMediaDir::kFileList); ++i)
        if (auto* song = dynamic_cast<CAudioFile*>(folder.GetItem(CMediaDir::kFileList, i)))
            songs.push_back(song);
    return songs;
}

} // namespace

// Music needs no session on the phone: nothing is sent, and the call only clears the last error.
int C_AndroidME::BeginMusicSession()
{
    m_lastError = 0;
    return 1;
}

int C_AndroidME::EndMusicSession()
{
    m_lastError = 0;
    return 1;
}

// Starts the tree afresh, which drops the songs and playlists listed before. Both folders are left
// empty here; GetMusicFolder fills each when it is asked for by handle.
void C_AndroidME::buildMusicRoot()
{
    m_musicRoot.Reset();
    m_musicRoot.SetMemoryHandle();
    auto* all = new CAudioFolder(CAudioFolder::ST_ALL_SONGS, 3);
    all->m_szName = all->m_szHandsetName = u"@@All Songs@@";
    all->SetMemoryHandle();
    m_musicRoot.AddEntry(all);
    auto* lists = new CAudioFolder(CAudioFolder::ST_PLAYLISTS, 19);
    lists->m_szName = lists->m_szHandsetName = u"@@Playlists@@";
    lists->SetMemoryHandle();
    m_musicRoot.AddEntry(lists);
}

CAudioFolder* C_AndroidME::musicFolder(const std::u16string& handle)
{
    return handle.empty() ? nullptr : findFolder(m_musicRoot, handle);
}

// The id on the way in picks the work: none rebuilds the tree, any other must name a folder in it,
// whose kind decides between listing songs and listing playlists. The phone is asked again on each
// such call, and the caller gets a copy of the tree's folder.
int C_AndroidME::GetMusicFolder(CAudioFolder& folder)
{
    if (folder.m_szID.IsEmpty()) {
        buildMusicRoot();
        folder = m_musicRoot;
        m_lastError = 0;
        return 1;
    }
    CAudioFolder* found = musicFolder(text(folder.m_szID));
    if (!found)
        return fail(kErrInvalidHandle);
    const auto type = found->GetStoreType();
    if (type == CAudioFolder::ST_ALL_SONGS || type == CAudioFolder::ST_PLAYLIST) {
        if (!listSongs(*found))
            return 0;
        m_lastError = 0;
    } else if (type == CAudioFolder::ST_PLAYLISTS) {
        if (!listPlaylists(*found))
            return 0;
        m_lastError = 0;
    } else {
        // A folder of another kind, such as the root, has no list to fetch. It is still copied out
        // and 1 returned, so here a result of 1 does not mean that m_lastError is 0.
        m_lastError = kErrWrongFolderKind;
    }
    folder = *found;
    return 1;
}

// The folder is emptied before the request goes out, so its old entries are gone even when the
// phone does not answer. Pointers to its songs must not be kept across this call.
int C_AndroidME::listSongs(CAudioFolder& folder)
{
    folder.Reset();
    Bytes payload;
    // One command serves both kinds of list. The full song list has no m_szUid and sends an empty
    // payload; a playlist sends its own and gets just its members.
    if (!folder.m_szUid.IsEmpty())
        WriteAdString(payload, text(folder.m_szUid), false);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdSongs, payload);
    t.SetTimeouts(300000, 30000, -1);
    const int result = transact(t);
    // The status in the reply counts only when the transaction itself gave 0; otherwise the
    // transaction's result is what gets mapped to an error.
    if (!MapAgentStatus(result != 0 ? result : t.reply.header().status, true, kErrListMusic))
        return 0;
    if (!ParseSongs(t.reply.memory(), folder))
        return fail(kErrListMusic);
    return 1;
}

int C_AndroidME::listPlaylists(CAudioFolder& folder)
{
    folder.Reset();
    Bytes payload;
    PutBeU16(payload, 0);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdPlaylists, payload);
    t.SetTimeouts(300000, 30000, -1);
    const int result = transact(t);
    if (!MapAgentStatus(result != 0 ? result : t.reply.header().status, true, kErrListMusic))
        return 0;
    if (!ParsePlaylists(t.reply.memory(), folder))
        return fail(kErrListMusic);
    return 1;
}

// Fetches the song into a local file and reports it through the caller's object: only its size and
// saved path change, and the tree's entry stays as it was.
int C_AndroidME::GetSongData(CAudioFile& song)
{
    CAudioFile* found = findSong(m_musicRoot, text(song.m_szID));
    if (!found || found->m_sDeviceDataPath.IsEmpty())
        return fail(kErrInvalidHandle);
    std::filesystem::path local;
    if (!OpenPhoneFile(text(found->m_sDeviceDataPath), local))
        return 0;
    std::error_code ec;
    const auto size = std::filesystem::file_size(local, ec);
    // The size has to fit an int, so a file of 3000000000 bytes is reported as 2147483647. A size
    // that cannot be read gives 0 without failing the call, since the file itself was opened.
    song.m_nSize = ec ? 0 : static_cast<int>(std::min<std::uintmax_t>(size, 0x7FFFFFFF));
    song.m_sSavedDataPath = compat::utf8ToUtf16(local.string()).c_str();
    m_lastError = 0;
    return 1;
}

// A song that already has a path on the phone keeps it unchanged. For others the path is built as
// m_folder30, artist, album and file name, with each part shortened and cleaned so that it stays
// one level of the path.
std::u16string C_AndroidME::MakeSongDevicePath(const CAudioFile& song) const
{
    if (!song.m_sDeviceDataPath.IsEmpty())
        return text(song.m_sDeviceDataPath);
    std::u16string artist = song.m_sArtistName.IsEmpty() ? u"Unknown Artist" : stripped(text(song.m_sArtistName));
    std::u16string album = song.m_sAlbumName.IsEmpty() ? u"Unknown Album" : stripped(text(song.m_sAlbumName));
    // Either may use what the other leaves of 100 when only one is short.
    std::size_t artistLimit = 50, albumLimit = 50;
    // With an artist of 10 characters and an album of 120, the album may keep 90. With 60 and 70,
    // both are cut to 50; with 10 and 20, nothing is cut.
    if (artist.size() < 50 && album.size() >= 50)
        albumLimit = 100 - artist.size();
    else if (album.size() < 50 && artist.size() >= 50)
        artistLimit = 100 - album.size();
    // The min keeps resize from growing a short text, which would pad it with null characters.
    artist.resize(std::min(artist.size(), artistLimit));
    album.resize(std::min(album.size(), albumLimit));
    std::u16string name;
    const std::u16string saved = text(song.m_sSavedDataPath);
    // Without a local file there is no extension to take over, so the song's own name is used as
    // it is and its length is not limited.
    if (saved.empty()) {
        name = song.m_szName.IsEmpty() ? u"Unknown" : text(song.m_szName);
    } else {
        // The name comes from the local file: "Song.one.flac" splits into "Song.one" and "flac",
        // with the dot taken off here and put back when the name is joined. A file without an
        // extension gets "mp3".
        const std::filesystem::path p(compat::utf16ToUtf8(saved));
        std::u16string base = compat::utf8ToUtf16(p.stem().string());
        std::u16string ext = compat::utf8ToUtf16(p.extension().string());
        if (!ext.empty())
            ext.erase(0, 1);
        // The file name may use what artist and album left of their 50 each. With 10 and 20
        // characters that is 40 + 30, so the name can have 120. The inner min matters because
        // artist or album may be longer than 50 by now, and the unsigned subtraction would wrap.
        const std::size_t spare
            = (50 - std::min<std::size_t>(artist.size(), 50)) + (50 - std::min<std::size_t>(album.size(), 50));
        base.resize(std::min(base.size(), 50 + spare));
        name = base + u"." + (ext.empty() ? u"mp3" : ext);
    }
    // The name is one part of the path, whatever the client sent.
    std::replace_if(
        name.begin(), name.end(), [](char16_t c) { return c == u'/' || c == u'\\' || c < 0x20; }, u'_');
    // These two would name the folder itself or its parent. Longer forms are no longer a concern
    // here: "../x" has already become ".._x", an ordinary name.
    if (name == u"." || name == u"..")
        name = u"Unknown";
    if (artist.empty() || artist == u"." || artist == u"..")
        artist = u"Unknown Artist";
    if (album.empty() || album == u"." || album == u"..")
        album = u"Unknown Album";
    return JoinAgentPath(JoinAgentPath(JoinAgentPath(m_folder30, artist), album), name);
}

// The kind of the target folder decides: the full song list means an upload, a playlist means an
// upload where needed and then a new member. On success the song holds the data of its entry in
// that folder.
int C_AndroidME::AddSong(const std::u16string& target, CAudioFile& song)
{
    CAudioFolder* folder = musicFolder(target);
    if (!folder)
        return fail(kErrInvalidHandle);
    if (folder->GetStoreType() == CAudioFolder::ST_ALL_SONGS)
        return uploadSong(song);
    if (folder->GetStoreType() == CAudioFolder::ST_PLAYLIST)
        return addSongToPlaylist(*folder, song);
    return fail(kErrWrongFolderKind);
}

// A song the phone already holds is not sent again; the caller gets the data of the existing entry
// instead. That is what lets addSongToPlaylist call this for every song. The check sees only what
// the tree has listed.
int C_AndroidME::uploadSong(CAudioFile& song)
{
    CAudioFolder* all = subFolder(m_musicRoot, CAudioFolder::ST_ALL_SONGS);
    if (!all)
        return fail(kErrInvalidHandle);
    const std::u16string path = MakeSongDevicePath(song);
    const std::filesystem::path local = compat::utf16ToUtf8(text(song.m_sSavedDataPath));
    CAudioFile* existing = songByDevicePath(*all, path.c_str());
    // A song that came from the phone goes back under its artist and album,
    // which need not be where the phone keeps it.
    std::error_code ec;
    // The match by name and size is tried only for a song without a phone path. If the local file
    // is missing, ec is set and the search is skipped.
    if (const auto size = std::filesystem::file_size(local, ec); !existing && !ec && song.m_sDeviceDataPath.IsEmpty())
        existing = songByNameAndSize(*all, compat::utf8ToUtf16(local.filename().string()), size);
    if (existing) {
        song = *existing;
        m_lastError = 0;
        return 1;
    }
    auto* entry = dynamic_cast<CAudioFile*>(UploadMediaFile(*all, kTagSong, 0, path, local));
    if (!entry)
        return 0;
    // Only what the phone decides is taken over from the new entry. The caller's saved path,
    // artist and album are left alone.
    song.m_szID = entry->m_szID;
    song.m_szUid = entry->m_szUid;
    song.m_nSize = entry->m_nSize;
    song.m_tDuration = entry->m_tDuration;
    song.m_szName = entry->m_szName;
    song.m_szHandsetName = entry->m_szHandsetName;
    song.m_dwPermission = entry->m_dwPermission;
    song.m_sDeviceDataPath = entry->m_sDeviceDataPath;
    m_lastError = 0;
    return 1;
}

// Sends the request and leaves the tree alone, so that addSongToPlaylist can add an entry while
// removeFromPlaylist keeps the ones it has. Both m_szUid values must be known; member receives the
// id the phone gives the new membership.
int C_AndroidME::sendAddToPlaylist(const CAudioFolder& playlist, const CAudioFile& song, std::u16string& member)
{
    Bytes payload;
    WriteAdString(payload, text(playlist.m_szUid), false);
    WriteAdString(payload, text(song.m_szUid), false);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdAddToPlaylist, payload);
    t.SetTimeouts(60000, 30000, -1);
    const int result = transact(t);
    if (result != 0)
        return fail(TransactionError(result, kErrCreatePlaylist));
    // A status of 0 is not enough: a reply of fewer than 3 bytes also counts as a failure, and
    // member is then left untouched.
    if (t.reply.header().status != 0 || t.reply.memory().size() < 3)
        return fail(kErrAddToPlaylist);
    PayloadReader r(t.reply.memory());
    ReadAdString(r, member, false);
    return 1;
}

// The upload comes first because the phone links a song by its m_szUid, and uploadSong is what
// fills that in.
int C_AndroidME::addSongToPlaylist(CAudioFolder& playlist, CAudioFile& song)
{
    if (!uploadSong(song))
        return 0;
    std::u16string member;
    if (!sendAddToPlaylist(playlist, song, member))
        return 0;
    auto* copy = song.Clone();
    if (!copy)
        return fail(kErrAddToPlaylist);
    // Until here the copy carries the handle of the entry in the full song list. Left like that, a
    // lookup would find that entry first, and removing the member would delete the song from the
    // phone.
    copy->m_szID = member.c_str();
    playlist.AddEntry(copy);
    song = *copy;
    m_lastError = 0;
    return 1;
}

// Creates the list on the phone and then adds the songs one by one. A song that fails ends the
// adding but not the call: the playlist exists by then, so the result is 1 and the folder returned
// shows the songs that made it.
int C_AndroidME::AddPlaylist(const std::u16string& target, CAudioFolder& folder)
{
    CAudioFolder* lists = musicFolder(target);
    if (!lists)
        return fail(kErrInvalidHandle);
    if (lists->GetStoreType() != CAudioFolder::ST_PLAYLISTS)
        return fail(kErrWrongFolderKind);
    if (!(lists->m_dwPermission & kMusicWrite))
        return fail(kErrNoPermission);
    Bytes payload;
    WriteAdString(payload, text(folder.m_szName), false);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdCreatePlaylist, payload);
    t.SetTimeouts(60000, 30000, -1);
    const int result = transact(t);
    int status = result != 0 ? result : t.reply.header().status;
    // A success without an id is turned into an error status, because later requests could not
    // name the playlist.
    if (status == 0 && t.reply.memory().size() <= 2)
        status = 2;
    if (!MapAgentStatus(status, true, kErrCreatePlaylist, status == 10 ? kErrNameTaken : -1))
        return 0;
    PayloadReader r(t.reply.memory());
    std::u16string id;
    ReadAdString(r, id, false);
    auto* playlist = new CAudioFolder(CAudioFolder::ST_PLAYLIST, 15);
    playlist->m_szUid = id.c_str();
    playlist->m_szName = playlist->m_szHandsetName = folder.m_szName;
    // The handle and the place in the tree must both be there before the loop below, since AddSong
    // finds the playlist by looking its m_szID up in the tree.
    playlist->SetMemoryHandle();
    lists->AddEntry(playlist);
    for (CAudioFile* song : songsOf(folder)) {
        // AddSong overwrites the song it is given, so it works on a copy and the caller's folder
        // stays whole until it is replaced at the end.
        CAudioFile copy(*song);
        if (!AddSong(text(playlist->m_szID), copy))
            break;
    }
    folder = *playlist;
    m_lastError = 0;
    return 1;
}

// Brings the phone's playlist in line with the given folder, name first and then members. The list
// is read from the phone again beforehand, so the comparison is with what the phone holds now and
// not with an older tree.
int C_AndroidME::ModifyPlaylist(CAudioFolder& folder)
{
    CAudioFolder* playlist = musicFolder(text(folder.m_szID));
    if (!playlist)
        return fail(kErrInvalidHandle);
    if (playlist->GetStoreType() != CAudioFolder::ST_PLAYLIST)
        return fail(kErrWrongFolderKind);
    if (!(playlist->m_dwPermission & kMusicWrite))
        return fail(kErrNoPermission);
    if (!listSongs(*playlist))
        return 0;
    if (folder.m_szName != playlist->m_szName && !RenamePlaylist(text(playlist->m_szID), text(folder.m_szName)))
        return 0;
    const std::vector<CAudioFile*> current = songsOf(*playlist);
    const std::vector<CAudioFile*> wanted = songsOf(folder);
    std::size_t k = 0;
    // k counts the leading songs that agree. With A B C on the phone and A B C D wanted, k is 3
    // and only D is added. With A C wanted, k is 1, less than 3, so the list is emptied and both
    // go back. With equal lists nothing is sent.
    while (k < std::min(current.size(), wanted.size()) && current[k]->m_sDeviceDataPath == wanted[k]->m_sDeviceDataPath)
        ++k;
    if (wanted.empty() && !current.empty()) {
        if (!clearPlaylist(*playlist))
            return 0;
    } else if (k < current.size()) {
        // Members go by emptying the list and adding back: removing a member
        // one by one would delete the song itself from the phone.
        if (!clearPlaylist(*playlist))
            return 0;
        for (CAudioFile* song : wanted) {
            CAudioFile copy(*song);
            if (!AddSong(text(playlist->m_szID), copy))
                return 0;
        }
    } else {
        // Here k equals the phone's count, so only the songs past the common part are added.
        for (std::size_t i = k; i < wanted.size(); ++i) {
            CAudioFile copy(*wanted[i]);
            if (!AddSong(text(playlist->m_szID), copy))
                return 0;
        }
    }
    folder = *playlist;
    m_lastError = 0;
    return 1;
}

int C_AndroidME::sendClearPlaylist(const CAudioFolder& playlist)
{
    Bytes payload;
    WriteAdString(payload, text(playlist.m_szUid), false);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdClearPlaylist, payload);
    t.SetTimeouts(60000, 30000, -1);
    const int result = transact(t);
    if (result != 0 || t.reply.header().status != 0 || t.reply.memory().size() < 4)
        return fail(TransactionError(result, kErrClearPlaylist));
    return 1;
}

// The phone is emptied first; if it refuses, the tree keeps its entries. Songs taken from the
// playlist before this call are no longer valid afterwards.
int C_AndroidME::clearPlaylist(CAudioFolder& playlist)
{
    if (!sendClearPlaylist(playlist))
        return 0;
    while (playlist.GetCount(CMediaDir::kFileList) > 0)
        playlist.DeleteEntry(playlist.GetHead(CMediaDir::kFileList));
    return 1;
}

int C_AndroidME::removeFromPlaylist(CAudioFolder& playlist, CAudioFile& member)
{
    // The phone drops no single member (deleting it would delete the song):
    // the list is emptied and the others go back in their order. The others
    // are what the phone holds now, read again: songs added on the phone
    // since the tree was read stay. The tree's entries stay, so the handles
    // the client holds still name them.
    if (member.m_szUid.IsEmpty())
        return fail(kErrDeleteSong);
    // A song can be in the list more than once, so its m_szUid alone does not say which copy is
    // meant. In A B A, removing the last A gives occurrence 1: the first A on the phone is passed
    // over and the second is dropped.
    int occurrence = 0;
    for (const CAudioFile* other : songsOf(playlist)) {
        if (other == &member)
            break;
        occurrence += other->m_szUid == member.m_szUid;
    }
    // The fresh list goes into a folder of its own because listSongs empties the one it fills, and
    // that would destroy member and the tree's other entries.
    CAudioFolder current(CAudioFolder::ST_PLAYLIST, playlist.m_dwPermission);
    current.m_szUid = playlist.m_szUid;
    if (!listSongs(current))
        return 0;
    std::vector<const CAudioFile*> kept;
    const CAudioFile* dropped = nullptr;
    int seen = 0;
    for (const CAudioFile* other : songsOf(current)) {
        // A song without an m_szUid could not be put back, so the call gives up while the phone's
        // list is still untouched.
        if (other->m_szUid.IsEmpty())
            return fail(kErrDeleteSong);
        if (other->m_szUid == member.m_szUid && seen++ == occurrence)
            dropped = other;
        kept.push_back(other);
    }
    // Fewer copies on the phone than in the tree: the last one goes.
    if (!dropped)
        for (const CAudioFile* other : kept)
            if (other->m_szUid == member.m_szUid)
                dropped = other;
    // If the phone no longer has the song in this list, nothing is sent and only the tree's entry
    // goes.
    if (dropped) {
        // Erases by pointer, so other copies of the same song stay in the list.
        std::erase(kept, dropped);
        if (!sendClearPlaylist(playlist))
            return 0;
        for (const CAudioFile* other : kept) {
            std::u16string added;
            if (!sendAddToPlaylist(playlist, *other, added))
                return 0;
        }
    }
    // The member is destroyed here, so the caller must not use it afterwards.
    playlist.DeleteEntry(&member);
    m_lastError = 0;
    return 1;
}

// The phone finds the list by its m_szUid, so the rename leaves both that and the handle as they
// are. The tree takes the new name only after the phone has accepted it.
int C_AndroidME::RenamePlaylist(const std::u16string& handle, const std::u16string& newName)
{
    CAudioFolder* playlist = musicFolder(handle);
    if (!playlist)
        return fail(kErrInvalidHandle);
    if (playlist->GetStoreType() != CAudioFolder::ST_PLAYLIST)
        return fail(kErrWrongFolderKind);
    if (!(playlist->m_dwPermission & kMusicRename))
        return fail(kErrNoPermission);
    Bytes payload;
    WriteAdString(payload, text(playlist->m_szUid), false);
    WriteAdString(payload, newName, false);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdRenamePlaylist, payload);
    t.SetTimeouts(60000, -1, -1);
    const int result = transact(t);
    if (result != 0)
        return fail(TransactionError(result, kErrRenamePlaylist));
    const int status = t.reply.header().status;
    if (!MapAgentStatus(status, true, kErrRenamePlaylist, status == 10 ? kErrNameTaken : -1))
        return 0;
    playlist->m_szName = playlist->m_szHandsetName = newName.c_str();
    m_lastError = 0;
    return 1;
}

// The entry's parent decides what removal means: a playlist member only leaves its list, while any
// other entry has its file deleted from the phone.
int C_AndroidME::RemoveSong(const std::u16string& handle)
{
    CAudioFile* song = handle.empty() ? nullptr : findSong(m_musicRoot, handle);
    if (!song)
        return fail(kErrInvalidHandle);
    if (!(song->m_dwPermission & kMusicDelete))
        return fail(kErrNoPermission);
    // Taken out of a playlist, a song stays on the phone.
    if (auto* playlist = dynamic_cast<CAudioFolder*>(song->GetParent());
        playlist && playlist->GetStoreType() == CAudioFolder::ST_PLAYLIST)
        return removeFromPlaylist(*playlist, *song);
    if (!DeleteMediaFile(text(song->m_szUid))) {
        // A cancel by the user keeps its own code so that the caller can tell it from a failed
        // delete.
        if (m_lastError != kErrCancelledByUser)
            m_lastError = kErrDeleteSong;
        return 0;
    }
    // The file is gone from the phone: every entry of it leaves the tree.
    const CxString path = song->m_sDeviceDataPath;
    CMediaDir* parent = song->GetParent();
    if (parent)
        parent->DeleteEntry(song);
    std::vector<CAudioFolder*> folders;
    if (CAudioFolder* all = subFolder(m_musicRoot, CAudioFolder::ST_ALL_SONGS))
        folders.push_back(all);
    if (CAudioFolder* lists = subFolder(m_musicRoot, CAudioFolder::ST_PLAYLISTS))
        for (int i = 0; i < lists->GetCount(CMediaDir::kSubDirList); ++i)
            if (auto* list = dynamic_cast<CAudioFolder*>(lists->GetItem(CMediaDir::kSubDirList, i)))
                folders.push_back(list);
    // The loop repeats because a playlist can hold the song several times. An empty path stops it
    // at once; otherwise each song without a path would match and be dropped.
    for (CAudioFolder* folder : folders)
        while (CAudioFile* same = path.IsEmpty() ? nullptr : songByDevicePath(*folder, path))
            folder->DeleteEntry(same);
    m_lastError = 0;
    return 1;
}

int C_AndroidME::SetSongAsRingtone(const std::u16string& handle)
{
    CAudioFile* song = handle.empty() ? nullptr : findSong(m_musicRoot, handle);
    if (!song)
        return fail(kErrInvalidHandle);
    auto* folder = dynamic_cast<CAudioFolder*>(song->GetParent());
    if (!folder
        || (folder->GetStoreType() != CAudioFolder::ST_ALL_SONGS
            && folder->GetStoreType() != CAudioFolder::ST_PLAYLIST))
        return fail(kErrWrongFolderKind);
    // A playlist member is swapped for the entry with the same phone path in the full song list,
    // whose m_szUid is then sent. That list must have been read before, or the call ends with
    // kErrInvalidHandle.
    if (folder->GetStoreType() == CAudioFolder::ST_PLAYLIST) {
        CAudioFolder* all = subFolder(m_musicRoot, CAudioFolder::ST_ALL_SONGS);
        song = all ? songByDevicePath(*all, song->m_sDeviceDataPath) : nullptr;
        if (!song)
            return fail(kErrInvalidHandle);
    }
    Bytes payload;
    WriteAdString(payload, text(song->m_szUid), false);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdSetRingtone, payload);
    t.SetTimeouts(60000, 30000, -1);
    const int result = transact(t);
    if (result != 0 || t.reply.header().status != 0)
        return fail(TransactionError(result, kErrNoResponse));
    m_lastError = 0;
    return 1;
}

} // namespace engine
