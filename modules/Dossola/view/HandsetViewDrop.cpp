// PC files dropped on the handset pane: a drop on a folder of the tree, or
// on the list for the selected folder, uploads the PC pane's selection
// there. Only the PC list's own drags are taken (text or files from another
// program, and the handset list's own drags, are refused). Drags out of the
// handset list carry phone names in the module's own type, for the PC pane
// to download.
#include "compat/ui/COleDataObject.h"
#include "dossola_ids.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/handset/MessageText.h"
#include "modules/Dossola/pc/PcFilesDrag.h"
#include "modules/Dossola/view/CHandSetView.h"
#include "modules/Dossola/view/PaneSkin.h"

#include <QDrag>
#include <QMimeData>
#include <QTreeWidget>

using namespace dossola;

CHandSetFolder* CHandSetView::folderAt(POINT point, bool& inList) const
{
    inList = false;
    QTreeWidget* tree = m_wndTree.control();
    QWidget* list = m_wndList.widget();
    const QPoint at(point.x, point.y);
    if (list && RectIn(this, list).contains(at)) {
        inList = true;
        return nullptr;
    }
    if (!tree || !RectIn(this, tree).contains(at))
        return nullptr;
    QTreeWidgetItem* item = tree->itemAt(tree->viewport()->mapFrom(this, at));
    if (!item)
        return nullptr;
    auto* folder = reinterpret_cast<CHandSetFolder*>(m_wndTree.GetItemData(reinterpret_cast<HTREEITEM>(item)));
    return folder ? folder : m_pane->m_pRootFolder;
}

DROPEFFECT CHandSetView::OnDragOver(COleDataObject* data, DWORD, POINT point)
{
    m_pDropFolder = nullptr;
    CDossolaDoc* doc = Document();
    if (!data || !IsPcFilesDrag(*data) || !doc)
        return DROPEFFECT_NONE;
    const bool ready = m_pane->IsHandsetReady();
    bool inList = false;
    CHandSetFolder* folder = folderAt(point, inList);
    DROPEFFECT effect = DROPEFFECT_NONE;
    if (folder) {
        // A drag from the handset list never lands on the handset tree.
        if (doc->m_bHandsetActive)
            return DROPEFFECT_NONE;
        if (doc->m_bPCActive && doc->CanPasteToHandset(folder, ready)) {
            m_pDropFolder = folder;
            effect = DROPEFFECT_COPY;
        }
    }
    if (inList) {
        CHandSetFolder* selected = m_pane->m_pSelectedFolder ? m_pane->m_pSelectedFolder : m_pane->m_pRootFolder;
        if (selected && doc->m_bPCActive && doc->CanPasteToHandset(selected, ready))
            effect = DROPEFFECT_COPY;
    }
    return effect;
}

void CHandSetView::OnDragLeave()
{
    m_pDropFolder = nullptr;
}

BOOL CHandSetView::OnDrop(COleDataObject* data, DROPEFFECT effect, POINT point)
{
    CDossolaDoc* doc = Document();
    if (!doc || OnDragOver(data, 0, point) == DROPEFFECT_NONE || effect == DROPEFFECT_NONE) {
        m_pDropFolder = nullptr;
        return TRUE;
    }
    CHandSetFolder* target = m_pDropFolder;
    m_pDropFolder = nullptr;
    if (target) {
        // Dropped on a folder: it is opened, and takes the files.
        m_wndTree.SelectItem(ItemOf(target));
        m_pane->OpenFolder(target);
    }
    doc->m_bPCActive = 0;
    if (m_pane->Upload(doc->m_PCSelection)) {
        if (m_pane->m_bNoSuccessMsg)
            m_pane->m_bNoSuccessMsg = false;
        else
            ShowString(dossola::ids::kUploadedText, MB_OK | MB_ICONINFORMATION);
    }
    return TRUE;
}

std::optional<PhoneFilesDrag> CHandSetView::PrepareListDrag()
{
    CDossolaDoc* doc = Document();
    if (!doc || !m_pane->IsHandsetReady() || m_pane->m_bListLabelEdit || m_pane->m_bTreeLabelEdit
        || m_pane->m_bNewFolderPending)
        return std::nullopt;
    SyncSelection();
    std::vector<CHandSetFile*> rows = m_pane->SelectedRows();
    if (rows.empty())
        return std::nullopt;
    PhoneFilesDrag drag;
    CHandSetFolder* folder = m_pane->m_pCurFolder;
    drag.folder = folder ? folder->obj.hHandle : std::u16string();
    for (const CHandSetFile* row : rows)
        drag.names.push_back(row->obj.strName);
    // A name that is not one path component never leaves the pane.
    if (EncodePhoneFiles(drag).isEmpty())
        return std::nullopt;
    doc->SetHandsetClip(std::move(rows));
    doc->m_bHandsetActive = 1;
    doc->m_bPCActive = 0;
    m_pane->m_pClipFolder = m_pane->m_pDragFolder = folder;
    return drag;
}

LRESULT CHandSetView::OnListOwnerReady(WPARAM, LPARAM)
{
    return m_pane->IsHandsetReady() ? 1 : 0;
}

LRESULT CHandSetView::OnListBeginDrag(WPARAM, LPARAM)
{
    const std::optional<PhoneFilesDrag> drag = PrepareListDrag();
    std::unique_ptr<QMimeData> data(drag ? NewPhoneFilesMimeData(*drag) : nullptr);
    if (!data)
        return 0;
    if (runDrag) {
        runDrag(std::move(data));
        return 0;
    }
    // The drag owns its data and is deleted when it ends.
    auto* run = new QDrag(m_wndList.widget() ? m_wndList.widget() : static_cast<QWidget*>(this));
    run->setMimeData(data.release());
    run->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    return 0;
}
