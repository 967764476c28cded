/*
 * Exercises window messages between two processes, and a test probe that answers requests about
 * windows and trees over the same kind of message. The tests that need a second process start it
 * through UiPeer, assert that its window came up, and then reach it with SendMessage,
 * SendMessageTimeout or sendBytes. Home catches what the peer sends back while such a send is
 * still waiting. The last two tests stay in this process: they pass requests straight to
 * TestProbe::handle and compare the answers with real Qt trees.
 */
#include "compat/ui/CWnd.h"
#include "compat/ui/TestProbe.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QElapsedTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The peer's reply is read as a running count of the WM_COPYDATA messages its handler took. Tests
// compare two readings, so the starting value does not matter.
constexpr UINT kHandledCount = WM_APP + 1;

// Our side: a window that takes the peer's answer while our send waits.
class Home : public CWndT<QWidget>
{
public:
    // The bytes are copied out because the sender's buffer is good only while WM_COPYDATA is being
    // handled. A later message replaces an earlier one, and TRUE tells the sender that the data
    // was taken.
    BOOL OnCopyData(CWnd*, COPYDATASTRUCT* cds)
    {
        auto* bytes = static_cast<const std::uint8_t*>(cds->lpData);
        reply.assign(bytes, bytes + cds->cbData);
        replyTag = cds->dwData;
        return TRUE;
    }
    std::vector<std::uint8_t> reply;
    ULONG_PTR replyTag = 0;

private:
    DECLARE_MESSAGE_MAP()
};

// The map entry is what routes WM_COPYDATA to OnCopyData; without it the method would be an
// ordinary member that no message reaches.
BEGIN_MESSAGE_MAP(Home, CWnd)
ON_WM_COPYDATA()
END_MESSAGE_MAP()

struct UiPeer
{
    // A failed start is recorded with EXPECT and leaves window null, since ASSERT cannot be used
    // in a constructor. That is why a test has to assert on window before it uses the peer.
    UiPeer()
    {
        // The process id keeps the titles of test programs running side by side apart. Peers
        // started one after another by one program share a title, so each must be gone before the
        // next starts.
        title = "ui-peer-" + std::to_string(compat::currentProcessId());
        std::string error;
        process = compat::Process::start(compat::programFolder() / "VerdigoUiPeer", {"serve", title}, {}, &error);
        EXPECT_TRUE(process) << error;
        if (process)
            window = compat::waitForMainWindow(*process, 60000);
    }
    // Ends the peer even when an ASSERT left the test early. The wait after the kill keeps this
    // peer from overlapping with the next one, which gets the same title.
    ~UiPeer()
    {
        if (process && process->running()) {
            process->signal(SIGCONT);
            process->signal(SIGKILL);
            process->wait(INFINITE);
        }
    }
    std::string title;
    std::unique_ptr<compat::Process> process;
    HWND window = nullptr;
};

// Sends the bytes under tag 7 and waits at most timeoutMs. claimedSender goes into wParam
// unchecked, so a test can name a window that is not its own. The outcome has two parts: *answered
// tells whether the send completed, and the return value is the receiver's result, which starts at
// 0.
LRESULT sendBytes(HWND to, HWND claimedSender, const std::vector<std::uint8_t>& bytes, UINT timeoutMs, bool* answered)
{
    // lpData is not const, hence the cast. It points into the caller's vector, which must stay
    // alive until the send returns.
    COPYDATASTRUCT cds{7, static_cast<DWORD>(bytes.size()), const_cast<std::uint8_t*>(bytes.data())};
    DWORD_PTR result = 0;
    *answered = SendMessageTimeout(to, WM_COPYDATA, reinterpret_cast<WPARAM>(claimedSender),
                    reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, timeoutMs, &result)
        != 0;
    return static_cast<LRESULT>(result);
}

// The peer is expected to return the six bytes reversed, under tag 8 where sendBytes used 7. No
// message loop runs after the send, so the checks on home hold only if the answer came in before
// the send returned.
TEST(CrossProcess, CopyDataAnsweredInsideTheSend)
{
    UiPeer peer;
    ASSERT_NE(peer.window, nullptr);
    Home home;
    // The zero byte shows that cbData decides the length: read as a C string, the request would
    // end after "REG".
    const std::vector<std::uint8_t> request{'R', 'E', 'G', 0, 1, 2};
    bool answered = false;
    // The peer's handler sends back to us; we serve it while our send waits.
    EXPECT_EQ(sendBytes(peer.window, home.m_hWnd, request, 5000, &answered), 1);
    EXPECT_TRUE(answered);
    EXPECT_EQ(home.reply, (std::vector<std::uint8_t>{2, 1, 0, 'G', 'E', 'R'}));
    EXPECT_EQ(home.replyTag, 8u);
}

// The test first waits until the peer reports its window inactive; otherwise the later change to
// active could not be put down to raiseWindow.
TEST(CrossProcess, RaiseMessageBringsThePeersWindowToTheFront)
{
    UiPeer peer;
    ASSERT_NE(peer.window, nullptr);
    constexpr UINT kIsActive = WM_APP + 2;
    // The peer's other window holds the focus.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return SendMessage(peer.window, kIsActive, 0, 0) == 0; }));
    EXPECT_EQ(compat::raiseMessage(), RegisterWindowMessage(u"VX_RAISE_WINDOW"));
    // Registered messages lie from 0xC000 up, clear of the WM_APP numbers used for the private
    // queries here.
    EXPECT_GE(compat::raiseMessage(), 0xC000u);
    ASSERT_TRUE(compat::raiseWindow(peer.window));
    // Activation may come some time after raiseWindow returns, so the state is polled.
    EXPECT_TRUE(verdigo::test::pumpUntil([&] { return SendMessage(peer.window, kIsActive, 0, 0) == 1; }));
    EXPECT_FALSE(compat::raiseWindow(nullptr));
}

// SIGSTOP freezes the peer but leaves its window in place, so the send has a real target that
// cannot reply.
TEST(CrossProcess, StoppedPeerGivesNoAnswerAtTheDeadline)
{
    UiPeer peer;
    ASSERT_NE(peer.window, nullptr);
    Home home;
    ASSERT_TRUE(peer.process->signal(SIGSTOP));
    QElapsedTimer timer;
    timer.start();
    // Starts as true, so the check below proves that sendBytes set it to false.
    bool answered = true;
    sendBytes(peer.window, home.m_hWnd, {1, 2, 3}, 5000, &answered);
    const qint64 elapsed = timer.elapsed();
    EXPECT_FALSE(answered) << "no answer";
    // The lower bound allows 100 ms of clock difference under the 5000 ms limit; the upper one
    // leaves ten seconds for a slow machine.
    EXPECT_GE(elapsed, 4900);
    EXPECT_LT(elapsed, 15000) << "the deadline holds";
    peer.process->signal(SIGCONT);
}

// A refused message is still answered: the send completes, the result is 0 and the peer's count
// stays put. This differs from a stopped peer, where the send itself fails.
TEST(CrossProcess, SenderClaimingAHandleItDoesNotOwnIsRefused)
{
    UiPeer peer;
    ASSERT_NE(peer.window, nullptr);
    Home home;
    struct Case
    {
        const char* name;
        HWND claimed;
        bool handled;
    };
    // XOR with 0x5A5A flips eight bits of home's id, so the made-up id surely differs from the
    // real one.
    const Case cases[] = {
        {"our own window", home.m_hWnd, true},
        {"no sender", nullptr, true},
        {"the receiver's own window", peer.window, false},
        {"a window that does not exist", compat::handleFromId(compat::handleId(home.m_hWnd) ^ 0x5A5A), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One peer serves all the cases and its count carries over, so each case looks at the
        // difference: 1 when handled, 0 when refused.
        const LRESULT before = SendMessage(peer.window, kHandledCount, 0, 0);
        bool answered = false;
        const LRESULT result = sendBytes(peer.window, c.claimed, {9}, 5000, &answered);
        EXPECT_TRUE(answered);
        const LRESULT after = SendMessage(peer.window, kHandledCount, 0, 0);
        EXPECT_EQ(after - before, c.handled ? 1 : 0);
        if (!c.handled) {
            EXPECT_EQ(result, 0);
        }
    }
}

TEST(CrossProcess, TheTestProbeSpeaksJsonAndAnAskerThatNeverTakesItsAnswerHoldsNothingUp)
{
    ::setenv("VERDIGO_TEST_PROBE", "1", 1);
    // The variable is set only around the peer's construction: a child gets its environment when
    // it starts, and later peers are to start without this one.
    UiPeer peer;
    ::unsetenv("VERDIGO_TEST_PROBE");
    ASSERT_TRUE(peer.window);
    const std::u16string probeClass = compat::ui::TestProbe::className(static_cast<DWORD>(peer.process->pid()));
    HWND probe = nullptr;
    // The probe's window may appear after the main one, so it is polled; the assignment in the
    // condition keeps the handle that ended the wait.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return (probe = FindWindow(probeClass.c_str(), nullptr)) != nullptr; }));

    // The answer comes into a window of a thread that is stuck: the probe
    // gives up on it after its time-out, and goes on serving.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<HWND> stuck{nullptr};
    // A window's messages are handled by the thread that created it, so the window is made here
    // and not on the test's thread. While this thread waits on the condition variable it runs no
    // message loop and takes no answer. DestroyWindow has to be called on the creating thread too.
    std::thread owner([&] {
        stuck = compat::createWindow(
            u"", u"", [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); });
        std::unique_lock lock(mutex);
        // The predicate covers spurious wake-ups and a release that was set before the wait began.
        released.wait(lock, [&] { return release; });
        DestroyWindow(stuck);
    });
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return stuck.load() != nullptr; }));
    std::string request = compat::ui::TestProbe::request({"windows"});
    COPYDATASTRUCT data{compat::ui::TestProbe::kRequest, static_cast<DWORD>(request.size()), request.data()};
    DWORD_PTR result = 0;
    const auto sent = SendMessageTimeout(probe, WM_COPYDATA, reinterpret_cast<WPARAM>(stuck.load()),
        reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 60000, &result);
    EXPECT_NE(sent, 0) << "the probe's own thread came back";

    // A proper asker gets JSON, the same rows as ever.
    std::optional<std::string> raw;
    // Keeps only messages tagged kAnswer and copies them by length, with no terminator needed. raw
    // is captured by reference, so the window is destroyed before raw goes out of scope.
    HWND home = compat::createWindow(u"", u"", [&raw](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        const auto* answer = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        if (m != WM_COPYDATA || !answer || answer->dwData != compat::ui::TestProbe::kAnswer)
            return DefWindowProc(w, m, wp, lp);
        raw.emplace(static_cast<const char*>(answer->lpData), answer->cbData);
        return 1;
    });
    // Clearing raw first keeps an earlier answer from passing for this one. The answer reaches
    // home while the send waits, so raw can be read right after it; if none came, the result is an
    // empty string.
    const auto ask = [&](std::string text) {
        raw.reset();
        COPYDATASTRUCT cds{compat::ui::TestProbe::kRequest, static_cast<DWORD>(text.size()), text.data()};
        DWORD_PTR answered = 0;
        SendMessageTimeout(probe, WM_COPYDATA, reinterpret_cast<WPARAM>(home), reinterpret_cast<LPARAM>(&cds),
            SMTO_NORMAL, 30000, &answered);
        return raw.value_or(std::string());
    };
    const auto windows = compat::ui::TestProbe::readAnswer(ask(request));
    EXPECT_TRUE(windows.ok) << windows.error;
    EXPECT_TRUE(std::any_of(windows.rows.begin(), windows.rows.end(),
        [&](const auto& row) { return row.size() > 1 && row[0] == "window" && row[1] == peer.title; }));
    // Plain text instead of the output of request(). The refusal itself must still be JSON, hence
    // the look at its first character before it is parsed.
    const std::string refused = ask("windows");
    EXPECT_EQ(refused.front(), '{') << refused;
    const auto notJson = compat::ui::TestProbe::readAnswer(refused);
    EXPECT_FALSE(notJson.ok);
    EXPECT_NE(notJson.error.find("JSON"), std::string::npos) << notJson.error;
    const auto noWindow
        = compat::ui::TestProbe::readAnswer(ask(compat::ui::TestProbe::request({"click", "no such window", "1"})));
    EXPECT_FALSE(noWindow.ok);
    EXPECT_EQ(noWindow.error, "no window \"no such window\"");
    // A mark comes through behind what the peer had posted, and only then
    // does it read as reached.
    const auto probeAsk = [&](const std::vector<std::string>& fields) {
        return compat::ui::TestProbe::readAnswer(ask(compat::ui::TestProbe::request(fields)));
    };
    // The answer is one row whose second field is the mark's number. If that number were 3,
    // "marked" 3 is polled until it succeeds, while "marked" 4 has to fail.
    const auto mark = probeAsk({"mark"});
    ASSERT_TRUE(mark.ok) << mark.error;
    ASSERT_EQ(mark.rows.size(), 1u);
    ASSERT_EQ(mark.rows[0].size(), 2u);
    const std::string number = mark.rows[0][1];
    EXPECT_TRUE(verdigo::test::pumpUntil([&] { return probeAsk({"marked", number}).ok; }));
    EXPECT_FALSE(probeAsk({"marked", std::to_string(std::stoi(number) + 1)}).ok) << "a mark not posted yet";
    const auto timers = probeAsk({"timers", peer.title});
    EXPECT_TRUE(timers.ok) << timers.error;
    EXPECT_FALSE(probeAsk({"timers", "no such window"}).ok);
    DestroyWindow(home);
    {
        // Setting release under the mutex keeps the notification from slipping in between the
        // owner's check of the flag and its wait.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    // The thread uses mutex, released, release and stuck by reference, so it must end before they
    // are destroyed.
    owner.join();
}

} // namespace

// A row the probe cannot show on screen (its pane still has no height) is
// neither clicked nor placed: the asker is told and tries again once it
// shows. Placed, its rectangle is where the row is on the screen.
TEST(CrossProcess, TheTestProbeClicksAndPlacesOnlyARowThatIsOnScreen)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Probe rows"));
    auto* tree = new QTreeWidget(&window);
    tree->setHeaderHidden(true);
    auto* row = new QTreeWidgetItem(tree, QStringList{QStringLiteral("Videos")});
    int clicks = 0;
    // Adds 1 only when the clicked item is the Videos row.
    QObject::connect(tree, &QTreeWidget::itemClicked, [&](QTreeWidgetItem* item) { clicks += item == row; });
    tree->setGeometry(0, 0, 200, 0);
    window.resize(200, 200);
    window.show();
    verdigo::test::pumpUntilIdle();

    const auto ask = [] {
        return compat::ui::TestProbe::readAnswer(
            compat::ui::TestProbe::handle(compat::ui::TestProbe::request({"item", "Probe rows", "0", "Videos"})));
    };
    const auto where = [](const char* text) {
        return compat::ui::TestProbe::readAnswer(
            compat::ui::TestProbe::handle(compat::ui::TestProbe::request({"where", "Probe rows", "0", text})));
    };
    const auto hidden = ask();
    EXPECT_FALSE(hidden.ok);
    EXPECT_NE(hidden.error.find("not on screen"), std::string::npos) << hidden.error;
    const auto notPlaced = where("Videos");
    EXPECT_FALSE(notPlaced.ok);
    EXPECT_NE(notPlaced.error.find("not on screen"), std::string::npos) << notPlaced.error;
    // Runs pending events before counting, so that a click that was posted and not made at once
    // would show.
    verdigo::test::pumpUntilIdle();
    EXPECT_EQ(clicks, 0);

    tree->setGeometry(0, 0, 200, 120);
    verdigo::test::pumpUntilIdle();
    const auto placed = where("Videos");
    ASSERT_TRUE(placed.ok) << placed.error;
    ASSERT_EQ(placed.rows.size(), 1u);
    ASSERT_EQ(placed.rows[0].size(), 1u);
    int x = 0, y = 0, w = 0, h = 0;
    char comma = 0;
    // The field reads "x,y,w,h", with x and y in screen coordinates; comma only swallows the
    // separators.
    std::istringstream(placed.rows[0][0]) >> x >> comma >> y >> comma >> w >> comma >> h;
    const QRect row0 = tree->visualItemRect(row);
    EXPECT_EQ(QPoint(x, y), tree->viewport()->mapToGlobal(row0.topLeft()));
    EXPECT_EQ(h, row0.height());
    EXPECT_GT(w, 0);
    // The centre of the rectangle, mapped back into the viewport, must hit the row itself.
    EXPECT_EQ(tree->itemAt(tree->viewport()->mapFromGlobal(QPoint(x + w / 2, y + h / 2))), row);
    EXPECT_FALSE(where("Pictures").ok) << "a row the tree does not hold";
    // One name under two parents: the path tells them apart.
    auto* photos = new QTreeWidgetItem(tree, QStringList{QStringLiteral("Photos")});
    auto* videoDownloads = new QTreeWidgetItem(row, QStringList{QStringLiteral("[Downloads]")});
    auto* photoDownloads = new QTreeWidgetItem(photos, QStringList{QStringLiteral("[Downloads]")});
    // Rows under a collapsed parent have no place on screen, so both parents are opened first.
    tree->expandAll();
    verdigo::test::pumpUntilIdle();
    // The bare name fits both children; the one under Videos, which comes first in the tree, is
    // expected.
    for (const auto& [path, expected] : {std::pair{"Videos/[Downloads]", videoDownloads},
             std::pair{"Photos/[Downloads]", photoDownloads}, std::pair{"[Downloads]", videoDownloads}}) {
        const auto at = where(path);
        ASSERT_TRUE(at.ok) << path << ": " << at.error;
        std::istringstream(at.rows.at(0).at(0)) >> x >> comma >> y >> comma >> w >> comma >> h;
        EXPECT_EQ(tree->itemAt(tree->viewport()->mapFromGlobal(QPoint(x + w / 2, y + h / 2))), expected) << path;
    }
    EXPECT_FALSE(where("Music/[Downloads]").ok);
    EXPECT_TRUE(ask().ok);
    // A count of exactly 1 also shows that the request refused at the start left no late click
    // behind.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return clicks == 1; }));
    EXPECT_TRUE(row->isSelected());
}

// Two shown trees with one id (the sidebar's two sides): a plain request
// reads the first, "last" the second, and a row of either is placed in its
// own tree.
TEST(CrossProcess, TheTestProbeTellsTwoTreesOfOneIdApart)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Probe sides"));
    auto* upper = new QTreeWidget(&window);
    auto* lower = new QTreeWidget(&window);
    for (QTreeWidget* tree : {upper, lower}) {
        tree->setHeaderHidden(true);
        compat::ui::setControlId(tree, 200);
    }
    // Music is in both trees and Contacts only in the upper one, so the lists tell which tree was
    // read.
    new QTreeWidgetItem(upper, QStringList{QStringLiteral("Contacts")});
    new QTreeWidgetItem(upper, QStringList{QStringLiteral("Music")});
    auto* handsetMusic = new QTreeWidgetItem(lower, QStringList{QStringLiteral("Music")});
    // The trees lie one below the other without overlap, so a point in one cannot hit a row of the
    // other.
    upper->setGeometry(0, 0, 200, 100);
    lower->setGeometry(0, 100, 200, 100);
    window.resize(200, 200);
    window.show();
    verdigo::test::pumpUntilIdle();

    const auto ask = [](const std::vector<std::string>& fields) {
        return compat::ui::TestProbe::readAnswer(compat::ui::TestProbe::handle(compat::ui::TestProbe::request(fields)));
    };
    const auto texts = [](const compat::ui::TestProbe::Answer& answer) {
        std::vector<std::string> out;
        for (const auto& row : answer.rows)
            out.push_back(row.at(2));
        return out;
    };
    EXPECT_EQ(texts(ask({"items", "Probe sides", "200"})), (std::vector<std::string>{"Contacts", "Music"}));
    EXPECT_EQ(texts(ask({"items", "Probe sides", "200", "last"})), (std::vector<std::string>{"Music"}));
    const auto placed = ask({"where", "Probe sides", "200", "Music", "last"});
    ASSERT_TRUE(placed.ok) << placed.error;
    int x = 0, y = 0, w = 0, h = 0;
    char comma = 0;
    std::istringstream(placed.rows.at(0).at(0)) >> x >> comma >> y >> comma >> w >> comma >> h;
    EXPECT_EQ(lower->itemAt(lower->viewport()->mapFromGlobal(QPoint(x + w / 2, y + h / 2))), handsetMusic);
}
