// The history of folder pairs for the both-ways sync: one profile file per
// pair under "<data folder>/fm/sync", with every file synchronised and the
// times both copies had then. A store is made, loaded, changed, saved and
// dropped within one operation; it owns its pairs, each pair its records.
// One thread at a time.
#pragma once

#include "dossola_export.h"

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace dossola {

// Texts compared the way the pair history compares paths: without case.
DOSSOLA_EXPORT bool SyncPathsMatch(const std::u16string& a, const std::u16string& b);
// The text as that comparison sees it: equal keys, matching paths.
DOSSOLA_EXPORT std::u16string SyncPathKey(const std::u16string& path);

struct CSyncFileRecord
{
    std::u16string pcPath; // full PC path
    std::u16string hsPath; // handset handle
    int pcTime = -1; // seconds since 1970, -1 unknown
    int hsTime = -1;
};

struct CSyncFolderRecord
{
    std::u16string pcFolder; // full path ending in a separator
    std::u16string hsFolder; // handle without a trailing "/"
};

class DOSSOLA_EXPORT CSyncPair
{
public:
    std::u16string m_strFileName; // name in the store folder
    std::u16string m_strPcPath;
    std::u16string m_strHsPath;
    std::vector<std::unique_ptr<CSyncFileRecord>> m_files;
    std::vector<std::unique_ptr<CSyncFolderRecord>> m_folders;
    int m_nLastSyncTime = -1;

    bool UpdateFile(const std::u16string& pc, const std::u16string& hs, int pcTime, int hsTime);
    bool RemoveFile(const std::u16string& pc, const std::u16string& hs);
    bool RemoveFolder(const std::u16string& pc, const std::u16string& hs);
    CSyncFileRecord* FindFile(const std::u16string& pc, const std::u16string& hs) const;

private:
    // Lookups by key, so recording a run's files stays linear; rebuilt when
    // the lists changed behind them (a load appends to them directly).
    void refreshIndex() const;
    mutable std::unordered_map<std::u16string, CSyncFileRecord*> m_fileIndex;
    mutable std::unordered_set<std::u16string> m_folderIndex;
    mutable std::size_t m_indexedFiles = std::size_t(-1);
    mutable std::size_t m_indexedFolders = std::size_t(-1);
};

class DOSSOLA_EXPORT CSyncPairStore
{
public:
    // "<data folder>/fm/sync".
    static std::filesystem::path DefaultFolder();

    // Adds one pair per readable pair file; false when the folder cannot be
    // listed (the store stays empty).
    bool Load();
    // Rewrites every pair's file; with stamp the last sync time of stampOnly
    // (every pair when null) becomes now. False when the folder cannot be
    // made or a file was not written (the old file then stays as it was).
    bool Save(bool stamp, const CSyncPair* stampOnly = nullptr);
    CSyncPair* FindPair(const std::u16string& pc, const std::u16string& hs) const;
    CSyncPair* AddPair(const std::u16string& pc, const std::u16string& hs);
    bool DeletePair(const std::u16string& pc, const std::u16string& hs);

    const std::vector<std::unique_ptr<CSyncPair>>& Pairs() const { return m_pairs; }
    const std::filesystem::path& Folder() const { return m_folder; }

private:
    std::vector<std::unique_ptr<CSyncPair>> m_pairs;
    std::filesystem::path m_folder; // empty until loaded or saved
};

} // namespace dossola
