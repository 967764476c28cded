// The video module's page, the template's view: the library grid of a
// node's playlists and folders (each tile the cover of its first video) on
// top of the PC layer and the handset layer. A double click on a tile opens
// that node. Host UI thread only.
#pragma once

#include "reelhouse_export.h"

#include "compat/trellis/CxListCtrl.h"
#include "modules/Reelhouse/view/CVideoMgrViewPhoto.h"

class REELHOUSE_EXPORT CVideoMgrViewVideo : public CVideoMgrViewPhoto
{
public:
    static constexpr UINT kGrid = 9204;
    static constexpr int kGridCell = 132;

    CVideoMgrViewVideo() = default;

    void OnInitialUpdate() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void LayoutControls(int cx, int cy) override;

    // Shows the children of node as tiles.
    void ShowGrid(CFunItemInfo* node);
    CxListCtrl& grid() { return m_grid; }
    CFunItemInfo* gridNode() const { return m_pGridNode; }

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnUpdateOpVideo(WPARAM op, LPARAM param);
    LRESULT OnGridDblClk(WPARAM, LPARAM list);

private:
    QImage NodeCover(CFunItemInfo& node) const;

    CxListCtrl m_grid;
    CFunItemInfo* m_pGridNode = nullptr;
};
