/*
 * Ties a child frame to the MDI frame that holds it, so activation and closing go through that
 * frame for as long as the link is set.
 */
#include "compat/ui/CMDIChildWnd.h"

#include "compat/ui/CMDIFrameWnd.h"
#include "compat/ui/CView.h"

CMDIChildWnd::CMDIChildWnd(QWidget* parent)
    : CFrameWnd(parent)
{
    m_routeToApp = false;
}

CMDIChildWnd::~CMDIChildWnd()
{
    if (m_mdiFrame)
        m_mdiFrame->RemoveChild(this);
}

void CMDIChildWnd::MDIActivate()
{
    if (m_mdiFrame)
        m_mdiFrame->MDIActivate(this);
}

void CMDIChildWnd::ActivateFrame()
{
    if (!m_mdiFrame) {
        CFrameWnd::ActivateFrame();
        return;
    }
    MDIActivate();
}

void CMDIChildWnd::OnMDIActivate(BOOL activate, CMDIChildWnd* other)
{
    CView* view = GetActiveView();
    if (!view)
        return;
    CView* otherView = other ? other->GetActiveView() : nullptr;
    // OnActivateView takes the view gaining activation before the one losing it, so the two
    // branches swap the arguments; otherView may be null.
    if (activate)
        view->OnActivateView(TRUE, view, otherView);
    else
        view->OnActivateView(FALSE, otherView, view);
}

void CMDIChildWnd::OnClose()
{
    // Removal comes first, so the frame can bring another child forward before this window is
    // destroyed.
    if (m_mdiFrame)
        m_mdiFrame->RemoveChild(this);
    DestroyWindow();
    deleteLater();
}
