#include "modules/Reelhouse/view/CVideoMgrViewBase.h"
#include "modules/MediaShelf/view/MediaViewMessages.h"
#include "reelhouse_ids.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/commonry/HostServices.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/commonry/ResourceLoader.h"
#include "compat/trellis/TrellisDraw.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/CursorService.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "compat/win/TextCodec.h"
#include "datamodel/ImageFormats.h"
#include "datamodel/SundrixGlobals.h"
#include "datamodel/ui/CReplaceConfirmDlg.h"
#include "modules/MediaShelf/AutoSyncLock.h"
#include "modules/MediaShelf/CFileCopyDlg.h"
#include "modules/MediaShelf/CTransferProgressDlg.h"
#include "modules/MediaShelf/MediaSync.h"
#include "modules/MediaShelf/SaveFolder.h"
#include "modules/MediaShelf/dialogs/SlotDialogs.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/store/ThumbnailCache.h"
#include "modules/MediaShelf/view/HandsetCell.h"
#include "modules/Reelhouse/CVideoFunDLLInfo.h"
#include "modules/Reelhouse/VideoState.h"
#include "modules/Reelhouse/preview/PlayerWidgets.h"
#include "modules/Reelhouse/store/VideoFiles.h"
#include "modules/Reelhouse/store/VideoThumbnail.h"
#include "modules/Reelhouse/view/VideoButtonSkin.h"
#include "sdk/ModuleMessages.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <utility>

namespace fs = std::filesystem;
using namespace reelhouse;
using mediashelf::ChildPath;
using mediashelf::CTransferProgressDlg;
using mediashelf::FromPath;
using mediashelf::JobList;
using mediashelf::ToPath;

namespace {

// The phone's folder list may still be filling when a synchronization
// starts: it is read again this many times at most.
constexpr int kVideoSyncReloads = 3;
constexpr UINT kVideoHint = kHintVideo;
constexpr int kVideoAfterDelete = 5;
constexpr int kVideoReflashAll = 1;
constexpr int kVideoRemind = 5;
constexpr int kVideoColumnSize = 1, kVideoColumnType = 2, kVideoColumnModified = 3, kVideoColumnTaken = 4,
              kVideoColumnDimension = 5;
constexpr COLORREF kListTextColor = 0x804000;
// The rows' icons: a folder, a video away from the PC and one on it, all
// with the same small icon.
constexpr UINT kFolderIcon = 3707, kVideoAwayIcon = 3743, kVideoOnPcIcon = 3744, kSmallIconBitmap = 1336;
constexpr int kSmallIcon = 16;
// The white page starts below the header band; the line above the
// bottom strip lies this far above the bottom.
constexpr int kWhiteTop = 55, kBottomLineGap = 132;
// Skinned scroll bars: track, up, up pressed, down, down pressed, thumb,
// thumb pressed, horizontal track, corner.
constexpr std::array<UINT, 9> kScrollBitmaps = {779, 789, 793, 790, 794, 791, 795, 788, 792};
constexpr ButtonSkin kDeleteSkin{11568, {3675, 3674, 3676, 3673}, 0, {3615, 3614, 3616, 3613}, true};
constexpr ButtonSkin kDownloadSkin{11569, {3703, 3702, 3704, 3701}, 0, {3643, 3642, 3644, 3641}, true};

// Phones give 0 or all bits set for a time they do not know.
// The skin's picture of id fitted into a side x side square, keyed on
// magenta; an empty square when the skin lacks it, so icon indexes hold.
QImage skinIcon(UINT id, int side)
{
    QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    HBITMAP bitmap = g_hSkinInstance ? LoadBitmap(g_hSkinInstance, id) : nullptr;
    if (!bitmap)
        return icon;
    const QImage picture = compat::ui::keyedImage(BitmapImage(bitmap), kButtonSkinKey)
                               .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    DeleteObject(bitmap);
    QPainter painter(&icon);
    painter.drawImage((side - picture.width()) / 2, (side - picture.height()) / 2, picture);
    return icon;
}

std::u16string videoTime(std::uint32_t value)
{
    return value == 0xFFFFFFFFu || value == 0 ? std::u16string() : FormatFileTime(value);
}

std::u16string videoNote(UINT id, int moment)
{
    std::u16string text = compat::ui::loadString(id);
    const std::u16string reminder = GetRemindMessage(kVideoRemind, moment, 0);
    if (!reminder.empty())
        text += u"\n\n" + reminder;
    return text;
}

void showVideoBox(UINT id, UINT style)
{
    ShowMessageWithHint(compat::ui::loadString(id).c_str(), style, kVideoHint, 0, nullptr);
}

// A save problem: in the synchronization's log, else in a box.
void reportVideoSave(mediashelf::TransferLog* syncLog, UINT id)
{
    mediashelf::ReportSaveProblem(syncLog, id, kVideoHint);
}

// The library entry's name: the extension in lower case.
std::u16string entryName(const std::u16string& name)
{
    const auto dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot == 0)
        return name;
    return name.substr(0, dot) + u"." + LowerAscii(name.substr(dot + 1));
}

// A request about one row of a folder's table.
std::unique_ptr<CVideoCmdBlk> videoRowBlock(
    int operation, const CVideoFolder& folder, std::size_t index, std::uint32_t kind)
{
    const VideoRow& row = folder.m_Rows[index];
    PhoneVideo video{static_cast<int>(index), row.handle, row.name, row.size};
    return VideoItemRequest(operation, video, kind, nullptr);
}

mediashelf::OwnedRecord videoRowRequest(
    int operation, const CVideoFolder& folder, std::size_t index, std::uint32_t kind)
{
    return mediashelf::ownRecord(videoRowBlock(operation, folder, index, kind).release());
}

// The requests of a synchronization for the camera videos of folder that
// the PC lacks (candidates: it has camera videos); kept gets a line for each
// one whose name a user's file holds, which the run leaves as it is.
JobList videoSyncJobs(const VideoState& g, std::uint32_t kind, const CVideoFolder& folder, bool& candidates,
    std::vector<std::u16string>& kept)
{
    CFunItemInfo* node
        = g.descriptor ? g.descriptor->GetPCItemInfo()->FindItemByHSUniqueID(folder.m_strDir.c_str()) : nullptr;
    const auto saveDir = node ? std::optional(ToPath(mediashelf::GetNodeDataPath(g.layout, node))) : std::nullopt;
    const auto videoFolder = ChildPath(ToPath(g.videoDir), folder.m_strDir);
    JobList jobs;
    candidates = false;
    for (std::size_t i = 0; i < folder.m_Rows.size(); ++i) {
        const VideoRow& row = folder.m_Rows[i];
        if (row.flags != kCameraVideo)
            continue;
        candidates = true;
        const std::u16string name = entryName(row.name);
        const auto entry = saveDir ? ChildPath(*saveDir, name) : std::nullopt;
        const auto file = videoFolder ? ChildPath(*videoFolder, name) : std::nullopt;
        switch (mediashelf::SyncItemFate(entry, file, row.size)) {
        case mediashelf::SyncItem::OnPc:
            break;
        case mediashelf::SyncItem::Kept:
            kept.push_back(mediashelf::KeptLine(reelhouse::ids::kVideoSyncKept, FromPath(file->filename())));
            break;
        case mediashelf::SyncItem::Fetch:
            jobs.push_back(videoRowRequest(mediashelf::kOpGet, folder, i, kind));
            break;
        }
    }
    return jobs;
}

// The folder of kind with key, none when the link took it.
CVideoFolder* videoFolderOfKey(const CVideoKind& kind, const std::u16string& key)
{
    for (const auto& folder : kind.m_Folders)
        if (folder->m_strDir == key)
            return folder.get();
    return nullptr;
}

// The cell of a row: the picture fitted on white; faded when the video is
// not on the PC.
QImage videoCell(const QImage& thumb, bool onPc)
{
    constexpr int kCell = CVideoMgrViewBase::kCellSize;
    QImage cell(kCell, kCell, QImage::Format_ARGB32);
    cell.fill(Qt::white);
    if (thumb.isNull())
        return cell;
    const QImage fitted = thumb.scaled(kCell - 8, kCell - 8, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&cell);
    painter.setOpacity(onPc ? 1.0 : 100.0 / 255.0);
    painter.drawImage((kCell - fitted.width()) / 2, (kCell - fitted.height()) / 2, fitted);
    painter.setOpacity(1.0);
    painter.setPen(QColor(0xC0, 0xC0, 0xC0));
    painter.drawRect(
        (kCell - fitted.width()) / 2 - 1, (kCell - fitted.height()) / 2 - 1, fitted.width() + 1, fitted.height() + 1);
    return cell;
}

// Shows the view the keys pressed in any of its controls before they get
// them, as a view's own message filter would: the lists act on none.
class ListKeyWatch : public QObject
{
public:
    explicit ListKeyWatch(CVideoMgrViewBase* view)
        : QObject(view)
        , m_view(view)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !m_view->isAncestorOf(widget))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        return m_view->OnListKey(key->key(), key->modifiers(), widget);
    }

private:
    CVideoMgrViewBase* m_view;
};

} // namespace

static_assert(CVideoMgrViewBase::kModeLibrary == CVideoMgrViewBase::kLibraryPage
    && CVideoMgrViewBase::kModeHandset == CVideoMgrViewBase::kHandsetPage);

BEGIN_MESSAGE_MAP(CVideoMgrViewBase, mediashelf::CHandsetViewBase)
ON_MESSAGE(mediashelf::WM_DOWNLOAD_SELECTED, &CVideoMgrViewBase::OnDownloadSelectedMsg)
ON_MESSAGE(relay::WM_VIDEO_REPLY, &CVideoMgrViewBase::OnVideoReply)
ON_MESSAGE(CVideoMgrViewBase::kVideoSync, &CVideoMgrViewBase::OnVideoSync)
ON_MESSAGE(WM_CXLIST_RCLICK, &CVideoMgrViewBase::OnListRClick)
ON_MESSAGE(WM_KEYDOWN, &CVideoMgrViewBase::OnKeyDownMsg)
ON_MESSAGE(CVideoMgrViewBase::kRowThumbnail, &CVideoMgrViewBase::OnRowThumbnailMsg)
ON_WM_DESTROY()
ON_BN_CLICKED(reelhouse::ids::kDeleteButton, &CVideoMgrViewBase::OnDeleteSelected)
ON_BN_CLICKED(reelhouse::ids::kDownloadButton, &CVideoMgrViewBase::OnDownloadSelected)
ON_COMMAND(reelhouse::ids::kCmdDownloadSelected, &CVideoMgrViewBase::OnDownloadSelected)
ON_COMMAND(reelhouse::ids::kCmdDownloadControl, &CVideoMgrViewBase::OnDownloadSelected)
ON_COMMAND(reelhouse::ids::kCmdDownloadAll, &CVideoMgrViewBase::OnDownloadAll)
ON_COMMAND(reelhouse::ids::kCmdDelete, &CVideoMgrViewBase::OnDeleteSelected)
ON_COMMAND(reelhouse::ids::kCmdDeleteVideo, &CVideoMgrViewBase::OnDeleteSelected)
ON_COMMAND(reelhouse::ids::kCmdRefresh, &CVideoMgrViewBase::OnRefreshList)
ON_COMMAND(reelhouse::ids::kCmdRefreshSidebar, &CVideoMgrViewBase::OnRefreshList)
ON_COMMAND(CVideoMgrViewBase::kCmdRefreshToolbar, &CVideoMgrViewBase::OnRefreshToolbar)
ON_COMMAND(CVideoMgrViewBase::kCmdDownloadByPosition, &CVideoMgrViewBase::OnDownloadByPosition)
ON_COMMAND(CVideoMgrViewBase::kCmdEmptyItem, &CVideoMgrViewBase::OnWriteEmptyItem)
END_MESSAGE_MAP()

CVideoMgrViewBase::CVideoMgrViewBase(std::shared_ptr<VideoState> state)
    : CVideoMgrViewBase(std::move(state), reelhouse::ids::kFormId)
{ }

CVideoMgrViewBase::CVideoMgrViewBase(std::shared_ptr<VideoState> state, UINT formId)
    : CHandsetViewBase(formId, {8, 12, 120, 30},
        {reelhouse::ids::kDeleteButton, reelhouse::ids::kCmdDeleteVideo, reelhouse::ids::kCmdRefreshSidebar})
    , m_state(std::move(state))
{
    Init();
}

CVideoMgrViewBase::~CVideoMgrViewBase()
{
    if (m_state->view == this)
        m_state->view = nullptr;
    // A view that goes with its frame's widgets hears no WM_DESTROY: the
    // clean-up still runs, and the view waits for it.
    StartStorePurge();
    m_pCleanupThread.reset();
}

void CVideoMgrViewBase::OnDestroy()
{
    m_list.DeleteAllItems();
    StartStorePurge();
    m_toolBar = QImage();
}

std::unique_ptr<mediashelf::StorePurgeWorker> CVideoMgrViewBase::MakeStorePurge()
{
    const VideoState& g = State();
    if (!g.descriptor)
        return nullptr;
    return mediashelf::StartStorePurge(
        g.layout, g.treeLoaded, {g.descriptor->GetPCItemInfo(), g.descriptor->GetHSItemInfo()}, g.handsetCacheDir);
}

CFunItemInfo* CVideoMgrViewBase::HandsetRoot() const
{
    return State().descriptor ? State().descriptor->GetHSItemInfo() : nullptr;
}

int CVideoMgrViewBase::PageOfNode(int nodeKind) const
{
    return nodeKind == 0 || nodeKind == 2 ? kModeLibrary
        : nodeKind == 1 || nodeKind == 3  ? kModeVideos
        : nodeKind == 5                   ? kModeOnline
                                          : kModeHandset;
}

const mediashelf::TransferRecords& CVideoMgrViewBase::Records() const
{
    return m_records;
}

void CVideoMgrViewBase::ForgetPhoneFolders()
{
    for (auto& kind : m_videos.kinds())
        kind->ClearFolders();
    // A command of the module waiting in a modal run, a box or a copy may
    // hold one of the folders: they go once none runs.
    if (State().syncDepth == 0)
        m_videos.FreeRetiredFolders();
}

void CVideoMgrViewBase::EndReread()
{
    // Re-reads of several uploads may be on their way at once.
    if (m_nRereads > 0)
        --m_nRereads;
    m_bRereadOnly = m_nRereads > 0;
}

void CVideoMgrViewBase::Init()
{
    // The transfer dialog names a failed video by the list's row, and
    // starts every run with the module's run values reset.
    m_records.itemNames = [this](int index) { return PhoneItemName(index); };
    VideoState* state = m_state.get();
    m_records.runStarted = [state] {
        state->overwriteAll = false;
        state->nothingSaved = true;
    };
    // The host lets the descriptor go before the view: the keep list is
    // taken while the node tree still stands.
    state->view = this;
    state->treeClosing = [state] {
        if (state->view)
            state->view->StartStorePurge();
    };
    state->importDropped = [state](CFunItemInfo& target, const std::vector<std::u16string>& files,
                               const std::vector<std::u16string>& listed) {
        if (state->view)
            state->view->ImportDroppedFiles(target, files, listed);
    };
}

void CVideoMgrViewBase::DoDataExchange(CDataExchange* pDX)
{
    CFormView::DoDataExchange(pDX);
    DDX_Control(pDX, reelhouse::ids::kHandsetList, m_list);
    DDX_Control(pDX, reelhouse::ids::kDeleteButton, m_btnDelete);
    DDX_Control(pDX, reelhouse::ids::kDownloadButton, m_btnDownload);
}

void CVideoMgrViewBase::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    if (!m_listKeys)
        m_listKeys = new ListKeyWatch(this);
    m_list.InsertColumn(0, compat::ui::loadString(11630).c_str(), 0, 200);
    m_list.InsertColumn(kVideoColumnSize, compat::ui::loadString(11651).c_str(), 0, 80);
    m_list.InsertColumn(kVideoColumnType, compat::ui::loadString(11653).c_str(), 0, 50);
    m_list.InsertColumn(kVideoColumnModified, compat::ui::loadString(11652).c_str(), 0, 130);
    m_list.InsertColumn(kVideoColumnTaken, compat::ui::loadString(11654).c_str(), 0, 130);
    m_list.InsertColumn(kVideoColumnDimension, compat::ui::loadString(11655).c_str(), 0, 80);
    if (QTreeWidget* tree = m_list.control())
        tree->setIconSize(QSize(kCellSize / 2, kCellSize / 2));
    m_list.SetIconSpacing(kIconSpacingX, kIconSpacingY);
    m_list.SetTextColor(kListTextColor);
    CreateWndTextFont(&m_list, nullptr, &m_font, nullptr, TRUE, 0);
    if (g_hSkinInstance) {
        const auto& s = kScrollBitmaps;
        m_list.InitSkinScrollBar(g_hSkinInstance, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8]);
        static constexpr const char* kNames[]
            = {"AppSkinFuncBtn_X", "AppSkinFuncBtn_Y", "AppSkinFuncBtn_W", "AppSkinFuncBtn_H"};
        std::array<std::int32_t, 4> place{};
        bool complete = true;
        for (std::size_t i = 0; i < place.size(); ++i)
            complete = ReadSkinConst(g_hSkinInstance, kNames[i], place[i]) && complete;
        if (complete)
            m_funcButton = place;
    }
    LoadHeaderBand();
    skinButton(m_btnDelete, kDeleteSkin);
    skinButton(m_btnDownload, kDownloadSkin);
    m_videos.LoadKinds();
    if (!m_videos.kinds().empty())
        m_nCurKind = m_videos.kinds().front()->m_nKind;
    m_bInitialised = true;
    PostMessage(modmsg::WM_WINDOW_READY);
}

void CVideoMgrViewBase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    const int mode = m_nViewMode;
    if (mode == kModeLibrary || mode == kModeOnline) {
        painter.fillRect(client, palette().window());
        painter.fillRect(QRect(0, client.height() - kBottomLineGap, client.width(), 1), QColor(0xED, 0xED, 0xED));
        return;
    }
    if (!m_toolBar.isNull())
        painter.drawImage(QRect(0, 0, client.width(), m_toolBar.height()), m_toolBar);
    painter.fillRect(QRect(0, kWhiteTop, client.width(), client.height() - kWhiteTop), Qt::white);
    const int scrollBar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (mode == kModeVideos) {
        painter.fillRect(QRect(client.width() - scrollBar, kWhiteTop + 1, scrollBar, client.height()), Qt::white);
    } else if (mode == kModeEdit) {
        painter.fillRect(QRect(0, client.height() - scrollBar, client.width(), scrollBar), QColor(0xF7, 0xF7, 0xF7));
        painter.fillRect(QRect(0, client.height() - kBottomLineGap, client.width(), 1), QColor(0xED, 0xED, 0xED));
    }
}

void CVideoMgrViewBase::LayoutControls(int cx, int cy)
{
    if (!m_bWindowReady)
        return;
    const bool handset = m_nViewMode == kModeHandset;
    if (m_nViewMode != kModeVideos && m_nViewMode != kModeEdit) {
        m_btnDelete.ShowWindow(handset ? SW_SHOW : SW_HIDE);
        m_btnDownload.ShowWindow(handset ? SW_SHOW : SW_HIDE);
    }
    m_list.ShowWindow(handset ? SW_SHOW : SW_HIDE);
    // The skinned scroll bars' wrapper stands in the list's place; left
    // shown, it would take the clicks meant for the PC list under it.
    QWidget* tree = m_list.widget();
    if (QWidget* wrapper = tree ? tree->parentWidget() : nullptr; wrapper && wrapper != static_cast<QWidget*>(this))
        wrapper->setVisible(handset);
    if (handset) {
        const auto [x, y, w, h] = m_funcButton;
        m_btnDelete.MoveWindow(x, y, w, h);
        m_btnDownload.MoveWindow(cx - w - x, y, w, h);
        m_list.MoveWindow(-2, 56, cx + 2, cy - 56);
    }
    Invalidate(FALSE);
}

void CVideoMgrViewBase::ReloadPhone()
{
    // The view may have been made before the phone's kinds were known.
    if (m_videos.kinds().empty()) {
        m_videos.LoadKinds();
        if (!m_videos.kinds().empty())
            m_nCurKind = m_videos.kinds().front()->m_nKind;
    }
    CWaitCursor wait;
    if (GetCacheModify()) {
        OnRefreshList();
        State().refreshPending = false;
        return;
    }
    for (auto it = m_videos.kinds().rbegin(); it != m_videos.kinds().rend(); ++it) {
        CVideoKind& kind = **it;
        if (!VideoKindHas(kind.m_nKind, vidfun::kHasFolders))
            continue;
        kind.ClearFolders();
        RunTransfer(nullptr, 4, false, 1, kind.m_nKind);
        if (CVideoFolder* current = kind.CurrentFolder()) {
            SetCurrentFolder(kind.m_nKind, current);
            if (kind.m_nKind == m_nCurKind) {
                m_strCurFolderDir = current->m_strDir;
                m_videos.SelectFolder(kind, m_strCurFolderDir);
            }
        }
    }
    if (State().descriptor)
        ShowFolderList(State().descriptor->GetHSItemInfo());
    State().refreshPending = false;
    // The reload alone holds the lock: no command holds a folder let go.
    if (State().syncDepth <= 1)
        m_videos.FreeRetiredFolders();
}

bool CVideoMgrViewBase::SetCurrentFolder(std::uint32_t kind, CVideoFolder* folder)
{
    if (!folder)
        return false;
    auto record = NewVideoRequest(kOpSetCurDir, nullptr);
    record->m_video.szName = folder->m_strDir;
    record->m_video.hHandle = folder->m_hHandle;
    record->m_video.nVideoType = kind;
    JobList jobs;
    jobs.push_back(mediashelf::ownRecord(record.release()));
    RunTransfer(&jobs, 5, false, 0, 0);
    return true;
}

bool CVideoMgrViewBase::ListFolderVideos(std::uint32_t kind, CVideoFolder* folder, bool clear)
{
    return ListFolderRows(kind, folder, clear);
}

void CVideoMgrViewBase::SetRowIcons(std::initializer_list<UINT> large)
{
    // Rows keep their image indexes: the lists are refilled, not replaced.
    m_largeIcons.RemoveAll();
    m_smallIcons.RemoveAll();
    m_largeIcons.Create(kCellSize, kCellSize, 0, 0, 0);
    m_smallIcons.Create(kSmallIcon, kSmallIcon, 0, 0, 0);
    const QImage small = skinIcon(kSmallIconBitmap, kSmallIcon);
    for (UINT id : large) {
        m_largeIcons.Add(skinIcon(id, kCellSize));
        m_smallIcons.Add(small);
    }
    m_list.SetImageList(&m_largeIcons, LVSIL_NORMAL);
    m_list.SetImageList(&m_smallIcons, LVSIL_SMALL);
}

void CVideoMgrViewBase::PrepareFolderRows()
{
    SetRowIcons({kFolderIcon});
}

bool& CVideoMgrViewBase::FolderSpacingTried()
{
    return State().folderSpacingTried;
}

bool CVideoMgrViewBase::FillVideoList(std::uint32_t kind)
{
    m_bFolderList = false;
    CWaitCursor wait;
    m_list.DeleteAllItems();
    SetRowIcons({kVideoAwayIcon, kVideoOnPcIcon});
    m_list.ModifyStyle(0, LVS_SORTASCENDING);
    CVideoKind* entry = m_videos.FindVideoKind(kind);
    CVideoFolder* folder = entry ? entry->CurrentFolder() : nullptr;
    if (!folder || !VideoKindReadable(kind)) {
        FitVideoIconSpacing();
        m_list.ReSortAllItems();
        return false;
    }
    std::vector<std::u16string> names;
    for (std::size_t i = 0; i < folder->m_Rows.size(); ++i) {
        DrawVideoItem(*folder, i);
        names.push_back(folder->m_Rows[i].name);
    }
    // Only a whole listing tells which videos are gone.
    if (folder->m_bListed)
        DropStaleThumbnails(*folder, names);
    FitVideoIconSpacing();
    m_list.ReSortAllItems();
    return true;
}

void CVideoMgrViewBase::DropStaleThumbnails(const CVideoFolder& folder, const std::vector<std::u16string>& names)
{
    // The cached thumbnails of videos the folder no longer has.
    const auto cacheFolder = ChildPath(ToPath(State().handsetCacheDir), folder.m_strDir);
    if (!cacheFolder)
        return;
    mediashelf::PruneCacheFolder(ThumbnailCacheFile(*cacheFolder, kCellSize, kCellSize, u"x").parent_path(), names);
}

bool CVideoMgrViewBase::IsOnPc(const CVideoFolder& folder, const std::u16string& name) const
{
    const auto dir = ChildPath(ToPath(State().videoDir), folder.m_strDir);
    const auto file = dir ? ChildPath(*dir, name) : std::nullopt;
    std::error_code ec;
    return file && fs::exists(*file, ec);
}

void CVideoMgrViewBase::DrawVideoItem(const CVideoFolder& folder, std::size_t index)
{
    const VideoRow& row = folder.m_Rows[index];
    int item = -1;
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        if (m_list.GetItemData(i) == index)
            item = i;
    if (row.name.empty() && row.handle == 0) {
        // An emptied row: the video was deleted.
        if (item >= 0)
            m_list.DeleteItem(item);
        return;
    }
    if (item >= 0 && m_list.GetItemFileName(item) != row.name && mediashelf::HandsetRowCarriesName(row.name)) {
        // The slot holds another video now: its row is made anew.
        m_list.DeleteItem(item);
        item = -1;
    }
    if (item < 0)
        item = mediashelf::InsertHandsetRow(m_list, row.name);
    else
        m_list.SetItemText(item, 0, row.name.c_str());
    m_list.SetItemData(item, index);
    m_list.SetItemText(item, kVideoColumnSize, mediashelf::KilobyteText(row.size).c_str());
    m_list.SetItemText(item, kVideoColumnType, mediashelf::PhoneFormatName(row.format).c_str());
    const std::u16string modified = videoTime(row.date);
    m_list.SetItemText(item, kVideoColumnModified, modified.c_str());
    m_list.SetItemText(
        item, kVideoColumnTaken, row.takenDate == 0xFFFFFFFFu ? modified.c_str() : videoTime(row.takenDate).c_str());
    // The thumbnail: the row's own, else the cached one of an earlier
    // download; a video not on the PC shows faded.
    QImage thumb = row.thumb;
    if (thumb.isNull()) {
        const auto cacheFolder = ChildPath(ToPath(State().handsetCacheDir), folder.m_strDir);
        if (cacheFolder && mediashelf::IsSingleComponent(row.name)) {
            const fs::path cache = ThumbnailCacheFile(*cacheFolder, kCellSize, kCellSize, row.name);
            std::error_code ec;
            if (fs::is_regular_file(cache, ec))
                thumb.load(QString::fromStdString(cache.string()));
        }
    }
    m_list.SetItemText(item, kVideoColumnDimension,
        thumb.isNull()
            ? u""
            : compat::utf8ToUtf16(std::to_string(thumb.width()) + "x" + std::to_string(thumb.height())).c_str());
    QTreeWidget* tree = m_list.control();
    if (tree && item < tree->topLevelItemCount()) {
        // Without a thumbnail the row shows the skin's video icon.
        const bool onPc = IsOnPc(folder, row.name);
        m_list.SetItem(item, 0, LVIF_IMAGE, nullptr, onPc ? 1 : 0, 0, 0, 0);
        if (thumb.isNull())
            tree->topLevelItem(item)->setIcon(0, QIcon());
        else
            tree->topLevelItem(item)->setIcon(0, QIcon(QPixmap::fromImage(videoCell(thumb, onPc))));
    }
}

void CVideoMgrViewBase::SelectHandsetFolder(const std::u16string& path)
{
    CVideoKind* kind = m_videos.FindVideoKind(m_nCurKind);
    if (!kind)
        return;
    const std::u16string key = mediashelf::HandsetFolderKey(path);
    if (key.empty())
        return;
    CVideoFolder* current = kind->CurrentFolder();
    // The folder shown already: nothing to do. Back from the folder list it
    // is shown again (listed first when a reload emptied it).
    if (current && current->m_strDir == key && !m_bFolderList)
        return;
    current = m_videos.SelectFolder(*kind, key);
    if (!current || !SetCurrentFolder(m_nCurKind, current))
        return;
    m_strCurFolderDir = current->m_strDir;
    // The listing's last reply fills the list; a kept table is shown now.
    if (!ListFolderVideos(m_nCurKind, current, false))
        FillVideoList(m_nCurKind);
}

bool CVideoMgrViewBase::CanDeleteSelection() const
{
    const CVideoKind* kind = m_videos.FindVideoKind(m_nCurKind);
    return SelectionDeletable(kind ? kind->CurrentFolder() : nullptr, kVideoMayDelete);
}

bool CVideoMgrViewBase::IsHandsetUploadPossible() const
{
    const CVideoKind* kind = m_videos.FindVideoKind(m_nCurKind);
    const CVideoFolder* folder = kind ? kind->CurrentFolder() : nullptr;
    return folder && !g_bRestartPhone && !State().refreshPending && VideoKindUploads(m_nCurKind)
        && !(folder->m_dwPermission & kVideoFolderNoUploads);
}

bool CVideoMgrViewBase::DownloadCommandEnabled(UINT id) const
{
    const bool busy = g_bRestartPhone || State().refreshPending;
    const bool selected = m_list.GetItemCount() > 0 && !SelectedRows().empty();
    if (id == reelhouse::ids::kDownloadButton)
        return VideoKindReadable(m_nCurKind) && !m_bFolderList && selected && !busy;
    if (id == reelhouse::ids::kCmdDownloadControl)
        return (VideoKindHas(m_nCurKind, vidfun::kReadable)
                   || (VideoKindHas(m_nCurKind, vidfun::kReadable2) && !m_bFolderList))
            && selected && !busy;
    return false;
}

LRESULT CVideoMgrViewBase::OnKeyDownMsg(WPARAM key, LPARAM)
{
    OnHandsetKey(static_cast<UINT>(key));
    return 0;
}

bool CVideoMgrViewBase::OnListKey(int key, Qt::KeyboardModifiers modifiers, QWidget* receiver)
{
    // Delete and "A" in the phone's list are the view's keys, as if it had
    // the focus.
    if (m_nViewMode != kModeHandset || !m_list.widget() || receiver != m_list.itemView())
        return false;
    if (key == Qt::Key_Delete && !(modifiers & ~Qt::KeypadModifier)) {
        SendMessage(WM_KEYDOWN, VK_DELETE, 0);
        return true;
    }
    if (key == Qt::Key_A && !(modifiers & ~(Qt::ControlModifier | Qt::KeypadModifier))) {
        SendMessage(WM_KEYDOWN, 'A', 0);
        return true;
    }
    return false;
}

bool CVideoMgrViewBase::PrepareHandsetMenu(CMenu& popup) const
{
    QMenu* menu = popup.menu();
    if (!menu)
        return false;
    const auto remove = [&](QAction* action) {
        if (action)
            menu->removeAction(action);
    };
    // Nothing renames or sets a phone's video as anything.
    if (kSetAsPosition < menu->actions().size() && menu->actions().at(kSetAsPosition)->menu())
        remove(menu->actions().at(kSetAsPosition));
    remove(popup.findAction(reelhouse::ids::kCmdRename));
    if (VideoKindHas(m_nCurKind, vidfun::kNoDownloadAll))
        remove(popup.findAction(reelhouse::ids::kCmdDownloadAll));
    // Delete is offered only for a first selected video the phone lets go.
    const auto rows = SelectedRows();
    const CVideoKind* kind = m_videos.FindVideoKind(m_nCurKind);
    const CVideoFolder* folder = kind ? kind->CurrentFolder() : nullptr;
    const auto first = rows.empty() ? std::size_t{0} : static_cast<std::size_t>(m_list.GetItemData(rows.front()));
    if (m_bFolderList || !folder || rows.empty() || first >= folder->m_Rows.size()
        || !(folder->m_Rows[first].permission & kVideoMayDelete))
        remove(popup.findAction(reelhouse::ids::kCmdDelete));

    const bool stopped = g_bRestartPhone || !VideoKindReadable(m_nCurKind) || State().refreshPending;
    const bool listed = !m_bFolderList && m_list.GetItemCount() > 0;
    const auto grey
        = [&](UINT id, bool greyed) { popup.EnableMenuItem(id, MF_BYCOMMAND | (greyed ? MF_GRAYED : MF_ENABLED)); };
    grey(reelhouse::ids::kCmdDownloadSelected, stopped || !listed || rows.empty());
    grey(reelhouse::ids::kCmdDownloadAll, stopped || !listed || m_list.GetItemCount() < 2);
    grey(reelhouse::ids::kCmdRefresh, stopped);
    grey(reelhouse::ids::kCmdDelete, rows.empty() || g_bRestartPhone);
    return true;
}

LRESULT CVideoMgrViewBase::OnListRClick(WPARAM id, LPARAM)
{
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    if (!lock || id != reelhouse::ids::kHandsetList || m_nViewMode != kModeHandset || State().refreshPending)
        return 0;
    CMenu menu;
    if (!menu.LoadMenu(reelhouse::ids::kHandsetMenu))
        return 0;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup || !PrepareHandsetMenu(*popup))
        return 0;
    const QPoint at = QCursor::pos();
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, at.x(), at.y(), this);
    return 0;
}

void CVideoMgrViewBase::DownloadRows(const std::vector<int>& rows, bool all)
{
    std::vector<std::size_t> indexes;
    for (int row : rows)
        indexes.push_back(static_cast<std::size_t>(m_list.GetItemData(row)));
    DownloadIndexes(indexes, all);
}

void CVideoMgrViewBase::DownloadIndexes(const std::vector<std::size_t>& indexes, bool all)
{
    CVideoKind* kind = m_videos.FindVideoKind(m_nCurKind);
    CVideoFolder* folder = kind ? kind->CurrentFolder() : nullptr;
    if (indexes.empty() || !folder || !g_pQueue)
        return;
    m_strFolderName = folder->m_strName;
    m_strFolderDir = folder->m_strDir;
    JobList jobs;
    for (std::size_t index : indexes)
        if (index < folder->m_Rows.size() && !folder->m_Rows[index].name.empty())
            jobs.push_back(videoRowRequest(mediashelf::kOpGet, *folder, index, m_nCurKind));
    if (jobs.empty())
        return;
    m_bBatchDownload = all || jobs.size() > 1;
    m_bRereadOnly = false;
    m_nRereads = 0;
    RunTransfer(&jobs, 1, true, 0, 0);
}

void CVideoMgrViewBase::OnDownloadSelected()
{
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    if (!lock || m_nCurKind == 0 || m_bFolderList)
        return;
    const auto rows = SelectedRows();
    if (rows.empty())
        return;
    ShowRemindMessage(ACTION_VIDEO, ACTION_BEFORE_DOWNLOAD, 0, 0);
    DownloadRows(rows);
}

void CVideoMgrViewBase::OnDownloadAll()
{
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    if (!lock || m_nCurKind == 0 || m_bFolderList)
        return;
    std::vector<int> rows;
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        rows.push_back(i);
    ShowRemindMessage(kVideoRemind, ACTION_BEFORE_DOWNLOAD, 0, 0);
    // A batch from its first reply on: the notes wait for the last one.
    DownloadRows(rows, true);
}

LRESULT CVideoMgrViewBase::OnDownloadSelectedMsg(WPARAM, LPARAM)
{
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    const auto rows = SelectedRows();
    if (!lock || rows.empty() || m_nCurKind == 0 || m_bFolderList)
        return -1;
    ShowRemindMessage(kVideoRemind, ACTION_BEFORE_DOWNLOAD, 0, 0);
    DownloadRows({rows.front()});
    return 0;
}

void CVideoMgrViewBase::OnDeleteSelected()
{
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    if (!lock || m_nCurKind == 0 || m_bFolderList)
        return;
    const auto rows = SelectedRows();
    CVideoKind* kind = m_videos.FindVideoKind(m_nCurKind);
    CVideoFolder* folder = kind ? kind->CurrentFolder() : nullptr;
    if (rows.empty() || !folder)
        return;
    std::u16string question = compat::ui::loadString(reelhouse::ids::kStrDeleteQuestion);
    const std::u16string reminder = GetRemindMessage(kVideoRemind, ACTION_BEFORE_DELETE, 0);
    if (!reminder.empty())
        question += u"\n\n" + reminder;
    if (ShowMessageWithHint(question.c_str(), MB_YESNO | MB_ICONQUESTION, kVideoHint, 0, nullptr) != IDYES)
        return;
    if (VideoKindHas(m_nCurKind, vidfun::kRestartsAfter) && !State().noRestartNote) {
        SXMSGBOX extras;
        extras.flags = SXMB_CHECKBOX;
        extras.checkTextId = reelhouse::ids::kDontShowAgain;
        extras.checked = &State().noRestartNote;
        SxMessageBox(GetSafeHwnd(), reelhouse::ids::kRestartNote, 0, MB_OK | MB_ICONEXCLAMATION, &extras);
    }
    JobList jobs;
    for (int row : rows) {
        const auto index = static_cast<std::size_t>(m_list.GetItemData(row));
        if (index < folder->m_Rows.size())
            jobs.push_back(videoRowRequest(mediashelf::kOpRemove, *folder, index, m_nCurKind));
    }
    m_bBatchDelete = jobs.size() > 1;
    if (RunTransfer(&jobs, 2, true, 0, 0) == IDCANCEL && ListFolderVideos(m_nCurKind, folder, true)
        && !folder->m_bListed)
        FillVideoList(m_nCurKind);
}

void CVideoMgrViewBase::OnRefreshList()
{
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    if (!lock || !g_pQueue)
        return;
    State().refreshPending = true;
    {
        CWaitCursor wait;
        RemoveHandsetTreeItems();
    }
    auto record = std::make_unique<CReflashCmdBlk>();
    record->m_nCmd = kVideoReflashAll;
    record->m_nReplyMsg = WM_VIDEO_REPLY;
    JobList jobs;
    jobs.push_back(mediashelf::ownRecord(record.release()));
    RunTransfer(&jobs, 1, false, 0, 0);
}

void CVideoMgrViewBase::OnRefreshToolbar()
{
    if (g_bRestartPhone || State().refreshPending)
        return;
    OnRefreshList();
}

std::unique_ptr<CVideoCmdBlk> CVideoMgrViewBase::BuildUploadRequest(std::uint32_t kind, const std::u16string& pcFile)
{
    CVideoKind* entry = m_videos.FindVideoKind(kind);
    CVideoFolder* folder = entry ? entry->CurrentFolder() : nullptr;
    if (!folder || !VideoKindUploads(kind))
        return nullptr;
    if (!folder->m_bListed) {
        SetCurrentFolder(kind, folder);
        ListFolderVideos(kind, folder, true);
    }
    std::vector<PhoneVideo> table;
    for (std::size_t i = 0; i < folder->m_Rows.size(); ++i)
        table.push_back(
            {static_cast<int>(i), folder->m_Rows[i].handle, folder->m_Rows[i].name, folder->m_Rows[i].size});
    return UploadRequest(table, static_cast<int>(folder->m_Rows.size()), pcFile, kind,
        VideoKindHas(kind, vidfun::kNamesMayRepeat), GetSafeHwnd());
}

LRESULT CVideoMgrViewBase::OnVideoReply(WPARAM last, LPARAM lParam)
{
    auto* header = reinterpret_cast<relay::CmdBlkHeader*>(lParam);
    if (!header)
        return 0;
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    if (header->m_nCmdType == relay::kKindReflash) {
        auto* reflash = reinterpret_cast<CReflashCmdBlk*>(lParam);
        // The relay tells the view by WM_ENGINE_CONNECT when the phone is
        // ready again.
        if (lock && reflash->m_nCmd == kVideoReflashAll && reflash->m_nResult == 0 && VideoKindReadable(m_nCurKind)) {
            // A synchronization's reload: nobody may be there to close a box.
            if (m_bSyncing)
                mediashelf::AddTransferLog(m_pSyncLog, 1, compat::ui::loadString(reelhouse::ids::kVideoReadFailed));
            else
                showVideoBox(reelhouse::ids::kVideoReadFailed, MB_OK);
        }
        ReleaseVideoReply(lParam);
        return 0;
    }
    std::unique_ptr<CVideoCmdBlk> reply(reinterpret_cast<CVideoCmdBlk*>(lParam));
    if (!lock)
        return 0;
    switch (reply->m_nCmd) {
    case mediashelf::kOpGetFirst:
    case mediashelf::kOpGetNext:
        if (reply->m_nResult != 0 || reply->m_nLastError == mediashelf::kErrEndOfList)
            OnListingReply(*reply);
        return reply->m_nResult ? 0 : -1;
    case mediashelf::kOpGet:
        return OnGetReply(last, *reply);
    case mediashelf::kOpAdd:
    case mediashelf::kOpModify:
        if (!reply->m_nResult) {
            if (PendingUploads() > 0)
                --PendingUploads();
            return -1;
        }
        OnUploadReply(*reply);
        return 0;
    case mediashelf::kOpRemove:
        if (!reply->m_nResult)
            return -1;
        OnRemoveReply(last, *reply);
        return 0;
    default:
        return reply->m_nResult ? 0 : -1;
    }
}

void CVideoMgrViewBase::OnListingReply(const CVideoCmdBlk& reply)
{
    CVideoKind* kind = m_videos.FindVideoKind(reply.m_video.nVideoType);
    if (!kind)
        return;
    if (reply.m_nOperType == 1) {
        const auto entry = m_videos.FolderEntry(*kind, reply.m_video, reply.m_nLastError);
        if (entry.folder && entry.added)
            AddHandsetFolderNode(entry.folder->m_strName, entry.folder->m_strDir, entry.folder,
                entry.folder->m_dwFlags == 1, reply.m_nLastError == kErrVideoFolderNode);
        return;
    }
    if (reply.m_nOperType == 2) {
        const bool added = m_videos.VideoEntry(*kind, reply.m_video, reply.m_nLastError);
        if (!added && reply.m_nLastError == mediashelf::kErrEndOfList && kind->m_nKind == m_nCurKind)
            FillVideoList(kind->m_nKind);
    }
}

LRESULT CVideoMgrViewBase::OnGetReply(WPARAM last, CVideoCmdBlk& reply)
{
    CVideoKind* kind = m_videos.FindVideoKind(reply.m_video.nVideoType);
    CVideoFolder* folder = kind ? kind->CurrentFolder() : nullptr;
    const auto index = static_cast<std::size_t>(reply.m_nIndex);
    const bool batchEnd = !m_bBatchDownload || last != 0;
    if (reply.m_nResult == 0) {
        if (!m_bRereadOnly && m_bBatchDownload && last && !State().nothingSaved && !m_bSyncing)
            showVideoBox(reelhouse::ids::kVideoDownloadedBatch, MB_OK | MB_ICONINFORMATION);
        if (folder && reply.m_nIndex >= 0 && index < folder->m_Rows.size()) {
            folder->m_Rows[index].thumb = QImage();
            folder->m_Rows[index].format = kNoVideoFormat;
            // The row loses the picture of the failed video.
            if (kind->m_nKind == m_nCurKind && !m_bFolderList && kind->CurrentFolder() == folder) {
                FillVideoList(m_nCurKind);
                ShowRowOfIndex(index);
            }
        }
        EndReread();
        return -1;
    }
    if (!folder || reply.m_nIndex < 0 || index >= folder->m_Rows.size())
        return 0;
    if (m_bRereadOnly) {
        EndReread();
        QueueRowThumbnail(kind->m_nKind, *folder, index, reply.m_video.szFullPathName, {});
        DrawVideoItem(*folder, index);
        return 0;
    }
    bool saved = false;
    const int answer = SaveVideo(last, reply, *folder, saved);
    // The save may have waited (a question, the copy) while the phone went
    // or its folders were read again: a folder let go meanwhile draws no row.
    if (kind->CurrentFolder() == folder) {
        DrawVideoItem(*folder, index);
        ShowRowOfIndex(index);
    }
    if (answer != 0)
        return answer;
    if (batchEnd && saved && !State().nothingSaved && !m_bSyncing)
        ShowMessageWithHint(
            videoNote(m_bBatchDownload ? reelhouse::ids::kVideoDownloadedBatch : reelhouse::ids::kVideoDownloadedOne,
                ACTION_AFTER_DOWNLOAD)
                .c_str(),
            MB_OK | MB_ICONINFORMATION, kVideoHint, 0, nullptr);
    return 0;
}

void CVideoMgrViewBase::QueueRowThumbnail(std::uint32_t kind, const CVideoFolder& folder, std::size_t index,
    const std::u16string& file, const std::u16string& entry)
{
    if (file.empty() || index >= folder.m_Rows.size())
        return;
    // A grab may take its whole bound, and without the playback library it
    // runs an event loop of its own: never on the window's thread.
    if (!m_thumbnails)
        m_thumbnails = std::make_unique<mediashelf::ThumbnailLoader>(
            GetSafeHwnd(), kRowThumbnail, [](mediashelf::ThumbnailJob& job) { return GetVideoThumbnail(job.used); });
    const std::uint32_t key = ++m_nLastThumbnail;
    m_pendingThumbnails[key] = {kind, folder.m_strDir, folder.m_Rows[index].name, index, entry};
    mediashelf::ThumbnailJob job;
    job.key = key;
    job.used = file;
    m_thumbnails->Append({std::move(job)});
}

LRESULT CVideoMgrViewBase::OnRowThumbnailMsg(WPARAM, LPARAM lParam)
{
    auto record = compat::adoptPosted<mediashelf::ThumbnailReady>(lParam);
    if (!record)
        return 0;
    const auto it = m_pendingThumbnails.find(record->job.key);
    if (it == m_pendingThumbnails.end())
        return 0;
    const PendingThumbnail pending = std::move(it->second);
    m_pendingThumbnails.erase(it);
    const QImage& thumb = record->image;
    if (thumb.isNull())
        return 0;
    if (!pending.entry.empty()) {
        // The library entry's cell, in the video store's own cache, where
        // the PC list looks for it before it grabs a frame again.
        const fs::path entry = ToPath(pending.entry);
        const fs::path cell = ThumbnailCacheFile(entry.parent_path(), kCellSize, kCellSize, FromPath(entry.filename()));
        if (!cell.empty())
            mediashelf::WriteCacheFile(FromPath(cell.parent_path()), FromPath(cell),
                thumb.width() > kCellSize || thumb.height() > kCellSize
                    ? thumb.scaled(kCellSize, kCellSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    : thumb);
    }
    const auto cacheFolder = ChildPath(ToPath(State().handsetCacheDir), pending.dir);
    if (cacheFolder && mediashelf::IsSingleComponent(pending.name)) {
        const fs::path cache = ThumbnailCacheFile(*cacheFolder, kCellSize, kCellSize, pending.name);
        std::error_code ec;
        fs::create_directories(cache.parent_path(), ec);
        thumb.scaled(kCellSize, kCellSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .save(QString::fromStdString(cache.string()), "JPG", 90);
    }
    // The row, if its folder still holds the video; its icon only while
    // the list shows that folder and still has the row.
    CVideoKind* kind = m_videos.FindVideoKind(pending.kind);
    if (!kind)
        return 0;
    CVideoFolder* folder = nullptr;
    for (const auto& candidate : kind->m_Folders)
        if (candidate && candidate->m_strDir == pending.dir)
            folder = candidate.get();
    if (!folder)
        return 0;
    std::size_t index = pending.index;
    if (index >= folder->m_Rows.size() || folder->m_Rows[index].name != pending.name) {
        const int found = folder->FindName(pending.name);
        if (found < 0)
            return 0;
        index = static_cast<std::size_t>(found);
    }
    folder->m_Rows[index].thumb = thumb;
    if (kind->m_nKind != m_nCurKind || m_bFolderList || kind->CurrentFolder() != folder)
        return 0;
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        if (m_list.GetItemData(i) == index) {
            DrawVideoItem(*folder, index);
            break;
        }
    return 0;
}

void CVideoMgrViewBase::ShowRowOfIndex(std::size_t index)
{
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        if (m_list.GetItemData(i) == index) {
            m_list.EnsureVisible(i, FALSE);
            return;
        }
}

CFunItemInfo* CVideoMgrViewBase::SaveNodeFor(const CVideoFolder& folder)
{
    VideoState& g = State();
    if (!g.descriptor)
        return nullptr;
    CFunItemInfo* root = g.descriptor->GetPCItemInfo();
    if (CFunItemInfo* node = root->FindItemByHSUniqueID(folder.m_strDir.c_str()))
        return node;
    // The playlist of a phone folder goes into the downloads folder, whose
    // page shows what came from the phone (the PC root without one).
    CFunItemInfo* parent = g.downloadsNode ? g.downloadsNode : root;
    CFunItemInfo* node = g.descriptor->NewFunItemInfo(parent, mediashelf::kNodeAlbum, m_strFolderName.c_str(),
        folder.m_strDir.c_str(), nullptr, (folder.m_dwFlags & 1) != 0);
    if (!node)
        return nullptr;
    node->m_strHSUniqueID = folder.m_strDir.c_str();
    // The playlist takes the folder's name: a name question in the middle
    // of a download, cancelled, would leave the video in no playlist.
    node->m_strLast = node->m_strName;
    std::error_code ec;
    // A store path without its root is never made against the current folder.
    if (const fs::path data = ToPath(mediashelf::GetNodeDataPath(g.layout, node)); data.is_absolute())
        fs::create_directories(data / ToPath(g.layout.markerFolder), ec);
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(modmsg::WM_ADD_TREE_ITEM, 1, reinterpret_cast<LPARAM>(node));
    else
        parent->m_Children.AddTail(node);
    return node;
}

int CVideoMgrViewBase::SaveVideo(WPARAM last, CVideoCmdBlk& reply, CVideoFolder& folder, bool& saved)
{
    VideoState& g = State();
    CFunItemInfo* node = SaveNodeFor(folder);
    if (!node) {
        reportVideoSave(m_bSyncing ? m_pSyncLog : nullptr, reelhouse::ids::kStrSaveFailed);
        // The rest of the run would fail alike.
        m_bSyncStopped = m_bSyncing;
        return 1;
    }
    const fs::path saveDir = ToPath(mediashelf::GetNodeDataPath(g.layout, node));
    std::error_code ec;
    if (saveDir.is_absolute())
        fs::create_directories(saveDir, ec);
    if (!mediashelf::CheckSaveFolder(saveDir, m_bSyncing ? m_pSyncLog : nullptr, kVideoHint))
        return 0;
    m_strSaveDir = FromPath(saveDir);
    // Names come from the phone: each must be one name inside its folder.
    std::u16string name = mediashelf::LastComponent(reply.m_video.szName);
    if (name.empty())
        name = folder.m_Rows[static_cast<std::size_t>(reply.m_nIndex)].name;
    auto entry = ChildPath(saveDir, entryName(name));
    if (!entry && m_bSyncing) {
        // Nobody may be there to give another name: the video waits for a
        // download by hand.
        mediashelf::AddTransferLog(m_pSyncLog, 1, compat::ui::loadString(reelhouse::ids::kStrSaveFailed) + u" " + name);
        return 0;
    }
    while (!entry) {
        // A name no file can have: the user gives another.
        mediashelf::CNameSelectDlg ask(nullptr, 0, 0, mediashelf::CNameSelectDlg::kModeName, false, {}, {});
        ask.m_strName = name;
        if (ask.DoModal() != IDOK) {
            reportVideoSave(m_bSyncing ? m_pSyncLog : nullptr, reelhouse::ids::kStrSaveFailed);
            return 0;
        }
        name = ask.m_strName;
        entry = ChildPath(saveDir, entryName(name));
    }
    const auto videoFolder = ChildPath(ToPath(g.videoDir), folder.m_strDir);
    const auto target = videoFolder && entry ? ChildPath(*videoFolder, FromPath(entry->filename())) : std::nullopt;
    const fs::path source = ToPath(reply.m_video.szFullPathName);
    if (!entry || !target || reply.m_video.szFullPathName.empty() || !fs::is_regular_file(source, ec)) {
        reportVideoSave(m_bSyncing ? m_pSyncLog : nullptr, reelhouse::ids::kStrSaveFailed);
        return 0;
    }
    if (m_bSyncing && mediashelf::PcNameTaken(target)) {
        // A file of that name came while the run went: the user's, kept.
        mediashelf::AddTransferLog(
            m_pSyncLog, 0, mediashelf::KeptLine(reelhouse::ids::kVideoSyncKept, FromPath(target->filename())));
        return 0;
    }
    fs::create_directories(*videoFolder, ec);
    fs::path finalTarget = *target;
    fs::path finalEntry = *entry;
    const bool onPc = fs::exists(*entry, ec) && fs::exists(*target, ec) && !fs::is_directory(*entry, ec);
    // A file at the target is the user's even when its entry is gone: asked
    // too. A sync never gets here with one (it keeps the user's file).
    const bool taken = onPc || fs::exists(fs::symlink_status(*target, ec));
    if (taken && !m_bSyncing && !State().overwriteAll) {
        CReplaceConfirmDlg ask(this);
        ask.m_strSrcPath = reply.m_video.szFullPathName.c_str();
        ask.m_strDstPath = FromPath(*target).c_str();
        const auto answer = ask.DoModal();
        if (answer == CReplaceConfirmDlg::kReplaceAll) {
            State().overwriteAll = true;
        } else if (answer == CReplaceConfirmDlg::kSave) {
            // Saved under the name the user gave, in the same folders.
            const std::u16string chosen = mediashelf::LastComponent(static_cast<const char16_t*>(ask.m_strResultPath));
            const auto otherEntry = ChildPath(saveDir, entryName(chosen));
            const auto otherTarget
                = otherEntry ? ChildPath(*videoFolder, FromPath(otherEntry->filename())) : std::nullopt;
            // The lowered extension may make the name of another file, asked
            // about by nobody: that one stays.
            if (!otherEntry || !otherTarget || fs::exists(fs::symlink_status(*otherTarget, ec))) {
                reportVideoSave(m_bSyncing ? m_pSyncLog : nullptr, reelhouse::ids::kStrSaveFailed);
                return 0;
            }
            finalEntry = *otherEntry;
            finalTarget = *otherTarget;
        } else if (answer == CReplaceConfirmDlg::kSkip) {
            return last ? 1 : 0;
        } else if (answer != CReplaceConfirmDlg::kReplace) {
            return 1;
        }
    }
    // The preview may hold the old file: it stops, and the new file is
    // renamed over the old one whole, copied on a worker.
    StopPreview();
    if (!mediashelf::ReplaceFileDuringTransfer(source, finalTarget)) {
        reportVideoSave(m_bSyncing ? m_pSyncLog : nullptr, reelhouse::ids::kStrSaveFailed);
        return 0;
    }
    saved = true;
    if (m_bSyncing)
        ++m_nSyncAdded;
    State().nothingSaved = false;
    mediashelf::SetTargetFileInfo(FromPath(finalEntry), FromPath(finalTarget));
    QueueRowThumbnail(reply.m_video.nVideoType, folder, static_cast<std::size_t>(reply.m_nIndex), FromPath(finalTarget),
        FromPath(finalEntry));
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    g.latest.Add(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, FromPath(finalEntry));
    return 0;
}

void CVideoMgrViewBase::OnUploadReply(const CVideoCmdBlk& reply)
{
    CVideoKind* kind = m_videos.FindVideoKind(reply.m_video.nVideoType);
    CVideoFolder* folder = kind ? kind->CurrentFolder() : nullptr;
    if (folder && m_videos.UploadedEntry(*folder, reply.m_nIndex, reply.m_video)) {
        if (!m_bFolderList && kind->m_nKind == m_nCurKind)
            FillVideoList(m_nCurKind);
        RereadUploaded(*folder, reply);
    }
    const int pending = PendingUploads();
    if (pending > 0)
        PendingUploads() = pending - 1;
    if (pending == 1)
        ShowMessageWithHint(videoNote(reelhouse::ids::kVideoUploaded, ACTION_AFTER_UPDATE).c_str(),
            MB_OK | MB_ICONINFORMATION, kVideoHint, 0, nullptr);
}

void CVideoMgrViewBase::OnRemoveReply(WPARAM last, const CVideoCmdBlk& reply)
{
    CVideoKind* kind = m_videos.FindVideoKind(reply.m_video.nVideoType);
    CVideoFolder* folder = kind ? kind->CurrentFolder() : nullptr;
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        if (m_list.GetItemData(i) != static_cast<DWORD_PTR>(reply.m_nIndex))
            continue;
        m_list.DeleteItem(i);
        if (folder && reply.m_nIndex >= 0 && static_cast<std::size_t>(reply.m_nIndex) < folder->m_Rows.size())
            folder->m_Rows[static_cast<std::size_t>(reply.m_nIndex)].Empty();
        break;
    }
    if (!m_bBatchDelete || last)
        ShowMessageWithHint(
            videoNote(m_bBatchDelete ? reelhouse::ids::kVideoDeletedBatch : reelhouse::ids::kVideoDeletedOne,
                kVideoAfterDelete)
                .c_str(),
            MB_OK | MB_ICONINFORMATION, kVideoHint, 0, nullptr);
}

LRESULT CVideoMgrViewBase::OnVideoSync(WPARAM asked, LPARAM lParam)
{
    auto* request = reinterpret_cast<VideoSyncRequest*>(lParam);
    // One synchronization at a time: a request from inside a running one
    // (its transfer dialog pumps messages) is refused.
    if (!g_pQueue || asked != kSyncAsked || !request || m_bSyncing)
        return 1;
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    if (!lock)
        return 1;
    m_bSyncing = true;
    m_pSyncLog = &request->log;
    request->result = 0;
    SendMessage(modmsg::WM_RELOAD_HANDSET);
    int reloads = kVideoSyncReloads;
    bool ended = false;
    // Kinds and folders are looked up again after every run of the dialog:
    // the link going away in the middle empties them.
    for (std::size_t k = m_videos.kinds().size(); k-- > 0 && !ended;) {
        const std::uint32_t kindId = m_videos.kinds()[k]->m_nKind;
        const std::vector<std::u16string> keys = m_videos.kinds()[k]->m_FolderDirs;
        if (keys.empty()) {
            // The phone may still be filling its folder list: read it again,
            // a few times at most, and walk again from the last kind. A
            // kind still without folders is passed over.
            if (reloads > 0) {
                --reloads;
                SendMessage(modmsg::WM_RELOAD_HANDSET);
                k = m_videos.kinds().size();
            }
            continue;
        }
        for (const std::u16string& key : keys) {
            CVideoKind* kind = m_videos.FindVideoKind(kindId);
            CVideoFolder* folder = kind ? m_videos.SelectFolder(*kind, key) : nullptr;
            if (!folder)
                break;
            const std::u16string dir = folder->m_strDir;
            m_strFolderName = folder->m_strName;
            m_strFolderDir = dir;
            SetCurrentFolder(kindId, folder);
            ListFolderVideos(kindId, folder, true);
            kind = m_videos.FindVideoKind(kindId);
            folder = kind ? videoFolderOfKey(*kind, dir) : nullptr;
            if (!folder)
                continue;
            bool candidates = false;
            std::vector<std::u16string> kept;
            JobList jobs = videoSyncJobs(State(), kindId, *folder, candidates, kept);
            if (!candidates)
                continue;
            const auto run = [this](JobList& batch) {
                ShowRemindMessage(kVideoRemind, ACTION_BEFORE_DOWNLOAD, 0, 0);
                m_bBatchDownload = true;
                m_bRereadOnly = false;
                m_nRereads = 0;
                m_bSyncStopped = false;
                bool linkLost = false;
                const int answer = RunTransfer(&batch, 1, true, 0, 0, m_pSyncLog, &linkLost);
                return mediashelf::TransferEnd(answer, linkLost, m_bSyncStopped);
            };
            const mediashelf::SyncEnd end = mediashelf::RunFolderSync(m_pSyncLog,
                {reelhouse::ids::kVideoSyncStarted, reelhouse::ids::kVideoSyncDone, reelhouse::ids::kVideoSyncAborted},
                kept, jobs, m_nSyncAdded, m_nSyncModified, run);
            if (end != mediashelf::SyncEnd::Done) {
                // Only the user's cancel is an abort; nothing more comes
                // from a phone that went.
                request->result = end == mediashelf::SyncEnd::Cancelled ? 1 : 0;
                ended = true;
                break;
            }
        }
    }
    m_pSyncLog = nullptr;
    m_bSyncing = false;
    return 0;
}

void CVideoMgrViewBase::RereadUploaded(const CVideoFolder& folder, const CVideoCmdBlk& reply)
{
    const std::u16string name = mediashelf::LastComponent(reply.m_video.szName);
    const int index = name.empty() ? -1 : folder.FindName(name);
    if (index < 0)
        return;
    const std::uint32_t kind = reply.m_video.nVideoType;
    const std::u16string pcFile = reply.m_video.szFullPathName;
    // The handset list's thumbnail of the new video, made from the PC file
    // it came from. Only the handset cache gets it: the user's videos
    // folder may hold a video of that very name.
    if (!pcFile.empty())
        QueueRowThumbnail(kind, folder, static_cast<std::size_t>(index), pcFile, {});
    // The phone's record of the item is read back, from the PC file when
    // the phone allows it, else through the engine.
    if (VideoKindHas(kind, vidfun::kRereadPosted)) {
        if (pcFile.empty())
            return;
        auto record = videoRowBlock(mediashelf::kOpGet, folder, static_cast<std::size_t>(index), kind);
        record->m_nResult = 1;
        record->m_video.szFullPathName = pcFile;
        record->m_hReplyWnd = GetSafeHwnd();
        ++m_nRereads;
        m_bRereadOnly = true;
        // A view gone before it takes the reply frees the record with it.
        compat::postOwned(GetSafeHwnd(), relay::WM_VIDEO_REPLY, 0, std::move(record));
    } else if (VideoKindHas(kind, vidfun::kRereadQueued) && g_pQueue) {
        ++m_nRereads;
        m_bRereadOnly = true;
        JobList jobs;
        jobs.push_back(videoRowRequest(mediashelf::kOpGet, folder, static_cast<std::size_t>(index), kind));
        RunTransfer(&jobs, 1, false, 0, 0);
    }
}

int CVideoMgrViewBase::ChooseVideoToDownload(const CVideoFolder& folder)
{
    std::vector<std::u16string> names;
    std::vector<std::uint32_t> permissions;
    for (const VideoRow& row : folder.m_Rows) {
        names.push_back(row.name);
        permissions.push_back(row.permission);
    }
    mediashelf::SlotChoice choice;
    if (VideoKindHas(m_nCurKind, vidfun::kPickByList) || VideoKindHas(m_nCurKind, vidfun::kPickByList2)) {
        choice.chooser = mediashelf::SlotChoice::kGroupList;
        choice.groupDialog = kPositionDialog;
        choice.groupCombo = kPositionCombo;
    } else if (VideoKindHas(m_nCurKind, vidfun::kPickByName)) {
        // The video capability record has no naming words of its own.
        choice.chooser = mediashelf::SlotChoice::kNameList;
        choice.allEntry = !VideoKindHas(m_nCurKind, vidfun::kNoAllVideosEntry);
    }
    return mediashelf::ChooseSlot(this, choice, names, permissions);
}

void CVideoMgrViewBase::OnDownloadByPosition()
{
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    CVideoKind* kind = m_videos.FindVideoKind(m_nCurKind);
    CVideoFolder* folder = kind ? kind->CurrentFolder() : nullptr;
    if (!lock || !folder || !g_pQueue)
        return;
    m_bRereadOnly = false;
    m_nRereads = 0;
    if (!VideoKindHas(m_nCurKind, vidfun::kReadable2)) {
        // No choice offered: the folder's first video.
        for (std::size_t i = 0; i < folder->m_Rows.size(); ++i)
            if (!folder->m_Rows[i].name.empty()) {
                ShowRemindMessage(kVideoRemind, ACTION_BEFORE_DOWNLOAD, 0, 0);
                DownloadIndexes({i});
                return;
            }
        return;
    }
    const int answer = ChooseVideoToDownload(*folder);
    // The chooser ran modally: a reload meanwhile may have changed the
    // folder its answer points into.
    if (answer < 0 || kind->CurrentFolder() != folder)
        return;
    const auto count = folder->m_Rows.size();
    ShowRemindMessage(kVideoRemind, ACTION_BEFORE_DOWNLOAD, 0, 0);
    if (static_cast<std::size_t>(answer) == count) {
        std::vector<std::size_t> all(count);
        for (std::size_t i = 0; i < count; ++i)
            all[i] = i;
        DownloadIndexes(all, true);
    } else {
        DownloadIndexes({static_cast<std::size_t>(answer)});
    }
}

void CVideoMgrViewBase::OnWriteEmptyItem()
{
    mediashelf::AutoSyncLock lock = HoldSyncLock();
    if (!lock || m_nCurKind == 0 || !g_pQueue)
        return;
    const bool counted = VideoKindHas(m_nCurKind, vidfun::kEmptyNeedsSize);
    if (counted) {
        VIDEO_CAP_INFO info{};
        if (g_cap.GetVideoCap(m_nCurKind, &info) < 0 || info.nWidth == 0 || info.nHeight == 0)
            return;
    }
    auto record = EmptyItemRequest(m_nCurKind, GetSafeHwnd());
    JobList jobs;
    jobs.push_back(mediashelf::ownRecord(record.release()));
    if (counted)
        PendingUploads() = 1;
    RunTransfer(&jobs, 2, true, 0, 0);
    if (counted)
        PendingUploads() = -1;
}
