/*
 * Answers drags over the sidebar tree and carries out drops on it. Entering with files keeps the
 * folder and the verdict that DragFilesFolder gives; each move then finds the entry under the
 * pointer and lets the rules in keystone choose the effect. A drop looks the target up again and
 * hands the node or the files to the target's module. m_strDragFolder and m_bAccept belong to one
 * drag, and OnDragLeave resets them for the next.
 */
#include "host/panes/CBarTreeDropTarget.h"

#include "compat/ui/COleDataObject.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "datamodel/CFunDLLInfo.h"
#include "host/panes/BarTreeRules.h"
#include "host/panes/CBarTree.h"
#include "host/panes/SidebarEntry.h"
#include "sdk/CxStringList.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstring>

namespace {

std::u16string text(const CxString& value)
{
    return std::u16string(static_cast<const char16_t*>(value), static_cast<std::size_t>(value.GetLength()));
}

} // namespace

CBarTreeDropTarget::~CBarTreeDropTarget()
{
    Revoke();
}

bool CBarTreeDropTarget::Register(CBarTree* tree)
{
    // The tree's control must exist, since its viewport is what gets registered. A second call is
    // refused until Revoke has cleared m_pTree.
    if (!tree || !tree->control() || m_pTree)
        return false;
    if (!COleDropTarget::Register(tree->control()->viewport()))
        return false;
    // Set only after registration succeeded, so a failed call leaves the handlers refusing and
    // another attempt possible.
    m_pTree = tree;
    return true;
}

void CBarTreeDropTarget::Revoke()
{
    COleDropTarget::Revoke();
    m_pTree = nullptr;
}

SIDEBAR_ENTRY* CBarTreeDropTarget::entryAt(POINT point) const
{
    if (!m_pTree)
        return nullptr;
    return m_pTree->EntryOf(m_pTree->HitTest(point));
}

SIDEBAR_ENTRY* CBarTreeDropTarget::draggedEntry(COleDataObject* data) const
{
    if (!m_pTree)
        return nullptr;
    // Empty unless the drag started in this process.
    const QByteArray bytes = data->data(m_pTree->m_cfFormat);
    quintptr pointer = 0;
    // The drag carries the raw bytes of one pointer, 8 in a 64-bit build. Another length, the
    // empty array included, is refused before the copy.
    if (bytes.size() != static_cast<qsizetype>(sizeof pointer))
        return nullptr;
    std::memcpy(&pointer, bytes.constData(), sizeof pointer);
    // Taken only when it is still the data of an item of a live tree.
    for (const CBarTree* tree : CBarTree::liveTrees()) {
        QTreeWidget* widget = tree->control();
        if (!widget)
            continue;
        // The value is only compared, not followed, until an item is found that still holds it. An
        // entry removed during the drag therefore ends in null instead of a stale pointer.
        for (QTreeWidgetItemIterator it(widget); *it; ++it) {
            if (static_cast<quintptr>((*it)->data(0, Qt::UserRole).toULongLong()) == pointer)
                return reinterpret_cast<SIDEBAR_ENTRY*>(pointer);
        }
    }
    return nullptr;
}

DROPEFFECT CBarTreeDropTarget::OnDragEnter(COleDataObject* data, DWORD keyState, POINT point)
{
    // A drag without files skips this and keeps the TRUE that OnDragLeave or construction left, so
    // item drags reach the rules.
    if (data->IsDataAvailable(CF_HDROP)) {
        const auto folder
            = keystone::DragFilesFolder(data->files(), compat::utf8ToUtf16(compat::dataFolder().string()));
        m_strDragFolder = folder.folder;
        m_bAccept = folder.accept ? TRUE : FALSE;
    }
    return OnDragOver(data, keyState, point);
}

DROPEFFECT CBarTreeDropTarget::OnDragOver(COleDataObject* data, DWORD, POINT point)
{
    if (!m_pTree || !m_bAccept)
        return DROPEFFECT_NONE;
    SIDEBAR_ENTRY* target = entryAt(point);
    if (!target || !target->pItem)
        return DROPEFFECT_NONE;
    // The item format is tested before files, here and in dropOn, so a drag that offers both is
    // treated as an item drag in both places.
    if (data->IsDataAvailable(m_pTree->m_cfFormat))
        return keystone::NodeDropEffect(draggedEntry(data), target);
    if (!data->IsDataAvailable(CF_HDROP))
        return DROPEFFECT_NONE;
    CFunItemInfo* node = target->pItem;
    CFunDLLInfo* module = node->m_pOwner;
    keystone::FileDrop drop;
    drop.filter = text(node->m_strModuleText); // the drop filter
    drop.files = data->files();
    drop.handsetSide = target->nSide != 0;
    drop.nodeFlags = node->m_dwFlags;
    drop.hasDescriptor = module != nullptr;
    // The module is asked for paths only for a PC side node that takes files; for other nodes both
    // paths stay as FileDrop starts them.
    if (module && (node->m_dwFlags & keystone::kNodeAcceptsFiles) && !drop.handsetSide) {
        drop.rootPath = keystone::LowerText(text(module->GetDataFullPath(module->GetPCItemInfo())));
        drop.nodePath = keystone::LowerText(text(module->GetDataFullPath(node)));
    }
    drop.dragFolder = m_strDragFolder;
    return keystone::FileDropEffect(drop);
}

BOOL CBarTreeDropTarget::OnDrop(COleDataObject* data, DROPEFFECT, POINT point)
{
    // The drag ends here: what entering noted goes with it.
    const BOOL taken = dropOn(data, point);
    // Runs after dropOn because dropOn still reads m_bAccept; resetting first would let a refused
    // file drag through.
    OnDragLeave();
    return taken;
}

// TRUE means the drop was dealt with here, even if the node lacks the flag or a module and nothing
// was passed on. FALSE covers a refused drag, an unknown format, and an item drag without a live
// entry or a target node.
BOOL CBarTreeDropTarget::dropOn(COleDataObject* data, POINT point)
{
    if (!m_pTree || !m_bAccept)
        return FALSE;
    SIDEBAR_ENTRY* target = entryAt(point);
    if (data->IsDataAvailable(m_pTree->m_cfFormat)) {
        SIDEBAR_ENTRY* dragged = draggedEntry(data);
        if (!dragged || !target || !target->pItem)
            return FALSE;
        CFunItemInfo* node = target->pItem;
        if ((node->m_dwFlags & keystone::kNodeAcceptsNodes) && node->m_pOwner)
            node->m_pOwner->DropNode(node, dragged->pItem);
        return TRUE;
    }
    if (!data->IsDataAvailable(CF_HDROP))
        return FALSE;
    if (target && target->pItem && target->nSide == 0) {
        CFunItemInfo* node = target->pItem;
        if ((node->m_dwFlags & keystone::kNodeAcceptsFiles) && node->m_pOwner) {
            CxStringList files;
            for (const auto& file : data->files()) {
                // A path of 259 characters is passed on and one of 260 is left out, matching the
                // Windows path limit that counts the terminator. The remaining files still go to
                // the module.
                if (file.size() < 260)
                    files.AddTail(CxString(file.c_str()));
            }
            node->m_pOwner->DropFiles(node, files);
        }
    }
    return TRUE;
}

void CBarTreeDropTarget::OnDragLeave()
{
    m_strDragFolder.clear();
    m_bAccept = TRUE;
}
