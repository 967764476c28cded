#include "modules/MediaShelf/store/StorePurge.h"

#include "modules/MediaShelf/store/SafeNames.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace mediashelf {

namespace {

// One spelling per folder: links of the existing part resolved, "." and
// ".." folded, no trailing separator. Empty when the path cannot be read.
fs::path comparable(const fs::path& path)
{
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    if (ec)
        return {};
    out = out.lexically_normal();
    if (!out.has_filename() && out.has_parent_path() && out != out.root_path())
        out = out.parent_path();
    return out;
}

// folder is path itself or one of its parents.
bool holds(const fs::path& folder, const fs::path& path)
{
    const auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return f == folder.end();
}

void removeFolder(const fs::path& folder, const std::u16string& markerFolder)
{
    std::error_code ec;
    // remove_all takes a link away as a link: nothing outside is reached.
    if (!markerFolder.empty())
        fs::remove_all(folder / ToPath(markerFolder), ec);
    std::vector<fs::path> content;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        content.push_back(it->path());
    for (const fs::path& child : content) {
        std::error_code each;
        fs::remove_all(child, each);
    }
    fs::remove(folder, ec);
}

} // namespace

bool IsNodeFolderName(const std::u16string& name)
{
    return name.find(u".[") != std::u16string::npos;
}

void CollectNodeDataPaths(const StoreLayout& layout, const CFunItemInfo* node, std::vector<fs::path>& out)
{
    if (!node)
        return;
    for (const CFunItemInfo* child : ChildNodes(*node))
        CollectNodeDataPaths(layout, child, out);
    const std::u16string path = GetNodeDataPath(layout, node);
    if (!path.empty())
        out.push_back(ToPath(path));
}

std::vector<fs::path> PurgeStoreFolders(
    const fs::path& root, const std::vector<fs::path>& keep, const std::u16string& markerFolder)
{
    // Each kept path as it resolves, and as spelled with its last name
    // unresolved (a link a node keeps is kept as the link).
    std::vector<fs::path> kept, keptLinks;
    for (const fs::path& path : keep) {
        if (fs::path each = comparable(path); !each.empty())
            kept.push_back(std::move(each));
        const fs::path normal = comparable(path.parent_path());
        if (!normal.empty() && !path.filename().empty())
            keptLinks.push_back(normal / path.filename());
    }
    const auto isKept = [](const std::vector<fs::path>& paths, const fs::path& folder) {
        return std::any_of(paths.begin(), paths.end(), [&](const fs::path& k) { return holds(folder, k); });
    };
    std::vector<fs::path> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (IsNodeFolderName(FromPath(it->path().filename())))
            candidates.push_back(it->path());
    std::vector<fs::path> removed;
    for (const fs::path& entry : candidates) {
        std::error_code status;
        const fs::file_status type = fs::symlink_status(entry, status);
        if (status)
            continue;
        if (fs::is_symlink(type)) {
            // Only the link goes: what it points at stays untouched.
            const fs::path asLink = comparable(entry.parent_path()) / entry.filename();
            if (isKept(keptLinks, asLink))
                continue;
            if (fs::remove(entry, status))
                removed.push_back(entry);
            continue;
        }
        if (!fs::is_directory(type))
            continue;
        const fs::path folder = comparable(entry);
        // Unreadable, or holding a kept folder: it stays.
        if (folder.empty() || isKept(kept, folder) || isKept(keptLinks, folder))
            continue;
        removeFolder(entry, markerFolder);
        removed.push_back(entry);
    }
    return removed;
}

StorePurgeWorker::StorePurgeWorker(fs::path root, std::vector<fs::path> keep, std::u16string markerFolder)
{
    auto purge = [root = std::move(root), keep = std::move(keep), marker = std::move(markerFolder)] {
        PurgeStoreFolders(root, keep, marker);
    };
    try {
        m_thread = std::thread(purge);
    } catch (const std::system_error&) {
        // No thread to be had: the clean-up runs here instead.
        purge();
    }
}

StorePurgeWorker::~StorePurgeWorker()
{
    Join();
}

void StorePurgeWorker::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

std::unique_ptr<StorePurgeWorker> StartStorePurge(const StoreLayout& layout, bool treeLoaded,
    std::initializer_list<const CFunItemInfo*> trees, const std::u16string& handsetCacheDir)
{
    if (!treeLoaded || layout.root.empty())
        return nullptr;
    // The node tree is read here, on its own thread; the worker only
    // removes folders.
    std::vector<fs::path> keep;
    for (const CFunItemInfo* tree : trees)
        CollectNodeDataPaths(layout, tree, keep);
    if (!handsetCacheDir.empty())
        keep.push_back(ToPath(handsetCacheDir));
    return std::make_unique<StorePurgeWorker>(ToPath(layout.root), std::move(keep), layout.markerFolder);
}

} // namespace mediashelf
