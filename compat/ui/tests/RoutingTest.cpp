/*
 * Checks how commands, update requests and window messages find their handlers. View, document,
 * child frame, main frame and application handle overlapping id ranges and write their name into
 * g_handledBy, which the tests read after a message, a menu choice or a click and clear where an
 * earlier name could mislead. The Route fixture joins the five by opening a document through a
 * template. Further tests run IdleHub rounds by hand to see buttons take their states, and the
 * last one counts the rounds that the event loop brings by itself.
 */
#include "compat/ui/CButton.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CDocument.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CMDIFrameWnd.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/CView.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/IdleHub.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

namespace {

// Commands 100..104 are handled from the view down to the app: each target
// handles the ids from its own level on, so the first in the route wins.
std::string g_handledBy;

// The end of the route. Its range covers 100 to 104, but only 104 gets this far; the nearer
// targets take the others, and 105 is in no table.
class RouteApp : public CWinApp
{
    void OnAppCmd(UINT) { g_handledBy = "app"; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RouteApp, CWinApp)
ON_COMMAND_RANGE(100, 104, &RouteApp::OnAppCmd)
END_MESSAGE_MAP()

class RouteMain : public CMDIFrameWnd
{
    void OnCmd(UINT) { g_handledBy = "main"; }
    // Command 106 has a handler and also an update handler that disables it, so a disabled 106
    // shows that the update handler decides over the mere presence of a command handler.
    void OnCmd106() { g_handledBy = "main 106"; }
    void OnDisable(CCmdUI* ui) { ui->Enable(FALSE); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RouteMain, CMDIFrameWnd)
ON_COMMAND_RANGE(100, 103, &RouteMain::OnCmd)
ON_COMMAND(106, &RouteMain::OnCmd106)
ON_UPDATE_COMMAND_UI(106, &RouteMain::OnDisable)
END_MESSAGE_MAP()

class RouteChild : public CMDIChildWnd
{
    void OnCmd(UINT) { g_handledBy = "child"; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RouteChild, CMDIChildWnd)
ON_COMMAND_RANGE(100, 102, &RouteChild::OnCmd)
END_MESSAGE_MAP()

class RouteDoc : public CDocument
{
    void OnCmd(UINT) { g_handledBy = "doc"; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RouteDoc, CDocument)
ON_COMMAND_RANGE(100, 101, &RouteDoc::OnCmd)
END_MESSAGE_MAP()

class RouteViewBase : public CView
{
public:
    // The answer is built from the second parameter, so 41 giving 42 shows that the parameter went
    // in and the result came back.
    LRESULT OnPing(WPARAM, LPARAM l) { return l + 1; }
    // RouteView has its own entry for this message, so -1 coming back would mean that the base
    // table was searched first.
    LRESULT OnPong(WPARAM, LPARAM) { return -1; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RouteViewBase, CView)
ON_MESSAGE(WM_APP + 1, &RouteViewBase::OnPing)
ON_MESSAGE(WM_APP + 2, &RouteViewBase::OnPong)
END_MESSAGE_MAP()

class RouteView : public RouteViewBase
{
public:
    int timerTicks = 0;
    void OnTimer(UINT_PTR id)
    {
        // Ticks of other timers are ignored, so the count belongs to the timer the test started
        // with id 7.
        if (id == 7)
            ++timerTicks;
    }

private:
    void OnCmd() { g_handledBy = "view"; }
    // Sets the check mark only and leaves the enabled state alone; the menu item must still come
    // out enabled, because command 100 has a handler.
    void OnUpdate100(CCmdUI* ui) { ui->SetCheck(1); }
    LRESULT OnPongHere(WPARAM, LPARAM) { return 99; }
    DECLARE_MESSAGE_MAP()
};
// There is no entry for WM_APP + 1 here, so that message has to go on to the table of
// RouteViewBase.
BEGIN_MESSAGE_MAP(RouteView, RouteViewBase)
ON_COMMAND(100, &RouteView::OnCmd)
ON_UPDATE_COMMAND_UI(100, &RouteView::OnUpdate100)
ON_MESSAGE(WM_APP + 2, &RouteView::OnPongHere)
ON_WM_TIMER()
END_MESSAGE_MAP()

// A bar that handles its own buttons' commands, as a title bar does; the
// frame's route knows nothing of them.
class OwnBar : public CWndT<QWidget>
{
public:
    void OnOwn(UINT id) { g_handledBy = "bar " + std::to_string(id); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(OwnBar, CWnd)
ON_COMMAND_RANGE(110, 111, &OwnBar::OnOwn)
END_MESSAGE_MAP()

// A bar with two buttons of its own, whose states its own handlers give at
// idle; the second button is never made.
class OwnStatesBar : public CWndT<QWidget>
{
public:
    // The state OnUpdateSend gives the button; a test changes it between idle rounds to see
    // whether the handler is asked again.
    bool ready = false;
    int idleRounds = 0;
    CButton send;
    CButton unmade;

    void OnSend() { g_handledBy = "send"; }
    void OnUpdateSend(CCmdUI* ui) { ui->Enable(ready); }
    // Leaves a trace in g_handledBy, so a test can tell that this handler was not called.
    void OnUpdateUnmade(CCmdUI*) { g_handledBy = "unmade asked"; }
    LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM)
    {
        ++idleRounds;
        // The second pair belongs to a button that no test creates. It must be skipped without
        // asking OnUpdateUnmade.
        UpdateOwnControls(this, {{send.widget(), 112}, {unmade.widget(), 113}});
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(OwnStatesBar, CWnd)
ON_COMMAND(112, &OwnStatesBar::OnSend)
ON_UPDATE_COMMAND_UI(112, &OwnStatesBar::OnUpdateSend)
ON_UPDATE_COMMAND_UI(113, &OwnStatesBar::OnUpdateUnmade)
ON_MESSAGE(WM_IDLEUPDATECMDUI, &OwnStatesBar::OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

struct Route : testing::Test
{
    // The main frame is made known to the application before the template opens a document, since
    // the new child frame belongs inside it. The handler name is cleared last, so nothing from
    // this set-up reaches a test.
    Route()
    {
        auto* main = new RouteMain;
        app.m_pMainWnd = main;
        frame.reset(main);
        docTemplate = new CMultiDocTemplate(1, compat::ui::makeFactory<RouteDoc>(),
            compat::ui::makeFactory<RouteChild>(), compat::ui::makeFactory<RouteView>());
        app.AddDocTemplate(docTemplate);
        // A null path opens a new, empty document rather than a file.
        document = docTemplate->OpenDocumentFile(nullptr);
        g_handledBy.clear();
    }
    ~Route() override
    {
        // The documents close while the frame that holds their windows still exists; the frame
        // goes next, before the application object, which is destroyed with the members.
        docTemplate->CloseAllDocuments();
        frame.reset();
    }
    // Needs an open child frame with a RouteView in it: neither the active child nor the cast is
    // checked.
    RouteView* view() const { return static_cast<RouteView*>(frame->MDIGetActive()->GetActiveView()); }

    RouteApp app;
    // The same object as app.m_pMainWnd; the fixture owns it.
    std::unique_ptr<RouteMain> frame;
    CDocTemplate* docTemplate = nullptr;
    CDocument* document = nullptr;
};

TEST_F(Route, CommandTakesTheFirstTargetOnTheRoute)
{
    ASSERT_NE(document, nullptr);
    struct Case
    {
        UINT id;
        const char* handler;
    };
    // Each level's range ends one id earlier than that of the level behind it. For 102 the view
    // and the document have no entry, so the child frame is the first that does; 105 must leave
    // the string empty.
    const Case cases[] = {{100, "view"}, {101, "doc"}, {102, "child"}, {103, "main"}, {104, "app"}, {105, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        g_handledBy.clear();
        // The id travels in the low word of the first parameter; the zero in the high word marks a
        // command that is no control's notification.
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.id), 0), 0);
        EXPECT_EQ(g_handledBy, c.handler);
    }
    // Posted commands take the same road through the joined loop.
    g_handledBy.clear();
    frame->PostMessage(WM_COMMAND, 101, 0);
    EXPECT_TRUE(verdigo::test::pumpUntil([] { return g_handledBy == "doc"; }));
}

TEST_F(Route, UpdateUIDisablesMenuItems)
{
    CMenu popup;
    popup.CreatePopupMenu();
    popup.AppendMenu(MF_STRING, 100, u"View's");
    popup.AppendMenu(MF_STRING, 103, u"Main's");
    popup.AppendMenu(MF_SEPARATOR);
    popup.AppendMenu(MF_STRING, 106, u"Disabled by update");
    popup.AppendMenu(MF_STRING, 107, u"Nobody's");
    CMenu bar;
    bar.CreateMenu();
    bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&popup), u"&File");
    frame->SetMenu(&bar);
    QMenu* file = bar.GetSubMenu(0)->menu();
    // The popup's states are brought up to date when it is about to show, so sending the signal by
    // hand updates them without opening a menu.
    Q_EMIT file->aboutToShow();
    struct Case
    {
        UINT id;
        bool enabled;
        bool checked;
    };
    // 100 is checked by its update handler, 103 is enabled for having a handler, 106 is disabled
    // by its update handler, and 107 is disabled because nobody handles it.
    const Case cases[] = {{100, true, true}, {103, true, false}, {106, false, false}, {107, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        QAction* action = bar.findAction(c.id);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->isEnabled(), c.enabled);
        EXPECT_EQ(action->isChecked(), c.checked);
    }
    // Choosing an item sends its command along the route.
    bar.findAction(100)->trigger();
    EXPECT_EQ(g_handledBy, "view");

    // The idle hub updates the bars' buttons the same way.
    auto* toolBar = new QWidget;
    auto* enabled = new QPushButton(QStringLiteral("103"), toolBar);
    // The id ties a plain Qt button to a command; without it the hub could not tell which handler
    // to ask.
    compat::ui::setControlId(enabled, 103);
    auto* disabled = new QPushButton(QStringLiteral("106"), toolBar);
    compat::ui::setControlId(disabled, 106);
    frame->AddBar(toolBar, CFrameWnd::BarSide::Top);
    frame->show();
    compat::ui::IdleHub::instance().runIdle();
    EXPECT_TRUE(enabled->isEnabled());
    EXPECT_FALSE(disabled->isEnabled());
}

TEST_F(Route, ButtonsWhoseOwnWindowHandlesThemStayEnabledThroughIdleRounds)
{
    constexpr DWORD kVisible = 0x10000000;
    auto* bar = new OwnBar;
    frame->AddBar(bar, CFrameWnd::BarSide::Top);
    CButton own;
    ASSERT_TRUE(own.Create(u"110", kVisible, RECT{0, 0, 40, 20}, bar, 110));
    // Deeper in the bar, on a plain widget: the bar still gets its clicks.
    CButton inner;
    ASSERT_TRUE(inner.Create(u"111", kVisible, RECT{0, 0, 40, 20}, bar, 111));
    inner.widget()->setParent(new QWidget(bar));
    CButton orphan;
    // No window handles 107. Seeing this button go disabled proves that the rounds did reach the
    // bar, so the other two stayed enabled for a reason.
    ASSERT_TRUE(orphan.Create(u"107", kVisible, RECT{0, 0, 40, 20}, bar, 107));
    frame->show();
    // More than one round, so that a later one cannot undo what the first left right.
    for (int round = 0; round < 3; ++round)
        compat::ui::IdleHub::instance().runIdle();
    EXPECT_TRUE(own.IsWindowEnabled());
    EXPECT_TRUE(inner.IsWindowEnabled());
    EXPECT_FALSE(orphan.IsWindowEnabled());
    verdigo::test::click(own.widget());
    EXPECT_EQ(g_handledBy, "bar 110");
    verdigo::test::click(inner.widget());
    EXPECT_EQ(g_handledBy, "bar 111");
}

TEST_F(Route, AWindowsOwnButtonsTakeTheStatesItsHandlersGiveAtIdle)
{
    constexpr DWORD kVisible = 0x10000000;
    auto* bar = new OwnStatesBar;
    frame->AddBar(bar, CFrameWnd::BarSide::Top);
    ASSERT_TRUE(bar->send.Create(u"Send", kVisible, RECT{0, 0, 40, 20}, bar, 112));
    frame->show();
    // Both states come up twice, so the button has to follow its handler in both directions and
    // not just once.
    for (const bool ready : {false, true, false, true}) {
        SCOPED_TRACE(ready);
        bar->ready = ready;
        compat::ui::IdleHub::instance().runIdle();
        EXPECT_EQ(bar->send.IsWindowEnabled(), ready);
    }
    EXPECT_EQ(g_handledBy, "") << "a button not made yet is passed over";
    verdigo::test::click(bar->send.widget());
    EXPECT_EQ(g_handledBy, "send");
}

// Module pages in the frame's body, one of them behind the other: the idle
// round reaches the shown one however deep it sits, and a hidden page only
// once it shows.
TEST_F(Route, IdleRoundsReachShownPagesOnlyAndAHiddenPageOnceItShows)
{
    constexpr DWORD kVisible = 0x10000000;
    auto* holder = new QWidget(frame->centralWidget());
    auto* front = new OwnStatesBar;
    // The front page sits one plain widget deeper than the back page, so the round has to search
    // below the holder's direct children.
    front->setParent(new QWidget(holder));
    auto* back = new OwnStatesBar;
    back->setParent(holder);
    for (OwnStatesBar* page : {front, back})
        ASSERT_TRUE(page->send.Create(u"Send", kVisible, RECT{0, 0, 40, 20}, page, 112));
    // Every widget from the holder down to the front page is shown, as a page counts as visible
    // only when all its ancestors are.
    frame->show();
    holder->show();
    front->parentWidget()->show();
    front->show();
    back->hide();
    compat::ui::IdleHub& hub = compat::ui::IdleHub::instance();
    for (const bool ready : {true, false, true}) {
        SCOPED_TRACE(ready);
        front->ready = ready;
        hub.runIdle();
        EXPECT_EQ(front->send.IsWindowEnabled(), ready);
        // The back page's ready flag is false, so a single update would have disabled this button.
        EXPECT_TRUE(back->send.IsWindowEnabled()) << "the hidden page's button was updated";
    }
    // Three calls of runIdle and no event loop in between: the shown page gets exactly one message
    // for each round.
    EXPECT_EQ(front->idleRounds, 3);
    EXPECT_EQ(back->idleRounds, 0);

    // The pages change places: the one now shown takes its states at the next round.
    front->hide();
    back->show();
    hub.runIdle();
    // Its flag is still false, so the first round after showing disables the button that hidden
    // rounds had left enabled.
    EXPECT_FALSE(back->send.IsWindowEnabled());
    EXPECT_EQ(back->idleRounds, 1);
    EXPECT_EQ(front->idleRounds, 3);
    back->ready = true;
    hub.runIdle();
    EXPECT_TRUE(back->send.IsWindowEnabled());
}

TEST_F(Route, MessageTablesChainToTheBaseAndTheLoopDeliversTimers)
{
    RouteView* v = view();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->SendMessage(WM_APP + 1, 0, 41), 42) << "entry of the base class";
    EXPECT_EQ(v->SendMessage(WM_APP + 2, 0, 0), 99) << "the derived class's entry wins";
    // The answer 1 says that the timer was set; it is not the timer's id, which is 7.
    EXPECT_EQ(v->SetTimer(7, 10), 1u);
    // Waiting for two ticks shows that the timer repeats.
    EXPECT_TRUE(verdigo::test::pumpUntil([v] { return v->timerTicks >= 2; }));
    v->KillTimer(7);

    // Copied now, because the view is gone once its child frame is deleted and v may not be used
    // after that.
    const HWND handle = v->m_hWnd;
    EXPECT_TRUE(IsWindow(handle));
    EXPECT_EQ(CWnd::FromHandlePermanent(handle), v);
    frame->MDIGetActive()->DestroyWindow();
    delete frame->MDIGetActive();
    EXPECT_FALSE(IsWindow(handle)) << "the handle dies with its widget";
    EXPECT_EQ(CWnd::FromHandlePermanent(handle), nullptr);
}

TEST_F(Route, OnlyWakeUpsThatDoMoreThanPaintBringAnIdleRound)
{
    compat::ui::IdleHub& hub = compat::ui::IdleHub::instance();
    frame->show();
    int frames = 0;
    QTimer animation;
    compat::ui::IdleHub::markAnimationTimer(&animation);
    QObject::connect(&animation, &QTimer::timeout, [&] {
        ++frames;
        // Each frame asks for a repaint, so these wake-ups bring both the marked timer and paint
        // events.
        frame->widget()->update();
    });
    // Blocking rounds, as the real loop runs them (the hub works when the
    // loop is about to block).
    const auto animate = [&](int count) {
        // Runs until count more frames have come, with at most 100 rounds for each, so a stalled
        // timer gives false instead of an endless loop. The animation has to be running, or the
        // blocking wait may never return.
        const int end = frames + count;
        for (int round = 0; round < 100 * count && frames < end; ++round)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return frames >= end;
    };
    animation.start(5);
    // What the start-up set off is done when no round comes for longer than
    // the hub's 100 ms limit: a round held back by that limit (an earlier
    // test's, too) comes within it.
    bool settled = false;
    // Each attempt watches for 150 ms, longer than the limit, and counts as settled only if no
    // idle round came in that time; after 20 attempts the test gives up.
    for (int attempt = 0; attempt < 20 && !settled; ++attempt) {
        const int count = hub.idleCount();
        QElapsedTimer quiet;
        quiet.start();
        for (int round = 0; round < 1000 && quiet.elapsed() < 150; ++round)
            ASSERT_TRUE(animate(1));
        settled = hub.idleCount() == count;
    }
    ASSERT_TRUE(settled) << "animation frames bring idle rounds";
    const int before = hub.idleCount();
    // Forty frames at 5 ms take about 200 ms, twice the limit, so a round merely held back would
    // show up in the count.
    ASSERT_TRUE(animate(40));
    EXPECT_EQ(hub.idleCount(), before);

    // A message is a reason: its round follows, at most the 100 ms limit later.
    ASSERT_TRUE(::PostMessage(view()->m_hWnd, WM_NULL, 0, 0));
    // The message asks for nothing; its arrival alone must bring the round. The animation still
    // runs, which keeps each blocking wait short.
    for (int round = 0; round < 1000 && hub.idleCount() == before; ++round)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_GT(hub.idleCount(), before);
}

} // namespace
