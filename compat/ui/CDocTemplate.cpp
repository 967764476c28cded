/*
 * Makes documents with their frames and views and owns the documents until they are removed.
 * OpenDocumentFile runs the steps in order: the document is made, a frame is made with its view
 * inside, the data is loaded, then the views get their first update. A step that fails undoes the
 * earlier ones. Other methods find and activate views by window handle, and adoptTemplate finds an
 * owner for the template itself.
 */
#include "compat/ui/CDocTemplate.h"

#include "compat/ui/CDocument.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CMDIFrameWnd.h"
#include "compat/ui/CView.h"
#include "compat/ui/CWinApp.h"

#include <algorithm>
#include <mutex>

CDocTemplate::CDocTemplate(UINT resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view)
    : m_nIDResource(resourceId)
    , m_document(std::move(document))
    , m_frame(std::move(frame))
    , m_view(std::move(view))
{ }

CDocTemplate::~CDocTemplate()
{
    CloseAllDocuments();
}

const std::vector<CDocument*> CDocTemplate::documents() const
{
    // The list is a snapshot of plain pointers; the template still owns the documents, and
    // RemoveDocument leaves such a pointer dangling.
    std::vector<CDocument*> list;
    for (const auto& d : m_documents)
        list.push_back(d.get());
    return list;
}

void CDocTemplate::CloseAllDocuments()
{
    // Closes the newest first. OnCloseDocument runs while the document is still owned; the removal
    // then destroys it.
    while (!m_documents.empty()) {
        CDocument* document = m_documents.back().get();
        document->OnCloseDocument();
        RemoveDocument(document);
    }
}

CDocument* CDocTemplate::CreateNewDocument()
{
    CDocument* document = m_document ? m_document() : nullptr;
    if (!document)
        return nullptr;
    // Set before the document is handed out, so its OnNewDocument or OnOpenDocument can already
    // ask for its template.
    document->m_pDocTemplate = this;
    m_documents.emplace_back(document);
    return document;
}

void CDocTemplate::RemoveDocument(CDocument* document)
{
    auto it = std::find_if(m_documents.begin(), m_documents.end(), [&](auto& d) { return d.get() == document; });
    if (it != m_documents.end())
        m_documents.erase(it);
}

CMDIFrameWnd* CDocTemplate::mainFrame() const
{
    if (m_mainFrame)
        return m_mainFrame;
    CWinApp* app = AfxGetApp();
    return app ? dynamic_cast<CMDIFrameWnd*>(app->m_pMainWnd) : nullptr;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* document)
{
    CFrameWnd* frame = m_frame ? m_frame() : nullptr;
    if (!frame)
        return nullptr;
    // The frame is created before its client, as the views are made inside it.
    CCreateContext context{document, m_view};
    // On failure only the frame goes; the caller still has to remove the document.
    if (!frame->SendCreate() || !frame->OnCreateClient(&context)) {
        delete frame;
        return nullptr;
    }
    if (auto* child = dynamic_cast<CMDIChildWnd*>(frame)) {
        if (CMDIFrameWnd* main = mainFrame())
            main->AddChild(child);
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* document, BOOL makeVisible)
{
    frame->InitialUpdateFrame(document, makeVisible);
    if (auto* child = dynamic_cast<CMDIChildWnd*>(frame); child && makeVisible)
        child->MDIActivate();
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const char16_t* path, BOOL makeVisible)
{
    CDocument* document = CreateNewDocument();
    if (!document)
        return nullptr;
    CFrameWnd* frame = CreateNewFrame(document);
    if (!frame) {
        RemoveDocument(document);
        return nullptr;
    }
    // With the default OnCreateClient the view has already joined the document, so an
    // UpdateAllViews during loading reaches it before its OnInitialUpdate.
    const BOOL ok = path ? document->OnOpenDocument(path) : document->OnNewDocument();
    if (!ok) {
        // Nothing of a failed open stays: frame, view and document go.
        delete frame;
        RemoveDocument(document);
        return nullptr;
    }
    InitialUpdateFrame(frame, document, makeVisible);
    return document;
}

bool CMultiDocTemplate::HasOpenDocument() const
{
    return !documents().empty();
}

bool CMultiDocTemplate::OpenNewDocument()
{
    return OpenDocumentFile(nullptr, TRUE) != nullptr;
}

HWND CMultiDocTemplate::FirstView() const
{
    const std::vector<CDocument*> open = documents();
    // Just the oldest document is asked: if it has no view the result is null, even when a later
    // one has.
    if (open.empty() || open.front()->views().empty())
        return nullptr;
    return open.front()->views().front()->GetSafeHwnd();
}

void CMultiDocTemplate::ActivateFrameOf(HWND view)
{
    CWnd* window = CWnd::FromHandlePermanent(view);
    // A handle without a CWnd, or a view outside an MDI child, is ignored.
    auto* child = window ? dynamic_cast<CMDIChildWnd*>(window->GetParentFrame()) : nullptr;
    if (!child)
        return;
    child->MDIActivate();
    child->ShowWindow(SW_SHOWMAXIMIZED);
}

namespace compat::ui {

void adoptTemplate(CDocTemplate* docTemplate)
{
    if (!docTemplate)
        return;
    if (CWinApp* app = AfxGetApp()) {
        app->AddDocTemplate(docTemplate);
        return;
    }
    // Kept until the process ends, so a descriptor that points at it never dangles.
    static std::mutex lock;
    static std::vector<std::unique_ptr<CDocTemplate>> kept;
    const std::lock_guard guard(lock);
    kept.emplace_back(docTemplate);
}

} // namespace compat::ui
