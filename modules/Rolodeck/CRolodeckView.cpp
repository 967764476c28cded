/*
 * Routes the host's connection message to the document through the message map.
 */
#include "modules/Rolodeck/CRolodeckView.h"

#include "modules/Rolodeck/CRolodeckDoc.h"

BEGIN_MESSAGE_MAP(CRolodeckView, CView)
ON_MESSAGE(CRolodeckView::kEngineConnect, &CRolodeckView::OnEngineConnect)
END_MESSAGE_MAP()

CRolodeckView::CRolodeckView() = default;
CRolodeckView::~CRolodeckView() = default;

// The static cast holds because the module's document template pairs this view with CRolodeckDoc.
CRolodeckDoc* CRolodeckView::GetDocument() const
{
    return static_cast<CRolodeckDoc*>(CView::GetDocument());
}

LRESULT CRolodeckView::OnEngineConnect(WPARAM wParam, LPARAM)
{
    if (auto* document = GetDocument())
        document->OnEngineConnect(wParam ? TRUE : FALSE);
    return 0;
}
