// A view: the window that shows a document inside a frame. Commands reach
// the view first, then its document. The drop handlers are called by a
// registered COleDropTarget. GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"

#include <QWidget>

class CDocument;
class COleDataObject;

using DROPEFFECT = DWORD;
inline constexpr DROPEFFECT DROPEFFECT_NONE = 0;
inline constexpr DROPEFFECT DROPEFFECT_COPY = 1;
inline constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
inline constexpr DROPEFFECT DROPEFFECT_LINK = 4;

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

private:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
};
