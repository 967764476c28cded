// The far end of the cross-process message tests: "serve <title>" makes a
// top-level window and runs a message loop; "nowindow <code>" exits at once.
#include "compat/win/Messages.h"
#include "compat/win/TextCodec.h"
#include "compat/win/tests/PeerProtocol.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

LRESULT peerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case peer::kPing:
        return lParam * 2;
    case peer::kCallBack:
        // Sends to the caller's window while the caller still waits for this answer, so both sides
        // must serve sends during a send. The added 1 shows that the reply passed through here.
        return SendMessage(reinterpret_cast<HWND>(wParam), peer::kCallBackReply, 0, lParam) + 1;
    case peer::kQuit:
        // lParam travels in the quit message's wParam and becomes the exit code returned by main.
        PostQuitMessage(static_cast<int>(lParam));
        return 1;
    case peer::kPostBack:
        return PostMessage(reinterpret_cast<HWND>(wParam), peer::kPosted, 0, lParam);
    case peer::kHang:
        // The sender never gets an answer; the loop is needed because pause() returns after a
        // handled signal.
        for (;;)
            pause();
    case peer::kDie:
        _exit(3);
    case peer::kWhoSends:
        return static_cast<LRESULT>(compat::sendingProcessId());
    case peer::kNotifyBack: {
        const auto target = reinterpret_cast<HWND>(wParam);
        const LPARAM wild = 0x0000DEAD0000BEEF;
        // An lParam of 1 posts the message, other values send it with a ten second limit; 1
        // reports success either way.
        if (lParam == 1)
            return PostMessage(target, peer::kNotify, 7, wild) ? 1 : 0;
        DWORD_PTR result = 0;
        return SendMessageTimeout(target, peer::kNotify, 7, wild, SMTO_NORMAL, 10000, &result) ? 1 : 0;
    }
    case WM_COPYDATA: {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!cds)
            return -1;
        auto* bytes = static_cast<const std::uint8_t*>(cds->lpData);
        // The received bytes are const, so a copy is reversed: 1, 2, 3 with dwData 5 goes back as
        // 3, 2, 1 with dwData 6, and the answer is 3.
        std::vector<std::uint8_t> reversed(bytes, bytes + cds->cbData);
        std::reverse(reversed.begin(), reversed.end());
        COPYDATASTRUCT back{cds->dwData + 1, cds->cbData, reversed.data()};
        // A send returns only after the receiver is done, so the local buffer lives long enough.
        SendMessage(reinterpret_cast<HWND>(wParam), WM_COPYDATA, reinterpret_cast<WPARAM>(window),
            reinterpret_cast<LPARAM>(&back));
        return static_cast<LRESULT>(cds->cbData);
    }
    case WM_CLOSE:
        DestroyWindow(window);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "nowindow")
        return argc > 2 ? std::atoi(argv[2]) : 0;
    if (mode != "serve" || argc < 3)
        return 2;
    peer::allowPeerMessages();
    // An untitled window first: the main window is the first titled one.
    compat::createWindow(u"PeerHidden", u"", peerProc);
    if (!compat::createWindow(u"PeerWindow", compat::utf8ToUtf16(argv[2]), peerProc))
        return 4;
    MSG msg;
    // GetMessage returns 0 on the quit message, leaving the exit code in msg.wParam.
    while (GetMessage(&msg, nullptr, 0, 0))
        DispatchMessage(&msg);
    return static_cast<int>(msg.wParam);
}
