/*
 * Starts an X server and a window manager as child processes, and sends input with one short-lived
 * xdotool process per action. The constructor's steps build on each other: find the three
 * programs, start the server and read its display number, then start the manager on that display.
 * A step that fails leaves its reason in m_failure and ends the setup there, so failure() must be
 * empty before input is sent.
 */
#include "sdk/tests/support/gui/XDisplay.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace verdigo::test {

std::string installedProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / name;
        std::error_code error;
        // Empty PATH elements are skipped, and the error code keeps an unreadable folder from
        // throwing.
        if (!folder.empty() && fs::is_regular_file(candidate, error))
            return candidate.string();
    }
    return {};
}

ScreenRect parseScreenRect(const std::string& text)
{
    ScreenRect r;
    std::istringstream in(text);
    // Takes the separators of "10,20,300,40". Text that ends early leaves the rest at 0: "10,20"
    // gives w and h of 0.
    char comma = 0;
    in >> r.x >> comma >> r.y >> comma >> r.w >> comma >> r.h;
    return r;
}

XDisplay::XDisplay(const fs::path& logs)
{
    const std::string xvfb = installedProgram("Xvfb");
    const std::string wm = installedProgram("jwm");
    m_xdotool = installedProgram("xdotool");
    if (xvfb.empty() || wm.empty() || m_xdotool.empty()) {
        m_failure = "Xvfb, jwm and xdotool are needed (scripts/install-deps installs them)";
        return;
    }
    // The server picks a free display and writes its number to stdout.
    m_server.emplace(
        std::vector<std::string>{xvfb, "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
        ChildOptions{.errorLog = logs / "xvfb.log"});
    const std::string number = m_server->readLine(30000);
    if (number.empty()) {
        m_failure = "Xvfb did not start; see " + (logs / "xvfb.log").string();
        return;
    }
    m_display = ":" + number;
    m_wm.emplace(std::vector<std::string>{wm},
        ChildOptions{.errorLog = logs / "wm.log", .environment = {{"DISPLAY", m_display}}});
    if (!m_wm->started())
        m_failure = "jwm did not start";
}

XDisplay::~XDisplay()
{
    // The manager is a client of the server, so it ends first. Either is empty when the
    // constructor gave up early.
    if (m_wm) {
        m_wm->signal(SIGTERM);
        m_wm->wait(10000);
    }
    if (m_server) {
        m_server->signal(SIGTERM);
        m_server->wait(10000);
    }
}

std::vector<std::pair<std::string, std::string>> XDisplay::qtEnvironment() const
{
    return {{"DISPLAY", m_display}, {"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", ""}};
}

bool XDisplay::xdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{m_xdotool};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess tool(command, ChildOptions{.environment = {{"DISPLAY", m_display}}});
    // An optional without a value is unequal to 0, so only a real exit code of 0 is success.
    return tool.wait(30000) == std::optional<int>(0);
}

bool XDisplay::click(int x, int y, int button, bool twice)
{
    // A double click is one command, "click --repeat 2 --delay 80 1": the options precede the
    // button.
    std::vector<std::string> clicks{"click"};
    if (twice)
        clicks.insert(clicks.end(), {"--repeat", "2", "--delay", "80"});
    clicks.push_back(std::to_string(button));
    return xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}) && xdotool(clicks);
}

bool XDisplay::key(const std::string& keys)
{
    return xdotool({"key", keys});
}

bool XDisplay::type(const std::string& text)
{
    return xdotool({"type", "--delay", "20", text});
}

void XDisplay::idleOver(const ScreenRect& window)
{
    // Just inside the left edge at half height: a window at 100,50 of 300 by 200 gives 102,150.
    xdotool({"mousemove", "--sync", std::to_string(window.x + 2), std::to_string(window.y + window.h / 2)});
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
}

} // namespace verdigo::test
