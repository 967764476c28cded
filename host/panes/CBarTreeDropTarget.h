// The sidebar tree's drop target: files dragged from the desktop onto a node
// that takes them (its filter, its side, its data folder decide copy or
// move), and the tree's own items dragged onto a node of the same module.
// An item drag is honoured only when it started in this process and names a
// live entry of a sidebar tree. GUI thread only.
#pragma once

#include "keystonepanes_export.h"

#include "compat/ui/CView.h"

#include <QObject>
#include <QPointer>

#include <string>

class CBarTree;
class COleDataObject;
struct SIDEBAR_ENTRY;

class KEYSTONEPANES_EXPORT CBarTreeDropTarget
{
public:
    CBarTreeDropTarget() = default;
    ~CBarTreeDropTarget();
    CBarTreeDropTarget(const CBarTreeDropTarget&) = delete;
    CBarTreeDropTarget& operator=(const CBarTreeDropTarget&) = delete;

    bool Register(CBarTree* tree);
    void Revoke();

    DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, POINT point);
    DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, POINT point);
    BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, POINT point);
    void OnDragLeave();

    std::u16string m_strDragFolder;
    BOOL m_bAccept = TRUE;

private:
    // The entry an item drag carries, when it is a live entry of a tree.
    SIDEBAR_ENTRY* draggedEntry(COleDataObject* data) const;
    SIDEBAR_ENTRY* entryAt(POINT point) const;

    class Filter;
    CBarTree* m_pTree = nullptr;
    QPointer<QObject> m_filter; // owned by the tree's viewport
};
