// Document templates: three factories (document, frame, view). Opening a
// document makes the three together, runs OnNewDocument or OnOpenDocument,
// puts the frame into the main MDI frame as a new page and runs the view's
// OnInitialUpdate. The template owns its documents. GUI thread only.
#pragma once

#include "compat/mfc/DocTemplateLink.h"
#include "compat/ui/CCmdTarget.h"

#include <functional>
#include <memory>
#include <vector>

class CDocument;
class CFrameWnd;
class CMDIFrameWnd;
class CView;

class VERDIGOUI_EXPORT CDocTemplate : public CCmdTarget
{
public:
    using DocumentFactory = std::function<CDocument*()>;
    using FrameFactory = std::function<CFrameWnd*()>;
    using ViewFactory = std::function<CView*()>;

    CDocTemplate(UINT resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view);
    ~CDocTemplate() override;

    // path null: a new document. Null when a step fails (nothing is left).
    virtual CDocument* OpenDocumentFile(const char16_t* path, BOOL makeVisible = TRUE) = 0;

    const std::vector<CDocument*> documents() const;
    void CloseAllDocuments();
    // The MDI frame new frames go into; the application's main window when
    // not set.
    void SetMainFrame(CMDIFrameWnd* frame) { m_mainFrame = frame; }

    UINT m_nIDResource;

protected:
    CDocument* CreateNewDocument();
    CFrameWnd* CreateNewFrame(CDocument* document);
    void InitialUpdateFrame(CFrameWnd* frame, CDocument* document, BOOL makeVisible);
    void RemoveDocument(CDocument* document);
    CMDIFrameWnd* mainFrame() const;

private:
    DocumentFactory m_document;
    FrameFactory m_frame;
    ViewFactory m_view;
    CMDIFrameWnd* m_mainFrame = nullptr;
    std::vector<std::unique_ptr<CDocument>> m_documents;
};

// Also what the module descriptor (which has no Qt) asks of its template.
class VERDIGOUI_EXPORT CMultiDocTemplate : public CDocTemplate, public compat::DocTemplateLink
{
public:
    using CDocTemplate::CDocTemplate;
    CDocument* OpenDocumentFile(const char16_t* path, BOOL makeVisible = TRUE) override;

    bool HasOpenDocument() const override;
    bool OpenNewDocument() override;
    HWND FirstView() const override;
    void ActivateFrameOf(HWND view) override;
};

namespace compat::ui {

// The application takes a module's template; without one (a module loaded
// alone by a test) the template is kept until the process ends.
VERDIGOUI_EXPORT void adoptTemplate(CDocTemplate* docTemplate);

// A factory for the template: makeFactory<CMyDoc>().
template<class T>
std::function<T*()> makeFactory()
{
    return [] { return new T; };
}

} // namespace compat::ui
