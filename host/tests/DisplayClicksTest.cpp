// The host as a person meets it: the real Keystone program on an X server
// (Xvfb) with a window manager (jwm), clicked with the real pointer through
// the server (xdotool), after its window has idled. The title bar's File and
// Help open their menus and its close button ends the host in order.
#include "compat/testing/ChildProcess.h"
#include "compat/win/Paths.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/gui/ProbeClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using verdigo::test::ChildOptions;
using verdigo::test::ChildProcess;
using verdigo::test::ProbeClient;

namespace {

constexpr const char* kMain = "Verdigo";
constexpr int kFileButton = 900;
constexpr int kHelpButton = 903;
constexpr int kCloseButton = 906;

// A program of the system, found on PATH; empty when it is not installed.
std::string installed(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / name;
        std::error_code error;
        if (!folder.empty() && fs::is_regular_file(candidate, error))
            return candidate.string();
    }
    return {};
}

struct Rect
{
    int x = 0, y = 0, w = 0, h = 0;
    int centreX() const { return x + w / 2; }
    int centreY() const { return y + h / 2; }
};

Rect parseRect(const std::string& text)
{
    Rect r;
    std::istringstream in(text);
    char comma = 0;
    in >> r.x >> comma >> r.y >> comma >> r.w >> comma >> r.h;
    return r;
}

struct Control
{
    Rect rect;
    bool enabled = false;
};

class DisplayClicks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string xvfb = installed("Xvfb");
        const std::string wm = installed("jwm");
        m_xdotool = installed("xdotool");
        ASSERT_FALSE(xvfb.empty() || wm.empty() || m_xdotool.empty())
            << "Xvfb, jwm and xdotool are needed (scripts/install-deps installs them)";
        // The server picks a free display and writes its number to stdout.
        m_server.emplace(
            std::vector<std::string>{xvfb, "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
            ChildOptions{.errorLog = m_root.path() / "xvfb.log"});
        const std::string number = m_server->readLine(30000);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start; see " << (m_root.path() / "xvfb.log");
        m_display = ":" + number;
        m_wm.emplace(std::vector<std::string>{wm},
            ChildOptions{.errorLog = m_root.path() / "wm.log", .environment = {{"DISPLAY", m_display}}});
        ASSERT_TRUE(m_wm->started());
    }

    void TearDown() override
    {
        m_host.reset();
        if (m_wm)
            m_wm->signal(SIGTERM);
        if (m_server)
            m_server->signal(SIGTERM);
    }

    void startHost()
    {
        // The X side of Qt keeps a D-Bus connection whose library leaks a
        // buffer at exit: not the suite's, and it would turn the exit into an
        // abort under the leak check.
        const fs::path suppressions = m_root.path() / "lsan.supp";
        std::ofstream(suppressions) << "leak:libdbus-1.so\n";
        const fs::path runtime = m_root.path() / "xdg-runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        m_host.emplace(std::vector<std::string>{(verdigo::test::programFolder() / "Keystone").string()},
            ChildOptions{.errorLog = m_root.path() / "keystone.err",
                .environment = {{"DISPLAY", m_display}, {"QT_QPA_PLATFORM", "xcb"}, {"VERDIGO_TEST_PROBE", "1"},
                    {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", runtime.string()},
                    {"LSAN_OPTIONS", "suppressions=" + suppressions.string()}}});
        ASSERT_TRUE(m_host->started());
        m_probe.emplace(m_host->pid());
    }

    // The shown control of the main window; empty when it does not show.
    std::optional<Control> control(int id)
    {
        bool inMain = false;
        for (const auto& row : m_probe->ask({"windows"}).rows) {
            if (!row.empty() && row[0] == "window")
                inMain = row.size() > 1 && row[1] == kMain;
            else if (inMain && row.size() >= 6 && row[0] == "control" && row[1] == std::to_string(id))
                return Control{parseRect(row[4]), row[5] == "1"};
        }
        return std::nullopt;
    }

    // Shown menus: top-level windows of a menu class.
    int menusShown()
    {
        int menus = 0;
        for (const auto& row : m_probe->ask({"windows"}).rows)
            if (row.size() > 2 && row[0] == "window" && row[2].find("Menu") != std::string::npos)
                ++menus;
        return menus;
    }

    bool xdotool(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command{m_xdotool};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ChildProcess tool(command, ChildOptions{.environment = {{"DISPLAY", m_display}}});
        return tool.wait(30000) == std::optional<int>(0);
    }

    bool pointerClick(const Rect& at)
    {
        return xdotool({"mousemove", "--sync", std::to_string(at.centreX()), std::to_string(at.centreY())})
            && xdotool({"click", "1"});
    }

    // Lets the host's loop go idle: a pointer move over the window is a
    // reason for an idle round, which runs once the loop waits.
    void idle(const Rect& over)
    {
        xdotool({"mousemove", "--sync", std::to_string(over.x + 2), std::to_string(over.y + over.h / 2)});
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }

    // What the host wrote on its standard error.
    std::string errors() const
    {
        std::ifstream in(m_root.path() / "keystone.err");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    verdigo::test::TestRoot m_root;
    std::string m_xdotool;
    std::string m_display;
    std::optional<ChildProcess> m_server;
    std::optional<ChildProcess> m_wm;
    std::optional<ChildProcess> m_host;
    std::optional<ProbeClient> m_probe;
};

} // namespace

TEST_F(DisplayClicks, TheTitleBarsFileHelpAndCloseAnswerRealClicksAfterTheWindowIdled)
{
    startHost();
    // The contacts module, whose File menu holds import and export.
    const auto contacts = m_probe->askUntilOk({"item", kMain, "0", "Contacts"});
    ASSERT_TRUE(contacts.ok) << contacts.error << "; see " << (m_root.path() / "keystone.err");
    ASSERT_TRUE(verdigo::test::waitUntil(
        [&] {
            const auto file = control(kFileButton);
            return file && file->rect.w > 0;
        },
        std::chrono::seconds(60)))
        << "the main window's File button does not show; see " << (m_root.path() / "keystone.err");
    idle(control(kFileButton)->rect);

    for (const int id : {kFileButton, kHelpButton}) {
        SCOPED_TRACE(id);
        const auto button = control(id);
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->enabled);
        ASSERT_TRUE(pointerClick(button->rect));
        EXPECT_TRUE(verdigo::test::waitUntil([&] { return menusShown() == 1; })) << "no menu opened";
        ASSERT_TRUE(xdotool({"key", "Escape"}));
        EXPECT_TRUE(verdigo::test::waitUntil([&] { return menusShown() == 0; })) << "the menu stays open";
        idle(button->rect);
    }

    const auto close = control(kCloseButton);
    ASSERT_TRUE(close);
    EXPECT_TRUE(close->enabled);
    ASSERT_TRUE(pointerClick(close->rect));
    m_probe.reset();
    EXPECT_EQ(m_host->wait(60000), std::optional<int>(0)) << "the host did not end on its close button:\n" << errors();
    // Everything the host held is freed.
    std::vector<std::string> left;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(compat::runtimeFolder() / "objects", error))
        left.push_back(item.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.size() << " objects left, first " << (left.empty() ? "" : left[0]);
}
