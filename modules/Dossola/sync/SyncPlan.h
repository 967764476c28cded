// Planning one folder-sync task: both folders as trees, compared by name and
// time, give a list of actions (upload, download, delete on either side);
// for the both-ways mode the pair's history decides deletions. The planner
// reads no phone itself: the handset tree comes from the caller, and a
// missing phone folder is made through the caller's hook. UI thread.
#pragma once

#include "dossola_export.h"

#include "modules/Dossola/sync/CSyncPairStore.h"
#include "modules/Dossola/sync/FolderSyncMessage.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace dossola {

enum SyncKind : int {
    SYNC_UPLOAD_NEW = 0,
    SYNC_UPLOAD_CHANGED = 1,
    SYNC_DOWNLOAD_NEW = 2,
    SYNC_DOWNLOAD_CHANGED = 3,
    SYNC_DELETE_HANDSET_FILE = 4,
    SYNC_DELETE_PC_FILE = 5,
    SYNC_DELETE_HANDSET_FOLDER = 6,
    SYNC_DELETE_PC_FOLDER = 7,
};

struct CSyncAction
{
    std::u16string text0; // PC file or folder
    std::u16string text1; // handset file or folder (handle)
    std::u16string text3; // file name
    int pcTime = -1; // a changed download or a PC delete: the PC copy's time when planned
    int hsTime = -1;
    int kind = SYNC_UPLOAD_NEW;
    std::uint32_t pcSize = 0;
    std::uint32_t hsSize = 0;
    bool operator==(const CSyncAction&) const = default;
};

// One file or folder of either side. PC handles are full paths (folders
// end in "/"); handset handles are the phone's "/" paths.
struct SyncNode
{
    std::u16string handle;
    std::u16string name;
    bool folder = false;
    int time = -1;
    std::uint32_t size = 0;
    std::uint32_t permission = 1; // bit 0: the file may be read
    bool listed = true; // false: the folder's listing failed
    std::vector<std::unique_ptr<SyncNode>> files;
    std::vector<std::unique_ptr<SyncNode>> folders;
};

// Folder walks stop here: deeper folders are not read (and a tree that
// reaches the limit fails to plan rather than deleting what it did not see).
inline constexpr int kSyncDepthLimit = 64;

// The PC tree of folder: hidden entries and links left out. False when the
// folder or one below it cannot be read, or the tree is deeper than the limit.
DOSSOLA_EXPORT bool ReadPcSyncTree(
    const std::filesystem::path& folder, SyncNode& root, int depthLimit = kSyncDepthLimit);

// A file's last-write time in seconds since 1970, -1 when unreadable.
DOSSOLA_EXPORT int PcFileTime(const std::filesystem::path& path);

class DOSSOLA_EXPORT SyncPlanner
{
public:
    // Makes a phone folder under parent; its handle, or false.
    using CreateFolder
        = std::function<bool(const std::u16string& parent, const std::u16string& name, std::u16string& handle)>;
    using Log = std::function<void(const std::u16string& text)>;

    SyncPlanner(std::vector<CSyncAction>& actions, CreateFolder createFolder, Log log);

    // Plans one task over the two trees. pair: the history of a both-ways
    // task (null without one); it is changed in memory, the caller saves.
    // False when planning must stop: a phone folder whose listing failed,
    // a folder that could not be made. Nothing is planned for deletion from
    // a listing that failed.
    bool Plan(int mode, const std::u16string& pcFolder, const std::u16string& hsHandle, SyncNode& pcTree,
        SyncNode& hsTree, CSyncPair* pair);

private:
    bool planUpload(const std::u16string& hsHandle, SyncNode& pcNode, CSyncPair* pair);
    bool planDownload(
        const std::u16string& pcFolder, std::unordered_set<std::u16string>& pcFiles, SyncNode& hsNode, CSyncPair* pair);
    // The phone file of path (without case) or the phone folder of handle
    // (exactly), through an index of the tree made once the history pass
    // has taken its nodes.
    const SyncNode* findPhoneFile(const std::u16string& path) const;
    const SyncNode* findPhoneFolder(const std::u16string& handle) const;
    void indexPhone(const SyncNode& node);
    void planHistory(CSyncPair& pair, SyncNode& pcTree, SyncNode& hsTree);
    bool pcNameOk(const std::u16string& pcFolder, const std::u16string& name);

    std::vector<CSyncAction>& m_actions;
    CreateFolder m_createFolder;
    Log m_log;
    std::set<std::u16string> m_uploading; // PC files planned to go up
    std::unordered_set<std::u16string> m_caseTwins; // PC files named as another but for case
    std::unordered_map<std::u16string, const SyncNode*> m_phoneFiles; // by path key
    std::unordered_map<std::u16string, const SyncNode*> m_phoneFolders; // by handle
};

// Which nodes a search looks at: a phone file and a phone folder may have
// one handle, and a record of one never stands for the other.
enum class SyncNodeKind { Any, File, Folder };

// Every node below root whose handle is path (files without case, folders
// exactly); with take, it is taken out of its list and given to the caller.
DOSSOLA_EXPORT SyncNode* FindSyncNode(
    SyncNode& root, const std::u16string& path, SyncNodeKind kind = SyncNodeKind::Any);
DOSSOLA_EXPORT std::unique_ptr<SyncNode> TakeSyncNode(
    SyncNode& root, const std::u16string& path, SyncNodeKind kind = SyncNodeKind::Any);
// True when some folder below root (root included) failed to list.
DOSSOLA_EXPORT bool SyncTreeIncomplete(const SyncNode& root);

} // namespace dossola
