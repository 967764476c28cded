/*
 * Forwards the host's command-state and search messages from the frame to its active view. Without
 * a view both answer 0; a search answers 0 in any case, while a command-state query returns the
 * view's own result.
 */
#include "modules/Devicard/view/CDevicardChildFrame.h"

#include "compat/ui/CView.h"
#include "compat/ui/MessageMap.h"
#include "sdk/ModuleMessages.h"

BEGIN_MESSAGE_MAP(CChildFrame, CMDIChildWnd)
ON_MESSAGE(modmsg::WM_QUERY_CMD_UI, &CChildFrame::OnQueryCmdUI)
ON_MESSAGE(modmsg::WM_SEARCH, &CChildFrame::OnSearch)
END_MESSAGE_MAP()

CChildFrame::CChildFrame()
{
    SetWindowText(u"");
}

LRESULT CChildFrame::OnQueryCmdUI(WPARAM wParam, LPARAM lParam)
{
    CView* view = GetActiveView();
    return view ? view->SendMessage(modmsg::WM_QUERY_CMD_UI, wParam, lParam) : 0;
}

LRESULT CChildFrame::OnSearch(WPARAM wParam, LPARAM lParam)
{
    if (CView* view = GetActiveView())
        view->SendMessage(modmsg::WM_SEARCH, wParam, lParam);
    return 0;
}
