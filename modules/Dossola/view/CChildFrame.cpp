/*
 * Builds the two-row page and carries out the row sizes that HandsetRowSlide works out. Resizes,
 * engine reports and timer ticks each ask m_slide for an Action, and apply turns it into splitter
 * rows, a new layout and, if another step is due, a timer. Command-state queries go to the active
 * view.
 */
#include "modules/Dossola/view/CChildFrame.h"

#include "compat/ui/CDocTemplate.h"
#include "compat/ui/MessageMap.h"
#include "modules/Dossola/handset/FmgrRequests.h"
#include "modules/Dossola/pc/CDossolaView.h"
#include "modules/Dossola/view/CHandSetView.h"
#include "sdk/ModuleMessages.h"

#include <QResizeEvent>

using dossola::HandsetRowSlide;

BEGIN_MESSAGE_MAP(CChildFrame, CMDIChildWnd)
ON_MESSAGE(modmsg::WM_ENGINE_CONNECT, &CChildFrame::OnEngineConnect)
ON_MESSAGE(modmsg::WM_QUERY_CMD_UI, &CChildFrame::OnQueryCmdUi)
ON_WM_TIMER()
END_MESSAGE_MAP()

CChildFrame::CChildFrame()
{
    SetWindowText(u"");
}

CChildFrame::~CChildFrame()
{
    KillTimer(HandsetRowSlide::kTimerId);
}

CDossolaView* CChildFrame::PcView() const
{
    return dynamic_cast<CDossolaView*>(CWnd::fromWidget(m_wndSplitter.GetPane(0, 0)));
}

CHandSetView* CChildFrame::HandSetView() const
{
    return dynamic_cast<CHandSetView*>(CWnd::fromWidget(m_wndSplitter.GetPane(1, 0)));
}

BOOL CChildFrame::OnCreateClient(CCreateContext* context)
{
    const int height = dossola::frameParentHeight(*this);
    if (!m_wndSplitter.CreateStatic(this, 2, 1))
        return FALSE;
    if (!m_wndSplitter.CreateView(0, 0, compat::ui::makeFactory<CDossolaView>(), QSize(100, height), context))
        return FALSE;
    if (!m_wndSplitter.CreateView(1, 0, compat::ui::makeFactory<CHandSetView>(), QSize(100, 0), context))
        return FALSE;
    // Shut until the phone is reported.
    m_wndSplitter.SetRowInfo(0, height, height);
    // Ideal and minimum are both 0; a minimum above 0 would keep the row from shutting fully.
    m_wndSplitter.SetRowInfo(1, 0, 0);
    SetClient(&m_wndSplitter);
    // The PC view is the active view and the document's first: the host's
    // messages for the module reach it, and it passes them on.
    SetActiveView(PcView(), FALSE);
    // Set last: resize events that come while the panes are being made must not reach m_slide or
    // the splitter.
    m_bSplitterReady = true;
    return TRUE;
}

void CChildFrame::OnMDIActivate(BOOL, CMDIChildWnd*) { }

void CChildFrame::apply(const HandsetRowSlide::Action& action)
{
    if (action.applyRows) {
        const HandsetRowSlide::Rows& rows = action.rows;
        // -1 keeps what the row has.
        int current = 0, minimum = 0;
        // SetRowInfo writes both values, so the present ones are read first. With topMin -1 and a
        // present minimum of 40, 40 is written back.
        m_wndSplitter.GetRowInfo(0, current, minimum);
        m_wndSplitter.SetRowInfo(0, rows.topIdeal, rows.topMin < 0 ? minimum : rows.topMin);
        // With both bottom values negative the handset row is not touched.
        if (rows.bottomIdeal >= 0 || rows.bottomMin >= 0) {
            m_wndSplitter.GetRowInfo(1, current, minimum);
            m_wndSplitter.SetRowInfo(
                1, rows.bottomIdeal < 0 ? current : rows.bottomIdeal, rows.bottomMin < 0 ? minimum : rows.bottomMin);
        }
        m_wndSplitter.RecalcLayout();
    }
    // At 0 or less no timer is set, which ends a slide, as OnTimer has already killed its own. A
    // timer still running during a resize is left alone.
    if (action.timerMs > 0)
        SetTimer(HandsetRowSlide::kTimerId, static_cast<UINT>(action.timerMs));
}

void CChildFrame::resizeEvent(QResizeEvent* event)
{
    CMDIChildWnd::resizeEvent(event);
    if (!m_bSplitterReady)
        return;
    apply(m_slide.Resize(event->size().height(), dossola::frameParentHeight(*this)));
}

LRESULT CChildFrame::OnEngineConnect(WPARAM wParam, LPARAM)
{
    // Drops the next step of a slide under way before the new state is worked out; apply sets the
    // timer again if needed.
    KillTimer(HandsetRowSlide::kTimerId);
    apply(m_slide.Connect(wParam != 0, dossola::frameParentHeight(*this)));
    return 0;
}

void CChildFrame::OnTimer(UINT_PTR id)
{
    if (id != HandsetRowSlide::kTimerId)
        return;
    KillTimer(HandsetRowSlide::kTimerId);
    apply(m_slide.Tick(dossola::frameParentHeight(*this)));
}

LRESULT CChildFrame::OnQueryCmdUi(WPARAM wParam, LPARAM lParam)
{
    if (CView* view = GetActiveView())
        view->SendMessage(modmsg::WM_QUERY_CMD_UI, wParam, lParam);
    return 0;
}
