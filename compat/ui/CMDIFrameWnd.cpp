/*
 * Keeps three things in step: the list of child frames, the pages of the MDI client and the active
 * child. AddChild sets a child's back pointer, and RemoveChild or the destructor clears it. Adding
 * a child does not activate it; that takes a call to MDIActivate.
 */
#include "compat/ui/CMDIFrameWnd.h"

#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CView.h"
#include "compat/ui/MdiClient.h"

#include <algorithm>

CMDIFrameWnd::CMDIFrameWnd(QWidget* parent)
    : CFrameWnd(parent)
{
    m_mdiClient = new compat::ui::MdiClient;
    m_mdiClient->setObjectName(QStringLiteral("MDIClient"));
    SetClient(m_mdiClient);
}

CMDIFrameWnd::~CMDIFrameWnd()
{
    // Children still owned by Qt are deleted after this body has run; with the pointer cleared,
    // their destructors do not call back into a half-destroyed frame.
    for (CMDIChildWnd* child : m_children)
        child->m_mdiFrame = nullptr;
}

void CMDIFrameWnd::AddChild(CMDIChildWnd* child)
{
    if (!child || std::find(m_children.begin(), m_children.end(), child) != m_children.end())
        return;
    child->m_mdiFrame = this;
    child->setWindowFlags(Qt::Widget);
    m_mdiClient->addWidget(child);
    m_children.push_back(child);
}

void CMDIFrameWnd::RemoveChild(CMDIChildWnd* child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return;
    m_children.erase(it);
    m_mdiClient->removeWidget(child);
    child->m_mdiFrame = nullptr;
    if (m_active == child) {
        // Cleared first, so MDIActivate finds no previous child and the removed one gets no
        // deactivation call. With A, B, C listed and C active, removing C activates B.
        m_active = nullptr;
        if (!m_children.empty())
            MDIActivate(m_children.back());
    }
}

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* child)
{
    if (child == m_active || (child && child->m_mdiFrame != this))
        return;
    CMDIChildWnd* previous = m_active;
    // Stored before the callbacks, so both children already see the new active child when they are
    // told, the old one first.
    m_active = child;
    if (child)
        m_mdiClient->setCurrentWidget(child);
    if (previous)
        previous->OnMDIActivate(FALSE, child);
    if (child)
        child->OnMDIActivate(TRUE, previous);
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    return m_active ? static_cast<CFrameWnd*>(m_active) : this;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, int code, void* extra)
{
    if (m_active && m_active->OnCmdMsg(id, code, extra))
        return TRUE;
    return CFrameWnd::OnCmdMsg(id, code, extra);
}
