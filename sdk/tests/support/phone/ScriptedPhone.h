// A phone served to the modules' request records the way the engine answers
// each command block: contacts, messages, storage, calendar, bookmarks,
// applications, device information, pictures, videos, ringtones, music and
// the media cache, each a small in-memory state, plus scripted misbehaviour
// per block (errors for chosen requests, a block or the whole phone that is
// away). Serve() fills a record's reply as the engine would; the relay
// thread calls it under its lock, and tests read or change the phone under
// the same lock (or while no relay runs). Kinds with no record on the module
// side (multimedia messages, file transfer) and unknown kinds are left to
// the relay, which answers them as not supported.
#pragma once

#include "datamodel/CmdBlkRecords.h"
#include "sdk/tests/support/BookmarkFileBytes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace verdigo::test {

// Errors and absence scripted for one block, by the block's command number.
class ScriptedBlock
{
public:
    // Every request of the block answered with result 0 and last error 54.
    bool absent = false;

    // The n-th request (1-based) of command fails with error; n 0: every
    // one. Error 0 takes a scripted failure back.
    void FailOn(int command, int nth, int error);
    // From the n-th request of command on, the block is away.
    void VanishAt(int command, int nth) { m_vanish = {command, nth}; }
    // From the n-th request of the block on (counting all), it is away.
    void VanishAt(int nth) { m_vanishAll = nth; }

protected:
    // Counts the request; the error it is to fail with, if any.
    std::optional<int> scriptedError(int command);

private:
    std::map<std::pair<int, int>, int> m_failures;
    std::map<int, int> m_counts;
    std::pair<int, int> m_vanish{0, 0};
    int m_vanishAll = 0;
    int m_seen = 0;
};

// Contacts with handles, accounts and groups.
class PhoneBook : public ScriptedBlock
{
public:
    std::vector<CPersonalInfo> contacts;
    std::vector<Pim::CAccount> accounts;
    std::vector<Pim::CGroup> groups;
    std::size_t capacity = 1000000;
    DWORD nextHandle = 0x1001;
    // Picture files by path, written as the engine writes a read contact's
    // picture: after the record is handed back, so the file is there once
    // the block's next request (the next read, or the close) comes in.
    std::map<std::u16string, std::string> picturesAfterTheReply;

    // The contact, clean, with a new handle unless it has one; returns it.
    CPersonalInfo& Add(const CPersonalInfo& contact);
    void Serve(CPbCmdBlk& record);

private:
    int indexOf(DWORD handle) const;

    std::vector<std::u16string> m_picturesDue;
};

struct SentMessage
{
    std::u16string recipient;
    std::u16string text;
};

// Messages listed by BEGIN (a read session sends the time stamp: only
// messages from that second on are listed), walked by GETFIRST and GETNEXT,
// and SEND, SAVE, REMOVE and SET_READSTATE applied to them.
class PhoneMessages : public ScriptedBlock
{
public:
    std::vector<CSmContext> messages;
    std::vector<SentMessage> sent;
    DWORD nextHandle = 0x100;
    // False: a read session lists every message, whatever its time stamp.
    bool honourStamp = true;

    CSmContext& Add(const CSmContext& message);
    void Serve(CEmsCmdBlk& record);

private:
    std::vector<std::size_t> m_listed;
    std::size_t m_cursor = 0;
};

// A received (or other store type) message of one text from number.
CSmContext MakeMessage(
    const std::u16string& number, const std::u16string& text, LONG time, EMsgStoreType type = MSG_STORE_INBOX);

struct StorageNode
{
    std::u16string name;
    bool folder = false;
    std::string data;
    std::uint32_t permission = 0x1F;
    std::int32_t date = 1700000000;
    std::uint64_t allowMask = ~std::uint64_t(0);
    std::uint32_t dirModule = 0;
    std::vector<std::unique_ptr<StorageNode>> children;

    StorageNode* child(std::u16string_view childName);
    StorageNode& addFolder(std::u16string folderName, std::uint32_t perm = 0x1F);
    StorageNode& addFile(std::u16string fileName, std::string bytes, std::uint32_t perm = 0x0F);
};

// Folders and files by handle (the path with "/"), listings, downloads
// (bytes in a data file), uploads, folder creation, removal, renames, space
// figures, and the PC-side removal the engine does itself.
class PhoneStorage : public ScriptedBlock
{
public:
    // The file manager's operations.
    enum : int {
        kBegin = 1,
        kEnd = 2,
        kGet = 3,
        kSet = 4,
        kRemove = 5,
        kRename = 6,
        kTotalSpace = 9,
        kFreeSpace = 10,
        kGetCache = 11,
        kRemovePcFile = 17,
    };
    static constexpr std::uint32_t kObjFile = 1;
    static constexpr std::uint32_t kObjFolder = 2;
    static constexpr int kErrNameExists = 84;
    static constexpr int kErrStorage = 85;

    PhoneStorage();

    StorageNode root;
    std::uint64_t totalSpace = 64ull << 20;
    std::uint64_t freeSpace = 32ull << 20;
    // Folders whose listing fails (last error 45).
    std::set<std::u16string> unreadable;

    // The node at a handle ("" is the root); null when missing.
    StorageNode* Find(std::u16string_view handle);
    void Serve(relay::CFmgrCmdBlk& record);

private:
    void fillEntry(relay::ME_FMOBJ& out, const StorageNode& node, const std::u16string& handle) const;
};

// Events by handle in calendars of accounts; a read session lists the
// events of its calendar (all with no calendar named) that touch its time
// range (all with none given).
class PhoneCalendar : public ScriptedBlock
{
public:
    enum : int {
        kOpen = 1,
        kClose = 2,
        kReadFirst = 3,
        kReadNext = 4,
        kAdd = 5,
        kModify = 6,
        kDelete = 7,
        kReadAccounts = 8,
        kReadCalendars = 9,
    };
    static constexpr int kErrWrite = 35;
    static constexpr int kErrDelete = 36;

    std::vector<CCalendarInfo> events;
    std::vector<Pim::CAccount> accounts;
    std::vector<Calendar::CCalendar> calendars;
    // The event limit the phone reports.
    std::uint32_t capacity = 1000;
    // The used count an open reports, when not the number of events.
    std::optional<std::uint32_t> reportedUsed;
    DWORD nextHandle = 0x3001;

    // The event with a new handle; returns it.
    CCalendarInfo& Add(const CCalendarInfo& event);
    void Serve(relay::CCalCmdBlk& record);

private:
    std::vector<std::size_t> m_listed;
    std::size_t m_cursor = 0;
};

// The browser's bookmarks. GETALL writes the phone's bookmark file (a
// bookmarks section 0xB0 of records 0xB1, in network byte order) and names
// it in the reply; UPDATEALL replaces them with those of the file the
// request names, refusing a damaged one whole.
class PhoneBookmarks : public ScriptedBlock
{
public:
    enum : int {
        kReadAll = 3,
        kUpdateAll = 4,
    };
    static constexpr int kErrFile = 62;
    static constexpr int kErrUpdate = 65;

    using Bookmark = verdigo::test::Bookmark;
    std::vector<Bookmark> bookmarks;

    void Serve(relay::CBookmarkCmdBlk& record);
};

// Installed applications: handles "[package](number)", properties, icons,
// packages, installs of a PC package file and uninstalls by package name.
class PhoneApps : public ScriptedBlock
{
public:
    enum : int {
        kBegin = 1,
        kEnd = 2,
        kReadHandles = 3,
        kReadProperty = 4,
        kReadIcon = 5,
        kReadPackage = 6,
        kInstall = 7,
        kUninstall = 8,
    };
    static constexpr int kErrNoFile = 74;
    static constexpr int kErrNotInstalled = 59;
    // Flags of an application the user installed.
    static constexpr std::uint32_t kFlagUserApp = 0x10;

    struct App
    {
        std::uint32_t number = 0;
        std::u16string packageName;
        std::u16string label;
        std::u16string versionName;
        std::uint32_t versionCode = 1;
        std::uint32_t flags = kFlagUserApp;
        std::vector<std::uint8_t> icon;
        std::vector<std::uint8_t> package;
    };
    std::vector<App> apps;
    std::uint32_t nextNumber = 100;

    // The application with the next number; returns it.
    App& Add(App app);
    // "[package](number)"
    static std::u16string HandleOf(const App& app);
    void Serve(relay::CAppMgrCmdBlk& record);

private:
    App* byHandle(const std::u16string& handle);
};

// What the phone says about itself.
class PhoneDevice : public ScriptedBlock
{
public:
    static constexpr int kGetStats = 1;

    PhoneDevice();
    relay::ME_DEVSTAT stats;
    void Serve(relay::CDevInfoCmdBlk& record);
};

// The pictures, videos or ringtones of the phone: folders of items. BEGIN
// with operation type 1 lists the folders, any other the current folder's
// items; GETFIRST and GETNEXT walk that list (the last entry answered with
// last error 55), the folder command chooses the current folder; GET, ADD,
// MODIFY (the same-named item replaced) and REMOVE work on items, ADD and
// MODIFY in the current folder. Ringtones are listed and removed only, as
// the engine does; what the engine does not do (send, rename, wallpapers)
// is not supported.
class PhoneMedia : public ScriptedBlock
{
public:
    enum : int {
        kBegin = 1,
        kEnd = 2,
        kGetFirst = 3,
        kGetNext = 4,
        kGet = 5,
        kAdd = 6,
        kModify = 7,
        kRemove = 8,
    };
    static constexpr int kListFolders = 1;
    static constexpr int kErrLastEntry = 55;

    struct Item
    {
        std::uint32_t handle = 0;
        std::u16string name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t permission = 0x7;
        std::uint32_t date = 1765800000;
        std::uint32_t flags = 0;
    };
    struct Folder
    {
        std::uint32_t handle = 0;
        std::u16string uid;
        std::u16string name;
        std::uint32_t permission = 0x7;
        std::uint32_t flags = 0;
        std::vector<Item> items;
    };

    // The command that chooses the current folder (20 for pictures, 12 for
    // videos and ringtones).
    explicit PhoneMedia(int setFolderCommand);

    std::vector<Folder> folders;
    std::uint32_t nextHandle = 0x2000;

    Folder& AddFolder(const std::u16string& name);
    Item& AddItem(Folder& folder, const std::u16string& name, std::vector<std::uint8_t> bytes);
    // The item of a handle, or null.
    Item* Find(std::uint32_t handle);

    void Serve(relay::CLogoCmdBlk& record);
    void Serve(relay::CVideoCmdBlk& record);
    void Serve(relay::CMelodyCmdBlk& record);

private:
    struct Entry; // what a listing step gives
    template<class Record>
    bool serveCommon(Record& r, std::uint32_t handle, Entry& entry);
    // Stores bytes under name in the current folder, replacing a same-named
    // item when replace; its handle.
    std::uint32_t store(const std::u16string& name, std::vector<std::uint8_t> bytes, bool replace);

    int m_setFolder;
    int m_mode = 0;
    std::size_t m_current = 0;
    std::size_t m_cursor = 0;
};

// The music tree the engine gives: the root holds all songs and the
// playlists. GETDIR gives a folder (the root for none named), GETDATA a
// song's bytes in a data file, ADDDATA a song from a PC file (into a
// playlist when one is named), ADDFOLDER a playlist, MODIFYFOLDER a
// playlist's name and songs, RENAME a playlist, REMOVE a playlist or a song
// (from all songs and every playlist), SETRINGTONE a song as the ringtone.
class PhoneMusic : public ScriptedBlock
{
public:
    enum : int {
        kBegin = 1,
        kEnd = 2,
        kGetDir = 3,
        kGetData = 4,
        kAddData = 5,
        kAddFolder = 6,
        kModifyFolder = 8,
        kRename = 9,
        kRemove = 10,
        kSetRingtone = 11,
    };
    static constexpr int kErrNoSong = 60;

    PhoneMusic();

    CAudioFolder root{CAudioFolder::ST_FOLDER, 3};
    std::map<std::u16string, std::string> contents; // by song handle
    std::vector<std::u16string> ringtones;

    // A song in all songs (and in the playlist when given); its handle.
    std::u16string AddSong(const std::u16string& name, const std::string& content, const std::u16string& playlist = {});
    // A playlist; its handle.
    std::u16string AddPlaylist(const std::u16string& name);
    // The folder of an id ("root" for the root), or null.
    CAudioFolder* Folder(const std::u16string& id);
    CAudioFolder& AllSongs() { return *Folder(u"all"); }
    CAudioFolder& Playlists() { return *Folder(u"lists"); }

    void Serve(relay::CAudioCmdBlk& record);

private:
    std::u16string nextHandle();

    int m_next = 100;
};

// The media cache's refresh: only "all media" (1) is known, as in the engine.
class PhoneRefresh : public ScriptedBlock
{
public:
    static constexpr int kAllMedia = 1;

    void Serve(relay::CReflashCmdBlk& record);
};

class ScriptedPhone
{
public:
    PhoneBook book;
    PhoneMessages sms;
    PhoneStorage storage;
    PhoneCalendar calendar;
    PhoneBookmarks bookmarks;
    PhoneApps apps;
    PhoneDevice device;
    PhoneMedia pictures{20};
    PhoneMedia videos{12};
    PhoneMedia ringtones{12};
    PhoneMusic music;
    PhoneRefresh refresh;
    // The whole phone away: every block answers 54.
    bool absent = false;

    // Fills the reply into a record of a kind served here (the first word);
    // false for another kind, left untouched.
    bool Serve(void* record);
};

// The record's kind, read from its first word.
std::uint32_t RecordKind(const void* record);
// The command number of a record of a kind served here; 0 for another.
int RecordCommand(const void* record);

// Calls f with the record as its own type; false for a kind not served here.
template<class F>
bool VisitRecord(void* record, F&& f)
{
    switch (RecordKind(record)) {
    case cmdblk::kKindPbook:
        f(*static_cast<CPbCmdBlk*>(record));
        return true;
    case cmdblk::kKindEms:
        f(*static_cast<CEmsCmdBlk*>(record));
        return true;
    case cmdblk::kKindFmgr:
        f(*static_cast<relay::CFmgrCmdBlk*>(record));
        return true;
    case cmdblk::kKindCal:
        f(*static_cast<relay::CCalCmdBlk*>(record));
        return true;
    case cmdblk::kKindBookmark:
        f(*static_cast<relay::CBookmarkCmdBlk*>(record));
        return true;
    case cmdblk::kKindAppMgr:
        f(*static_cast<relay::CAppMgrCmdBlk*>(record));
        return true;
    case cmdblk::kKindDevInfo:
        f(*static_cast<relay::CDevInfoCmdBlk*>(record));
        return true;
    case cmdblk::kKindLogo:
        f(*static_cast<relay::CLogoCmdBlk*>(record));
        return true;
    case cmdblk::kKindVideo:
        f(*static_cast<relay::CVideoCmdBlk*>(record));
        return true;
    case cmdblk::kKindMelody:
        f(*static_cast<relay::CMelodyCmdBlk*>(record));
        return true;
    case cmdblk::kKindAudio:
        f(*static_cast<relay::CAudioCmdBlk*>(record));
        return true;
    case cmdblk::kKindReflash:
        f(*static_cast<relay::CReflashCmdBlk*>(record));
        return true;
    default:
        return false;
    }
}

} // namespace verdigo::test
