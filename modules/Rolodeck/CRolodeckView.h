// The contact view's place in the module's document template. For now it
// passes the engine's connection changes to the document and refreshes on
// the document's hints; the lists, filters and buttons come with it later.
// Host UI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/CView.h"

class CRolodeckDoc;

class ROLODECK_EXPORT CRolodeckView : public CView
{
public:
    // WM_ENGINE_CONNECT from the host frame: wParam 1 connected, 0 lost.
    static constexpr UINT kEngineConnect = 0x8074;

    CRolodeckView();
    ~CRolodeckView() override;

    CRolodeckDoc* GetDocument() const;

protected:
    LRESULT OnEngineConnect(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};
