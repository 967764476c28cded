// The music module's one view: under a 55-pixel top band, one of the song
// lists (library, tracks of a node, the phone's songs, one phone playlist)
// or the album grid on the left, and a 211-pixel side panel with the cover
// and the transfer button on the right. It keeps its copy of the phone's
// music folder tree and runs every phone request through the request
// dialogs. Host UI thread only.
#pragma once

#include "tunewick_export.h"

#include "compat/trellis/CxSkinButton.h"
#include "compat/ui/CButton.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/CListCtrl.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/CView.h"
#include "datamodel/CAudioFolder.h"
#include "modules/Tunewick/MusicItemKinds.h"
#include "modules/Tunewick/view/AudioRecords.h"
#include "modules/Tunewick/view/CAlbumGrid.h"
#include "modules/Tunewick/view/MusicColumns.h"
#include "modules/Tunewick/view/MusicSongList.h"
#include "modules/Tunewick/view/MusicViewLayout.h"

#include <QLabel>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CFunItemInfo;
class CMusicDetailDlg;
class CCmdUI;
class CAudioFile;
class CMp3CutterPanel;
class CMusicWebWnd;
class CMediaFile;
class CWMPPlaylist;
class CWMPPlaylistArray;

namespace mediashelf {
class ProviderQuery;
struct OnlineService;
} // namespace mediashelf

namespace tunewick {
class CMusicTrack;
class CMusicDB;
class CCoverPictureCtrl;
class ViewPlayback;
} // namespace tunewick

class TUNEWICK_EXPORT CTunewickView : public CView, public tunewick::AudioReplySink
{
public:
    // Dialog items.
    static constexpr UINT kCover = 8219, kListLibrary = 8221, kListTracks = 8222, kListHandset = 8223, // not in res/
        kListHandsetFolder = 8224, kGrid = 8255, kUploadButton = 8256, kDownloadButton = 8257; // not in res/
    static constexpr char16_t kRead[] = u"READ";
    static constexpr char16_t kUnread[] = u"UNREAD";

    CTunewickView();
    ~CTunewickView() override;

    void OnInitialUpdate() override;
    void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;

    // Answers to the host's add operation.
    static constexpr DWORD kAddCreated = 0xFFFFFFFF, kAddKnown = 0xFF000000, kAddPhonePlaylist = 0xFFFF0000;

    // Lists.
    void SwitchList(int kind);
    void FillCurrentList(int kind, CFunItemInfo* node);
    void RefillCurrentList();
    void UpdateStatusCount();
    std::u16string StatusText() const { return m_strStatus; }
    int CurrentKind() const { return m_nCurKind; }
    CWnd* CurrentList() const { return m_pCurList; }
    // The PC's song lists, the only ones of tracks: a row draws its texts
    // from its track when painted, so a library of thousands of songs keeps
    // no copy of them.
    bool DrawsTrackTexts(const CListCtrl& list) const { return &list == &m_listLibrary || &list == &m_listTracks; }
    void AppendTrackRow(CListCtrl& list, tunewick::CMusicTrack* track);
    void AppendSongRow(CListCtrl& list, CAudioFile* song);
    void FillTracks(CListCtrl& list, const std::vector<tunewick::CMusicTrack*>& tracks);
    void ReloadAlbumGrid();
    // The library rows and tiles again from the store (after imports).
    void ReloadLibrary();

    // Adds one music file to the library with its import time; null when
    // the store refused it. Durations and tags come with the tag reader.
    // An import time of -1 takes the batch's m_tImport.
    tunewick::CMusicTrack* AddFileToLibrary(const std::filesystem::path& path, std::int32_t importTime);
    // The files join the library one step at a time under the step dialog,
    // all with one import time; then the album tiles are read again.
    void ImportFiles(const std::vector<std::u16string>& paths);
    static std::int32_t ImportStep(
        void* context, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text);
    // The paths that are library songs join the library playlist of node,
    // when the library still has it.
    void AddToPlaylistOf(const CFunItemInfo* node, const std::vector<std::u16string>& paths);
    std::vector<std::u16string> m_lstPendingFiles;
    std::int32_t m_tImport = 0;

    // Phone requests; each runs a request dialog and returns its result.
    INT_PTR ListHSFolder(const std::u16string& handle, CAudioFolder* folder, bool show);
    INT_PTR DownloadHSFiles(const std::vector<CAudioFile*>& songs, bool show);
    INT_PTR UploadToHS(const std::vector<tunewick::CMusicTrack*>& tracks, const std::u16string& handle, bool show);
    INT_PTR CreateHSPlaylist(const std::u16string& name);
    INT_PTR RemoveHSItems(const std::vector<CMediaFile*>& entries);
    INT_PTR SetHSRingtone(const std::u16string& handle);
    CAudioFolder* FindHSFolder(std::intptr_t id) const;
    // The phone restarts, or another module's refresh of its media is
    // outstanding: no phone request is sent then.
    static bool PhoneBusy();
    void OnAudioReply(bool last, tunewick::AudioRecordPtr record) override;

    // The selected songs of the shown phone list, in row order.
    std::vector<CAudioFile*> SelectedHandsetSongs() const;
    std::vector<tunewick::CMusicTrack*> SelectedTracks() const;
    void OnDownload();
    void OnUpload();

    // The lists' commands.
    void DownloadSelected();
    void RemoveSelectedFromHS();
    // The first row of the library list whose existing file has the phone
    // song's file name (any case) and size; null when none.
    tunewick::CMusicTrack* LibraryCopyOf(const CAudioFile& song) const;
    void UploadSelected();
    void SetSelectedAsRingtone();
    void CopyTracks();
    void PasteTracks();
    void RemoveTracks();
    // The removal's steps under the step dialog, one track each, from the
    // bottom row up; Cancel ends them between two tracks.
    static std::int32_t RemoveFromLibraryWorker(
        void* context, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text);
    static std::int32_t RemoveFromPlaylistWorker(
        void* context, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text);
    static std::int32_t RemoveFromRingtonesWorker(
        void* context, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text);
    std::vector<tunewick::CMusicTrack*> m_arrRemoveTracks;
    std::vector<int> m_arrRemoveRows;
    std::u16string m_strRemoveKey;
    bool m_bRemoving = false;
    void OpenFileFolder();
    // Tags and covers of the selected songs (MP3 files only): the cover
    // picked from a file, or the details dialog; several songs are written
    // through the batch editor.
    void SetCoverPhoto();
    void EditDetails();
    bool IsPlayingTrack(const tunewick::CMusicTrack* track) const;
    // The song now playing or paused; set by the playback hook.
    const tunewick::CMusicTrack* m_pPlayingTrack = nullptr;
    // The selected tracks whose files exist; allTaggable tells whether all are MP3 files.
    std::vector<tunewick::CMusicTrack*> EditableSelection(bool* allTaggable) const;
    // The row shows its track as it is now.
    void UpdateTrackRow(CListCtrl& list, int row);
    // One batch-edit step per song of m_arrEditTracks: the template's fields
    // of m_dwEditFields into the song, its file and its record.
    static std::int32_t BatchEditWorker(
        void* context, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text);
    std::vector<tunewick::CMusicTrack*> m_arrEditTracks;
    std::vector<tunewick::CMusicTrack*> m_arrEditFailed;
    std::unique_ptr<tunewick::CMusicTrack> m_pEditTemplate;
    std::uint32_t m_dwEditFields = 0;
    // The details dialog while it runs.
    CMusicDetailDlg* m_pDetailDialog = nullptr;
    // The phone lists again from the phone, and the removal of a phone playlist.
    void RefreshHSList();
    void RemoveHSPlaylist();
    // A library playlist as a new phone playlist of its name (an existing
    // one replaced after the question), its songs uploaded into it.
    void UploadSidebarPlaylist();
    void OnUpdateUploadMenu(CCmdUI* cmdUI);
    void OnUpdateDownloadButton(CCmdUI* cmdUI);
    // The two transfer buttons follow the lists and the phone at idle.
    LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
    void OnUpdateSidebarUpload(CCmdUI* cmdUI);
    void OnSidebarRemoveHS();
    void OnSidebarRefreshHS();
    // After the next list fill the view refreshes the list from the phone.
    bool m_bReloadOnFill = false;

    // The host menus: the entries shared by the lists and the sidebar work
    // in the lists when the user last clicked a row and no sidebar menu is
    // open; the sidebar menus keep their node as the popup item.
    bool ListHasFocus() const;
    bool ImportedTileSelected() const;
    bool SomeSelectedFileExists() const;
    void OnUpdateSetCover(CCmdUI* cmdUI);
    void OnUpdateFileRingtone(CCmdUI* cmdUI);
    void OnUpdateNewPlaylist(CCmdUI* cmdUI);
    void OnUpdateNewFolder(CCmdUI* cmdUI);
    void OnUpdateEditCopy(CCmdUI* cmdUI);
    void OnUpdateEditPaste(CCmdUI* cmdUI);
    void OnUpdateEditDetails(CCmdUI* cmdUI);
    void OnUpdateEditRemove(CCmdUI* cmdUI);
    void OnUpdateEditRename(CCmdUI* cmdUI);
    void OnUpdateListMode(CCmdUI* cmdUI);
    // The Control menu's List and Grid: as the host's list and grid buttons.
    void OnListMode();
    void OnGridMode();
    void OnUpdateGridMode(CCmdUI* cmdUI);
    void OnUpdateDownloadMenu(CCmdUI* cmdUI);
    void OnUpdateSidebarPC(CCmdUI* cmdUI);
    void OnUpdateSidebarHS(CCmdUI* cmdUI);
    // Music files chosen in a file dialog join the library (and the playlist
    // the command was given on); their folder is offered next time.
    void OnImport();
    void OnUpdateImport(CCmdUI* cmdUI);
    void OnNewPlaylist();
    void OnNewFolder();
    void OnEditRemove();
    void OnEditRename();
    void OnSidebarDelete();
    void OnSidebarRename();
    // Whether a phone song is a library track: the same size and a file
    // name that begins with the song's name, of the same type.
    static bool IsSameSong(const CAudioFile* song, tunewick::CMusicTrack* track);
    // "Add to Playlist": one entry per playlist from this id on.
    static constexpr UINT kCmdAddToPlaylist = 34800, kAddToPlaylistCount = 200;
    void OnAddToPlaylist(UINT id);
    // The context menu of the shown list for its selection; false (no menu)
    // when nothing is selected.
    bool BuildListMenu(CMenu& menu);
    void ShowListMenu();
    int SelectedRowCount() const;
    // Delete removes the selection from the shown list (as "Remove");
    // select-all takes every row.
    void SetUpListKeys();
    void OnListDeleteKey(QWidget* list);

    // Drag and drop: the files a drag out of the shown list carries; whether
    // a drop of these paths is taken (every one an existing file); and the
    // drop itself, ignored when it comes from the view's own drag.
    void SetUpDragDrop();
    std::vector<std::u16string> DragFiles() const;
    static bool DropAccepted(const std::vector<std::u16string>& paths);
    void OnFilesDropped(const void* source, const std::vector<std::u16string>& paths);
    const void* m_pDragSource = nullptr;
    std::vector<tunewick::CMusicTrack*> m_arrCopyTracks;

    // Keeping a ringtone clip: copied into RingtoneFolder() as
    // "Clip_<song>.mp3" (or the next free "Clip_<song>(n).mp3"); 1 with the
    // new path in out, or -1 after telling the user.
    static std::filesystem::path RingtoneFolder();
    int CopyClipToRingtones(
        const std::filesystem::path& clip, std::filesystem::path& out, const std::filesystem::path& source);
    // The copy, then the library and the PC ring tone list; false when any
    // step did not happen.
    bool ImportRingtoneClip(const std::filesystem::path& clip, const std::filesystem::path& source);

    // The ringtone cutter (view/CutterMode.cpp): the panel is made when a
    // song is first opened in it. Leaving asks whether to keep the clip
    // unless silent; false when the user stays (Cancel) or nothing was open.
    static constexpr UINT kCmdClipMusic = 8258, kCmdCutterDone = 8259; // not in res/
    bool OpenInCutter(const std::filesystem::path& song, std::int32_t start, std::int32_t end);
    bool SaveRingtoneClip(bool silent);
    void OnCutterDone();
    void OnUpdateCutterDone(CCmdUI* cmdUI);
    void OnUpdateClipMusic(CCmdUI* cmdUI);
    // Places the panel below the top band, shown only in the cutter.
    void LayOutCutter(int shownKind);
    CMp3CutterPanel* CutterPanel() const { return m_wndCutter; }
    bool m_bSaving = false;

    // Online content (view/OnlinePage.cpp): a provider item's page or deny
    // page in the page window, and the "vxvd-music" links the host hands over.
    void ShowProviderPage(CFunItemInfo* node);
    void LayOutWebPage(int shownKind);
    LRESULT OnCallWebInstall(WPARAM, LPARAM);
    CMusicWebWnd* WebWindow() const { return m_wndWeb; }
    // The providers' query: sent once a run after the first update, its
    // reply (WM_NET_REPLY) marking which providers may be shown.
    static constexpr UINT kNetReply = 3024;
    void StartOnlineContent();
    bool SendProviderQuery(const mediashelf::OnlineService& service);
    LRESULT OnNetReply(WPARAM, LPARAM record);

    // The other players' imported libraries (view/ImportedLibraries.cpp):
    // shown a moment after their node is (read first when the user agrees),
    // read again with Refresh, their playlists as the node's children.
    static constexpr int kImportedDelayMs = 200;
    void ShowImportedLibrary(int kind);
    bool ImportITunes(CFunItemInfo* node);
    bool ImportWmp(CFunItemInfo* node);
    void OnRefreshImported();
    // The songs of an iTunes or media player playlist node, in its order.
    static std::vector<tunewick::CMusicTrack*> ImportedPlaylistTracks(const CFunItemInfo* node);
    // "<application data>/music/<name>".
    static std::filesystem::path ImportCachePath(const char* name);
    // The media player's lists of all media and all playlists. This
    // platform has no player library: by default it cannot be read.
    std::function<bool(CWMPPlaylist& allMedia, CWMPPlaylistArray& playlists)> m_wmpLibrary;

    // The missing mark (view/MissingMarks.cpp): a library row whose file is
    // gone, a phone row whose song has no copy here; checked as the rows
    // are drawn and after each fill.
    void MarkMissingRows(CListCtrl& list);
    bool HasLocalCopy(const CAudioFile* song) const;

    // Where downloaded songs go: "My Music/Verdigo/Music" under the documents folder.
    static std::filesystem::path DownloadFolder();

    CAudioFolder* HandsetRoot() const { return m_pHSRoot.get(); }
    tunewick::MusicSongList m_listLibrary;
    tunewick::MusicSongList m_listTracks;
    tunewick::MusicSongList m_listHandset;
    tunewick::MusicSongList m_listHandsetFolder;
    // The file each song list keeps its header layout in:
    // "<application data>/music/<name>.ini".
    static std::u16string HeaderProfilePath(UINT listId);
    CAlbumGrid* m_gridAlbums = nullptr;
    CButton m_btnUpload;
    CButton m_btnDownload;
    // "Clip music" (never enabled) and the cutter's "Done".
    CxSkinButton m_btnClip;
    CxSkinButton m_btnDone;
    // The buttons that follow the kind shown: Done only in the cutter, Clip
    // music wherever the lists are, the transfer buttons by the side.
    void ShowKindButtons(int kind);
    tunewick::CCoverPictureCtrl* m_cover = nullptr;
    // The cover panel follows the selection a moment after it changes.
    QTimer* m_coverTimer = nullptr;
    void ShowSelectionCover();
    // A null picture clears the panel.
    void ShowCover(const QPixmap& picture);

    // Sorting of the song lists (8221 to 8224): the column id and the
    // direction (1 ascending, -1 descending, 0 as filled).
    struct SortState
    {
        int column = 0;
        int direction = 0;
    };
    SortState SortStatus(const CListCtrl& list) const;
    // As a click on that column's header: a new column sorts ascending, the
    // same column again turns the direction.
    void SortByColumn(CListCtrl& list, int column);
    void SortList(CListCtrl& list);
    // The header's sort mark shows the list's sort column and direction.
    void SyncSortMark(CListCtrl& list);

    // The player bar and the playing song's marks (player/ViewPlayback).
    std::unique_ptr<tunewick::ViewPlayback> m_playback;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnListDoubleClick(UINT id, NMHDR* header, LRESULT* result);
    void OnControlCommand(UINT id);
    void OnUpdateControlCommand(CCmdUI* cmdUI);

    // Phone state.
    std::vector<tunewick::CMusicTrack*> m_lstNewPlaylistTracks;
    bool m_bRingtoneAfterUpload = false;
    CFunItemInfo* m_pPopupItem = nullptr;
    bool m_bListActive = false;
    CAudioFolder* m_pCurHSFolder = nullptr;
    int m_nListMode = 1;
    std::u16string m_strSearch;

protected:
    LRESULT OnQueryCmdUI(WPARAM id, LPARAM cmdUI);
    LRESULT OnSearchMsg(WPARAM, LPARAM text);
    LRESULT OnUpdateOp(WPARAM op, LPARAM node);
    LRESULT OnEngineConnect(WPARAM up, LPARAM);
    LRESULT OnReloadHsTree(WPARAM, LPARAM);

    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    DECLARE_MESSAGE_MAP()

private:
    void SetUpPCList(tunewick::MusicSongList& list, UINT id);
    void SetUpHSList(tunewick::MusicSongList& list, UINT id);
    void SetUpListLook(tunewick::MusicSongList& list);
    void SetUpColumns(
        tunewick::MusicSongList& list, std::span<const tunewick::MusicColumn> columns, std::span<const int> shown);
    // The widget that stands in the view for a list: its scroll-bar frame
    // when it has one.
    QWidget* ListFrame(CWnd* list) const;
    void OnListColumnClick(UINT id, NMHDR* header, LRESULT* result);
    void OnListRightClick(UINT id, NMHDR* header, LRESULT* result);
    SortState* sortStateOf(const CListCtrl& list);
    void RemoveTrackRows(DWORD_PTR track, CListCtrl& list);
    std::int32_t RemoveStep(std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text,
        bool (CTunewickView::*remove)(std::size_t));
    bool RemoveFromLibrary(std::size_t i);
    bool RemoveListRow(std::size_t i);
    CListCtrl* m_pRemoveList = nullptr;
    void RunBatchEdit(bool showCancel);
    // The selection a tag command works on: MP3 files only (else the
    // warning), and several songs (the grid, or askFromRows rows) only
    // after the question; empty when the command stops.
    std::vector<tunewick::CMusicTrack*> TagEditSelection(int askFromRows, bool& grid);
    void Layout();
    void SetUpFuncButtons();
    void PostStatusText(const std::u16string& text);
    void ShowRequestError(UINT id, const std::u16string& argument = {});
    INT_PTR RunRequests(tunewick::AudioRecordList records, int sessionType, bool show, bool transfer);
    CFunItemInfo* AddHandsetNode(CAudioFolder* playlist);
    void DropHandsetTree();
    void ReceiveSong(const tunewick::AudioRecord& answer);
    void FillHandsetList(CListCtrl& list, CAudioFolder* folder);
    void RemoveHandsetRows(const CMediaFile* entry);
    CFunItemInfo* CurrentNode() const;
    CFunItemInfo* TakeSidebarPopup(bool handsetSide);
    CFunItemInfo* PopupOrCurrent() const;
    void AddSidebarNode(int kind);
    // The phone folder a handset node stands for: all songs for the root.
    CAudioFolder* HandsetFolderOf(const CFunItemInfo* node) const;
    LRESULT ActivateNode(CFunItemInfo* node);
    LRESULT AddNode(CFunItemInfo* node);
    LRESULT DeleteNode(CFunItemInfo* node);
    LRESULT RenameNode(CFunItemInfo* node);
    CFunItemInfo* AddImportedPlaylistNode(CFunItemInfo* parent, const std::u16string& name, std::int32_t id);
    void DropChildNodes(CFunItemInfo* node);
    // The player lets go of the imported songs of one source before they go.
    void ForgetImportedTracks(std::int32_t sourceKind);
    void SetUpMissingMarks();
    void MarkMissingRows(CListCtrl& list, int first, int last);
    QTimer* m_importedTimer = nullptr;
    int m_importedKind = 0;
    CFunItemInfo* m_pLastItem = nullptr;
    CMp3CutterPanel* m_wndCutter = nullptr;
    CMusicWebWnd* m_wndWeb = nullptr;
    std::unique_ptr<mediashelf::ProviderQuery> m_providerQuery;
    int m_nKindBeforeCutter = tunewick::MIT_LIBRARY;

    int m_nCurKind = tunewick::MIT_LIBRARY;
    CWnd* m_pCurList = nullptr;
    std::unique_ptr<CAudioFolder> m_pHSRoot;
    bool m_bInitDone = false;
    bool m_bRemovingHSNodes = false;
    std::u16string m_strStatus;
    tunewick::MusicSkinMetrics m_skin;
    SortState m_sort[4];
};
