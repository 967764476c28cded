// A child frame inside the MDI client: it holds one view and routes commands
// view → document → itself; the main frame carries them on. GUI thread only.
#pragma once

#include "compat/ui/CFrameWnd.h"

class CMDIFrameWnd;

class VERDIGOUI_EXPORT CMDIChildWnd : public CFrameWnd
{
public:
    explicit CMDIChildWnd(QWidget* parent = nullptr);
    ~CMDIChildWnd() override;

    CMDIFrameWnd* GetMDIFrame() const { return m_mdiFrame; }
    void MDIActivate();
    // Called by the MDI frame when this page is shown or left.
    virtual void OnMDIActivate(BOOL activate, CMDIChildWnd* other);
    // Inside an MDI frame: becomes the page in front, which the client area
    // shows when it is visible.
    void ActivateFrame() override;
    void OnClose() override;

private:
    friend class CMDIFrameWnd;
    CMDIFrameWnd* m_mdiFrame = nullptr;
};
