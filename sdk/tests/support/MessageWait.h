// GetMessage with the tests' deadline, so a message that never comes fails
// the test instead of hanging it. Header only: for test programs that link
// VerdigoWin. Calling thread's queue only.
#pragma once

#include "compat/win/Messages.h"
#include "compat/win/Waitable.h"
#include "sdk/tests/support/WaitUntil.h"

#include <algorithm>
#include <chrono>

namespace verdigo::test {

// TRUE for a message, FALSE for WM_QUIT (as GetMessage), -1 when none came
// before the limit.
inline BOOL getMessageWithin(MSG* msg, std::chrono::milliseconds limit = kDeadline)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return -1;
        // Short slices, so a timer that falls due is seen in time.
        compat::msgWaitForObjects({}, false, DWORD(std::min<long long>(left, 10)));
    }
}

} // namespace verdigo::test
