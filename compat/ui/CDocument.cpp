/*
 * Holds a document's path, modified flag and views; AddView and RemoveView change the list and the
 * view's m_pDocument together, and UpdateAllViews walks the list.
 */
#include "compat/ui/CDocument.h"

#include "compat/ui/CView.h"

#include <algorithm>

CDocument::CDocument() = default;

CDocument::~CDocument()
{
    // A view may outlive its document and must not keep a dangling pointer.
    for (CView* view : m_views)
        view->m_pDocument = nullptr;
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_path.clear();
    // Cleared after DeleteContents, as an override of that may set the flag.
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const char16_t* path)
{
    DeleteContents();
    m_path = path ? path : u"";
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument()
{
    DeleteContents();
}

void CDocument::AddView(CView* view)
{
    if (!view || std::find(m_views.begin(), m_views.end(), view) != m_views.end())
        return;
    if (view->m_pDocument && view->m_pDocument != this)
        view->m_pDocument->RemoveView(view);
    m_views.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view)
{
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end())
        return;
    m_views.erase(it);
    view->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, void* hintObject)
{
    // A view may close others while it updates: walk a copy.
    const std::vector<CView*> views = m_views;
    // A pointer from the copy is looked up before use, so a view removed meanwhile is skipped; one
    // added meanwhile waits for the next call.
    for (CView* view : views) {
        if (view != sender && std::find(m_views.begin(), m_views.end(), view) != m_views.end())
            view->OnUpdate(sender, hint, hintObject);
    }
}
