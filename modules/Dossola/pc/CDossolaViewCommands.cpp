// The PC pane's file commands: new folder, rename and delete of folders
// and files, copy, cut and paste through the document's clipboard, refresh
// and open. Names the user types must name one entry of one folder.
#include "compat/commonry/Commonry.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/ControlNotifier.h"
#include "compat/ui/CursorService.h"
#include "compat/ui/OpenService.h"
#include "dossola_ids.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/handset/FileTypes.h"
#include "modules/Dossola/handset/MessageText.h"
#include "modules/Dossola/pc/CDossolaView.h"
#include "modules/Dossola/pc/PcFileOps.h"
#include "modules/Dossola/view/CChildFrame.h"
#include "modules/Dossola/view/CHandSetView.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <utility>

using namespace dossola;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileNameLimit = 255;

std::u16string withoutSlash(std::u16string path)
{
    if (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    return path;
}

} // namespace

QTreeWidgetItem* CDossolaView::currentTreeItem() const
{
    QTreeWidget* tree = m_wndFolderTree.control();
    return tree ? tree->currentItem() : nullptr;
}

std::vector<int> CDossolaView::SelectedRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < m_wndFileList.GetItemCount(); ++i)
        if (m_wndFileList.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED)
            rows.push_back(i);
    return rows;
}

std::vector<std::u16string> CDossolaView::SelectedNames() const
{
    std::vector<std::u16string> names;
    for (int row : SelectedRows())
        if (const auto* file = reinterpret_cast<const CPCFile*>(m_wndFileList.GetItemData(row)))
            names.push_back(file->name);
    return names;
}

void CDossolaView::clearClip()
{
    if (CDossolaDoc* doc = Document())
        doc->ClearClipFlags();
}

QLineEdit* CDossolaView::openLabelEditor() const
{
    QTreeWidget* view = m_bTreeEditing == 1 ? m_wndFolderTree.control()
        : m_bListEditing == 1               ? m_wndFileList.control()
                                            : nullptr;
    if (!view)
        return nullptr;
    for (QLineEdit* edit : view->viewport()->findChildren<QLineEdit*>())
        if (!edit->isHidden())
            return edit;
    return nullptr;
}

void CDossolaView::whenTreeLoaded(std::function<void()> then)
{
    // The tree reads folders on a worker: what was asked for shows once its
    // load is in.
    auto* timer = new QTimer(this);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, tries, then = std::move(then)] {
        if (m_wndFolderTree.IsLoading() && ++*tries < 500)
            return;
        timer->stop();
        timer->deleteLater();
        then();
    });
    timer->start(10);
}

void CDossolaView::selectChildWhenLoaded(QTreeWidgetItem* parent, const std::u16string& name, bool edit)
{
    // The parent may go meanwhile (the tree read again from its root): it
    // is held by its index, which then turns invalid.
    QTreeWidget* control = m_wndFolderTree.control();
    const QPersistentModelIndex parentIndex(parent && control ? control->indexFromItem(parent) : QModelIndex());
    whenTreeLoaded([this, topLevel = parent == nullptr, parentIndex, name, edit] {
        QTreeWidget* tree = m_wndFolderTree.control();
        if (!tree || (!topLevel && !parentIndex.isValid()))
            return;
        QTreeWidgetItem* parent = topLevel ? nullptr : tree->itemFromIndex(parentIndex);
        QTreeWidgetItem* found = nullptr;
        const QString text = QString::fromStdU16String(name);
        const int count = parent ? parent->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count && !found; ++i) {
            QTreeWidgetItem* child = parent ? parent->child(i) : tree->topLevelItem(i);
            if (child->text(0) == text)
                found = child;
        }
        if (found)
            tree->setCurrentItem(found);
        if (edit)
            OnRenameFolder();
    });
}

void CDossolaView::refreshChildren(QTreeWidgetItem* item)
{
    if (item)
        item->setExpanded(true);
    m_wndFolderTree.RefreshItem(item ? reinterpret_cast<HTREEITEM>(item) : TVI_ROOT);
}

void CDossolaView::OnNewFolder()
{
    clearClip();
    QTreeWidgetItem* item = currentTreeItem();
    if (m_strCurFolder.empty() || !item)
        return;
    const std::u16string name = MakeNewPcFolder(m_strCurFolder, LoadText(dossola::ids::kNewFolderName));
    if (name.empty()) {
        ShowString(dossola::ids::kNewFolderFailed, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    refreshChildren(item);
    selectChildWhenLoaded(item, name, true);
}

void CDossolaView::OnRenameFolder()
{
    clearClip();
    QTreeWidgetItem* item = currentTreeItem();
    // The top level is the user's places (home, the XDG folders, volumes).
    if (m_strCurFolder.empty() || !item || !item->parent())
        return;
    m_bTreeEditing = 1;
    m_pEditItem = item;
    m_strOldName = item->text(0).toStdU16String();
    compat::ui::editItemLabel(m_wndFolderTree.control(), item, item->text(0), false);
}

void CDossolaView::OnTreeEndLabelEdit(NMHDR* header, LRESULT* result)
{
    *result = 0; // the tree never takes the text: it is read again instead
    const auto* info = reinterpret_cast<const NMTVDISPINFO*>(header);
    if (!info->item.pszText) {
        m_bTreeEditing = 0;
        m_strOldName.clear();
        return;
    }
    CommitFolderRename(info->item.pszText);
}

bool CDossolaView::CommitFolderRename(const std::u16string& typed)
{
    const auto done = [this](bool renamed) {
        m_bTreeEditing = 0;
        m_strOldName.clear();
        return renamed;
    };
    if (m_strCurFolder.empty() || m_bTreeEditing != 1)
        return done(false);
    m_bTreeEditing = 0;
    QTreeWidgetItem* item = currentTreeItem();
    if (!item || item != m_pEditItem)
        return done(false);
    const std::u16string name = TrimBlanks(typed);
    const fs::path current(withoutSlash(m_strCurFolder));
    const fs::path renamed = current.parent_path() / fs::path(name);
    if (name.empty() || renamed == current)
        return done(false);
    if (!IsValidPcName(name)) {
        item->setText(0, QString::fromStdU16String(m_strOldName));
        ShowString(dossola::ids::kInvalidChars, MB_OK | MB_ICONEXCLAMATION);
        return done(false);
    }
    if (!RenamePcEntry(current.u16string(), renamed.u16string())) {
        ShowString(dossola::ids::kFolderRenameInvalid, MB_OK | MB_ICONEXCLAMATION);
        return done(false);
    }
    QTreeWidgetItem* parent = item->parent();
    if (QTreeWidget* tree = m_wndFolderTree.control())
        tree->setCurrentItem(parent);
    refreshChildren(parent);
    selectChildWhenLoaded(parent, name, false);
    return done(true);
}

void CDossolaView::OnDeleteFolder()
{
    clearClip();
    QTreeWidgetItem* item = currentTreeItem();
    if (m_strCurFolder.empty() || !item || !item->parent())
        return;
    const std::u16string folder = m_strCurFolder;
    if (ShowText(LoadText(dossola::ids::kDeleteFolderQuestion) + withoutSlash(folder), MB_OKCANCEL | MB_ICONQUESTION,
            dossola::ids::kDeleteFolderQuestion)
        != IDOK)
        return;
    std::u16string failed;
    switch (DeletePcFolder(folder, failed)) {
    // The tree is read again: what kept the folder may not have shown yet.
    case PcFolderDelete::FileFailed:
        ShowText(LoadText(dossola::ids::kDeleteFileFailed) + u"\n" + failed, MB_OK | MB_ICONEXCLAMATION,
            dossola::ids::kDeleteFileFailed);
        RefreshFolderTree();
        break;
    case PcFolderDelete::FolderKept:
        RefreshFileList();
        ShowString(dossola::ids::kFolderNotEmpty, MB_OK | MB_ICONEXCLAMATION);
        RefreshFolderTree();
        break;
    case PcFolderDelete::Deleted: {
        QTreeWidgetItem* parent = item->parent();
        if (QTreeWidget* tree = m_wndFolderTree.control())
            tree->setCurrentItem(parent);
        refreshChildren(parent);
        break;
    }
    }
}

void CDossolaView::DeleteSelectedFiles()
{
    CWaitCursor wait;
    clearClip();
    const std::vector<std::u16string> names = SelectedNames();
    if (names.empty() || m_strCurFolder.empty())
        return;
    CDossolaDoc* doc = Document();
    if (doc && doc->m_bSkipPCDeleteAsk) {
        doc->m_bSkipPCDeleteAsk = 0;
    } else if (ShowString(dossola::ids::kDeleteFilesAsk, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    for (const std::u16string& name : names) {
        const std::u16string path = m_strCurFolder + name;
        // Names read from the disk may hold what a typed name may not (a
        // colon, a question mark): they only have to stay in the folder.
        if (!IsOneComponent(name) || !DeletePcFile(path))
            ShowText(LoadText(dossola::ids::kDeleteFileFailed) + u"\n" + path, MB_OK | MB_ICONEXCLAMATION,
                dossola::ids::kDeleteFileFailed);
    }
    RefreshFileList();
}

void CDossolaView::OnRenameFile()
{
    clearClip();
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1)
        return;
    const auto* file = reinterpret_cast<const CPCFile*>(m_wndFileList.GetItemData(rows.front()));
    if (!file)
        return;
    m_bListEditing = 1;
    m_strOldName = file->name;
    m_wndFileList.EditLabel(rows.front());
    if (QLineEdit* edit = openLabelEditor())
        edit->setMaxLength(int(kFileNameLimit));
}

void CDossolaView::OnListEndLabelEdit(NMHDR* header, LRESULT* result)
{
    *result = 1;
    const auto* info = reinterpret_cast<const NMLVDISPINFO*>(header);
    if (!info->item.pszText) {
        m_bListEditing = 0;
        m_strOldName.clear();
        return;
    }
    CommitFileRename(info->item.iItem, info->item.pszText);
}

bool CDossolaView::CommitFileRename(int row, const std::u16string& name)
{
    const auto done = [this](bool renamed) {
        m_strOldName.clear();
        return renamed;
    };
    if (m_strCurFolder.empty() || m_bListEditing != 1)
        return done(false);
    m_bListEditing = 0;
    auto* file = reinterpret_cast<CPCFile*>(m_wndFileList.GetItemData(row));
    if (!file || name == m_strOldName)
        return done(false);
    const bool ok = IsValidPcName(name) && name.size() <= kFileNameLimit
        && RenamePcEntry(m_strCurFolder + m_strOldName, m_strCurFolder + name);
    if (!ok) {
        m_wndFileList.SetItemText(row, 0, m_strOldName.c_str());
        ShowString(dossola::ids::kFileRenameFailed, MB_OK | MB_ICONEXCLAMATION);
        return done(false);
    }
    file->name = name;
    file->typeText = PcTypeText(name);
    m_wndFileList.SetItemText(row, 0, name.c_str());
    // A new extension brings its type's picture.
    m_wndFileList.SetItem(row, 0, LVIF_IMAGE, nullptr, m_fileTypes.ImageOf(name), 0, 0, 0);
    return done(true);
}

void CDossolaView::OnCopy()
{
    // While a name is edited, copy is the edit box's.
    if (QLineEdit* edit = openLabelEditor()) {
        edit->copy();
        return;
    }
    ClearCutMarks();
    if (CDossolaDoc* doc = Document(); doc && !m_strCurFolder.empty()) {
        doc->SetPcClip(m_strCurFolder, SelectedNames());
        doc->SetClipCopy();
    }
}

void CDossolaView::OnCut()
{
    ClearCutMarks();
    CDossolaDoc* doc = Document();
    if (!doc || m_strCurFolder.empty())
        return;
    for (int row : SelectedRows())
        if (auto* file = reinterpret_cast<CPCFile*>(m_wndFileList.GetItemData(row)))
            file->cut = true;
    if (QTreeWidget* list = m_wndFileList.control())
        list->viewport()->update();
    doc->SetPcClip(m_strCurFolder, SelectedNames());
    doc->SetClipCut();
}

void CDossolaView::ClearCutMarks()
{
    bool cleared = false;
    for (const auto& row : m_rows)
        cleared = std::exchange(row->cut, false) || cleared;
    if (QTreeWidget* list = m_wndFileList.control(); list && cleared)
        list->viewport()->update();
}

void CDossolaView::OnPaste()
{
    if (QLineEdit* edit = openLabelEditor()) {
        edit->paste();
        return;
    }
    CDossolaDoc* doc = Document();
    if (!doc || m_strCurFolder.empty() || !doc->m_bClipValid)
        return;
    CWaitCursor wait;
    const bool cut = doc->m_bClipCut != 0;
    if (!doc->m_ClipNames.empty()) {
        doc->m_bPCActive = 1;
        doc->m_strPasteFolder = m_strCurFolder;
        if (doc->m_bClipCopy)
            doc->CopyClipFiles();
        else if (cut)
            doc->MoveClipFiles();
    } else if (doc->m_pHandSetView && !doc->m_listHandsetClip.empty()) {
        HandsetPane& pane = doc->m_pHandSetView->Pane();
        doc->m_strPCFolder = m_strCurFolder;
        if (!(cut ? pane.MoveHandsetClipToPc() : pane.DownloadToPC()))
            return;
    }
    if (cut) {
        ClearCutMarks();
        doc->ClearClipFlags();
    }
    RefreshFileList();
}

void CDossolaView::OnPasteDrop()
{
    CWaitCursor wait;
    if (CDossolaDoc* doc = Document())
        doc->CopyClipFiles();
    RefreshFileList();
}

void CDossolaView::RefreshFolderTree()
{
    QTreeWidgetItem* item = currentTreeItem();
    if (item && item->parent()) {
        // The item goes with its siblings: what is needed of it is kept first.
        QTreeWidgetItem* parent = item->parent();
        const std::u16string name = item->text(0).toStdU16String();
        refreshChildren(parent);
        selectChildWhenLoaded(parent, name, false);
    } else {
        // The top level is read anew, the places with their volumes' names;
        // the place that was selected is selected again, found by its folder.
        const std::u16string key = item ? m_wndFolderTree.ItemKey(reinterpret_cast<HTREEITEM>(item)) : u"";
        m_wndFolderTree.PopulateRoot(m_strTreeRoot, false);
        whenTreeLoaded([this, key] {
            QTreeWidget* tree = m_wndFolderTree.control();
            if (!tree || !tree->topLevelItemCount())
                return;
            tree->topLevelItem(0)->setExpanded(true);
            for (int i = 0; i < tree->topLevelItemCount() && !key.empty(); ++i)
                if (m_wndFolderTree.ItemKey(reinterpret_cast<HTREEITEM>(tree->topLevelItem(i))) == key)
                    tree->setCurrentItem(tree->topLevelItem(i));
        });
    }
    RefreshFileList();
}

void CDossolaView::SelectAllRows()
{
    m_wndFileList.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
}

void CDossolaView::OnTreeKeyDown(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const WORD key = reinterpret_cast<const NMTVKEYDOWN*>(header)->wVKey;
    if (key == VK_F5) {
        RefreshFolderTree();
        return;
    }
    QTreeWidgetItem* item = currentTreeItem();
    // The top level (the places and volumes) stands for the drive roots.
    if (key == VK_DELETE && !m_strCurFolder.empty() && item && item->parent()
        && !m_wndFolderTree.ItemKey(reinterpret_cast<HTREEITEM>(item)).empty())
        OnDeleteFolder();
}

void CDossolaView::OnListKeyDown(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const WORD key = reinterpret_cast<const NMLVKEYDOWN*>(header)->wVKey;
    if (!SelectedRows().empty()) {
        if (key == VK_DELETE)
            DeleteSelectedFiles();
        else if (key == VK_F5)
            RefreshFileList();
    }
    if (!(QGuiApplication::keyboardModifiers() & Qt::ControlModifier))
        return;
    if (key == 'A')
        SelectAllRows();
    else if (key == 'C')
        OnCopy();
    else if (key == 'V')
        OnPaste();
}

LRESULT CDossolaView::OnListDblClk(WPARAM, LPARAM)
{
    const std::vector<std::u16string> names = SelectedNames();
    if (names.size() != 1 || m_strCurFolder.empty())
        return 0;
    const std::u16string path = m_strCurFolder + names.front();
    std::error_code ec;
    if (!IsOneComponent(names.front()) || !fs::exists(fs::symlink_status(fs::path(path), ec))) {
        ShowString(dossola::ids::kFileNotFound, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    ShellExecute(m_hWnd, u"open", path.c_str(), nullptr, nullptr, SW_SHOW);
    for (int row : SelectedRows())
        m_wndFileList.SetItemState(row, 0, LVIS_SELECTED);
    return 0;
}

// -- command routing

CHandSetView* CDossolaView::handsetView() const
{
    CDossolaDoc* doc = Document();
    return doc ? doc->m_pHandSetView : nullptr;
}

bool CDossolaView::handsetSideActive() const
{
    CDossolaDoc* doc = Document();
    return doc && doc->m_bHandsetActive && doc->m_pHandSetView;
}

BOOL CDossolaView::OnCmdMsg(UINT id, int code, void* extra)
{
    // This view is the frame's active one: what the user meant for the
    // handset pane (it was worked in last, or only it knows the command)
    // goes there.
    CHandSetView* handset = handsetView();
    if (handsetSideActive() && handset->OnCmdMsg(id, code, extra))
        return TRUE;
    if (DispatchOwnCmdMsg(id, code, extra))
        return TRUE;
    if (handset && !handsetSideActive() && handset->OnCmdMsg(id, code, extra))
        return TRUE;
    return CFormView::OnCmdMsg(id, code, extra);
}

bool CDossolaView::PcCommandEnabled(UINT id, bool& answered) const
{
    answered = true;
    if (id >= 919 && id <= 922)
        return false;
    if (m_bListEditing || m_bTreeEditing)
        return false;
    CDossolaDoc* doc = Document();
    switch (id) {
    case 1:
        return !m_strCurFolder.empty() && SelectedRows().empty() && currentTreeItem();
    case 8:
    case 16:
        return !SelectedRows().empty();
    case 32:
        return doc && doc->m_bClipValid && !m_strCurFolder.empty();
    case 0x8000:
        return (g_cap.dwFmgrFlags >> 24) & 1;
    case 0x10000:
        return (g_cap.dwFmgrFlags >> 25) & 1;
    case 0x40000:
        return true;
    default:
        answered = false;
        return false;
    }
}

LRESULT CDossolaView::OnQueryCmdUi(WPARAM wParam, LPARAM lParam)
{
    auto* ui = reinterpret_cast<CCmdUI*>(lParam);
    if (!ui)
        return 0;
    const UINT id = UINT(wParam);
    if (handsetSideActive()) {
        ui->Enable(handsetView()->Pane().CommandEnabled(id) ? TRUE : FALSE);
        return 0;
    }
    bool answered = false;
    const bool enabled = PcCommandEnabled(id, answered);
    if (answered)
        ui->Enable(enabled ? TRUE : FALSE);
    return 0;
}
