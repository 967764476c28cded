// The PC's folders as the Linux user sees them: the home folder, the user's
// XDG folders and the mounted volumes at the top, each folder's sub-folders
// (and files, when asked) read when it is opened. Hidden entries are not
// shown and links to folders are not followed. GUI thread; the folders are
// read on the lazy tree's worker.
#pragma once

#include "modules/Dossola/pc/CLazyTreeCtrl.h"

#include <QIcon>

namespace dossola {

class DOSSOLA_EXPORT CShellTreeCtrl : public CLazyTreeCtrl
{
public:
    // Fills the top level: with a root folder, that folder alone; without
    // one, the user's world. includeFiles shows files below the folders.
    void PopulateRoot(const std::u16string& rootFolder, bool includeFiles);
    // The top-level places of the user's world, in order: (text, path).
    static std::vector<LazyChild> UserPlaces();

    // Reads one folder level; any thread.
    static int ReadFolder(
        const std::u16string& folder, bool includeFiles, LazyLoadState& state, std::vector<LazyChild>& out);

protected:
    int ReadChildren(const std::u16string& key, LazyLoadState& state, std::vector<LazyChild>& out) override;
    void DecorateItem(QTreeWidgetItem* item, const LazyChild& child) override;

private:
    bool m_bIncludeFiles = false;
    std::u16string m_strRoot;
    std::vector<LazyChild> m_places; // read on the GUI thread, copied for the worker
    QIcon m_folderIcon;
    QIcon m_fileIcon;
};

} // namespace dossola
