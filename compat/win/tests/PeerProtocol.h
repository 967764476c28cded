// Messages the cross-process tests exchange with VerdigoWinPeer.
#pragma once

#include "compat/win/Messages.h"

namespace peer {

inline constexpr UINT kPing = WM_USER + 1; // returns lParam * 2
inline constexpr UINT kCallBack = WM_USER + 2; // sends kCallBackReply(lParam) to wParam, returns its answer + 1
inline constexpr UINT kCallBackReply = WM_USER + 3; // what the far side answers to kCallBack
inline constexpr UINT kQuit = WM_USER + 4; // quits with exit code lParam
inline constexpr UINT kPostBack = WM_USER + 5; // posts kPosted(lParam) to wParam
inline constexpr UINT kPosted = WM_USER + 6;
inline constexpr UINT kHang = WM_USER + 7; // never answers
inline constexpr UINT kDie = WM_USER + 8; // the process ends inside the handler
inline constexpr UINT kWhoSends = WM_USER + 9; // returns sendingProcessId()
// Sends (lParam 0) or posts (lParam 1) a WM_NOTIFY whose lParam is no pointer
// of ours to wParam; returns 1 when it was taken.
inline constexpr UINT kNotifyBack = WM_USER + 10;
inline constexpr UINT kNotify = 0x004E; // WM_NOTIFY: lParam points to a header

// The test's messages carry integers only: both sides may take them.
inline void allowPeerMessages()
{
    for (UINT m = kPing; m <= kNotifyBack; ++m)
        compat::allowAcrossProcesses(m);
}
// WM_COPYDATA: sends the bytes reversed back to wParam (dwData + 1) and
// returns cbData.

} // namespace peer
