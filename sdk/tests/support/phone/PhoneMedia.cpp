// The picture, video, ringtone and music blocks of the scripted phone.
#include "sdk/tests/support/phone/ScriptedPhone.h"

#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace verdigo::test {

namespace {

// Sets the record's outcome. The Serve() methods start with 1 and 0, then overwrite both when a
// command fails.
template<class Record>
void answerMedia(Record& r, int result, int error)
{
    r.m_nResult = result;
    r.m_nLastError = error;
}

// Gives nothing for an empty path, a folder, or a missing or unopenable file. An empty file is
// still a success, with no bytes in it.
std::optional<std::vector<std::uint8_t>> readPcFile(const std::u16string& path)
{
    std::error_code ec;
    const std::filesystem::path file(path);
    if (path.empty() || !std::filesystem::is_regular_file(file, ec))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes in a new file of the temp folder; its path, or empty.
std::u16string writeDataFile(const void* bytes, std::size_t size, std::string_view prefix)
{
    compat::MadeTempFile made = compat::makeTempFile(compat::tempFolder(), prefix);
    // A file that could not be written in full counts as a failure, so callers need to test only
    // for an empty path.
    if (!made || !compat::writeAll(made.fd.get(), bytes, size))
        return {};
    return made.path.u16string();
}

std::u16string textOf(const CxString& text)
{
    return static_cast<const char16_t*>(text);
}

} // namespace

// ---- pictures, videos, ringtones

struct PhoneMedia::Entry
{
    // One shape for folders and items, which lets serveCommon() fill it without knowing the
    // record's field names. A handle of 0 means that nothing was listed.
    std::uint32_t handle = 0;
    std::u16string name;
    std::u16string uid;
    std::uint32_t size = 0;
    std::uint32_t permission = 0;
    std::uint32_t date = 0xFFFFFFFFu;
    std::uint32_t flags = 0;
};

PhoneMedia::PhoneMedia(int setFolderCommand)
    : m_setFolder(setFolderCommand)
{ }

PhoneMedia::Folder& PhoneMedia::AddFolder(const std::u16string& name)
{
    Folder folder;
    // Folders and items draw on the same counter, so a handle never stands for both a folder and
    // an item.
    folder.handle = nextHandle++;
    folder.name = name;
    folder.uid = name;
    folders.push_back(std::move(folder));
    return folders.back();
}

PhoneMedia::Item& PhoneMedia::AddItem(Folder& folder, const std::u16string& name, std::vector<std::uint8_t> bytes)
{
    Item item;
    item.handle = nextHandle++;
    item.name = name;
    item.bytes = std::move(bytes);
    folder.items.push_back(std::move(item));
    return folder.items.back();
}

// Searches every folder, not just the chosen one, so an item can be fetched whichever folder is
// current. Folder handles are not matched.
PhoneMedia::Item* PhoneMedia::Find(std::uint32_t handle)
{
    for (auto& folder : folders)
        for (auto& item : folder.items)
            if (item.handle == handle)
                return &item;
    return nullptr;
}

std::uint32_t PhoneMedia::store(const std::u16string& name, std::vector<std::uint8_t> bytes, bool replace)
{
    // Falls back to the first folder when the current index is out of range. There must be at
    // least one folder; the callers check that before they come here.
    Folder& target = folders[m_current < folders.size() ? m_current : 0];
    // Replacing goes by name and within this folder only. The new item gets a new handle, so the
    // handle of the one it replaces no longer finds anything.
    if (replace)
        std::erase_if(target.items, [&name](const Item& i) { return i.name == name; });
    return AddItem(target, name, std::move(bytes)).handle;
}

// Begin, end, the listing walk, the folder choice and removal, alike for
// every kind; false for the other commands.
template<class Record>
bool PhoneMedia::serveCommon(Record& r, std::uint32_t handle, Entry& entry)
{
    entry = Entry();
    // Compared ahead of the switch because this command's number is given to the constructor and
    // cannot be a case label.
    if (r.m_nCmd == m_setFolder) {
        for (std::size_t i = 0; i < folders.size(); ++i)
            if (folders[i].handle == handle) {
                m_current = i;
                return true;
            }
        // True means that the command was dealt with here, not that it succeeded; the failure is
        // in the record.
        answerMedia(r, 0, cmdblk::kErrInvalidHandle);
        return true;
    }
    switch (r.m_nCmd) {
    case kBegin:
        // The mode stays until the next begin and decides whether the walk below lists folders or
        // the current folder's items.
        m_mode = r.m_nOperType;
        m_cursor = 0;
        return true;
    case kEnd:
        return true;
    case kGetFirst:
    case kGetNext: {
        if (r.m_nCmd == kGetFirst)
            m_cursor = 0;
        const bool listFolders = m_mode == kListFolders;
        const std::size_t count
            = listFolders ? folders.size() : (m_current < folders.size() ? folders[m_current].items.size() : 0);
        // With three items, the first two calls succeed plainly, the third succeeds with
        // kErrLastEntry set, and a fourth fails with kErrEndOfList. An empty list fails at once.
        if (m_cursor >= count) {
            answerMedia(r, 0, cmdblk::kErrEndOfList);
            return true;
        }
        const std::size_t at = m_cursor++;
        if (listFolders) {
            const Folder& f = folders[at];
            entry = {f.handle, f.name, f.uid, 0, f.permission, 0xFFFFFFFFu, f.flags};
        } else {
            const Item& i = folders[m_current].items[at];
            entry = {i.handle, i.name, {}, std::uint32_t(i.bytes.size()), i.permission, i.date, i.flags};
        }
        // The result stays 1: the entry is valid, and the code only tells the caller that no more
        // follow.
        if (m_cursor == count)
            r.m_nLastError = kErrLastEntry;
        return true;
    }
    case kRemove:
        for (auto& folder : folders) {
            // Handles are unique, so the search ends at the first folder that lost an item. A
            // folder's own handle matches nothing and ends in the error below.
            const auto gone = std::erase_if(folder.items, [handle](const Item& i) { return i.handle == handle; });
            if (gone)
                return true;
        }
        answerMedia(r, 0, cmdblk::kErrInvalidHandle);
        return true;
    default:
        return false;
    }
}

void PhoneMedia::Serve(relay::CLogoCmdBlk& r)
{
    answerMedia(r, 1, 0);
    // Checked before the command is looked at, so a scripted failure leaves the folders and the
    // listing's place as they were.
    if (const auto error = scriptedError(r.m_nCmd))
        return answerMedia(r, 0, *error);
    auto& p = r.m_picture;
    Entry entry;
    if (serveCommon(r, p.hHandle, entry)) {
        // Begin, end, removal, folder choice and the end of a list leave the handle at 0, and the
        // record's fields then stay as the caller sent them.
        if (entry.handle) {
            p.hHandle = entry.handle;
            p.szName = entry.name;
            p.szUid = entry.uid;
            p.nFileSize = entry.size;
            p.dwPermission = entry.permission;
            p.tDate = entry.date;
            p.dwFlags = entry.flags;
        }
        return;
    }
    switch (r.m_nCmd) {
    case kGet: {
        const Item* item = Find(p.hHandle);
        if (!item)
            return answerMedia(r, 0, cmdblk::kErrInvalidHandle);
        p.ota.pImage = relay::HeapBytes::copyOf(item->bytes.data(), DWORD(item->bytes.size()));
        p.ota.nSize = std::uint32_t(item->bytes.size());
        p.szName = item->name;
        p.nFileSize = p.ota.nSize;
        return;
    }
    case kAdd:
    case kModify: {
        // store() picks an element of folders without checking that there is one, so an empty
        // phone must be refused here.
        if (folders.empty())
            return answerMedia(r, 0, cmdblk::kErrNoUploadFolder);
        // A file named is sent as it is; otherwise the bytes in the record.
        std::vector<std::uint8_t> bytes;
        std::u16string name = p.szName;
        // With a path, the item is named after the file and the name in the record is replaced:
        // "/tmp/cat.jpg" is stored as "cat.jpg". With neither a path nor image bytes, an item of
        // size 0 is stored.
        if (!p.szFullPathName.empty()) {
            auto read = readPcFile(p.szFullPathName);
            if (!read)
                return answerMedia(r, 0, cmdblk::kErrNoUploadFolder);
            bytes = std::move(*read);
            name = std::filesystem::path(p.szFullPathName).filename().u16string();
        } else if (!p.ota.pImage.isNull()) {
            bytes.assign(p.ota.pImage.data(), p.ota.pImage.data() + p.ota.pImage.size());
        }
        p.hHandle = store(name, std::move(bytes), r.m_nCmd == kModify);
        p.szName = name;
        return;
    }
    default:
        return answerMedia(r, 0, cmdblk::kErrNotSupported);
    }
}

// Works as the picture version does, except that the content travels as a file both ways and never
// inside the record.
void PhoneMedia::Serve(relay::CVideoCmdBlk& r)
{
    answerMedia(r, 1, 0);
    if (const auto error = scriptedError(r.m_nCmd))
        return answerMedia(r, 0, *error);
    auto& v = r.m_video;
    Entry entry;
    if (serveCommon(r, v.hHandle, entry)) {
        if (entry.handle) {
            v.hHandle = entry.handle;
            v.szName = entry.name;
            v.szUid = entry.uid;
            v.nFileSize = entry.size;
            v.dwPermission = entry.permission;
            v.tDate = entry.date;
            v.dwFlags = entry.flags;
        }
        return;
    }
    switch (r.m_nCmd) {
    case kGet: {
        // The engine hands a video over as a file.
        const Item* item = Find(v.hHandle);
        if (!item)
            return answerMedia(r, 0, cmdblk::kErrInvalidHandle);
        v.szFullPathName = writeDataFile(item->bytes.data(), item->bytes.size(), "vid");
        if (v.szFullPathName.empty())
            return answerMedia(r, 0, cmdblk::kErrMediaCommand);
        v.szName = item->name;
        v.nFileSize = std::uint32_t(item->bytes.size());
        return;
    }
    case kAdd:
    case kModify: {
        if (folders.empty())
            return answerMedia(r, 0, cmdblk::kErrNoUploadFolder);
        // The path is the only source, so an unreadable file fails the command before the folder
        // is touched.
        auto bytes = readPcFile(v.szFullPathName);
        if (!bytes)
            return answerMedia(r, 0, cmdblk::kErrNoUploadFolder);
        const std::u16string name = std::filesystem::path(v.szFullPathName).filename().u16string();
        v.hHandle = store(name, std::move(*bytes), r.m_nCmd == kModify);
        v.szName = name;
        return;
    }
    default:
        return answerMedia(r, 0, cmdblk::kErrNotSupported);
    }
}

// Ringtones can be listed and removed and their folder chosen, but not fetched or added: whatever
// serveCommon() leaves is refused. Date and flags are not passed on.
void PhoneMedia::Serve(relay::CMelodyCmdBlk& r)
{
    answerMedia(r, 1, 0);
    if (const auto error = scriptedError(r.m_nCmd))
        return answerMedia(r, 0, *error);
    auto& m = r.m_melody;
    Entry entry;
    if (serveCommon(r, m.hHandle, entry)) {
        if (entry.handle) {
            m.hHandle = entry.handle;
            m.szTitle = entry.name;
            m.szUid = entry.uid;
            m.nSize = entry.size;
            m.dwPermission = entry.permission;
        }
        return;
    }
    answerMedia(r, 0, cmdblk::kErrNotSupported);
}

// ---- music

PhoneMusic::PhoneMusic()
{
    // The tree has two fixed branches: "all" for the songs and "lists" for the playlists.
    // Playlists hold clones of songs, tied to the originals by the same id.
    root.m_szID = u"root";
    auto* all = new CAudioFolder(CAudioFolder::ST_ALL_SONGS, 3);
    all->m_szID = u"all";
    all->m_szName = u"All songs";
    root.AddEntry(all);
    auto* lists = new CAudioFolder(CAudioFolder::ST_PLAYLISTS, 3);
    lists->m_szID = u"lists";
    lists->m_szName = u"Playlists";
    root.AddEntry(lists);
}

std::u16string PhoneMusic::nextHandle()
{
    // Decimal digits are plain ASCII, so each char widens to one char16_t: 12 becomes u"12".
    const std::string text = std::to_string(m_next++);
    return std::u16string(text.begin(), text.end());
}

CAudioFolder* PhoneMusic::Folder(const std::u16string& id)
{
    if (id == u"root")
        return &root;
    // The cast gives null both when nothing is found and when the entry is not an audio folder, so
    // callers have one case to test.
    return dynamic_cast<CAudioFolder*>(root.FindEntry(id.c_str(), nullptr, 1));
}

std::u16string PhoneMusic::AddSong(
    const std::u16string& name, const std::string& content, const std::u16string& playlist)
{
    auto* song = new CAudioFile(7);
    song->m_szID = nextHandle().c_str();
    song->m_szName = name.c_str();
    // The title is the name without its extension: "one.mp3" gives "one".
    song->m_sTitle = std::filesystem::path(name).stem().u16string().c_str();
    song->m_nSize = static_cast<int>(content.size());
    const std::u16string handle = textOf(song->m_szID);
    contents[handle] = content;
    // The clone is taken after id, name and size are set, so it carries the same id and shares the
    // one entry in contents. An unknown playlist is passed over and the song still joins the full
    // list.
    if (!playlist.empty())
        if (CAudioFolder* list = Folder(playlist))
            list->AddEntry(song->Clone());
    AllSongs().AddEntry(song);
    return handle;
}

std::u16string PhoneMusic::AddPlaylist(const std::u16string& name)
{
    auto* list = new CAudioFolder(CAudioFolder::ST_PLAYLIST, 15);
    list->m_szID = nextHandle().c_str();
    list->m_szName = name.c_str();
    Playlists().AddEntry(list);
    return textOf(list->m_szID);
}

// Works on the song tree and on contents, which holds each song's bytes under its id. Most
// commands answer by copying the phone's folder or file back into the record, so the caller sees
// the state after the change.
void PhoneMusic::Serve(relay::CAudioCmdBlk& r)
{
    answerMedia(r, 1, 0);
    if (const auto error = scriptedError(r.m_nCmd))
        return answerMedia(r, 0, *error);
    // Accepts real playlists only. The root and the two fixed folders give null, which keeps them
    // from being renamed, refilled or removed as a playlist.
    auto playlistOf = [this](const std::u16string& id) -> CAudioFolder* {
        CAudioFolder* folder = Folder(id);
        return folder && folder->GetStoreType() == CAudioFolder::ST_PLAYLIST ? folder : nullptr;
    };
    switch (r.m_nCmd) {
    case kBegin:
    case kEnd:
        return;
    case kGetDir: {
        const std::u16string id = textOf(r.m_folder.m_szID);
        // A record without an id asks for the top of the tree.
        CAudioFolder* folder = id.empty() ? &root : Folder(id);
        if (!folder)
            return answerMedia(r, 0, cmdblk::kErrInvalidHandle);
        r.m_folder = *folder;
        return;
    }
    case kGetData: {
        const std::u16string handle = textOf(r.m_file.m_szID);
        const auto content = contents.find(handle);
        auto* song = dynamic_cast<CAudioFile*>(AllSongs().FindEntry(handle.c_str(), nullptr, 0));
        if (content == contents.end() || !song)
            return answerMedia(r, 0, kErrNoSong);
        const std::u16string file = writeDataFile(content->second.data(), content->second.size(), "snd");
        if (file.empty())
            return answerMedia(r, 0, kErrNoSong);
        r.m_file = *song;
        // Must follow the assignment above, which overwrites the whole file record and would wipe
        // the path.
        r.m_file.m_sSavedDataPath = file.c_str();
        return;
    }
    case kAddData: {
        // Read before an id is taken or an entry made, so a bad path changes nothing on the phone.
        const auto bytes = readPcFile(textOf(r.m_file.m_sSavedDataPath));
        if (!bytes)
            return answerMedia(r, 0, kErrNoSong);
        auto* song = r.m_file.Clone();
        song->m_szID = nextHandle().c_str();
        // The path belongs to the caller's side; the stored song and its clones keep none.
        song->m_sSavedDataPath = u"";
        song->m_nSize = static_cast<int>(bytes->size());
        contents[textOf(song->m_szID)] = std::string(bytes->begin(), bytes->end());
        // The playlist is optional: when the handle names none, the song goes to the full list
        // alone.
        if (CAudioFolder* target = playlistOf(textOf(r.m_handle)))
            target->AddEntry(song->Clone());
        AllSongs().AddEntry(song);
        r.m_file = *song;
        return;
    }
    case kAddFolder: {
        const std::u16string handle = AddPlaylist(textOf(r.m_folder.m_szName));
        r.m_folder = *Folder(handle);
        return;
    }
    case kModifyFolder: {
        CAudioFolder* playlist = playlistOf(textOf(r.m_folder.m_szID));
        if (!playlist)
            return answerMedia(r, 0, cmdblk::kErrInvalidHandle);
        // The playlist takes the name and the songs (those on the phone) of
        // the record's folder.
        playlist->m_szName = r.m_folder.m_szName;
        // The head is fetched again in each round, because deleting an entry leaves an earlier
        // position unusable.
        while (playlist->GetCount(CMediaDir::kFileList) > 0) {
            POSITION head = playlist->GetHeadPosition(CMediaDir::kFileList);
            playlist->DeleteEntry(playlist->GetNext(CMediaDir::kFileList, head));
        }
        for (POSITION pos = r.m_folder.GetHeadPosition(CMediaDir::kFileList); pos;) {
            const CMediaFile* wanted = r.m_folder.GetNext(CMediaDir::kFileList, pos);
            // Looked up by id in the full list, so the clone has the phone's data and not the
            // record's. With songs 4 and 5 on the phone, a record listing 4, 99 and 5 yields a
            // playlist of 4 and 5.
            if (CMediaFile* song = AllSongs().FindEntry(textOf(wanted->m_szID).c_str(), nullptr, 0))
                playlist->AddEntry(song->Clone());
        }
        // Sends back what was really kept, which shows the caller any song that was dropped.
        r.m_folder = *playlist;
        return;
    }
    case kRename: {
        CAudioFolder* playlist = playlistOf(textOf(r.m_handle));
        if (!playlist)
            return answerMedia(r, 0, cmdblk::kErrInvalidHandle);
        playlist->m_szName = r.m_sNewName;
        return;
    }
    case kRemove: {
        const std::u16string handle = textOf(r.m_handle);
        // Removing a playlist deletes its clones' folder only; the songs stay in the full list,
        // and so do their bytes.
        if (CAudioFolder* playlist = playlistOf(handle)) {
            Playlists().DeleteEntry(playlist);
            return;
        }
        bool found = false;
        // A song may have clones in several playlists, so the full list and every playlist are
        // gathered first and then searched.
        std::vector<CMediaDir*> dirs{&AllSongs()};
        for (POSITION pos = Playlists().GetHeadPosition(CMediaDir::kSubDirList); pos;)
            dirs.push_back(static_cast<CMediaDir*>(Playlists().GetNext(CMediaDir::kSubDirList, pos)));
        for (CMediaDir* dir : dirs) {
            // A loop, because one playlist can hold the same song twice: kModifyFolder adds a
            // clone for each mention in the record. The search starts over after each deletion.
            while (CMediaFile* entry = dir->FindEntry(handle.c_str(), nullptr, 0)) {
                dir->DeleteEntry(entry);
                found = true;
            }
        }
        if (!found)
            return answerMedia(r, 0, kErrNoSong);
        // Dropped only once no folder lists the song, so no entry is left without its bytes.
        contents.erase(handle);
        return;
    }
    case kSetRingtone:
        if (!AllSongs().FindEntry(textOf(r.m_handle).c_str(), nullptr, 0))
            return answerMedia(r, 0, kErrNoSong);
        // Each request is appended, repeats included, so the list keeps the order in which
        // ringtones were set.
        ringtones.push_back(textOf(r.m_handle));
        return;
    default:
        return answerMedia(r, 0, cmdblk::kErrNotSupported);
    }
}

} // namespace verdigo::test
