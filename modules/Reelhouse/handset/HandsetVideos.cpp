/*
 * Keeps the tables of the phone's video kinds, their folders and the videos in them. LoadKinds
 * builds the kinds, FolderEntry adds or refreshes folders from listing replies, and VideoEntry
 * appends rows to whichever folder is current. The right folder must therefore be current before
 * its video replies arrive. UploadedEntry instead writes into the folder it is given.
 */
#include "modules/Reelhouse/handset/HandsetVideos.h"

#include "compat/commonry/Commonry.h"
#include "modules/MediaShelf/TransferRecords.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/Reelhouse/store/VideoFiles.h"

namespace reelhouse {

namespace {

// Names from the phone may carry a path; the row keeps the last name.
void fillVideoRow(VideoRow& row, const relay::ME_VIDEO& entry)
{
    row.handle = entry.hHandle;
    row.permission = entry.dwPermission;
    row.name = mediashelf::LastComponent(entry.szName);
    row.size = entry.nFileSize;
    row.date = entry.tDate;
    row.flags = entry.dwFlags;
    // A row may be refilled after an upload, and the former video's dimension would no longer
    // hold.
    row.dimension.clear();
}

} // namespace

bool VideoKindHas(std::uint32_t kind, std::uint32_t bit)
{
    // A negative result means the kind could not be looked up, which counts as lacking the bit.
    VIDEO_CAP_INFO info{};
    if (g_cap.GetVideoCap(kind, &info) < 0)
        return false;
    return (info.dwFunctions & bit) != 0;
}

bool VideoKindReadable(std::uint32_t kind)
{
    return VideoKindHas(kind, vidfun::kReadable) || VideoKindHas(kind, vidfun::kReadable2);
}

bool VideoKindUploads(std::uint32_t kind)
{
    return VideoKindHas(kind, vidfun::kUploads) || VideoKindHas(kind, vidfun::kUploads2);
}

int CVideoFolder::FindName(const std::u16string& name) const
{
    // Rows emptied by a deletion are passed over, so an empty name finds nothing. If names repeat,
    // the first row wins.
    const std::u16string wanted = LowerAscii(name);
    for (std::size_t i = 0; i < m_Rows.size(); ++i)
        if (!m_Rows[i].name.empty() && LowerAscii(m_Rows[i].name) == wanted)
            return static_cast<int>(i);
    return -1;
}

void HandsetVideos::LoadKinds()
{
    // Drops the former kinds with their folders and rows, so pointers taken from them earlier must
    // not be used after a reload.
    m_kinds.clear();
    const ME_CAPABILITY cap = g_cap;
    for (int i = 0; i < cap.GetVideoCapCount(); ++i) {
        VIDEO_CAP_INFO info{};
        if (!cap.GetVideoCapByIndex(i, &info))
            continue;
        if (info.nWidth == 0 || info.nHeight == 0 || info.nTextNumber < 0)
            continue;
        auto kind = std::make_unique<CVideoKind>();
        kind->m_nKind = info.nKind;
        m_kinds.push_back(std::move(kind));
    }
}

CVideoFolder* HandsetVideos::SelectFolder(CVideoKind& kind, const std::u16string& key) const
{
    for (std::size_t i = 0; i < kind.m_Folders.size(); ++i) {
        if (kind.m_Folders[i]->m_strDir == key) {
            kind.m_nCurFolder = static_cast<int>(i);
            return kind.m_Folders[i].get();
        }
    }
    // With no folders this stores -1, meaning no current folder.
    kind.m_nCurFolder = static_cast<int>(kind.m_Folders.size()) - 1;
    return kind.CurrentFolder();
}

HandsetVideos::FolderEntryResult HandsetVideos::FolderEntry(
    CVideoKind& kind, const relay::ME_VIDEO& entry, int lastError)
{
    // Set on each reply, so a later entry marks the list as unfinished again. Only the end-of-list
    // code is singled out; a reply with any other code is treated as a folder.
    kind.m_bFoldersListed = lastError == mediashelf::kErrEndOfList;
    if (kind.m_bFoldersListed)
        return {};
    // The engine names folders by their path and may leave the uid empty.
    const std::u16string key = mediashelf::FolderKeyFromUid(entry.szUid.empty() ? entry.szName : entry.szUid);
    if (!mediashelf::IsSingleComponent(key))
        return {};
    // A folder already known keeps its rows, permission and flags. Only its handle and name are
    // refreshed, and it becomes the current folder.
    for (std::size_t i = 0; i < kind.m_Folders.size(); ++i) {
        if (kind.m_Folders[i]->m_strDir == key) {
            kind.m_Folders[i]->m_hHandle = entry.hHandle;
            kind.m_Folders[i]->m_strName = mediashelf::LastComponent(entry.szName);
            kind.m_nCurFolder = static_cast<int>(i);
            return {kind.m_Folders[i].get(), false};
        }
    }
    auto folder = std::make_unique<CVideoFolder>();
    folder->m_strName = mediashelf::LastComponent(entry.szName);
    folder->m_strDir = key;
    folder->m_hHandle = entry.hHandle;
    folder->m_dwPermission = entry.dwPermission;
    folder->m_dwFlags = entry.dwFlags;
    // The key and the folder are appended together to keep both lists in step.
    kind.m_FolderDirs.push_back(key);
    kind.m_Folders.push_back(std::move(folder));
    kind.m_nCurFolder = static_cast<int>(kind.m_Folders.size() - 1);
    return {kind.m_Folders.back().get(), true};
}

bool HandsetVideos::VideoEntry(CVideoKind& kind, const relay::ME_VIDEO& entry, int lastError)
{
    CVideoFolder* folder = kind.CurrentFolder();
    if (!folder)
        return false;
    // The closing reply only marks the folder as listed and carries no video, so it must not add a
    // row.
    folder->m_bListed = lastError == mediashelf::kErrEndOfList;
    if (folder->m_bListed || entry.dwPermission == 0)
        return false;
    VideoRow row;
    fillVideoRow(row, entry);
    folder->m_Rows.push_back(std::move(row));
    return true;
}

bool HandsetVideos::UploadedEntry(CVideoFolder& folder, int index, const relay::ME_VIDEO& entry)
{
    // The name outranks the index: with three rows, index 3 and the name already in row 1, row 1
    // is refilled and no row is added.
    if (entry.hHandle != 0) {
        const int found = folder.FindName(mediashelf::LastComponent(entry.szName));
        if (found >= 0)
            index = found;
    }
    // An index equal to the row count is allowed and appends one row; a larger one would leave a
    // gap. The negative test must come before the cast to an unsigned type.
    if (index < 0 || static_cast<std::size_t>(index) > folder.m_Rows.size())
        return false;
    if (static_cast<std::size_t>(index) == folder.m_Rows.size())
        folder.m_Rows.emplace_back();
    fillVideoRow(folder.m_Rows[static_cast<std::size_t>(index)], entry);
    return true;
}

} // namespace reelhouse
