/*
 * Runs the library side of the album view: a grid of album and folder tiles, and the select, add,
 * delete, rename, search and import requests that change what is shown. ShowAlbumGrid builds the
 * rows and queues a cover job for each album; each result comes back as a message and finds its
 * row again by node id. Opening a tile or finishing an import goes through the main window's
 * sidebar when there is one, and OnUpdateOpAlbum handles the select operation. The paths share
 * m_nViewMode, m_pGridNode, m_pListNode and the search fields. The cover loader exists only from
 * OnInitialUpdate on, so its users test it for null.
 */
#include "modules/Pictora/view/CAlbumViewAlbum.h"
#include "modules/MediaShelf/view/MediaViewMessages.h"
#include "pictora_ids.h"

#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/CursorService.h"
#include "compat/ui/ResourceImages.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/MediaShelf/dialogs/NameDialogs.h"
#include "modules/MediaShelf/store/NodeOps.h"
#include "modules/MediaShelf/store/ThumbnailCache.h"
#include "modules/MediaShelf/view/AlbumCover.h"
#include "modules/MediaShelf/view/NodeGrid.h"
#include "modules/Pictora/AlbumState.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "sdk/ModuleMessages.h"

#include <QPainter>

#include <ctime>
#include <utility>

using namespace pictora;

// Messages without an entry here go on to the map of CAlbumViewEdit. WM_UPDATE_OP is taken here
// first, and OnUpdateOpAlbum calls the inherited OnUpdateOp itself for what it does not finish.
BEGIN_MESSAGE_MAP(CAlbumViewAlbum, CAlbumViewEdit)
ON_MESSAGE(modmsg::WM_UPDATE_OP, &CAlbumViewAlbum::OnUpdateOpAlbum)
ON_MESSAGE(modmsg::WM_SEARCH, &CAlbumViewAlbum::OnSearchMsg)
ON_MESSAGE(mediashelf::WM_COVER_READY, &CAlbumViewAlbum::OnCoverReadyMsg)
ON_MESSAGE(WM_CXLIST_DBLCLK, &CAlbumViewAlbum::OnGridDblClk)
ON_MESSAGE(WM_CXLIST_SELCHANGED, &CAlbumViewAlbum::OnListSelChangedMsg)
ON_MESSAGE(modmsg::WM_QUERY_CMD_UI, &CAlbumViewAlbum::OnQueryCmdUIAlbum)
ON_MESSAGE(mediashelf::WM_RELOAD_VIEW, &CAlbumViewAlbum::OnReloadView)
ON_COMMAND(pictora::ids::kCmdImport, &CAlbumViewAlbum::OnImportCommand)
ON_COMMAND(pictora::ids::kCmdImportToNode, &CAlbumViewAlbum::OnImportToNode)
ON_COMMAND(pictora::ids::kCmdSideRename, &CAlbumViewAlbum::OnRenameNode)
ON_COMMAND(pictora::ids::kCmdEditMenu, &CAlbumViewAlbum::OnEditCommand)
ON_COMMAND(pictora::ids::kCmdSetCover, &CAlbumViewAlbum::OnSetCover)
ON_COMMAND(pictora::ids::kCmdMenuSetCover, &CAlbumViewAlbum::OnSetCover)
END_MESSAGE_MAP()

namespace {

// The plain tiles: an album (a stack of pictures) and a folder, on white or
// on the ground the skin gives a chosen tile.
QImage plainTileGround(const QImage& ground)
{
    // A skin picture is brought to RGB32 before it is painted on. A null one, as when no skin is
    // loaded, falls through to an empty cover tile, so callers need no check of their own.
    if (!ground.isNull())
        return ground.convertToFormat(QImage::Format_RGB32);
    return mediashelf::MakeCoverTile(
        {}, CAlbumViewAlbum::kTileWidth, CAlbumViewAlbum::kTileHeight, CAlbumViewAlbum::kTileBand);
}

QImage plainAlbumTile(const QImage& ground = {})
{
    QImage tile = plainTileGround(ground);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    // The back sheet is drawn first, 8 pixels right and up, so the front one overlaps it. The blue
    // picture area is the sheet less 6 pixels on each side: 72 by 56 becomes 60 by 44, starting at
    // (36, 46).
    const QRect body(30, 40, 72, 56);
    painter.setPen(QColor(0x90, 0x90, 0x90));
    painter.setBrush(QColor(0xE8, 0xE8, 0xE8));
    painter.drawRect(body.translated(8, -8));
    painter.setBrush(QColor(0xF4, 0xF4, 0xF4));
    painter.drawRect(body);
    painter.setBrush(QColor(0xA8, 0xC8, 0xE8));
    painter.drawRect(body.adjusted(6, 6, -6, -6));
    return tile;
}

QImage folderTile(const QImage& ground = {})
{
    QImage tile = plainTileGround(ground);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0xB0, 0x88, 0x30));
    painter.setBrush(QColor(0xF2, 0xC8, 0x5A));
    // The tab comes before the body, which covers its lower half: the tab spans 38 to 54 and the
    // body starts at 46, so 8 pixels of tab stay visible.
    painter.drawRoundedRect(QRect(24, 38, 40, 16), 3, 3);
    painter.drawRoundedRect(QRect(24, 46, 84, 58), 4, 4);
    return tile;
}

QImage albumSkinPicture(UINT id, bool keyed = false)
{
    // Gives a null image without a skin. The plain tiles then use the white ground, and
    // OnCoverReadyMsg leaves out the frame.
    return g_hSkinInstance ? compat::ui::loadModuleBitmap(g_hSkinInstance, id, keyed).toImage() : QImage();
}

} // namespace

CAlbumViewAlbum::CAlbumViewAlbum(std::shared_ptr<AlbumState> state)
    : CAlbumViewEdit(std::move(state), pictora::ids::kFormId)
{ }

CAlbumViewAlbum::~CAlbumViewAlbum()
{
    // The loader goes here, ahead of the other members and the base class, so it ends while the
    // rest of the view still exists.
    m_covers.reset();
}

void CAlbumViewAlbum::DoDataExchange(CDataExchange* pDX)
{
    CAlbumViewEdit::DoDataExchange(pDX);
    // Data exchange can run more than once, but the grid control may be attached only once.
    if (!m_grid.widget())
        m_grid.SubclassDlgItem(pictora::ids::kGrid, this);
}

void CAlbumViewAlbum::OnInitialUpdate()
{
    CAlbumViewEdit::OnInitialUpdate();
    m_grid.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
    m_grid.SetBkColor(0xFFFFFF);
    m_grid.SetTextBkColor(0xFFFFFF);
    m_grid.SetTextColor(0x303030);
    // The starting spacing is 152 by 172. LayoutControls changes it to 172 by 165 once the grid
    // has rows and the view is wide enough.
    m_grid.SetIconSpacing(kTileWidth + 20, kTileHeight + 40);
    m_tileOverlay = albumSkinPicture(kTileOverlay, true);
    SkinListScrollBars(m_grid);
    // Copied here and captured by value, so the job function never reads State() from the worker.
    // A later change of imageFilter does not reach this loader.
    const std::u16string filter = State().imageFilter;
    // The worker sees only texts: the album's folder and its cover page.
    m_covers = std::make_unique<mediashelf::ThumbnailLoader>(
        GetSafeHwnd(), mediashelf::WM_COVER_READY, [filter](mediashelf::ThumbnailJob& job) {
            // The chosen page and its origin travel back in the job; OnCoverReadyMsg needs them to
            // decide whether to rewrite the cover page and whether to save the thumbnail.
            mediashelf::CoverChoice choice = mediashelf::PrepareAlbumCover(job.folder, job.name, filter, kCoverBox);
            job.used = choice.used;
            job.fromCache = choice.fromCache;
            return choice.image;
        });
}

void CAlbumViewAlbum::OnWindowReady()
{
    CAlbumViewEdit::OnWindowReady();
    // Without a current node the grid starts from the PC node. In the other modes it stays
    // unfilled here.
    if (State().descriptor && m_nViewMode == kModeLibrary)
        ShowAlbumGrid(CurrentNode() ? CurrentNode() : State().descriptor->GetPCItemInfo());
}

void CAlbumViewAlbum::LayoutControls(int cx, int cy)
{
    // Before the window is ready only the base class lays out its controls.
    if (m_bWindowReady) {
        const bool library = m_nViewMode == kModeLibrary;
        ShowTileList(m_grid, this, library);
        if (library) {
            // The strip keeps a fixed height at the bottom. With cy = 600 the grid ends at 466 and
            // the strip runs from 469 to 601, leaving a gap of 3 pixels and reaching 1 past the
            // edge.
            m_grid.MoveWindow(0, 0, cx + 1, cy - 134);
            if (strip().list().widget()) {
                ShowTileList(strip().list(), this, true);
                strip().list().MoveWindow(0, cy - 131, cx, 132);
                strip().StartThumbnails();
                strip().FitSpacing();
                if (const auto rows = strip().SelectedRows(); !rows.empty())
                    strip().list().EnsureVisible(rows.front(), FALSE);
            }
            if (m_nGridSel >= 0 && m_nGridSel < m_grid.GetItemCount())
                m_grid.EnsureVisible(m_nGridSel, FALSE);
            // Widened once, when there is room for a tile.
            if (!m_bGridSpacingFitted && m_grid.GetItemCount() > 0 && cx / (kTileWidth + 17) >= 1) {
                // The test needs cx of at least 149, since 132 + 17 must fit once. The flag keeps
                // later resizes from setting the spacing again.
                m_bGridSpacingFitted = true;
                m_grid.SetIconSpacing(kTileWidth + 40, kTileHeight + 33);
            }
        }
    }
    CAlbumViewEdit::LayoutControls(cx, cy);
}

bool CAlbumViewAlbum::coversPending() const
{
    return m_covers && !m_covers->Idle();
}

// Rebuilds the grid for node. Null is allowed: it empties the grid, leaves no grid node and
// returns false.
bool CAlbumViewAlbum::ShowAlbumGrid(CFunItemInfo* node)
{
    m_pGridNode = node;
    m_nGridSel = -1;
    // Old jobs are stopped before their rows go. A result already posted still meets the
    // generation and id checks in OnCoverReadyMsg.
    if (m_covers)
        m_covers->Stop();
    m_grid.DeleteAllItems();
    if (!node)
        return false;
    // The image set starts again with the two plain tiles, each with its
    // look when chosen.
    m_grid.SetIconList(plainAlbumTile(), plainAlbumTile(albumSkinPicture(kChosenAlbumTile)), 16, 16, kTileWidth,
        kTileHeight + kTileBand, 24);
    // The order matters: AddNodeTile uses image 0 for albums and image 1 for folders.
    m_grid.AddIcon(folderTile(), folderTile(albumSkinPicture(kChosenFolderTile)));
    for (CFunItemInfo* child : mediashelf::ChildNodes(*node))
        AddNodeTile(*child);
    return true;
}

void CAlbumViewAlbum::AddNodeTile(CFunItemInfo& node)
{
    // Special nodes count as albums and get a cover. Kinds other than these and folders get no
    // tile at all.
    const bool albumTile = node.m_nKind == mediashelf::kNodeAlbum || node.m_nKind == mediashelf::kNodeSpecial;
    if (!albumTile && node.m_nKind != mediashelf::kNodeFolder)
        return;
    const int row = m_grid.InsertItem(m_grid.GetItemCount(), node.m_strName, albumTile ? 0 : 1);
    // The id ties a row to its node. Row numbers shift when a tile is deleted, so later lookups go
    // by this value.
    m_grid.SetItemData(row, node.m_dwUniqueID);
    if (albumTile)
        QueueCover(row, node);
}

void CAlbumViewAlbum::QueueCover(int row, CFunItemInfo& node)
{
    // The job is built here on the UI thread from the node, so the worker need not touch the node
    // itself. Its result is matched by key, not by this row.
    if (m_covers)
        m_covers->Append({mediashelf::CoverJob(State().layout, State().latest, node, row)});
}

CFunItemInfo* CAlbumViewAlbum::TileNode(int row) const
{
    return mediashelf::GridTileNode(m_grid, m_pGridNode, row);
}

void CAlbumViewAlbum::RemoveNodeTile(const CFunItemInfo& node)
{
    // A node without a tile gives a negative row, and nothing is removed.
    if (const int row = mediashelf::GridRowOf(m_grid, node.m_dwUniqueID); row >= 0)
        m_grid.DeleteItem(row);
}

LRESULT CAlbumViewAlbum::OnCoverReadyMsg(WPARAM, LPARAM lParam)
{
    auto record = compat::adoptPosted<mediashelf::ThumbnailReady>(lParam);
    // A record from an earlier generation belongs to jobs that no longer count and must not alter
    // the present grid.
    if (!record || !m_covers || record->generation != m_covers->Generation())
        return 0;
    // The tile of that node, if the node and its tile are still there.
    const int row = mediashelf::GridRowOf(m_grid, record->job.key);
    // The row may be negative if the tile has gone; the null test on the node covers that case as
    // well as a vanished node.
    CFunItemInfo* node = TileNode(row);
    if (!node)
        return 0;
    // The node's text holds its stored cover page. It is kept for comparison, so the page is
    // written only on a change.
    const std::u16string old
        = node->m_strText.IsEmpty() ? std::u16string() : static_cast<const char16_t*>(node->m_strText);
    if (record->image.isNull()) {
        // No picture decodes: the cover is forgotten and the plain tile stays.
        if (!old.empty()) {
            node->m_strText = u"";
            mediashelf::WriteCoverPage(State().layout, *node);
        }
        return 0;
    }
    // The worker may have settled on another picture than the stored one. With "a.jpg" stored and
    // "b.jpg" used, the node and its cover page both change; with equal names nothing is written.
    if (record->job.used != old) {
        node->m_strText = record->job.used.c_str();
        mediashelf::WriteCoverPage(State().layout, *node);
    }
    // An image that came from the cache is not saved to it again.
    if (!record->job.fromCache)
        mediashelf::SaveThumbnail(record->job.folder, record->image, 0, 0);
    // The frame below starts under the 8 pixel band and ends at 140, the tile height given to
    // SetIconList. Its temporary painter ends with that statement, before the tile is handed to
    // the grid.
    QImage tile = mediashelf::MakeCoverTile(record->image, kTileWidth, kTileHeight, kTileBand);
    // The skin's frame over the cover, keyed where the cover shows.
    if (!m_tileOverlay.isNull())
        QPainter(&tile).drawImage(QRect(0, kTileBand, kTileWidth, kTileHeight), m_tileOverlay);
    mediashelf::SetGridTile(m_grid, row, tile, 2);
    return 0;
}

void CAlbumViewAlbum::OnSetCover()
{
    const auto rows = SelectedPhotoRows();
    CFunItemInfo* node = CurrentNode();
    // Recently Added always shows its newest picture; a search's results
    // belong to no one album.
    if (m_nViewMode != kModePhotos || m_bSearchMode || rows.size() != 1 || !node
        || node->m_nKind == mediashelf::kNodeSpecial || !RowSource(rows.front()).exists)
        return;
    // The cover is set on the node first, because QueueCover builds its job from the node. If
    // setting fails, the tiles keep their old cover.
    if (!mediashelf::SetAlbumCover(State().layout, *node, photoList().GetItemFileName(rows.front())))
        return;
    // A tile of the grid that shows the album takes the new cover.
    for (int row = 0; row < m_grid.GetItemCount(); ++row)
        if (static_cast<DWORD>(m_grid.GetItemData(row)) == node->m_dwUniqueID)
            QueueCover(row, *node);
}

LRESULT CAlbumViewAlbum::OnGridDblClk(WPARAM wParam, LPARAM lParam)
{
    // The strip sends the same message as the grid and is told apart by its window handle in
    // lParam. The test for zero keeps a strip without a window from matching a message that
    // carries no handle.
    if (lParam != 0 && lParam == static_cast<LPARAM>(reinterpret_cast<std::uintptr_t>(strip().list().m_hWnd))) {
        if (m_nViewMode == kModeLibrary)
            EditStripPhoto();
        return 0;
    }
    if (m_nViewMode != kModeLibrary)
        return OnPhotoDblClk(wParam, lParam);
    const int row = m_grid.GetNextItem(-1, LVNI_SELECTED);
    CFunItemInfo* node = TileNode(row);
    if (!node)
        return 0;
    // The sidebar selects the node, and so opens it here.
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(modmsg::WM_SELECT_TREE_ITEM, 1, reinterpret_cast<LPARAM>(node));
    else
        SendMessage(modmsg::WM_UPDATE_OP, kOpSelect, reinterpret_cast<LPARAM>(node));
    return 0;
}

mediashelf::NodeQuestions CAlbumViewAlbum::Questions()
{
    return mediashelf::NodeQuestionsFor(this, 1028, 1269, kHintPhoto);
}

// Add, delete and rename are finished inside the switch and return their own result. Select, and
// operations not known here, go on to the inherited OnUpdateOp, with the view mode compared before
// and after.
LRESULT CAlbumViewAlbum::OnUpdateOpAlbum(WPARAM op, LPARAM param)
{
    auto* node = reinterpret_cast<CFunItemInfo*>(param);
    AlbumState& g = State();
    CFunItemInfo* stripNode = nullptr;
    switch (static_cast<int>(op)) {
    case kOpSelect:
        if (!node)
            break;
        // Choosing a node drops the search without calling ExitSearch, which would bring back the
        // saved mode and reload the old list just before the new node replaces them.
        if (m_bSearchMode) {
            m_bSearchMode = false;
            m_searchResults.clear();
            m_nSearchSavedMode = -1;
            m_pSearchNode = nullptr;
            if (CWnd* main = AfxGetMainWnd())
                main->SendMessage(modmsg::WM_SET_STATUS_CAPTION, 0, 0);
        }
        if (node->m_nKind == mediashelf::kNodeAlbum || node->m_nKind == mediashelf::kNodeSpecial) {
            StopLoading();
            LoadPhotoList(node);
            // Filled once the mode has changed: hidden, it makes no thumbnails.
            stripNode = node;
            // True only for the first album this view opens. The reload is posted rather than
            // sent, so it runs after this operation has finished and the mode is settled.
            if (std::exchange(m_bFirstAlbum, false))
                PostMessage(mediashelf::WM_RELOAD_VIEW);
        } else if (node->m_nKind != mediashelf::kNodeDirectory) {
            StopLoading();
            // No album is open any more, so later comparisons with the list's node must not match
            // the previous one.
            m_pListNode = nullptr;
            // The strip shows the chosen tile's photos: none is chosen yet,
            // and the last album's must not show here nor take files.
            strip().Forget(strip().node());
            strip().Clear();
            ShowAlbumGrid(node);
            FillEditStrip(nullptr);
            if (std::exchange(m_bFirstFolder, false))
                PostMessage(mediashelf::WM_RELOAD_VIEW);
        }
        break;
    case kOpAdd: {
        if (!node)
            return 0;
        if (node->m_nKind == mediashelf::kNodeDirectory)
            return mediashelf::kAddKeepParent;
        // A zero result means nothing was added: no tile and no save. Delete and rename follow the
        // same rule. A new node gets a tile only when its parent is the node the grid shows.
        const LRESULT result = mediashelf::AddNode(g.layout, *node, Questions());
        if (result && node->m_pParent == m_pGridNode)
            AddNodeTile(*node);
        if (result && g.descriptor)
            g.descriptor->SaveStore();
        return result;
    }
    case kOpDelete: {
        if (!node)
            return 0;
        // Loading from the open album must end before the node is deleted.
        if (node == m_pListNode)
            StopLoading();
        strip().Forget(node);
        // Noted before DeleteNode, which changes the tree this test relies on.
        const bool tiled = node->m_pParent == m_pGridNode;
        const LRESULT result = mediashelf::DeleteNode(g.layout, *node, g.imageFilter, Questions());
        if (result && tiled)
            RemoveNodeTile(*node);
        if (result && node == m_pListNode)
            m_pListNode = nullptr;
        if (result && g.descriptor)
            g.descriptor->SaveStore();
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
    default:
        break;
    }
    // OnUpdateOp may change the mode, so the old one is kept to spot a move into or out of
    // editing. Going from library to edit calls EnterEdit with the library mode; going from edit
    // to photos calls LeaveEdit with the photos mode.
    const int before = m_nViewMode;
    const LRESULT result = OnUpdateOp(op, param);
    if (stripNode)
        FillEditStrip(stripNode);
    if (before != kModeEdit && m_nViewMode == kModeEdit)
        EnterEdit(before);
    else if (before == kModeEdit && m_nViewMode != kModeEdit)
        LeaveEdit(m_nViewMode);
    return result;
}

LRESULT CAlbumViewAlbum::OnReloadView(WPARAM, LPARAM)
{
    const int mode = m_nViewMode;
    if (mode == kModeHandset || mode < kModeLibrary || mode > kModeEdit)
        return 0;
    // What is reread depends on the mode: the library rereads the grid, photos the photo list, and
    // editing both. The strip is filled again in each case.
    if (mode != kModeLibrary)
        StopLoading();
    if (mode != kModePhotos) {
        strip().Clear();
        ShowAlbumGrid(m_pGridNode);
    }
    if (mode != kModeLibrary)
        LoadPhotoList(nullptr);
    FillEditStrip(nullptr);
    return 0;
}

void CAlbumViewAlbum::RefreshRecentCover()
{
    if (m_bSearchMode)
        return;
    // The special album's cover job is built from State().latest, so its tile is queued again to
    // catch up with newer pictures.
    for (int row = 0; row < m_grid.GetItemCount(); ++row)
        if (CFunItemInfo* node = TileNode(row); node && node->m_nKind == mediashelf::kNodeSpecial)
            QueueCover(row, *node);
}

void CAlbumViewAlbum::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView)
{
    // The strip's count is compared with the one noted when the view was left. Leaving with 12
    // rows and returning with 15 sorts both lists again; an equal count skips the work.
    if (activate && strip().list().widget() && strip().list().GetItemCount() != m_nStripCountAway) {
        photoList().ReSortAllItems();
        strip().list().ReSortAllItems();
    } else if (!activate && strip().list().widget()) {
        m_nStripCountAway = strip().list().GetItemCount();
    }
    CAlbumViewEdit::OnActivateView(activate, activateView, deactiveView);
}

LRESULT CAlbumViewAlbum::OnSearchMsg(WPARAM, LPARAM text)
{
    // A null text is taken as an empty one, which ends a running search.
    const auto* chars = reinterpret_cast<const char16_t*>(text);
    Search(chars ? chars : u"");
    return 0;
}

void CAlbumViewAlbum::Search(const std::u16string& typed)
{
    const std::u16string text = mediashelf::TrimName(typed);
    if (m_bSearchMode && text.empty()) {
        ExitSearch();
        return;
    }
    AlbumState& g = State();
    if (!g.descriptor)
        return;
    // Saved only by the first search of a run, while the value is still negative. Searching "sea"
    // from the library and then "seal" keeps the library as the mode to return to, though the view
    // is in photos mode by then.
    if (m_nSearchSavedMode < 0) {
        m_nSearchSavedMode = m_nViewMode;
        m_pSearchNode = CurrentNode();
    }
    m_bSearchMode = true;
    if (m_pSearchNode) {
        std::vector<std::u16string> results;
        // The results are gathered in a local list and moved in only on success, so a failed
        // search leaves the earlier ones in place.
        if (mediashelf::SearchNodeRecords(g.layout, *g.descriptor->GetPCItemInfo(), *m_pSearchNode, text, results))
            m_searchResults = std::move(results);
    }
    // The mode is changed before LayoutControls, which shows or hides the grid by it.
    if (m_nViewMode != kModePhotos) {
        m_nPrevViewMode = m_nViewMode;
        m_nViewMode = kModePhotos;
        RECT client{};
        GetClientRect(&client);
        LayoutControls(client.right, client.bottom);
    }
    LoadPhotoList(nullptr);
    FillEditStrip(nullptr);
}

void CAlbumViewAlbum::ExitSearch()
{
    m_bSearchMode = false;
    m_searchResults.clear();
    // Taken out before the field is reset. A negative value means no mode was saved, and the
    // present one stays.
    const int mode = m_nSearchSavedMode;
    m_nSearchSavedMode = -1;
    m_pSearchNode = nullptr;
    if (mode >= 0 && mode != m_nViewMode) {
        m_nViewMode = mode;
        RECT client{};
        GetClientRect(&client);
        LayoutControls(client.right, client.bottom);
    }
    // The photo list still holds the search results, so the open album is read again.
    if (m_nViewMode == kModePhotos && m_pListNode)
        LoadPhotoList(m_pListNode);
    FillEditStrip(strip().node());
}

void CAlbumViewAlbum::OnImportCommand()
{
    // The lock is a local, held until the import returns. If it cannot be had, the command does
    // nothing.
    const auto lock = HoldSyncLock();
    if (lock)
        OnImport();
}

void CAlbumViewAlbum::OnImportToNode()
{
    const auto lock = HoldSyncLock();
    AlbumState& g = State();
    if (!lock || !m_pContextNode || !g.descriptor)
        return;
    // OnImport works on the current node, so the node whose menu was opened is made current for
    // the call. OnImport clears m_pContextNode only when pictures came in; if it is still set, the
    // import did nothing and the former node is put back.
    CFunItemInfo* kept = g.descriptor->GetCurItemInfo();
    g.descriptor->SetCurItemInfo(m_pContextNode);
    OnImport();
    // A completed import leaves its node current (the sidebar selected it).
    if (m_pContextNode) {
        g.descriptor->SetCurItemInfo(kept);
        m_pContextNode = nullptr;
    }
}

void CAlbumViewAlbum::OnRenameNode()
{
    const auto lock = HoldSyncLock();
    AlbumState& g = State();
    CFunItemInfo* node = m_pContextNode;
    // Cleared ahead of the checks, so a refused rename leaves no node behind for a later menu
    // command.
    m_pContextNode = nullptr;
    if (!lock || !node || !g.descriptor || (node->m_dwFlags & mediashelf::kNodeSystem))
        return;
    // SendMessage returns only after the sidebar has handled the request, so the node is current
    // just for that time.
    CFunItemInfo* kept = g.descriptor->GetCurItemInfo();
    g.descriptor->SetCurItemInfo(node);
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(modmsg::WM_RENAME_TREE_ITEM, 0, reinterpret_cast<LPARAM>(node));
    g.descriptor->SetCurItemInfo(kept);
}

void CAlbumViewAlbum::OnImport()
{
    AlbumState& g = State();
    CFunItemInfo* node = CurrentNode();
    if (!node || !g.descriptor)
        return;
    const std::u16string dir
        = node->m_strDir.IsEmpty() ? std::u16string() : static_cast<const char16_t*>(node->m_strDir);
    // Some system nodes take no import: special albums, the wallpaper folder, the downloads node
    // and its direct children, and any system node during a search. The root is exempt from all of
    // these. Nodes without the system flag skip the test.
    if (node->m_dwFlags & mediashelf::kNodeSystem) {
        const bool downloads = node == g.downloadsNode || (node->m_pParent && node->m_pParent == g.downloadsNode);
        if (m_bSearchMode || node->m_nKind == mediashelf::kNodeSpecial || dir == kWallpaperDir || downloads)
            if (node->m_nKind != mediashelf::kNodeRoot)
                return;
    }
    // A node that has to be made for the import goes through kOpAdd, so it gets its tile and is
    // saved in the store like one added from the sidebar.
    CFunItemInfo* target = mediashelf::ImportDestination(g.layout, *g.descriptor, *node,
        [this](CFunItemInfo& made) { return OnUpdateOpAlbum(kOpAdd, reinterpret_cast<LPARAM>(&made)); });
    // With no target or nothing imported, m_pContextNode stays set, which tells OnImportToNode to
    // restore the former current node.
    if (!target || ImportIntoNode(*target, {}) == 0)
        return;
    m_pContextNode = nullptr;
    // The sidebar selects the node, which shows what came in; a node it
    // has selected already is not opened again, so its list is read here.
    if (CWnd* main = AfxGetMainWnd()) {
        // Must be read before the message is sent, since selecting the node can change both the
        // mode and the list's node.
        const bool shown = m_nViewMode == kModePhotos && m_pListNode == target;
        main->SendMessage(modmsg::WM_SELECT_TREE_ITEM, 1, reinterpret_cast<LPARAM>(target));
        if (shown)
            LoadPhotoList(target);
    } else {
        SendMessage(modmsg::WM_UPDATE_OP, kOpSelect, reinterpret_cast<LPARAM>(target));
    }
}
