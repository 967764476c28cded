// The file manager's page in the host: a two-row splitter, the PC pane
// above and the handset pane below. The handset row stays shut while the
// phone is away and slides open when the engine reports it (timer 1000);
// a resize while connected splits the page in half again. Host UI thread.
#pragma once

#include "dossola_export.h"

#include "compat/ui/CMDIChildWnd.h"
#include "modules/Dossola/view/CFMSplitterWnd.h"
#include "modules/Dossola/view/HandsetRowSlide.h"

class CDossolaView;
class CHandSetView;

class DOSSOLA_EXPORT CChildFrame : public CMDIChildWnd
{
public:
    CChildFrame();
    ~CChildFrame() override;

    BOOL OnCreateClient(CCreateContext* context) override;
    // The host's activation of the page changes nothing here.
    void OnMDIActivate(BOOL activate, CMDIChildWnd* other) override;

    CFMSplitterWnd m_wndSplitter;
    bool m_bSplitterReady = false;
    dossola::HandsetRowSlide m_slide;

    QWidget* PcPane() const { return m_wndSplitter.GetPane(0, 0); }
    CDossolaView* PcView() const;
    CHandSetView* HandSetView() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    LRESULT OnEngineConnect(WPARAM wParam, LPARAM lParam);
    LRESULT OnQueryCmdUi(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);

    DECLARE_MESSAGE_MAP()

private:
    void apply(const dossola::HandsetRowSlide::Action& action);
};
