// What the video view tells about itself and how it keeps its lists fresh:
// the chosen tile's or video's name in the host's status bar, the lists'
// tool tips (why a row is faded, what a phone folder is), the tiles spread to
// the grid's width, the reload of the first grid and list, and the strip
// following the chosen tile.
#include "modules/Reelhouse/view/CVideoMgrViewVideo.h"

#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/view/NodeGrid.h"
#include "modules/Reelhouse/CVideoFunDLLInfo.h"
#include "modules/Reelhouse/VideoState.h"
#include "reelhouse_ids.h"
#include "sdk/CxString.h"
#include "sdk/ModuleMessages.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using namespace reelhouse;
using mediashelf::ToPath;

namespace {

std::u16string text(const CxString& value)
{
    return value.IsEmpty() ? std::u16string() : static_cast<const char16_t*>(value);
}

std::vector<int> selectedRows(const CxListCtrl& list)
{
    std::vector<int> rows;
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED))
        rows.push_back(row);
    return rows;
}

// The row of an item view at a point of its client area; -1 for none.
int rowAt(const CxListCtrl& list, QPoint point)
{
    QAbstractItemView* view = list.widget() ? list.itemView() : nullptr;
    if (!view)
        return -1;
    const QModelIndex index = view->indexAt(point);
    return index.isValid() ? index.row() : -1;
}

} // namespace

LRESULT CVideoMgrViewVideo::OnReloadView(WPARAM, LPARAM)
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return 0;
    switch (m_nViewMode) {
    case kModeLibrary:
        ShowGrid(m_pGridNode);
        break;
    case kModeVideos: {
        // The videos chosen stay chosen.
        std::vector<std::u16string> chosen;
        for (int row : selectedRows(pcList()))
            chosen.push_back(pcList().GetItemFileName(row));
        editStrip().RemoveAllContent();
        RefreshFileList(nullptr);
        for (int row = 0; row < pcList().GetItemCount(); ++row)
            if (std::find(chosen.begin(), chosen.end(), pcList().GetItemFileName(row)) != chosen.end())
                pcList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        if (!chosen.empty())
            OnPcSelectionChanged();
        break;
    }
    case kModeEdit:
        ShowGrid(m_pGridNode);
        RefreshFileList(nullptr);
        break;
    default:
        break;
    }
    return 0;
}

void CVideoMgrViewVideo::FitTileSpacing()
{
    if (m_nViewMode != kModeLibrary)
        return;
    if (!m_bGridSpacingFitted && m_grid.GetItemCount() > 0 && m_grid.widget()) {
        // Spread once there is room for a tile beside the scroll bar.
        const int scrollBar = m_grid.widget()->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const int room = m_grid.widget()->width() - scrollBar;
        if (room / (kGridCell + 17) > 0) {
            m_bGridSpacingFitted = true;
            m_grid.SetIconSpacing(kGridCell + 40, kGridCell + kTileBand + 33);
        }
    }
    FitStripSpacing();
}

void CVideoMgrViewVideo::EmptyStrip()
{
    EnableStripDrop(false);
    editStrip().RemoveAllContent();
    SetStripNode(nullptr);
}

void CVideoMgrViewVideo::FollowGridSelection(bool update)
{
    const auto rows = selectedRows(m_grid);
    m_nGridSel = rows.size() == 1 ? rows.front() : -1;
    EnableStripDrop(m_nGridSel >= 0);
    CFunItemInfo* node = TileNode(m_nGridSel);
    if (update && node != stripNode()) {
        editStrip().RemoveAllContent();
        SetStripNode(node);
    }
}

LRESULT CVideoMgrViewVideo::OnListSelChanged(WPARAM list, LPARAM lParam)
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return 0;
    const auto id = static_cast<UINT>(list);
    if (id == reelhouse::ids::kGrid) {
        if (m_nViewMode != kModeLibrary)
            return 0;
        OnGridSelChanged();
        // The hidden PC list takes the chosen tile's videos, so their
        // thumbnails are under way before the tile is opened. Refilling it
        // drops the thumbnails still due for the rows it showed.
        if (CFunItemInfo* node = TileNode(m_nGridSel))
            RefreshFileList(node);
        FitTileSpacing();
        return 0;
    }
    if (m_nViewMode == kModeOnline)
        return 0;
    if (id != reelhouse::ids::kPcList) {
        const LRESULT answer = OnSelChangedMsg(list, lParam);
        OnFileSelChanged(id);
        return answer;
    }
    const auto rows = selectedRows(pcList());
    const bool again = rows.size() == 1 && rows.front() == currentItem();
    const bool playing = previewControl() && (previewControl()->IsPlaying() || previewControl()->IsPaused());
    if (again && (playing || (previewPicture() && !previewPicture()->pixmap().isNull()))) {
        // The current row taken again keeps its picture (while it plays, the
        // player's), unless it is no video.
        const std::u16string name = pcList().GetItemFileName(rows.front());
        SetStatusText(id, name);
        const std::u16string extension = mediashelf::FromPath(ToPath(name).extension());
        if (!extension.empty() && !IsVideoFileType(extension))
            ShowItemPreview(-1);
        return 0;
    }
    const LRESULT answer = OnSelChangedMsg(list, lParam);
    // The current row whose picture is gone is shown again.
    if (again && m_nViewMode == kModeVideos)
        ShowItemPreview(rows.front());
    OnFileSelChanged(id);
    return answer;
}

void CVideoMgrViewVideo::OnGridSelChanged()
{
    const auto rows = selectedRows(m_grid);
    m_nGridSel = rows.size() == 1 ? rows.front() : -1;
    CFunItemInfo* node = TileNode(m_nGridSel);
    // No tile chosen: no preview of one either.
    if (!node)
        ShowItemPreview(-1);
    SetStatusText(reelhouse::ids::kGrid, node ? text(node->m_strName) : std::u16string());
}

void CVideoMgrViewVideo::OnFileSelChanged(UINT listId)
{
    CxFileListCtrl* list = listId == reelhouse::ids::kPcList ? &pcList()
        : listId == reelhouse::ids::kHandsetList             ? &handsetList()
                                                             : nullptr;
    if (!list)
        return;
    const auto rows = selectedRows(*list);
    if (rows.size() != 1) {
        SetStatusText(listId, {});
        return;
    }
    SetStatusText(listId,
        listId == reelhouse::ids::kHandsetList ? std::u16string(list->GetItemText(rows.front(), 0))
                                               : list->GetItemFileName(rows.front()));
}

void CVideoMgrViewVideo::SetStatusText(UINT listId, const std::u16string& status)
{
    CWnd* main = AfxGetMainWnd();
    VideoState& g = State();
    if (!main || !g.descriptor)
        return;
    // Only while the host shows this module, and only for the list shown.
    const auto active = reinterpret_cast<CFunDLLInfo*>(main->SendMessage(modmsg::WM_SET_ACTIVE_DLLINFO, 0, 0));
    if (active != static_cast<CFunDLLInfo*>(g.descriptor))
        return;
    const UINT shown = m_nViewMode == kModeLibrary ? reelhouse::ids::kGrid
        : m_nViewMode == kModeVideos               ? reelhouse::ids::kPcList
        : m_nViewMode == kModeEdit                 ? reelhouse::ids::kEditStrip
        : m_nViewMode == kModeHandset              ? reelhouse::ids::kHandsetList
                                                   : 0;
    if (listId != shown)
        return;
    compat::postOwned(main->m_hWnd, modmsg::WM_SET_STATUS_TEXT, 0, std::make_unique<CxString>(status.c_str()));
}

void CVideoMgrViewVideo::OnToolTipDisplay(UINT id, NMHDR* header, LRESULT* result)
{
    *result = 0;
    auto* display = reinterpret_cast<CxToolTip::NM_TOOLTIP_DISPLAY*>(header);
    const auto lock = HoldSyncLock();
    display->text = lock ? ToolTipText(id, QPoint(display->pt.x, display->pt.y)) : std::u16string();
}

std::u16string CVideoMgrViewVideo::ToolTipText(UINT listId, QPoint point)
{
    if (listId == reelhouse::ids::kPcList) {
        const int row = rowAt(pcList(), point);
        if (row < 0 || RowSourceExists(row))
            return {};
        return mediashelf::MissingSourceTipText(compat::ui::loadString(reelhouse::ids::kStrSourceMissing),
            compat::ui::loadString(reelhouse::ids::kStrSourceWhere), RowSource(row));
    }
    if (listId != reelhouse::ids::kHandsetList)
        return {};
    CxFileListCtrl& list = handsetList();
    const int row = rowAt(list, point);
    if (row < 0)
        return {};
    if (showsFolders()) {
        const auto* node = reinterpret_cast<const CFunItemInfo*>(list.GetItemData(row));
        if (!node)
            return {};
        std::u16string path = text(node->m_strDir);
        std::replace(path.begin(), path.end(), u'_', u'/');
        return mediashelf::ListTipText(text(node->m_strName), u"/" + path);
    }
    // A row without a thumbnail is faded or plain by whether the PC has it.
    QTreeWidget* tree = list.control();
    if (!tree || row >= tree->topLevelItemCount() || !tree->topLevelItem(row)->icon(0).isNull())
        return {};
    CVideoKind* kind = videos().FindVideoKind(currentKind());
    const CVideoFolder* folder = kind ? kind->CurrentFolder() : nullptr;
    const auto index = static_cast<std::size_t>(list.GetItemData(row));
    bool onPc = true;
    if (folder && index < folder->m_Rows.size()) {
        const auto dir = mediashelf::ChildPath(ToPath(State().videoDir), folder->m_strDir);
        const auto file = dir ? mediashelf::ChildPath(*dir, folder->m_Rows[index].name) : std::nullopt;
        std::error_code ec;
        onPc = file && fs::is_regular_file(*file, ec);
    }
    return onPc ? mediashelf::ListTipText(compat::ui::loadString(reelhouse::ids::kStrOnThePc),
               compat::ui::loadString(reelhouse::ids::kStrOnThePcHint))
                : mediashelf::ListTipText(compat::ui::loadString(reelhouse::ids::kStrNotDownloaded),
                    compat::ui::loadString(reelhouse::ids::kStrNotDownloadedHint));
}
