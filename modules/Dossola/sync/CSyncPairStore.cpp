/*
 * Keeps folder pairs in memory and on disk, one profile file per pair: a SETTING section with the
 * two paths and the record counts, then FILE_0, FILE_1 and so on, then FOLDER_0 and on. Load fills
 * the list, and Save writes it back, so a new pair or a changed record reaches the disk only
 * through Save, while DeletePair removes its file at once. Inside a pair, UpdateFile and FindFile
 * share a hash index of raw pointers into m_files. The remove methods scan the lists instead and
 * then mark that index stale.
 */
#include "modules/Dossola/sync/CSyncPairStore.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/ProblemLog.h"
#include "sdk/PathHelpers.h"
#include "sdk/ProfileFile.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <system_error>
#include <thread>

namespace dossola {

namespace fs = std::filesystem;

namespace {

constexpr char16_t kSetting[] = u"SETTING";

// Kind "FILE_" with index 12 gives "FILE_12". Reader and writer both build their section names
// here, so the two stay in step.
std::u16string recordSection(const char16_t* kind, std::size_t index)
{
    std::u16string section(kind);
    for (char c : std::to_string(index))
        section += char16_t(c);
    return section;
}

// The default is an empty text, which is why readPairFile takes an empty path as a missing one.
std::u16string readText(const char16_t* section, const char16_t* key, DWORD handle)
{
    const CxString text = RD_STRING(section, key, u"", handle, true);
    return std::u16string(static_cast<const char16_t*>(text), std::size_t(text.GetLength()));
}

int readInt(const std::u16string& section, const char16_t* key, int fallback, DWORD handle)
{
    return int(RD_INT(section.c_str(), key, fallback, handle));
}

// Widens byte by byte, which is right for ASCII only; AddPair passes it digits, "_" and ".ini".
std::u16string asciiText(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// One pair from its profile; null when the file cannot be read or names no pair.
std::unique_ptr<CSyncPair> readPairFile(const fs::path& path)
{
    // Once this handle is open, each way out has to pass RD_END, the early return for a pair
    // without paths included.
    const DWORD handle = RD_BEGIN(path.u16string().c_str(), true);
    if (!handle)
        return nullptr;
    auto pair = std::make_unique<CSyncPair>();
    pair->m_strPcPath = readText(kSetting, u"pc_path", handle);
    pair->m_strHsPath = readText(kSetting, u"hs_path", handle);
    if (pair->m_strPcPath.empty() || pair->m_strHsPath.empty()) {
        RD_END(handle);
        return nullptr;
    }
    pair->m_strFileName = path.filename().u16string();
    // A count is the file's word: a section takes at least 20 bytes of the
    // file, so a larger count is damage and is not looked up section by section.
    std::error_code error;
    const auto size = fs::file_size(path, error);
    // A file of 1000 bytes allows 50 sections, so a file_count of 5000 is cut to 50 and a negative
    // one to 0. The cap of 1 << 24 keeps the cast to int in range. When the size cannot be read
    // the limit is 0, and the pair loads with its paths but no records.
    const int sections = error ? 0 : int(std::min<std::uintmax_t>(size / 20, 1 << 24));
    const int fileCount = std::clamp(readInt(kSetting, u"file_count", 0, handle), 0, sections);
    for (int i = 0; i < fileCount; ++i) {
        const std::u16string section = recordSection(u"FILE_", std::size_t(i));
        auto record = std::make_unique<CSyncFileRecord>();
        record->pcPath = readText(section.c_str(), u"pc_path", handle);
        record->hsPath = readText(section.c_str(), u"hs_path", handle);
        // A record lacking either path is skipped and the loop goes on, so m_files can be shorter
        // than fileCount; the next save numbers the sections without the gap.
        if (record->pcPath.empty() || record->hsPath.empty())
            continue;
        record->pcTime = readInt(section, u"tpc", -1, handle);
        record->hsTime = readInt(section, u"ths", -1, handle);
        pair->m_files.push_back(std::move(record));
    }
    const int folderCount = std::clamp(readInt(kSetting, u"folder_count", 0, handle), 0, sections);
    for (int i = 0; i < folderCount; ++i) {
        const std::u16string section = recordSection(u"FOLDER_", std::size_t(i));
        auto record = std::make_unique<CSyncFolderRecord>();
        record->pcFolder = readText(section.c_str(), u"pc_folder", handle);
        record->hsFolder = readText(section.c_str(), u"hs_folder", handle);
        if (record->pcFolder.empty() || record->hsFolder.empty())
            continue;
        pair->m_folders.push_back(std::move(record));
    }
    pair->m_nLastSyncTime = readInt(kSetting, u"last_sync_time", -1, handle);
    RD_END(handle);
    return pair;
}

bool writePairFile(const fs::path& path, const CSyncPair& pair, bool stamp, int now)
{
    const DWORD handle = WR_BEGIN(path.u16string().c_str(), false);
    if (!handle)
        return false;
    WR_STRING(kSetting, u"pc_path", pair.m_strPcPath.c_str(), handle);
    WR_STRING(kSetting, u"hs_path", pair.m_strHsPath.c_str(), handle);
    WR_INT(kSetting, u"file_count", int(pair.m_files.size()), handle);
    for (std::size_t i = 0; i < pair.m_files.size(); ++i) {
        const std::u16string section = recordSection(u"FILE_", i);
        const CSyncFileRecord& record = *pair.m_files[i];
        WR_STRING(section.c_str(), u"pc_path", record.pcPath.c_str(), handle);
        WR_STRING(section.c_str(), u"hs_path", record.hsPath.c_str(), handle);
        WR_INT(section.c_str(), u"tpc", record.pcTime, handle);
        WR_INT(section.c_str(), u"ths", record.hsTime, handle);
    }
    WR_INT(kSetting, u"folder_count", int(pair.m_folders.size()), handle);
    for (std::size_t i = 0; i < pair.m_folders.size(); ++i) {
        const std::u16string section = recordSection(u"FOLDER_", i);
        WR_STRING(section.c_str(), u"pc_folder", pair.m_folders[i]->pcFolder.c_str(), handle);
        WR_STRING(section.c_str(), u"hs_folder", pair.m_folders[i]->hsFolder.c_str(), handle);
    }
    // A stamp wins over the stored time. A pair that was never synchronised (-1) gets no key at
    // all, and reading it back falls to the default of -1 again.
    if (stamp)
        WR_INT(kSetting, u"last_sync_time", now, handle);
    else if (pair.m_nLastSyncTime != -1)
        WR_INT(kSetting, u"last_sync_time", pair.m_nLastSyncTime, handle);
    return WR_END(handle) != 0;
}

// The folder part of a PC path with its last separator; empty without one.
std::u16string pcFolderOf(const std::u16string& pc)
{
    // Testing before the decrement lets the unsigned index stop at 0 without wrapping.
    // "C:/Music/a.mp3" gives "C:/Music/".
    for (std::size_t i = pc.size(); i-- > 0;)
        if (IsPathSeparator(pc[i]))
            return pc.substr(0, i + 1);
    return {};
}

// Unlike pcFolderOf, this drops the separator: "x/Music/a.mp3" gives "x/Music". A handle without
// "/" gives an empty text.
std::u16string hsFolderOf(const std::u16string& hs)
{
    const std::size_t slash = hs.rfind(u'/');
    return slash == std::u16string::npos ? std::u16string() : hs.substr(0, slash);
}

} // namespace

bool SyncPathsMatch(const std::u16string& a, const std::u16string& b)
{
    // Must ignore case the same way SyncPathKey does, because FindFile looks records up by key
    // while RemoveFile and FindPair compare with this.
    return CxString(a.c_str()).CompareNoCase(b.c_str()) == 0;
}

std::u16string SyncPathKey(const std::u16string& path)
{
    CxString key(path.c_str());
    key.MakeLower();
    return std::u16string(static_cast<const char16_t*>(key));
}

namespace {

// The line break keeps the two halves apart: without it "ab" with "c" and "a" with "bc" would
// share the key "abc".
std::u16string syncPairKey(const std::u16string& pc, const std::u16string& hs)
{
    return SyncPathKey(pc) + u'\n' + SyncPathKey(hs);
}

} // namespace

// Only the list sizes are compared, so code that alters a list without changing its length must
// reset the matching counter to -1, a value no list size reaches. The stored pointers survive
// growth of m_files because each record is a heap object of its own. Where two records have the
// same key, emplace keeps the first one.
void CSyncPair::refreshIndex() const
{
    if (m_indexedFiles != m_files.size()) {
        m_fileIndex.clear();
        for (const auto& record : m_files)
            m_fileIndex.emplace(syncPairKey(record->pcPath, record->hsPath), record.get());
        m_indexedFiles = m_files.size();
    }
    if (m_indexedFolders != m_folders.size()) {
        m_folderIndex.clear();
        for (const auto& record : m_folders)
            m_folderIndex.insert(syncPairKey(record->pcFolder, record->hsFolder));
        m_indexedFolders = m_folders.size();
    }
}

bool CSyncPair::UpdateFile(const std::u16string& pc, const std::u16string& hs, int pcTime, int hsTime)
{
    refreshIndex();
    const std::u16string pcFolder = pcFolderOf(pc), hsFolder = hsFolderOf(hs);
    // insert reports true only for a folder pair not yet known, so many files of one folder add a
    // single folder record. Setting the counter after the append spares the next refreshIndex a
    // full rebuild.
    if (m_folderIndex.insert(syncPairKey(pcFolder, hsFolder)).second) {
        m_folders.push_back(std::make_unique<CSyncFolderRecord>(CSyncFolderRecord{pcFolder, hsFolder}));
        m_indexedFolders = m_folders.size();
    }
    // A known file only gets new times; its paths keep the spelling they were first recorded with.
    if (CSyncFileRecord* record = FindFile(pc, hs)) {
        record->pcTime = pcTime;
        record->hsTime = hsTime;
    } else {
        m_files.push_back(std::make_unique<CSyncFileRecord>(CSyncFileRecord{pc, hs, pcTime, hsTime}));
        m_fileIndex.emplace(syncPairKey(pc, hs), m_files.back().get());
        m_indexedFiles = m_files.size();
    }
    return true;
}

CSyncFileRecord* CSyncPair::FindFile(const std::u16string& pc, const std::u16string& hs) const
{
    refreshIndex();
    const auto it = m_fileIndex.find(syncPairKey(pc, hs));
    return it == m_fileIndex.end() ? nullptr : it->second;
}

// An empty side matches anything, so a record can be removed by one path alone. Both empty would
// match the first record, hence the refusal. One call removes at most one file record and leaves
// the folder records alone.
bool CSyncPair::RemoveFile(const std::u16string& pc, const std::u16string& hs)
{
    if (pc.empty() && hs.empty())
        return false;
    const auto it = std::find_if(m_files.begin(), m_files.end(), [&](const auto& r) {
        return (pc.empty() || SyncPathsMatch(r->pcPath, pc)) && (hs.empty() || SyncPathsMatch(r->hsPath, hs));
    });
    if (it == m_files.end())
        return false;
    m_files.erase(it);
    // The index still points at the erased record. Without this reset, a removal followed by one
    // direct append would restore the old size and hide the change from refreshIndex.
    m_indexedFiles = std::size_t(-1);
    return true;
}

// Here one matching side is enough even when both are given, whereas RemoveFile wants each given
// side to match. Two empty paths match nothing.
bool CSyncPair::RemoveFolder(const std::u16string& pc, const std::u16string& hs)
{
    const auto it = std::find_if(m_folders.begin(), m_folders.end(), [&](const auto& r) {
        return (!pc.empty() && SyncPathsMatch(r->pcFolder, pc)) || (!hs.empty() && SyncPathsMatch(r->hsFolder, hs));
    });
    if (it == m_folders.end())
        return false;
    m_folders.erase(it);
    m_indexedFolders = std::size_t(-1);
    return true;
}

fs::path CSyncPairStore::DefaultFolder()
{
    return fs::path(std::u16string(g_szAppDataPath)) / "fm" / "sync";
}

// Appends to m_pairs without clearing it, so a second call on the same store would list the pairs
// twice. A file that readPairFile turns down is left out and does not make the result false.
bool CSyncPairStore::Load()
{
    m_folder = DefaultFolder();
    std::error_code error;
    std::vector<fs::path> names;
    for (fs::directory_iterator it(m_folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && !it->is_symlink(error))
            names.push_back(it->path());
    if (error)
        return false;
    // Listed in name order, as the suite's folder listing gives them.
    std::sort(names.begin(), names.end());
    for (const fs::path& name : names)
        if (auto pair = readPairFile(name))
            m_pairs.push_back(std::move(pair));
    return true;
}

bool CSyncPairStore::Save(bool stamp, const CSyncPair* stampOnly)
{
    // A store may be saved without a Load, as when a pair was added to an empty one.
    if (m_folder.empty())
        m_folder = DefaultFolder();
    std::error_code error;
    fs::create_directories(m_folder, error);
    if (!fs::is_directory(m_folder, error)) {
        compat::logProblem("file manager: the folder-sync store folder cannot be made: " + m_folder.string());
        return false;
    }
    // Taken once, so all pairs stamped by this call carry the same time.
    const int now = int(std::time(nullptr));
    bool written = true;
    for (const auto& pair : m_pairs) {
        // Only the pair that ran is in step now; the others keep their time.
        const bool stampThis = stamp && (!stampOnly || stampOnly == pair.get());
        if (stampThis)
            pair->m_nLastSyncTime = now;
        // A failed file only turns the result false; the remaining pairs are still written.
        if (!writePairFile(m_folder / pair->m_strFileName, *pair, stampThis, now)) {
            compat::logProblem(
                "file manager: a folder-sync pair file was not written: " + (m_folder / pair->m_strFileName).string());
            written = false;
        }
    }
    return written;
}

CSyncPair* CSyncPairStore::FindPair(const std::u16string& pc, const std::u16string& hs) const
{
    for (const auto& pair : m_pairs)
        if (SyncPathsMatch(pair->m_strPcPath, pc) && SyncPathsMatch(pair->m_strHsPath, hs))
            return pair.get();
    return nullptr;
}

// Does not look for an existing pair with the same paths; that is up to the caller. The returned
// pointer belongs to the store and ends with DeletePair or the store itself.
CSyncPair* CSyncPairStore::AddPair(const std::u16string& pc, const std::u16string& hs)
{
    auto pair = std::make_unique<CSyncPair>();
    pair->m_strPcPath = pc;
    pair->m_strHsPath = hs;
    const fs::path folder = m_folder.empty() ? DefaultFolder() : m_folder;
    // The pause makes two pairs of one second differ in their tick part; a
    // name some other pair or an unreadable file already has is not taken.
    std::error_code error;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto ticks
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                  .count();
        // The name is seconds, "_" and the low 32 bits of a millisecond counter, for example
        // "1700000000_123456.ini". Pairs in memory are checked as well as the disk, since an added
        // pair has no file until Save.
        pair->m_strFileName
            = asciiText(std::to_string(int(std::time(nullptr))) + "_" + std::to_string(std::uint32_t(ticks)) + ".ini");
    } while (fs::exists(folder / pair->m_strFileName, error)
        || std::any_of(
            m_pairs.begin(), m_pairs.end(), [&](const auto& p) { return p->m_strFileName == pair->m_strFileName; }));
    m_pairs.push_back(std::move(pair));
    return m_pairs.back().get();
}

bool CSyncPairStore::DeletePair(const std::u16string& pc, const std::u16string& hs)
{
    const auto it = std::find_if(m_pairs.begin(), m_pairs.end(),
        [&](const auto& p) { return SyncPathsMatch(p->m_strPcPath, pc) && SyncPathsMatch(p->m_strHsPath, hs); });
    if (it == m_pairs.end())
        return false;
    std::error_code ignored;
    // The file goes first because its name is read from the pair about to be erased. The result
    // tells whether a pair was found, not whether the file could be removed.
    fs::remove(((m_folder.empty() ? DefaultFolder() : m_folder)) / (*it)->m_strFileName, ignored);
    m_pairs.erase(it);
    return true;
}

} // namespace dossola
