/*
 * Drives the photo page of an album view: it lists a node's pictures as tiles, loads their
 * thumbnails in the background, and runs rotate, delete, copy, import and upload commands on the
 * selection. LoadPhotoList is the centre: it fills the list and hands jobs to the loader, whose
 * results come back as messages to OnThumbnailReadyMsg. Command handlers read the selection
 * through SelectedPhotoRows and RowSource, change files on disk, then reload the list or refresh
 * single tiles. Sidebar, clipboard and drop imports share the album state. In modes other than
 * photos, clicks and command queries go to the base view.
 */
#include "modules/Pictora/view/CAlbumViewPhoto.h"
#include "modules/MediaShelf/view/MediaViewMessages.h"
#include "pictora_ids.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/CursorService.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/AtomicFile.h"
#include "compat/win/Locale.h"
#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "datamodel/EditorFiles.h"
#include "datamodel/ui/CReplaceConfirmDlg.h"
#include "modules/MediaShelf/import/ImportWizard.h"
#include "modules/MediaShelf/skin/SkinButtonLook.h"
#include "modules/MediaShelf/store/ImportRun.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ThumbnailCache.h"
#include "modules/MediaShelf/view/FileClipboard.h"
#include "modules/MediaShelf/view/NodeGrid.h"
#include "modules/MediaShelf/view/PhotoTile.h"
#include "modules/Pictora/AlbumState.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/store/SafeNames.h"
#include "sdk/ModuleMessages.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;
using namespace pictora;

namespace {

// The row's skinned buttons: tool tip, states and captions in the skin.
constexpr mediashelf::ButtonSkin kRotateLeftSkin{10570, {1687, 1686, 1688, 1685}, 0, {1627, 1626, 1628, 1625}, true};
constexpr mediashelf::ButtonSkin kRotateRightSkin{10571, {1695, 1694, 1696, 1693}, 0, {1635, 1634, 1636, 1633}, true};
constexpr mediashelf::ButtonSkin kEditSkin{10566, {1683, 1682, 1684, 1681}, 0, {1623, 1622, 1624, 1621}, true};
constexpr mediashelf::ButtonSkin kUploadSkin{10567, {1699, 1698, 1700, 1697}, 0, {1639, 1638, 1640, 1637}, true};

// The message is sent, not posted, so a node pointer in lParam has to stay valid just for the
// call. Without a main window nothing happens.
void tellMainWindow(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(message, wParam, lParam);
}

// Compared with <= in RunRotations, so a gap of exactly 1000 ms still waits and 1001 ms is enough.
constexpr std::uint32_t kRotateSpacingMs = 1000;

// Adds a slash only when the folder lacks one: "a" and "b" give "a/b", "a/" and "b" give "a/b" as
// well. An empty folder returns the name alone, so no leading slash turns it into an absolute
// path.
std::u16string joinPath(const std::u16string& folder, const std::u16string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == u'/' ? folder + name : folder + u"/" + name;
}

// Text after the last dot, with ASCII letters lowered: "Trip.One.JPG" gives "jpg". A name without
// a dot, or one that ends in a dot, gives an empty string.
std::u16string lowerExtension(const std::u16string& name)
{
    const auto dot = name.rfind(u'.');
    std::u16string ext = dot == std::u16string::npos ? std::u16string() : name.substr(dot + 1);
    for (auto& c : ext)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return ext;
}

// Milliseconds of a steady clock cut to 32 bits, so the value wraps after about 49.7 days. It is
// good for unsigned differences such as the one in RunRotations, not for comparing two ticks by
// size.
std::uint32_t tickNow()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Every message box of the layer goes through the module's hint box, so the
// tests' fake answers them.
int askBox(const std::u16string& text, UINT style)
{
    return ShowMessageWithHint(text.c_str(), style, kHintPhoto, 0, nullptr);
}

std::u16string formatWithText(UINT id, const std::u16string& value)
{
    // The text is peer or file data: it is put in place, never used as a
    // format.
    return compat::ui::formatTexts(compat::ui::loadString(id), {value});
}

// Shows the view the keys and tool tip requests meant for it or any of its
// controls before they get them, as a view's own message filter would.
class ViewEventWatch : public QObject
{
public:
    // The view is the QObject parent, so the watch is deleted with it and Qt then drops the filter
    // from the application.
    explicit ViewEventWatch(CAlbumViewPhoto* view)
        : QObject(view)
        , m_view(view)
    {
        qApp->installEventFilter(this);
    }

    // Sees the events of the whole application, so the cheap type test comes first and widgets
    // outside the view are let through. Returning true swallows the event before its receiver gets
    // it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ToolTip)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // isAncestorOf answers true just for widgets in the same window, so a dialog opened from
        // the view keeps its own keys and tool tips.
        if (!widget || (widget != m_view && !m_view->isAncestorOf(widget)))
            return false;
        if (type == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            return m_view->OnViewKey(key->key(), key->modifiers(), widget);
        }
        const auto* help = static_cast<QHelpEvent*>(event);
        return m_view->OnViewToolTip(widget, help->pos(), help->globalPos());
    }

private:
    CAlbumViewPhoto* m_view;
};

} // namespace

// Several ids lead to one handler because buttons, commands and the tile menu have ids of their
// own. Their states come from two places: OnQueryCmdUIPhoto, which disables an id it does not
// know, and MenuItemGreyed, which leaves an unknown id enabled. A new id needs its case in the one
// that is asked for it.
BEGIN_MESSAGE_MAP(CAlbumViewPhoto, CAlbumViewBase)
ON_MESSAGE(mediashelf::WM_THUMBNAIL_READY, &CAlbumViewPhoto::OnThumbnailReadyMsg)
ON_MESSAGE(modmsg::WM_QUERY_CMD_UI, &CAlbumViewPhoto::OnQueryCmdUIPhoto)
ON_MESSAGE(WM_CXLIST_DBLCLK, &CAlbumViewPhoto::OnPhotoDblClk)
ON_MESSAGE(WM_CXLIST_RCLICK, &CAlbumViewPhoto::OnPhotoRClick)
ON_MESSAGE(WM_LIST_CONFIRM_DELETE, &CAlbumViewPhoto::OnConfirmDelete)
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CAlbumViewPhoto::OnIdleUpdateCmdUI)
ON_BN_CLICKED(pictora::ids::kRotateLeftButton, &CAlbumViewPhoto::OnRotateLeft)
ON_BN_CLICKED(pictora::ids::kRotateRightButton, &CAlbumViewPhoto::OnRotateRight)
ON_BN_CLICKED(pictora::ids::kEditButton, &CAlbumViewPhoto::OnEditPhoto)
ON_BN_CLICKED(pictora::ids::kDeleteButton, &CAlbumViewPhoto::OnDeleteFiles)
ON_BN_CLICKED(pictora::ids::kUploadButton, &CAlbumViewPhoto::OnUploadToHandset)
ON_COMMAND(pictora::ids::kCmdUpload, &CAlbumViewPhoto::OnUploadToHandset)
ON_COMMAND(pictora::ids::kCmdUploadMenu, &CAlbumViewPhoto::OnUploadToHandset)
ON_COMMAND(pictora::ids::kCmdRotateLeft, &CAlbumViewPhoto::OnRotateLeft)
ON_COMMAND(pictora::ids::kCmdMenuRotateLeft, &CAlbumViewPhoto::OnRotateLeft)
ON_COMMAND(pictora::ids::kCmdRotateRight, &CAlbumViewPhoto::OnRotateRight)
ON_COMMAND(pictora::ids::kCmdMenuRotateRight, &CAlbumViewPhoto::OnRotateRight)
ON_COMMAND(CAlbumViewPhoto::kCmdDeletePhotoFile, &CAlbumViewPhoto::OnDeleteFiles)
ON_COMMAND(pictora::ids::kCmdMenuDelete, &CAlbumViewPhoto::OnDeleteFiles)
ON_COMMAND(pictora::ids::kCmdDeletePhoto, &CAlbumViewPhoto::OnDeleteFiles)
ON_COMMAND(pictora::ids::kCmdEditPhoto, &CAlbumViewPhoto::OnEditPhoto)
ON_COMMAND(pictora::ids::kCmdEditMenu, &CAlbumViewPhoto::OnEditPhoto)
ON_COMMAND(pictora::ids::kCmdSetThumbnail, &CAlbumViewPhoto::OnSetAsThumbnail)
ON_COMMAND(pictora::ids::kCmdMenuSetThumbnail, &CAlbumViewPhoto::OnSetAsThumbnail)
ON_COMMAND(pictora::ids::kCmdCopyToFavorite, &CAlbumViewPhoto::OnCopyToFavorite)
ON_COMMAND(pictora::ids::kCmdMenuCopyToFavorite, &CAlbumViewPhoto::OnCopyToFavorite)
ON_COMMAND(pictora::ids::kCmdOpenFolder, &CAlbumViewPhoto::OnOpenFileFolder)
ON_COMMAND(CAlbumViewPhoto::kCmdCopy, &CAlbumViewPhoto::CopySelectedFiles)
ON_COMMAND(CAlbumViewPhoto::kCmdPaste, &CAlbumViewPhoto::PasteFiles)
ON_COMMAND(pictora::ids::kCmdAddAlbum, &CAlbumViewPhoto::OnAddAlbum)
ON_COMMAND(pictora::ids::kCmdAddFolder, &CAlbumViewPhoto::OnAddFolder)
ON_COMMAND(pictora::ids::kCmdDeleteNode, &CAlbumViewPhoto::OnDeleteNode)
ON_COMMAND(pictora::ids::kCmdSideNewAlbum, &CAlbumViewPhoto::OnSideNewAlbum)
ON_COMMAND(pictora::ids::kCmdSideNewFolder, &CAlbumViewPhoto::OnSideNewFolder)
ON_COMMAND(pictora::ids::kCmdSideDeleteNode, &CAlbumViewPhoto::OnSideDeleteNode)
END_MESSAGE_MAP()

CAlbumViewPhoto::CAlbumViewPhoto(std::shared_ptr<AlbumState> state)
    : CAlbumViewPhoto(std::move(state), pictora::ids::kPhotoForm)
{ }

// Both constructors end here. The base has to be built with the state first, since Init writes to
// State().
CAlbumViewPhoto::CAlbumViewPhoto(std::shared_ptr<AlbumState> state, UINT formId)
    : CAlbumViewBase(std::move(state), formId)
{
    Init();
}

CAlbumViewPhoto::~CAlbumViewPhoto()
{
    // A view built later may have taken over the import hook. It is cleared only while it still
    // points at this view, otherwise the newer view would stop receiving sidebar drops.
    if (State().dropImportView == this) {
        State().dropImportView = nullptr;
        State().importDropped = nullptr;
    }
    // The worker stops before the list it paints into goes.
    m_bStopLoading = true;
    m_loader.reset();
}

void CAlbumViewPhoto::Init()
{
    m_pListNode = nullptr;
    m_nCurItem = -1;
    // Files dropped on a sidebar node reach the descriptor, which has no
    // window: this view runs their import.
    AlbumState* state = &State();
    // The latest view built wins: Init overwrites whatever view was registered before.
    state->dropImportView = this;
    // The lambda is stored in the state it points to, so a plain pointer is enough. A shared_ptr
    // captured here would make the state own itself and never be freed.
    state->importDropped = [state](CFunItemInfo& node, const std::vector<std::u16string>& paths,
                               const std::vector<std::u16string>& before) {
        if (state->dropImportView)
            state->dropImportView->ImportDroppedOnNode(node, paths, before);
    };
}

void CAlbumViewPhoto::DoDataExchange(CDataExchange* pDX)
{
    CAlbumViewBase::DoDataExchange(pDX);
    // Data exchange can run more than once for the same window, so the list is subclassed only
    // while it has no widget yet.
    if (!m_photos.widget())
        m_photos.SubclassDlgItem(pictora::ids::kPhotoList, this);
    DDX_Control(pDX, pictora::ids::kRotateLeftButton, m_btnRotateLeft);
    DDX_Control(pDX, pictora::ids::kRotateRightButton, m_btnRotateRight);
    DDX_Control(pDX, pictora::ids::kEditButton, m_btnEdit);
    DDX_Control(pDX, pictora::ids::kUploadButton, m_btnUpload);
}

void CAlbumViewPhoto::OnInitialUpdate()
{
    CAlbumViewBase::OnInitialUpdate();
    if (CWnd* group = GetDlgItem(pictora::ids::kPreviewGroup))
        group->ShowWindow(SW_HIDE);
    SetUpTileList(m_photos, 0xFFFFFF, kCell);
    // The starting spacing leaves no gap between cells across. FitIconSpacing widens it by 48
    // later, once there are tiles and room for them.
    m_photos.SetIconSpacing(kCell, kCell + 28);
    m_photos.EnableEditFiles(TRUE);
    // The tool tips name the buttons; the skin draws them over the band.
    mediashelf::skinButton(m_btnRotateLeft, kRotateLeftSkin);
    mediashelf::skinButton(m_btnRotateRight, kRotateRightSkin);
    mediashelf::skinButton(m_btnEdit, kEditSkin);
    mediashelf::skinButton(m_btnUpload, kUploadSkin);
    // The loader reports to this window with WM_THUMBNAIL_READY, which OnThumbnailReadyMsg
    // handles, so tiles are set from the message handler. The lambda captures nothing, so making a
    // thumbnail touches no member of the view.
    m_loader = std::make_unique<mediashelf::ThumbnailLoader>(GetSafeHwnd(), mediashelf::WM_THUMBNAIL_READY,
        [](mediashelf::ThumbnailJob& job) { return mediashelf::GetThumbnail(job.folder, job.name, kCell); });
    // One watch per view, even if the initial update runs again. A second one would be offered the
    // same events again.
    if (!m_eventWatch)
        m_eventWatch = new ViewEventWatch(this);
}

LRESULT CAlbumViewPhoto::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    // The view's own buttons follow the command states of the mode. (The
    // view handles their clicks itself, so the generic dialog-control
    // update would leave them alone.)
    for (UINT id = pictora::ids::kUploadButton; id <= kLastViewButton; ++id) {
        // The loop walks a range of ids from the upload button to kLastViewButton. Ids in the
        // range without a control are skipped, and a button numbered outside it would not be
        // updated here.
        QWidget* button = compat::ui::findControl(widget(), static_cast<int>(id));
        if (!button)
            continue;
        CCmdUI ui(id);
        ui.m_pOther = button;
        // Sent synchronously, as the CCmdUI lives on this stack frame. The answer comes from
        // OnQueryCmdUIPhoto, so buttons and commands share one set of rules.
        SendMessage(modmsg::WM_QUERY_CMD_UI, id, reinterpret_cast<LPARAM>(&ui));
    }
    return 0;
}

// Called by ViewEventWatch before the receiver sees the key; true means the key is used up. It
// takes Delete on the handset list and A or Ctrl+A on the list of the current mode. With Shift or
// Alt held, the key goes on to its receiver.
bool CAlbumViewPhoto::OnViewKey(int key, Qt::KeyboardModifiers modifiers, QWidget* receiver)
{
    // The handset list tells nobody of its keys: Delete there is the
    // handset layer's, as the view's own key.
    if (key == Qt::Key_Delete && !(modifiers & ~Qt::KeypadModifier) && m_nViewMode == kModeHandset
        && handsetList().widget() && receiver == handsetList().itemView()) {
        SendMessage(WM_KEYDOWN, VK_DELETE, 0);
        return true;
    }
    if (key != Qt::Key_A || (modifiers & ~(Qt::ControlModifier | Qt::KeypadModifier)))
        return false;
    // Modes other than photos and handset have no list here, so the pointer is null and the key
    // passes through.
    CxListCtrl* list = m_nViewMode == kModePhotos ? static_cast<CxListCtrl*>(&m_photos)
        : m_nViewMode == kModeHandset             ? static_cast<CxListCtrl*>(&handsetList())
                                                  : nullptr;
    // Only the list itself: a name being edited in it takes its letters.
    if (!list || !list->widget() || !list->widget()->isVisible() || receiver != list->itemView())
        return false;
    // Select all makes sense only where several rows may be selected; a list in another selection
    // mode gets the key itself.
    QTreeWidget* rows = list->control();
    if (rows->selectionMode() != QAbstractItemView::ExtendedSelection
        && rows->selectionMode() != QAbstractItemView::MultiSelection)
        return false;
    // One selection change, painted once.
    list->itemView()->setUpdatesEnabled(false);
    rows->selectAll();
    list->itemView()->setUpdatesEnabled(true);
    return true;
}

void CAlbumViewPhoto::OnWindowReady()
{
    // Null keeps the current source: search results, the node set before, or the paths already
    // held.
    LoadPhotoList(nullptr);
}

void CAlbumViewPhoto::LayoutControls(int cx, int cy)
{
    // Before the window is ready the controls are left alone and just the base layout runs. After
    // that, each call sets the visibility again too, so a mode change needs no more than a new
    // layout.
    if (m_bWindowReady) {
        const bool photos = m_nViewMode == kModePhotos;
        CxSkinButton* row[] = {&m_btnRotateLeft, &m_btnRotateRight, &m_btnEdit, &m_btnUpload};
        for (CxSkinButton* button : row)
            button->ShowWindow(photos ? SW_SHOW : SW_HIDE);
        ShowTileList(m_photos, this, photos);
        if (photos) {
            // Rotate left, rotate right, delete and edit in a row from the
            // skin's place; upload at the right edge.
            const auto [x, y, w, h] = funcButtonPlace();
            // Distance from one button's left edge to the next. With x = 10, w = 24 and a gap of 4
            // the pitch is 28, which puts the four buttons at 10, 38, 66 and 94.
            const int pitch = w + funcButtonGap();
            if (CWnd* deleteButton = GetDlgItem(pictora::ids::kDeleteButton)) {
                deleteButton->ShowWindow(SW_SHOW);
                deleteButton->MoveWindow(x + 2 * pitch, y, w, h);
            }
            if (CWnd* download = GetDlgItem(pictora::ids::kDownloadButton))
                download->ShowWindow(SW_HIDE);
            handsetList().ShowWindow(SW_HIDE);
            m_btnRotateLeft.MoveWindow(x, y, w, h);
            m_btnRotateRight.MoveWindow(x + pitch, y, w, h);
            m_btnEdit.MoveWindow(x + 3 * pitch, y, w, h);
            // Mirrors the left margin: with cx = 800, w = 24 and x = 10 the button starts at 766
            // and ends 10 short of the edge.
            m_btnUpload.MoveWindow(cx - w - x, y, w, h);
            // The list reaches past the client area: from -2 to cx + 1 across, and down to 57 + cy
            // - 55 = cy + 2. This puts its left, right and bottom edges out of view.
            m_photos.MoveWindow(-2, 57, cx + 3, cy - 55);
            FitIconSpacing();
            // A resize can move the selected tile out of sight, so the first selected one is
            // scrolled back in.
            const int first = m_photos.GetNextItem(-1, LVNI_SELECTED);
            if (first >= 0)
                m_photos.EnsureVisible(first, FALSE);
        }
    }
    CAlbumViewBase::LayoutControls(cx, cy);
}

// Takes the extension with or without its dot: ".jpg" and "jpg" both become "x.jpg", a made-up
// file name to match against the filter's patterns. An empty extension is not an image.
bool CAlbumViewPhoto::IsImageFileType(const std::u16string& extension) const
{
    std::u16string ext = extension;
    if (!ext.empty() && ext.front() == u'.')
        ext.erase(0, 1);
    return !ext.empty() && mediashelf::MatchesFilter(u"x." + ext, State().imageFilter);
}

// False while there is no descriptor or no current node. Nearly every command in OnQueryCmdUIPhoto
// depends on it, so these stay disabled until a node is known.
bool CAlbumViewPhoto::PcSide() const
{
    CFunItemInfo* node = CurrentNode();
    return node && State().descriptor && State().descriptor->IsPCSideItem(node);
}

// The sidebar's selection comes first and the node of the list is the fallback. The result may
// therefore differ from m_pListNode; code that changes the listed album uses m_pListNode instead.
CFunItemInfo* CAlbumViewPhoto::CurrentNode() const
{
    CFunItemInfo* current = State().descriptor ? State().descriptor->GetCurItemInfo() : nullptr;
    return current ? current : m_pListNode;
}

// The flag makes OnThumbnailReadyMsg ignore results while the rows go away, and the loader is
// stopped before the rows are removed. m_paths is emptied too, so a caller that still needs the
// paths must copy them first, as LoadPhotoList does.
void CAlbumViewPhoto::StopLoading()
{
    m_bStopLoading = true;
    if (m_loader)
        m_loader->Stop();
    m_photos.RemoveAllContent();
    m_paths.clear();
    m_nCurItem = -1;
    m_bStopLoading = false;
}

// Both results are written on every call. The rights depend on the node and on search mode, so
// they have to be asked for again when either changes.
void CAlbumViewPhoto::NodeRights(const CFunItemInfo* node, bool& dragOut, bool& dropIn) const
{
    const auto rights
        = mediashelf::NodeListRights(node, State().downloadsNode, m_bSearchMode, kRecentDir, kWallpaperDir);
    dragOut = rights.dragOut;
    dropIn = rights.dropIn;
}

// Returns the names that were put up for import, or nothing when no file qualified or the import
// handed over none. Callers take an empty result as the sign to leave the list alone.
std::vector<std::u16string> CAlbumViewPhoto::ImportDropped(CFunItemInfo& node, const std::vector<std::u16string>& paths)
{
    const auto folder = mediashelf::GetNodeDataPath(State().layout, &node);
    auto items = mediashelf::FilesToImport(paths, folder, State().imageFilter);
    // The names are collected before the items are moved into the import, which leaves the vector
    // without them.
    std::vector<std::u16string> names;
    for (const auto& item : items)
        names.push_back(item.name);
    if (items.empty() || ImportIntoNode(node, std::move(items)) == 0)
        names.clear();
    return names;
}

void CAlbumViewPhoto::ImportDroppedOnNode(
    CFunItemInfo& node, const std::vector<std::u16string>& paths, const std::vector<std::u16string>& before)
{
    if (ImportDropped(node, paths).empty())
        return;
    // The sidebar opens the node only when it was not selected yet: a list
    // that shows it already takes the new pictures here.
    const bool shown = m_nViewMode == kModePhotos && m_pListNode == &node;
    // This call may open the node and so change the mode and m_pListNode, which is why shown is
    // worked out before it. When the node was not on show, opening it fills the list and a second
    // load would be wasted.
    tellMainWindow(modmsg::WM_SELECT_TREE_ITEM, 1, reinterpret_cast<LPARAM>(&node));
    if (shown)
        LoadPhotoList(&node);
    // Pictures that replaced ones of the same name show their new content.
    if (!before.empty() && m_nViewMode == kModePhotos && m_pListNode == &node)
        RefreshThumbnails(before);
}

// Must run after m_pListNode is set, since the rights are those of that node. The callbacks are
// plain functions that get the view back as a void pointer.
void CAlbumViewPhoto::SetListRights()
{
    bool dragOut = false, dropIn = false;
    NodeRights(m_pListNode, dragOut, dropIn);
    // A row drags its picture, never the album's link entry to it: a drop
    // on another album, or outside, would take the link file.
    m_photos.EnableDrag(dragOut, this, [](void* self, CxListCtrl* list, int row, std::u16string& path) -> int {
        auto* view = static_cast<CAlbumViewPhoto*>(self);
        if (list != &view->m_photos)
            return 0;
        // Works on the picture behind the row. An empty name means there is no file to drag, and 0
        // tells the list so.
        const Source source = view->RowSource(row);
        if (source.name.empty())
            return 0;
        path = source.path();
        return 1;
    });
    // The list calls this once per dropped file, with index from 0 to count - 1. Index 0 clears
    // the collection and the last call imports it as one batch. With three files, indexes 0 and 1
    // just collect and index 2 meets 2 + 1 == 3; a single file does both in one call.
    m_photos.EnableDrop(dropIn, this, [](void* self, HWND, const char16_t* path, int index, int count) -> int {
        auto* view = static_cast<CAlbumViewPhoto*>(self);
        auto& dropped = view->m_dropped;
        if (index == 0)
            dropped.clear();
        dropped.emplace_back(path);
        if (index + 1 == count && view->m_pListNode) {
            const auto names = view->ImportDropped(*view->m_pListNode, dropped);
            if (!names.empty()) {
                view->LoadPhotoList(view->m_pListNode);
                // A replaced picture keeps its name, so its thumbnail has to be made again even
                // though the list was just reloaded.
                view->RefreshThumbnails(names);
            }
        }
        return 1;
    });
}

// Fills the list from one of three sources: the search results in search mode, else the node's
// pictures, else the paths already held. A node passed in is remembered even in search mode, where
// the results stay on show. Null means reload what is there.
void CAlbumViewPhoto::LoadPhotoList(CFunItemInfo* node)
{
    std::vector<std::u16string> paths;
    if (node)
        m_pListNode = node;
    if (m_bSearchMode) {
        paths = m_searchResults;
    } else if (m_pListNode) {
        paths = NodePhotoPaths(State(), *m_pListNode);
    } else {
        paths = m_paths;
    }
    CWaitCursor wait;
    // This clears m_paths, so the local copy made above is what fills the list and is stored back
    // afterwards.
    StopLoading();
    SetListRights();
    m_paths = paths;
    m_photos.UpdateContent(paths, 1, nullptr, nullptr);
    std::vector<mediashelf::ThumbnailJob> jobs;
    for (int row = 0; row < m_photos.GetItemCount(); ++row) {
        // The job carries the row's own folder and name, so the tile can be found again by name if
        // rows have moved when the result arrives.
        const std::u16string name = m_photos.GetItemFileName(row);
        if (IsImageFileType(lowerExtension(name)))
            jobs.push_back({row, m_photos.GetItemFileDir(row), name});
    }
    if (m_loader)
        m_loader->Load(std::move(jobs));
    if (m_bSearchMode && m_photos.GetItemCount() == 0) {
        RECT frame{};
        if (CWnd* main = AfxGetMainWnd())
            main->GetWindowRect(&frame);
        ShowNotifyMessage(compat::ui::loadString(pictora::ids::kStrNoResultsText).c_str(), 3000, 32, nullptr,
            frame.right - 200, frame.bottom - 40);
    }
    // Comes last because it does nothing while the list is empty.
    FitIconSpacing();
}

void CAlbumViewPhoto::FitIconSpacing()
{
    // Widened once for the life of the view, when there is room for a tile.
    if (m_bSpacingFitted || m_nViewMode != kModePhotos || m_photos.GetItemCount() == 0)
        return;
    RECT client{};
    m_photos.GetClientRect(&client);
    // Whole-number division: a client one pixel narrower than kCell + 10 gives 0, so the flag
    // stays unset and a later layout tries again.
    if (client.right / (kCell + 10) < 1)
        return;
    m_bSpacingFitted = true;
    m_photos.SetIconSpacing(kCell + 48, kCell + 28);
}

// Without a loader, before the initial update, nothing counts as pending.
bool CAlbumViewPhoto::thumbnailsPending() const
{
    return m_loader && !m_loader->Idle();
}

LRESULT CAlbumViewPhoto::OnThumbnailReadyMsg(WPARAM, LPARAM lParam)
{
    // Takes ownership of the posted record, so it is freed on each of the returns below.
    auto record = compat::adoptPosted<mediashelf::ThumbnailReady>(lParam);
    // A result from an earlier load can still be in the message queue after the list has changed.
    // The generation tells it from the current load and it is thrown away.
    if (!record || m_bStopLoading || !m_loader || record->generation != m_loader->Generation())
        return 0;
    // A name no longer listed is dropped.
    const int row = ThumbnailRow(m_photos, record->job);
    if (row < 0)
        return 0;
    const Source source = RowSource(row);
    // A picture that does not decode keeps the blank tile.
    if (record->image.isNull() && source.exists)
        return 0;
    // For a missing file the image may be null here; the exists flag is handed on so the tile can
    // be drawn for that case.
    SetRowTile(m_photos, row, record->image, kCell, source.exists);
    if (row == 0)
        m_nCurItem = m_photos.GetNextItem(-1, LVNI_SELECTED);
    return 0;
}

// For files whose content changed under an unchanged name, as after a rotation or a replacing
// import. The rows stay as they are and new jobs join the loader.
void CAlbumViewPhoto::RefreshThumbnails(const std::vector<std::u16string>& names)
{
    auto jobs = RemadeThumbnailJobs(m_photos, names, kCell);
    if (m_loader && !jobs.empty())
        m_loader->Append(std::move(jobs));
}

// The picture behind a row, which for a link entry lies elsewhere. GetItemFileDir and
// GetItemFileName give the row's own entry instead. Copying, dragging and uploading use the
// former, deleting and rotating start from the latter, and mixing them up would act on the wrong
// file.
CAlbumViewPhoto::Source CAlbumViewPhoto::RowSource(int row) const
{
    return ListRowFile(m_photos, row);
}

// Rows come in ascending order because each search starts after the last hit. Callers use the
// front as the first selected row and must check for an empty result before that.
std::vector<int> CAlbumViewPhoto::SelectedPhotoRows() const
{
    std::vector<int> rows;
    for (int i = m_photos.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_photos.GetNextItem(i, LVNI_SELECTED))
        rows.push_back(i);
    return rows;
}

bool CAlbumViewPhoto::AllSelectedFilesExist() const
{
    const auto rows = SelectedPhotoRows();
    // all_of is true for an empty range, so the emptiness test is needed to keep commands off when
    // nothing is selected.
    return !rows.empty() && std::all_of(rows.begin(), rows.end(), [this](int row) { return RowSource(row).exists; });
}

// True for exactly one selected row whose picture is there and is named jpg or jpeg in either
// case. The extension is the picture's, not the link entry's.
bool CAlbumViewPhoto::SelectedIsJpeg() const
{
    const auto rows = SelectedPhotoRows();
    if (rows.size() != 1)
        return false;
    const Source source = RowSource(rows.front());
    const std::u16string ext = lowerExtension(source.name);
    return source.exists && (ext == u"jpg" || ext == u"jpeg");
}

// The folder for the copies themselves. The favourite node's data folder, which holds the entries
// shown in the list, is a different one; OnCopyToFavorite writes to both.
std::u16string CAlbumViewPhoto::FavoritePhotoFolder() const
{
    return joinPath(State().photoDir, State().favoriteCaption);
}

// True means the copy is not offered. It applies when a selected file is missing, when the
// favourites are already the current node, and when the picture in the recent list already comes
// from the favourites folder.
bool CAlbumViewPhoto::FavoriteCopyGreyed() const
{
    if (!AllSelectedFilesExist())
        return true;
    const CFunItemInfo* node = CurrentNode();
    const std::u16string dir = node ? static_cast<const char16_t*>(node->m_strDir) : u"";
    if (dir == kFavoriteDir)
        return true;
    if (dir == kRecentDir) {
        // The first test has already ruled out an empty selection, so front() has a row. That
        // first row decides for the whole selection.
        const auto rows = SelectedPhotoRows();
        return RowSource(rows.front()).folder == FavoritePhotoFolder();
    }
    return false;
}

// Answers for the tile menu as it opens; true greys the item. OnQueryCmdUIPhoto holds the matching
// rules for the buttons and asks here for the cover command, so the two should be changed
// together.
bool CAlbumViewPhoto::MenuItemGreyed(UINT id) const
{
    const auto rows = SelectedPhotoRows();
    const bool one = rows.size() == 1;
    // With nothing selected a default Source stands in, which keeps front() from being called on
    // an empty vector.
    const Source first = rows.empty() ? Source{} : RowSource(rows.front());
    const CFunItemInfo* node = CurrentNode();
    const bool specialSystem
        = node && node->m_nKind == mediashelf::kNodeSpecial && (node->m_dwFlags & mediashelf::kNodeSystem);
    switch (id) {
    case pictora::ids::kCmdMenuRotateLeft:
    case pictora::ids::kCmdMenuRotateRight:
        return !SelectedIsJpeg();
    case pictora::ids::kCmdMenuDelete:
        // Deleting needs no existing picture: an entry whose picture has gone can still be removed
        // from the list.
        return rows.empty();
    case pictora::ids::kCmdEditPhoto:
    case pictora::ids::kCmdMenuSetThumbnail:
        return !one || !first.exists;
    case pictora::ids::kCmdUploadMenu:
        return !CanUploadToHandset() || !AllSelectedFilesExist();
    case pictora::ids::kCmdMenuSetCover:
        return m_bSearchMode || !one || !first.exists || specialSystem;
    case pictora::ids::kCmdOpenFolder: {
        std::error_code ec;
        // A missing picture does not rule this out as long as its folder is still there to be
        // shown.
        return !one || (!first.exists && !fs::is_directory(ToPath(first.folder), ec));
    }
    case pictora::ids::kCmdMenuCopyToFavorite:
        return FavoriteCopyGreyed();
    default:
        return false;
    }
}

void CAlbumViewPhoto::ShowPhotoMenu()
{
    CMenu menu;
    if (!menu.LoadMenu(pictora::ids::kPhotoMenu))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
        const UINT id = popup->GetMenuItemID(i);
        // Separators report id 0 and submenus report -1; neither is a command, so they are passed
        // over.
        if (id != 0 && id != static_cast<UINT>(-1) && MenuItemGreyed(id))
            popup->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
    }
    const QPoint at = QCursor::pos();
    // The view is the owner, so the chosen item comes back as a command through the message map.
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, at.x(), at.y(), this);
}

LRESULT CAlbumViewPhoto::OnPhotoRClick(WPARAM wParam, LPARAM lParam)
{
    if (m_nViewMode != kModePhotos)
        return CAlbumViewBase::OnListRClick(wParam, lParam);
    ShowPhotoMenu();
    return 0;
}

LRESULT CAlbumViewPhoto::OnPhotoDblClk(WPARAM wParam, LPARAM lParam)
{
    if (m_nViewMode != kModePhotos)
        return CAlbumViewBase::OnListDblClk(wParam, lParam);
    // A double click on a missing picture does nothing, as the editor would have no file to open.
    const auto rows = SelectedPhotoRows();
    if (rows.size() == 1 && RowSource(rows.front()).exists)
        OnEditPhoto();
    return 0;
}

// Answers the list's own delete request and is also called directly by DeleteSelectedFiles. 1
// means go ahead. An empty selection returns 0 without asking.
LRESULT CAlbumViewPhoto::OnConfirmDelete(WPARAM, LPARAM)
{
    if (SelectedPhotoRows().empty())
        return 0;
    return askBox(compat::ui::loadString(pictora::ids::kStrDeleteQuestion), MB_YESNO | MB_ICONQUESTION) == IDYES ? 1
                                                                                                                 : 0;
}

// Enables or disables one command for the current selection and node, through the CCmdUI in param.
// It also has a side effect: for the sidebar menu's ids it records the node whose menu is open.
LRESULT CAlbumViewPhoto::OnQueryCmdUIPhoto(WPARAM id, LPARAM param)
{
    auto* cmdUI = reinterpret_cast<CCmdUI*>(param);
    if (!cmdUI)
        return 0;
    if (m_nViewMode != kModePhotos)
        return OnQueryCmdUI(id, param);
    const bool pc = PcSide();
    const auto rows = SelectedPhotoRows();
    const bool oneThere = rows.size() == 1 && RowSource(rows.front()).exists;
    const CFunItemInfo* node = CurrentNode();
    // The sidebar's menu commands act on the node whose menu is open.
    if (id >= 33054 && id <= 33058 && State().descriptor)
        m_pContextNode = State().descriptor->GetPopupItemInfo();
    // Held in a member because the command runs after this query. AddSideNode and OnSideDeleteNode
    // then take the node from there.
    const CFunItemInfo* context = m_pContextNode;
    // The root takes imports whatever its flags; an album does so only with flag 0x10 set. Other
    // kinds and a null node do not.
    const auto takesImport = [](const CFunItemInfo* n) {
        return n
            && (n->m_nKind == mediashelf::kNodeRoot || (n->m_nKind == mediashelf::kNodeAlbum && (n->m_dwFlags & 0x10)));
    };
    // Two ways to qualify. A direct child of the downloads node does so even with the system flag
    // or with children of its own. Elsewhere the node must be neither a system node nor have
    // children, so a folder that holds an album is refused until the album is gone.
    const auto deletable = [this](const CFunItemInfo* n) {
        return n
            && ((n->m_pParent && n->m_pParent == State().downloadsNode)
                || (!(n->m_dwFlags & mediashelf::kNodeSystem) && n->m_Children.GetCount() == 0));
    };
    bool enable = false;
    switch (static_cast<UINT>(id)) {
    case 919:
        enable = pc && deletable(node);
        break;
    case 924:
        enable = pc && node && node->m_nKind != mediashelf::kNodeSpecial;
        break;
    case pictora::ids::kUploadButton:
    case pictora::ids::kCmdUpload:
        enable = pc && CanUploadToHandset() && AllSelectedFilesExist();
        break;
    case pictora::ids::kDeleteButton:
    case pictora::ids::kCmdDeletePhoto:
        enable = pc && !rows.empty();
        break;
    case pictora::ids::kEditButton:
    case pictora::ids::kCmdEditMenu:
    case pictora::ids::kCmdSetThumbnail:
        enable = pc && oneThere;
        break;
    case pictora::ids::kRotateLeftButton:
    case pictora::ids::kRotateRightButton:
    case pictora::ids::kCmdRotateLeft:
    case pictora::ids::kCmdRotateRight:
        enable = pc && SelectedIsJpeg();
        break;
    case pictora::ids::kCmdSetCover:
        // Adds the PC side condition to the menu's rule, which in turn excludes special system
        // nodes.
        enable = pc && !m_bSearchMode && oneThere && !MenuItemGreyed(pictora::ids::kCmdMenuSetCover);
        break;
    case pictora::ids::kCmdCopyToFavorite:
        enable = pc && !FavoriteCopyGreyed();
        break;
    case 33043:
        enable = deletable(node);
        break;
    case pictora::ids::kCmdImport:
        enable = pc && !m_bSearchMode && takesImport(node);
        break;
    case pictora::ids::kCmdSideNewAlbum:
        enable = pc && context
            && (context->m_nKind == mediashelf::kNodeRoot
                || (context->m_nKind == mediashelf::kNodeFolder && !(context->m_dwFlags & mediashelf::kNodeSystem)));
        break;
    case pictora::ids::kCmdSideNewFolder:
        enable = pc && context && context->m_nKind == mediashelf::kNodeRoot;
        break;
    case pictora::ids::kCmdImportToNode:
        enable = pc && !m_bSearchMode && takesImport(context);
        break;
    case 33057:
        enable = pc && deletable(context);
        break;
    case 33058:
        enable = pc && context && (context->m_dwFlags & 0x2) && !(context->m_dwFlags & mediashelf::kNodeSystem);
        break;
    // A command without a case above ends up disabled, so a new one stays grey until it is given a
    // rule.
    default:
        enable = false;
        break;
    }
    cmdUI->Enable(enable ? TRUE : FALSE);
    return 0;
}

void CAlbumViewPhoto::OnAddAlbum()
{
    // The lock is held until the function returns, so the tree change made by the sent message
    // happens under it. If it cannot be had, the command does nothing.
    const auto lock = HoldSyncLock();
    if (lock)
        tellMainWindow(modmsg::WM_ADD_TREE_ITEM, mediashelf::kNodeAlbum, 0);
}

void CAlbumViewPhoto::OnAddFolder()
{
    const auto lock = HoldSyncLock();
    if (lock)
        tellMainWindow(modmsg::WM_ADD_TREE_ITEM, mediashelf::kNodeFolder, 0);
}

void CAlbumViewPhoto::OnDeleteNode()
{
    // A zero lParam names no node, in contrast to OnSideDeleteNode, which passes the one whose
    // menu was open.
    const auto lock = HoldSyncLock();
    if (lock)
        tellMainWindow(modmsg::WM_DELETE_TREE_ITEM, 0, 0);
}

// Works on the node noted by OnQueryCmdUIPhoto, not on the sidebar's selection. Where OnAddAlbum
// sends just a kind, the new node is made here and sent along.
void CAlbumViewPhoto::AddSideNode(int kind)
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    CFunItemInfo* parent = m_pContextNode;
    // Used once and forgotten, so a later command cannot act on an old node that may be gone by
    // then. A failed lock returns earlier and leaves the node noted.
    m_pContextNode = nullptr;
    if (!parent || !State().descriptor)
        return;
    if (CFunItemInfo* node = State().descriptor->NewFunItemInfo(parent, kind, nullptr, nullptr, nullptr, false))
        tellMainWindow(modmsg::WM_ADD_TREE_ITEM, 1, reinterpret_cast<LPARAM>(node));
}

void CAlbumViewPhoto::OnSideNewAlbum()
{
    AddSideNode(mediashelf::kNodeAlbum);
}

void CAlbumViewPhoto::OnSideNewFolder()
{
    AddSideNode(mediashelf::kNodeFolder);
}

void CAlbumViewPhoto::OnSideDeleteNode()
{
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    CFunItemInfo* node = m_pContextNode;
    m_pContextNode = nullptr;
    if (node)
        tellMainWindow(modmsg::WM_DELETE_TREE_ITEM, 0, reinterpret_cast<LPARAM>(node));
}

void CAlbumViewPhoto::OnRotateLeft()
{
    // Left is 270 and right is 90, so degrees count clockwise. The first number picks the
    // direction's own slot in m_lastRotate.
    m_rotations.push_back({0, 270.0f});
    RunRotations();
}

void CAlbumViewPhoto::OnRotateRight()
{
    m_rotations.push_back({1, 90.0f});
    RunRotations();
}

void CAlbumViewPhoto::RunRotations()
{
    // Turns of one direction come at least kRotateSpacingMs apart; a click
    // that comes sooner waits in the queue for the timer, in its turn.
    while (!m_rotations.empty()) {
        // Strictly first in, first out: a left turn that has to wait also holds back a right turn
        // behind it, so the turns happen in the order they were clicked.
        const PendingRotation next = m_rotations.front();
        // Unsigned subtraction stays right across the wrap of the tick: from 0xFFFFFF00 to
        // 0x00000100 it gives 512.
        const std::uint32_t since = tickNow() - m_lastRotate[next.side];
        if (since <= kRotateSpacingMs) {
            // One timer serves the whole queue. Further clicks during the wait just add to the
            // queue.
            if (!m_bRotateTimer) {
                m_bRotateTimer = true;
                // The extra 1 gets past the <= test: 400 ms after the last turn the wait is 1000 -
                // 400 + 1 = 601 ms, which makes 1001. Passing the view as context drops the call
                // if the view is destroyed first.
                QTimer::singleShot(std::chrono::milliseconds(kRotateSpacingMs - since + 1), this, [this] {
                    m_bRotateTimer = false;
                    RunRotations();
                });
            }
            return;
        }
        // Taken off the queue and time-stamped before the work. RotatePicture may open a message
        // box, during which another click can enter this method again; the same turn must not be
        // found there a second time.
        m_rotations.pop_front();
        m_lastRotate[next.side] = tickNow();
        RotatePicture(next.degrees);
    }
}

// The selection is read when the turn runs, not when it was clicked. A turn that waited does
// nothing if by then there is not exactly one JPEG selected.
void CAlbumViewPhoto::RotatePicture(float degrees)
{
    const auto rows = SelectedPhotoRows();
    if (rows.size() != 1 || !SelectedIsJpeg())
        return;
    const int row = rows.front();
    const std::u16string folder = m_photos.GetItemFileDir(row);
    const std::u16string name = m_photos.GetItemFileName(row);
    // The callback passes the picture's geotags on when the rotation moves it from one path to
    // another.
    const auto result = mediashelf::RotatePictureFile(folder, name, static_cast<int>(degrees),
        [this](const std::u16string& from, const std::u16string& to) { HandOverGeotags(State(), from, to); });
    if (result != mediashelf::RotateResult::Rotated) {
        askBox(compat::ui::loadString(3127), MB_OK | MB_ICONERROR);
        return;
    }
    // The name is unchanged, so the list needs no reload, just a new tile.
    RefreshThumbnails({name});
}

// One command for two lists, chosen by the view mode. In other modes it does nothing.
void CAlbumViewPhoto::OnDeleteFiles()
{
    if (m_nViewMode == kModeHandset) {
        OnDeleteSelected();
        return;
    }
    if (m_nViewMode == kModePhotos)
        DeleteSelectedFiles();
}

// Carries on past a file that cannot be removed, and reports after the list is up to date.
// Thumbnails and records go only after the file itself has been removed, so a failed delete leaves
// them in place.
void CAlbumViewPhoto::DeleteSelectedFiles()
{
    const auto rows = SelectedPhotoRows();
    if (rows.empty() || OnConfirmDelete(0, 0) == 0)
        return;
    CWaitCursor wait;
    std::vector<std::u16string> gone;
    std::vector<std::u16string> failed;
    for (int row : rows) {
        const std::u16string folder = m_photos.GetItemFileDir(row);
        const std::u16string name = m_photos.GetItemFileName(row);
        // The row's own file: a link entry goes, never the picture it names.
        const auto entry = ChildPath(ToPath(folder), name);
        std::error_code ec;
        // remove returns false without an error when the file was not there; this too counts as
        // failed. So does a name that ChildPath does not accept.
        if (!entry || !fs::remove(*entry, ec) || ec) {
            failed.push_back(name);
            continue;
        }
        // Thumbnails are kept in two sizes for the same picture, and both have to go.
        mediashelf::DeleteThumbnailFile(folder, name, kCell, kCell);
        mediashelf::DeleteThumbnailFile(folder, name, mediashelf::kSmallThumbnail, mediashelf::kSmallThumbnail);
        // The folder's last part is what identifies the owning node: ".../Holiday" looks for the
        // node whose directory is "Holiday". With no such node there are no records to remove.
        const std::u16string last = ToPath(folder).filename().u16string();
        if (CFunItemInfo* owner
            = State().descriptor ? mediashelf::FindNodeByDir(*State().descriptor->GetPCItemInfo(), last) : nullptr)
            mediashelf::DeletePhotoRecords(State().layout, *owner, name, State().imageFilter);
        gone.push_back(joinPath(folder, name));
    }
    // The rows follow the disk: the list is read again.
    if (!m_bSearchMode && m_pListNode) {
        LoadPhotoList(m_pListNode);
    } else {
        // Search results and held paths are lists in memory that are not read from disk again, so
        // removed files must be taken out by full path or they would come back as rows.
        std::erase_if(m_searchResults,
            [&](const std::u16string& p) { return std::find(gone.begin(), gone.end(), p) != gone.end(); });
        std::erase_if(
            m_paths, [&](const std::u16string& p) { return std::find(gone.begin(), gone.end(), p) != gone.end(); });
        LoadPhotoList(nullptr);
    }
    // Names just the first failure, so a large selection does not bring up a box for every file.
    if (!failed.empty())
        askBox(formatWithText(3127, failed.front()), MB_OK | MB_ICONERROR);
}

void CAlbumViewPhoto::OnEditPhoto()
{
    // Asks for the switch to edit mode by message; the picture itself is not passed.
    if (m_photos.GetItemCount() > 0 && !SelectedPhotoRows().empty())
        SendMessage(modmsg::WM_UPDATE_OP, 9, kModeEdit);
}

void CAlbumViewPhoto::OnSetAsThumbnail()
{
    const auto rows = SelectedPhotoRows();
    if (rows.empty())
        return;
    // With several rows selected the first one is used.
    const Source source = RowSource(rows.front());
    const std::u16string path = source.path();
    // The path is a local string. The receivers get its address during the sent message and must
    // copy it to keep it.
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessageToDescendants(modmsg::WM_SET_CONTACT_THUMB, 100, reinterpret_cast<LPARAM>(path.c_str()), TRUE);
}

// Makes a real copy of each selected picture in the favourites photo folder and a matching entry
// in the favourite node's data folder. A failed copy is reported and the loop goes on with the
// next picture.
void CAlbumViewPhoto::OnCopyToFavorite()
{
    AlbumState& g = State();
    if (!g.descriptor || FavoriteCopyGreyed())
        return;
    CFunItemInfo* favorite = mediashelf::FindNodeByDir(*g.descriptor->GetPCItemInfo(), kFavoriteDir);
    if (!favorite)
        return;
    const std::u16string favoriteData = mediashelf::GetNodeDataPath(g.layout, favorite);
    const std::u16string photoFolder = FavoritePhotoFolder();
    std::error_code ec;
    fs::create_directories(ToPath(photoFolder), ec);
    fs::create_directories(ToPath(favoriteData) / "ALBUM.DB", ec);
    // One time for the whole batch, so the pictures copied together share a date. tm counts years
    // from 1900 and months from 0: tm_year 124 and tm_mon 0 are stored as 2024 and 1.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Lives outside the loop: after one answer of replace all, the remaining pictures are no
    // longer asked about.
    bool replaceAll = false;
    for (int row : SelectedPhotoRows()) {
        const Source source = RowSource(row);
        // Target is the copy and entry is the link to it. Both have to be valid single names
        // within their folders, otherwise the picture is passed over.
        auto target = ChildPath(ToPath(photoFolder), source.name);
        auto entry = ChildPath(ToPath(favoriteData), source.name);
        if (!target || !entry)
            continue;
        // A copy there is asked about even when its entry is gone.
        const bool taken = fs::exists(*entry, ec)
            || (*target != ToPath(source.path()) && fs::exists(fs::symlink_status(*target, ec)));
        if (taken && !replaceAll) {
            CReplaceConfirmDlg ask(this);
            ask.m_strDstPath = FromPath(*target).c_str();
            ask.m_strSrcPath = source.path().c_str();
            ask.m_bAllButtons = 1;
            const auto answer = static_cast<int>(ask.DoModal());
            if (answer == CReplaceConfirmDlg::kSkip)
                continue;
            if (answer == CReplaceConfirmDlg::kReplaceAll)
                replaceAll = true;
            else if (answer == CReplaceConfirmDlg::kSave) {
                // The new name must be one name in the favourites folder.
                const std::u16string chosen
                    = ToPath(static_cast<const char16_t*>(ask.m_strResultPath)).filename().u16string();
                // Both paths change together, so the entry and its copy keep the same name.
                target = ChildPath(ToPath(photoFolder), chosen);
                entry = ChildPath(ToPath(favoriteData), chosen);
                if (!target || !entry)
                    continue;
            } else if (answer != CReplaceConfirmDlg::kReplace)
                break;
        }
        // Written beside and renamed, so a failed copy leaves the old one; a
        // link at the target is replaced, not followed.
        if (fs::is_symlink(*target, ec))
            fs::remove(*target, ec);
        compat::AtomicFile copy;
        if (!copy.open(*target) || !compat::copyFileInto(ToPath(source.path()), copy.fd()) || !copy.commit()) {
            askBox(formatWithText(3127, source.name), MB_OK | MB_ICONERROR);
            continue;
        }
        // Reached only after the commit, so no entry is written for a copy that was not finished.
        mediashelf::InvalidateThumbnails(FromPath(*entry));
        mediashelf::SetTargetFileInfo(FromPath(*entry), FromPath(*target));
        g.latest.Add(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, FromPath(*entry));
        mediashelf::SetPhotoRecord(*favorite, source.name, u"", u"", now);
    }
    // Saved once after the loop, also when a cancelled question ended it early, so the copies made
    // until then are kept in the list.
    g.latest.Save(LatestListFile(g));
}

// Shows the folder of the picture, not of its link entry. The file may be missing as long as the
// folder exists; if that is gone as well, the user gets a message with the full path.
void CAlbumViewPhoto::OnOpenFileFolder()
{
    const auto rows = SelectedPhotoRows();
    if (rows.size() != 1)
        return;
    const Source source = RowSource(rows.front());
    std::error_code ec;
    std::u16string target;
    if (source.exists)
        target = source.folder;
    else if (fs::is_directory(ToPath(source.folder), ec))
        target = source.folder;
    if (target.empty()) {
        askBox(formatWithText(pictora::ids::kStrFileMissing, source.path()), MB_OK | MB_ICONWARNING);
        return;
    }
    // The desktop's file manager shows the folder: the path goes as a URL,
    // never into a command line.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdU16String(target))))
        askBox(compat::ui::loadString(pictora::ids::kStrFolderFailed), MB_OK | MB_ICONERROR);
}

// Puts the pictures behind the rows on the clipboard, not the link entries, and leaves out missing
// ones.
void CAlbumViewPhoto::CopySelectedFiles()
{
    std::vector<std::u16string> paths;
    for (int row : SelectedPhotoRows()) {
        const Source source = RowSource(row);
        if (source.exists)
            paths.push_back(source.path());
    }
    mediashelf::CopyFilesToClipboard(paths);
}

void CAlbumViewPhoto::PasteFiles()
{
    // Pasting follows the same right as dropping, set by SetListRights. Search results belong to
    // no single album, so nothing is pasted into them.
    if (!m_pListNode || m_bSearchMode || !m_photos.IsDropEnabled())
        return;
    const std::vector<std::u16string> paths = mediashelf::FilesOnClipboard();
    const std::u16string folder = mediashelf::GetNodeDataPath(State().layout, m_pListNode);
    auto items = mediashelf::FilesToImport(paths, folder, State().imageFilter);
    if (items.empty())
        return;
    CWaitCursor wait;
    mediashelf::ImportRun run(std::move(items), {folder, {}}, {});
    run.Start();
    // Blocks until the import has finished; the results are collected after that.
    run.Wait();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    for (const auto& entry : run.TakeRegistered()) {
        State().latest.Add(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, entry);
        mediashelf::SetPhotoRecord(*m_pListNode, ToPath(entry).filename().u16string(), u"", u"", now);
    }
    State().latest.Save(LatestListFile(State()));
    // Reloaded before the failure box opens, so the new pictures already show behind it.
    LoadPhotoList(m_pListNode);
    // As a drop says it: a picture the album could not take is told of.
    if (const auto failed = run.TakeFailed(); !failed.empty())
        askBox(formatWithText(3127, failed.front()), MB_OK | MB_ICONERROR);
}

// Needs the transfer queue, a phone that is not restarting, a chosen picture kind and at least one
// row in the list. It says nothing about the selection, which callers test on their own.
bool CAlbumViewPhoto::CanUploadToHandset() const
{
    return g_pQueue && !g_bRestartPhone && currentKind() != 0 && m_photos.GetItemCount() > 0;
}

void CAlbumViewPhoto::OnUploadToHandset()
{
    // Under the lock: the phone's folders the upload reads stay while it runs.
    const auto lock = HoldSyncLock();
    if (!lock)
        return;
    // In edit mode the picture being edited is uploaded and the tile selection is ignored.
    if (m_nViewMode == kModeEdit) {
        UploadEditedPicture();
        return;
    }
    std::vector<std::u16string> paths;
    for (int row : SelectedPhotoRows()) {
        const Source source = RowSource(row);
        if (source.exists)
            paths.push_back(source.path());
    }
    if (!paths.empty())
        UploadFilesToHandset(paths);
}

namespace {

// The GIFs made of editor animations for one upload: they stay until the
// transfer has sent them (the engine reads a file sent as it is only then).
class AnimationGifs
{
public:
    AnimationGifs() = default;
    // Copying is ruled out because two objects would list the same files and the first destroyed
    // would delete them under the other.
    AnimationGifs(const AnimationGifs&) = delete;
    AnimationGifs& operator=(const AnimationGifs&) = delete;
    // Uses the error_code form of remove, as a file already gone is no problem and a destructor
    // must not throw.
    ~AnimationGifs()
    {
        std::error_code ec;
        for (const auto& file : m_files)
            fs::remove(file, ec);
    }

    // The animation of an ANF or XAN file as a GIF; empty when it has none.
    std::optional<fs::path> Convert(const fs::path& source)
    {
        std::error_code ec;
        const fs::path folder = fs::temp_directory_path(ec);
        if (ec)
            return std::nullopt;
        fs::path target;
        // Tries up to 100 random names until one is free. Eight hex digits are filled with zeros:
        // 0x1A2B gives "VXx00001A2B.gif", 15 characters, well within the buffer.
        for (int attempt = 0; attempt < 100 && target.empty(); ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "VXx%08X.gif", QRandomGenerator::global()->generate());
            if (!fs::exists(folder / name, ec))
                target = folder / name;
        }
        if (target.empty())
            return std::nullopt;
        // Noted before the conversion starts, so a partly written file is also removed at the end.
        m_files.push_back(target);
        // A success report alone is not enough: the file must really be there.
        if (!GIFFileFmAniDataFile(CxString(FromPath(source).c_str()), CxString(FromPath(target).c_str()))
            || !fs::exists(target, ec))
            return std::nullopt;
        return target;
    }

private:
    std::vector<fs::path> m_files;
};

// The comparison ignores case and includes the dot, so "Dance.ANF" counts too.
bool isEditorAnimation(const std::u16string& path)
{
    const std::u16string extension = ToPath(path).extension().u16string();
    return compat::compareNoCase(extension, u".anf") == 0 || compat::compareNoCase(extension, u".xan") == 0;
}

} // namespace

// Builds one request per path, asks once about pictures that would replace others on the phone,
// then runs what is left. Nothing is sent before the question is answered, so cancelling has no
// effect on the phone. The preview is used for ordinary pictures, not for animations.
void CAlbumViewPhoto::UploadFilesToHandset(const std::vector<std::u16string>& paths, const QImage* preview)
{
    const std::uint32_t kindId = currentKind();
    pictora::CPictureKind* kind = pictures().FindPictureKind(kindId);
    if (kindId == 0 || !kind || kind->m_Folders.empty())
        return;
    CWaitCursor wait;
    // The kind's upload folder (flags 2), else its first.
    int chosen = 0;
    // The first folder with flags 2 wins and is marked as not listed, since its contents are about
    // to change. If there is none, index 0 stays.
    for (std::size_t i = 0; i < kind->m_Folders.size(); ++i)
        if (kind->m_Folders[i]->m_dwFlags == 2) {
            chosen = static_cast<int>(i);
            kind->m_Folders[i]->m_bListed = false;
            break;
        }
    kind->m_nCurFolder = chosen;
    // Declared before the jobs and therefore destroyed after them, at the end of the function. The
    // temporary files last through RunUploads and are also removed on the early returns.
    AnimationGifs gifs;
    mediashelf::JobList jobs;
    std::vector<bool> replaces;
    int replacing = 0;
    for (const auto& path : paths) {
        bool replace = false;
        mediashelf::OwnedRecord record;
        if (isEditorAnimation(path)) {
            // The phone takes the animation as a GIF, named so.
            const auto gif = gifs.Convert(ToPath(path));
            // One animation that cannot be converted ends the whole upload; no request has been
            // sent at this point.
            if (!gif)
                return;
            // Named after the original, not after the random temporary file: "dance.anf" arrives
            // as "dance.gif".
            const std::u16string name = ToPath(path).stem().u16string() + u".gif";
            record = BuildUploadRequest(kindId, FromPath(*gif), nullptr, replace, name);
        } else {
            record = BuildUploadRequest(kindId, path, preview, replace);
        }
        if (!record)
            continue;
        jobs.push_back(std::move(record));
        // Grows in step with jobs, so the same index speaks of the same picture below. Skipped
        // requests add to neither.
        replaces.push_back(replace);
        replacing += replace ? 1 : 0;
    }
    if (replacing > 0) {
        std::u16string text = compat::ui::loadString(10611);
        const auto at = text.find(u"%d");
        if (at != std::u16string::npos)
            text.replace(at, 2, compat::utf8ToUtf16(std::to_string(replacing)));
        const int answer = askBox(text, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return;
        // No keeps the uploads that replace nothing. Of five jobs with the second and fifth
        // replacing, the first, third and fourth go on. Yes leaves the list whole.
        if (answer == IDNO) {
            mediashelf::JobList kept;
            for (std::size_t i = 0; i < jobs.size(); ++i)
                if (!replaces[i])
                    kept.push_back(std::move(jobs[i]));
            jobs = std::move(kept);
        }
    }
    ShowRemindMessage(ACTION_PHOTO, 0, 0, 0);
    RunUploads(jobs);
}

// Runs the import wizard for a node and registers what it took in. Given items, the wizard just
// processes them; with none it starts in its own mode, where the user picks the files. The return
// value is the wizard's count, and ImportDropped treats 0 as nothing imported.
int CAlbumViewPhoto::ImportIntoNode(CFunItemInfo& node, std::vector<mediashelf::ImportItem> items)
{
    AlbumState& g = State();
    mediashelf::ImportTarget target;
    target.linkFolder = mediashelf::GetNodeDataPath(g.layout, &node);
    // My Favorite and Wallpaper keep their own copies.
    if (node.m_dwFlags & 0x80) {
        // Without a copy folder the target keeps its default and just the link folder is set.
        if (auto copies = mediashelf::ImportCopyFolder(g.photoDir, node))
            target.copyFolder = *copies;
    }
    mediashelf::ImportWizardConfig config;
    config.pattern = g.imageFilter;
    config.browseDir = g.browseDir;
    mediashelf::ImportWizard wizard(config, target, widget());
    if (!items.empty()) {
        wizard.setMode(mediashelf::ImportWizard::kProcessOnly);
        wizard.setItems(std::move(items));
    }
    mediashelf::ImportChoosers choosers;
    // Turns the dialog's result into the wizard's answer. For a new name newName is filled in
    // first, since SaveAs is of use only together with it.
    choosers.replace = [this](const mediashelf::ReplaceQuestion& asked, std::u16string& newName) {
        CReplaceConfirmDlg ask(this);
        ask.m_strDstPath = asked.copyPath.c_str();
        ask.m_strSrcPath = asked.sourcePath.c_str();
        // The buttons that cover the remaining files appear only when more questions could follow.
        ask.m_bAllButtons = asked.moreFollow ? 1 : 0;
        switch (static_cast<int>(ask.DoModal())) {
        case CReplaceConfirmDlg::kReplace:
            return mediashelf::ReplaceAnswer::Yes;
        case CReplaceConfirmDlg::kReplaceAll:
            return mediashelf::ReplaceAnswer::YesToAll;
        case CReplaceConfirmDlg::kSkip:
            return mediashelf::ReplaceAnswer::No;
        case CReplaceConfirmDlg::kSave:
            // Reduced to its last part, so a typed path such as "/a/b.jpg" becomes "b.jpg" and
            // cannot lead out of the folder.
            newName = ToPath(static_cast<const char16_t*>(ask.m_strResultPath)).filename().u16string();
            return mediashelf::ReplaceAnswer::SaveAs;
        // Results not listed above, such as closing the dialog, count as cancel.
        default:
            return mediashelf::ReplaceAnswer::Cancel;
        }
    };
    wizard.setChoosers(std::move(choosers));
    const int handed = wizard.Run();
    // Remembered in the shared state, so the next import starts in the folder used last.
    g.browseDir = wizard.browseDir();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    for (const auto& link : wizard.Registered()) {
        g.latest.Add(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, link);
        mediashelf::SetPhotoRecord(node, ToPath(link).filename().u16string(), u"", u"", now);
    }
    g.latest.Save(LatestListFile(g));
    // Told after the latest list is saved, so the pictures that did arrive are already recorded
    // while the box is open.
    if (!wizard.Failed().empty())
        askBox(formatWithText(3127, wizard.Failed().front()), MB_OK | MB_ICONERROR);
    return handed;
}
