// What a module knows of one media kind of the phone: its folders, the one
// now shown, and the folder keys; and the list of kinds the phone reports.
// Folder is the module's folder record. Host UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mediashelf {

template<class Folder>
struct MediaKind
{
    std::uint32_t m_nKind = 0;
    bool m_bFoldersListed = false;
    std::vector<std::unique_ptr<Folder>> m_Folders;
    // Index into m_Folders; every user checks it is still in range.
    int m_nCurFolder = -1;
    std::vector<std::u16string> m_FolderDirs;
    // Folders let go (the phone went, or they are read again) while a
    // command that took one before may still use it: one waiting in a modal
    // run, question or note. They go once no such command can be running.
    std::vector<std::unique_ptr<Folder>> m_Retired;

    Folder* CurrentFolder() const
    {
        if (m_nCurFolder < 0 || static_cast<std::size_t>(m_nCurFolder) >= m_Folders.size())
            return nullptr;
        return m_Folders[static_cast<std::size_t>(m_nCurFolder)].get();
    }

    void ClearFolders()
    {
        for (auto& folder : m_Folders)
            m_Retired.push_back(std::move(folder));
        m_Folders.clear();
        m_FolderDirs.clear();
        m_nCurFolder = -1;
    }
};

template<class Kind>
class MediaKinds
{
public:
    std::vector<std::unique_ptr<Kind>>& kinds() { return m_kinds; }
    Kind* FindKind(std::uint32_t kind) const
    {
        for (const auto& entry : m_kinds)
            if (entry->m_nKind == kind)
                return entry.get();
        return nullptr;
    }
    // Frees the folders the kinds let go: only while no command of the
    // module runs that may still hold one.
    void FreeRetiredFolders()
    {
        for (auto& kind : m_kinds)
            kind->m_Retired.clear();
    }

protected:
    std::vector<std::unique_ptr<Kind>> m_kinds;
};

} // namespace mediashelf
