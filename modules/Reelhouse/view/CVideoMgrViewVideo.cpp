#include "modules/Reelhouse/view/CVideoMgrViewVideo.h"

#include "compat/ui/CDataExchange.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/UiStrings.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Reelhouse/CVideoFunDLLInfo.h"
#include "modules/Reelhouse/VideoGlobals.h"
#include "modules/Reelhouse/store/VideoFiles.h"
#include "modules/Reelhouse/view/CVideoWebWnd.h"

#include <QPainter>
#include <QTreeWidget>

#include <algorithm>

namespace fs = std::filesystem;
using namespace reelhouse;
using mediashelf::FromPath;
using mediashelf::ToPath;

namespace {

// A grid tile: the cover on white, or a plain folder face without one.
QImage gridTile(const QImage& cover, bool folder)
{
    constexpr int kCell = CVideoMgrViewVideo::kGridCell;
    QImage tile(kCell, kCell, QImage::Format_ARGB32);
    tile.fill(Qt::white);
    QPainter painter(&tile);
    if (!cover.isNull()) {
        const QImage fitted = cover.scaled(kCell - 12, kCell - 12, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage((kCell - fitted.width()) / 2, (kCell - fitted.height()) / 2, fitted);
    } else {
        painter.setPen(QColor(0x8a, 0x96, 0xa3));
        painter.setBrush(folder ? QColor(0xf2, 0xd4, 0x8c) : QColor(0xdd, 0xe4, 0xec));
        painter.drawRoundedRect(QRect(20, 32, kCell - 40, kCell - 64), 6, 6);
    }
    return tile;
}

} // namespace

BEGIN_MESSAGE_MAP(CVideoMgrViewVideo, CVideoMgrViewEdit)
ON_MESSAGE(CVideoMgrViewBase::kUpdateOp, &CVideoMgrViewVideo::OnUpdateOpVideo)
ON_MESSAGE(WM_CXLIST_DBLCLK, &CVideoMgrViewVideo::OnGridDblClk)
ON_MESSAGE(CVideoMgrViewVideo::kNetReply, &CVideoMgrViewVideo::OnProviderQueryReply)
ON_MESSAGE(CVideoMgrViewVideo::kCallWebInstall, &CVideoMgrViewVideo::OnWebInstall)
END_MESSAGE_MAP()

CVideoMgrViewVideo::CVideoMgrViewVideo() = default;

// A query still running ends here: its thread posts to a window that is
// gone, which frees the record.
CVideoMgrViewVideo::~CVideoMgrViewVideo() = default;

void CVideoMgrViewVideo::DoDataExchange(CDataExchange* pDX)
{
    CVideoMgrViewEdit::DoDataExchange(pDX);
    DDX_Control(pDX, kGrid, m_grid);
    DDX_Control(pDX, kWebHost, m_webHost);
}

void CVideoMgrViewVideo::OnInitialUpdate()
{
    CVideoMgrViewEdit::OnInitialUpdate();
    m_grid.InsertColumn(0, compat::ui::loadString(11630).c_str(), 0, 400);
    if (QTreeWidget* tree = m_grid.control())
        tree->setIconSize(QSize(kGridCell / 2, kGridCell / 2));
    StartOnlineContent();
}

void CVideoMgrViewVideo::LayoutControls(int cx, int cy)
{
    CVideoMgrViewEdit::LayoutControls(cx, cy);
    if (!m_bWindowReady)
        return;
    if (m_nViewMode == kModeLibrary) {
        m_grid.MoveWindow(-2, 0, cx + 2, cy);
        m_grid.ShowWindow(SW_SHOW);
    } else {
        m_grid.ShowWindow(SW_HIDE);
    }
    LayOutWebPage(cx, cy);
}

QImage CVideoMgrViewVideo::NodeCover(CFunItemInfo& node) const
{
    const std::u16string folder = mediashelf::GetNodeDataPath(video().layout, &node);
    std::vector<std::u16string> names;
    std::error_code ec;
    for (fs::directory_iterator it(ToPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::u16string name = FromPath(it->path().filename());
        if (!it->is_directory(ec) && IsVideoFile(name, video().videoFilter))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return LowerAscii(a) < LowerAscii(b); });
    for (const std::u16string& name : names) {
        std::u16string sourceFolder = folder;
        std::u16string sourceName = name;
        mediashelf::GetTargetFileInfo(sourceFolder, sourceName, nullptr);
        const fs::path source = ToPath(sourceFolder) / ToPath(sourceName);
        if (!fs::is_regular_file(source, ec))
            continue;
        QImage cover = EntryThumbnail(folder, name, FromPath(source));
        if (!cover.isNull())
            return cover;
    }
    return {};
}

void CVideoMgrViewVideo::ShowGrid(CFunItemInfo* node)
{
    m_pGridNode = node;
    m_grid.DeleteAllItems();
    if (!node)
        return;
    QTreeWidget* tree = m_grid.control();
    for (int i = 0; i < node->m_Children.GetCount(); ++i) {
        auto* child = static_cast<CFunItemInfo*>(node->m_Children.GetItem(i));
        const int row = m_grid.InsertItem(i, child->m_strName);
        m_grid.SetItemData(row, reinterpret_cast<DWORD_PTR>(child));
        const bool folder = child->m_nKind == mediashelf::kNodeFolder;
        const QImage cover = folder ? QImage() : NodeCover(*child);
        if (tree && row < tree->topLevelItemCount())
            tree->topLevelItem(row)->setIcon(0, QIcon(QPixmap::fromImage(gridTile(cover, folder))));
    }
}

LRESULT CVideoMgrViewVideo::OnUpdateOpVideo(WPARAM op, LPARAM param)
{
    auto* node = reinterpret_cast<CFunItemInfo*>(param);
    if (op == 1 && node && node->m_nKind == CVideoFunDLLInfo::kNodeProvider)
        ShowProviderPage(node);
    const LRESULT answer = OnUpdateOpEdit(op, param);
    if (op == 1 && node && m_nViewMode == kModeLibrary)
        ShowGrid(node);
    return answer;
}

LRESULT CVideoMgrViewVideo::OnGridDblClk(WPARAM wParam, LPARAM lParam)
{
    if (m_nViewMode != kModeLibrary)
        return OnListDblClk(wParam, lParam);
    const int row = m_grid.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return 0;
    auto* node = reinterpret_cast<CFunItemInfo*>(m_grid.GetItemData(row));
    if (!node)
        return 0;
    // The host selects the node in the sidebar, which activates it here.
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(kSelectTreeItem, 1, reinterpret_cast<LPARAM>(node));
    else
        OnUpdateOpVideo(1, reinterpret_cast<LPARAM>(node));
    return 0;
}
