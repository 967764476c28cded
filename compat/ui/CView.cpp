#include "compat/ui/CView.h"

#include "compat/ui/CDocument.h"

CView::CView(QWidget* parent)
    : CWndT<QWidget>(parent)
{ }

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, void*)
{
    update();
}

void CView::OnActivateView(BOOL, CView*, CView*) { }

DROPEFFECT CView::OnDragEnter(COleDataObject*, DWORD, POINT)
{
    return DROPEFFECT_NONE;
}

DROPEFFECT CView::OnDragOver(COleDataObject*, DWORD, POINT)
{
    return DROPEFFECT_NONE;
}

BOOL CView::OnDrop(COleDataObject*, DROPEFFECT, POINT)
{
    return FALSE;
}

BOOL CView::OnCmdMsg(UINT id, int code, void* extra)
{
    if (DispatchOwnCmdMsg(id, code, extra))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(id, code, extra) ? TRUE : FALSE;
}
