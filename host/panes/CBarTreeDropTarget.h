// The sidebar tree's drop target: files dragged from the desktop onto a node
// that takes them (its filter, its side, its data folder decide copy or
// move), and the tree's own items dragged onto a node of the same module.
// An item drag is honoured only when it started in this process and names a
// live entry of a sidebar tree. GUI thread only.
#pragma once

#include "keystonepanes_export.h"

#include "compat/ui/COleDropTarget.h"

#include <string>

class CBarTree;
class COleDataObject;
struct SIDEBAR_ENTRY;

class KEYSTONEPANES_EXPORT CBarTreeDropTarget : public COleDropTarget
{
public:
    CBarTreeDropTarget() = default;
    ~CBarTreeDropTarget() override;

    // On the tree's viewport.
    bool Register(CBarTree* tree);
    void Revoke();

    // Entering notes where dragged files come from, then answers as a move.
    DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, POINT point) override;
    DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, POINT point) override;
    BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, POINT point) override;
    void OnDragLeave() override;

    std::u16string m_strDragFolder;
    BOOL m_bAccept = TRUE;

private:
    // The entry an item drag carries, when it is a live entry of a tree.
    SIDEBAR_ENTRY* draggedEntry(COleDataObject* data) const;
    SIDEBAR_ENTRY* entryAt(POINT point) const;

    BOOL dropOn(COleDataObject* data, POINT point);

    CBarTree* m_pTree = nullptr;
};
