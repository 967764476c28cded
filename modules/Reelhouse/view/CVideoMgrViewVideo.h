// The video module's page, the template's view: the library grid of a
// node's playlists and folders (each playlist's tile its cover, made on a
// worker from the cover page or the first video) on top of the PC layer and
// the handset layer. A double click on a tile opens that node. It answers
// the host's operations on sidebar nodes (add, delete, rename), the search
// box, import and set-as-cover. Host UI thread only.
#pragma once

#include "reelhouse_export.h"

#include "compat/trellis/CxListCtrl.h"
#include "modules/MediaShelf/store/NodeOps.h"
#include "modules/MediaShelf/view/ThumbnailLoader.h"
#include "modules/Reelhouse/view/CVideoMgrViewPhoto.h"

#include <memory>

class REELHOUSE_EXPORT CVideoMgrViewVideo : public CVideoMgrViewPhoto
{
public:
    static constexpr UINT kGrid = 9204;
    static constexpr int kGridCell = 132, kTileBand = 8, kCoverBox = 264, kPlainTiles = 2;
    static constexpr UINT kSearch = 0x04DE, kSetStatusCaption = 0x04E5, kCoverReady = 0x04DC;
    static constexpr UINT kCmdImport = 35034, kCmdImportToNode = 35056, kCmdRenameNode = 35058,
                          kRenameTreeItem = 0x04E3;
    enum UpdateOp { kOpSelect = 1, kOpAdd = 2, kOpDelete = 3, kOpRename = 4 };

    CVideoMgrViewVideo();
    ~CVideoMgrViewVideo() override;

    void OnInitialUpdate() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void LayoutControls(int cx, int cy) override;

    // Shows the children of node as tiles.
    void ShowGrid(CFunItemInfo* node);
    CxListCtrl& grid() { return m_grid; }
    CFunItemInfo* gridNode() const { return m_pGridNode; }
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

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnUpdateOpVideo(WPARAM op, LPARAM param);
    LRESULT OnGridDblClk(WPARAM, LPARAM list);
    LRESULT OnSearchMsg(WPARAM, LPARAM text);
    LRESULT OnCoverReadyMsg(WPARAM, LPARAM record);
    LRESULT OnGridQueryCmdUI(WPARAM id, LPARAM cmdUI);

private:
    mediashelf::NodeQuestions Questions();
    void AddNodeTile(CFunItemInfo& node);
    void QueueCover(int row, CFunItemInfo& node);
    void RemoveNodeTile(const CFunItemInfo& node);
    void ForgetCover(CFunItemInfo& node);
    void SelectNode(CFunItemInfo* node);

    CxListCtrl m_grid;
    CFunItemInfo* m_pGridNode = nullptr;
    std::unique_ptr<mediashelf::ThumbnailLoader> m_covers;
    int m_nSearchSavedMode = -1;
    CFunItemInfo* m_pSearchNode = nullptr;
};
