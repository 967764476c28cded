// The far end of the two-process tests: a Qt program ("serve <title>") with
// one window whose WM_COPYDATA handler sends the bytes back reversed to the
// sender while the sender still waits. A second plain window holds the
// focus at start, so a raise of the first shows.
#include "compat/ui/CWinApp.h"
#include "compat/ui/CWnd.h"
#include "compat/win/Messages.h"
#include "compat/win/TextCodec.h"

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr UINT kHandledCount = WM_APP + 1;
constexpr UINT kIsActive = WM_APP + 2;

class PeerWindow : public CWndT<QWidget>
{
public:
    BOOL OnCopyData(CWnd* sender, COPYDATASTRUCT* cds)
    {
        ++m_handled;
        if (!sender || !cds)
            return FALSE;
        auto* bytes = static_cast<const std::uint8_t*>(cds->lpData);
        std::vector<std::uint8_t> reversed(bytes, bytes + cds->cbData);
        std::reverse(reversed.begin(), reversed.end());
        COPYDATASTRUCT back{cds->dwData + 1, cds->cbData, reversed.data()};
        DWORD_PTR answer = 0;
        if (!SendMessageTimeout(sender->m_hWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hWnd),
                reinterpret_cast<LPARAM>(&back), SMTO_NORMAL, 5000, &answer))
            return FALSE;
        return answer == 1 ? TRUE : FALSE;
    }
    LRESULT OnHandledCount(WPARAM, LPARAM) { return m_handled; }
    LRESULT OnIsActive(WPARAM, LPARAM) { return isActiveWindow() ? 1 : 0; }

private:
    int m_handled = 0;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PeerWindow, CWnd)
ON_WM_COPYDATA()
ON_MESSAGE(kHandledCount, &PeerWindow::OnHandledCount)
ON_MESSAGE(kIsActive, &PeerWindow::OnIsActive)
END_MESSAGE_MAP()

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc < 3 || std::string(argv[1]) != "serve")
        return 2;
    QApplication qt(argc, argv);
    // The count is an integer: the test program may ask for it.
    compat::allowAcrossProcesses(kHandledCount);
    compat::allowAcrossProcesses(kIsActive);
    CWinApp app;
    PeerWindow window;
    window.SetWindowText(compat::utf8ToUtf16(argv[2]));
    window.show();
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.show();
    other.activateWindow();
    app.m_pMainWnd = &window;
    QApplication::setQuitOnLastWindowClosed(false);
    return app.Run();
}
