/*
 * Shows the files of one node, a search or the recent list in the PC list, with a tile for each
 * row and a preview of the selected one. A node change goes through OnUpdateOpPhoto to
 * RefreshFileList, which paints placeholder tiles and hands thumbnail jobs to a worker; the
 * pictures come back in OnThumbnailReadyMsg. A new selection goes through OnPcSelectionChanged to
 * ShowItemPreview, which feeds both the picture and the play control. m_nCurItem is the row the
 * preview stands for and keeps repeated notices from stopping playback. List rows may move while a
 * job runs, so results are matched to rows by folder and name.
 */
#include "modules/Reelhouse/view/CVideoMgrViewPhoto.h"
#include "modules/MediaShelf/view/MediaViewMessages.h"
#include "reelhouse_ids.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Locale.h"
#include "compat/win/Messages.h"
#include "modules/MediaShelf/CTransferProgressDlg.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Reelhouse/CVideoFunDLLInfo.h"
#include "modules/Reelhouse/VideoState.h"
#include "modules/Reelhouse/preview/SkinPictureStatic.h"
#include "modules/Reelhouse/store/VideoFiles.h"
#include "modules/Reelhouse/store/VideoThumbnail.h"
#include "modules/Reelhouse/view/VideoButtonSkin.h"
#include "sdk/ModuleMessages.h"

#include <QLabel>
#include <QPainter>
#include <QTreeWidget>

#include <algorithm>
#include <climits>
#include <functional>
#include <numeric>
#include <thread>

namespace fs = std::filesystem;
using namespace reelhouse;
using mediashelf::FromPath;
using mediashelf::ToPath;

namespace {

// LayoutControls reserves this width at the right edge, and ShowPreviewImage scales to the same
// size, so the two have to change together.
constexpr int kPreviewWidth = 210, kPreviewHeight = 156;
// The preview picture's skin: the picture shown without a thumbnail, its
// ground and the frame kept for it.
constexpr UINT kPreviewDefault = 3741, kPreviewBackground = 3742, kPreviewFrame = 3715;
// The picture shown while the preview control plays or pauses, and the
// speaker beside its volume slider.
constexpr UINT kPreviewPlaying = 3713, kPreviewSpeaker = 3740;
constexpr ButtonSkin kUploadSkin{11567, {3699, 3698, 3700, 3697}, 0, {3639, 3638, 3640, 3637}, true};
// The worker's job for the preview picture, told from a row's tile.
constexpr std::uint32_t kPreviewJob = 1;

// The tile of a PC row: the thumbnail fitted on white, faded when the
// video's file is gone.
QImage pcTile(const QImage& thumb, bool present)
{
    constexpr int kCell = CVideoMgrViewBase::kCellSize;
    QImage tile(kCell, kCell, QImage::Format_ARGB32);
    tile.fill(Qt::white);
    QPainter painter(&tile);
    // A null thumbnail leaves the tile plain white. PaintRow uses that as the placeholder until
    // the worker delivers.
    if (!thumb.isNull()) {
        // Scaled to fit kCell - 8, so at least 4 pixels stay free on each side once the picture is
        // centred.
        const QImage fitted = thumb.scaled(kCell - 8, kCell - 8, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // 100 / 255 is an opacity of about 0.39 for a missing file.
        painter.setOpacity(present ? 1.0 : 100.0 / 255.0);
        painter.drawImage((kCell - fitted.width()) / 2, (kCell - fitted.height()) / 2, fitted);
        painter.setOpacity(1.0);
    }
    // Drawn after the thumbnail so the cross lies on top of it: two diagonals, each spanning 28
    // pixels both ways around the middle of the cell.
    if (!present) {
        painter.setPen(QPen(QColor(0xC0, 0x30, 0x30), 6));
        painter.drawLine(kCell / 2 - 14, kCell / 2 - 14, kCell / 2 + 14, kCell / 2 + 14);
        painter.drawLine(kCell / 2 + 14, kCell / 2 - 14, kCell / 2 - 14, kCell / 2 + 14);
    }
    return tile;
}

// Names before extensions: "a.mp4" before "a b.avi", case ignored.
std::u16string nameOrderKey(const std::u16string& name)
{
    // Comparing whole names would put "a b.avi" first, since a space sorts before a dot. With the
    // extension split off, the keys are "a" and "a b", and the shorter one leads.
    std::vector<std::u16string> split{name};
    mediashelf::SplitFileExtensions(split);
    return LowerAscii(split.front());
}

} // namespace

// Runs on worker threads, so it must not touch the view or its controls. It looks in the cache
// first, grabs a frame only when that gives no answer, and then stores a reduced copy for the next
// time.
QImage CVideoMgrViewPhoto::EntryThumbnail(
    const std::u16string& folder, const std::u16string& name, const std::u16string& source)
{
    const fs::path cache
        = ThumbnailCacheFile(ToPath(folder), CVideoMgrViewBase::kCellSize, CVideoMgrViewBase::kCellSize, name);
    // Any answer from the cache ends the search, even one that holds a null image.
    if (std::optional<QImage> cached = CachedVideoThumbnail(ToPath(source), cache))
        return *cached;
    bool grabbed = false;
    // The callback runs only if a grab is really attempted. The flag lets the check below tell a
    // failed grab from a load that never tried one.
    QImage image = LoadVideoThumbnail(ToPath(source), cache, [&grabbed](const fs::path& path) {
        grabbed = true;
        return GetVideoThumbnail(FromPath(path));
    });
    std::error_code ec;
    if (image.isNull() && grabbed && LastThumbnailGrabbers() == 0 && !cache.empty()) {
        // No grabber could run here (a worker without the playback library):
        // that says nothing of the video, so no marker stops the next try.
        fs::remove(cache, ec);
    }
    // Nothing to store, or nowhere to store it: the caller still gets whatever was loaded.
    if (image.isNull() || cache.empty())
        return image;
    // The list's worker and the covers' worker may make one entry's
    // thumbnail at once: each writes a file of its own and renames it over
    // the cache, so a reader never meets half a picture.
    fs::create_directories(cache.parent_path(), ec);
    // The thread's hash goes into the name, so "a.jpg" is written as "a.jpg.<hash>.part" and two
    // workers do not share a part file.
    fs::path part = cache;
    part += "." + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())) + ".part";
    // The format is named outright because the ".part" ending would tell Qt nothing about it.
    const bool saved = image
                           .scaled(CVideoMgrViewBase::kCellSize, CVideoMgrViewBase::kCellSize, Qt::KeepAspectRatio,
                               Qt::SmoothTransformation)
                           .save(QString::fromStdString(part.string()), "JPG", 90);
    // The rename sets ec anew, so an earlier error from creating the folder no longer counts once
    // the picture was saved.
    if (saved)
        fs::rename(part, cache, ec);
    // Either failure leaves a part file that no reader would ever use, so it is removed. The
    // thumbnail is still returned and can be made again later.
    if (!saved || ec)
        fs::remove(part, ec);
    // This is the picture as loaded; only the cached copy was scaled down to the cell size.
    return image;
}

// Commands that mean the same from a button, a menu or the side bar share one handler: the upload
// button and both upload commands reach OnUploadSelected. WM_PREVIEW_STATE and WM_PREVIEW_NEXT
// concern the preview control, WM_THUMBNAIL_READY comes from the thumbnail worker.
BEGIN_MESSAGE_MAP(CVideoMgrViewPhoto, CVideoMgrViewBase)
ON_MESSAGE(modmsg::WM_UPDATE_OP, &CVideoMgrViewPhoto::OnUpdateOpPhoto)
ON_MESSAGE(WM_PREVIEW_STATE, &CVideoMgrViewPhoto::OnPreviewStateMsg)
ON_MESSAGE(WM_PREVIEW_NEXT, &CVideoMgrViewPhoto::OnPreviewNextMsg)
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CVideoMgrViewPhoto::OnIdleUpdatePreview)
ON_MESSAGE(modmsg::WM_QUERY_CMD_UI, &CVideoMgrViewPhoto::OnPcQueryCmdUI)
ON_MESSAGE(mediashelf::WM_THUMBNAIL_READY, &CVideoMgrViewPhoto::OnThumbnailReadyMsg)
ON_MESSAGE(WM_CXLIST_SELCHANGED, &CVideoMgrViewPhoto::OnSelChangedMsg)
ON_BN_CLICKED(reelhouse::ids::kUploadButton, &CVideoMgrViewPhoto::OnUploadSelected)
ON_COMMAND(reelhouse::ids::kCmdUpload, &CVideoMgrViewPhoto::OnUploadSelected)
ON_COMMAND(reelhouse::ids::kCmdMenuUpload, &CVideoMgrViewPhoto::OnUploadSelected)
ON_MESSAGE(WM_CXLIST_DBLCLK, &CVideoMgrViewPhoto::OnPcDblClk)
ON_MESSAGE(WM_CXLIST_RCLICK, &CVideoMgrViewPhoto::OnPcRClick)
ON_MESSAGE(WM_LIST_CONFIRM_DELETE, &CVideoMgrViewPhoto::OnConfirmDelete)
ON_MESSAGE(WM_KEYDOWN, &CVideoMgrViewPhoto::OnPcKeyDown)
ON_COMMAND(CVideoMgrViewPhoto::kCmdDeleteFile, &CVideoMgrViewPhoto::OnDeleteFiles)
ON_COMMAND(reelhouse::ids::kCmdMenuDelete, &CVideoMgrViewPhoto::OnDeleteFiles)
ON_COMMAND(reelhouse::ids::kCmdDeleteVideo, &CVideoMgrViewPhoto::OnDeleteFiles)
ON_COMMAND(reelhouse::ids::kCmdCopyToMyVideos, &CVideoMgrViewPhoto::OnCopyToMyVideos)
ON_COMMAND(reelhouse::ids::kCmdMenuCopyToMyVideos, &CVideoMgrViewPhoto::OnCopyToMyVideos)
ON_COMMAND(reelhouse::ids::kCmdOpenFolder, &CVideoMgrViewPhoto::OnOpenFileFolder)
ON_COMMAND(CVideoMgrViewPhoto::kCmdSetThumbnail, &CVideoMgrViewPhoto::OnSetAsThumbnail)
ON_COMMAND(reelhouse::ids::kCmdMenuSetThumbnail, &CVideoMgrViewPhoto::OnSetAsThumbnail)
ON_COMMAND(reelhouse::ids::kCmdSideNewPlaylist, &CVideoMgrViewPhoto::OnSideNewPlaylist)
ON_COMMAND(reelhouse::ids::kCmdSideNewFolder, &CVideoMgrViewPhoto::OnSideNewFolder)
ON_COMMAND(reelhouse::ids::kCmdSideDeleteNode, &CVideoMgrViewPhoto::OnSideDeleteNode)
ON_COMMAND(reelhouse::ids::kCmdAddPlaylist, &CVideoMgrViewPhoto::OnAddPlaylist)
ON_COMMAND(reelhouse::ids::kCmdAddFolder, &CVideoMgrViewPhoto::OnAddFolder)
ON_COMMAND(reelhouse::ids::kCmdDeleteNode, &CVideoMgrViewPhoto::OnDeleteNode)
END_MESSAGE_MAP()

CVideoMgrViewPhoto::CVideoMgrViewPhoto(std::shared_ptr<VideoState> state)
    : CVideoMgrViewPhoto(std::move(state), reelhouse::ids::kPhotoForm)
{ }

CVideoMgrViewPhoto::CVideoMgrViewPhoto(std::shared_ptr<VideoState> state, UINT formId)
    : CVideoMgrViewBase(std::move(state), formId)
{ }

CVideoMgrViewPhoto::~CVideoMgrViewPhoto() = default;

// OnInitialUpdate and LayoutControls work through these two members, so they have to be bound to
// their controls first.
void CVideoMgrViewPhoto::DoDataExchange(CDataExchange* pDX)
{
    CVideoMgrViewBase::DoDataExchange(pDX);
    DDX_Control(pDX, reelhouse::ids::kPcList, m_pcList);
    DDX_Control(pDX, reelhouse::ids::kUploadButton, m_btnUpload);
}

void CVideoMgrViewPhoto::OnInitialUpdate()
{
    CVideoMgrViewBase::OnInitialUpdate();
    m_pcList.InsertColumn(0, compat::ui::loadString(11630).c_str(), 0, 300);
    // Tiles are painted at the full cell size and shown at half of it, so the icon is scaled down
    // by the tree.
    if (QTreeWidget* tree = m_pcList.control())
        tree->setIconSize(QSize(kCellSize / 2, kCellSize / 2));
    skinButton(m_btnUpload, kUploadSkin);
    // A row's name is edited in place (F2): the entry is renamed, the video
    // it names stays as it is.
    m_pcList.EnableEditFiles(TRUE);
    m_pcList.onRenamed = [this](int row, const std::u16string& oldName) { OnPcEntryRenamed(row, oldName); };
    // Picture and control are both created hidden; LayoutControls shows them in kModeVideos only.
    // The picture must exist before the control, which is given it as its host picture.
    auto* picture = new reelhouse::CSkinPictureStatic(this);
    compat::ui::setControlId(picture, kPreviewPicture);
    picture->SetDefaultBitmap(kPreviewDefault);
    picture->SetBackgroundBitmap(kPreviewBackground);
    picture->SetExtraBitmap(kPreviewFrame);
    picture->hide();
    m_picture = picture;
    m_control = new CiControlCenter(this);
    m_control->Create({0, 0, kPreviewWidth, 180}, this, kPreviewControl);
    m_control->SetSpeakerBitmap(kPreviewSpeaker);
    m_control->SetHostPicture(m_picture);
    m_control->hide();
    // A grab may take its whole bound, and without the playback library it
    // runs an event loop of its own: never on the window's thread.
    m_pcThumbnails = std::make_unique<mediashelf::ThumbnailLoader>(GetSafeHwnd(), mediashelf::WM_THUMBNAIL_READY,
        [](mediashelf::ThumbnailJob& job) { return EntryThumbnail(job.folder, job.name, job.used); });
    // With no row selected and nothing playing this works out to the play button alone.
    UpdatePreviewButtons();
}

// Passing null keeps the node and folder set before, so a node chosen before the window was ready
// is listed now.
void CVideoMgrViewPhoto::OnWindowReady()
{
    RefreshFileList(nullptr);
}

void CVideoMgrViewPhoto::LayoutControls(int cx, int cy)
{
    if (!m_bWindowReady)
        return;
    if (m_nViewMode == kModeVideos) {
        // Here x is the distance from the right edge: with cx 1000, w 80 and x 10 the button
        // starts at 910.
        const auto [x, y, w, h] = funcButtonPlace();
        handsetList().ShowWindow(SW_HIDE);
        m_btnUpload.MoveWindow(cx - w - x, y, w, h);
        m_btnUpload.ShowWindow(SW_SHOW);
        // The list begins 2 pixels outside the left edge and ends where the preview begins: with
        // cx 1000 it is 792 wide, from -2 to 790, and 1000 - 210 is 790. The width stops at 0 in a
        // window narrower than the preview.
        m_pcList.MoveWindow(-2, 57, std::max(0, cx - kPreviewWidth + 2), cy - 55);
        m_pcList.ShowWindow(SW_SHOW);
        if (m_picture) {
            m_picture->setGeometry(cx - kPreviewWidth, 55, kPreviewWidth, kPreviewHeight);
            m_picture->show();
        }
        if (m_control) {
            // The control takes what is left below the picture, from 55 + 156 = 211 downwards, so
            // a height of 600 leaves it 389.
            m_control->setGeometry(cx - kPreviewWidth, 55 + kPreviewHeight, kPreviewWidth, cy - 55 - kPreviewHeight);
            m_control->show();
        }
    } else {
        m_btnUpload.ShowWindow(SW_HIDE);
        m_pcList.ShowWindow(SW_HIDE);
        if (m_picture)
            m_picture->hide();
        if (m_control)
            m_control->hide();
    }
    CVideoMgrViewBase::LayoutControls(cx, cy);
    // Has to follow the base layout, which may show these buttons again.
    if (m_nViewMode == kModeVideos) {
        // The handset layer hides nothing of its own in this mode.
        for (UINT id : {reelhouse::ids::kDeleteButton, reelhouse::ids::kDownloadButton})
            if (CWnd* button = GetDlgItem(static_cast<int>(id)))
                button->ShowWindow(SW_HIDE);
    }
}

// Stop is sent only to a control that plays or is paused, so callers may use this freely at any
// change of row or node.
void CVideoMgrViewPhoto::StopPreview()
{
    if (m_control && (m_control->IsPlaying() || m_control->IsPaused()))
        m_control->Stop();
}

// Rebuilds the whole list. A node sets the new source, while null reads the current one again.
// Search results win over the node, the special node lists the recent files, and any other node
// lists its folder. The preview ends up empty, as no row is selected afterwards.
void CVideoMgrViewPhoto::RefreshFileList(CFunItemInfo* node)
{
    if (node) {
        m_pListNode = node;
        m_strListFolder = mediashelf::GetNodeDataPath(State().layout, node);
    }
    std::vector<std::u16string> paths;
    if (m_bSearchMode) {
        paths = m_searchResults;
    } else if (m_pListNode && m_pListNode->m_nKind == mediashelf::kNodeSpecial) {
        paths = State().latest.Latest(INT_MAX);
    } else if (!m_strListFolder.empty()) {
        std::vector<std::u16string> names;
        mediashelf::ListFolderFiles(m_strListFolder, State().videoFilter, names, false);
        // Stable, so names with the same key, such as "a.mp4" and "A.avi", keep the order in which
        // the folder listing gave them.
        std::stable_sort(names.begin(), names.end(),
            [](const std::u16string& a, const std::u16string& b) { return nameOrderKey(a) < nameOrderKey(b); });
        for (const std::u16string& name : names)
            paths.push_back(FromPath(ToPath(m_strListFolder) / ToPath(name)));
    }
    m_pcList.RemoveAllContent();
    // Without this, choosing the row number that was current before the refresh would look like no
    // change, and its preview would not appear.
    m_nCurItem = -1;
    SetListRights();
    m_pcList.UpdateContent(paths, 1, nullptr, nullptr);
    std::vector<mediashelf::ThumbnailJob> jobs;
    // Each row gets its placeholder at once; only rows whose video exists give the worker
    // something to do.
    for (int row = 0; row < m_pcList.GetItemCount(); ++row)
        if (auto job = PaintRow(row))
            jobs.push_back(std::move(*job));
    // The thumbnails of the rows shown before are not wanted any more.
    if (m_pcThumbnails)
        m_pcThumbnails->Load(std::move(jobs));
    // An empty folder needs no word, but a search without a hit gets a notice near the lower right
    // corner of the main window: 200 left of its right edge and 40 above its bottom.
    if (m_bSearchMode && m_pcList.GetItemCount() == 0) {
        RECT frame{};
        if (CWnd* main = AfxGetMainWnd())
            main->GetWindowRect(&frame);
        ShowNotifyMessage(
            compat::ui::loadString(11610).c_str(), 3000, 32, nullptr, frame.right - 200, frame.bottom - 40);
    }
    // Row -1 has no source, which clears the picture, empties the control's item and stops a video
    // still playing.
    ShowItemPreview(-1);
}

// Sorts the rows in place without reading the folder again. Search results and the recent list
// have an order of their own and are left alone.
void CVideoMgrViewPhoto::ReSortPcList()
{
    if (m_bSearchMode || (m_pListNode && m_pListNode->m_nKind == mediashelf::kNodeSpecial))
        return;
    std::vector<std::u16string> keys;
    for (int row = 0; row < m_pcList.GetItemCount(); ++row)
        keys.push_back(nameOrderKey(m_pcList.GetItemFileName(row)));
    // Holds old row numbers in their new order: the keys c, a, b give 1, 2, 0. Jobs already under
    // way still carry old numbers, which RowOfEntry puts right.
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
        [&](int a, int b) { return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)]; });
    m_pcList.ArrangeItems(order);
}

// Paints the tile that can be shown without waiting and returns the job for the real one, or
// nothing when the row does not exist or its video is gone.
std::optional<mediashelf::ThumbnailJob> CVideoMgrViewPhoto::PaintRow(int row)
{
    QTreeWidget* tree = m_pcList.control();
    if (!tree || row < 0 || row >= tree->topLevelItemCount())
        return std::nullopt;
    const std::u16string source = RowSource(row);
    std::error_code ec;
    // The overload with an error code answers false for a path that cannot be read, where the
    // other would throw.
    const bool present = fs::is_regular_file(ToPath(source), ec);
    tree->topLevelItem(row)->setIcon(0, QIcon(QPixmap::fromImage(pcTile({}, present))));
    if (!present)
        return std::nullopt;
    mediashelf::ThumbnailJob job;
    // The row is only a hint for finding the entry again. Folder and name identify the entry and
    // its cache file, while used is the video the frame comes from.
    job.row = row;
    job.folder = m_pcList.GetItemFileDir(row);
    job.name = m_pcList.GetItemFileName(row);
    job.used = source;
    return job;
}

// Finds where an entry stands now. Names are compared without case, folders exactly, and -1 means
// the entry has left the list or has been renamed.
int CVideoMgrViewPhoto::RowOfEntry(int row, const std::u16string& folder, const std::u16string& name) const
{
    const auto shows = [&](int r) {
        return compat::compareNoCase(m_pcList.GetItemFileName(r), name) == 0 && m_pcList.GetItemFileDir(r) == folder;
    };
    // The usual case, where nothing has moved since the job was made, is answered without walking
    // the list.
    if (row >= 0 && row < m_pcList.GetItemCount() && shows(row))
        return row;
    for (int r = 0; r < m_pcList.GetItemCount(); ++r)
        if (shows(r))
            return r;
    return -1;
}

bool CVideoMgrViewPhoto::pcThumbnailsPending() const
{
    return m_pcThumbnails && !m_pcThumbnails->Idle();
}

LRESULT CVideoMgrViewPhoto::OnThumbnailReadyMsg(WPARAM, LPARAM lParam)
{
    // No sync lock: it only paints a tile, and a thumbnail dropped here
    // would not come again.
    auto record = compat::adoptPosted<mediashelf::ThumbnailReady>(lParam);
    // A result from an earlier generation belongs to rows that have since been replaced.
    if (!record || !m_pcThumbnails || record->generation != m_pcThumbnails->Generation())
        return 0;
    const mediashelf::ThumbnailJob& job = record->job;
    const int row = RowOfEntry(job.row, job.folder, job.name);
    if (row < 0)
        return 0;
    // Preview jobs and tile jobs come back through the same message, and the key tells them apart.
    if (job.key == kPreviewJob) {
        // Only while that row is still the chosen one and nothing plays.
        const bool playing = m_control && (m_control->IsPlaying() || m_control->IsPaused());
        // A null image is passed on too and clears the picture, while a tile whose image is null
        // keeps its placeholder.
        if (row == SelectedPcRow() && !playing)
            ShowPreviewImage(record->image);
        return 0;
    }
    // Painted as present because PaintRow makes jobs only for files it has found.
    if (QTreeWidget* tree = m_pcList.control(); tree && !record->image.isNull())
        tree->topLevelItem(row)->setIcon(0, QIcon(QPixmap::fromImage(pcTile(record->image, true))));
    return 0;
}

// Gives the path of the video behind a row. Folder and name go into GetTargetFileInfo as those of
// the list entry and are used afterwards as those of the video. A row out of range gives an empty
// path, which ShowItemPreview takes as "no row".
std::u16string CVideoMgrViewPhoto::RowSource(int row) const
{
    if (row < 0 || row >= m_pcList.GetItemCount())
        return {};
    std::u16string folder = m_pcList.GetItemFileDir(row);
    std::u16string name = m_pcList.GetItemFileName(row);
    mediashelf::GetTargetFileInfo(folder, name, nullptr);
    return FromPath(ToPath(folder) / ToPath(name));
}

// Brings picture and control in line with a row. The cache is read here on the window's thread,
// but making a thumbnail is left to the worker, since it can take long.
void CVideoMgrViewPhoto::ShowItemPreview(int row)
{
    if (!m_picture)
        return;
    const std::u16string source = RowSource(row);
    if (source.empty()) {
        m_picture->setPixmap({});
        if (m_control) {
            m_control->ClearItem();
            StopPreview();
        }
        return;
    }
    const std::u16string folder = m_pcList.GetItemFileDir(row);
    const std::u16string name = m_pcList.GetItemFileName(row);
    const std::optional<QImage> cached
        = CachedVideoThumbnail(ToPath(source), ThumbnailCacheFile(ToPath(folder), kCellSize, kCellSize, name));
    if (cached) {
        ShowPreviewImage(*cached);
    } else {
        // Blank until the worker answers, so the former row's picture is not shown for this one.
        m_picture->setPixmap({});
        if (m_pcThumbnails) {
            mediashelf::ThumbnailJob job;
            job.row = row;
            job.folder = folder;
            job.name = name;
            job.used = source;
            job.key = kPreviewJob;
            // Appended rather than loaded, because Load would give up the row tiles still waiting.
            m_pcThumbnails->Append({std::move(job)});
        }
    }
    // Only a node of kind kNodeAlbum gives the control an item to play; for search results under
    // another kind, or the recent list, the picture alone changes.
    if (m_control && m_pListNode && m_pListNode->m_nKind == mediashelf::kNodeAlbum)
        m_control->SetItem(
            {static_cast<const char16_t*>(m_pListNode->m_strName), m_pcList.GetItemFileDir(row), source});
}

void CVideoMgrViewPhoto::ShowPreviewImage(const QImage& thumb)
{
    if (!m_picture)
        return;
    // Fitted into 208 x 154, one pixel short on each side when centred. A 320 x 180 thumbnail is
    // scaled by 0.65 and becomes 208 x 117.
    if (thumb.isNull())
        m_picture->setPixmap({});
    else
        m_picture->setPixmap(QPixmap::fromImage(
            thumb.scaled(kPreviewWidth - 2, kPreviewHeight - 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Works out which buttons apply as bits. While playing, row 2 of 5 gives 1 + 4 + 2 = 7, row 0
// gives 1 + 2 = 3 and the last row 1 + 4 = 5. With nothing playing only play remains, and several
// selected rows switch all three off.
void CVideoMgrViewPhoto::UpdatePreviewButtons()
{
    if (!m_control)
        return;
    constexpr int kPlay = 1, kNext = 2, kPrevious = 4;
    const int count = m_pcList.GetItemCount();
    const std::vector<int> rows = SelectedPcRows();
    const int row = rows.empty() ? -1 : rows.front();
    const bool busy = m_control->IsPlaying() || m_control->IsPaused();
    int flags = 0;
    if (count > 0 && row >= 0)
        flags = kPlay | kPrevious;
    // Previous and next only while a video plays, and only where there is one.
    if (row == 0 || !busy)
        flags = kPlay;
    if (row < count - 1 && busy)
        flags |= kNext;
    if (rows.size() > 1)
        flags = 0;
    // This runs at every idle pass, so the buttons are touched only when the result differs from
    // the last one.
    if (flags == m_previewButtonFlags)
        return;
    m_previewButtonFlags = flags;
    const std::pair<UINT, int> buttons[]
        = {{kPlayButtonId, kPlay}, {kNextButtonId, kNext}, {kPreviousButtonId, kPrevious}};
    for (const auto& [id, bit] : buttons)
        if (CxSkinButton* button = m_control->Button(id))
            button->EnableWindow((flags & bit) != 0);
}

// The first selected row counted from the top when there are several, or -1 when there is none.
int CVideoMgrViewPhoto::SelectedPcRow() const
{
    return m_pcList.GetNextItem(-1, LVNI_SELECTED);
}

// The rows come in ascending order, so the first element is the same row that SelectedPcRow gives.
std::vector<int> CVideoMgrViewPhoto::SelectedPcRows() const
{
    std::vector<int> rows;
    for (int i = m_pcList.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_pcList.GetNextItem(i, LVNI_SELECTED))
        rows.push_back(i);
    return rows;
}

void CVideoMgrViewPhoto::SelectPcRow(int row)
{
    // Walks a finished copy of the selection, so clearing rows cannot upset the loop. The caller
    // must pass a row that exists.
    for (int i : SelectedPcRows())
        m_pcList.SetItemState(i, 0, LVIS_SELECTED);
    m_pcList.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    m_pcList.EnsureVisible(row, FALSE);
}

LRESULT CVideoMgrViewPhoto::OnSelChangedMsg(WPARAM id, LPARAM)
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return 0;
    // Notices from any other list on the form are ignored.
    if (id == reelhouse::ids::kPcList)
        OnPcSelectionChanged();
    return 0;
}

void CVideoMgrViewPhoto::OnPcSelectionChanged()
{
    const int row = SelectedPcRow();
    // A list may report the same selection again; without this check such a notice would stop the
    // video that is playing.
    if (row == m_nCurItem)
        return;
    m_nCurItem = row;
    // The old video is stopped before ShowItemPreview gives the control its new item.
    StopPreview();
    ShowItemPreview(row);
}

LRESULT CVideoMgrViewPhoto::OnUpdateOpPhoto(WPARAM op, LPARAM param)
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return 0;
    // The base goes first, so m_nViewMode below is already the mode after the operation. Only
    // operation 1 answered with 0 goes on to the list.
    const LRESULT answer = OnUpdateOp(op, param);
    if (answer != 0 || op != 1)
        return answer;
    // Stopped whatever mode the node leads to, since a video must not play on once its list is
    // hidden.
    StopPreview();
    auto* node = reinterpret_cast<CFunItemInfo*>(param);
    if (node && m_nViewMode == kModeVideos)
        RefreshFileList(node);
    return answer;
}

LRESULT CVideoMgrViewPhoto::OnPreviewStateMsg(WPARAM, LPARAM)
{
    const auto lock = HoldSyncLock();
    if (!lock || !m_control || !m_picture)
        return 0;
    if (m_control->IsPlaying() || m_control->IsPaused()) {
        m_picture->setPixmap(QPixmap::fromImage(compat::ui::loadImage(kPreviewPlaying)));
        // Painted at once instead of at the next paint event, so the picture changes even if the
        // thread is busy right after.
        m_picture->repaint();
        return 0;
    }
    // Playback has ended, so the selected row's thumbnail takes the place of the playing picture.
    ShowItemPreview(SelectedPcRow());
    return 0;
}

LRESULT CVideoMgrViewPhoto::OnIdleUpdatePreview(WPARAM, LPARAM)
{
    // The frame's idle pass stands for the Upload button's idle check, which
    // keeps the preview's buttons in step.
    if (m_nViewMode == kModeVideos)
        UpdatePreviewButtons();
    return 0;
}

LRESULT CVideoMgrViewPhoto::OnPreviewNextMsg(WPARAM previous, LPARAM lParam)
{
    const auto lock = HoldSyncLock();
    const auto* item = reinterpret_cast<const PreviewItem*>(lParam);
    // With nothing selected there is no neighbour to move to, and the request is dropped.
    const int row = SelectedPcRow();
    if (!lock || !item || item->path.empty() || row < 0)
        return 0;
    // Only while the selected row is still the video that played.
    if (LowerAscii(FromPath(ToPath(item->path).filename())) != LowerAscii(FromPath(ToPath(RowSource(row)).filename())))
        return 0;
    // A nonzero previous steps up, zero steps down. There is no wrapping: from the last of 5 rows,
    // 4 + 1 = 5 is out of range and playback ends there.
    const int target = previous ? row - 1 : row + 1;
    if (target < 0 || target >= m_pcList.GetItemCount())
        return 0;
    SelectPcRow(target);
    // Set before any selection notice is handled later: OnPcSelectionChanged then sees no change
    // and leaves the newly started video alone.
    m_nCurItem = target;
    ShowItemPreview(target);
    // Comes last, because ShowItemPreview has to hand the control its new item before play is
    // pressed.
    if (m_control)
        m_control->OnButtonPlay();
    return 0;
}
