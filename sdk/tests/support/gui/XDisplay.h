// An X server of a test's own, as a person's desktop has it: Xvfb on a free
// display with the jwm window manager (which has a tray), and real input
// through the server with xdotool. What it started ends with it. Needs
// Xvfb, jwm and xdotool (scripts/install-deps installs them). One thread.
#pragma once

#include "compat/testing/ChildProcess.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace verdigo::test {

// A program of the system, found on PATH; empty when it is not installed.
std::string installedProgram(const std::string& name);

struct ScreenRect
{
    int x = 0, y = 0, w = 0, h = 0;
    int centreX() const { return x + w / 2; }
    int centreY() const { return y + h / 2; }
};

// "x,y,w,h" as the test probe writes a rectangle.
ScreenRect parseScreenRect(const std::string& text);

class XDisplay
{
public:
    // logs: the folder for the server's and the manager's logs.
    explicit XDisplay(const std::filesystem::path& logs);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // Empty once the server and the manager run; else what is wrong.
    const std::string& failure() const { return m_failure; }
    // ":N".
    const std::string& name() const { return m_display; }
    // What a Qt program needs to show on this display.
    std::vector<std::pair<std::string, std::string>> qtEnvironment() const;

    bool xdotool(const std::vector<std::string>& arguments);
    // The real pointer moved there and clicked (1 left, 3 right; twice for
    // a double click).
    bool click(int x, int y, int button = 1, bool twice = false);
    bool click(const ScreenRect& at, int button = 1, bool twice = false)
    {
        return click(at.centreX(), at.centreY(), button, twice);
    }
    // Keys as xdotool names them ("Escape", "Down", "ctrl+a").
    bool key(const std::string& keys);
    bool type(const std::string& text);
    // Lets a program's loop go idle: a pointer move over its window is a
    // reason for an idle round, which runs once the loop waits.
    void idleOver(const ScreenRect& window);

private:
    std::string m_xdotool;
    std::string m_display;
    std::string m_failure;
    std::optional<ChildProcess> m_server;
    std::optional<ChildProcess> m_wm;
};

} // namespace verdigo::test
