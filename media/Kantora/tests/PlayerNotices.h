// A window on the test's thread that records the players' notices; pumping
// it also runs the players' own windows and timers on that thread.
#pragma once

#include "media/Kantora/ISndPlayer.h"

#include <vector>

namespace kantora::test {

struct Notice
{
    UINT message;
    WPARAM id;
    LPARAM value;
    bool operator==(const Notice&) const = default;
};

Notice timeNotice(WPARAM id, long ms);
Notice stateNotice(WPARAM id, PLAY_STATE state, unsigned detail);

class NoticeWindow
{
public:
    NoticeWindow();
    ~NoticeWindow();
    NoticeWindow(const NoticeWindow&) = delete;
    NoticeWindow& operator=(const NoticeWindow&) = delete;
    HWND handle() const { return m_window; }

    // Runs every message waiting for the thread.
    void pump();
    // Pumps until the notice has arrived; false after the tests' deadline.
    bool waitFor(const Notice& notice);
    // Everything so far, after a pump.
    std::vector<Notice>& all();
    // The state notices so far (time notices depend on the worker's timing).
    std::vector<Notice> states();
    // Everything so far, then forgotten.
    std::vector<Notice> take();

private:
    HWND m_window = nullptr;
    std::vector<Notice> m_notices;
};

} // namespace kantora::test
