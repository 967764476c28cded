// The second layer of the album view: the photos of one PC node (an album,
// Recently Added) or of a search, as tiles in a file list. Thumbnails come
// from the thumbnail cache on a worker and are painted here on the UI
// thread. Its commands: rotate, delete, edit, rename in place, copy and
// paste of files, copy to My Favorite, open the file's folder, hand a photo
// to the contacts module, and the sidebar node commands. Host UI thread.
#pragma once

#include "pictora_export.h"

#include "modules/MediaShelf/store/ImportRun.h"
#include "modules/MediaShelf/view/ThumbnailLoader.h"
#include "modules/Pictora/view/CAlbumViewBase.h"
#include "modules/Pictora/view/PhotoStrip.h"

#include <QPoint>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class CMenu;

class PICTORA_EXPORT CAlbumViewPhoto : public CAlbumViewBase
{
public:
    // The view's buttons are 1239 to 1248.
    static constexpr UINT kLastViewButton = 1248;
    // Commands of the photo layer.
    static constexpr UINT kCmdDeletePhotoFile = 32773, kCmdCopy = 57634, kCmdPaste = 57637;
    static constexpr int kCell = 138;

    CAlbumViewPhoto();
    explicit CAlbumViewPhoto(UINT formId);
    ~CAlbumViewPhoto() override;

    void OnInitialUpdate() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnWindowReady() override;
    void LayoutControls(int cx, int cy) override;

    // The chain's operations.
    virtual void ExitSearch() { }
    virtual void RotatePicture(float degrees);
    virtual void DeleteSelectedFiles();
    virtual void CopySelectedFiles();
    virtual void PasteFiles();

    // Fills the list from node, or (null) reloads its own paths or the
    // search results.
    void LoadPhotoList(CFunItemInfo* node);
    // Makes the thumbnails of the rows showing these names again.
    void RefreshThumbnails(const std::vector<std::u16string>& names);
    void FitIconSpacing();
    bool AllSelectedFilesExist() const;
    // A picture kind of the phone takes uploads and the engine is there.
    bool CanUploadToHandset() const;
    static bool IsImageFileType(const std::u16string& extension);

    // What the tests and the upper layers read.
    CxFileListCtrl& photoList() { return m_photos; }
    CFunItemInfo* listNode() const { return m_pListNode; }
    bool searchMode() const { return m_bSearchMode; }
    // Thumbnails asked for and not yet painted.
    bool thumbnailsPending() const;
    int currentItem() const { return m_nCurItem; }
    // Rotate clicks that wait for their turn.
    std::size_t pendingRotations() const { return m_rotations.size(); }
    // Whether the context menu greys the item (mode 1).
    bool MenuItemGreyed(UINT id) const;

    // A key pressed on the view or one of its controls, before the control
    // sees it; true when taken. A (also with Ctrl) selects every photo of
    // the visible list.
    virtual bool OnViewKey(int key, Qt::KeyboardModifiers modifiers, QWidget* receiver);
    // A tool tip asked for at a point of a control's area; true when
    // answered (an empty text shows none).
    virtual bool OnViewToolTip(QWidget*, QPoint, QPoint) { return false; }

    // The commands.
    void OnRotateLeft();
    void OnRotateRight();
    void OnDeleteFiles();
    void OnEditPhoto();
    void OnSetAsThumbnail();
    void OnCopyToFavorite();
    void OnOpenFileFolder();
    void OnUploadToHandset();
    void OnAddAlbum();
    void OnAddFolder();
    void OnDeleteNode();
    void OnSideNewAlbum();
    void OnSideNewFolder();
    void OnSideDeleteNode();
    // Runs the import wizard into node: with items, on those files alone
    // (processing only); without, the user chooses. Registers what came in
    // (recent list, photo records); the number of files handed over.
    int ImportIntoNode(CFunItemInfo& node, std::vector<mediashelf::ImportItem> items);
    // Files dropped on a sidebar node: imported into it, which the sidebar
    // then selects; names of before (the node folder's files until now)
    // get their thumbnails made again.
    void ImportDroppedOnNode(
        CFunItemInfo& node, const std::vector<std::u16string>& paths, const std::vector<std::u16string>& before);
    // Sends the pictures to the current picture kind's upload folder; a
    // preview (the crop of the one picture) goes converted in its place.
    // Editor animations go as GIFs.
    void UploadFilesToHandset(const std::vector<std::u16string>& paths, const QImage* preview = nullptr);

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnThumbnailReadyMsg(WPARAM, LPARAM record);
    LRESULT OnQueryCmdUIPhoto(WPARAM id, LPARAM cmdUI);
    LRESULT OnPhotoDblClk(WPARAM, LPARAM);
    LRESULT OnPhotoRClick(WPARAM, LPARAM);
    LRESULT OnConfirmDelete(WPARAM, LPARAM);
    LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);

    // The source of a row, a link resolved: folder and name.
    using Source = pictora::RowFile;
    Source RowSource(int row) const;
    // The upload command in edit mode.
    virtual void UploadEditedPicture() { }
    std::vector<int> SelectedPhotoRows() const;
    // Stops the thumbnails in flight and empties the list.
    void StopLoading();
    // Whether node's photos may be dragged out of a list and files dropped in.
    void NodeRights(const CFunItemInfo* node, bool& dragOut, bool& dropIn) const;
    // Imports dropped files into node; the names that came in.
    std::vector<std::u16string> ImportDropped(CFunItemInfo& node, const std::vector<std::u16string>& paths);
    bool PcSide() const;
    CFunItemInfo* CurrentNode() const;

    CFunItemInfo* m_pListNode = nullptr;
    bool m_bSearchMode = false;
    std::vector<std::u16string> m_searchResults;
    CFunItemInfo* m_pContextNode = nullptr;

private:
    void Init();
    void SetListRights();
    // A new node of kind under the sidebar menu's node, handed to the host.
    void AddSideNode(int kind);
    bool SelectedIsJpeg() const;
    bool FavoriteCopyGreyed() const;
    std::u16string FavoritePhotoFolder() const;
    void ShowPhotoMenu();

    CxFileListCtrl m_photos;
    CxSkinButton m_btnRotateLeft;
    CxSkinButton m_btnRotateRight;
    CxSkinButton m_btnEdit;
    CxSkinButton m_btnUpload;
    std::unique_ptr<mediashelf::ThumbnailLoader> m_loader;
    QObject* m_eventWatch = nullptr;
    // The paths of the list's rows when it shows no node's folder.
    std::vector<std::u16string> m_paths;
    std::vector<std::u16string> m_dropped;
    int m_nCurItem = -1;
    bool m_bStopLoading = false;
    bool m_bSpacingFitted = false;
    void RunRotations();
    struct PendingRotation
    {
        int side; // 0 left, 1 right
        float degrees;
    };
    std::deque<PendingRotation> m_rotations;
    bool m_bRotateTimer = false;
    std::uint32_t m_lastRotate[2] = {0, 0};
};
