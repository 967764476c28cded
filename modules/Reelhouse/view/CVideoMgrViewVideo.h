// The video module's page, the template's view: the library grid of a
// node's playlists and folders (each tile the cover of its first video) on
// top of the edit, PC and handset layers. A double click on a tile opens
// that node. A content provider's node shows its page (handed to the
// desktop's browser) or a deny page; the online service says which
// providers may be shown, and a "vxvd-video" link from an allowed provider's
// page downloads a video, after the user agrees, into the provider's folder
// and My Videos. Host UI thread only.
#pragma once

#include "reelhouse_export.h"

#include "compat/trellis/CxListCtrl.h"
#include "modules/MediaShelf/online/OnlineContent.h"
#include "modules/MediaShelf/online/ProviderQuery.h"
#include "modules/Reelhouse/view/CVideoMgrViewEdit.h"

#include <memory>

class CVideoWebWnd;

class REELHOUSE_EXPORT CVideoMgrViewVideo : public CVideoMgrViewEdit
{
public:
    static constexpr UINT kGrid = 9204, kWebHost = 9281;
    static constexpr int kGridCell = 132;
    static constexpr UINT kCallWebInstall = 0x808B, kNetReply = mediashelf::WM_NET_REPLY;
    static constexpr std::string_view kVideoMedia = "video";

    CVideoMgrViewVideo();
    ~CVideoMgrViewVideo() override;

    void OnInitialUpdate() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void LayoutControls(int cx, int cy) override;

    // Shows the children of node as tiles.
    void ShowGrid(CFunItemInfo* node);
    CxListCtrl& grid() { return m_grid; }
    CFunItemInfo* gridNode() const { return m_pGridNode; }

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

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnUpdateOpVideo(WPARAM op, LPARAM param);
    LRESULT OnGridDblClk(WPARAM, LPARAM list);
    LRESULT OnProviderQueryReply(WPARAM, LPARAM record);
    LRESULT OnWebInstall(WPARAM, LPARAM);

private:
    QImage NodeCover(CFunItemInfo& node) const;
    void StartOnlineContent();
    void LayOutWebPage(int cx, int cy);

    CxListCtrl m_grid;
    CFunItemInfo* m_pGridNode = nullptr;
    CStatic m_webHost;
    CVideoWebWnd* m_wndWeb = nullptr;
    std::unique_ptr<mediashelf::ProviderQuery> m_providerQuery;
};
