#include "modules/Dossola/sync/SyncPlan.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "modules/Dossola/handset/FileTypes.h"
#include "modules/Dossola/handset/MessageText.h"
#include "sdk/FolderHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace dossola {

namespace fs = std::filesystem;

namespace {

std::u16string joinHandle(const std::u16string& folder, const std::u16string& name)
{
    return !folder.empty() && folder.back() == u'/' ? folder + name : folder + u'/' + name;
}

std::u16string withSlash(std::u16string folder)
{
    if (folder.empty() || folder.back() != u'/')
        folder += u'/';
    return folder;
}

std::u16string withoutSlash(std::u16string handle)
{
    if (handle.size() > 1 && handle.back() == u'/')
        handle.pop_back();
    return handle;
}

bool syncHiddenName(const std::u16string& name)
{
    return name.empty() || name[0] == u'.';
}

// The PC files whose name equals another's of their folder without case:
// to the phone the two are one name, so either going up would replace the
// other there, and come back over it on the PC.
void collectCaseTwins(const SyncNode& node, std::unordered_set<std::u16string>& out)
{
    std::unordered_map<std::u16string, int> names;
    for (const auto& file : node.files)
        ++names[SyncPathKey(file->name)];
    for (const auto& file : node.files)
        if (names[SyncPathKey(file->name)] > 1)
            out.insert(file->handle);
    for (const auto& folder : node.folders)
        collectCaseTwins(*folder, out);
}

void collectPcFiles(const SyncNode& node, std::unordered_set<std::u16string>& out)
{
    for (const auto& file : node.files)
        out.insert(file.get()->handle);
    for (const auto& folder : node.folders)
        collectPcFiles(*folder, out);
}

bool emptyNode(const SyncNode& node)
{
    return node.files.empty() && node.folders.empty();
}

// The search below root; with parentList, where the node lies.
SyncNode* findIn(SyncNode& root, const std::u16string& path, SyncNodeKind kind,
    std::vector<std::unique_ptr<SyncNode>>** list, std::size_t* index)
{
    if (kind != SyncNodeKind::Folder)
        for (std::size_t i = 0; i < root.files.size(); ++i)
            if (SyncPathsMatch(root.files[i]->handle, path)) {
                *list = &root.files;
                *index = i;
                return root.files[i].get();
            }
    for (std::size_t i = 0; i < root.folders.size(); ++i) {
        if (kind != SyncNodeKind::File && root.folders[i]->handle == path) {
            *list = &root.folders;
            *index = i;
            return root.folders[i].get();
        }
        if (SyncNode* found = findIn(*root.folders[i], path, kind, list, index))
            return found;
    }
    return nullptr;
}

std::unique_ptr<SyncNode> takeAt(std::vector<std::unique_ptr<SyncNode>>& list, std::size_t index)
{
    std::unique_ptr<SyncNode> taken = std::move(list[index]);
    list.erase(list.begin() + std::ptrdiff_t(index));
    return taken;
}

// Whether the PC side of a recorded file or folder is gone for good. The
// PC reading leaves dot-names and links out, so missing from the tree is not
// enough: something must be missing on disk, on a way down from root that
// passes no link (a link may lead anywhere, or nowhere for now). A folder
// replaced by a file, or a file by a folder, is gone: the new entry is
// planned in its own right.
bool pcGone(const std::u16string& root, const std::u16string& path, bool folder)
{
    const fs::path relative = fs::path(path).lexically_normal().lexically_relative(fs::path(root).lexically_normal());
    std::vector<fs::path> steps;
    if (relative.empty() || *relative.begin() == "..") {
        steps.push_back(fs::path(withoutSlash(path)));
    } else {
        fs::path walk(withoutSlash(root));
        for (const fs::path& part : relative) {
            if (part.empty() || part == ".")
                continue;
            walk /= part;
            steps.push_back(walk);
        }
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(steps[i], error);
        if (status.type() == fs::file_type::not_found)
            return true;
        // Unreadable: not known to be gone.
        if (status.type() == fs::file_type::none || fs::is_symlink(status))
            return false;
        const bool last = i + 1 == steps.size();
        if (!fs::is_directory(status))
            return !last || folder;
        if (last)
            return !folder;
    }
    return false;
}

bool readPcLevel(const fs::path& folder, SyncNode& node, int depthLeft)
{
    if (depthLeft <= 0)
        return false;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return false;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            return false;
        entries.push_back(*it);
    }
    // Name order, so that a plan does not depend on the folder's own order.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& entry : entries) {
        const std::u16string name = entry.path().filename().u16string();
        std::error_code kind;
        // Links are never followed: neither their folders nor their files are synchronised.
        if (syncHiddenName(name) || entry.is_symlink(kind))
            continue;
        auto child = std::make_unique<SyncNode>();
        child->name = name;
        if (entry.is_directory(kind)) {
            child->folder = true;
            child->handle = withSlash(entry.path().u16string());
            if (!readPcLevel(entry.path(), *child, depthLeft - 1))
                return false;
            node.folders.push_back(std::move(child));
        } else if (entry.is_regular_file(kind)) {
            child->handle = entry.path().u16string();
            child->time = PcFileTime(entry.path());
            child->size = std::uint32_t(entry.file_size(kind));
            node.files.push_back(std::move(child));
        }
    }
    return true;
}

} // namespace

int PcFileTime(const fs::path& path)
{
    const std::int64_t seconds = GetFileModificationTime(path.u16string().c_str());
    return seconds > 0 ? int(seconds) : -1;
}

bool ReadPcSyncTree(const fs::path& folder, SyncNode& root, int depthLimit)
{
    root.folder = true;
    root.handle = withSlash(folder.u16string());
    return readPcLevel(folder, root, depthLimit);
}

SyncNode* FindSyncNode(SyncNode& root, const std::u16string& path, SyncNodeKind kind)
{
    if (root.handle == path && kind != SyncNodeKind::File)
        return &root;
    std::vector<std::unique_ptr<SyncNode>>* list = nullptr;
    std::size_t index = 0;
    return findIn(root, path, kind, &list, &index);
}

std::unique_ptr<SyncNode> TakeSyncNode(SyncNode& root, const std::u16string& path, SyncNodeKind kind)
{
    std::vector<std::unique_ptr<SyncNode>>* list = nullptr;
    std::size_t index = 0;
    if (!findIn(root, path, kind, &list, &index))
        return nullptr;
    return takeAt(*list, index);
}

bool SyncTreeIncomplete(const SyncNode& root)
{
    if (!root.listed)
        return true;
    return std::any_of(
        root.folders.begin(), root.folders.end(), [](const auto& folder) { return SyncTreeIncomplete(*folder); });
}

SyncPlanner::SyncPlanner(std::vector<CSyncAction>& actions, CreateFolder createFolder, Log log)
    : m_actions(actions)
    , m_createFolder(std::move(createFolder))
    , m_log(std::move(log))
{ }

bool SyncPlanner::pcNameOk(const std::u16string& pcFolder, const std::u16string& name)
{
    if (IsOneComponent(name))
        return true;
    if (m_log)
        m_log(u"Refused the phone's name \"" + name + u"\" under " + pcFolder);
    return false;
}

bool SyncPlanner::Plan(int mode, const std::u16string& pcFolder, const std::u16string& hsHandle, SyncNode& pcTree,
    SyncNode& hsTree, CSyncPair* pair)
{
    // Deciding from half a listing would delete or fetch on a wrong view of a side.
    if (SyncTreeIncomplete(hsTree) || SyncTreeIncomplete(pcTree)) {
        if (m_log)
            m_log(u"A folder could not be listed; nothing was planned for " + pcFolder);
        return false;
    }
    const std::u16string pc = withSlash(pcFolder);
    std::unordered_set<std::u16string> pcFiles;
    collectPcFiles(pcTree, pcFiles);
    m_caseTwins.clear();
    collectCaseTwins(pcTree, m_caseTwins);
    if (mode == SYNC_MODE_BOTH && pair)
        planHistory(*pair, pcTree, hsTree);
    m_phoneFiles.clear();
    m_phoneFolders.clear();
    indexPhone(hsTree);
    switch (mode) {
    case SYNC_MODE_PC_TO_HANDSET:
        return planUpload(hsHandle, pcTree, nullptr);
    case SYNC_MODE_HANDSET_TO_PC:
        return planDownload(pc, pcFiles, hsTree, nullptr);
    case SYNC_MODE_BOTH:
        if (!planUpload(hsHandle, pcTree, pair))
            return false;
        return planDownload(pc, pcFiles, hsTree, pair);
    default:
        return true;
    }
}

void SyncPlanner::indexPhone(const SyncNode& node)
{
    m_phoneFolders.emplace(node.handle, &node);
    for (const auto& file : node.files)
        m_phoneFiles.emplace(SyncPathKey(file->handle), file.get());
    for (const auto& folder : node.folders)
        indexPhone(*folder);
}

const SyncNode* SyncPlanner::findPhoneFile(const std::u16string& path) const
{
    const auto file = m_phoneFiles.find(SyncPathKey(path));
    return file == m_phoneFiles.end() ? nullptr : file->second;
}

const SyncNode* SyncPlanner::findPhoneFolder(const std::u16string& handle) const
{
    const auto folder = m_phoneFolders.find(handle);
    return folder == m_phoneFolders.end() ? nullptr : folder->second;
}

bool SyncPlanner::planUpload(const std::u16string& hsHandle, SyncNode& pcNode, CSyncPair* pair)
{
    for (const auto& file : pcNode.files) {
        if (file->time == -1)
            continue;
        if (m_caseTwins.count(file->handle)) {
            if (m_log)
                m_log(u"Another name differs from it only in case, left alone: " + file->handle);
            continue;
        }
        // A phone folder of the file's name is no copy of it: the upload
        // fails there and nothing is recorded.
        const SyncNode* copy = findPhoneFile(joinHandle(hsHandle, file->name));
        CSyncAction action;
        if (copy && (copy->permission & 1) && copy->time != -1) {
            if (file->time <= copy->time) {
                // A newer phone copy comes down in the download pass and is
                // recorded when it has: recorded now, a run cut off before
                // that download would leave the two taken as in step.
                if (pair && file->time == copy->time)
                    pair->UpdateFile(file->handle, copy->handle, file->time, copy->time);
                continue;
            }
            action.kind = SYNC_UPLOAD_CHANGED;
        } else {
            action.kind = SYNC_UPLOAD_NEW;
        }
        m_uploading.insert(file->handle);
        action.text0 = file->handle;
        action.text1 = withoutSlash(hsHandle);
        action.text3 = file->name;
        action.pcTime = file->time;
        action.pcSize = file->size;
        m_actions.push_back(std::move(action));
    }
    for (const auto& folder : pcNode.folders) {
        std::u16string handle = joinHandle(hsHandle, folder->name);
        if (!findPhoneFolder(handle)) {
            if (!m_createFolder || !m_createFolder(hsHandle, folder->name, handle))
                return false;
        }
        planUpload(handle, *folder, pair);
    }
    return true;
}

bool SyncPlanner::planDownload(
    const std::u16string& pcFolder, std::unordered_set<std::u16string>& pcFiles, SyncNode& hsNode, CSyncPair* pair)
{
    for (const auto& file : hsNode.files) {
        if (!(file->permission & 1) || file->time == -1 || !pcNameOk(pcFolder, file->name))
            continue;
        const std::u16string pcPath = pcFolder + file->name;
        CSyncAction action;
        const auto known = pcFiles.find(pcPath);
        if (known == pcFiles.end()) {
            // Not in the PC reading is not absent: a dot-file or a link may
            // be there, and is never replaced blindly.
            std::error_code error;
            const fs::file_status there = fs::symlink_status(fs::path(pcPath), error);
            if (there.type() == fs::file_type::not_found) {
                action.kind = SYNC_DOWNLOAD_NEW;
            } else {
                const int pcTime = fs::is_regular_file(there) ? PcFileTime(fs::path(pcPath)) : -1;
                if (pcTime == -1 || file->time <= pcTime) {
                    if (!fs::is_regular_file(there) && m_log)
                        m_log(u"Not a file, left alone: " + pcPath);
                    continue;
                }
                action.kind = SYNC_DOWNLOAD_CHANGED;
                action.pcTime = pcTime;
            }
        } else {
            pcFiles.erase(known);
            // Going up in this run: recording it as in step now would lose
            // the upload for good when that upload fails.
            if (m_uploading.count(pcPath))
                continue;
            const int pcTime = PcFileTime(fs::path(pcPath));
            if (pcTime != -1 && file->time <= pcTime) {
                // A newer PC copy that is not going up (held back by a name
                // twin) is not in step either.
                if (pair && file->time == pcTime)
                    pair->UpdateFile(pcPath, file->handle, pcTime, file->time);
                continue;
            }
            action.kind = SYNC_DOWNLOAD_CHANGED;
            action.pcTime = pcTime;
        }
        action.text0 = pcFolder;
        action.text1 = file->handle;
        action.text3 = file->name;
        action.hsTime = file->time;
        action.hsSize = file->size;
        m_actions.push_back(std::move(action));
    }
    for (const auto& folder : hsNode.folders) {
        std::u16string name = FolderDisplayName(folder->name);
        if (const std::size_t slash = name.rfind(u'/'); slash != std::u16string::npos)
            name = name.substr(slash + 1);
        if (!pcNameOk(pcFolder, name))
            continue;
        const fs::path sub = fs::path(pcFolder) / fs::path(name);
        std::error_code error;
        const fs::file_status status = fs::symlink_status(sub, error);
        if (fs::is_symlink(status) || (fs::exists(status) && !fs::is_directory(status))) {
            if (m_log)
                m_log(u"Not a folder, left alone: " + sub.u16string());
            continue;
        }
        if (!fs::exists(status))
            fs::create_directory(sub, error);
        planDownload(withSlash(sub.u16string()), pcFiles, *folder, pair);
    }
    return true;
}

void SyncPlanner::planHistory(CSyncPair& pair, SyncNode& pcTree, SyncNode& hsTree)
{
    for (std::size_t i = 0; i < pair.m_files.size();) {
        const CSyncFileRecord record = *pair.m_files[i];
        std::vector<std::unique_ptr<SyncNode>>*pcList = nullptr, *hsList = nullptr;
        std::size_t pcIndex = 0, hsIndex = 0;
        const SyncNode* pcFound = findIn(pcTree, record.pcPath, SyncNodeKind::File, &pcList, &pcIndex);
        ++i;
        // A PC side the reading left out but that may still be there is
        // neither deleted on the phone nor forgotten; its phone copy stays
        // in the tree for the download's time rule.
        if (!pcFound && !pcGone(pcTree.handle, record.pcPath, false))
            continue;
        // A phone folder in the file's place is not the file: deleting "it"
        // would take the folder with all it holds.
        const SyncNode* hsFound = findIn(hsTree, record.hsPath, SyncNodeKind::File, &hsList, &hsIndex);
        // One copy deleted, the other changed since the last sync: the change
        // is the user's newer word. The record goes and the copy stays in its
        // tree, to be copied over again as a file never synchronised.
        const bool pcChanged = pcFound && !hsFound && pcFound->time != record.pcTime;
        const bool hsChanged = hsFound && !pcFound && hsFound->time != record.hsTime;
        if (pcChanged || hsChanged) {
            if (m_log)
                m_log(u"Changed since the last sync, kept: " + (pcChanged ? record.pcPath : record.hsPath));
            pair.RemoveFile(record.pcPath, record.hsPath);
            --i;
            continue;
        }
        const std::unique_ptr<SyncNode> pc = pcFound ? takeAt(*pcList, pcIndex) : nullptr;
        const std::unique_ptr<SyncNode> hs = hsFound ? takeAt(*hsList, hsIndex) : nullptr;
        CSyncAction action;
        if (!pc && !hs) {
            pair.RemoveFile(record.pcPath, record.hsPath);
            --i;
            continue;
        }
        if (!pc) {
            action.kind = SYNC_DELETE_HANDSET_FILE;
            action.text1 = record.hsPath;
        } else if (!hs) {
            action.kind = SYNC_DELETE_PC_FILE;
            action.text0 = record.pcPath;
            action.pcTime = pc->time;
        } else {
            if (pc->time == record.pcTime && hs->time == record.hsTime)
                continue;
            const std::int64_t movedPc = std::int64_t(pc->time) - record.pcTime;
            const std::int64_t movedHs = std::int64_t(hs->time) - record.hsTime;
            if (movedPc == movedHs)
                continue;
            const std::size_t slash = record.pcPath.rfind(u'/');
            const std::u16string name = record.pcPath.substr(slash + 1);
            if (movedPc > movedHs) {
                const std::size_t hsSlash = record.hsPath.rfind(u'/');
                action.kind = SYNC_UPLOAD_CHANGED;
                m_uploading.insert(record.pcPath);
                action.text0 = record.pcPath;
                action.text1 = hsSlash == 0 || hsSlash == std::u16string::npos ? std::u16string(u"/")
                                                                               : record.hsPath.substr(0, hsSlash);
                action.pcTime = pc->time;
                action.pcSize = pc->size;
            } else {
                action.kind = SYNC_DOWNLOAD_CHANGED;
                action.pcTime = pc->time;
                action.text0 = record.pcPath.substr(0, slash + 1);
                action.text1 = record.hsPath;
                action.hsTime = hs->time;
                action.hsSize = hs->size;
            }
            action.text3 = name;
        }
        m_actions.push_back(std::move(action));
    }
    // A folder gone on one side goes on the other only once nothing is left
    // in it there: files never synchronised stay, and so does their folder.
    for (std::size_t i = pair.m_folders.size(); i-- > 0;) {
        const CSyncFolderRecord record = *pair.m_folders[i];
        const bool pcThere = !pcGone(pcTree.handle, record.pcFolder, true);
        SyncNode* hs = FindSyncNode(hsTree, record.hsFolder, SyncNodeKind::Folder);
        if (pcThere && hs)
            continue;
        CSyncAction action;
        if (!pcThere) {
            if (!hs || !hs->folder || !emptyNode(*hs) || hs == &hsTree) {
                if (hs && m_log)
                    m_log(u"Kept the phone folder " + record.hsFolder + u": it holds files never synchronised");
                continue;
            }
            TakeSyncNode(hsTree, record.hsFolder, SyncNodeKind::Folder);
            action.kind = SYNC_DELETE_HANDSET_FOLDER;
            action.text1 = record.hsFolder;
        } else {
            SyncNode* pc = FindSyncNode(pcTree, record.pcFolder, SyncNodeKind::Folder);
            if (!pc || !emptyNode(*pc) || pc == &pcTree) {
                if (pc && m_log)
                    m_log(u"Kept the PC folder " + record.pcFolder + u": it holds files never synchronised");
                continue;
            }
            TakeSyncNode(pcTree, record.pcFolder, SyncNodeKind::Folder);
            action.kind = SYNC_DELETE_PC_FOLDER;
            action.text0 = record.pcFolder;
        }
        m_actions.push_back(std::move(action));
    }
}

} // namespace dossola
