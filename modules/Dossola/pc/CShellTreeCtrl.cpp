/*
 * Supplies the folder tree with its items. PopulateRoot gathers the top-level places on the GUI
 * thread and asks the base class to reload; the worker then calls ReadChildren, which answers an
 * empty key with those places and a path by reading that folder from disk. Since m_places and
 * m_bIncludeFiles are read on the worker without a lock, they are written only while no load runs.
 * DecorateItem adds the icons back on the GUI thread.
 */
#include "modules/Dossola/pc/CShellTreeCtrl.h"

#include "compat/win/Paths.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeWidgetItem>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace dossola {

namespace fs = std::filesystem;

namespace {

// An empty name counts as hidden too: a path that ends in a separator has no file name.
bool hiddenName(const fs::path& name)
{
    const std::string text = name.filename().string();
    return text.empty() || text[0] == '.';
}

// A real folder, not a link to one.
bool realFolder(const fs::directory_entry& entry)
{
    std::error_code error;
    // is_directory follows links, so a link to a folder passes the first test and the second one
    // rejects it. An entry that cannot be examined is no folder.
    return entry.is_directory(error) && !entry.is_symlink(error);
}

// Stops at the first visible real folder. A folder that cannot be opened gives false, so it is
// shown without a "+".
bool hasSubFolder(const fs::path& folder)
{
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (!hiddenName(it->path()) && realFolder(*it))
            return true;
    return false;
}

// Pseudo and system filesystems the user never browses.
bool browsableVolume(const QStorageInfo& volume)
{
    static const std::set<QByteArray> kSkipped{"tmpfs", "devtmpfs", "proc", "sysfs", "cgroup", "cgroup2", "devpts",
        "mqueue", "debugfs", "tracefs", "securityfs", "pstore", "bpf", "configfs", "fusectl", "hugetlbfs", "autofs",
        "squashfs", "overlay", "nsfs", "ramfs", "binfmt_misc", "efivarfs", "rpc_pipefs"};
    if (!volume.isValid() || !volume.isReady())
        return false;
    if (kSkipped.count(volume.fileSystemType()))
        return false;
    // What is left is chosen by mount point: "/media/u/STICK" is offered, "/boot" is not, and
    // neither is a volume mounted on "/mnt" itself, because the prefixes end in a slash.
    const QString root = volume.rootPath();
    return root == QStringLiteral("/") || root.startsWith(QStringLiteral("/media/"))
        || root.startsWith(QStringLiteral("/mnt/")) || root.startsWith(QStringLiteral("/run/media/"));
}

} // namespace

std::vector<LazyChild> CShellTreeCtrl::UserPlaces()
{
    std::vector<LazyChild> places;
    std::set<std::u16string> seen;
    // Adds a place if its folder exists and its path is new. Cleaning the path first makes
    // "/home/u/Music/" and "/home/u/Music" one key, so the second is dropped and the first keeps
    // its label and position. The order of the add calls below therefore decides which label wins.
    auto add = [&](const QString& text, const QString& path) {
        const std::u16string key = compat::ui::fromQString(QDir::cleanPath(path));
        std::error_code error;
        if (path.isEmpty() || !fs::is_directory(fs::path(key), error) || !seen.insert(key).second)
            return;
        // Places get their "+" without a look inside, which would cost a directory read for each
        // one here on the GUI thread.
        places.push_back({compat::ui::fromQString(text), key, true, true});
    };
    // Under VERDIGO_ROOT the user's folders are the root's: the real home
    // and its folders are not offered (a download there would leave the root).
    const bool underRoot = compat::suiteRoot().has_value();
    const fs::path home = compat::userFolder(compat::UserFolder::Home);
    if (underRoot) {
        std::error_code error;
        // add drops folders that do not exist, so the root's home has to be made before it is
        // offered.
        fs::create_directories(home, error);
    }
    add(QStringLiteral("Home"), QString::fromStdString(home.string()));
    if (!underRoot) {
        const QStandardPaths::StandardLocation xdg[]
            = {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
                QStandardPaths::MusicLocation, QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation};
        for (auto location : xdg)
            add(QStandardPaths::displayName(location), QStandardPaths::writableLocation(location));
    }
    // The suite's own folders, which VERDIGO_ROOT moves.
    const compat::UserFolder suite[]
        = {compat::UserFolder::Desktop, compat::UserFolder::Documents, compat::UserFolder::Downloads,
            compat::UserFolder::Music, compat::UserFolder::Pictures, compat::UserFolder::Videos};
    // Where these are the same folders as the XDG ones above, add drops them as duplicates.
    for (auto which : suite) {
        const fs::path folder = compat::userFolder(which);
        add(QString::fromStdString(folder.filename().string()), QString::fromStdString(folder.string()));
    }
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!browsableVolume(volume))
            continue;
        const QString name
            = volume.rootPath() == QStringLiteral("/") ? QStringLiteral("File System") : volume.displayName();
        add(name, volume.rootPath());
    }
    return places;
}

void CShellTreeCtrl::PopulateRoot(const std::u16string& rootFolder, bool includeFiles)
{
    CancelLoads(); // the worker reads the members below
    m_bIncludeFiles = includeFiles;
    m_strRoot = rootFolder;
    if (rootFolder.empty()) {
        m_places = UserPlaces();
    } else {
        const fs::path root(rootFolder);
        // A root such as "/" or "/home/u/" has no file name, so its whole path becomes the text;
        // "/home/u/Music" shows as "Music".
        std::u16string name = root.filename().u16string();
        m_places = {{name.empty() ? rootFolder : name, rootFolder, true, true}};
    }
    RefreshItem(TVI_ROOT);
}

// Collects folders and files apart, sorts each group and joins them. Returns 1 when something was
// found and 0 for an empty, unreadable or stopped read; a stopped read leaves out untouched.
int CShellTreeCtrl::ReadFolder(
    const std::u16string& folder, bool includeFiles, LazyLoadState& state, std::vector<LazyChild>& out)
{
    state.SetLoadingState(0, 0);
    std::error_code error;
    std::vector<LazyChild> folders, files;
    for (fs::directory_iterator it(fs::path(folder), error), end; !error && it != end; it.increment(error)) {
        // Asked once for each entry, so a stop takes effect after the current sub-folder has been
        // looked into.
        if (state.Stopped())
            return 0;
        if (hiddenName(it->path()))
            continue;
        LazyChild child;
        child.text = it->path().filename().u16string();
        child.key = it->path().u16string();
        if (realFolder(*it)) {
            // With files shown, each folder gets a "+" unseen, since files alone would fill it.
            // Without them, the "+" needs a real sub-folder, which costs one more directory read
            // for each entry.
            child.hasChildren = includeFiles || hasSubFolder(it->path());
            // Links to files are left out like links to folders; sockets, devices and broken links
            // also end in the branch below and are not counted.
            folders.push_back(std::move(child));
        } else if (includeFiles && it->is_regular_file(error) && !it->is_symlink(error)) {
            child.folder = false;
            files.push_back(std::move(child));
        } else {
            continue;
        }
        state.AddLoadingCount(1);
    }
    // Sorted as the file manager sorts names: without case, folders first.
    auto byName = [](const LazyChild& a, const LazyChild& b) {
        return QString::compare(compat::ui::toQString(a.text), compat::ui::toQString(b.text), Qt::CaseInsensitive) < 0;
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    out = std::move(folders);
    out.insert(out.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    state.SetLoadingState(1, 1);
    return out.empty() ? 0 : 1;
}

int CShellTreeCtrl::ReadChildren(const std::u16string& key, LazyLoadState& state, std::vector<LazyChild>& out)
{
    if (key.empty()) {
        // Copied, not moved: a refresh of the top level asks again and must find the same places.
        // They change only through PopulateRoot.
        out = m_places;
        return out.empty() ? 0 : 1;
    }
    return ReadFolder(key, m_bIncludeFiles, state, out);
}

// Both icons are fetched together, so the null test on one stands for both.
void CShellTreeCtrl::DecorateItem(QTreeWidgetItem* item, const LazyChild& child)
{
    // One icon for all: the style makes a new one, read from its image, per call.
    if (m_folderIcon.isNull()) {
        m_folderIcon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
        m_fileIcon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    }
    item->setIcon(0, child.folder ? m_folderIcon : m_fileIcon);
}

} // namespace dossola
