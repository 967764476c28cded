// The PC pane's side of moving files between the panes: the PC list's drag
// (its own type, the names through the document), and drops on the PC tree
// or list: PC files are copied into a tree folder, phone files downloaded
// into the folder dropped on. Anything else is refused.
#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/COleDataObject.h"
#include "dossola_ids.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/DragData.h"
#include "modules/Dossola/handset/MessageText.h"
#include "modules/Dossola/pc/CDossolaView.h"
#include "modules/Dossola/pc/PcFilesDrag.h"
#include "modules/Dossola/view/CHandSetView.h"
#include "modules/Dossola/view/HandsetMenus.h"
#include "modules/Dossola/view/PaneSkin.h"

#include <QDrag>
#include <QTreeWidget>

using namespace dossola;

namespace {

// Compared for equality with the whole dwPermission value in OnUpdateUpload, not tested as a bit.
constexpr UINT kPermissionReadOnly = 1;
// The phone's warning-mask bit that lets a refused type be sent anyway.
constexpr std::uint32_t kCrashWarningBit = 4;
constexpr std::uint32_t kFlagRefreshAfterUpload = 0x10000;

} // namespace

// Shared by PrepareDrag and OnUpload. Without a phone view or a selected phone folder the answer
// is no, while a phone that is not ready passes here and is left to the later checks.
bool CDossolaView::CheckUploadSelection()
{
    CDossolaDoc* doc = Document();
    if (!doc || !doc->m_pHandSetView)
        return false;
    HandsetPane& pane = doc->m_pHandSetView->Pane();
    if (!pane.IsHandsetReady())
        return true; // the later checks refuse
    const CHandSetFolder* folder = pane.m_pSelectedFolder;
    if (!folder)
        return false;
    // The value 0xFFFFFFFF stands for no limit. With a limit of 10, ten selected rows pass; twelve
    // bring up a message naming 10, lose their selection and are refused. A limit of 0 refuses any
    // selection.
    const std::uint32_t most = folder->obj.nMaxULMultiSelObj;
    if (most != 0xFFFFFFFFu && most < SelectedRows().size()) {
        ShowText(FormatString(dossola::ids::kMaxSelectionText, {int(most)}), MB_OK | MB_ICONEXCLAMATION,
            dossola::ids::kMaxSelectionText);
        for (int row : SelectedRows())
            m_wndFileList.SetItemState(row, 0, LVIS_SELECTED);
        return false;
    }
    return true;
}

// All refusals come before the first write to the document, so a drag that does not start leaves
// its selection, clip and active flags as they were.
bool CDossolaView::PrepareDrag()
{
    CDossolaDoc* doc = Document();
    if (!doc || m_bListEditing || m_strCurFolder.empty() || !CheckUploadSelection())
        return false;
    const std::vector<std::u16string> names = SelectedNames();
    if (names.empty())
        return false;
    // The drag's own data is built from the folder alone, so the names have to be in the document
    // before OnListBeginDrag creates it. The clip also records the source folder.
    doc->m_PCSelection = names;
    doc->SetPcClip(m_strCurFolder, names);
    doc->m_bPCActive = 1;
    doc->m_bHandsetActive = 0;
    return true;
}

LRESULT CDossolaView::OnListBeginDrag(WPARAM, LPARAM)
{
    if (!PrepareDrag())
        return 0;
    // Qt disposes of the QDrag itself once the drag is over, so it is not deleted here. The result
    // of exec is not looked at: even when a target reports a move, nothing is removed from the PC
    // folder at this point.
    auto* drag = new QDrag(this);
    drag->setMimeData(NewPcFilesMimeData(m_strCurFolder));
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    return 0;
}

// The point is in this view's coordinates. Null means that it lies outside the tree or over a
// blank part of it.
QTreeWidgetItem* CDossolaView::treeItemAt(POINT point) const
{
    QTreeWidget* tree = m_wndFolderTree.control();
    if (!tree || !m_wndFolderTree.widget())
        return nullptr;
    const QPoint at(point.x, point.y);
    QWidget* box = m_wndFolderTree.widget();
    if (!RectIn(this, box).contains(at))
        return nullptr;
    // itemAt expects viewport coordinates, so the point is mapped from the view first.
    return tree->itemAt(tree->viewport()->mapFrom(this, at));
}

// Keeps at most one tree item highlighted: the old item gets an empty brush back before the new
// one is coloured. Null just removes the highlight. Repeated calls for the same item, as happen
// while the mouse moves within a row, end at once.
void CDossolaView::setDropItem(QTreeWidgetItem* item)
{
    if (m_pDropItem == item)
        return;
    if (m_pDropItem)
        m_pDropItem->setBackground(0, QBrush());
    m_pDropItem = item;
    if (m_pDropItem)
        m_pDropItem->setBackground(0, QColor(0xCC, 0xE8, 0xFF));
}

// Accepts PC files and phone files alike. A tree item under the point wins and is highlighted;
// otherwise the list accepts if a folder is current. PC files over the list are also shown as a
// copy, although OnDrop then does nothing with them.
DROPEFFECT CDossolaView::OnDragOver(COleDataObject* data, DWORD, POINT point)
{
    if (!data || (!IsPcFilesDrag(*data) && !PhoneFilesOf(*data))) {
        setDropItem(nullptr);
        return DROPEFFECT_NONE;
    }
    if (QTreeWidgetItem* item = treeItemAt(point)) {
        setDropItem(item);
        return DROPEFFECT_COPY;
    }
    setDropItem(nullptr);
    QWidget* list = m_wndFileList.widget();
    if (list && RectIn(this, list).contains(QPoint(point.x, point.y)) && !m_strCurFolder.empty())
        return DROPEFFECT_COPY;
    return DROPEFFECT_NONE;
}

void CDossolaView::OnDragLeave()
{
    setDropItem(nullptr);
}

// Returns TRUE on every path, including the refused ones, so the result does not tell whether
// anything was copied.
BOOL CDossolaView::OnDrop(COleDataObject* data, DROPEFFECT effect, POINT point)
{
    // Running the drag-over test again sets m_pDropItem for the exact drop point. The item must be
    // read before setDropItem(nullptr) clears the member along with the highlight.
    const DROPEFFECT over = OnDragOver(data, 0, point);
    QTreeWidgetItem* item = m_pDropItem;
    setDropItem(nullptr);
    CDossolaDoc* doc = Document();
    if (!doc || over == DROPEFFECT_NONE || effect == DROPEFFECT_NONE)
        return TRUE;
    // Dereferencing data is allowed here because OnDragOver answers DROPEFFECT_NONE for a null
    // object, and that has already returned.
    const bool pcFiles = IsPcFilesDrag(*data);
    if (item) {
        // The item's key is its folder path. An item with an empty key names no folder, so the
        // drop ends there.
        std::u16string folder = m_wndFolderTree.ItemKey(reinterpret_cast<HTREEITEM>(item));
        if (folder.empty())
            return TRUE;
        // The paste folder needs a closing slash: "/home/music" becomes "/home/music/", while "/"
        // stays as it is.
        if (folder.back() != u'/')
            folder += u'/';
        if (pcFiles) {
            // Copied, never moved, whatever the drop's effect.
            doc->m_strPasteFolder = folder;
            doc->m_bPCActive = 1;
            // Sent rather than posted, so the command is handled before OnDrop returns; the paste
            // folder and the active flag must be set by then.
            SendMessage(WM_COMMAND, kCmdPasteDrop, 0);
            return TRUE;
        }
        // The download below goes to m_strCurFolder, not to the path worked out above, so the item
        // dropped on has to become the current one first.
        if (QTreeWidget* tree = m_wndFolderTree.control())
            tree->setCurrentItem(item);
    } else if (pcFiles) {
        return TRUE; // the list shows the folder the files came from
    }
    // Phone files: downloaded into the folder now current.
    doc->m_bHandsetActive = 0;
    // The document gets the target folder before the download starts. Afterwards the views are
    // told to read the PC folder again and this pane's list is refreshed.
    doc->m_strPCFolder = m_strCurFolder;
    if (doc->m_pHandSetView && !m_strCurFolder.empty())
        doc->m_pHandSetView->Pane().DownloadSelected();
    doc->UpdateAllViews(nullptr, CDossolaDoc::kHintReadPcFolder, nullptr);
    RefreshFileList();
    return TRUE;
}

// A selected tree item whose data is zero carries no folder of its own and stands for the root.
// The root folder is also the answer when nothing is selected; without a phone view the result is
// null.
const CHandSetFolder* CDossolaView::uploadTargetFolder() const
{
    CHandSetView* handset = handsetView();
    if (!handset)
        return nullptr;
    const HTREEITEM item = handset->m_wndTree.GetSelectedItem();
    const auto* chosen = reinterpret_cast<const CHandSetFolder*>(item ? handset->m_wndTree.GetItemData(item) : 0);
    return chosen ? chosen : handset->Pane().m_pRootFolder;
}

void CDossolaView::OnUpload()
{
    CDossolaDoc* doc = Document();
    CHandSetView* handset = handsetView();
    const std::vector<std::u16string> names = SelectedNames();
    if (!doc || !handset || names.empty() || !CheckUploadSelection())
        return;
    // Stored before CanUploadToHandset is asked, since that call is given the folder and the ready
    // state but not the names.
    doc->m_PCSelection = names;
    HandsetPane& pane = handset->Pane();
    // Files the phone folder does not take go only when the phone's
    // warning mask lets the user override (or says nothing).
    if (!doc->m_bUploadEnabled || !doc->CanUploadToHandset(uploadTargetFolder(), pane.IsHandsetReady())) {
        ShowString(names.size() == 1 ? dossola::ids::kNotAllowedText : dossola::ids::kSomeNotAllowedText,
            MB_OK | MB_ICONEXCLAMATION);
        // Accepted and Unknown go on to the upload. Any other answer gives it up and also drops
        // the selection, the cut marks and the clip flags.
        const HandsetPane::Override answer = HandsetPane::AskUploadAnyway(kCrashWarningBit);
        if (answer != HandsetPane::Override::Unknown && answer != HandsetPane::Override::Accepted) {
            m_wndFileList.SetItemState(-1, 0, LVIS_SELECTED);
            ClearCutMarks();
            doc->ClearClipFlags();
            return;
        }
    }
    // The upload works from the copy in names, so the rows can be deselected before it runs.
    for (int row : SelectedRows())
        m_wndFileList.SetItemState(row, 0, LVIS_SELECTED);
    // The pane's own checks refuse (or ask about) what the phone does not
    // take; a failed upload leaves the clipboard as it was.
    if (!pane.Upload(names))
        return;
    // Some phones list an uploaded file only when the folder is read again.
    if (!pane.m_bNoSuccessMsg && (g_cap.dwFmgrFlags & kFlagRefreshAfterUpload))
        handset->SendMessage(WM_COMMAND, kCmdRefresh, 0);
    // A set m_bNoSuccessMsg skips both the refresh above and the message for this one upload, then
    // is cleared so that the next upload reports again.
    if (pane.m_bNoSuccessMsg) {
        pane.m_bNoSuccessMsg = false;
    } else {
        std::u16string text = LoadText(dossola::ids::kUploadedText);
        // The file manager's after-update reminder says the phone must
        // restart: only for the folders whose changes need that.
        if (const std::u16string reminder = GetRemindMessage(ACTION_FILEMGR, ACTION_AFTER_UPDATE, 0);
            !reminder.empty() && HandsetPane::RestartsAfterUpdate(pane.m_pCurFolder))
            text += u"\n\n" + reminder;
        ShowText(text, MB_OK | MB_ICONINFORMATION, dossola::ids::kUploadedText);
    }
    doc->ClearClipFlags();
}

void CDossolaView::OnDownload()
{
    CDossolaDoc* doc = Document();
    CHandSetView* handset = handsetView();
    if (!doc || !handset || doc->m_strPCFolder.empty())
        return;
    // The pane's rows are brought up to date before they are counted; OnUpdateDownload keeps the
    // same order.
    handset->SyncSelection();
    if (handset->Pane().SelectedRows().empty())
        return;
    handset->OnDownload();
    doc->UpdateAllViews(nullptr, 2, nullptr);
}

// The document's flag gives the starting value, and the checks after it can turn the command off
// but not on.
void CDossolaView::OnUpdateUpload(CCmdUI* cmdUI)
{
    CDossolaDoc* doc = Document();
    CHandSetView* handset = handsetView();
    bool enable = false;
    if (doc && handset && !SelectedRows().empty()) {
        enable = doc->m_bUploadEnabled != 0;
        {
            HandsetPane& pane = handset->Pane();
            const CHandSetFolder* current = pane.m_pCurFolder;
            HTREEITEM item = handset->m_wndTree.GetSelectedItem();
            const auto* chosen
                = reinterpret_cast<const CHandSetFolder*>(item ? handset->m_wndTree.GetItemData(item) : 0);
            // A current folder that is read only, or is the root, disables the command. With no
            // current folder this test rests on the phone being ready.
            if (!pane.IsHandsetReady()
                || (current && (current->obj.dwPermission == kPermissionReadOnly || current == pane.m_pRootFolder)))
                enable = false;
            else if (item && !chosen) {
                // The selected tree item has no folder data, so the root is the target. The names
                // go into the document first because CanUploadToHandset is not passed them.
                doc->m_PCSelection = SelectedNames();
                enable = enable && doc->CanUploadToHandset(pane.m_pRootFolder, true);
            }
        }
    }
    cmdUI->Enable(enable);
}

void CDossolaView::OnUpdateDownload(CCmdUI* cmdUI)
{
    CDossolaDoc* doc = Document();
    CHandSetView* handset = handsetView();
    bool enable = false;
    if (doc && handset) {
        handset->SyncSelection();
        // Needs the document's flag, a selected phone row, a PC folder to write to and a ready
        // phone. The phone pane's own download button is set from the same result, so the two stay
        // in step.
        enable = doc->m_bDownloadEnabled > 0 && !handset->Pane().SelectedRows().empty() && !doc->m_strPCFolder.empty()
            && handset->Pane().IsHandsetReady();
        if (handset->m_btnDownload.widget())
            handset->m_btnDownload.EnableWindow(enable);
    }
    cmdUI->Enable(enable);
}

LRESULT CDossolaView::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    UpdateOwnControls(
        this, {{m_btnUpload.widget(), dossola::ids::kUpload}, {m_btnDownload.widget(), dossola::ids::kDownload}});
    return 0;
}
