// WM_ACTIVATEAPP reaches every top-level window of the program when the
// program gains or loses the desktop's focus, and only then.
#include "compat/ui/CFrameWnd.h"
#include "compat/ui/CWinApp.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

class WatchFrame : public CFrameWnd
{
public:
    LRESULT OnActivateApp(WPARAM active, LPARAM other)
    {
        got.push_back(static_cast<int>(active));
        EXPECT_EQ(other, 0);
        return 0;
    }
    std::vector<int> got;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(WatchFrame, CFrameWnd)
ON_MESSAGE(WM_ACTIVATEAPP, &WatchFrame::OnActivateApp)
END_MESSAGE_MAP()

bool settle(Qt::ApplicationState state)
{
    return verdigo::test::pumpUntil([state] { return QGuiApplication::applicationState() == state; });
}

} // namespace

TEST(ActivateApp, GainAndLossReachEveryTopLevelWindowOnce)
{
    // An earlier test may have left the program active with no focus window (a closed box):
    // focus something briefly so that handing the focus away is a change Qt acts on.
    {
        QWidget before;
        before.show();
        QWindowSystemInterface::handleWindowActivated(before.windowHandle(), Qt::ActiveWindowFocusReason);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return QGuiApplication::focusWindow() == before.windowHandle(); }));
        QWindowSystemInterface::handleWindowActivated(nullptr, Qt::ActiveWindowFocusReason);
        ASSERT_TRUE(settle(Qt::ApplicationInactive));
    }
    CWinApp app;
    WatchFrame shown;
    WatchFrame hidden; // never shown: still one of the program's windows
    QWidget plain; // not one of ours: no message, no crash
    ASSERT_TRUE(settle(Qt::ApplicationInactive));

    shown.show();
    shown.activateWindow();
    ASSERT_TRUE(settle(Qt::ApplicationActive));
    EXPECT_EQ(shown.got, std::vector<int>{1});
    EXPECT_EQ(hidden.got, std::vector<int>{1});

    // Focus moving between the program's own windows is no change.
    plain.show();
    plain.activateWindow();
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return QApplication::activeWindow() == &plain; }));
    shown.activateWindow();
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return QApplication::activeWindow() == &shown; }));
    EXPECT_EQ(shown.got, std::vector<int>{1});

    // Another program takes the focus, then ours gets it back.
    QWindowSystemInterface::handleWindowActivated(nullptr, Qt::ActiveWindowFocusReason);
    ASSERT_TRUE(settle(Qt::ApplicationInactive));
    EXPECT_EQ(shown.got, (std::vector<int>{1, 0}));
    EXPECT_EQ(hidden.got, (std::vector<int>{1, 0}));
    QWindowSystemInterface::handleWindowActivated(shown.windowHandle(), Qt::ActiveWindowFocusReason);
    ASSERT_TRUE(settle(Qt::ApplicationActive));
    EXPECT_EQ(shown.got, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(hidden.got, (std::vector<int>{1, 0, 1}));
}
