// The main frame of a multi-document program. Its MDI client holds every
// child frame as one maximised page, and activating a child
// shows its page and tells the views (OnActivateView). Commands go to the
// active child (view, document, child frame) before this frame and the app.
// GUI thread only.
#pragma once

#include "compat/ui/CFrameWnd.h"

#include <vector>

class CMDIChildWnd;

namespace compat::ui {
class MdiClient;
}

class VERDIGOUI_EXPORT CMDIFrameWnd : public CFrameWnd
{
public:
    explicit CMDIFrameWnd(QWidget* parent = nullptr);
    ~CMDIFrameWnd() override;

    compat::ui::MdiClient* mdiClient() const { return m_mdiClient; }
    // Takes the child frame as a page (Qt owns it from now on).
    void AddChild(CMDIChildWnd* child);
    void RemoveChild(CMDIChildWnd* child);
    void MDIActivate(CMDIChildWnd* child);
    CMDIChildWnd* MDIGetActive() const { return m_active; }
    const std::vector<CMDIChildWnd*>& children() const { return m_children; }

    CFrameWnd* GetActiveFrame() override;
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;

private:
    compat::ui::MdiClient* m_mdiClient = nullptr;
    std::vector<CMDIChildWnd*> m_children;
    CMDIChildWnd* m_active = nullptr;
};
