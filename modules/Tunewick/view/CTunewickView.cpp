/*
 * Shows the computer's music library and the phone's songs in one view and carries out what the
 * user does with them. A kind value picks the visible list: host messages and commands lead to
 * FillCurrentList, which switches the lists, gathers the tracks and brings buttons, player and
 * status text into step. Phone work goes through RunRequests, a modal dialog whose answers come
 * back one by one to OnAudioReply, where the phone's folder tree, its rows and its sidebar nodes
 * are changed. Rows and nodes hold plain pointers into the library and that tree, so they have to
 * go before what they point to.
 */
#include "modules/Tunewick/view/CTunewickView.h"
#include "modules/Tunewick/view/MusicFileReader.h"
#include "tunewick_ids.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/commonry/ResourceLoader.h"
#include "compat/trellis/SkinWndScroll.h"
#include "compat/trellis/TrellisDraw.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "datamodel/CAudioFile.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/MediaShelf/dialogs/CStepProgressDlg.h"
#include "modules/Tunewick/CMusicFunDLLInfo.h"
#include "modules/Tunewick/TunewickMessages.h"
#include "modules/Tunewick/TunewickModule.h"
#include "modules/Tunewick/details/CoverControl.h"
#include "modules/Tunewick/import/LibraryImport.h"
#include "modules/Tunewick/online/OnlineContent.h"
#include "modules/Tunewick/player/ViewPlayback.h"
#include "modules/Tunewick/store/MusicDB.h"
#include "modules/Tunewick/view/CAskBoxDlg.h"
#include "modules/Tunewick/view/CAudioRequestDlg.h"
#include "sdk/CxLogMsg.h"
#include "sdk/ModuleMessages.h"

#include <QAbstractButton>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QTreeWidget>

#include <chrono>
#include <system_error>

namespace fs = std::filesystem;
using namespace tunewick;

namespace {

// Holds the library node's last layout, 1 for the list or MIT_ALBUM_GRID; the destructor writes it
// and OnInitialUpdate reads it back.
constexpr char16_t kLastDbType[] = u"lastdbtype";
// The top band; the function buttons cut their background from it.
constexpr UINT kTopBandBitmap = 2701;
// The song lists' look: sort marks, the selected row, the header menu's texts.
constexpr UINT kSortUpBitmap = 2688, kSortDownBitmap = 2689, kSelectedRowBitmap = 2656;
// The list-view style that lets the user drag columns into another order; SetUpHSList gives it to
// the phone's lists, while the PC's lists go without.
constexpr DWORD kHeaderDragDrop = 0x0010;
// The skin's scroll-bar pictures, in the order the control library takes them.
constexpr UINT kScrollPictures[] = {779, 789, 793, 790, 794, 791, 795, 788, 792};

std::u16string numberText(long long value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

std::u16string text16(const CxString& text)
{
    return static_cast<const char16_t*>(text);
}

// The phone's name for a song as one file name in the music folder.
std::u16string safeComponent(const std::u16string& name)
{
    // Keeps what follows the last slash or backslash of either kind, so a name that carries
    // folders cannot lead out of the music folder: "a/b\track.mp3" becomes "track.mp3".
    std::u16string part
        = name.substr(name.find_last_of(u"/\\") == std::u16string::npos ? 0 : name.find_last_of(u"/\\") + 1);
    std::u16string clean;
    for (char16_t c : part)
        clean += (c < 0x20 || c == 0x7F) ? u'_' : c;
    // Windows drops spaces and dots at the end of a file name, so they are cut here and the name
    // on disk stays the name the library stores. A name of nothing but dots ends up empty and
    // becomes "song" below.
    while (!clean.empty() && (clean.back() == u' ' || clean.back() == u'.'))
        clean.pop_back();
    if (clean.empty() || clean == u"." || clean == u"..")
        clean = u"song";
    return clean;
}

// Finds the first name not yet taken in the folder by putting a number before the extension: with
// "track.mp3" and "track(1).mp3" there, it gives "track(2).mp3". The name is only looked up, not
// reserved, so the caller should use it at once.
fs::path freeName(const fs::path& folder, const std::u16string& name)
{
    std::error_code error;
    fs::path candidate = folder / fs::path(name);
    if (!fs::exists(candidate, error))
        return candidate;
    const fs::path plain(name);
    const std::u16string stem = plain.stem().u16string();
    const std::u16string extension = plain.extension().u16string();
    for (int n = 1;; ++n) {
        candidate = folder / fs::path(stem + u"(" + numberText(n) + u")" + extension);
        if (!fs::exists(candidate, error))
            return candidate;
    }
}

} // namespace

// Menu, context menu and sidebar have command ids of their own that often share one handler, so a
// new command may need an entry for each place it appears in. The notification ranges run from
// kListLibrary to kListHandsetFolder and reach the four song lists only while their ids stay
// within that span. Command ranges include their upper end, hence the -1 after
// kAddToPlaylistCount.
BEGIN_MESSAGE_MAP(CTunewickView, CView)
ON_MESSAGE(modmsg::WM_QUERY_CMD_UI, &CTunewickView::OnQueryCmdUI)
ON_MESSAGE(modmsg::WM_SEARCH, &CTunewickView::OnSearchMsg)
ON_MESSAGE(modmsg::WM_UPDATE_OP, &CTunewickView::OnUpdateOp)
ON_MESSAGE(modmsg::WM_ENGINE_CONNECT, &CTunewickView::OnEngineConnect)
ON_MESSAGE(modmsg::WM_RELOAD_HANDSET, &CTunewickView::OnReloadHsTree)
ON_COMMAND(tunewick::ids::kCmdDownload, &CTunewickView::OnDownload)
ON_COMMAND(tunewick::ids::kCmdUpload, &CTunewickView::OnUpload)
ON_BN_CLICKED(CTunewickView::kDownloadButton, &CTunewickView::OnDownload)
ON_BN_CLICKED(CTunewickView::kUploadButton, &CTunewickView::OnUpload)
ON_COMMAND(tunewick::ids::kCmdHsDownload, &CTunewickView::DownloadSelected)
ON_COMMAND(tunewick::ids::kCmdHsRemove, &CTunewickView::RemoveSelectedFromHS)
ON_COMMAND(tunewick::ids::kCmdUploadSelected, &CTunewickView::UploadSelected)
ON_COMMAND(tunewick::ids::kCmdSetRingtone, &CTunewickView::SetSelectedAsRingtone)
ON_COMMAND(tunewick::ids::kCmdCopy, &CTunewickView::CopyTracks)
ON_COMMAND(tunewick::ids::kCmdEditCopy, &CTunewickView::CopyTracks)
ON_COMMAND(tunewick::ids::kCmdPaste, &CTunewickView::PasteTracks)
ON_COMMAND(tunewick::ids::kCmdEditPaste, &CTunewickView::PasteTracks)
ON_COMMAND(tunewick::ids::kCmdRemove, &CTunewickView::RemoveTracks)
ON_COMMAND(tunewick::ids::kCmdOpenFolder, &CTunewickView::OpenFileFolder)
ON_COMMAND(tunewick::ids::kCmdSetCover, &CTunewickView::SetCoverPhoto)
ON_COMMAND(tunewick::ids::kCmdFileSetCover, &CTunewickView::SetCoverPhoto)
ON_COMMAND(tunewick::ids::kCmdDetails, &CTunewickView::EditDetails)
ON_COMMAND(tunewick::ids::kCmdEditDetails, &CTunewickView::EditDetails)
ON_COMMAND(tunewick::ids::kCmdRefresh, &CTunewickView::RefreshHSList)
ON_COMMAND(tunewick::ids::kCmdSidebarRemoveHS, &CTunewickView::OnSidebarRemoveHS)
ON_COMMAND(tunewick::ids::kCmdSidebarRefreshHS, &CTunewickView::OnSidebarRefreshHS)
ON_COMMAND(tunewick::ids::kCmdFileRingtone, &CTunewickView::SetSelectedAsRingtone)
ON_COMMAND(tunewick::ids::kCmdImport, &CTunewickView::OnImport)
ON_COMMAND(tunewick::ids::kCmdSidebarUpload, &CTunewickView::UploadSidebarPlaylist)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdUpload, &CTunewickView::OnUpdateUploadMenu)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdSidebarUpload, &CTunewickView::OnUpdateSidebarUpload)
ON_COMMAND(tunewick::ids::kCmdSidebarImport, &CTunewickView::OnImport)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdImport, &CTunewickView::OnUpdateImport)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdSidebarImport, &CTunewickView::OnUpdateSidebarPC)
ON_COMMAND(tunewick::ids::kCmdNewPlaylist, &CTunewickView::OnNewPlaylist)
ON_COMMAND(tunewick::ids::kCmdSidebarNewPlaylist, &CTunewickView::OnNewPlaylist)
ON_COMMAND(tunewick::ids::kCmdNewFolder, &CTunewickView::OnNewFolder)
ON_COMMAND(tunewick::ids::kCmdSidebarNewFolder, &CTunewickView::OnNewFolder)
ON_COMMAND(tunewick::ids::kCmdEditRemove, &CTunewickView::OnEditRemove)
ON_COMMAND(tunewick::ids::kCmdEditRename, &CTunewickView::OnEditRename)
ON_COMMAND(tunewick::ids::kCmdSidebarDelete, &CTunewickView::OnSidebarDelete)
ON_COMMAND(tunewick::ids::kCmdSidebarRename, &CTunewickView::OnSidebarRename)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdFileSetCover, &CTunewickView::OnUpdateSetCover)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdFileRingtone, &CTunewickView::OnUpdateFileRingtone)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdNewPlaylist, &CTunewickView::OnUpdateNewPlaylist)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdNewFolder, &CTunewickView::OnUpdateNewFolder)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdEditCopy, &CTunewickView::OnUpdateEditCopy)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdEditPaste, &CTunewickView::OnUpdateEditPaste)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdEditDetails, &CTunewickView::OnUpdateEditDetails)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdEditRemove, &CTunewickView::OnUpdateEditRemove)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdEditRename, &CTunewickView::OnUpdateEditRename)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdList, &CTunewickView::OnUpdateListMode)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdGrid, &CTunewickView::OnUpdateGridMode)
ON_COMMAND(tunewick::ids::kCmdList, &CTunewickView::OnListMode)
ON_COMMAND(tunewick::ids::kCmdGrid, &CTunewickView::OnGridMode)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdDownload, &CTunewickView::OnUpdateDownloadMenu)
ON_UPDATE_COMMAND_UI(CTunewickView::kUploadButton, &CTunewickView::OnUpdateUploadMenu)
ON_UPDATE_COMMAND_UI(CTunewickView::kDownloadButton, &CTunewickView::OnUpdateDownloadButton)
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CTunewickView::OnIdleUpdateCmdUI)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdSidebarNewFolder, &CTunewickView::OnUpdateSidebarPC)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdSidebarNewPlaylist, &CTunewickView::OnUpdateSidebarPC)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdSidebarDelete, &CTunewickView::OnUpdateSidebarPC)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdSidebarRename, &CTunewickView::OnUpdateSidebarPC)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdRefreshImported, &CTunewickView::OnUpdateSidebarPC)
ON_COMMAND(tunewick::ids::kCmdRefreshImported, &CTunewickView::OnRefreshImported)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdSidebarRemoveHS, &CTunewickView::OnUpdateSidebarHS)
ON_UPDATE_COMMAND_UI(tunewick::ids::kCmdSidebarRefreshHS, &CTunewickView::OnUpdateSidebarHS)
ON_COMMAND(CTunewickView::kCmdCutterDone, &CTunewickView::OnCutterDone)
ON_MESSAGE(modmsg::WM_CALL_WEB_INSTALL, &CTunewickView::OnCallWebInstall)
ON_MESSAGE(CTunewickView::kNetReply, &CTunewickView::OnNetReply)
ON_UPDATE_COMMAND_UI(CTunewickView::kCmdCutterDone, &CTunewickView::OnUpdateCutterDone)
ON_UPDATE_COMMAND_UI(CTunewickView::kCmdClipMusic, &CTunewickView::OnUpdateClipMusic)
ON_COMMAND_RANGE(CTunewickView::kCmdAddToPlaylist,
    CTunewickView::kCmdAddToPlaylist + CTunewickView::kAddToPlaylistCount - 1, &CTunewickView::OnAddToPlaylist)
ON_NOTIFY_RANGE(
    NM_DBLCLK, CTunewickView::kListLibrary, CTunewickView::kListHandsetFolder, &CTunewickView::OnListDoubleClick)
ON_COMMAND_RANGE(34059, 34063, &CTunewickView::OnControlCommand)
ON_UPDATE_COMMAND_UI_RANGE(34059, 34063, &CTunewickView::OnUpdateControlCommand)
ON_NOTIFY_RANGE(
    NM_RCLICK, CTunewickView::kListLibrary, CTunewickView::kListHandsetFolder, &CTunewickView::OnListRightClick)
ON_NOTIFY_RANGE(
    LVN_COLUMNCLICK, CTunewickView::kListLibrary, CTunewickView::kListHandsetFolder, &CTunewickView::OnListColumnClick)
END_MESSAGE_MAP()

CTunewickView::CTunewickView()
    : m_skin(ModuleSkinMetrics())
{ }

CTunewickView::~CTunewickView()
{
    // The bar's stop reports to the view, and waits for its notice with the
    // loop running: the lists, the phone's songs they show and what fires
    // meanwhile (the provider query's timer) still find the view whole.
    m_playback.reset();
    // A view that goes before OnInitialUpdate has finished has not read the stored layout yet and
    // must not overwrite it with its starting value.
    if (m_bInitDone)
        WriteSoundSetting(kLastDbType, m_nListMode);
    // Both callbacks captured this view in OnInitialUpdate. Left in place, a drop on a sidebar
    // node would call into a view that no longer exists.
    if (CMusicFunDLLInfo* descriptor = MusicDescriptor()) {
        descriptor->importFiles = nullptr;
        descriptor->refillCurrentList = nullptr;
    }
    // The caches once written follow what the module changed since.
    std::error_code error;
    if (const fs::path cache = ImportCachePath("iTunes.bin"); fs::exists(cache, error))
        ITunesLibrary().SaveCache(cache);
    if (const fs::path cache = ImportCachePath("wmp.bin"); fs::exists(cache, error))
        WmpLibrary().SaveCache(cache);
}

// The sidebar's selection is kept by the module's descriptor, not by the view, so this can be null
// at any time and callers have to test it.
CFunItemInfo* CTunewickView::CurrentNode() const
{
    CMusicFunDLLInfo* descriptor = MusicDescriptor();
    return descriptor ? descriptor->GetCurItemInfo() : nullptr;
}

// Gives each song list a file of its own for its header, so a column layout changed in the library
// does not carry over to the playlists or to the phone's lists. An id other than the first three
// gets the file of the phone's playlist list.
std::u16string CTunewickView::HeaderProfilePath(UINT listId)
{
    const char16_t* name = listId == kListLibrary ? u"pclist_all.ini"
        : listId == kListTracks                   ? u"pclist_ot.ini"
        : listId == kListHandset                  ? u"hslist_all.ini"
                                                  : u"hslist_ot.ini";
    // Without the user's data folder (no suite around) nothing is kept.
    const std::u16string data = g_szAppDataPath;
    return data.empty() ? std::u16string() : data + u"\\music\\" + name;
}

// Gives the PC's and the phone's lists one common look, so a change here shows in all four. The
// lists must have been created already, which is why both set-up methods call this last.
void CTunewickView::SetUpListLook(MusicSongList& list)
{
    list.SetItemHeight(24);
    list.SetSortImage(kSortUpBitmap, kSortDownBitmap);
    list.SetSelRowBkImage(kSelectedRowBitmap);
    list.SetBorderVisible(false, false, false, false);
    list.SetCellBorderVisible(true, true);
    list.SetRowCellColor(0xFFFFFF, 0xFFFFFF);
    list.SetCellBorderColor(0xD3D3D3, 0xE1E1E1);
    list.SetHeaderColor(0xEFEFEF, 0xE7E7E7, 0xE7E7E7);
    list.SetCellTextColor(0x303030);
    list.SetHeaderTextColor(0x303030);
    list.SetHeaderMenuText(compat::ui::loadString(tunewick::ids::kStrAutoSizeColumn).c_str(),
        compat::ui::loadString(tunewick::ids::kStrAutoSizeAll).c_str());
    if (g_hSkinInstance)
        list.InitSkinScrollBar(g_hSkinInstance, kScrollPictures[0], kScrollPictures[1], kScrollPictures[2],
            kScrollPictures[3], kScrollPictures[4], kScrollPictures[5], kScrollPictures[6], kScrollPictures[7],
            kScrollPictures[8]);
}

// Rows of the PC's lists store nothing but the track's pointer; the callback makes the cell texts
// from the track when the list asks for them. This keeps filling a large library cheap, and it is
// why a row must not outlive its track.
void CTunewickView::SetUpPCList(MusicSongList& list, UINT id)
{
    list.Create(0, RECT{0, 0, 10, 10}, this, id);
    // Rows go before their tracks on every path that frees one (the
    // library's removal, an imported library read again).
    list.SetCellTextCallback(
        [](void*, int column, DWORD_PTR data, std::u16string& text) {
            // Column 0 has no text of its own, and a row without a track stays blank.
            const auto* track = reinterpret_cast<const CMusicTrack*>(data);
            if (track && column > 0 && column < static_cast<int>(std::size(kTrackColumns)))
                text = TrackCellText(*track, kTrackColumns[column].id);
        },
        nullptr);
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    SetUpColumns(list, kTrackColumns, kTrackColumnsShown);
    SetUpListLook(list);
}

// No text callback here, unlike SetUpPCList: AppendSongRow writes the phone's texts into the cells
// once, so a changed song needs its row filled again.
void CTunewickView::SetUpHSList(MusicSongList& list, UINT id)
{
    list.Create(0, RECT{0, 0, 10, 10}, this, id);
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT | kHeaderDragDrop);
    SetUpColumns(list, kHandsetColumns, kHandsetColumnsShown);
    SetUpListLook(list);
}

// A list may sit inside another widget, such as one that carries skinned scroll bars. That outer
// widget is then the one to move and hide; without one, the list itself is returned. The view as
// direct parent does not count as a frame.
QWidget* CTunewickView::ListFrame(CWnd* list) const
{
    QWidget* widget = list ? list->widget() : nullptr;
    QWidget* parent = widget ? widget->parentWidget() : nullptr;
    return parent && parent != this ? parent : widget;
}

// Builds the controls, then fills them, then opens the library. The order matters: the cover
// control borrows the grid's default picture, ReloadLibrary needs list and grid, and Layout does
// nothing until m_bInitDone is set near the end.
void CTunewickView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    SetUpPCList(m_listLibrary, kListLibrary);
    SetUpPCList(m_listTracks, kListTracks);
    SetUpHSList(m_listHandset, kListHandset);
    SetUpHSList(m_listHandsetFolder, kListHandsetFolder);
    m_gridAlbums = new CAlbumGrid(this);
    compat::ui::setControlId(m_gridAlbums, kGrid);
    if (g_hSkinInstance)
        SkinWndScroll(m_gridAlbums, g_hSkinInstance, kScrollPictures[0], kScrollPictures[1], kScrollPictures[2],
            kScrollPictures[3], kScrollPictures[4], kScrollPictures[5], kScrollPictures[6], kScrollPictures[7],
            kScrollPictures[8]);
    m_cover = new CCoverPictureCtrl(this);
    compat::ui::setControlId(m_cover, kCover);
    m_cover->SetDefaultImage(m_gridAlbums->defaultCover().toImage());
    ShowCover(QPixmap());
    m_cover->show();
    // Every change of the selection starts the 50 ms again, so dragging over many rows loads one
    // cover at the end instead of one for each row passed.
    m_coverTimer = new QTimer(this);
    m_coverTimer->setSingleShot(true);
    m_coverTimer->setInterval(50);
    QObject::connect(m_coverTimer, &QTimer::timeout, this, [this] { ShowSelectionCover(); });
    const auto restartCoverTimer = [this] { m_coverTimer->start(); };
    QObject::connect(m_gridAlbums, &QListWidget::itemSelectionChanged, this, restartCoverTimer);
    SetUpListKeys();
    SetUpDragDrop();
    m_gridAlbums->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_gridAlbums, &QWidget::customContextMenuRequested, this, [this] { ShowListMenu(); });
    // The phone's two lists are left out, so selecting there does not start the cover timer.
    for (CListCtrl* list : {&m_listLibrary, &m_listTracks})
        QObject::connect(list->control(), &QTreeWidget::itemSelectionChanged, this, restartCoverTimer);
    m_btnUpload.Create(compat::ui::loadString(11282).c_str(), WS_VISIBLE, RECT{0, 0, 10, 10}, this, kUploadButton);
    m_btnDownload.Create(compat::ui::loadString(11283).c_str(), 0, RECT{0, 0, 10, 10}, this, kDownloadButton);
    // The skin's button is a picture: an arrow, its words in the tool tip.
    const std::pair<CButton*, QStyle::StandardPixmap> arrows[]
        = {{&m_btnUpload, QStyle::SP_ArrowUp}, {&m_btnDownload, QStyle::SP_ArrowDown}};
    // The words move into the tool tip before the text is cleared; the other way round the tip
    // would be empty.
    for (const auto& [button, arrow] : arrows) {
        if (auto* widget = qobject_cast<QAbstractButton*>(button->widget())) {
            widget->setToolTip(widget->text());
            widget->setText(QString());
            widget->setIcon(style()->standardIcon(arrow));
            widget->setIconSize(QSize(24, 24));
        }
    }
    SetUpFuncButtons();
    m_playback = std::make_unique<ViewPlayback>(*this);
    // Without a working player bar the pointer stays null and the view goes on without playback,
    // so code that uses m_playback has to test it first.
    if (!m_playback->Create())
        m_playback.reset();
    ReloadLibrary();
    // Files dropped on a sidebar node and the moves there reach the view.
    if (CMusicFunDLLInfo* descriptor = MusicDescriptor()) {
        // These let the sidebar's descriptor reach the view without knowing its class. They hold
        // this view's pointer, so the destructor has to clear them again.
        descriptor->importFiles = [this](const std::vector<std::u16string>& paths) { ImportFiles(paths); };
        descriptor->refillCurrentList = [this] { RefillCurrentList(); };
    }
    // One timer serves both imported libraries: FillCurrentList sets m_importedKind and starts it,
    // and the kind is read when it fires, so a quick change from one to the other shows the later
    // one.
    m_importedTimer = new QTimer(this);
    m_importedTimer->setSingleShot(true);
    QObject::connect(m_importedTimer, &QTimer::timeout, this, [this] { ShowImportedLibrary(m_importedKind); });
    SetUpMissingMarks();
    m_nCurKind = MIT_LIBRARY;
    SwitchList(MIT_LIBRARY);
    // The library node opens as the list or the album grid it showed last.
    const int listMode = ReadSoundSetting(kLastDbType, 1);
    // A stored value other than the album grid's counts as the list, so a stray setting cannot
    // bring up a kind the view does not know.
    m_nListMode = listMode == MIT_ALBUM_GRID ? MIT_ALBUM_GRID : 1;
    // Has to come before Layout, which returns at once while this is false.
    m_bInitDone = true;
    Layout();
    UpdateStatusCount();
    StartOnlineContent();
}

// Reads the whole library again into the library list and the album grid. The playlist and search
// list m_listTracks is not touched; RefillCurrentList is the way to renew that one when it is
// showing.
void CTunewickView::ReloadLibrary()
{
    CMusicDB& library = MusicLibrary();
    std::vector<CMusicTrack*> tracks;
    for (int i = 0; i < library.GetTrackCount(); ++i)
        tracks.push_back(library.GetTrackAt(i));
    m_listLibrary.DeleteAllItems();
    FillTracks(m_listLibrary, tracks);
    ReloadAlbumGrid();
}

void CTunewickView::ReloadAlbumGrid()
{
    if (m_gridAlbums)
        m_gridAlbums->Reload(MusicLibrary());
}

// The pointer becomes the row's data, which the callback from SetUpPCList reads back.
// DrawsTrackTexts guards the cast, and a list that does not draw from tracks gets no row.
void CTunewickView::AppendTrackRow(CListCtrl& list, CMusicTrack* track)
{
    // Tracks are listed only by the PC's song lists, whose rows draw their
    // texts from them (SetUpPCList).
    if (track && DrawsTrackTexts(list))
        static_cast<MusicSongList&>(list).InsertItemEx(list.GetItemCount(), reinterpret_cast<DWORD_PTR>(track));
}

// Copies the texts into the cells and keeps the song's pointer as the row's data. The song still
// belongs to its folder in the phone's tree, so the rows have to be deleted before that folder is
// emptied or replaced.
void CTunewickView::AppendSongRow(CListCtrl& list, CAudioFile* song)
{
    if (!song)
        return;
    const int row = list.InsertItem(list.GetItemCount(), u"");
    for (int column = 1; column < static_cast<int>(std::size(kHandsetColumns)); ++column)
        list.SetItemText(row, column, HandsetCellText(*song, kHandsetColumns[column].id).c_str());
    list.SetItemData(row, reinterpret_cast<DWORD_PTR>(song));
}

// Adds to what the list holds, so callers that want a fresh list empty it first. Painting is off
// while rows are added and sorting runs once at the end; doing either for each row would make a
// large library slow to show.
void CTunewickView::FillTracks(CListCtrl& list, const std::vector<CMusicTrack*>& tracks)
{
    if (QWidget* widget = list.widget())
        widget->setUpdatesEnabled(false);
    for (CMusicTrack* track : tracks)
        AppendTrackRow(list, track);
    if (QWidget* widget = list.widget())
        widget->setUpdatesEnabled(true);
    SortList(list);
}

// Shows the list whose mask shares a bit with kind and hides the others. The masks do not overlap:
// 0x4000, for example, meets the phone playlist list and none of the rest. A kind outside all
// masks hides every list and leaves m_pCurList null, so users of that pointer have to allow for
// it.
void CTunewickView::SwitchList(int kind)
{
    const std::pair<CWnd*, int> lists[] = {{&m_listLibrary, 0x1}, {&m_listTracks, 0xF8E1E}, {&m_listHandset, 0x1000},
        {&m_listHandsetFolder, 0x4000}, {m_gridAlbums, 0x100}};
    m_pCurList = nullptr;
    for (const auto& [list, mask] : lists) {
        if (!list || !list->widget())
            continue;
        const bool shown = (kind & mask) != 0;
        list->widget()->setVisible(shown);
        // A list inside a frame needs both shown or hidden, or an empty frame would stay over the
        // visible list.
        if (QWidget* frame = ListFrame(list); frame != list->widget())
            frame->setVisible(shown);
        if (shown)
            m_pCurList = list;
    }
    // Cutter and web page take the lists' area for kinds of their own, so they are told the kind
    // as well and not just when they are to appear.
    LayOutCutter(kind);
    LayOutWebPage(kind);
    if (m_gridAlbums)
        m_gridAlbums->Respace();
}

// The one way to change what the view shows. It switches the visible list, gathers the tracks for
// the kind, fills m_listTracks where that applies, and then updates buttons, status, player and
// missing marks. For phone kinds it may run a modal request before it returns, and the answer then
// fills the list through OnAudioReply.
void CTunewickView::FillCurrentList(int kind, CFunItemInfo* node)
{
    SwitchList(kind);
    CMusicDB& library = MusicLibrary();
    std::vector<CMusicTrack*> tracks;
    // True means that m_listTracks is emptied and filled from tracks, even when none were found,
    // so an empty playlist shows no rows of the previous one. Kinds that fill their list in
    // another way set it to false.
    bool fillTracks = true;
    switch (kind) {
    case MIT_RECENTLY_ADDED:
        library.GetRecentlyImported(tracks);
        break;
    case MIT_RECENTLY_LISTENED:
        library.GetRecentlyListened(tracks);
        break;
    case MIT_MOST_LISTENED:
        library.GetMostListened(tracks);
        break;
    case MIT_RINGTONE:
        library.GetRingTones(tracks);
        break;
    // The album to open is the first one selected in the grid; with nothing selected the list
    // comes up empty.
    case MIT_ALBUM: {
        const auto rows = m_gridAlbums ? m_gridAlbums->SelectedRows() : std::vector<int>();
        const std::u16string key = rows.empty() ? std::u16string() : m_gridAlbums->KeyAt(rows.front());
        if (!key.empty())
            library.GetAlbumTracks(key, tracks);
        break;
    }
    case MIT_FOLDER:
        if (node) {
            // Playlists the store keeps for this folder but the sidebar lacks get their nodes now.
            // Keys read folder, backslash, playlist: for the folder "Rock" the key "Rock\Live" is
            // cut after 4 + 1 characters and leaves "Live". The std::min keeps substr from
            // throwing on a key shorter than that.
            const std::u16string name = text16(node->m_strName);
            std::vector<std::u16string> playlists;
            library.GetFolderPlaylists(name, playlists);
            for (const auto& key : playlists) {
                const std::u16string playlist = key.substr(std::min(key.size(), name.size() + 1));
                if (node->FindItemByName(playlist.c_str(), 1) || !node->m_pOwner)
                    continue;
                CFunItemInfo* child
                    = node->m_pOwner->NewFunItemInfo(node, MIT_PLAYLIST, playlist.c_str(), nullptr, nullptr, false);
                // The host links the new node into its tree; without a host nobody would own it,
                // so it is deleted again.
                if (HWND main = MainWindow())
                    ::SendMessage(main, modmsg::WM_ADD_TREE_ITEM, MIT_PLAYLIST, reinterpret_cast<LPARAM>(child));
                else
                    delete child;
            }
            library.GetFolderTracks(name, tracks);
        }
        break;
    case MIT_PLAYLIST:
        if (node)
            library.GetPlaylistTracks(CMusicFunDLLInfo::PlaylistKey(node), tracks);
        break;
    case MIT_ITUNES:
    // The restart of a running timer also means that passing quickly over this node does not read
    // the library twice.
    case MIT_WMP:
        // Shown a moment later: the first showing asks to read the library.
        fillTracks = false;
        m_importedKind = kind;
        if (m_importedTimer)
            m_importedTimer->start(kImportedDelayMs);
        break;
    case MIT_ITUNES_PLAYLIST:
    case MIT_WMP_PLAYLIST:
        tracks = ImportedPlaylistTracks(node);
        break;
    case MIT_SEARCH: {
        // A search stays within the node it was started from: a folder or playlist searches its
        // own songs, and kinds without a search of their own use the whole library. Without a node
        // the scope is the library, so the cases that read node always have one.
        const int scope = node ? node->m_nKind : MIT_LIBRARY;
        bool found = false;
        switch (scope) {
        case MIT_RECENTLY_ADDED:
            found = library.SearchRecentlyImported(m_strSearch, tracks);
            break;
        case MIT_RECENTLY_LISTENED:
            found = library.SearchRecentlyListened(m_strSearch, tracks);
            break;
        case MIT_MOST_LISTENED:
            found = library.SearchMostListened(m_strSearch, tracks);
            break;
        case MIT_RINGTONE:
            found = library.SearchRingTones(m_strSearch, tracks);
            break;
        case MIT_FOLDER:
            found = library.SearchFolder(m_strSearch, text16(node->m_strName), tracks);
            break;
        case MIT_PLAYLIST:
            found = library.SearchPlaylist(m_strSearch, CMusicFunDLLInfo::PlaylistKey(node), tracks);
            break;
        default:
            found = library.Search(m_strSearch, tracks);
            break;
        }
        fillTracks = found;
        break;
    }
    case MIT_HANDSET:
        fillTracks = false;
        // Without a tree the root is asked for first. With one, the songs are asked for only while
        // the folder is not marked as read; after that the rows from the earlier answer are still
        // in the list.
        if (!m_pHSRoot) {
            OnReloadHsTree(0, 0);
        } else if (CAudioFolder* all = m_pHSRoot->GetSubFolder(CAudioFolder::ST_ALL_SONGS, -1)) {
            if (text16(all->m_szUid) != kRead)
                ListHSFolder(text16(all->m_szID), all, false);
        }
        break;
    case MIT_HANDSET_FOLDER: {
        fillTracks = false;
        // The node's data is compared with the folders now in the tree rather than followed, so a
        // node whose folder has gone gives null and an empty list.
        auto* folder = node ? FindHSFolder(static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(node->m_pData)))
                            : nullptr;
        // A folder not read yet is asked for, and OnAudioReply fills the list; one already read is
        // shown from memory without troubling the phone.
        if (folder && text16(folder->m_szUid) != kRead) {
            m_pCurHSFolder = folder;
            ListHSFolder(text16(folder->m_szID), folder, false);
        } else {
            FillHandsetList(m_listHandsetFolder, folder);
        }
        break;
    }
    default:
        fillTracks = false;
        break;
    }
    // The mask is the one SwitchList uses for m_listTracks. The two have to stay the same, or a
    // kind would show the list without filling it.
    if (fillTracks && (kind & 0xF8E1E)) {
        m_listTracks.DeleteAllItems();
        FillTracks(m_listTracks, tracks);
    }
    ShowKindButtons(kind);
    // Set before the calls below, since UpdateStatusCount goes by this value and not by the
    // parameter.
    m_nCurKind = kind;
    UpdateStatusCount();
    if (m_playback) {
        m_playback->LayOut(LayOutMusicView(rect(), m_skin).playerBar, kind);
        m_playback->MarkPlayingRow();
    }
    if (auto* shown = dynamic_cast<CListCtrl*>(m_pCurList))
        MarkMissingRows(*shown);
    update();
    // Cleared before the command is posted, so that a fill caused by the refresh does not ask for
    // another. Posting lets this fill finish first.
    if (m_bReloadOnFill) {
        m_bReloadOnFill = false;
        PostMessage(WM_COMMAND, tunewick::ids::kCmdRefresh, 0);
    }
}

void CTunewickView::RefillCurrentList()
{
    FillCurrentList(m_nCurKind, CurrentNode());
}

// Shows a folder already held in memory and sends nothing to the phone. A null folder leaves the
// list empty, so rows of the folder shown before do not linger.
void CTunewickView::FillHandsetList(CListCtrl& list, CAudioFolder* folder)
{
    list.DeleteAllItems();
    if (!folder)
        return;
    POSITION pos = folder->GetHeadPosition(CMediaDir::kFileList);
    while (pos)
        AppendSongRow(list, static_cast<CAudioFile*>(folder->GetNext(CMediaDir::kFileList, pos)));
    SortList(list);
}

// For the album grid this counts songs, not tiles: two selected albums with 10 and 12 tracks give
// 22, and no selection gives 0. For a list it is the number of rows, selected or not. The cutter
// and the kinds with a bit in 0x0F000000 show no count.
void CTunewickView::UpdateStatusCount()
{
    if (m_nCurKind == MIT_CUTTER || (m_nCurKind & 0x0F000000)) {
        PostStatusText(u"");
        return;
    }
    int count = 0;
    // The second test matters when both pointers are null: they compare equal, and the grid must
    // not be used then.
    if (m_pCurList == m_gridAlbums && m_gridAlbums) {
        CMusicDB& library = MusicLibrary();
        for (int row : m_gridAlbums->SelectedRows()) {
            std::vector<CMusicTrack*> tracks;
            library.GetAlbumTracks(m_gridAlbums->KeyAt(row), tracks);
            count += static_cast<int>(tracks.size());
        }
    } else if (auto* list = dynamic_cast<CListCtrl*>(m_pCurList)) {
        count = list->GetItemCount();
    }
    PostStatusText(compat::ui::formatInts(compat::ui::loadString(tunewick::ids::kMsgSongCount), {count}));
}

// The text is remembered even without a main window. With one, the string travels as an object of
// its own whose ownership goes along with the message, as it has to outlive this call.
void CTunewickView::PostStatusText(const std::u16string& text)
{
    m_strStatus = text;
    HWND main = MainWindow();
    if (!main)
        return;
    compat::postOwned(main, modmsg::WM_SET_STATUS_TEXT, 0, std::make_unique<CxString>(text.c_str()));
}

void CTunewickView::resizeEvent(QResizeEvent* event)
{
    CView::resizeEvent(event);
    Layout();
}

// Places everything for the present size. Resize events can arrive before OnInitialUpdate has made
// the controls, and those are passed over.
void CTunewickView::Layout()
{
    if (!m_bInitDone)
        return;
    const MusicViewPlaces places = LayOutMusicView(QRect(0, 0, width(), height()), m_skin);
    // Both buttons get the same rectangle, which works because ShowKindButtons never shows upload
    // and download together.
    for (CButton* button : {&m_btnUpload, &m_btnDownload}) {
        if (button->widget())
            button->widget()->setGeometry(places.transferButton);
    }
    // Done takes the transfer buttons' place, which the cutter leaves free;
    // Clip music keeps the skin's empty place.
    if (m_btnDone.widget())
        m_btnDone.widget()->setGeometry(places.transferButton);
    if (m_btnClip.widget())
        m_btnClip.widget()->setGeometry(0, 0, 0, 0);
    if (m_cover)
        m_cover->setGeometry(places.cover);
    if (m_playback)
        m_playback->LayOut(places.playerBar, m_nCurKind);
    for (CWnd* list : std::initializer_list<CWnd*>{
             &m_listLibrary, m_gridAlbums, &m_listTracks, &m_listHandset, &m_listHandsetFolder}) {
        if (list && list->widget())
            ListFrame(list)->setGeometry(places.lists);
    }
    // Run again although the kind is unchanged, because it also lays out the cutter and the web
    // page and spaces the album tiles for the new size.
    SwitchList(m_nCurKind);
}

// Creates the clip and done buttons with empty rectangles; Layout gives them their places later.
// Each row of the table names the button, its command, its tip and the twelve pictures, where 0
// means that there is none for that state.
void CTunewickView::SetUpFuncButtons()
{
    struct FuncButton
    {
        CxSkinButton* button;
        UINT id;
        UINT tip;
        UINT pictures[12];
        bool shown;
    };
    const FuncButton buttons[] = {
        {&m_btnClip, kCmdClipMusic, 11284, {0xACD, 0xACC, 0xACF, 0xAC9, 0, 0, 0, 0, 0xACE, 0xACB, 0xAD0, 0xACA}, true},
        {&m_btnDone, kCmdCutterDone, 11285, {0xAD5, 0xAD3, 0xAD7, 0xAD1, 0, 0, 0, 0, 0xAD6, 0xAD4, 0xAD8, 0xAD2},
            false},
    };
    // Loaded once for both buttons and deleted after the loop. It stays null without a skin, and
    // the buttons are then made without it.
    HBITMAP band = g_hSkinInstance ? LoadBitmap(g_hSkinInstance, kTopBandBitmap) : nullptr;
    for (const FuncButton& b : buttons) {
        const std::u16string tip = compat::ui::loadString(b.tip);
        b.button->Create(tip.c_str(), b.shown ? WS_VISIBLE : 0, RECT{0, 0, 0, 0}, this, b.id);
        b.button->SetToolTipText(tip.c_str());
        b.button->SetTransparentBG(0xFF00FF);
        const UINT* p = b.pictures;
        // Without its pictures the button keeps its words, so it stays usable.
        if (g_hSkinInstance
            && b.button->SetSkin(
                g_hSkinInstance, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], 0, p[8], p[9], p[10], p[11]))
            b.button->SetWindowText(u"");
        // A band picture too small for the button's place would cut black
        // out of nothing: the view's own band shows through instead.
        if (band && GetBitmapWidth(band) >= m_skin.btnW && GetBitmapHeight(band) >= m_skin.btnY + m_skin.btnH)
            b.button->PrepareTransBtnBmp(band, 0, m_skin.btnY, m_skin.btnW, m_skin.btnH);
    }
    if (band)
        DeleteObject(band);
    ShowKindButtons(m_nCurKind);
}

// Download and upload exclude each other by whether the kind belongs to the phone, and the cutter
// hides both in favour of its done button. The provider test is a range, so it depends on the
// provider kinds being numbered from MIT_PROVIDER up to just below MIT_CUTTER.
void CTunewickView::ShowKindButtons(int kind)
{
    const bool cutter = kind == MIT_CUTTER;
    const bool provider = kind >= MIT_PROVIDER && kind < MIT_CUTTER;
    const bool handset = isHandsetKind(kind);
    const std::pair<CWnd*, bool> shown[] = {{&m_btnDownload, handset && !cutter}, {&m_btnUpload, !handset && !cutter},
        {&m_btnClip, !cutter && !provider}, {&m_btnDone, cutter}};
    for (const auto& [button, visible] : shown) {
        if (button->widget())
            button->widget()->setVisible(visible);
    }
}

// Paints the band at the top and, outside the cutter, the side panel with a darker strip 6 pixels
// wide along its left edge. It takes its rectangles from the same function as Layout, so painted
// areas and controls stay in line.
void CTunewickView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const MusicViewPlaces places = LayOutMusicView(QRect(0, 0, width(), height()), m_skin);
    QLinearGradient band(places.topBand.topLeft(), places.topBand.bottomLeft());
    band.setColorAt(0, QColor(0x3C, 0xB3, 0xA4));
    band.setColorAt(1, QColor(0x1F, 0x7A, 0x70));
    painter.fillRect(places.topBand, band);
    if (m_nCurKind != MIT_CUTTER) {
        painter.fillRect(places.sidePanel, QColor(0xF2, 0xF2, 0xF2));
        painter.fillRect(
            QRect(places.sidePanel.topLeft(), QSize(6, places.sidePanel.height())), QColor(0xE1, 0xE1, 0xE1));
    }
}

// Answers for commands the host owns, by the kind now shown. An id not listed here is disabled,
// not left as it was, so a new host command needs a case of its own.
LRESULT CTunewickView::OnQueryCmdUI(WPARAM id, LPARAM cmdUIParam)
{
    auto* cmdUI = reinterpret_cast<CCmdUI*>(cmdUIParam);
    if (!cmdUI)
        return 0;
    const int kind = m_nCurKind;
    bool enable = false;
    switch (static_cast<UINT>(id)) {
    case 919:
        enable = kind == MIT_PLAYLIST || kind == MIT_FOLDER || kind == MIT_HANDSET_FOLDER;
        break;
    case 920:
        enable = kind == MIT_LIBRARY || kind == MIT_ALBUM_GRID || kind == MIT_FOLDER;
        break;
    case 921:
        enable = kind == MIT_ALBUM_GRID || kind == MIT_ALBUM;
        break;
    case 922:
        enable = kind == MIT_LIBRARY || kind == MIT_ALBUM;
        break;
    case 924:
        // The same mask decides in OnSearchMsg whether a search is carried out; change both
        // together.
        enable = (kind & 0x8D1F) != 0;
        break;
    default:
        break;
    }
    cmdUI->Enable(enable);
    return 0;
}

// Filters the list that belongs to the sidebar's current node. An empty text ends the search and
// brings back that node's own content, where the library node returns to the layout last chosen.
// The text is copied first, as filling the list runs other code before the search is over.
LRESULT CTunewickView::OnSearchMsg(WPARAM, LPARAM text)
{
    const auto* search = reinterpret_cast<const char16_t*>(text);
    const std::u16string copy = search ? search : u"";
    CFunItemInfo* node = CurrentNode();
    if (copy.empty()) {
        if (node)
            FillCurrentList(node->m_nKind == MIT_LIBRARY ? m_nListMode : node->m_nKind,
                node->m_nKind == MIT_LIBRARY ? nullptr : node);
        return 0;
    }
    // Kinds outside this mask have nothing to search, so the text is ignored and the view stays as
    // it is.
    if (!(m_nCurKind & 0x8D1F))
        return 0;
    m_strSearch = copy;
    FillCurrentList(MIT_SEARCH, node);
    auto* shown = dynamic_cast<CListCtrl*>(m_pCurList);
    if (shown && shown->GetItemCount() == 0) {
        // Near the main window's bottom right corner: within its client area
        // when maximised, else within its normal place on the screen. A view
        // without a host window takes its own window.
        CWnd* main = AfxGetMainWnd();
        QWidget* window = main && main->widget() ? main->widget() : this->window();
        QRect place = window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
        if (window->isMaximized())
            place = QRect(QPoint(0, 0), window->size());
        // Right and bottom are worked out from the size because QRect's own right() and bottom()
        // lie one pixel short. A window at left 100 with a width of 1000 gives 1100, and the
        // notice starts at 900.
        const RECT frame{place.left(), place.top(), place.left() + place.width(), place.top() + place.height()};
        ShowNotifyMessage(compat::ui::loadString(tunewick::ids::kStrNoResults).c_str(), 3000, 32, nullptr,
            frame.right - 200, frame.bottom - 40);
    }
    return 0;
}

namespace {

std::u16string nameOf(const CFunItemInfo* node)
{
    return node ? std::u16string(static_cast<const char16_t*>(node->m_strName)) : std::u16string();
}

// The name the store still holds for a renamed node: the host has already
// given the node its new text, so the old one is the stored name no sibling
// carries any more.
std::u16string staleName(const CFunItemInfo* node, const std::vector<std::u16string>& stored)
{
    // With "Rock" and "Jazz" stored and the sidebar now showing "Rock" and "Blues", no sibling
    // carries "Jazz", so that is the old name. Siblings of another kind do not count, as a folder
    // and a playlist may share a name. An empty result means that every stored name is still
    // shown.
    const CFunItemInfo* parent = node->m_pParent;
    for (const auto& name : stored) {
        bool shown = false;
        POSITION pos = parent ? parent->m_Children.GetHeadPosition() : nullptr;
        while (pos && !shown) {
            const auto* sibling = static_cast<const CFunItemInfo*>(parent->m_Children.GetNext(pos));
            shown = sibling->m_nKind == node->m_nKind && nameOf(sibling) == name;
        }
        if (!shown)
            return name;
    }
    return {};
}

// The library's store did not take a change: nothing of it was made.
void storeRefused()
{
    ShowModuleMessage(compat::ui::loadString(tunewick::ids::kStrSaveFailed), MB_OK | MB_ICONEXCLAMATION,
        tunewick::ids::kStrSaveFailed);
}

} // namespace

// The host's single entry for sidebar events. The meaning of the result depends on the operation:
// for adding, deleting and renaming it tells the host whether the change holds, and 0 means that
// it does not.
LRESULT CTunewickView::OnUpdateOp(WPARAM op, LPARAM nodeParam)
{
    auto* node = reinterpret_cast<CFunItemInfo*>(nodeParam);
    switch (static_cast<int>(op)) {
    case PLATFORM_OP_SELECT:
        return ActivateNode(node);
    case PLATFORM_OP_ADD:
        return AddNode(node);
    case PLATFORM_OP_DELETE:
        return DeleteNode(node);
    case PLATFORM_OP_RENAME:
        return RenameNode(node);
    case PLATFORM_OP_LIST_LAYOUT: {
        // An imported library keeps its own list when the list layout is chosen; from any other
        // node the PC's library list comes up.
        const CFunItemInfo* current = CurrentNode();
        const int kind = current && (current->m_nKind == MIT_ITUNES || current->m_nKind == MIT_WMP) ? current->m_nKind
                                                                                                    : MIT_LIBRARY;
        m_nListMode = 1;
        FillCurrentList(kind, CurrentNode());
        return 0;
    }
    case PLATFORM_OP_GRID_LAYOUT:
        m_nListMode = MIT_ALBUM_GRID;
        FillCurrentList(MIT_ALBUM_GRID, CurrentNode());
        return 0;
    default:
        return 0;
    }
}

void CTunewickView::OnListMode()
{
    OnUpdateOp(PLATFORM_OP_LIST_LAYOUT, 0);
}

void CTunewickView::OnGridMode()
{
    OnUpdateOp(PLATFORM_OP_GRID_LAYOUT, 0);
}

// Called when the sidebar selects a node. Clearing m_pPopupItem and m_bListActive first matters
// for the phone: OnAudioReply reads both to tell whether a removal meant rows of the list or a
// whole playlist.
LRESULT CTunewickView::ActivateNode(CFunItemInfo* node)
{
    m_pPopupItem = nullptr;
    m_bListActive = false;
    // Selecting the shown node again does nothing, which spares a refill and, for phone folders,
    // another request. OnActivateView resets m_pLastItem so that coming back to the view does fill
    // it.
    if (!node || node == m_pLastItem)
        return 0;
    // Another sidebar item leaves the cutter without keeping its clip.
    if (m_nCurKind == MIT_CUTTER)
        SaveRingtoneClip(true);
    // The library is one node with two looks, so its kind is replaced by the layout last chosen.
    const int kind = node->m_nKind == MIT_LIBRARY ? m_nListMode : node->m_nKind;
    FillCurrentList(kind, node);
    ShowProviderPage(node);
    m_pLastItem = node;
    return 0;
}

// Stores a playlist or folder for a node the host is adding. kAddCreated means that it was stored
// now, kAddKnown that the store had it already, as when the tree is built from the store, and 0
// that the store refused. A phone playlist needs no record here, since the phone holds it.
LRESULT CTunewickView::AddNode(CFunItemInfo* node)
{
    if (!node)
        return 0;
    CMusicDB& library = MusicLibrary();
    switch (node->m_nKind) {
    case MIT_HANDSET_FOLDER:
        return static_cast<LRESULT>(kAddPhonePlaylist);
    case MIT_PLAYLIST: {
        const std::u16string key = CMusicFunDLLInfo::PlaylistKey(node);
        if (library.PlaylistExists(key))
            return static_cast<LRESULT>(kAddKnown);
        if (!library.CreatePlaylist(key))
            return 0;
        // The key alone does not make the playlist part of the folder; the membership is a record
        // of its own, which GetFolderPlaylists reads later.
        if (node->m_pParent && node->m_pParent->m_nKind == MIT_FOLDER)
            library.AddToFolder(key, nameOf(node->m_pParent));
        return static_cast<LRESULT>(kAddCreated);
    }
    case MIT_FOLDER:
        if (library.FolderExists(nameOf(node)))
            return static_cast<LRESULT>(kAddKnown);
        return library.CreateFolder(nameOf(node)) ? static_cast<LRESULT>(kAddCreated) : 0;
    default:
        return 0;
    }
}

// Answers whether the host may remove the node: 0 keeps it, anything else lets it go. For PC nodes
// the user is asked and the store is changed before the answer. For a phone playlist the answer is
// 0 at first, and the node is removed later from OnAudioReply.
LRESULT CTunewickView::DeleteNode(CFunItemInfo* node)
{
    if (!node)
        return 0;
    CMusicFunDLLInfo* descriptor = MusicDescriptor();
    if (descriptor && descriptor->IsHSSideItem(node)) {
        CAudioFolder* folder
            = FindHSFolder(static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(node->m_pData)));
        const bool playlist = folder && folder->GetStoreType() == CAudioFolder::ST_PLAYLIST;
        // DropHandsetTree is clearing the sidebar and the host asks back for each node. Only the
        // copy in memory goes then; without this branch every lost connection would send delete
        // requests to the phone.
        if (m_bRemovingHSNodes) {
            if (g_bRestartPhone)
                return 1;
            if (!playlist)
                return 0;
            if (CAudioFolder* playlists = FindHSFolder(-2))
                playlists->DeleteEntry(folder);
            return 1;
        }
        if (!playlist)
            return 1;
        // The phone confirms first; the node goes when it has.
        m_pPopupItem = node;
        m_pCurHSFolder = folder;
        RemoveHSItems({folder});
        m_pPopupItem = nullptr;
        return 0;
    }
    // These belong to another program's library, so there is nothing in the store to delete and no
    // question to ask.
    if (node->m_nKind == MIT_ITUNES_PLAYLIST || node->m_nKind == MIT_WMP_PLAYLIST)
        return 1;
    if (ShowModuleMessage(compat::ui::loadString(11247), MB_YESNO | MB_ICONQUESTION, 11247) != IDYES)
        return 0;
    CMusicDB& library = MusicLibrary();
    if (node->m_nKind == MIT_FOLDER) {
        const std::u16string folder = nameOf(node);
        std::vector<std::u16string> stored;
        // Read before the folder's record is deleted, because afterwards the store can no longer
        // say which playlists belonged to it.
        library.GetFolderPlaylists(folder, stored);
        // The folder's record goes first: when the store keeps it, the
        // folder stays with all it holds.
        if (library.FolderExists(folder) && !library.DeleteFolder(folder))
            return 0;
        if (m_playback)
            m_playback->ListGoes(MIT_FOLDER, static_cast<std::intptr_t>(node->m_dwUniqueID));
        // Two passes, because sidebar and store can differ: the first takes the playlists shown
        // under the node and tells the player that their lists go, the second takes those the
        // store had listed for the folder, whether they had a node or not.
        POSITION pos = node->m_Children.GetHeadPosition();
        while (pos) {
            const auto* child = static_cast<const CFunItemInfo*>(node->m_Children.GetNext(pos));
            if (m_playback)
                m_playback->ListGoes(MIT_PLAYLIST, static_cast<std::intptr_t>(child->m_dwUniqueID));
            library.DeletePlaylist(folder + u"\\" + nameOf(child));
        }
        for (const auto& key : stored)
            library.DeletePlaylist(key);
        return 1;
    }
    if (node->m_nKind == MIT_PLAYLIST) {
        const std::u16string key = CMusicFunDLLInfo::PlaylistKey(node);
        // A playlist the store keeps stays in the sidebar too.
        if (library.PlaylistExists(key) && !library.DeletePlaylist(key))
            return 0;
        if (m_playback)
            m_playback->ListGoes(MIT_PLAYLIST, static_cast<std::intptr_t>(node->m_dwUniqueID));
        // Takes the playlist out of the folder's membership as well, or the folder would bring
        // back its node the next time it is shown.
        if (node->m_pParent && node->m_pParent->m_nKind == MIT_FOLDER)
            library.RemoveFromFolder(key, nameOf(node->m_pParent));
        return 2;
    }
    return 0;
}

// The node already carries the new name when this is called, so the old one has to be worked out
// by comparing the store with the sidebar. 1 accepts the new name and 0 refuses it.
LRESULT CTunewickView::RenameNode(CFunItemInfo* node)
{
    if (!node)
        return 0;
    CMusicDB& library = MusicLibrary();
    const std::u16string newName = nameOf(node);
    if (node->m_nKind == MIT_FOLDER) {
        std::vector<std::u16string> folders;
        library.GetFolderNames(folders);
        const std::u16string oldName = staleName(node, folders);
        CMusicFunDLLInfo* descriptor = MusicDescriptor();
        const std::u16string rootName = descriptor ? nameOf(&descriptor->m_PCRoot) : std::u16string();
        // A folder may not take the name of the PC root either: playlist keys begin with the
        // parent's name, so playlists directly under the root and those in such a folder would
        // share their keys.
        if (oldName.empty() || library.FolderExists(newName) || newName == rootName)
            return 0;
        if (library.RenameFolder(oldName, newName))
            return 1;
        storeRefused();
        return 0;
    }
    if (node->m_nKind == MIT_PLAYLIST) {
        const std::u16string parent = nameOf(node->m_pParent);
        const std::u16string prefix = parent + u"\\";
        std::vector<std::u16string> keys;
        std::vector<std::u16string> names;
        library.GetPlaylistNames(keys);
        // Narrows the stored keys to the playlists of this parent and cuts the parent's name off,
        // so that they can be compared with the names of the sidebar's nodes.
        for (const auto& key : keys) {
            if (key.compare(0, prefix.size(), prefix) == 0)
                names.push_back(key.substr(prefix.size()));
        }
        const std::u16string newKey = prefix + newName;
        if (std::find(names.begin(), names.end(), newName) != names.end()) {
            // Its own name again, or a name another playlist has.
            const std::u16string oldName = staleName(node, names);
            // With "A" and "B" stored, giving "A" its own name again leaves both shown and no
            // stale name, so it is accepted. Renaming "B" to "A" leaves "B" without a node, which
            // proves that "A" belongs to another playlist.
            if (oldName.empty())
                return 1;
            ShowModuleMessage(
                FormatStringId(tunewick::ids::kStrNameTaken, newName), MB_OK, tunewick::ids::kStrNameTaken);
            return 0;
        }
        const std::u16string oldName = staleName(node, names);
        if (oldName.empty())
            return 0;
        const bool inFolder = node->m_pParent && node->m_pParent->m_nKind == MIT_FOLDER;
        if (library.RenamePlaylist(inFolder ? parent : std::u16string(), prefix + oldName, newKey))
            return 1;
        storeRefused();
        return 0;
    }
    return 0;
}

void CTunewickView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView)
{
    // Forgets the last node, so that selecting the same one on return fills the view again instead
    // of being passed over by ActivateNode.
    if (!activate)
        m_pLastItem = nullptr;
    CView::OnActivateView(activate, activateView, deactiveView);
}

// The tree is dropped when the phone comes as well as when it goes, so nothing read from an
// earlier connection is mistaken for the present phone's content.
LRESULT CTunewickView::OnEngineConnect(WPARAM up, LPARAM)
{
    if (m_pHSRoot)
        DropHandsetTree();
    // Sent, not posted: the host activates the handset node right after
    // this notice, and that first showing lists the songs only when the
    // tree is already there.
    if (up)
        SendMessage(modmsg::WM_RELOAD_HANDSET, 0, 0);
    return 0;
}

// Takes the phone's songs out of the view. Sidebar nodes, rows and m_pCurHSFolder all point into
// the tree, so they go first and the tree itself last. The flag tells DeleteNode that these
// removals are local and must not reach the phone.
void CTunewickView::DropHandsetTree()
{
    m_bRemovingHSNodes = true;
    if (CMusicFunDLLInfo* descriptor = MusicDescriptor()) {
        CFunItemInfo& root = descriptor->m_HSRoot;
        std::vector<CFunItemInfo*> children;
        // The children are copied out first, because the host's removal changes the very list the
        // position walks through.
        POSITION pos = root.m_Children.GetHeadPosition();
        while (pos)
            children.push_back(static_cast<CFunItemInfo*>(root.m_Children.GetNext(pos)));
        for (CFunItemInfo* child : children) {
            // The node goes: no sidebar command may name it.
            if (m_pPopupItem == child)
                m_pPopupItem = nullptr;
            if (HWND main = MainWindow())
                ::SendMessage(main, modmsg::WM_DELETE_TREE_ITEM, 0, reinterpret_cast<LPARAM>(child));
        }
        // Clears nodes that are still linked, as is the case when there is no main window to take
        // them out.
        root.RemoveAllItem();
    }
    m_bRemovingHSNodes = false;
    m_listHandset.DeleteAllItems();
    m_listHandsetFolder.DeleteAllItems();
    m_pCurHSFolder = nullptr;
    m_pHSRoot.reset();
}

// Does nothing while a tree exists, so a refresh has to drop it first. The empty handle asks for
// the phone's root. The request is modal, so when this returns the tree is there if the phone
// answered with it.
LRESULT CTunewickView::OnReloadHsTree(WPARAM, LPARAM)
{
    if (!m_pHSRoot)
        ListHSFolder(u"", nullptr, false);
    return 0;
}

// ---- phone requests ----

bool CTunewickView::PhoneBusy()
{
    return g_bRestartPhone || g_bProcessRefresh;
}

// Runs the records in a modal dialog on the stack and returns when the session is over, while the
// answers reach OnAudioReply in between. transfer picks the dialog with the byte bar. A busy phone
// gives kNotShown and the records are dropped, so callers that must not lose a request have to
// look at the result.
INT_PTR CTunewickView::RunRequests(AudioRecordList records, int sessionType, bool show, bool transfer)
{
    // Nothing goes to the phone while it restarts or another module
    // refreshes its media.
    if (PhoneBusy())
        return CAudioRequestDlg::kNotShown;
    if (transfer) {
        CAudioTransferDlg dialog(this, this, sessionType, show);
        dialog.SetRecords(std::move(records));
        return dialog.Run();
    }
    CAudioRequestDlg dialog(this, this, sessionType, show);
    dialog.SetRecords(std::move(records));
    return dialog.Run();
}

// Asks for the content of one folder. The answer does not say which object in memory it is for, so
// the folder is noted in m_pCurHSFolder before the request runs; the answer for a playlist is
// written there.
INT_PTR CTunewickView::ListHSFolder(const std::u16string& handle, CAudioFolder* folder, bool show)
{
    auto record = MakeAudioRecord(CMD_AUDIO_GETDIR);
    if (!handle.empty())
        record->m_folder.m_szID = handle.c_str();
    m_pCurHSFolder = folder;
    AudioRecordList records;
    records.push_back(std::move(record));
    return RunRequests(std::move(records), 0, show, false);
}

INT_PTR CTunewickView::DownloadHSFiles(const std::vector<CAudioFile*>& songs, bool show)
{
    AudioRecordList records;
    for (CAudioFile* song : songs) {
        if (!song)
            continue;
        auto record = MakeAudioRecord(CMD_AUDIO_GETDATA);
        // The record carries the song's details along, so that its size can count for the progress
        // bar and the answer still has name and tags for ReceiveSong.
        record->m_file = *song;
        records.push_back(std::move(record));
    }
    return RunRequests(std::move(records), 0, show, true);
}

// Sends tracks into the phone folder with this handle. Tracks whose file is missing are left out
// without a message; if none remain, the session opens and closes again with nothing sent.
INT_PTR CTunewickView::UploadToHS(const std::vector<CMusicTrack*>& tracks, const std::u16string& handle, bool show)
{
    AudioRecordList records;
    for (CMusicTrack* track : tracks) {
        std::error_code error;
        const fs::path path(track ? track->pName : std::u16string());
        if (!track || !fs::is_regular_file(path, error))
            continue;
        auto record = MakeAudioRecord(CMD_AUDIO_ADDDATA, 1);
        record->m_handle = handle.c_str();
        CAudioFile& file = record->m_file;
        file.m_sSavedDataPath = track->pName.c_str();
        file.m_szName = fileNameOf(track->pName).c_str();
        file.m_sTitle = track->pTitle.c_str();
        file.m_sAlbumName = track->pAlbum.c_str();
        file.m_sArtistName = track->pArtist.c_str();
        file.m_sGenre = track->pGenre.c_str();
        file.m_sComposer = track->pComposer.c_str();
        // An unknown year is -1. A text that starts with digits gives their number, so "1998"
        // becomes 1998, while one without digits becomes 0.
        file.m_nProduceYear
            = track->pYear.empty() ? -1 : std::atoi(std::string(track->pYear.begin(), track->pYear.end()).c_str());
        file.m_tDuration = static_cast<int>(track->m_dwLength);
        const auto size = fs::file_size(path, error);
        // The phone record's size is an int, so a file of 3 GiB is entered as 2147483647. A size
        // that cannot be read is entered as 0, which the transfer dialog leaves out of its total.
        file.m_nSize = error ? 0 : static_cast<int>(std::min<std::uintmax_t>(size, INT_MAX));
        records.push_back(std::move(record));
    }
    return RunRequests(std::move(records), 1, show, true);
}

// New playlists go under the phone's playlists folder, so its tree must have been read; otherwise
// this returns IDCANCEL without asking the phone. m_pCurHSFolder is set to that folder because
// OnAudioReply adds the new playlist there.
INT_PTR CTunewickView::CreateHSPlaylist(const std::u16string& name)
{
    CAudioFolder* playlists = m_pHSRoot ? m_pHSRoot->GetSubFolder(CAudioFolder::ST_PLAYLISTS, -1) : nullptr;
    if (!playlists)
        return IDCANCEL;
    auto record = MakeAudioRecord(CMD_AUDIO_ADDFOLDER, 1);
    record->m_handle = playlists->m_szID;
    record->m_folder.m_szName = name.c_str();
    m_pCurHSFolder = playlists;
    AudioRecordList records;
    records.push_back(std::move(record));
    return RunRequests(std::move(records), 1, true, false);
}

// Sends only the handles. The entries in memory stay until the phone confirms each one in
// OnAudioReply, so after a failure or a cancel halfway the lists still match what the phone holds.
INT_PTR CTunewickView::RemoveHSItems(const std::vector<CMediaFile*>& entries)
{
    AudioRecordList records;
    for (CMediaFile* entry : entries) {
        if (!entry)
            continue;
        auto record = MakeAudioRecord(CMD_AUDIO_REMOVE, 1);
        record->m_handle = entry->m_szID;
        records.push_back(std::move(record));
    }
    return RunRequests(std::move(records), 1, true, false);
}

// Runs without a visible dialog, but still waits for the answer before it returns.
INT_PTR CTunewickView::SetHSRingtone(const std::u16string& handle)
{
    auto record = MakeAudioRecord(CMD_AUDIO_SETRINGTONE, 1);
    record->m_handle = handle.c_str();
    AudioRecordList records;
    records.push_back(std::move(record));
    return RunRequests(std::move(records), 1, false, false);
}

// Turns a sidebar node's data back into a folder: -1 is the folder of all songs, -2 the one that
// holds the playlists, and any other value is the address of a playlist. The address is compared
// with the playlists in the tree and not followed, so an outdated one gives null.
CAudioFolder* CTunewickView::FindHSFolder(std::intptr_t id) const
{
    if (!m_pHSRoot)
        return nullptr;
    if (id == -1)
        return m_pHSRoot->GetSubFolder(CAudioFolder::ST_ALL_SONGS, -1);
    CAudioFolder* playlists = m_pHSRoot->GetSubFolder(CAudioFolder::ST_PLAYLISTS, -1);
    if (id == -2 || !playlists)
        return id == -2 ? playlists : nullptr;
    POSITION pos = playlists->GetHeadPosition(CMediaDir::kSubDirList);
    while (pos) {
        auto* folder = static_cast<CAudioFolder*>(playlists->GetNext(CMediaDir::kSubDirList, pos));
        if (reinterpret_cast<std::intptr_t>(folder) == id)
            return folder;
    }
    return nullptr;
}

// The node keeps the playlist's address as its data, which FindHSFolder looks up later. The
// playlist must therefore be in the tree already and stay at its address; a copy would not be
// found.
CFunItemInfo* CTunewickView::AddHandsetNode(CAudioFolder* playlist)
{
    CMusicFunDLLInfo* descriptor = MusicDescriptor();
    if (!descriptor)
        return nullptr;
    CFunItemInfo* node = descriptor->NewFunItemInfo(
        &descriptor->m_HSRoot, MIT_HANDSET_FOLDER, text16(playlist->m_szName).c_str(), nullptr, playlist, false);
    if (HWND main = MainWindow()) {
        ::SendMessage(main, modmsg::WM_ADD_TREE_ITEM, MIT_HANDSET_FOLDER, reinterpret_cast<LPARAM>(node));
    } else {
        // No host to link it: the sidebar tree is the descriptor's alone.
        descriptor->m_HSRoot.m_Children.AddTail(node);
    }
    return node;
}

void CTunewickView::ShowRequestError(UINT id, const std::u16string& argument)
{
    const std::u16string text = argument.empty() ? compat::ui::loadString(id) : FormatStringId(id, argument);
    ShowModuleMessage(text, MB_OK | MB_ICONEXCLAMATION, argument.empty() ? id : 0);
}

// Applies the phone's answers to the tree, the rows and the sidebar. It is called from inside the
// running request dialog, and some answers start a further request here, whose dialog then runs to
// its end before the first one goes on. What a nested answer depends on, such as m_pCurHSFolder,
// has to be set before that request starts.
void CTunewickView::OnAudioReply(bool, AudioRecordPtr record)
{
    if (!record)
        return;
    AudioRecord& answer = *record;
    const bool ok = answer.m_nResult != 0;
    switch (answer.m_nCmd) {
    case CMD_AUDIO_GETDIR:
        if (!ok) {
            ShowRequestError(tunewick::ids::kMsgDownloadFailed);
            break;
        }
        switch (answer.m_folder.GetStoreType()) {
        case CAudioFolder::ST_FOLDER: {
            // The old tree goes with its nodes and rows before the new root takes its place, since
            // both point into it.
            DropHandsetTree();
            m_pHSRoot = std::make_unique<CAudioFolder>(answer.m_folder);
            std::vector<CAudioFolder*> lists;
            POSITION pos = m_pHSRoot->GetHeadPosition(CMediaDir::kSubDirList);
            while (pos) {
                auto* sub = static_cast<CAudioFolder*>(m_pHSRoot->GetNext(CMediaDir::kSubDirList, pos));
                if (sub->GetStoreType() == CAudioFolder::ST_PLAYLISTS)
                    lists.push_back(sub);
            }
            // Asked for after the walk is over, because each request runs a dialog of its own
            // whose answer replaces the content of that folder.
            for (CAudioFolder* sub : lists)
                ListHSFolder(text16(sub->m_szID), sub, false);
            break;
        }
        case CAudioFolder::ST_ALL_SONGS: {
            // The rows point to the songs that the assignment below replaces, so they go first.
            m_listHandset.DeleteAllItems();
            CAudioFolder* all = m_pHSRoot ? m_pHSRoot->GetSubFolder(CAudioFolder::ST_ALL_SONGS, -1) : nullptr;
            if (!all)
                break;
            // The tree's own handle is kept over the assignment, since later listings ask for the
            // folder by it.
            const CxString id = all->m_szID;
            *all = answer.m_folder;
            all->m_szID = id;
            all->m_szUid = kRead;
            FillHandsetList(m_listHandset, all);
            break;
        }
        case CAudioFolder::ST_PLAYLISTS: {
            // The content is replaced first and the nodes are added after, because a node keeps
            // the address of the playlist that now lies in the tree. The songs of a playlist are
            // asked for later, when its node is shown.
            CAudioFolder* playlists = FindHSFolder(-2);
            if (!playlists)
                break;
            *playlists = answer.m_folder;
            POSITION pos = playlists->GetHeadPosition(CMediaDir::kSubDirList);
            while (pos) {
                auto* sub = static_cast<CAudioFolder*>(playlists->GetNext(CMediaDir::kSubDirList, pos));
                if (sub->GetStoreType() == CAudioFolder::ST_PLAYLIST)
                    AddHandsetNode(sub);
            }
            playlists->m_szUid = kRead;
            break;
        }
        case CAudioFolder::ST_PLAYLIST:
            m_listHandsetFolder.DeleteAllItems();
            // ListHSFolder set this folder before the request. It can have become null in the
            // meantime if the tree was dropped, and the answer is then ignored.
            if (m_pCurHSFolder) {
                *m_pCurHSFolder = answer.m_folder;
                m_pCurHSFolder->m_szUid = kRead;
                FillHandsetList(m_listHandsetFolder, m_pCurHSFolder);
            }
            break;
        default:
            break;
        }
        break;
    case CMD_AUDIO_GETDATA:
        if (ok)
            ReceiveSong(answer);
        else
            ShowRequestError(tunewick::ids::kMsgDownloadFailed);
        break;
    case CMD_AUDIO_ADDDATA:
        if (!ok) {
            // Three of the phone's error codes have a message of their own, and the one for 72
            // names the song; all others share the general text.
            switch (answer.m_nLastError) {
            case 52:
                ShowRequestError(tunewick::ids::kMsgNoRoom);
                break;
            case 72:
                ShowRequestError(tunewick::ids::kMsgBadFormat, text16(answer.m_file.m_szName));
                break;
            case 96:
                ShowRequestError(tunewick::ids::kMsgNoCard);
                break;
            default:
                ShowRequestError(tunewick::ids::kMsgUploadFailed);
                break;
            }
            break;
        }
        if (!m_pCurHSFolder)
            break;
        {
            // The record is freed at the end of this call, so the folder gets a copy that it owns.
            // Rows and later requests use that copy.
            auto* added = answer.m_file.Clone();
            m_pCurHSFolder->AddEntry(added);
            if (m_bRingtoneAfterUpload) {
                // Cleared before the nested requests, so that the next uploaded song is not made a
                // ringtone too.
                m_bRingtoneAfterUpload = false;
                SetHSRingtone(text16(added->m_szID));
                // The rows go before Reset frees the songs behind them. The folder is then marked
                // as unread and listed again, which brings in the new song with the details the
                // phone gives it.
                m_listHandset.DeleteAllItems();
                if (CAudioFolder* all = FindHSFolder(-1)) {
                    all->Reset();
                    all->m_szUid = kUnread;
                    ListHSFolder(text16(all->m_szID), all, false);
                }
            } else if (m_pCurHSFolder == FindHSFolder(-1)) {
                // A row is added only when the song went into the folder of all songs; a song sent
                // to a playlist must not appear in this list by that alone.
                AppendSongRow(m_listHandset, added);
            }
        }
        break;
    case CMD_AUDIO_ADDFOLDER:
        if (!ok) {
            // Code 88 is passed over without a message. The tracks waiting for the playlist are
            // dropped in either case, or they would go into the next one created.
            if (answer.m_nLastError != 88)
                ShowRequestError(tunewick::ids::kMsgUploadFailed);
            m_lstNewPlaylistTracks.clear();
            break;
        }
        if (m_pCurHSFolder) {
            auto* playlist = answer.m_folder.Clone();
            m_pCurHSFolder->AddEntry(playlist);
            AddHandsetNode(playlist);
            // A playlist just created is empty, so it counts as read and showing it does not ask
            // the phone.
            playlist->m_szUid = kRead;
            if (!m_lstNewPlaylistTracks.empty()) {
                // The uploaded songs belong to the new playlist, so it becomes the current folder
                // before the upload starts. The waiting tracks are copied and cleared first, so an
                // answer that comes during the upload does not find them again.
                m_pCurHSFolder = playlist;
                const auto tracks = m_lstNewPlaylistTracks;
                m_lstNewPlaylistTracks.clear();
                UploadToHS(tracks, text16(playlist->m_szID), true);
            }
        }
        m_lstNewPlaylistTracks.clear();
        break;
    case CMD_AUDIO_REMOVE:
        if (!ok) {
            ShowRequestError(tunewick::ids::kMsgRemoveFailed);
            break;
        }
        // With no sidebar node noted and the list in use, the removed entry is a song of the list;
        // otherwise it is a whole playlist. A selection of several songs comes through here once
        // for each song.
        if (!m_pPopupItem && m_bListActive) {
            CMediaFile* entry
                = m_pCurHSFolder ? m_pCurHSFolder->FindEntry(text16(answer.m_handle).c_str(), nullptr, 0) : nullptr;
            if (entry) {
                CMediaDir* from = entry->GetParent();
                // The rows compare by address, so they are taken out while the entry still exists.
                RemoveHandsetRows(entry);
                if (from)
                    from->DeleteEntry(entry);
                const auto* fromFolder = dynamic_cast<CAudioFolder*>(from);
                // A song deleted from the phone may have been in any playlist. All playlists are
                // emptied and marked as unread, so each one is asked for again when it is next
                // shown; their rows go first, as they point to the songs being freed.
                if (fromFolder && fromFolder->GetStoreType() == CAudioFolder::ST_ALL_SONGS) {
                    m_listHandsetFolder.DeleteAllItems();
                    if (CAudioFolder* playlists = FindHSFolder(-2)) {
                        POSITION pos = playlists->GetHeadPosition(CMediaDir::kSubDirList);
                        while (pos) {
                            auto* sub = static_cast<CAudioFolder*>(playlists->GetNext(CMediaDir::kSubDirList, pos));
                            sub->Reset();
                            sub->m_szUid = kUnread;
                        }
                    }
                }
            }
        } else if (m_pCurHSFolder && m_pCurHSFolder->GetStoreType() == CAudioFolder::ST_PLAYLIST) {
            m_listHandsetFolder.DeleteAllItems();
            // The node noted by the sidebar command comes before the selected one, since a context
            // menu can name a node that is not selected.
            CFunItemInfo* node = m_pPopupItem ? m_pPopupItem : CurrentNode();
            CAudioFolder* folder = node
                ? FindHSFolder(static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(node->m_pData)))
                : nullptr;
            if (folder) {
                if (CAudioFolder* playlists = FindHSFolder(-2))
                    playlists->DeleteEntry(folder);
                if (m_pCurHSFolder == folder)
                    m_pCurHSFolder = nullptr;
                // The folder has been deleted, so the node must not lead to it any more. If the
                // host asks DeleteNode about this removal, it finds no playlist and lets the node
                // go instead of sending a second request to the phone.
                node->m_pData = nullptr;
            }
            if (node) {
                if (HWND main = MainWindow())
                    ::SendMessage(main, modmsg::WM_DELETE_TREE_ITEM, 0, reinterpret_cast<LPARAM>(node));
                else if (node->m_pParent)
                    node->m_pParent->DeleteItem(node->m_dwUniqueID);
            }
        }
        m_pPopupItem = nullptr;
        break;
    case CMD_AUDIO_SETRINGTONE:
        if (!ok) {
            ShowRequestError(tunewick::ids::kMsgRingtoneFailed);
            break;
        }
        // Only the first selected track went up as the ringtone; the rest
        // of the selection (or an album's other tracks) is no ringtone.
        if (const auto tracks = SelectedTracks(); !tracks.empty() && tracks.front())
            MusicLibrary().AddRingTone(kRingToneListName, tracks.front()->pId);
        break;
    default:
        break;
    }
    // A song received or sent may change which phone rows have a copy here.
    if (auto* shown = dynamic_cast<CListCtrl*>(m_pCurList))
        MarkMissingRows(*shown);
    UpdateStatusCount();
}

// Goes from the last row up, so that deleting a row does not shift the ones still to be looked at.
// Both lists are searched, as the caller does not say which of them shows the entry.
void CTunewickView::RemoveHandsetRows(const CMediaFile* entry)
{
    for (CListCtrl* list : {&m_listHandset, &m_listHandsetFolder}) {
        for (int row = list->GetItemCount() - 1; row >= 0; --row) {
            if (reinterpret_cast<const CMediaFile*>(list->GetItemData(row)) == entry)
                list->DeleteItem(row);
        }
    }
}

fs::path CTunewickView::DownloadFolder()
{
    return compat::userFolder(compat::UserFolder::Documents) / "My Music" / "Verdigo" / "Music";
}

// Moves a song that has arrived from its temporary place into the music folder and the library.
// The temporary file is removed only after the copy has succeeded; on a failure it stays and the
// user gets a message.
void CTunewickView::ReceiveSong(const AudioRecord& answer)
{
    const fs::path received(text16(answer.m_file.m_sSavedDataPath));
    const fs::path folder = DownloadFolder();
    std::error_code error;
    fs::create_directories(folder, error);
    // The phone's name is one checked file name, and an existing song is
    // never overwritten: the copy takes the next free name.
    const fs::path target = freeName(folder, safeComponent(text16(answer.m_file.m_szName)));
    // The first error tested is the one from creating the folder; the two calls after it set it
    // anew and run only if that step went well.
    if (error || !fs::is_regular_file(received, error) || !compat::copyToNewFile(received, target, error)) {
        ShowRequestError(tunewick::ids::kMsgDownloadFailed);
        return;
    }
    fs::remove(received, error);
    const auto now
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (CMusicTrack* track = AddFileToLibrary(target, static_cast<std::int32_t>(now))) {
        // The phone's tags until the tag reader fills them from the file.
        if (track->pTitle.empty())
            track->pTitle = text16(answer.m_file.m_sTitle);
        if (track->pArtist.empty())
            track->pArtist = text16(answer.m_file.m_sArtistName);
        if (track->pAlbum.empty())
            track->pAlbum = text16(answer.m_file.m_sAlbumName);
        if (track->m_dwLength == kNone && answer.m_file.m_tDuration >= 0)
            track->m_dwLength = static_cast<DWORD>(answer.m_file.m_tDuration);
        // Writes the filled-in tags to the store. The lists are then read again as a whole, so the
        // song appears sorted by these tags and its album gets its tile.
        MusicLibrary().UpdateTrack(track, nullptr);
        ReloadLibrary();
    }
}

// Returns the library's track for the file, whether new or known, or null if the file cannot be
// read as music or the store refuses it. An importTime of -1 stands for the time of the running
// import, so all songs of one import share the same time.
CMusicTrack* CTunewickView::AddFileToLibrary(const fs::path& path, std::int32_t importTime)
{
    CMusicTrack source;
    if (!ReadMusicFile(path, source))
        return nullptr;
    source.tImportTime = importTime == -1 ? m_tImport : importTime;
    bool existed = false;
    CMusicTrack* track = MusicLibrary().AddTrack(source, &existed);
    if (!track)
        return nullptr;
    // The library had the file already: no row is added, and only the shown one is drawn anew, in
    // case the file's tags have changed.
    if (existed) {
        if (m_pCurList && m_pCurList == m_gridAlbums) {
            m_gridAlbums->Respace();
        } else if (auto* list = dynamic_cast<CListCtrl*>(m_pCurList)) {
            for (int row = 0; row < list->GetItemCount(); ++row) {
                if (reinterpret_cast<CMusicTrack*>(list->GetItemData(row)) == track) {
                    UpdateTrackRow(*list, row);
                    break;
                }
            }
        }
        return track;
    }
    // A new song gets its row in the library list at once; the list is not sorted again here, and
    // the album grid is left to the caller.
    AppendTrackRow(m_listLibrary, track);
    // A new song joins the queue while the whole library or the recently
    // added list plays.
    const std::int32_t playing = NowPlaying().kind;
    if (m_playback && m_playback->Bar() && (playing == MIT_LIBRARY || playing == MIT_RECENTLY_ADDED))
        m_playback->Bar()->Queue().Append(track);
    return track;
}

// Called again and again by the progress dialog, one file for each call, so the window stays alive
// during a long import. With two files, the first call adds file 0 and sets index and current to
// 1, the second adds file 1 and sets them to 2, and the third finds nothing left, updates the
// count and returns 0.
std::int32_t CTunewickView::ImportStep(
    void* context, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text)
{
    auto* view = static_cast<CTunewickView*>(context);
    const auto count = static_cast<std::int32_t>(view->m_lstPendingFiles.size());
    *total = count;
    // Asked to stop: the files added so far stay.
    if (*current == -1 && *total == -1)
        return 2;
    if (*index >= 0 && *index < count) {
        const std::u16string& path = view->m_lstPendingFiles[static_cast<std::size_t>(*index)];
        *text = path;
        // A file that cannot be read gives no track, but the count still moves on, so one bad file
        // does not hold up the import.
        view->AddFileToLibrary(fs::path(path), -1);
        *current = ++*index;
        return 1;
    }
    view->UpdateStatusCount();
    return 0;
}

// Adds files to the library under a progress dialog. The list of files and the common import time
// are set before the dialog starts, since ImportStep reads both from the view.
void CTunewickView::ImportFiles(const std::vector<std::u16string>& paths)
{
    m_lstPendingFiles = paths;
    m_tImport = static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    {
        // The inner block ends the batch before the album grid is read again; the grid is renewed
        // once at the end and not for each file.
        CMusicDB::ImportBatch batch(MusicLibrary());
        mediashelf::CStepProgressDlg dialog(mediashelf::kMusicSteps, this);
        dialog.SetStepProc(&CTunewickView::ImportStep, this, 0);
        dialog.DoModal();
    }
    ReloadAlbumGrid();
}

// Adds songs to a PC playlist by their paths. Paths the library does not know are left out, so
// files have to be imported before they are passed here.
void CTunewickView::AddToPlaylistOf(const CFunItemInfo* node, const std::vector<std::u16string>& paths)
{
    if (!node || node->m_nKind != MIT_PLAYLIST)
        return;
    const std::u16string key = CMusicFunDLLInfo::PlaylistKey(node);
    CMusicDB& library = MusicLibrary();
    if (!library.PlaylistExists(key))
        return;
    std::vector<std::u16string> keys;
    for (const auto& path : paths) {
        if (library.FindTrack(path))
            keys.push_back(path);
    }
    library.AddListToPlaylist(keys, key);
}

// Any list other than the phone's playlist list counts as the list of all songs here. The pointers
// belong to the phone's tree and hold only until it is read again, so they should be used at once.
std::vector<CAudioFile*> CTunewickView::SelectedHandsetSongs() const
{
    std::vector<CAudioFile*> songs;
    const CListCtrl* list = m_pCurList == &m_listHandsetFolder ? &m_listHandsetFolder : &m_listHandset;
    for (int row = 0; row < list->GetItemCount(); ++row) {
        if (list->GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)
            songs.push_back(reinterpret_cast<CAudioFile*>(list->GetItemData(row)));
    }
    return songs;
}

std::vector<CMusicTrack*> CTunewickView::SelectedTracks() const
{
    std::vector<CMusicTrack*> tracks;
    if (m_pCurList && m_pCurList == m_gridAlbums) {
        // Each selected album's tracks, the tiles from the top.
        for (int row : m_gridAlbums->SelectedRows())
            MusicLibrary().GetAlbumTracks(m_gridAlbums->KeyAt(row), tracks);
        return tracks;
    }
    const auto* list = dynamic_cast<const CListCtrl*>(m_pCurList);
    // The phone's rows hold songs of another type, and the cast below would misread them, so those
    // lists give no tracks.
    if (!list || list == &m_listHandset || list == &m_listHandsetFolder)
        return tracks;
    for (int row = 0; row < list->GetItemCount(); ++row) {
        if (list->GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)
            tracks.push_back(reinterpret_cast<CMusicTrack*>(list->GetItemData(row)));
    }
    return tracks;
}

void CTunewickView::OnDownload()
{
    const auto songs = SelectedHandsetSongs();
    if (!songs.empty())
        DownloadHSFiles(songs, true);
}

void CTunewickView::OnUpload()
{
    // The list's selection after a click in the list, else the sidebar's playlist.
    if (ListHasFocus())
        UploadSelected();
    else
        UploadSidebarPlaylist();
}

// The player sees each message before the view and can keep it for itself, in which case neither
// the message map nor the base class gets it.
LRESULT CTunewickView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The test also covers the destructor: reset clears the pointer before it destroys the player,
    // so messages that arrive while the player stops go to the base class.
    if (m_playback && m_playback->OnMessage(message, wParam, lParam))
        return 0;
    return CView::WindowProc(message, wParam, lParam);
}
