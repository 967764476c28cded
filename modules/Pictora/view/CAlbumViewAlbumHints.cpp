// What the album view tells about itself: the selection's text in the host's
// status bar, the tool tips of its lists, and which commands the album
// library allows. The selection handling that feeds them lives here too.
#include "modules/Pictora/view/CAlbumViewAlbum.h"

#include "compat/trellis/CxToolTip.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "compat/win/TextCodec.h"
#include "modules/MediaShelf/crop/CropView.h"
#include "modules/MediaShelf/view/NodeGrid.h"
#include "modules/Pictora/AlbumState.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/store/SafeNames.h"
#include "pictora_ids.h"
#include "sdk/CxString.h"
#include "sdk/ModuleMessages.h"

#include <QAbstractItemView>
#include <QToolTip>
#include <QTreeWidget>

#include <filesystem>

namespace fs = std::filesystem;
using namespace pictora;

namespace {

// downloads: the module's "Downloads from Handset" node.
bool deletableNode(const CFunItemInfo* node, const CFunItemInfo* downloads)
{
    // A direct child of the downloads node qualifies whatever its flags or children. Any other
    // node qualifies when it is not a system node and has no children of its own. The parent is
    // tested for null first, so a top-level node cannot match a downloads pointer that is null
    // too.
    return node
        && ((node->m_pParent && node->m_pParent == downloads)
            || (!(node->m_dwFlags & mediashelf::kNodeSystem) && node->m_Children.GetCount() == 0));
}

bool takesAlbums(const CFunItemInfo* node)
{
    // The root takes albums even when it carries the system flag; a folder does not.
    return node
        && (node->m_nKind == mediashelf::kNodeRoot
            || (node->m_nKind == mediashelf::kNodeFolder && !(node->m_dwFlags & mediashelf::kNodeSystem)));
}

bool takesImport(const CFunItemInfo* node)
{
    // Bit 0x10 is asked of an album only; the root passes without it, and a folder node fails here
    // although takesAlbums may accept it.
    return node
        && (node->m_nKind == mediashelf::kNodeRoot
            || (node->m_nKind == mediashelf::kNodeAlbum && (node->m_dwFlags & 0x10)));
}

} // namespace

// Sorts the selection messages by the list that sent them. For the strip its own handler runs
// first, so the status text is made from the state that handler leaves behind. An unknown list id
// is ignored, and the answer is 0 in every case.
LRESULT CAlbumViewAlbum::OnListSelChangedMsg(WPARAM list, LPARAM)
{
    switch (static_cast<UINT>(list)) {
    case pictora::ids::kGrid:
        // Outside library mode a selection change in the grid leaves the strip and m_nGridSel
        // alone.
        if (m_nViewMode == kModeLibrary)
            OnAlbumSelChanged();
        break;
    case kStrip:
        OnStripSelChanged();
        OnFileSelChanged(kStrip);
        break;
    case pictora::ids::kPhotoList:
    case pictora::ids::kHandsetList:
        OnFileSelChanged(static_cast<UINT>(list));
        break;
    default:
        break;
    }
    return 0;
}

// Acts on exactly one selected tile. With none or several selected it returns early, so m_nGridSel
// and the strip keep what they had.
void CAlbumViewAlbum::OnAlbumSelChanged()
{
    std::vector<int> rows;
    // GetNextItem looks after the index it is given, so -1 starts at the first row, and a negative
    // result ends the loop.
    for (int i = m_grid.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_grid.GetNextItem(i, LVNI_SELECTED))
        rows.push_back(i);
    if (rows.size() != 1)
        return;
    m_nGridSel = rows.front();
    // The strip shows the photos of the tile chosen.
    CFunItemInfo* node = TileNode(m_nGridSel);
    // A strip that already shows this node is not filled again.
    if (node && node != strip().node())
        FillEditStrip(node);
}

// Turns a list's selection into status text. Exactly one selected row gives its name; none or
// several send an empty text, which clears what the last selection left. Ids other than the strip,
// photo list and handset list are ignored.
void CAlbumViewAlbum::OnFileSelChanged(UINT listId)
{
    const CxFileListCtrl* list = listId == kStrip ? &strip().list()
        : listId == pictora::ids::kPhotoList      ? &photoList()
        : listId == pictora::ids::kHandsetList    ? &handsetList()
                                                  : nullptr;
    if (!list)
        return;
    std::vector<int> rows;
    for (int i = list->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list->GetNextItem(i, LVNI_SELECTED))
        rows.push_back(i);
    if (rows.size() != 1) {
        SetStatusText(listId, {});
        return;
    }
    // The handset list has its name in the text of column 0, while the two PC lists give it
    // through GetItemFileName.
    const std::u16string name = listId == pictora::ids::kHandsetList
        ? std::u16string(list->GetItemText(rows.front(), 0))
        : list->GetItemFileName(rows.front());
    QSize picture;
    // The size is filled in only for the strip in edit mode. Otherwise picture stays a default
    // QSize, which counts as empty, and SetStatusText then adds no dimensions.
    if (listId == kStrip && m_nViewMode == kModeEdit && cropView())
        picture = cropView()->picture().size();
    SetStatusText(listId, name, picture);
}

// The base class turns the picture first; then the status text is made again, because a quarter
// turn swaps the width and height it shows.
void CAlbumViewAlbum::RotatePicture(float degrees)
{
    CAlbumViewEdit::RotatePicture(degrees);
    if (m_nViewMode == kModeEdit)
        OnFileSelChanged(kStrip);
}

// Sends text to the host's status bar if three things hold: there is a main window and a
// descriptor, the host has this module active, and listId is the list the current mode shows.
// Otherwise the call does nothing.
void CAlbumViewAlbum::SetStatusText(UINT listId, const std::u16string& text, QSize picture)
{
    CWnd* main = AfxGetMainWnd();
    if (!main || !State().descriptor)
        return;
    // Only while the host shows this module.
    const auto active = reinterpret_cast<CFunDLLInfo*>(main->SendMessage(modmsg::WM_SET_ACTIVE_DLLINFO, 0, 0));
    // Both sides are compared as CFunDLLInfo pointers, since a pointer to a derived class may hold
    // another address than its base part.
    if (active != static_cast<CFunDLLInfo*>(State().descriptor))
        return;
    // Library and edit mode speak for the strip, photos mode for the photo list, and the remaining
    // mode for the handset list. A selection change in a hidden list therefore cannot overwrite
    // the text of the visible one.
    const UINT shown = m_nViewMode == kModeLibrary || m_nViewMode == kModeEdit ? kStrip
        : m_nViewMode == kModePhotos                                           ? pictora::ids::kPhotoList
                                                                               : pictora::ids::kHandsetList;
    if (listId != shown)
        return;
    std::u16string status = text;
    // In edit mode "a.jpg" with a 640 by 480 picture becomes "a.jpg (640x480)". An empty text
    // stays empty, so clearing the bar leaves no stray size.
    if (m_nViewMode == kModeEdit && !text.empty() && !picture.isEmpty())
        status += u" (" + compat::utf8ToUtf16(std::to_string(picture.width())) + u"x"
            + compat::utf8ToUtf16(std::to_string(picture.height())) + u")";
    // The string is handed over with the posted message, so nothing here may use it afterwards.
    compat::postOwned(main->m_hWnd, modmsg::WM_SET_STATUS_TEXT, 0, std::make_unique<CxString>(status.c_str()));
}

// Opens the strip's photo in the edit view. It needs exactly one selected row whose file exists;
// otherwise the mode stays as it is.
void CAlbumViewAlbum::EditStripPhoto()
{
    const auto rows = strip().SelectedRows();
    if (rows.size() != 1 || !ListRowFile(strip().list(), rows.front()).exists)
        return;
    // The row is remembered before the mode changes, because the selection is set again from it
    // afterwards.
    const int row = rows.front();
    // Sent, not posted: the change to edit mode is handled before the row is chosen again below.
    SendMessage(modmsg::WM_UPDATE_OP, 9, kModeEdit);
    // Chosen again, so the edit view and the status bar take it up.
    strip().list().SetCurUnSel(row);
    strip().list().SetCurSel(row);
}

// In edit and handset mode the command does nothing.
void CAlbumViewAlbum::OnEditCommand()
{
    if (m_nViewMode == kModeLibrary)
        EditStripPhoto();
    else if (m_nViewMode == kModePhotos)
        OnEditPhoto();
}

// Gives the tip of one row, or an empty string for no tip. A photo gets one when its source file
// is missing, a phone folder shows its name and path, and a phone picture gets one when it has no
// copy on the PC. A row outside the list, such as -1, gives no tip.
std::u16string CAlbumViewAlbum::ToolTipText(UINT listId, int row) const
{
    auto* self = const_cast<CAlbumViewAlbum*>(this);
    if (listId == pictora::ids::kPhotoList) {
        if (row < 0 || row >= self->photoList().GetItemCount())
            return {};
        const Source source = RowSource(row);
        if (source.exists)
            return {};
        return mediashelf::MissingSourceTipText(compat::ui::loadString(pictora::ids::kStrSourceMissing),
            compat::ui::loadString(pictora::ids::kStrSourceWhere), source.folder);
    }
    if (listId != pictora::ids::kHandsetList)
        return {};
    CxFileListCtrl& list = self->handsetList();
    if (row < 0 || row >= list.GetItemCount())
        return {};
    CPictureKind* kind = self->pictures().FindPictureKind(currentKind());
    if (showsFolders()) {
        const auto* node = reinterpret_cast<const CFunItemInfo*>(list.GetItemData(row));
        if (!node)
            return {};
        // An empty directory gives an empty key, and the tip's path is then just "/".
        std::u16string key = node->m_strDir.IsEmpty() ? std::u16string() : static_cast<const char16_t*>(node->m_strDir);
        std::u16string title = static_cast<const char16_t*>(node->m_strName);
        // The phone's own folder name replaces the node's name when a folder of the kind has the
        // same key; without a match the node's name stays.
        if (kind)
            for (const auto& folder : kind->m_Folders)
                if (folder->m_strKey == key)
                    title = folder->m_strPhoneName;
        // The key is turned into a path for display, after the folder search that needs it
        // unchanged: "a_b" is shown as "/a/b".
        for (auto& c : key)
            if (c == u'_')
                c = u'/';
        return mediashelf::ListTipText(title, u"/" + key);
    }
    const CPictureFolder* folder = kind ? kind->CurrentFolder() : nullptr;
    // In this mode the item data is an index into m_Rows, not a node pointer as in the folder list
    // above.
    const auto index = static_cast<std::size_t>(list.GetItemData(row));
    if (!folder || index >= folder->m_Rows.size())
        return {};
    // On the PC already: the copy a download made is there.
    const auto copies = ChildPath(ToPath(State().photoDir), folder->m_strKey);
    // A key or name that ChildPath refuses gives no path, and the picture then counts as not
    // downloaded.
    const auto copy = copies ? ChildPath(*copies, folder->m_Rows[index].name) : std::nullopt;
    std::error_code ec;
    if (copy && fs::is_regular_file(*copy, ec))
        return {};
    return mediashelf::ListTipText(compat::ui::loadString(pictora::ids::kStrNotDownloaded),
        compat::ui::loadString(pictora::ids::kStrNotDownloadedHint));
}

// Handles a tool tip event if it came to the viewport of the visible photo or handset list. It
// returns false for any other receiver, and true for these lists even when there is no text and
// the tip is hidden.
bool CAlbumViewAlbum::OnViewToolTip(QWidget* receiver, QPoint at, QPoint global)
{
    UINT listId = 0;
    QAbstractItemView* rows = nullptr;
    for (auto [id, list] : {std::pair<UINT, CxListCtrl*>{pictora::ids::kPhotoList, &photoList()},
             {pictora::ids::kHandsetList, &handsetList()}}) {
        // The item view is asked for only when the list already has its widget.
        QAbstractItemView* view = list->widget() ? list->itemView() : nullptr;
        if (view && view->isVisible() && receiver == view->viewport()) {
            listId = id;
            rows = view;
        }
    }
    if (!rows)
        return false;
    const QModelIndex index = rows->indexAt(at);
    // A point beside all rows gives -1, for which ToolTipText returns nothing, so a tip still open
    // from another row is hidden.
    const std::u16string text = ToolTipText(listId, index.isValid() ? index.row() : -1);
    if (text.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(global, CxToolTip::RichText(text), receiver);
    return true;
}

// Library and edit mode answer through their own tables below; the other modes are left to
// OnQueryCmdUIPhoto. A null param is ignored.
LRESULT CAlbumViewAlbum::OnQueryCmdUIAlbum(WPARAM id, LPARAM param)
{
    auto* cmdUI = reinterpret_cast<CCmdUI*>(param);
    if (!cmdUI)
        return 0;
    if (m_nViewMode != kModeLibrary && m_nViewMode != kModeEdit)
        return OnQueryCmdUIPhoto(id, param);
    const bool enable = m_nViewMode == kModeLibrary ? LibraryCommandEnabled(static_cast<UINT>(id))
                                                    : EditCommandEnabled(static_cast<UINT>(id));
    cmdUI->Enable(enable ? TRUE : FALSE);
    return 0;
}

// Tells which commands edit mode allows. An id not named here is refused, and the sidebar's
// commands get the library's answer, so both modes treat the tree alike.
bool CAlbumViewAlbum::EditCommandEnabled(UINT id)
{
    const bool pc = PcSide();
    const auto rows = strip().SelectedRows();
    const bool one = rows.size() == 1;
    const bool picture = cropView() && !cropView()->picture().isNull();
    switch (id) {
    case 1205:
    case kCmdDone:
        return true;
    case pictora::ids::kUploadButton:
    case pictora::ids::kCmdUpload:
        return pc && CanUploadToHandset() && one;
    case pictora::ids::kRotateLeftButton:
    case pictora::ids::kRotateRightButton: {
        // Turning needs the PC side, one strip row, a loaded picture and no crop under way.
        if (!pc || !one || !picture || cropView()->cropMode())
            return false;
        // Only A to Z are lowered, which is enough for the comparison: "IMG.JPG" gives ".jpg" and
        // passes, while ".png" is refused.
        std::u16string ext = ToPath(strip().list().GetItemFileName(rows.front())).extension().u16string();
        for (auto& c : ext)
            c = static_cast<char16_t>(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c);
        return ext == u".jpg" || ext == u".jpeg";
    }
    case kCmdCrop:
        return pc && picture;
    case kCmdReset:
        return pc && picture && cropView()->cropMode();
    case 919:
    case 33043:
    case 33054:
    case 33055:
    case pictora::ids::kCmdImport:
    case pictora::ids::kCmdImportToNode:
    case 33057:
    case 33058:
        // The sidebar's commands are the library's.
        return LibraryCommandEnabled(id);
    default:
        return false;
    }
}

// Tells which commands library mode allows for the current node, or for the context node in the
// case of the sidebar menu. Asking is not free of effects: a query for an id from 33054 to 33058
// also stores the popup's node in m_pContextNode.
bool CAlbumViewAlbum::LibraryCommandEnabled(UINT id)
{
    const bool pc = PcSide();
    const CFunItemInfo* node = CurrentNode();
    // The sidebar's menu commands act on the node whose menu is open.
    if (id >= 33054 && id <= 33058 && State().descriptor)
        m_pContextNode = State().descriptor->GetPopupItemInfo();
    // For ids outside that range this is still the node of the last popup asked about, and it may
    // be null; the cases below and their helpers check for that.
    const CFunItemInfo* context = m_pContextNode;
    switch (id) {
    case 919:
        return pc && deletableNode(node, State().downloadsNode);
    case 920:
    case 33032:
        return pc && takesAlbums(node);
    case 924:
        return pc;
    case 33033:
        return pc && node && node->m_nKind == mediashelf::kNodeRoot;
    // Import into the current node is off during a search, as is import into the context node
    // below.
    case pictora::ids::kCmdImport:
        return pc && !m_bSearchMode && takesImport(node);
    case pictora::ids::kCmdEditMenu:
        return pc && strip().SelectedRows().size() == 1;
    case 33043:
        return pc && deletableNode(node, State().downloadsNode);
    case 33054:
        return pc && takesAlbums(context);
    case 33055:
        return pc && context && context->m_nKind == mediashelf::kNodeRoot;
    case pictora::ids::kCmdImportToNode:
        return pc && !m_bSearchMode && takesImport(context);
    case 33057:
        return pc && deletableNode(context, State().downloadsNode);
    case 33058:
        // The node needs bit 0x2 and must not be a system node; its kind does not matter here.
        return pc && context && (context->m_dwFlags & 0x2) && !(context->m_dwFlags & mediashelf::kNodeSystem);
    default:
        // The rest (the photo commands, the list and grid buttons) wait for
        // a photo list or an edit.
        return false;
    }
}
