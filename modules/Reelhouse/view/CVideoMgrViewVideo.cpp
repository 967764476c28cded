/*
 * Runs the grid of playlist, folder and provider tiles, the search over node records, and the
 * import, cover and rename commands. Selections and node changes arrive as ops at OnUpdateOpVideo,
 * which handles add, delete and rename itself and passes selections on to the base class before it
 * fills the grid. Covers are made on a worker: filling the grid queues a job for each playlist,
 * and the reply, posted back to the window, finds its tile by node id and repaints it. m_nViewMode
 * decides whether the grid or the inherited lists answer, m_pGridNode is the node whose children
 * are tiled, and the search fields remember what to go back to. The handlers take the sync lock
 * first and do nothing without it.
 */
#include "modules/Reelhouse/view/CVideoMgrViewVideo.h"
#include "modules/MediaShelf/view/MediaViewMessages.h"
#include "reelhouse_ids.h"

#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/ResourceImages.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Locale.h"
#include "compat/win/Messages.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/MediaShelf/dialogs/NameDialogs.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/view/AlbumCover.h"
#include "modules/MediaShelf/view/NodeGrid.h"
#include "modules/Reelhouse/CVideoFunDLLInfo.h"
#include "modules/Reelhouse/VideoState.h"
#include "modules/Reelhouse/store/VideoFiles.h"
#include "modules/Reelhouse/view/CVideoWebWnd.h"
#include "sdk/ModuleMessages.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>

namespace fs = std::filesystem;
using namespace reelhouse;
using mediashelf::FromPath;
using mediashelf::ToPath;

namespace {

// A plain tile: a playlist (a film frame) or a folder, on its ground (none:
// white).
QImage plainGridTile(bool folder, const QImage& ground = {})
{
    constexpr int kCell = CVideoMgrViewVideo::kGridCell;
    // Without a ground the tile is built blank; with one, the picture is converted because
    // QPainter cannot paint on an indexed image, and its size is kept as it is.
    QImage tile = ground.isNull() ? mediashelf::MakeCoverTile({}, kCell, kCell, CVideoMgrViewVideo::kTileBand)
                                  : ground.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x8a, 0x96, 0xa3));
    if (folder) {
        painter.setBrush(QColor(0xf2, 0xd4, 0x8c));
        painter.drawRoundedRect(QRect(24, 38, 40, 16), 3, 3);
        painter.drawRoundedRect(QRect(24, 46, 84, 58), 4, 4);
    } else {
        painter.setBrush(QColor(0x3a, 0x42, 0x4c));
        // The film body spans y 42 to kCell - 34, so the two rows of 6 pixel holes below, at 46
        // and kCell - 44, each sit 4 pixels inside its edge.
        painter.drawRoundedRect(QRect(24, 42, kCell - 48, kCell - 76), 4, 4);
        painter.setBrush(QColor(0xdd, 0xe4, 0xec));
        for (int x = 30; x < kCell - 30; x += 14) {
            painter.drawRect(QRect(x, 46, 8, 6));
            painter.drawRect(QRect(x, kCell - 44, 8, 6));
        }
    }
    return tile;
}

// The skin's picture of id (magenta keyed out when asked); null without a
// skin.
QImage skinPicture(UINT id, bool keyed = false)
{
    // A null picture is a normal answer here: plainGridTile then falls back to its blank ground,
    // and OnCoverReadyMsg leaves out the overlay.
    return g_hSkinInstance ? compat::ui::loadModuleBitmap(g_hSkinInstance, id, keyed).toImage() : QImage();
}

// A plain tile as the grid shows it chosen: on the skin's chosen ground.
QImage chosenGridTile(UINT id, bool folder)
{
    return plainGridTile(folder, skinPicture(id));
}

// On the worker, from texts alone: the cover of the playlist in folder whose
// cover page says cover (a name in the folder, or a full path): its cached
// cover while current, else the video's thumbnail; else the first video that
// gives a frame.
QImage prepareVideoCover(mediashelf::ThumbnailJob& job, const std::u16string& filter)
{
    // Built once, on the first call, and shared by the later ones; the function captures nothing,
    // so it holds no state of a view.
    static const mediashelf::CoverSource videos{CVideoMgrViewVideo::kCoverMarker,
        [](const std::u16string& folder, const std::u16string& name, const std::u16string& source, int) {
            // With an error code the file check does not throw: a missing or unreachable video
            // counts as one that gives no picture.
            std::error_code ec;
            if (!fs::is_regular_file(ToPath(source), ec))
                return QImage();
            return CVideoMgrViewPhoto::EntryThumbnail(folder, name, source);
        }};
    mediashelf::CoverChoice choice
        = mediashelf::PrepareNodeCover(job.folder, job.name, filter, CVideoMgrViewVideo::kCoverBox, videos);
    // These two fields travel back with the job: OnCoverReadyMsg compares used with the node's
    // cover text, and fromCache tells it that the cover need not be saved again.
    job.used = std::move(choice.used);
    job.fromCache = choice.fromCache;
    return choice.image;
}

} // namespace

// Both set-cover ids, the list's and the menu's, lead to OnSetCover, so the two commands cannot
// drift apart.
BEGIN_MESSAGE_MAP(CVideoMgrViewVideo, CVideoMgrViewEdit)
ON_MESSAGE(modmsg::WM_UPDATE_OP, &CVideoMgrViewVideo::OnUpdateOpVideo)
ON_MESSAGE(WM_CXLIST_DBLCLK, &CVideoMgrViewVideo::OnGridDblClk)
ON_MESSAGE(modmsg::WM_SEARCH, &CVideoMgrViewVideo::OnSearchMsg)
ON_MESSAGE(mediashelf::WM_COVER_READY, &CVideoMgrViewVideo::OnCoverReadyMsg)
ON_MESSAGE(modmsg::WM_QUERY_CMD_UI, &CVideoMgrViewVideo::OnGridQueryCmdUI)
ON_MESSAGE(CVideoMgrViewVideo::kNetReply, &CVideoMgrViewVideo::OnProviderQueryReply)
ON_MESSAGE(modmsg::WM_CALL_WEB_INSTALL, &CVideoMgrViewVideo::OnWebInstall)
ON_COMMAND(reelhouse::ids::kCmdImport, &CVideoMgrViewVideo::OnImport)
ON_COMMAND(reelhouse::ids::kCmdImportToNode, &CVideoMgrViewVideo::OnImportToNode)
ON_COMMAND(CVideoMgrViewPhoto::kCmdSetCover, &CVideoMgrViewVideo::OnSetCover)
ON_COMMAND(reelhouse::ids::kCmdMenuSetCover, &CVideoMgrViewVideo::OnSetCover)
ON_COMMAND(reelhouse::ids::kCmdSideRename, &CVideoMgrViewVideo::OnRenameNode)
ON_COMMAND(CVideoMgrViewVideo::kCmdOpenTile, &CVideoMgrViewVideo::OnOpenTile)
ON_MESSAGE(mediashelf::WM_RELOAD_VIEW, &CVideoMgrViewVideo::OnReloadView)
ON_MESSAGE(WM_CXLIST_SELCHANGED, &CVideoMgrViewVideo::OnListSelChanged)
ON_NOTIFY_RANGE(CxToolTip::kDisplayCode, reelhouse::ids::kPcList, reelhouse::ids::kHandsetList,
    &CVideoMgrViewVideo::OnToolTipDisplay)
END_MESSAGE_MAP()

CVideoMgrViewVideo::CVideoMgrViewVideo(std::shared_ptr<VideoState> state)
    : CVideoMgrViewEdit(std::move(state))
{ }

CVideoMgrViewVideo::~CVideoMgrViewVideo()
{
    // The worker stops before the grid it paints into goes. A provider query
    // still running ends with the view: its thread posts to a window that is
    // gone, which frees the record. A link's download is cancelled.
    m_linkFetch.reset();
    m_covers.reset();
}

void CVideoMgrViewVideo::DoDataExchange(CDataExchange* pDX)
{
    // Data exchange can run more than once in a window's life, so the grid is subclassed only
    // while it has no widget yet.
    CVideoMgrViewEdit::DoDataExchange(pDX);
    if (!m_grid.widget())
        m_grid.SubclassDlgItem(reelhouse::ids::kGrid, this);
    DDX_Control(pDX, reelhouse::ids::kWebHost, m_webHost);
}

void CVideoMgrViewVideo::OnInitialUpdate()
{
    CVideoMgrViewEdit::OnInitialUpdate();
    // LVS_ICON is zero, so clearing the type bits is what puts the list into icon view.
    m_grid.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
    m_grid.SetBkColor(0xFFFFFF);
    m_grid.SetTextBkColor(0xFFFFFF);
    m_grid.SetTextColor(0x303030);
    m_grid.SetIconSpacing(kGridCell + 20, kGridCell + 40);
    m_tileOverlay = skinPicture(kTileOverlay, true);
    // The filter is copied into the worker's function, so the worker does not read the shared
    // state while the UI thread may be changing it.
    const std::u16string filter = State().videoFilter;
    // The loader needs the window's handle to post its replies to, so it is made here and not in
    // the constructor; code that can run earlier tests m_covers for null.
    m_covers = std::make_unique<mediashelf::ThumbnailLoader>(GetSafeHwnd(), mediashelf::WM_COVER_READY,
        [filter](mediashelf::ThumbnailJob& job) { return prepareVideoCover(job, filter); });
    // The lists' tips are asked of the view each time one would show.
    m_toolTip.Create(this);
    m_toolTip.SetStyles(kTipStyles);
    m_toolTip.SetDirection(kTipDirection);
    m_toolTip.SetBehaviour(kTipBehaviour);
    m_toolTip.SetDelayTime(kTipDelay);
    for (CWnd* list : std::initializer_list<CWnd*>{&m_grid, &pcList(), &handsetList()})
        m_toolTip.AddTool(list, u"");
    m_toolTip.SetNotify(TRUE);
    StartOnlineContent();
}

void CVideoMgrViewVideo::LayoutControls(int cx, int cy)
{
    // A resize that comes before the window is ready is ignored, the base's layout included.
    if (!m_bWindowReady)
        return;
    // A width short of the view's own is not the view's size: the controls
    // stay where they are.
    RECT client{};
    GetClientRect(&client);
    // Equal widths pass, so Search and ExitSearch can lay out again with the client's own size.
    // With a client 800 wide, a cx of 600 returns here and a cx of 800 goes on.
    if (cx < client.right - client.left)
        return;
    CVideoMgrViewEdit::LayoutControls(cx, cy);
    if (m_nViewMode == kModeLibrary) {
        m_grid.ShowWindow(SW_SHOW);
        m_grid.MoveWindow(0, 0, cx + 1, cy - 3);
        FitTileSpacing();
        // The new size may have pushed the selected strip row or the chosen tile out of sight, so
        // both are scrolled back into view.
        if (const int stripRow = editStrip().GetNextItem(-1, LVNI_SELECTED); stripRow >= 0)
            editStrip().EnsureVisible(stripRow, FALSE);
        // Tiles may have been removed since the row was remembered, so it is checked against the
        // present count.
        if (m_nGridSel >= 0 && m_nGridSel < m_grid.GetItemCount())
            m_grid.EnsureVisible(m_nGridSel, FALSE);
        // In library mode each layout that gets this far moves the keyboard focus to the grid.
        m_grid.SetFocus();
    } else {
        m_grid.ShowWindow(SW_HIDE);
    }
    LayOutWebPage(cx, cy);
}

void CVideoMgrViewVideo::OnWindowReady()
{
    CVideoMgrViewEdit::OnWindowReady();
    VideoState& g = State();
    if (CFunItemInfo* current = g.descriptor ? g.descriptor->GetCurItemInfo() : nullptr)
        ShowGrid(current);
    // The mode becomes library even when no node is current; the grid is then left as it was until
    // a selection fills it.
    m_nViewMode = kModeLibrary;
}

void CVideoMgrViewVideo::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView)
{
    // The row count serves as the sign that the list changed while the view was inactive; an
    // unchanged count skips the sort.
    if (activate && pcList().GetItemCount() != m_nKeptRows)
        ReSortPcList();
    CFormView::OnActivateView(activate, activateView, deactiveView);
}

bool CVideoMgrViewVideo::coversPending() const
{
    // False as well before the loader exists, as nothing can be waiting then.
    return m_covers && !m_covers->Idle();
}

// Fills the grid anew from node's children. A null node only empties it and clears m_pGridNode,
// which is what the delete op relies on when the grid's own node goes.
void CVideoMgrViewVideo::ShowGrid(CFunItemInfo* node)
{
    m_pGridNode = node;
    // The jobs for the old tiles are stopped before their rows go. A reply already posted does no
    // harm, as OnCoverReadyMsg checks its generation and looks the tile up again.
    if (m_covers)
        m_covers->Stop();
    m_grid.DeleteAllItems();
    m_nGridSel = -1;
    EmptyStrip();
    // No tile is chosen, so nothing is previewed.
    ShowItemPreview(-1);
    if (!node)
        return;
    // The image set starts again with the two plain tiles.
    m_grid.SetIconList(
        plainGridTile(false), chosenGridTile(kChosenPlaylistTile, false), 16, 16, kGridCell, kGridCell + kTileBand, 24);
    // The order of the two icons matters: the playlist tile is image 0 and the folder tile image
    // 1, and AddNodeTile and ForgetCover use these numbers.
    m_grid.AddIcon(plainGridTile(true), chosenGridTile(kChosenFolderTile, true));
    for (CFunItemInfo* child : mediashelf::ChildNodes(*node))
        AddNodeTile(*child);
    FitTileSpacing();
}

void CVideoMgrViewVideo::AddNodeTile(CFunItemInfo& node)
{
    // A provider looks like a playlist but gets no cover job, so it keeps the plain film tile.
    // Nodes of other kinds than these and folders get no tile, which means the grid can have fewer
    // tiles than the node has children.
    const bool playlist = node.m_nKind == mediashelf::kNodeAlbum || node.m_nKind == mediashelf::kNodeSpecial
        || node.m_nKind == CVideoFunDLLInfo::kNodeProvider;
    if (!playlist && node.m_nKind != mediashelf::kNodeFolder)
        return;
    const int row = m_grid.InsertItem(m_grid.GetItemCount(), node.m_strName, playlist ? 0 : 1);
    // The tile carries its node's id, not its row or a pointer: rows shift when a tile is deleted,
    // and later steps look the row up by this id.
    m_grid.SetItemData(row, node.m_dwUniqueID);
    if (node.m_nKind == mediashelf::kNodeAlbum || node.m_nKind == mediashelf::kNodeSpecial)
        QueueCover(row, node);
}

void CVideoMgrViewVideo::QueueCover(int row, CFunItemInfo& node)
{
    // The job is put together here on the UI thread, so the worker needs neither the node nor the
    // state. Before the loader exists nothing is queued and the plain tile stays.
    if (m_covers)
        m_covers->Append({mediashelf::CoverJob(State().layout, State().latest, node, row)});
}

CFunItemInfo* CVideoMgrViewVideo::TileNode(int row) const
{
    // Callers pass on whatever a row lookup gave, -1 included, and test the result for null.
    return mediashelf::GridTileNode(m_grid, m_pGridNode, row);
}

void CVideoMgrViewVideo::RemoveNodeTile(const CFunItemInfo& node)
{
    // A node need not have a tile, as its kind may get none, so a failed lookup is not an error.
    if (const int row = mediashelf::GridRowOf(m_grid, node.m_dwUniqueID); row >= 0)
        m_grid.DeleteItem(row);
}

LRESULT CVideoMgrViewVideo::OnCoverReadyMsg(WPARAM, LPARAM lParam)
{
    // The record is adopted before any check, so the early returns below release it too.
    auto record = compat::adoptPosted<mediashelf::ThumbnailReady>(lParam);
    const auto lock = HoldSyncLock();
    // A reply of another generation belongs to a grid filling that has been given up.
    if (!lock || !record || !m_covers || record->generation != m_covers->Generation())
        return 0;
    // The tile of that node, if the node and its tile are still there.
    const int row = mediashelf::GridRowOf(m_grid, record->job.key);
    CFunItemInfo* node = TileNode(row);
    if (!node)
        return 0;
    const std::u16string old
        = node->m_strText.IsEmpty() ? std::u16string() : static_cast<const char16_t*>(node->m_strText);
    // Recently Added keeps no cover page: it always shows its newest video.
    if (node->m_nKind != mediashelf::kNodeSpecial && record->job.used != old) {
        // The worker may have used another video than the cover page names. If the page says a.mp4
        // but that file is gone and b.mp4 gave the frame, b.mp4 becomes the node's cover and is
        // written to the page; an unchanged name writes nothing.
        node->m_strText = record->job.used.c_str();
        mediashelf::WriteCoverPage(State().layout, *node);
    }
    if (row == 0)
        FollowGridSelection(false);
    const std::u16string folder = record->job.folder;
    if (record->image.isNull()) {
        // With no picture to show, a cover cached earlier is out of date and goes; the tile keeps
        // the image it has.
        mediashelf::DeleteCoverCache(folder, kCoverMarker);
        return 0;
    }
    // Recently Added follows its newest video, which may be older than a
    // cover cached for the one before: it is made from the thumbnail.
    if (node->m_nKind != mediashelf::kNodeSpecial && !record->job.fromCache)
        mediashelf::SaveCoverCache(folder, kCoverMarker, record->image);
    QImage tile = mediashelf::MakeCoverTile(record->image, kGridCell, kGridCell, kTileBand);
    // The temporary painter ends with its statement, so nothing is painting on the tile any more
    // when it is handed to the grid.
    if (!m_tileOverlay.isNull())
        QPainter(&tile).drawImage(0, kTileBand, m_tileOverlay);
    mediashelf::SetGridTile(m_grid, row, tile, kPlainTiles);
    return 0;
}

// Takes back the node's chosen cover and lets the worker find one again. The text, the page and
// the cached picture must all be cleared before the job is queued, or the worker could come back
// with the old cover.
void CVideoMgrViewVideo::ForgetCover(CFunItemInfo& node)
{
    node.m_strText = u"";
    mediashelf::WriteCoverPage(State().layout, node);
    mediashelf::DeleteCoverCache(mediashelf::GetNodeDataPath(State().layout, &node), kCoverMarker);
    // The parent is tested for null first: with no grid node, a node without a parent would
    // otherwise seem to belong to the grid.
    const int row
        = node.m_pParent && node.m_pParent == m_pGridNode ? mediashelf::GridRowOf(m_grid, node.m_dwUniqueID) : -1;
    if (row >= 0) {
        // Image 0 is the plain playlist tile, shown until the new cover arrives.
        m_grid.SetItem(row, 0, LVIF_IMAGE, nullptr, 0, 0, 0, 0);
        QueueCover(row, node);
    }
}

void CVideoMgrViewVideo::SelectNode(CFunItemInfo* node)
{
    // The sidebar selects the node, and so opens it here.
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(modmsg::WM_SELECT_TREE_ITEM, 1, reinterpret_cast<LPARAM>(node));
    else
        SendMessage(modmsg::WM_UPDATE_OP, kOpSelect, reinterpret_cast<LPARAM>(node));
}

LRESULT CVideoMgrViewVideo::OnGridDblClk(WPARAM wParam, LPARAM lParam)
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return 0;
    if (m_nViewMode == kModeOnline)
        return 0;
    // In the other modes the double click belongs to the inherited lists.
    if (m_nViewMode != kModeLibrary)
        return OnPcDblClk(wParam, lParam);
    // Only the grid's own double click opens a tile: the hidden lists stay
    // shut.
    const auto grid = static_cast<LPARAM>(reinterpret_cast<std::uintptr_t>(m_grid.GetSafeHwnd()));
    if (lParam == grid && m_grid.GetItemCount() > 0 && m_grid.GetNextItem(-1, LVNI_SELECTED) >= 0)
        SendMessage(modmsg::WM_UPDATE_OP, kOpOpenTile, kModeVideos);
    return 0;
}

void CVideoMgrViewVideo::OnOpenTile()
{
    // OnGridDblClk takes this lock again while it is held here, and so do other handlers that call
    // each other, so HoldSyncLock has to succeed for a thread that already holds it.
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    // Outside the grid the id is the picture edit, which the module never
    // enters.
    if (m_nViewMode == kModeLibrary)
        OnGridDblClk(0, static_cast<LPARAM>(reinterpret_cast<std::uintptr_t>(m_grid.GetSafeHwnd())));
}

mediashelf::NodeQuestions CVideoMgrViewVideo::Questions()
{
    return mediashelf::NodeQuestionsFor(this, 9024, 9269, kHintVideo);
}

LRESULT CVideoMgrViewVideo::OnUpdateOpVideo(WPARAM op, LPARAM param)
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return 0;
    // Only a node pointer for the ops that carry one. OnGridDblClk sends kOpOpenTile with a mode
    // number, so node must not be used in that case.
    auto* node = reinterpret_cast<CFunItemInfo*>(param);
    VideoState& g = State();
    // A case that returns ends the op here. Select, ops not listed, and opening a tile without a
    // grid node break out and go on to OnUpdateOpEdit.
    switch (static_cast<int>(op)) {
    case kOpSelect:
        // A selection ends the search by dropping its state and does not call ExitSearch, which
        // would first bring back the old mode and reload the old node.
        if (node && m_bSearchMode) {
            m_bSearchMode = false;
            m_searchResults.clear();
            m_nSearchSavedMode = -1;
            m_pSearchNode = nullptr;
            if (CWnd* main = AfxGetMainWnd())
                main->SendMessage(modmsg::WM_SET_STATUS_CAPTION, 0, 0);
        }
        break;
    case kOpAdd: {
        if (!node)
            return 0;
        // Answered before AddNode runs, so a directory gets no tile and the store is not saved for
        // it.
        if (node->m_nKind == mediashelf::kNodeDirectory)
            return mediashelf::kAddKeepParent;
        const LRESULT result = mediashelf::AddNode(g.layout, *node, Questions());
        if (result)
            FollowGridSelection(true);
        // Only a child of the node on show gets a tile, placed after the others; elsewhere the new
        // node appears when its parent is next opened.
        if (result && node->m_pParent == m_pGridNode)
            AddNodeTile(*node);
        if (result && g.descriptor)
            g.descriptor->SaveStore();
        return result;
    }
    case kOpDelete: {
        if (!node)
            return 0;
        // Both answers are taken before DeleteNode works on the node, because the steps after it
        // depend on where the node was.
        const bool listed = node == m_pListNode;
        const bool tiled = node->m_pParent == m_pGridNode;
        // The preview and the list let go of the playlist's videos before their folder is deleted.
        if (listed) {
            StopPreview();
            pcList().RemoveAllContent();
        }
        const LRESULT result = mediashelf::DeleteNode(g.layout, *node, g.videoFilter, Questions());
        if (result && tiled)
            RemoveNodeTile(*node);
        // The list's node and folder are cleared so that no later refresh works on a deleted node.
        if (result && listed) {
            m_pListNode = nullptr;
            m_strListFolder.clear();
        }
        if (result && node == m_pGridNode)
            ShowGrid(nullptr);
        if (result && g.descriptor)
            g.descriptor->SaveStore();
        // The delete failed or was refused, so the list emptied above is filled again; m_pListNode
        // is still set, and null means that node.
        if (!result && listed)
            RefreshFileList(nullptr);
        return result;
    }
    case kOpRename: {
        if (!node)
            return 0;
        const LRESULT result = mediashelf::RenameGridNode(g.layout, m_grid, m_pGridNode, *node, Questions());
        if (result && g.descriptor)
            g.descriptor->SaveStore();
        return result;
    }
    case kOpOpenTile:
        // The chosen tile's node, found again among the grid's children.
        if (!m_pGridNode)
            break;
        // With no tile selected the lookup gives null and nothing opens. Otherwise SelectNode
        // comes back to this method with kOpSelect while this op is still running.
        if (CFunItemInfo* tile = TileNode(m_grid.GetNextItem(-1, LVNI_SELECTED)))
            SelectNode(tile);
        return 0;
    default:
        break;
    }
    if (op == kOpSelect && node && node->m_nKind == CVideoFunDLLInfo::kNodeProvider)
        ShowProviderPage(node);
    const LRESULT answer = OnUpdateOpEdit(op, param);
    // The mode is read after the base has handled the selection, so the grid is filled only if the
    // view ends up in library mode.
    if (op == kOpSelect && node && m_nViewMode == kModeLibrary)
        ShowGrid(node);
    // The first grid and the first list are loaded once more when the view
    // has settled, so they take the view's final size.
    bool& first = m_nViewMode == kModeLibrary ? m_bFirstGrid : m_bFirstFolder;
    // Each flag works once, one for the grid and one for the list. The reload is posted, not sent,
    // so it runs after the present selection has finished.
    if (op == kOpSelect && node && (m_nViewMode == kModeLibrary || m_nViewMode == kModeVideos) && first) {
        first = false;
        PostMessage(mediashelf::WM_RELOAD_VIEW, 0, 0);
    }
    return answer;
}

LRESULT CVideoMgrViewVideo::OnSearchMsg(WPARAM, LPARAM text)
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return 0;
    // A null text counts as empty: it ends a search that is on and otherwise does nothing.
    const auto* chars = reinterpret_cast<const char16_t*>(text);
    Search(chars ? chars : u"");
    return 0;
}

void CVideoMgrViewVideo::Search(const std::u16string& typed)
{
    const std::u16string text = mediashelf::TrimName(typed);
    if (m_bSearchMode && text.empty()) {
        ExitSearch();
        return;
    }
    VideoState& g = State();
    if (!g.descriptor || text.empty())
        return;
    // Saved only by the first search, -1 meaning nothing saved. Typing "a" in the grid saves
    // library mode and switches to the list; going on to "ab" keeps the saved mode and node, so
    // ExitSearch still returns to the grid and the search still covers the same node.
    if (m_nSearchSavedMode < 0) {
        m_nSearchSavedMode = m_nViewMode;
        m_pSearchNode = m_nViewMode == kModeLibrary && m_pGridNode ? m_pGridNode : CurrentNode();
    }
    m_bSearchMode = true;
    // Results are gathered apart and taken over only on success; a failed search shows an empty
    // list, not the hits of the one before.
    std::vector<std::u16string> results;
    if (m_pSearchNode
        && mediashelf::SearchNodeRecords(g.layout, *g.descriptor->GetPCItemInfo(), *m_pSearchNode, text, results))
        m_searchResults = std::move(results);
    else
        m_searchResults.clear();
    if (m_nSearchSavedMode == kModeLibrary) {
        // From the grid the list shows the results as My Videos' list.
        m_pListNode = mediashelf::FindNodeByDir(*g.descriptor->GetPCItemInfo(), kMyVideosDir);
        SetStripNode(m_pListNode);
        // On a repeated search the mode is already videos, so m_nPrevViewMode keeps the mode from
        // before the first one.
        if (m_nViewMode != kModeVideos) {
            m_nPrevViewMode = m_nViewMode;
            m_nViewMode = kModeVideos;
        }
        RECT client{};
        GetClientRect(&client);
        LayoutControls(client.right, client.bottom);
    }
    // Comes last, as the fill depends on the search flag, the results and the list node set above.
    RefreshFileList(nullptr);
}

void CVideoMgrViewVideo::ExitSearch()
{
    m_bSearchMode = false;
    m_searchResults.clear();
    // Copied before the reset below, as the rest of the method still needs it.
    const int mode = m_nSearchSavedMode;
    m_nSearchSavedMode = -1;
    m_pSearchNode = nullptr;
    // A saved mode of -1 or the present mode needs no switch and no new layout, only the refill at
    // the end.
    if (mode >= 0 && mode != m_nViewMode) {
        m_nViewMode = mode;
        if (mode == kModeLibrary) {
            // Search had put My Videos in as the list's node; back in the grid no list is shown,
            // so it is dropped.
            m_pListNode = nullptr;
            SetStripNode(nullptr);
        }
        RECT client{};
        GetClientRect(&client);
        LayoutControls(client.right, client.bottom);
    }
    if (m_nViewMode == kModeLibrary)
        ShowGrid(m_pGridNode);
    else if (m_nViewMode == kModeVideos)
        RefreshFileList(m_pListNode);
}

void CVideoMgrViewVideo::DeleteSelectedFiles()
{
    // The base deletes first, so the count below is what is left. An empty list of search results
    // says nothing about the playlist, so the cover is left alone then.
    CVideoMgrViewEdit::DeleteSelectedFiles();
    // The playlist's cover went with its last video.
    if (m_pListNode && !m_bSearchMode && pcList().GetItemCount() == 0 && !m_pListNode->m_strText.IsEmpty())
        ForgetCover(*m_pListNode);
}

void CVideoMgrViewVideo::OnImport()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    VideoState& g = State();
    CFunItemInfo* node = g.descriptor ? g.descriptor->GetCurItemInfo() : nullptr;
    if (!node)
        node = CurrentNode();
    if (!node || !g.descriptor || !g.descriptor->IsPCSideItem(node))
        return;
    // Of the system nodes the root may take an import. The others refuse while a search is on, and
    // Recently Added, the wallpaper folder, and the downloads node with its direct children refuse
    // at any time.
    if (node->m_dwFlags & mediashelf::kNodeSystem) {
        const std::u16string dir
            = node->m_strDir.IsEmpty() ? std::u16string() : static_cast<const char16_t*>(node->m_strDir);
        const bool downloads = node == g.downloadsNode || (node->m_pParent && node->m_pParent == g.downloadsNode);
        if (node->m_nKind != mediashelf::kNodeRoot
            && (m_bSearchMode || node->m_nKind == mediashelf::kNodeSpecial || dir == kWallpaperDir || downloads))
            return;
    }
    // A folder holds playlists and takes no videos itself, so only the root and playlists go on.
    if (node->m_nKind != mediashelf::kNodeRoot && node->m_nKind != mediashelf::kNodeAlbum)
        return;
    // A playlist made for the import goes through the same add op as any other, so it gets its
    // tile and the store is saved.
    CFunItemInfo* target = mediashelf::ImportDestination(g.layout, *g.descriptor, *node,
        [this](CFunItemInfo& made) { return OnUpdateOpVideo(kOpAdd, reinterpret_cast<LPARAM>(&made)); });
    if (!target)
        return;
    // An import may give names the folder has new videos: their tiles are
    // made again afterwards.
    std::vector<std::u16string> before;
    mediashelf::ListFolderFiles(mediashelf::GetNodeDataPath(g.layout, target), g.videoFilter, before, false);
    // Nothing registered means nothing to show: selection, covers and the sidebar's node stay as
    // they were.
    if (ImportIntoNode(*target, {}) == 0)
        return;
    ForgetPopupNode();
    // Only a playlist without a cover of its own is given a new one; a chosen cover survives the
    // import.
    if (target->m_strText.IsEmpty() && target->m_pParent == m_pGridNode)
        ForgetCover(*target);
    // The sidebar opens the node only when it was not selected yet: a list
    // that shows it already takes the new videos here.
    const bool shown = m_nViewMode == kModeVideos && m_pListNode == target;
    // Whether the list showed the target is noted before this call, because the selection can
    // change both the mode and the list's node.
    SelectNode(target);
    if (shown)
        RefreshFileList(target);
    // Only names that were there before the import can have an outdated thumbnail, so the rest are
    // not renewed.
    if (m_nViewMode == kModeVideos && !before.empty())
        RefreshThumbnailsOf(before);
}

void CVideoMgrViewVideo::OnImportToNode()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    VideoState& g = State();
    CFunItemInfo* popup = PopupNode();
    if (!popup || !g.descriptor)
        return;
    CFunItemInfo* before = g.descriptor->GetCurItemInfo();
    // OnImport works on the current node, so the menu's node takes that place for the call. With A
    // current and the menu opened on B, a cancelled import puts A back; if the list has come to
    // show B, B stays current.
    g.descriptor->SetCurItemInfo(popup);
    OnImport();
    // The node the import selected stays current; else the one before.
    if (g.descriptor->GetCurItemInfo() == popup && before && before != popup && m_pListNode != popup)
        g.descriptor->SetCurItemInfo(before);
    ForgetPopupNode();
}

void CVideoMgrViewVideo::OnSetCover()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    // With several rows selected the first one gives the cover.
    const int row = pcList().GetNextItem(-1, LVNI_SELECTED);
    // In a search the rows need not be the list node's own videos, and Recently Added keeps no
    // cover page, so neither can set a cover.
    if (row < 0 || !m_pListNode || m_bSearchMode || m_pListNode->m_nKind == mediashelf::kNodeSpecial)
        return;
    const std::u16string name = pcList().GetItemFileName(row);
    const std::u16string old
        = m_pListNode->m_strText.IsEmpty() ? std::u16string() : static_cast<const char16_t*>(m_pListNode->m_strText);
    if (name == old)
        return;
    m_pListNode->m_strText = name.c_str();
    mediashelf::WriteCoverPage(State().layout, *m_pListNode);
    // The cached picture shows the old choice and has to go before the job is queued.
    mediashelf::DeleteCoverCache(mediashelf::GetNodeDataPath(State().layout, m_pListNode), kCoverMarker);
    // A tile on show keeps its old picture until the reply comes. Without one nothing is queued
    // here, and the cover is made when the grid next shows the playlist.
    if (const int r = mediashelf::GridRowOf(m_grid, m_pListNode->m_dwUniqueID);
        r >= 0 && m_pListNode->m_pParent == m_pGridNode)
        QueueCover(r, *m_pListNode);
}

void CVideoMgrViewVideo::OnRenameNode()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    VideoState& g = State();
    CFunItemInfo* popup = PopupNode();
    if (!popup || !g.descriptor || (popup->m_dwFlags & mediashelf::kNodeSystem))
        return;
    CFunItemInfo* before = g.descriptor->GetCurItemInfo();
    g.descriptor->SetCurItemInfo(popup);
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(modmsg::WM_RENAME_TREE_ITEM, 0, reinterpret_cast<LPARAM>(popup));
    // The former node is put back whatever came of the rename, even when there was none.
    g.descriptor->SetCurItemInfo(before);
    ForgetPopupNode();
}

LRESULT CVideoMgrViewVideo::OnGridQueryCmdUI(WPARAM id, LPARAM param)
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return 0;
    auto* cmdUI = reinterpret_cast<CCmdUI*>(param);
    if (!cmdUI || m_nViewMode != kModeLibrary)
        return OnPcQueryCmdUI(id, param);
    VideoState& g = State();
    CFunItemInfo* node = g.descriptor ? g.descriptor->GetCurItemInfo() : nullptr;
    if (!node)
        node = m_pGridNode;
    const bool pc = node && g.descriptor && g.descriptor->IsPCSideItem(node);
    const int kind = node ? node->m_nKind : -1;
    // The kind is -1 without a node, so the flags are read only when there is one.
    const bool rootOrFolder = kind == mediashelf::kNodeRoot
        || (kind == mediashelf::kNodeFolder && !(node->m_dwFlags & mediashelf::kNodeSystem));
    bool enable = false;
    // An answer for a node command is final, even when it is no; the switch below sees only
    // commands that got none.
    if (const auto nodeCommand = NodeCommandEnabled(static_cast<UINT>(id), node, pc)) {
        enable = *nodeCommand;
    } else {
        switch (static_cast<UINT>(id)) {
        case 920:
        case reelhouse::ids::kCmdAddPlaylist:
            enable = pc && rootOrFolder;
            break;
        case 924:
            enable = pc;
            break;
        case reelhouse::ids::kCmdAddFolder:
            // Unlike playlists, folders can be added at the root only, so this command puts no
            // folder inside another.
            enable = pc && kind == mediashelf::kNodeRoot;
            break;
        case kCmdOpenTile: {
            const int first = editStrip().GetNextItem(-1, LVNI_SELECTED);
            // Exactly one strip row must be selected. With only row 2 selected the second lookup
            // gives -1 and the command is enabled; with rows 2 and 5 it gives 5 and the command is
            // greyed.
            enable = pc && first >= 0 && editStrip().GetNextItem(first, LVNI_SELECTED) < 0;
            break;
        }
        default:
            enable = false;
            break;
        }
    }
    cmdUI->Enable(enable ? TRUE : FALSE);
    return 0;
}
