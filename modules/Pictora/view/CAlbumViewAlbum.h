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
    static constexpr int kTileWidth = 132, kTileHeight = 132, kTileBand = 8, kCoverBox = 264;
    // The skin's grounds of a chosen album's and folder's plain tile, and
    // the frame laid over every cover.
    static constexpr UINT kChosenAlbumTile = 1651, kChosenFolderTile = 1705, kTileOverlay = 1649;
    enum UpdateOp { kOpSelect = 1, kOpAdd = 2, kOpDelete = 3, kOpRename = 4 };

    explicit CAlbumViewAlbum(std::shared_ptr<pictora::AlbumState> state);
    ~CAlbumViewAlbum() override;

    void OnInitialUpdate() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnWindowReady() override;
    void LayoutControls(int cx, int cy) override;
    // Rows that came while the view was away are sorted in on its return.
    void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;

    // Shows a tile for each album and folder below node.
    bool ShowAlbumGrid(CFunItemInfo* node);
    CxListCtrl& albumGrid() { return m_grid; }
    CFunItemInfo* gridNode() const { return m_pGridNode; }
    // The node a tile shows (null when it is gone).
    CFunItemInfo* TileNode(int row) const;
    bool coversPending() const;

    // Imports into the current node (the root: into today's album).
    void OnImport();
    // The sidebar menu's Import: into the node whose menu was opened.
    void OnImportToNode();
    // The sidebar menu's Rename: the sidebar edits that node's label.
    void OnRenameNode();
    // The selected photo becomes its album's cover.
    void OnSetCover();

    // Puts the selected photo's name (with its size while editing) in the
    // host's status bar, when this module is the host's active one and the
    // list is the one the mode shows.
    void SetStatusText(UINT list, const std::u16string& text, QSize picture = {});
    // The tool tip of a list row: why a photo is faded, which phone folder
    // a row is, that a phone picture is not on the PC yet. Empty: none.
    std::u16string ToolTipText(UINT list, int row) const;
    bool OnViewToolTip(QWidget* receiver, QPoint at, QPoint global) override;

    void ExitSearch() override;
    // A turn changes the edited picture's size, which the status bar gives.
    void RotatePicture(float degrees) override;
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
    LRESULT OnListSelChangedMsg(WPARAM list, LPARAM);
    LRESULT OnQueryCmdUIAlbum(WPARAM id, LPARAM cmdUI);
    // The first album and the first folder shown are read once more.
    LRESULT OnReloadView(WPARAM, LPARAM);
    void RefreshRecentCover() override;
    // Edit Photo: in the library the strip's photo, else the list's.
    void OnEditCommand();
    void OnImportCommand();

private:
    mediashelf::NodeQuestions Questions();

    void OnAlbumSelChanged();
    void OnFileSelChanged(UINT list);
    // Edits the strip's selected photo when its file is there.
    void EditStripPhoto();
    bool LibraryCommandEnabled(UINT id);
    bool EditCommandEnabled(UINT id);

    void AddNodeTile(CFunItemInfo& node);
    void QueueCover(int row, CFunItemInfo& node);
    void RemoveNodeTile(const CFunItemInfo& node);

    CxListCtrl m_grid;
    CFunItemInfo* m_pGridNode = nullptr;
    int m_nGridSel = -1;
    std::unique_ptr<mediashelf::ThumbnailLoader> m_covers;
    QImage m_tileOverlay;
    bool m_bGridSpacingFitted = false;
    bool m_bFirstAlbum = true, m_bFirstFolder = true;
    int m_nStripCountAway = 0;
    int m_nSearchSavedMode = -1;
    CFunItemInfo* m_pSearchNode = nullptr;
};
