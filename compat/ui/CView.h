// A view: the window that shows a document inside a frame. Commands reach
// the view first, then its document. The drop handlers are called by a
// registered COleDropTarget. GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"

#include <QWidget>

class CDocument;
class COleDataObject;
class QPainter;
class QPrinter;

using DROPEFFECT = DWORD;
inline constexpr DROPEFFECT DROPEFFECT_NONE = 0;
inline constexpr DROPEFFECT DROPEFFECT_COPY = 1;
inline constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
inline constexpr DROPEFFECT DROPEFFECT_LINK = 4;

// One print or preview run: the printer, the pages and the page being drawn.
struct CPrintInfo
{
    QPrinter* m_printer = nullptr;
    bool m_bDirect = false; // no print dialog
    bool m_bPreview = false; // into the preview window
    bool m_bContinuePrinting = true;
    UINT m_nCurPage = 1;
    QRect m_rectDraw; // the printable part of the page, in device pixels

    void SetMinPage(UINT page) { m_minPage = page; }
    void SetMaxPage(UINT page) { m_maxPage = page; }
    UINT GetMinPage() const { return m_minPage; }
    UINT GetMaxPage() const { return m_maxPage; }

private:
    UINT m_minPage = 1;
    UINT m_maxPage = 1;
};

class VERDIGOUI_EXPORT CView : public CWndT<QWidget>
{
public:
    explicit CView(QWidget* parent = nullptr);
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }

    // Default: OnUpdate with no hint.
    virtual void OnInitialUpdate();
    // Default: repaint.
    virtual void OnUpdate(CView* sender, LPARAM hint, void* hintObject);
    virtual void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView);

    virtual DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, POINT point);
    virtual DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, POINT point);
    virtual BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, POINT point);
    virtual void OnDragLeave() { }

    BOOL OnCmdMsg(UINT id, int code, void* extra) override;

    // Printing: views map ID_FILE_PRINT, ID_FILE_PRINT_DIRECT and
    // ID_FILE_PRINT_PREVIEW to these.
    void OnFilePrint();
    void OnFilePrintDirect();
    void OnFilePrintPreview();

protected:
    // Default: DoPreparePrinting. FALSE stops the run.
    virtual BOOL OnPreparePrinting(CPrintInfo* info);
    // The print dialog (not for a direct print or a preview); FALSE when
    // the user cancelled it.
    BOOL DoPreparePrinting(CPrintInfo* info);
    virtual void OnBeginPrinting(QPainter*, CPrintInfo*) { }
    // Default: the view as it shows on screen, fitted into the page.
    virtual void OnPrint(QPainter* painter, CPrintInfo* info);
    virtual void OnEndPrinting(QPainter*, CPrintInfo*) { }

private:
    void printPages(CPrintInfo& info);
    void printOn(bool direct);

    friend class CDocument;
    CDocument* m_pDocument = nullptr;
};

namespace compat::ui {

// Sends every print run to a PDF file instead of a printer, without the
// print dialog (tests; empty: the printer again).
VERDIGOUI_EXPORT void setPrintOutputFile(const QString& path);

} // namespace compat::ui
