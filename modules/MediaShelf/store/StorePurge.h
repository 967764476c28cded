// The clean-up of a media store when its view goes: every node folder of the
// store root (a name holding ".[") that no sidebar node keeps is removed
// with its marker folder and content. The keep list is taken on the UI
// thread, where the node tree lives; the removal runs on a worker and never
// changes the process's current directory, which every thread shares.
#pragma once

#include "mediashelf_export.h"

#include "modules/MediaShelf/store/ShelfStore.h"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace mediashelf {

// True for an entry name the store gives node folders ("*.[*").
MEDIASHELF_EXPORT bool IsNodeFolderName(const std::u16string& name);

// The data folders of node and of every node below it.
MEDIASHELF_EXPORT void CollectNodeDataPaths(
    const StoreLayout& layout, const CFunItemInfo* node, std::vector<std::filesystem::path>& out);

// Removes the node folders of root that are not in keep: the marker folder
// first, then the rest of the content, then the folder. A folder that is,
// or holds, a kept path stays; links are removed as links, never followed.
// Answers the entries removed.
MEDIASHELF_EXPORT std::vector<std::filesystem::path> PurgeStoreFolders(const std::filesystem::path& root,
    const std::vector<std::filesystem::path>& keep, const std::u16string& markerFolder);

// PurgeStoreFolders on a thread of its own, joined by Join or the destructor;
// when no thread can be started it runs in the constructor. Never throws.
class MEDIASHELF_EXPORT StorePurgeWorker
{
public:
    StorePurgeWorker(std::filesystem::path root, std::vector<std::filesystem::path> keep, std::u16string markerFolder);
    ~StorePurgeWorker();
    StorePurgeWorker(const StorePurgeWorker&) = delete;
    StorePurgeWorker& operator=(const StorePurgeWorker&) = delete;

    void Join();

private:
    std::thread m_thread;
};

// The clean-up of a module's store as its view goes: the keep list is the
// data folders of the trees given (null ones left out) and the handset
// cache. Null, and nothing removed, when the stored tree was not read:
// every node folder would look unkept.
MEDIASHELF_EXPORT std::unique_ptr<StorePurgeWorker> StartStorePurge(const StoreLayout& layout, bool treeLoaded,
    std::initializer_list<const CFunItemInfo*> trees, const std::u16string& handsetCacheDir);

} // namespace mediashelf
