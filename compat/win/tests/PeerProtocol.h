// Messages the cross-process tests exchange with VerdigoWinPeer.
#pragma once

#include "compat/win/WinMessages.h"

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
// WM_COPYDATA: sends the bytes reversed back to wParam (dwData + 1) and
// returns cbData.

} // namespace peer
