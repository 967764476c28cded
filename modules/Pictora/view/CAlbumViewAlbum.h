// The top layer of the album view, the one the document template makes: the
// album library (a grid of tiles for the albums and folders of a node, the
// albums' covers prepared on a worker from folder texts and node ids), the
// answers to the host's operations on sidebar nodes (select, add, delete,
// rename) and the search box; the rest goes down the chain. Host UI thread.
#pragma once

#include "pictora_export.h"

#include "compat/trellis/CxListCtrl.h"
#include "modules/MediaShelf/store/NodeOps.h"
#include "modules/Pictora/view/CAlbumViewEdit.h"

class PICTORA_EXPORT CAlbumViewAlbum : public CAlbumViewEdit
{
public:
    static constexpr UINT kFormId = 1012;
    static constexpr UINT kSearch = 0x04DE, kSetStatusCaption = 0x04E5, kCoverReady = 0x04DC;
    static constexpr UINT kGrid = 1204;
    static constexpr UINT kCmdImport = 33034, kCmdImportToNode = 33056;
    static constexpr int kTileWidth = 132, kTileHeight = 132, kTileBand = 8, kCoverBox = 264;
    enum UpdateOp { kOpSelect = 1, kOpAdd = 2, kOpDelete = 3, kOpRename = 4 };

    CAlbumViewAlbum();
    ~CAlbumViewAlbum() override;

    void OnInitialUpdate() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnWindowReady() override;
    void LayoutControls(int cx, int cy) override;

    // Shows a tile for each album and folder below node.
    bool ShowAlbumGrid(CFunItemInfo* node);
    CxListCtrl& albumGrid() { return m_grid; }
    CFunItemInfo* gridNode() const { return m_pGridNode; }
    // The node a tile shows (null when it is gone).
    CFunItemInfo* TileNode(int row) const;
    bool coversPending() const;

    // Imports into the current node (the root: into today's album).
    void OnImport();
    // The selected photo becomes its album's cover.
    void OnSetCover();

    void ExitSearch() override;
    // The search as the host's search box asks it (the text trimmed; an
    // empty text ends a search).
    void Search(const std::u16string& text);
    const std::vector<std::u16string>& searchResults() const { return m_searchResults; }

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnUpdateOpAlbum(WPARAM op, LPARAM node);
    LRESULT OnSearchMsg(WPARAM, LPARAM text);
    LRESULT OnCoverReadyMsg(WPARAM, LPARAM record);
    LRESULT OnGridDblClk(WPARAM, LPARAM);

private:
    mediashelf::NodeQuestions Questions();

    void AddNodeTile(CFunItemInfo& node);
    void QueueCover(int row, CFunItemInfo& node);
    void RemoveNodeTile(const CFunItemInfo& node);

    CxListCtrl m_grid;
    CFunItemInfo* m_pGridNode = nullptr;
    std::unique_ptr<mediashelf::ThumbnailLoader> m_covers;
    bool m_bGridSpacingFitted = false;
    int m_nSearchSavedMode = -1;
    CFunItemInfo* m_pSearchNode = nullptr;
};
