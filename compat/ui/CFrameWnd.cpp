#include "compat/ui/CFrameWnd.h"

#include "compat/ui/CDocument.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/CView.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/IdleHub.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QPointer>
#include <QVBoxLayout>

#include <vector>

namespace {

// WM_IDLEUPDATECMDUI to the shown windows below parent, depth first. A
// hidden window and all below it are passed over: its controls take their
// states at the first round after it shows, as MFC updates visible bars
// and views only. Handlers may destroy windows: each child is checked
// before it is used.
void sendIdleUpdateToShown(QWidget* parent)
{
    std::vector<QPointer<QWidget>> shown;
    for (QObject* object : parent->children()) {
        if (object->isWidgetType()) {
            auto* child = static_cast<QWidget*>(object);
            if (child->isVisible())
                shown.emplace_back(child);
        }
    }
    for (const QPointer<QWidget>& child : shown) {
        if (!child)
            continue;
        if (CWnd* wnd = CWnd::fromWidget(child))
            wnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
        if (child && child->isVisible())
            sendIdleUpdateToShown(child);
    }
}

} // namespace

CFrameWnd::CFrameWnd(QWidget* parent)
    : CWndT<QMainWindow>(parent)
{
    m_body = new QWidget(this);
    auto* outer = new QVBoxLayout(m_body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_topBars = new QVBoxLayout;
    m_middle = new QHBoxLayout;
    m_bottomBars = new QVBoxLayout;
    for (QBoxLayout* l : {m_topBars, m_middle, m_bottomBars})
        l->setSpacing(0);
    outer->addLayout(m_topBars);
    outer->addLayout(m_middle, 1);
    outer->addLayout(m_bottomBars);
    setCentralWidget(m_body);
    compat::ui::IdleHub::instance().addFrame(this);
}

CFrameWnd::~CFrameWnd()
{
    compat::ui::IdleHub::instance().removeFrame(this);
}

void CFrameWnd::AddBar(QWidget* bar, BarSide side)
{
    if (!bar)
        return;
    bar->setParent(m_body);
    switch (side) {
    case BarSide::Top:
        m_topBars->addWidget(bar);
        break;
    case BarSide::Bottom:
        // The first bottom bar sits at the very bottom.
        m_bottomBars->insertWidget(0, bar);
        break;
    case BarSide::Left:
        m_middle->insertWidget(m_leftCount++, bar);
        break;
    }
    bar->show();
    m_bars.push_back(bar);
}

void CFrameWnd::SetClient(QWidget* client)
{
    if (m_client == client)
        return;
    if (m_client)
        m_middle->removeWidget(m_client);
    m_client = client;
    if (client) {
        client->setParent(m_body);
        m_middle->addWidget(client, 1);
        // A client not hidden on purpose shows with the frame: showing it
        // now would lay it out while nobody sees it (a module's page behind
        // the one in front waits for its turn).
        if (m_body->isVisible() || client->testAttribute(Qt::WA_WState_ExplicitShowHide))
            client->show();
    }
}

BOOL CFrameWnd::OnCreateClient(CCreateContext* context)
{
    CView* view = context ? CreateView(context->m_pNewViewClass, context) : nullptr;
    if (!view)
        return FALSE;
    SetClient(view);
    SetActiveView(view, FALSE);
    return TRUE;
}

CView* CFrameWnd::CreateView(const std::function<CView*()>& factory, CCreateContext* context)
{
    CView* view = factory ? factory() : nullptr;
    if (!view || !view->SendCreate()) {
        delete view;
        return nullptr;
    }
    if (context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(view);
    return view;
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify)
{
    CView* previous = m_pViewActive;
    if (view == previous)
        return;
    m_pViewActive = view;
    if (!notify)
        return;
    if (previous)
        previous->OnActivateView(FALSE, view, previous);
    if (view)
        view->OnActivateView(TRUE, view, previous);
}

CDocument* CFrameWnd::GetActiveDocument()
{
    CView* view = GetActiveFrame() ? GetActiveFrame()->GetActiveView() : nullptr;
    return view ? view->GetDocument() : nullptr;
}

void CFrameWnd::InitialUpdateFrame(CDocument* document, BOOL makeVisible)
{
    // Every view in the frame (a splitter holds several), the active one
    // first.
    std::vector<CView*> views;
    if (m_pViewActive)
        views.push_back(m_pViewActive);
    if (document) {
        for (CView* view : document->views()) {
            if (view != m_pViewActive && isAncestorOf(view))
                views.push_back(view);
        }
    }
    for (CView* view : views)
        view->OnInitialUpdate();
    if (makeVisible)
        ActivateFrame();
}

void CFrameWnd::ActivateFrame()
{
    show();
}

void CFrameWnd::SetMenu(CMenu* menu)
{
    m_menu = menu;
    menuBar()->clear();
    if (!menu) {
        menuBar()->hide();
        return;
    }
    menu->attachTo(menuBar(), this);
    menuBar()->show();
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra)
{
    if (m_pViewActive && m_pViewActive->OnCmdMsg(id, code, extra))
        return TRUE;
    if (DispatchOwnCmdMsg(id, code, extra))
        return TRUE;
    if (m_routeToApp) {
        if (CWinApp* app = AfxGetApp(); app && app->OnCmdMsg(id, code, extra))
            return TRUE;
    }
    return FALSE;
}

void CFrameWnd::OnIdleUpdateCmdUI()
{
    for (QWidget* bar : m_bars) {
        if (bar->isVisible())
            CWnd::ensureFor(bar)->UpdateDialogControls(this, TRUE);
    }
    sendIdleUpdateToShown(this);
}

void CFrameWnd::OnClose()
{
    close();
}

void CFrameWnd::closeEvent(QCloseEvent* event)
{
    event->accept();
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this)
        PostQuitMessage(0);
}
