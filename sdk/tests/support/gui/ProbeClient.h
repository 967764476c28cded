// The test side of a program's test probe (compat/ui/TestProbe.h): sends
// one request at a time from a window of the calling thread and returns
// the probe's answer as its rows of fields. Waits have deadlines. One thread.
#pragma once

#include "compat/testing/ChildProcess.h"
#include "compat/win/WinMessages.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace verdigo::test {

class ProbeClient
{
public:
    using Row = std::vector<std::string>;
    struct Answer
    {
        bool ok = false;
        std::string error; // the probe's reason when not ok
        std::vector<Row> rows; // the lines after "ok"
    };

    explicit ProbeClient(pid_t program);
    ~ProbeClient();
    ProbeClient(const ProbeClient&) = delete;
    ProbeClient& operator=(const ProbeClient&) = delete;

    // Fields joined by tabs. Not ok with an error when the probe cannot be
    // reached within the deadline.
    Answer ask(const std::vector<std::string>& fields, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Asks until the request is answered ok (the window or item may not be
    // there yet); the last answer.
    Answer askUntilOk(
        const std::vector<std::string>& fields, std::chrono::milliseconds deadline = std::chrono::seconds(60));

    // Shown windows with this title, and the rows of "windows" of one.
    bool windowShows(const std::string& title);
    // Waits until the condition on the program's windows holds.
    bool waitForWindows(const std::function<bool(const std::vector<Row>&)>& condition,
        std::chrono::milliseconds deadline = std::chrono::seconds(60));
    // The texts of one column of a list or tree (id 0: the first shown),
    // row by row; none when there is no such control.
    std::vector<std::string> columnTexts(const std::string& title, int id, int column);
    // The texts of the message boxes so far.
    std::vector<std::string> boxTexts();
    // The "control" row of id in the shown window of that title (id, class,
    // text, "x,y,w,h", enabled); nothing when the control does not show.
    std::optional<Row> control(const std::string& title, int id);
    // Waits until the program has handled every message posted on its GUI
    // thread before this call; false when it did not within the deadline.
    bool waitForPosted(std::chrono::milliseconds deadline = std::chrono::seconds(60));
    // The ids of the window timers set on the window of that title or on a
    // window inside it.
    std::vector<int> timerIds(const std::string& title);
    // A grab of the window, kept with the other test pictures as name.png.
    bool keepGrab(const std::string& title, const std::string& name);

private:
    pid_t m_program;
    HWND m_window = nullptr;
    std::optional<std::string> m_answer;
};

// Keystone alone (no engine, no phone) with its test probe on: its runtime
// folder (made, owner only), home and settings under root, its error output
// in root/keystone.err.
ChildOptions probedHostOptions(const std::filesystem::path& root);

} // namespace verdigo::test
