// A frame window: bars docked top, bottom and left around a client area
// (the first bar of a side is the outermost, as MFC docks them), an active
// view, a menu bar, and the command route view → document → frame → app.
// GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"

#include <QMainWindow>

#include <functional>
#include <vector>

class CDocument;
class CMenu;
class CView;
class QBoxLayout;

// What a new frame makes its client from: its document and the template's
// view kind.
struct CCreateContext
{
    CDocument* m_pCurrentDoc = nullptr;
    std::function<CView*()> m_pNewViewClass;
};

class VERDIGOUI_EXPORT CFrameWnd : public CWndT<QMainWindow>
{
public:
    enum class BarSide { Top, Bottom, Left };

    explicit CFrameWnd(QWidget* parent = nullptr);
    ~CFrameWnd() override;

    // The frame does not own the bar's CWnd object; Qt owns the widget.
    void AddBar(QWidget* bar, BarSide side);
    const std::vector<QWidget*>& bars() const { return m_bars; }
    void SetClient(QWidget* client);
    // Makes the client once the frame exists (the template calls it); the
    // default makes one view of the context's kind, the client and active
    // view. FALSE ends the frame.
    virtual BOOL OnCreateClient(CCreateContext* context);
    // A view from the factory, created and joined to the context's
    // document; null when the view refused to be created (nothing is left).
    static CView* CreateView(const std::function<CView*()>& factory, CCreateContext* context);
    QWidget* GetClient() const { return m_client; }

    CView* GetActiveView() const { return m_pViewActive; }
    virtual void SetActiveView(CView* view, BOOL notify = TRUE);
    virtual CDocument* GetActiveDocument();
    virtual CFrameWnd* GetActiveFrame() { return this; }
    void InitialUpdateFrame(CDocument* document, BOOL makeVisible);
    // Brings the frame up once its views are ready: shows it.
    virtual void ActivateFrame();

    // Shows the menu's pop-ups in the menu bar; their items are enabled by
    // update-UI through this frame and send WM_COMMAND to it. Not owned.
    void SetMenu(CMenu* menu);
    CMenu* GetMenu() const { return m_menu; }

    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    // Idle work: update-UI of the shown bars, WM_IDLEUPDATECMDUI to every
    // shown descendant.
    virtual void OnIdleUpdateCmdUI();
    void OnClose() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // MDI child frames leave the application to their main frame.
    bool m_routeToApp = true;
    CView* m_pViewActive = nullptr;

private:
    QWidget* m_body = nullptr;
    QBoxLayout* m_topBars = nullptr;
    QBoxLayout* m_bottomBars = nullptr;
    QBoxLayout* m_middle = nullptr;
    QWidget* m_client = nullptr;
    std::vector<QWidget*> m_bars;
    int m_leftCount = 0;
    CMenu* m_menu = nullptr;
};
