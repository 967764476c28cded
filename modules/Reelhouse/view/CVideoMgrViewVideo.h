// The video module's page, the template's view: the library grid of a
// node's playlists and folders (each playlist's tile its cover, made on a
// worker from the cover page or the first video) on top of the edit, PC and
// handset layers. A double click on a tile opens that node. It answers the
// host's operations on sidebar nodes (add, delete, rename), the search box,
// import and set-as-cover. A content provider's node shows its page (handed
// to the desktop's browser) or a deny page; the online service says which
// providers may be shown, and a "vxvd-video" link from an allowed provider's
// page downloads a video, after the user agrees, into the provider's folder
// and My Videos. The grid's and the lists' choices show in the host's status
// bar, and the lists' tool tips say what a faded row means. Host UI thread
// only.
#pragma once

#include "reelhouse_export.h"

#include "compat/trellis/CxListCtrl.h"
#include "compat/trellis/CxToolTip.h"
#include "modules/MediaShelf/online/LinkRegistration.h"
#include "modules/MediaShelf/online/OnlineContent.h"
#include "modules/MediaShelf/online/ProviderQuery.h"
#include "modules/MediaShelf/store/NodeOps.h"
#include "modules/MediaShelf/view/ThumbnailLoader.h"
#include "modules/Reelhouse/view/CVideoMgrViewEdit.h"

#include <QImage>
#include <QPoint>

#include <memory>

class CVideoWebWnd;

namespace reelhouse {
// The desktop entry that hands "vxvd-video" links to the panel.
inline constexpr mediashelf::LinkScheme kVideoLinkScheme{"vxvd-video", "verdigo-video-link.desktop",
    "Verdigo video link", "Downloads videos from a provider's page into the Verdigo video library"};
} // namespace reelhouse

class REELHOUSE_EXPORT CVideoMgrViewVideo : public CVideoMgrViewEdit
{
public:
    static constexpr int kGridCell = 132, kTileBand = 8, kCoverBox = 264, kPlainTiles = 2;
    // The skin's chosen plain tiles and the frame laid over every cover.
    static constexpr UINT kChosenPlaylistTile = 3651, kChosenFolderTile = 3705, kTileOverlay = 3649;
    // The lists' tip, set up as the suite's other tips are.
    static constexpr DWORD kTipStyles = 47, kTipBehaviour = 25;
    static constexpr int kTipDirection = 1;
    static constexpr UINT kTipDelay = 100;
    static constexpr UINT kCmdOpenTile = 35036;
    static constexpr UINT kNetReply = mediashelf::WM_NET_REPLY;
    // The folder and playlist covers are cached here, beside the thumbnails.
    static constexpr char16_t kCoverMarker[] = u"VIDEO.DB";
    static constexpr std::string_view kVideoMedia = "video";
    enum UpdateOp { kOpSelect = 1, kOpAdd = 2, kOpDelete = 3, kOpRename = 4, kOpOpenTile = 8 };

    CVideoMgrViewVideo();
    ~CVideoMgrViewVideo() override;

    void OnInitialUpdate() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void LayoutControls(int cx, int cy) override;
    // The view opens on the grid of the current node.
    void OnWindowReady() override;
    // On activation the PC list is put in order again when its row count is
    // not the one kept; this view keeps none, so any list with rows is.
    void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;

    // Shows the children of node as tiles.
    void ShowGrid(CFunItemInfo* node);
    CxListCtrl& grid() { return m_grid; }
    CFunItemInfo* gridNode() const { return m_pGridNode; }
    // The grid row chosen last (-1: none).
    int gridSelection() const { return m_nGridSel; }
    // Whether the grid's tiles were spread to fit its width (once a view).
    bool gridSpacingFitted() const { return m_bGridSpacingFitted; }
    // The tip of a list's row at point of its client area (empty: none).
    std::u16string ToolTipText(UINT listId, QPoint point);
    CxToolTip& toolTip() { return m_toolTip; }
    // The node a tile shows (null when it is gone).
    CFunItemInfo* TileNode(int row) const;
    bool coversPending() const;

    // The search as the host's search box asks it (the text trimmed; an
    // empty text ends a search).
    void Search(const std::u16string& text);
    void ExitSearch() override;
    void DeleteSelectedFiles() override;
    // Imports into the current node (the root: into today's playlist).
    void OnImport();
    void OnImportToNode();
    void OnSetCover();
    void OnRenameNode();
    // In the grid: opens the chosen tile, as a double click does.
    void OnOpenTile();

    // The provider node's page: its address when the service allowed it,
    // else a deny page.
    void ShowProviderPage(CFunItemInfo* node);
    // Asks the service which providers may be shown; false when nothing was
    // sent (no https service set, no provider with an address, one running).
    bool SendProviderQuery(const mediashelf::OnlineService& service);
    CVideoWebWnd* WebWindow() const { return m_wndWeb; }
    // Where a provider's downloads are kept: My Videos' "[My Videos]"
    // folder / the provider's uid; empty for a uid that is not one name.
    static std::filesystem::path ProviderDownloadFolder(const std::u16string& uid);
    // A video link's file is being fetched.
    bool LinkDownloadRunning() const { return m_linkFetch != nullptr; }

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnUpdateOpVideo(WPARAM op, LPARAM param);
    LRESULT OnGridDblClk(WPARAM, LPARAM list);
    LRESULT OnSearchMsg(WPARAM, LPARAM text);
    LRESULT OnCoverReadyMsg(WPARAM, LPARAM record);
    LRESULT OnGridQueryCmdUI(WPARAM id, LPARAM cmdUI);
    LRESULT OnProviderQueryReply(WPARAM, LPARAM record);
    LRESULT OnWebInstall(WPARAM, LPARAM);
    LRESULT OnReloadView(WPARAM, LPARAM);
    LRESULT OnListSelChanged(WPARAM list, LPARAM);
    void OnToolTipDisplay(UINT id, NMHDR* header, LRESULT* result);

private:
    mediashelf::NodeQuestions Questions();
    void AddNodeTile(CFunItemInfo& node);
    void QueueCover(int row, CFunItemInfo& node);
    void RemoveNodeTile(const CFunItemInfo& node);
    void ForgetCover(CFunItemInfo& node);
    void SelectNode(CFunItemInfo* node);
    void StartOnlineContent();
    void LayOutWebPage(int cx, int cy);
    void FitTileSpacing();
    // The strip goes empty and takes no drops until a tile is chosen.
    void EmptyStrip();
    // Drops on the strip go to the chosen tile's node; with update the strip
    // follows that node.
    void FollowGridSelection(bool update);
    void OnGridSelChanged();
    void OnFileSelChanged(UINT listId);
    void SetStatusText(UINT listId, const std::u16string& text);

    CxListCtrl m_grid;
    QImage m_tileOverlay;
    CFunItemInfo* m_pGridNode = nullptr;
    int m_nGridSel = -1;
    bool m_bGridSpacingFitted = false;
    bool m_bFirstGrid = true;
    bool m_bFirstFolder = true;
    CxToolTip m_toolTip;
    std::unique_ptr<mediashelf::ThumbnailLoader> m_covers;
    int m_nSearchSavedMode = -1;
    CFunItemInfo* m_pSearchNode = nullptr;
    CStatic m_webHost;
    CVideoWebWnd* m_wndWeb = nullptr;
    std::unique_ptr<mediashelf::ProviderQuery> m_providerQuery;
    // The link's file saved where it belongs, once fetched.
    void OnLinkFetched();
    std::unique_ptr<mediashelf::LinkFetch> m_linkFetch;
    std::filesystem::path m_fetchTarget;
};
