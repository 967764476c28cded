// The first layer of the album module's view: the phone's pictures. It
// lists each kind's folders and a folder's pictures in the handset list
// through the transfer dialog, receives every picture reply (WM_LOGO_REPLY),
// downloads pictures into the album store, deletes them and refreshes the
// engine's media cache. The PC layers build on it. Host UI thread only.
#pragma once

#include "pictora_export.h"

#include "modules/MediaShelf/AutoSyncLock.h"
#include "modules/MediaShelf/MediaSyncRequest.h"
#include "modules/MediaShelf/TransferRecords.h"
#include "modules/MediaShelf/view/CHandsetViewBase.h"
#include "modules/MediaShelf/view/HandsetCell.h"
#include "modules/Pictora/AlbumState.h"
#include "modules/Pictora/handset/HandsetPictures.h"
#include "modules/Pictora/handset/LogoRecords.h"

#include <QImage>

#include <array>
#include <memory>

class CCmdUI;
class CMenu;
class QImage;
class CFunItemInfo;

class PICTORA_EXPORT CAlbumViewBase : public mediashelf::CHandsetViewBase
{
public:
    // Window messages.
    static constexpr UINT kListDblClk = 0x80CF;
    // The picture cell of a handset row, and the icon spacing the list
    // starts with before it is fitted to its rows.
    static constexpr int kCellSize = 138;
    static constexpr int kIconSpacingX = kCellSize, kIconSpacingY = kCellSize + 28;
    // Set at the start of the view; it only ends itself at its first tick.
    static constexpr UINT kStartTimer = 1001, kStartTimerMs = 1000;
    // The buttons' comments go to the main window with this message.
    static constexpr UINT kCommentMessage = 1229;
    // Help topics, posted to the main window on F1.
    static constexpr UINT kCmdHelpTopics = 57670;
    // A synchronisation module's request to fetch the phone's new camera
    // pictures (wParam kSyncAsked, lParam a MediaSyncRequest).
    static constexpr UINT kPhotoSync = mediashelf::WM_PHOTO_SYNC;
    static constexpr WPARAM kSyncAsked = mediashelf::kMediaSyncAsked;
    // Commands.
    static constexpr UINT kCmdRefreshToolbar = 32779;
    // The host's function buttons: download a chosen slot, replace the
    // kind's picture by an empty one.
    static constexpr UINT kCmdDownloadBySlot = 32772, kCmdClearPicture = 32781;
    // The group list a caller-group slot is chosen from, and its combo.
    static constexpr UINT kGroupDialog = 1000, kGroupCombo = 1201;
    // The position of the "Set as..." pop-up in the handset list's context
    // menu, and its commands.
    static constexpr int kSetAsPosition = 4;
    struct SetAsCommand
    {
        UINT id;
        int operation; // the record's operation code
        std::uint32_t bit; // the kind's set-as bit that offers it
    };
    static const std::vector<SetAsCommand>& SetAsCommands();
    // View modes.
    enum ViewMode { kModeLibrary = 0, kModePhotos = 1, kModeEdit = 2, kModeHandset = 3 };

    explicit CAlbumViewBase(std::shared_ptr<pictora::AlbumState> state);
    CAlbumViewBase(std::shared_ptr<pictora::AlbumState> state, UINT formId);
    ~CAlbumViewBase() override;

    void OnInitialUpdate() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void LayoutControls(int cx, int cy) override;

    // The model and what the list shows, for the layers and the tests.
    pictora::HandsetPictures& pictures() { return m_pictures; }
    bool startTimerRunning() const { return m_bStartTimer; }
    // The gap between two function buttons of a row.
    std::int32_t funcButtonGap() const { return m_funcButtonGap; }

    bool SetCurrentFolder(std::uint32_t kind, pictora::CPictureFolder* folder);
    bool ListFolderPictures(std::uint32_t kind, pictora::CPictureFolder* folder, bool clear);
    bool FillPictureList(std::uint32_t kind);
    // Shows row index of the current folder's table (-1: index = item) in
    // list row item, inserting the row when item does not show it.
    void DrawPictureItem(std::uint32_t kind, int item, int index, pictora::CPictureFolder& folder);
    // The picture of a row: 1 its own in memory, 2 the cached thumbnail of
    // an earlier drawing, 0 none.
    int LoadPictureThumbnail(std::uint32_t kind, std::size_t index, QImage& image) const;
    // Whether the row holds its picture (image 1) or only its file (0).
    bool GetPictureState(std::uint32_t kind, std::size_t index, int& image) const;
    // Widens the icon spacing to the first row, once per content.
    void FitPictureIconSpacing() { FitIconSpacing(); }
    // Shows the folder of that key of the current kind (the last folder when
    // no key matches).
    void SelectHandsetFolder(const std::u16string& key) override;
    bool CanDeleteSelection() const override;

    // The commands.
    void OnDownloadSelected();
    void OnDeleteSelected() override;
    void OnRefreshList();
    void OnRefreshCommand();
    void OnDownloadAll();
    // Asks which slot of the kind to download (group, name or position by
    // the kind's bits) and downloads it, or all of them.
    void OnDownloadBySlot();
    // Sends the kind an empty picture in place of its own.
    void OnClearPicture();
    // Asks the phone to use the selected pictures of the current kind as
    // wallpaper, a logo or screen saver (operation of the set-as table).
    void SetPicturesAs(int operation, std::uint32_t bit);
    // The context menu of the handset list with its items greyed or taken
    // out; null when it shows none.
    std::unique_ptr<CMenu> HandsetMenu() const;

    // Uploads still expected back in the running upload, -1 when none runs.
    int PendingUploads() const;
    // The automatic-sync lock for one handler of the module; refused, the
    // handler does nothing.
    mediashelf::AutoSyncLock HoldSyncLock() { return m_state->HoldSyncLock(); }
    // The module's state, shared with the descriptor and the document.
    pictora::AlbumState& State() const { return *m_state; }

    DECLARE_MESSAGE_MAP()

protected:
    // A new upload of file (a picture on the PC) into the current folder of
    // the kind, sent as the file itself or converted to the kind's format
    // (bitmap, when given, is the picture to convert). Null when the kind
    // takes no uploads or the picture cannot be sent; replace tells whether
    // it takes the place of a same-named picture. The name on the phone is
    // the file's unless given.
    mediashelf::OwnedRecord BuildUploadRequest(std::uint32_t kind, const std::u16string& file, const QImage* bitmap,
        bool& replace, const std::u16string& phoneName = {});
    // Warns that the phone restarts after a change of the kind's pictures,
    // unless the user asked not to be told again.
    void ShowRestartNote(std::uint32_t kind);
    // Runs the upload records with the transfer dialog.
    void RunUploads(mediashelf::JobList& jobs);

    mediashelf::AutoSyncLock LockHandler() override { return HoldSyncLock(); }
    CFunItemInfo* HandsetRoot() const override;
    int PageOfNode(int nodeKind) const override;
    const mediashelf::TransferRecords& Records() const override;
    void ForgetPhoneFolders() override;
    void ReloadPhone() override;
    void PrepareFolderRows() override;
    bool& FolderSpacingTried() override;
    bool DownloadCommandEnabled(UINT id) const override;
    void OnPhoneGoneInDownload() override;
    std::unique_ptr<mediashelf::StorePurgeWorker> MakeStorePurge() override;

    LRESULT OnLogoReply(WPARAM last, LPARAM record);
    // Answers 1 when it refuses (another wParam, no relay, the lock held
    // elsewhere), else runs the synchronisation and answers 0.
    LRESULT OnPhotoSync(WPARAM asked, LPARAM request);
    LRESULT OnListRClick(WPARAM, LPARAM);
    // -1 when nothing could be asked for.
    LRESULT OnDownloadSelectedMsg(WPARAM, LPARAM);
    LRESULT OnKeyDownMsg(WPARAM key, LPARAM flags);
    // The background of the mode: the header band and white below it, or
    // the plain page with its bottom band.
    void paintEvent(QPaintEvent* event) override;
    void OnSetAs(UINT id);
    void OnTimer(UINT_PTR id);

private:
    void Init();
    // The skin's place of the function buttons; the defaults stay where the
    // skin lacks one.
    void LoadSkinLayout();
    // The handset list's columns, colours and scroll bars, the buttons'
    // skin and the frame of the picture cells.
    void PrepareHandsetLook();
    void OnListingReply(const pictora::CLogoCmdBlk& reply);
    LRESULT OnGetReply(WPARAM last, pictora::CLogoCmdBlk& reply);
    // The end of a batch download: what could not be saved, else the
    // success note when anything was.
    void ShowBatchEnd();
    // Saves a downloaded picture; 0 saved or skipped, 1 stop the run.
    int SavePicture(WPARAM last, pictora::CLogoCmdBlk& reply, pictora::CPictureKind& kind,
        pictora::CPictureFolder& folder, bool& saved);
    void DrawPictureRow(pictora::CPictureFolder& folder, std::size_t index);
    // Downloads the pictures of those list rows; false when none was asked.
    // A batch says so from its first reply, even of one picture.
    bool DownloadListRows(const std::vector<int>& rows, bool batch = false);
    // The folder shown of the kind shown, or null.
    pictora::CPictureFolder* ShownFolder() const;
    // A request of operation for each list row that names a picture of folder.
    mediashelf::JobList RowRequests(
        int operation, const pictora::CPictureFolder& folder, const std::vector<int>& rows) const;
    LRESULT OnUploadReply(pictora::CLogoCmdBlk& reply);
    // The uploaded picture read back into its row: from the reply itself or
    // from the phone, by the kind's bits.
    void ReadBackUpload(std::uint32_t kind, const pictora::CPictureFolder& folder, const pictora::CLogoCmdBlk& reply);
    // The uploaded picture kept in the photo folder with its cell's cache,
    // so the handset page shows it as on the PC.
    void KeepUploadedPicture(const pictora::CPictureFolder& folder, const pictora::CLogoCmdBlk& reply);
    void OnRemoveReply(WPARAM last, const pictora::CLogoCmdBlk& reply);
    // The picture's cell kept in the folder's cache for the next visit.
    void CachePictureCell(const pictora::CPictureFolder& folder, const std::u16string& name, const QImage& picture);
    // The synchronisation (PhotoSync.cpp): the walk over the kinds and
    // folders, one folder's requests, and a picture's reply while it runs.
    void RunPhotoSync(mediashelf::MediaSyncRequest& request);
    // The requests for the camera pictures of folder the PC lacks; kept gets
    // a line for each one whose name a user's file holds.
    mediashelf::JobList PhotoSyncJobs(
        std::uint32_t kind, const pictora::CPictureFolder& folder, bool& candidates, std::vector<std::u16string>& kept);
    LRESULT OnSyncedPicture(pictora::CLogoCmdBlk& reply);
    void OnSetAsReply(const pictora::CLogoCmdBlk& reply);
    std::int32_t m_funcButtonGap = 6;
    // The frame around a picture cell and the mark of a picture not yet on
    // the PC.
    mediashelf::CellFrame m_cellFrame;
    QImage m_notOnPcMark;
    bool m_bStartTimer = false;
    pictora::HandsetPictures m_pictures;
    bool m_bRereadOnly = false;
    bool m_bBatchDownload = false;
    bool m_bBatchDelete = false;
    // While a synchronisation runs: its log instead of boxes, and what its
    // replies did.
    bool m_bSyncing = false;
    mediashelf::TransferLog* m_pSyncLog = nullptr;
    int m_nSyncAdded = 0;
    int m_nSyncModified = 0;
    // A reply stopped the run (the album's place cannot be used).
    bool m_bSyncStopped = false;
    std::u16string m_strCurFolderDir;
    // The key of the folder whose table the list shows as it was drawn;
    // empty when it shows none, or that table changed since.
    std::u16string m_strDrawnKey;
    std::u16string m_strSaveDir;
    std::u16string m_strFolderName;
    std::u16string m_strFolderDir;
    std::shared_ptr<pictora::AlbumState> m_state;
    // This view's description of its records: the transfer dialog names a
    // failed picture by this view's rows.
    pictora::LogoRecords m_records;
};
