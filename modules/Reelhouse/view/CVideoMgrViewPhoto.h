// The second layer of the video view: the PC side. The PC list shows the
// videos of a playlist or folder, or a search's videos, with their
// thumbnails (a video whose file is gone shows faded), the preview picture
// beside it shows the selected video's thumbnail, and the preview control
// plays it, going on to the next row at the end. Videos go to the phone with
// Upload. Its commands: delete, copy to My Videos, open the file or its
// folder, hand a video to the contacts module, the context menu, drags out
// and drops in, and the sidebar node commands. Host UI thread only.
#pragma once

#include "reelhouse_export.h"

#include "modules/MediaShelf/store/ImportRun.h"
#include "modules/MediaShelf/view/ThumbnailLoader.h"
#include "modules/Reelhouse/preview/CiControlCenter.h"
#include "modules/Reelhouse/view/CVideoMgrViewBase.h"

#include <QImage>
#include <QLabel>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

class REELHOUSE_EXPORT CVideoMgrViewPhoto : public CVideoMgrViewBase
{
public:
    static constexpr UINT kPreviewPicture = 9277, kPreviewControl = 9276;
    // Commands of the PC list, its context menu and the sidebar.
    static constexpr UINT kCmdDeleteFile = 32773, kCmdSetThumbnail = 35065, kCmdSetCover = 35037;

    explicit CVideoMgrViewPhoto(std::shared_ptr<reelhouse::VideoState> state);
    CVideoMgrViewPhoto(std::shared_ptr<reelhouse::VideoState> state, UINT formId);
    ~CVideoMgrViewPhoto() override;

    void OnInitialUpdate() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnWindowReady() override;
    bool OnListKey(int key, Qt::KeyboardModifiers modifiers, QWidget* receiver) override;
    void LayoutControls(int cx, int cy) override;
    void StopPreview() override;
    void ImportDroppedFiles(CFunItemInfo& target, const std::vector<std::u16string>& files,
        const std::vector<std::u16string>& listed) override;

    // Fills the PC list with the videos of node's folder (null: the node
    // shown last).
    void RefreshFileList(CFunItemInfo* node);
    // Puts the rows back in the order a fill gives them: a folder's or
    // playlist's videos by name, then extension; a search's or the newest
    // videos' rows keep theirs.
    void ReSortPcList();
    // The row's video: its source file when the entry is a link.
    std::u16string RowSource(int row) const;
    // Shows the row's thumbnail and hands the video to the preview control.
    // A thumbnail not yet cached is made on the worker and shows when it
    // comes, if the row is still the chosen one.
    void ShowItemPreview(int row);
    // Thumbnails of the list's rows or of the preview still being made.
    bool pcThumbnailsPending() const;
    // Enables the preview control's play, next and previous buttons by the
    // selection and whether the preview plays.
    void UpdatePreviewButtons();
    // The thumbnail of a store entry (source: its video), from the cache
    // while the source is unchanged; a source that gives no frame is not
    // tried again. A grab may take its whole bound: workers only.
    static QImage EntryThumbnail(
        const std::u16string& folder, const std::u16string& name, const std::u16string& source);
    // Uploads the selected videos into the phone folder shown last.
    void OnUploadSelected();
    // Sends the videos to the current kind's upload folder, asking first
    // about names the folder has.
    void UploadFilesToHandset(const std::vector<std::u16string>& paths);

    // The chain's operations.
    virtual void DeleteSelectedFiles();
    // The selected rows' videos onto the desktop's clipboard, and the
    // clipboard's videos into the list's node as a drop brings them.
    virtual void CopySelectedFiles();
    virtual void PasteFiles();
    virtual void ExitSearch() { }
    virtual bool CanUploadToHandset() const;
    bool IsVideoFileType(const std::u16string& extension) const;
    // The drop check of the lists that take videos: every path a video file
    // (a folder or another type refuses the whole drop).
    static int CanDropFiles(COleDataObject* data);

    // The commands.
    void OnDeleteFiles();
    void OnCopyToMyVideos();
    void OnOpenFileFolder();
    void OnSetAsThumbnail();
    void OnSideNewPlaylist();
    void OnSideNewFolder();
    void OnSideDeleteNode();
    void OnAddPlaylist();
    void OnAddFolder();
    void OnDeleteNode();
    // Whether the context menu greys the item, and the items it shows.
    bool MenuItemGreyed(UINT id) const;
    static std::vector<UINT> MenuItemsShown();
    // Takes videos into node as the import does (links, records, recent
    // list); the number registered.
    int ImportIntoNode(CFunItemInfo& node, std::vector<mediashelf::ImportItem> items);
    // Renews the tiles of the rows showing these names (case ignored).
    void RefreshThumbnailsOf(const std::vector<std::u16string>& names);
    bool AllSelectedFilesExist() const;

    CxFileListCtrl& pcList() { return m_pcList; }
    CxSkinButton& uploadButton() { return m_btnUpload; }
    reelhouse::CiControlCenter* previewControl() const { return m_control; }
    QLabel* previewPicture() const { return m_picture; }
    CFunItemInfo* listNode() const { return m_pListNode; }
    // The row taken as the current one (-1: none).
    int currentItem() const { return m_nCurItem; }
    bool searchMode() const { return m_bSearchMode; }

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnUpdateOpPhoto(WPARAM op, LPARAM param);
    LRESULT OnPreviewStateMsg(WPARAM state, LPARAM);
    LRESULT OnPreviewNextMsg(WPARAM previous, LPARAM item);
    LRESULT OnIdleUpdatePreview(WPARAM, LPARAM);
    LRESULT OnPcQueryCmdUI(WPARAM id, LPARAM cmdUI);
    LRESULT OnThumbnailReadyMsg(WPARAM, LPARAM record);
    LRESULT OnSelChangedMsg(WPARAM id, LPARAM);
    LRESULT OnPcDblClk(WPARAM, LPARAM);
    LRESULT OnPcRClick(WPARAM id, LPARAM row);
    LRESULT OnConfirmDelete(WPARAM, LPARAM);
    LRESULT OnPcKeyDown(WPARAM key, LPARAM flags);
    void OnPcSelectionChanged();
    // A row's entry renamed in place: its record and cached thumbnails
    // follow the name.
    void OnPcEntryRenamed(int row, const std::u16string& oldName);
    // The sidebar node the commands act on, and whether it is on the PC side.
    CFunItemInfo* CurrentNode() const;
    CFunItemInfo* PopupNode() const;
    // The sidebar command took its node: the host's and the one kept here.
    void ForgetPopupNode();
    bool PcSide() const;
    bool IsDeletableNode(const CFunItemInfo* node) const;
    // The state of a command on sidebar nodes (node: the current one);
    // nothing for other commands.
    std::optional<bool> NodeCommandEnabled(UINT id, const CFunItemInfo* node, bool pc) const;
    int SelectedPcRow() const;
    std::vector<int> SelectedPcRows() const;
    // The row's file as the list shows it, and whether its source is there.
    std::u16string RowEntry(int row) const;
    bool RowSourceExists(int row) const;
    // Files dropped or pasted on the list, taken into its node.
    void TakeFiles(const std::vector<std::u16string>& paths);

    // Rows the list had when the view was last deactivated.
    int m_nKeptRows = 0;
    bool m_bSearchMode = false;
    std::vector<std::u16string> m_searchResults;
    CFunItemInfo* m_pListNode = nullptr;
    std::u16string m_strListFolder;

private:
    void SelectPcRow(int row);
    void SetListRights();
    // The row's tile now (plain, or faded when its video is gone) and its
    // thumbnail's job for the worker, if it needs one.
    std::optional<mediashelf::ThumbnailJob> PaintRow(int row);
    // The row that shows the entry folder/name, preferring row.
    int RowOfEntry(int row, const std::u16string& folder, const std::u16string& name) const;
    void ShowPreviewImage(const QImage& thumb);
    void ShowPcMenu();
    void AddSideNode(int kind);

    // The PC list, which tells the view of a row's file renamed in place.
    class PcVideoList : public CxFileListCtrl
    {
    public:
        std::function<void(int row, const std::u16string& oldName)> onRenamed;
        BOOL EndLabelEdit(int row, const std::u16string& text) override;
    };
    PcVideoList m_pcList;
    CxSkinButton m_btnUpload;
    QPointer<QLabel> m_picture;
    reelhouse::CiControlCenter* m_control = nullptr;
    int m_nCurItem = -1;
    // The enabling last applied to the preview's buttons; -1 before the first.
    int m_previewButtonFlags = -1;
    std::vector<std::u16string> m_dropped;
    // The node of the last sidebar menu the states were asked for, by id.
    mutable DWORD m_popupNodeId = 0;
    // Last member: its worker stops before the rest of the layer goes.
    std::unique_ptr<mediashelf::ThumbnailLoader> m_pcThumbnails;
};
