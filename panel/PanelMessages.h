// The panel frame's messages and command ids, shared with its tests and
// with the programs that talk to it.
#pragma once

#include "compat/win/WinTypes.h"
#include "sdk/ModuleMessages.h"

namespace panel {

using modmsg::WM_WINDOW_READY;
inline constexpr UINT WM_TRAY_NOTIFY = 0x806A;
using modmsg::WM_ENGINE_CONNECT;
inline constexpr UINT WM_LAUNCH_PROGRAM = 0x8078;
inline constexpr UINT WM_SHOW_ERROR_TEXT = 0x8079;
inline constexpr UINT WM_PANEL_START_MODE = 0x807A;
inline constexpr UINT WM_PANEL_SHUTDOWN = 0x80D0;
using modmsg::WM_SHUTDOWN_SYSTEM;
// SIGTERM or SIGINT reached the panel: the whole suite stops.
inline constexpr UINT WM_PANEL_STOP_SIGNAL = 0x80FF;

inline constexpr UINT ID_OPEN_MAIN = 202;
inline constexpr UINT ID_PANEL_EXIT = 203;
inline constexpr UINT ID_INTERFACE_SETUP = 25021;
inline constexpr UINT ID_HANDSET_INFO = 25022;
inline constexpr UINT ID_PIM_SYNC = 25023;
inline constexpr UINT ID_AUTOSYNC = 25024;
inline constexpr UINT ID_RUN_AT_LOGON = 25025;
inline constexpr UINT ID_MOBILE_INTERNET = 25026;
inline constexpr UINT ID_NAME_ORDER = 25028;
inline constexpr UINT ID_LANGUAGE_FIRST = 25400;
inline constexpr UINT ID_LANGUAGE_LAST = 25430;
inline constexpr UINT ID_HELP_FINDER = 57670;

inline constexpr UINT IDR_TRAY_MENU = 20051;
inline constexpr UINT IDR_SETTINGS_MENU = 25016;
inline constexpr UINT kStatusTimer = 1001;
inline constexpr UINT kStatusTimerMs = 500;

// LaunchState
inline constexpr int kLaunchNotReady = 0;
inline constexpr int kLaunchIdle = 1;
inline constexpr int kLaunchActive = 3;
inline constexpr int kLaunchShuttingDown = 4;

// The panel's shared block and the prefix of the start-string block.
inline constexpr char16_t kPanelBlockName[] = u"Veltrax TL Panel";
inline constexpr DWORD kPanelBlockBytes = 263;

} // namespace panel
