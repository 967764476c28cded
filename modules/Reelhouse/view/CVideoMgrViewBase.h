// The first layer of the video module's view: the phone's videos. It lists
// each kind's folders and a folder's videos in the handset list through the
// transfer dialog, receives every video reply (WM_VIDEO_REPLY), downloads
// videos into the video store (the video file beside the user's videos and a
// link entry in the folder's playlist), deletes them, keeps the uploaded
// ones' rows and refreshes the engine's media cache. The PC layers build on
// it. Host UI thread only.
#pragma once

#include "reelhouse_export.h"

#include "compat/trellis/CFont.h"
#include "compat/ui/CImageList.h"
#include "modules/MediaShelf/AutoSyncLock.h"
#include "modules/MediaShelf/MediaSyncRequest.h"
#include "modules/MediaShelf/TransferLog.h"
#include "modules/MediaShelf/TransferRecords.h"
#include "modules/MediaShelf/view/CHandsetViewBase.h"
#include "modules/MediaShelf/view/ThumbnailLoader.h"
#include "modules/Reelhouse/VideoState.h"
#include "modules/Reelhouse/handset/HandsetVideos.h"
#include "modules/Reelhouse/handset/VideoRecords.h"

#include <QImage>
#include <Qt>

#include <array>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>

class CCmdUI;
class CFunItemInfo;
class CMenu;
class QWidget;

namespace reelhouse {

// The automatic synchronization's request (lParam of WM_VIDEO_SYNC, owned by
// the sender): the log it writes and its result (1 aborted, 0 finished).
using VideoSyncRequest = mediashelf::MediaSyncRequest;

} // namespace reelhouse

class REELHOUSE_EXPORT CVideoMgrViewBase : public mediashelf::CHandsetViewBase
{
public:
    // Window messages.
    static constexpr UINT kVideoSync = mediashelf::WM_VIDEO_SYNC, kRowThumbnail = 0x8086;
    // The only wParam WM_VIDEO_SYNC takes.
    static constexpr WPARAM kSyncAsked = mediashelf::kMediaSyncAsked;
    // Commands.
    static constexpr UINT kCmdRefreshToolbar = 32779, kCmdDownloadByPosition = 32772, kCmdEmptyItem = 32781;
    // The group chooser of the download by position.
    static constexpr UINT kPositionDialog = 9001, kPositionCombo = 9201;
    // The icon spacing of the handset list before it is fitted to its rows.
    static constexpr int kIconSpacingX = 138, kIconSpacingY = 166;
    // The position of the "Set as..." pop-up in the handset list's context
    // menu.
    static constexpr int kSetAsPosition = 4;
    // View modes.
    enum ViewMode { kModeLibrary = 0, kModeVideos = 1, kModeEdit = 2, kModeHandset = 3, kModeOnline = 4 };
    // The thumbnail cell of a row.
    static constexpr int kCellSize = 138;

    explicit CVideoMgrViewBase(std::shared_ptr<reelhouse::VideoState> state);
    CVideoMgrViewBase(std::shared_ptr<reelhouse::VideoState> state, UINT formId);
    ~CVideoMgrViewBase() override;

    void OnInitialUpdate() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void LayoutControls(int cx, int cy) override;
    // The PC layer stops its preview before a download replaces a file the
    // preview may hold.
    virtual void StopPreview() { }
    // Files dropped on a PC sidebar node go into it (the PC layer's import);
    // listed: the names of the node's videos before.
    virtual void ImportDroppedFiles(
        CFunItemInfo&, const std::vector<std::u16string>&, const std::vector<std::u16string>&)
    { }
    // The module's automatic-sync lock for a handler of any layer, counted
    // with the others' so a handler run inside another's passes; refused,
    // the handler does nothing. The descriptor's drops take it too.
    mediashelf::AutoSyncLock HoldSyncLock() { return m_state->HoldSyncLock(); }
    // The module's state, shared with the descriptor and the document.
    reelhouse::VideoState& State() const { return *m_state; }

    // The model and what the list shows, for the layers and the tests.
    reelhouse::HandsetVideos& videos() { return m_videos; }
    // The running download has more than one video (or is a "download all").
    bool batchDownload() const { return m_bBatchDownload; }
    // Thumbnails of downloaded or uploaded videos still being made.
    bool thumbnailsPending() const { return !m_pendingThumbnails.empty(); }
    // The handset list's font, the suite's text font.
    const CFont& listFont() const { return m_font; }

    bool SetCurrentFolder(std::uint32_t kind, reelhouse::CVideoFolder* folder);
    bool ListFolderVideos(std::uint32_t kind, reelhouse::CVideoFolder* folder, bool clear);
    bool FillVideoList(std::uint32_t kind);
    // Widens the handset list's icon spacing to its first row, once.
    void FitVideoIconSpacing() { FitIconSpacing(); }
    // Shows the folder of that key of the current kind (the last folder when
    // no key matches).
    void SelectHandsetFolder(const std::u16string& key) override;
    bool CanDeleteSelection() const override;
    bool IsHandsetUploadPossible() const;
    // The upload of a PC file into the current folder of kind; null when the
    // kind takes no uploads or has no current folder.
    std::unique_ptr<reelhouse::CVideoCmdBlk> BuildUploadRequest(std::uint32_t kind, const std::u16string& pcFile);
    // Upload replies still expected (-1: none); the uploader sets it.
    int& PendingUploads() const { return m_state->pendingUploads; }
    // A refresh of the phone's media cache is outstanding.
    bool RefreshPending() const { return m_state->refreshPending; }

    // The commands.
    void OnDownloadSelected();
    void OnDownloadAll();
    void OnDeleteSelected() override;
    void OnRefreshList();
    // The toolbar's refresh: none while the phone restarts or a refresh runs.
    void OnRefreshToolbar();
    // Downloads a video the user picks from the current folder's names (or
    // all of them); a kind that offers no choice gets its first video.
    void OnDownloadByPosition();
    // Writes an empty item 0 into the current kind.
    void OnWriteEmptyItem();
    // The handset context menu's items for the list as it is: removed ones
    // are gone, the others enabled or greyed. False when the menu is missing.
    bool PrepareHandsetMenu(CMenu& popup) const;
    // A key pressed in one of the view's lists, before the list gets it (the
    // lists act on no key themselves); true when the view took it.
    virtual bool OnListKey(int key, Qt::KeyboardModifiers modifiers, QWidget* receiver);

    DECLARE_MESSAGE_MAP()

protected:
    mediashelf::AutoSyncLock LockHandler() override { return HoldSyncLock(); }
    CFunItemInfo* HandsetRoot() const override;
    int PageOfNode(int nodeKind) const override;
    const mediashelf::TransferRecords& Records() const override;
    void ForgetPhoneFolders() override;
    void ReloadPhone() override;
    void PrepareFolderRows() override;
    bool& FolderSpacingTried() override;
    std::unique_ptr<mediashelf::StorePurgeWorker> MakeStorePurge() override;
    bool DownloadCommandEnabled(UINT id) const override;

    LRESULT OnDownloadSelectedMsg(WPARAM, LPARAM);
    LRESULT OnVideoReply(WPARAM last, LPARAM record);
    // Answers 1 when it refuses (another wParam, no relay, a run already
    // going, the lock held elsewhere), else runs the synchronization and
    // answers 0.
    LRESULT OnVideoSync(WPARAM asked, LPARAM request);
    LRESULT OnListRClick(WPARAM id, LPARAM row);
    LRESULT OnKeyDownMsg(WPARAM key, LPARAM);
    LRESULT OnRowThumbnailMsg(WPARAM, LPARAM record);
    // Empties the list and starts the store's clean-up.
    void OnDestroy();
    // The background of the mode: the header band and white below it, or
    // the plain ground.
    void paintEvent(QPaintEvent* event) override;

private:
    void Init();
    void OnListingReply(const reelhouse::CVideoCmdBlk& reply);
    LRESULT OnGetReply(WPARAM last, reelhouse::CVideoCmdBlk& reply);
    void OnUploadReply(const reelhouse::CVideoCmdBlk& reply);
    void OnRemoveReply(WPARAM last, const reelhouse::CVideoCmdBlk& reply);
    // Saves a downloaded video; 0 saved or skipped, 1 stop the run.
    int SaveVideo(WPARAM last, reelhouse::CVideoCmdBlk& reply, reelhouse::CVideoFolder& folder, bool& saved);
    // Has the thumbnail of a row's video made on the worker from file; entry,
    // when not empty, is the link entry that gets it as well.
    void QueueRowThumbnail(std::uint32_t kind, const reelhouse::CVideoFolder& folder, std::size_t index,
        const std::u16string& file, const std::u16string& entry);
    CFunItemInfo* SaveNodeFor(const reelhouse::CVideoFolder& folder);
    void DrawVideoItem(const reelhouse::CVideoFolder& folder, std::size_t index);
    void ShowRowOfIndex(std::size_t index);
    void DropStaleThumbnails(const reelhouse::CVideoFolder& folder, const std::vector<std::u16string>& names);
    bool IsOnPc(const reelhouse::CVideoFolder& folder, const std::u16string& name) const;
    void DownloadRows(const std::vector<int>& rows, bool all = false);
    // all: the run is a "download all", a batch whatever its size.
    void DownloadIndexes(const std::vector<std::size_t>& indexes, bool all = false);
    // The chooser the kind offers for the download by position; the chosen
    // row of the folder's table, its row count for all, -1 on Cancel.
    int ChooseVideoToDownload(const reelhouse::CVideoFolder& folder);
    void EndReread();
    void RereadUploaded(const reelhouse::CVideoFolder& folder, const reelhouse::CVideoCmdBlk& reply);
    // Gives the list one icon per skin picture of large, each with the
    // same small icon.
    void SetRowIcons(std::initializer_list<UINT> large);

    // The rows' icons: the skin's large pictures and the small one beside
    // each name.
    CImageList m_largeIcons;
    CImageList m_smallIcons;
    reelhouse::HandsetVideos m_videos;
    QObject* m_listKeys = nullptr;
    bool m_bRereadOnly = false;
    int m_nRereads = 0;
    bool m_bBatchDownload = false;
    bool m_bBatchDelete = false;
    std::u16string m_strCurFolderDir;
    std::u16string m_strSaveDir;
    std::u16string m_strFolderName;
    std::u16string m_strFolderDir;
    bool m_bSyncing = false;
    mediashelf::TransferLog* m_pSyncLog = nullptr;
    int m_nSyncAdded = 0;
    int m_nSyncModified = 0;
    // A reply stopped the synchronization's run (no playlist to save into).
    bool m_bSyncStopped = false;

    // Which row a thumbnail on the worker is for, by folder and name: the
    // list may be refilled before it comes.
    struct PendingThumbnail
    {
        std::uint32_t kind = 0;
        std::u16string dir;
        std::u16string name;
        std::size_t index = 0;
        std::u16string entry;
    };
    std::map<std::uint32_t, PendingThumbnail> m_pendingThumbnails;
    std::uint32_t m_nLastThumbnail = 0;
    CFont m_font;
    std::shared_ptr<reelhouse::VideoState> m_state;
    // This view's description of its records: the transfer dialog names a
    // failed video by this view's rows.
    reelhouse::VideoRecords m_records;
    // Last member: its worker stops before the rest of the view goes.
    std::unique_ptr<mediashelf::ThumbnailLoader> m_thumbnails;
};
