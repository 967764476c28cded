// Other programs' windows on a real X server: found by process id, with and
// without the title flag, and raised, under a window manager (Xvfb with jwm)
// and on a bare server; and none at all on the offscreen platform.
#include "compat/ui/DesktopWindows.h"
#include "compat/testing/ChildProcess.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/gui/XDisplay.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using compat::ui::DesktopWindow;
using verdigo::test::ChildOptions;
using verdigo::test::ChildProcess;
using verdigo::test::waitUntil;

namespace {

constexpr auto kManaged = std::chrono::seconds(30);

struct WindowPeer
{
    std::unique_ptr<ChildProcess> process;
    std::vector<DesktopWindow> windows;
    pid_t pid() const { return process ? process->pid() : 0; }
};

// An X server of the test's own: with the window manager, or bare.
class DesktopWindowsTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam()) {
            m_x.emplace(m_root.path());
            ASSERT_EQ(m_x->failure(), "");
            m_display = m_x->name();
        } else {
            const std::string xvfb = verdigo::test::installedProgram("Xvfb");
            ASSERT_NE(xvfb, "") << "Xvfb is needed (scripts/install-deps installs it)";
            m_bare.emplace(
                std::vector<std::string>{xvfb, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                ChildOptions{.errorLog = m_root.path() / "bare-xvfb.log"});
            const std::string number = m_bare->readLine(30000);
            ASSERT_NE(number, "") << "see " << (m_root.path() / "bare-xvfb.log");
            m_display = ":" + number;
        }
        m_c = xcb_connect(m_display.c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(m_c), 0);
        // The manager runs once it has said so on the root; a window mapped
        // before that may never be managed.
        if (GetParam())
            ASSERT_TRUE(waitUntil([&] { return !rootWindows("_NET_SUPPORTING_WM_CHECK").empty(); }, kManaged));
    }

    void TearDown() override
    {
        m_peers.clear();
        if (m_c)
            xcb_disconnect(m_c);
        m_x.reset();
        if (m_bare) {
            m_bare->signal(SIGTERM);
            m_bare->wait(10000);
        }
    }

    // One window per title, "-" for one without; empty windows when the peer
    // did not come up.
    WindowPeer& startPeer(const std::vector<std::string>& titles)
    {
        std::vector<std::string> command{(verdigo::test::programFolder() / "VerdigoWindowPeer").string()};
        command.insert(command.end(), titles.begin(), titles.end());
        WindowPeer peer;
        peer.process = std::make_unique<ChildProcess>(
            command, ChildOptions{.errorLog = m_root.path() / "peer.log", .environment = {{"DISPLAY", m_display}}});
        std::istringstream line(peer.process->readLine(30000));
        std::string word;
        line >> word;
        EXPECT_EQ(word, "ready") << "see " << (m_root.path() / "peer.log");
        for (DesktopWindow window = 0; line >> window;)
            peer.windows.push_back(window);
        EXPECT_EQ(peer.windows.size(), titles.size());
        m_peers.push_back(std::move(peer));
        return m_peers.back();
    }

    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root; }

    // A window list on the root (empty when it is not there).
    std::vector<DesktopWindow> rootWindows(const std::string& name)
    {
        std::vector<DesktopWindow> windows;
        auto* atom
            = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(name.size()), name.c_str()), nullptr);
        if (!atom)
            return windows;
        auto* list = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, root(), atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        std::free(atom);
        if (list && list->format == 32) {
            const auto* data = static_cast<const DesktopWindow*>(xcb_get_property_value(list));
            windows.assign(data, data + xcb_get_property_value_length(list) / 4);
        }
        std::free(list);
        return windows;
    }

    // The manager's client list (empty on the bare server).
    std::vector<DesktopWindow> managed() { return rootWindows("_NET_CLIENT_LIST"); }

    // Where the window stands in the server's stacking order (higher is
    // nearer the top), by its frame, the ancestor that is a child of the
    // root; -1 while it is not managed (or not there at all).
    int level(DesktopWindow window)
    {
        if (GetParam() && std::ranges::count(managed(), window) == 0)
            return -1;
        xcb_window_t frame = window;
        for (int depth = 0; depth < 8; ++depth) {
            auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, frame), nullptr);
            if (!tree)
                return -1;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root())
                break;
            frame = parent;
        }
        auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, root()), nullptr);
        if (!tree)
            return -1;
        const xcb_window_t* children = xcb_query_tree_children(tree); // bottom to top
        const int count = xcb_query_tree_children_length(tree);
        const int at = int(std::find(children, children + count, frame) - children);
        std::free(tree);
        return at < count ? at : -1;
    }

    bool shown(const WindowPeer& peer)
    {
        return waitUntil(
            [&] { return std::ranges::all_of(peer.windows, [&](DesktopWindow w) { return level(w) >= 0; }); },
            kManaged);
    }

    // The window's place on the screen and its size.
    std::optional<std::vector<int>> placement(DesktopWindow window)
    {
        auto* geometry = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
        auto* at = xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, window, root(), 0, 0), nullptr);
        std::optional<std::vector<int>> result;
        if (geometry && at)
            result = std::vector<int>{at->dst_x, at->dst_y, geometry->width, geometry->height};
        std::free(geometry);
        std::free(at);
        return result;
    }

    verdigo::test::TestRoot m_root;
    std::optional<verdigo::test::XDisplay> m_x;
    std::optional<ChildProcess> m_bare;
    std::string m_display;
    xcb_connection_t* m_c = nullptr;
    std::deque<WindowPeer> m_peers; // references stay valid as peers are added
};

TEST_P(DesktopWindowsTest, FindsTheTopmostWindowOfTheProcessAndWithTheFlagItsTopmostTitledOne)
{
    WindowPeer& both = startPeer({"Peer titled", "-"});
    ASSERT_EQ(both.windows.size(), 2u);
    const DesktopWindow titled = both.windows[0];
    const DesktopWindow untitled = both.windows[1];
    ASSERT_TRUE(shown(both));
    // The untitled window above the titled one, whatever the manager did
    // when they were mapped, so the flag has one to pass over.
    ASSERT_TRUE(compat::ui::raiseDesktopWindow(m_c, untitled));
    ASSERT_TRUE(waitUntil([&] { return level(untitled) > level(titled); }, kManaged));
    WindowPeer& bare = startPeer({"-"});
    ASSERT_EQ(bare.windows.size(), 1u);
    ASSERT_TRUE(shown(bare));

    struct Case
    {
        const char* what;
        pid_t pid;
        bool titled;
        DesktopWindow expected;
    };
    const Case cases[] = {
        {"any window: the topmost", both.pid(), false, untitled},
        {"titled only: the untitled one passed over", both.pid(), true, titled},
        {"a process with only an untitled window, any", bare.pid(), false, bare.windows[0]},
        {"a process with only an untitled window, titled", bare.pid(), true, 0},
        {"a process without windows on this server", ::getpid(), false, 0},
        {"no process", 0, false, 0},
        {"a negative id", -1, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compat::ui::findProcessWindow(m_c, c.pid, c.titled), c.expected) << c.what;
    EXPECT_EQ(compat::ui::findProcessWindow(nullptr, both.pid(), false), 0u);
}

TEST_P(DesktopWindowsTest, RaisesTheWindowOverTheOthersWithoutMovingOrResizingIt)
{
    WindowPeer& behind = startPeer({"Behind"});
    ASSERT_EQ(behind.windows.size(), 1u);
    ASSERT_TRUE(shown(behind));
    WindowPeer& cover = startPeer({"Cover", "Cover too"});
    ASSERT_EQ(cover.windows.size(), 2u);
    ASSERT_TRUE(shown(cover));
    const DesktopWindow window = behind.windows[0];
    ASSERT_LT(level(window), level(cover.windows[0]));
    ASSERT_LT(level(window), level(cover.windows[1]));
    const auto before = placement(window);
    ASSERT_TRUE(before);

    ASSERT_EQ(compat::ui::findProcessWindow(m_c, behind.pid(), true), window);
    EXPECT_TRUE(compat::ui::raiseDesktopWindow(m_c, window));
    EXPECT_TRUE(waitUntil(
        [&] { return level(window) > level(cover.windows[0]) && level(window) > level(cover.windows[1]); }, kManaged))
        << "the raised window is not over the others";
    EXPECT_EQ(placement(window), before);

    EXPECT_FALSE(compat::ui::raiseDesktopWindow(m_c, 0));
    EXPECT_FALSE(compat::ui::raiseDesktopWindow(nullptr, window));
    // A window whose program has gone.
    const DesktopWindow gone = cover.windows[0];
    cover.process.reset();
    EXPECT_TRUE(waitUntil([&] { return !placement(gone); }, kManaged));
    EXPECT_FALSE(compat::ui::raiseDesktopWindow(m_c, gone));
}

INSTANTIATE_TEST_SUITE_P(Servers, DesktopWindowsTest, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "WindowManager" : "BareServer"; });

TEST(DesktopWindowsQtTest, AQtProgramsWindowIsFoundByItsProcess)
{
    verdigo::test::TestRoot root;
    verdigo::test::XDisplay x(root.path());
    ASSERT_EQ(x.failure(), "");
    xcb_connection_t* c = xcb_connect(x.name().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    {
        // Killed at the end of the block, so it never reaches its exit.
        ChildProcess peer({(verdigo::test::programFolder() / "VerdigoUiPeer").string(), "serve", "finder-peer"},
            ChildOptions{.errorLog = root.path() / "uipeer.log", .environment = x.qtEnvironment()});
        EXPECT_TRUE(waitUntil([&] { return compat::ui::findProcessWindow(c, peer.pid(), true) != 0; }, kManaged))
            << "see " << (root.path() / "uipeer.log");
    }
    xcb_disconnect(c);
}

TEST(DesktopWindowsQtTest, OffscreenHasNone)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    EXPECT_EQ(compat::ui::findProcessWindow(::getpid(), false), 0u);
    EXPECT_FALSE(compat::ui::raiseDesktopWindow(1));
}

} // namespace
