// The photo synchronisation of the album view: the phone's camera pictures
// that the PC lacks are fetched into the albums under "Downloads from
// Handset", folder by folder, and what happened goes into the caller's log
// rather than into boxes. A file of the picture's name already on the PC is
// the user's and is never replaced.
#include "modules/Pictora/handset/PhotoSync.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/UiStrings.h"
#include "compat/ui/UiTypes.h"
#include "compat/win/AtomicFile.h"
#include "modules/MediaShelf/MediaSync.h"
#include "modules/MediaShelf/TransferLog.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Pictora/AlbumState.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/store/SafeNames.h"
#include "modules/Pictora/view/CAlbumViewBase.h"
#include "pictora_ids.h"
#include "sdk/ModuleMessages.h"

#include <QImage>

#include <algorithm>
#include <ctime>
#include <limits>
#include <span>

namespace fs = std::filesystem;
using namespace pictora;
using mediashelf::JobList;

namespace {

// The phone's folder list may still be filling when a synchronisation
// starts: it is read again this many times at most.
constexpr int kSyncReloads = 3;

void logNotSaved(mediashelf::TransferLog* log, const std::u16string& name)
{
    mediashelf::AddTransferLog(log, 1, compat::ui::loadString(pictora::ids::kSaveFailed) + u" " + name);
}

// The album of the phone folder, made (and shown in the sidebar) on the
// folder's first download.
CFunItemInfo* downloadAlbum(AlbumState& g, const CPictureFolder& folder)
{
    if (!g.descriptor || !g.downloadsNode)
        return nullptr;
    if (CFunItemInfo* node = g.downloadsNode->FindItemByHSUniqueID(folder.m_strKey.c_str()))
        return node;
    CFunItemInfo* node = g.descriptor->NewFunItemInfo(g.downloadsNode, mediashelf::kNodeAlbum,
        folder.m_strPhoneName.c_str(), folder.m_strKey.c_str(), nullptr, false);
    if (!node)
        return nullptr;
    node->m_strHSUniqueID = folder.m_strKey.c_str();
    node->m_strLast = node->m_strName;
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(modmsg::WM_ADD_TREE_ITEM, 1, reinterpret_cast<LPARAM>(node));
    else
        g.downloadsNode->m_Children.AddTail(node);
    return node;
}

} // namespace

namespace pictora {

PictureTarget FindPictureTarget(
    const AlbumState& g, const std::u16string& folderKey, const std::u16string& name, CFunItemInfo* node)
{
    PictureTarget target;
    target.album = node ? node : g.downloadsNode ? g.downloadsNode->FindItemByHSUniqueID(folderKey.c_str()) : nullptr;
    if (target.album) {
        const fs::path data = ToPath(mediashelf::GetNodeDataPath(g.layout, target.album));
        if (data.is_absolute())
            target.entry = ChildPath(data, name);
    }
    if (const auto photos = ChildPath(ToPath(g.photoDir), folderKey))
        target.file = ChildPath(*photos, name);
    return target;
}

mediashelf::OwnedRecord PictureRowRequest(
    int operation, const CPictureFolder& folder, std::size_t index, std::uint32_t kind)
{
    auto record = NewLogoRequest(operation, nullptr);
    record->m_nIndex = static_cast<int>(index);
    record->m_picture.hHandle = folder.m_Rows[index].handle;
    record->m_picture.nFileSize = folder.m_Rows[index].size;
    record->m_picture.szName = folder.m_Rows[index].name;
    record->m_picture.nLogoType = kind;
    return mediashelf::ownRecord(record.release());
}

} // namespace pictora

void CAlbumViewBase::RunPhotoSync(mediashelf::MediaSyncRequest& request)
{
    SendMessage(modmsg::WM_RELOAD_HANDSET);
    m_bSyncing = true;
    m_pSyncLog = &request.log;
    request.result = 0;
    int reloads = kSyncReloads;
    bool aborted = false;
    // The kinds and folders are looked up again after every run: the link
    // going away in the middle empties them.
    for (std::size_t k = 0; k < m_pictures.kinds().size() && !aborted; ++k) {
        const std::uint32_t kindId = m_pictures.kinds()[k]->m_nKind;
        const std::vector<std::u16string> keys = m_pictures.kinds()[k]->m_FolderDirs;
        if (keys.empty()) {
            // A kind with no folders after the last reload is passed over.
            if (reloads > 0) {
                --reloads;
                SendMessage(modmsg::WM_RELOAD_HANDSET);
                k = static_cast<std::size_t>(-1);
            }
            continue;
        }
        for (const std::u16string& key : keys) {
            CPictureKind* kind = m_pictures.FindPictureKind(kindId);
            if (!kind)
                break;
            CPictureFolder* folder = m_pictures.FindFolderByDir(*kind, key);
            if (!folder && !kind->m_Folders.empty()) {
                kind->m_nCurFolder = static_cast<int>(kind->m_Folders.size() - 1);
                folder = kind->CurrentFolder();
            }
            if (!folder)
                continue;
            m_strFolderName = folder->m_strPhoneName;
            m_strFolderDir = folder->m_strKey;
            SetCurrentFolder(kindId, folder);
            ListFolderPictures(kindId, folder, true);
            // The listing may have lost the folder with the link.
            kind = m_pictures.FindPictureKind(kindId);
            folder = kind ? m_pictures.FindFolderByDir(*kind, key) : nullptr;
            if (!folder)
                continue;
            bool candidates = false;
            std::vector<std::u16string> kept;
            JobList jobs = PhotoSyncJobs(kindId, *folder, candidates, kept);
            if (!candidates)
                continue;
            const auto run = [this](JobList& batch) {
                ShowRemindMessage(ACTION_PHOTO, ACTION_BEFORE_DOWNLOAD, 0, 0);
                m_bBatchDownload = true;
                m_bRereadOnly = false;
                m_bSyncStopped = false;
                bool linkLost = false;
                const int answer = RunTransfer(&batch, 1, true, 0, 0, m_pSyncLog, &linkLost);
                return mediashelf::TransferEnd(answer, linkLost, m_bSyncStopped);
            };
            const mediashelf::SyncEnd end = mediashelf::RunFolderSync(m_pSyncLog,
                {pictora::ids::kSyncStarted, pictora::ids::kSyncDone, pictora::ids::kSyncAborted}, kept, jobs,
                m_nSyncAdded, m_nSyncModified, run);
            if (end != mediashelf::SyncEnd::Done) {
                // Nothing more can come from a phone that went.
                request.result = end == mediashelf::SyncEnd::Cancelled ? 1 : 0;
                aborted = true;
                break;
            }
        }
    }
    m_pSyncLog = nullptr;
    m_bSyncing = false;
}

JobList CAlbumViewBase::PhotoSyncJobs(
    std::uint32_t kind, const CPictureFolder& folder, bool& candidates, std::vector<std::u16string>& kept)
{
    JobList jobs;
    candidates = false;
    for (std::size_t i = 0; i < folder.m_Rows.size(); ++i) {
        const PictureRow& row = folder.m_Rows[i];
        if (row.flags != kCameraPicture)
            continue;
        candidates = true;
        const std::u16string name = mediashelf::LastComponent(row.name);
        const PictureTarget target = FindPictureTarget(State(), folder.m_strKey, name);
        switch (mediashelf::SyncItemFate(target.entry, target.file, row.size)) {
        case mediashelf::SyncItem::OnPc:
            break;
        case mediashelf::SyncItem::Kept:
            // Another picture of that name: the user's, kept as it is.
            kept.push_back(mediashelf::KeptLine(pictora::ids::kSyncKept, name));
            break;
        case mediashelf::SyncItem::Fetch:
            jobs.push_back(PictureRowRequest(mediashelf::kOpGet, folder, i, kind));
            break;
        }
    }
    return jobs;
}

LRESULT CAlbumViewBase::OnSyncedPicture(CLogoCmdBlk& reply)
{
    m_bRereadOnly = false;
    // A failed request is the transfer dialog's to log.
    if (reply.m_nResult == 0)
        return -1;
    CPictureKind* kind = m_pictures.FindPictureKind(reply.m_picture.nLogoType);
    CPictureFolder* folder = kind ? kind->CurrentFolder() : nullptr;
    const auto index = static_cast<std::size_t>(reply.m_nIndex);
    std::u16string name = mediashelf::LastComponent(reply.m_picture.szName);
    if (name.empty() && folder && index < folder->m_Rows.size())
        name = mediashelf::LastComponent(folder->m_Rows[index].name);
    if (!folder || index >= folder->m_Rows.size()) {
        logNotSaved(m_pSyncLog, name);
        return 0;
    }
    const auto& data = reply.m_picture.ota.pImage;
    const std::size_t size = data.isNull() ? 0 : std::min<std::size_t>(reply.m_picture.ota.nSize, data.size());
    if (size == 0) {
        mediashelf::AddTransferLog(m_pSyncLog, 1, compat::ui::loadString(pictora::ids::kSyncNoData) + u" " + name);
        return 0;
    }
    CFunItemInfo* node = downloadAlbum(State(), *folder);
    const PictureTarget target = FindPictureTarget(State(), folder->m_strKey, name, node);
    if (!node || !target.entry || !target.file) {
        logNotSaved(m_pSyncLog, name);
        return 0;
    }
    if (mediashelf::PcNameTaken(target.file)) {
        mediashelf::AddTransferLog(m_pSyncLog, 0, mediashelf::KeptLine(pictora::ids::kSyncKept, name));
        return 0;
    }
    std::error_code ec;
    const fs::path albumData = target.entry->parent_path();
    fs::create_directories(albumData / ToPath(State().layout.markerFolder), ec);
    fs::create_directories(target.file->parent_path(), ec);
    if (!fs::is_directory(albumData, ec) || !fs::is_directory(target.file->parent_path(), ec)) {
        // The album's place cannot be used: the rest of the run would fail
        // alike.
        logNotSaved(m_pSyncLog, name);
        m_bSyncStopped = true;
        return 1;
    }
    if (!compat::replaceFileContents(*target.file, std::span(data.data(), size))) {
        logNotSaved(m_pSyncLog, name);
        return 0;
    }
    ++m_nSyncAdded;
    // The cell of the picture, for the handset page's next visit.
    CachePictureCell(*folder, folder->m_Rows[index].name,
        QImage::fromData(data.data(), static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()))));
    AlbumState& g = State();
    mediashelf::SetTargetFileInfo(FromPath(*target.entry), FromPath(*target.file));
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    g.latest.Add(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, FromPath(*target.entry));
    g.latest.Save(LatestListFile(g));
    mediashelf::SetPhotoRecord(*node, name, u"", u"", now);
    if (kind->m_nKind == m_nCurKind && !m_bFolderList)
        DrawPictureRow(*folder, index);
    return 0;
}
