// The host's main frame: frameless and shaped by the skin's outline, with
// the tool bar on top, the status bar at the bottom and the left edge and
// the sidebar on the left around the module views. It is the switchboard
// of the host: module views, the sidebar, the bars and the relay talk to
// each other through messages to it. Its WM_WINDOW_READY brings the host to
// life: relay, modules, sidebar, first module, window shown. GUI thread
// only.
#pragma once

#include "keystoneframe_export.h"

#include "compat/ui/CMDIFrameWnd.h"
#include "host/ModuleLoader.h"

#include <QImage>
#include <QPoint>

#include <cstdint>
#include <memory>

class CCmdUI;
class CCoolDialogBar;
class CFunDLLInfo;
class CFuncDialog;
class CSkinBarDialog;
class CSkinCoolBar;
class CStatusBarDialog;
class CToolBarDialog;

namespace host {
class RelayThread;
}
namespace relay {
class PanelRegistration;
}

class KEYSTONEFRAME_EXPORT CMainFrame : public CMDIFrameWnd
{
public:
    // The docking bars of the tool bar, the status bar, the left edge and
    // the sidebar.
    static constexpr UINT kTopBarId = 0xE818;
    static constexpr UINT kBottomBarId = 0xE819;
    static constexpr UINT kLeftEdgeBarId = 0xE81A;
    static constexpr UINT kSidebarBarId = 0xE81B;

    explicit CMainFrame(host::LibraryLoader loader);
    ~CMainFrame() override;

    // Makes the bars and gives them their backgrounds; FALSE when a bar
    // could not be made.
    BOOL OnCreate();

    CFunDLLInfo* m_pActiveDLLInfo = nullptr;

    CToolBarDialog* toolBar() const { return m_toolBar; }
    CStatusBarDialog* statusBar() const { return m_statusBar; }
    CFuncDialog* sidebar() const { return m_sidebar; }
    CSkinCoolBar* sidebarBar() const { return m_sidebarBar; }
    CCoolDialogBar* topBar() const { return m_topBar; }
    CCoolDialogBar* bottomBar() const { return m_bottomBar; }
    CCoolDialogBar* leftEdgeBar() const { return m_leftEdgeBar; }
    // The 1-pixel line down the window's last column, between the bars.
    CSkinBarDialog* rightEdge() const { return m_rightEdge; }
    // The skin picture's pixel whose colour the right border takes.
    static QPoint rightBorderPixel();
    const host::ModuleLists& modules() const { return m_modules; }
    const QImage& skinPicture() const { return m_skin; }
    host::RelayThread* relay() const { return m_relay.get(); }
    // The window's outline in its own coordinates, as last set.
    const QRegion& outline() const { return m_outline; }
    // The launcher panel's window, 0 while unknown.
    HWND panelWindow() const { return m_hPanelWnd; }
    void setPanelWindow(HWND panel) { m_hPanelWnd = panel; }
    // Ends start-up when the panel cannot be asked: the queue name the relay
    // uses.
    const std::u16string& engineQueueName() const { return m_queueName; }

    LRESULT OnWindowReady(WPARAM wParam, LPARAM lParam);
    LRESULT OnEngineConnect(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetActiveDllInfo(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetStatusText(WPARAM wParam, LPARAM lParam);
    LRESULT OnStatusHint(WPARAM wParam, LPARAM lParam);
    LRESULT OnCallWebInstall(WPARAM wParam, LPARAM lParam);
    LRESULT OnCheckAgentVersion(WPARAM wParam, LPARAM lParam);
    LRESULT OnQueryCmdUI(WPARAM wParam, LPARAM lParam);
    LRESULT OnSearch(WPARAM wParam, LPARAM lParam);
    LRESULT OnStartAutoSync(WPARAM wParam, LPARAM lParam);
    LRESULT OnRegClientReply(WPARAM wParam, LPARAM lParam);
    LRESULT OnTreeForward(UINT message, WPARAM wParam, LPARAM lParam);
    void OnUpdateCommandRange(CCmdUI* ui);
    void OnHelpFinder();
    void OnConnection();
    // The bars' title band and size grip: HTCAPTION moves the window,
    // HTBOTTOMRIGHT resizes it; by hand when no window manager does it.
    LRESULT OnNcLButtonDown(WPARAM wParam, LPARAM lParam);
    void OnEnableAutoSync();
    void OnBackup();
    void OnRestore();
    void OnDestroy();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Whether the new-agent notice is due: a running agent older than the
    // newest known one, not yet told in this run.
    static bool AgentNoticeDue(std::uint32_t running, std::uint32_t newest, bool shown);
    // The manual resize in progress (no window manager to do it).
    bool manualResizing() const { return m_manualResize; }

    DECLARE_MESSAGE_MAP()

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateOutline();
    void placeRightEdge();
    void registerWithPanel();
    void launchSafekeep(bool backup);
    void sendToActiveChild(UINT message, WPARAM wParam, LPARAM lParam);
    // The documents of the modules but the first active one, which open
    // once the first frame is drawn, or at once when something reaches for
    // the modules before that.
    void openRemainingModules();

    host::LibraryLoader m_loader;
    QImage m_skin;
    CToolBarDialog* m_toolBar = nullptr;
    CStatusBarDialog* m_statusBar = nullptr;
    CSkinBarDialog* m_leftEdge = nullptr;
    CFuncDialog* m_sidebar = nullptr;
    CCoolDialogBar* m_topBar = nullptr;
    CCoolDialogBar* m_bottomBar = nullptr;
    CCoolDialogBar* m_leftEdgeBar = nullptr;
    CSkinCoolBar* m_sidebarBar = nullptr;
    CSkinBarDialog* m_rightEdge = nullptr;
    host::ModuleLists m_modules;
    std::unique_ptr<host::RelayThread> m_relay;
    std::unique_ptr<relay::PanelRegistration> m_registration;
    std::u16string m_queueName = u"PlatformMsgQueue";
    HWND m_hPanelWnd = nullptr;
    QRegion m_outline;
    QSize m_normalSize;
    bool m_destroyed = false;
    bool m_openModulesAfterPaint = false;
    bool m_manualResize = false;
    QPoint m_resizeStart;
    QRect m_resizeFrom;
    QRect m_lastSizing;
};
