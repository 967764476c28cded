/*
 * Collects the two player messages in a list as the window procedure sees them, and builds the
 * notices a test compares with them. Posted messages reach the list only when the thread that made
 * the window pumps its queue, so each way of reading the list pumps first.
 */
#include "media/Kantora/tests/PlayerNotices.h"

#include "compat/win/Messages.h"
#include "sdk/tests/support/WaitUntil.h"

#include <algorithm>
#include <utility>

namespace kantora::test {

Notice timeNotice(WPARAM id, long ms)
{
    return {WM_PLAYER_TIME, id, static_cast<LPARAM>(ms)};
}

Notice stateNotice(WPARAM id, PLAY_STATE state, unsigned detail)
{
    // The detail must fit in the low 16 bits, or it would change the state: state 2 with detail 5
    // gives 0x20005.
    return {WM_PLAYER_STATE, id, static_cast<LPARAM>((unsigned{state} << 16) | detail)};
}

NoticeWindow::NoticeWindow()
{
    m_window = compat::createWindow(u"", u"", [this](HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_PLAYER_TIME || message == WM_PLAYER_STATE)
            m_notices.push_back({message, wParam, lParam});
        return DefWindowProc(w, message, wParam, lParam);
    });
}

NoticeWindow::~NoticeWindow()
{
    // The list outlives this call, since members go after the destructor's body, so a late message
    // can still be recorded.
    DestroyWindow(m_window);
}

void NoticeWindow::pump()
{
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
}

bool NoticeWindow::waitFor(const Notice& notice)
{
    return verdigo::test::waitUntil([&] {
        pump();
        return std::find(m_notices.begin(), m_notices.end(), notice) != m_notices.end();
    });
}

std::vector<Notice>& NoticeWindow::all()
{
    pump();
    return m_notices;
}

std::vector<Notice> NoticeWindow::states()
{
    std::vector<Notice> out;
    for (const Notice& n : all()) {
        if (n.message == WM_PLAYER_STATE)
            out.push_back(n);
    }
    return out;
}

std::vector<Notice> NoticeWindow::take()
{
    pump();
    return std::exchange(m_notices, {});
}

} // namespace kantora::test
