// The window messages and commands the host's frame, sidebar, bars, the
// module views and the panel exchange. The numbers are shared with the
// module libraries and the panel; keep them.
#pragma once

#include "compat/win/WinTypes.h"
#include "sdk/ModuleMessages.h"

namespace host {

// The messages shared with the modules and the panel.
using modmsg::kHintStorageSpace;
using modmsg::WM_ADD_TREE_ITEM;
using modmsg::WM_CALL_WEB_INSTALL;
using modmsg::WM_DELETE_TREE_ITEM;
using modmsg::WM_ENGINE_CONNECT;
using modmsg::WM_MOVE_TREE_ITEM;
using modmsg::WM_QUERY_CMD_UI;
using modmsg::WM_RENAME_TREE_ITEM;
using modmsg::WM_SEARCH;
using modmsg::WM_SELECT_TREE_ITEM;
using modmsg::WM_SET_ACTIVE_DLLINFO;
using modmsg::WM_SET_STATUS_CAPTION;
using modmsg::WM_SET_STATUS_TEXT;
using modmsg::WM_SHUTDOWN_SYSTEM;
using modmsg::WM_START_AUTOSYNC;
using modmsg::WM_STATUS_HINT;
using modmsg::WM_WINDOW_READY;

inline constexpr UINT WM_CHECK_AGENT_VERSION = 0x808C;

// The bars to the frame: a press on the title band or the size grip.
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr WPARAM HTCAPTION = 2;
inline constexpr WPARAM HTBOTTOMRIGHT = 17;

inline constexpr UINT ID_APP_ABOUT = 57664;
inline constexpr UINT ID_HELP_FINDER = 57670;

// File > Backup and Restore while the backup wizard is not installed.
inline constexpr char16_t kNoBackupWizardText[] = u"The backup and restore wizard is not installed with this Verdigo.";
// Help > Help Topics or the sidebar's logo when the desktop opens no web
// page; %s is its address.
inline constexpr char16_t kNoBrowserText[]
    = u"The web page %s cannot be opened: no web browser was found on this computer.";
inline constexpr UINT ID_CONNECTION = 32788;
inline constexpr UINT ID_ENABLE_AUTOSYNC = 32789;
inline constexpr UINT ID_PHONE_FIRST = 32790;
inline constexpr UINT ID_BACKUP = 32791;
inline constexpr UINT ID_RESTORE = 32792;
inline constexpr UINT ID_FIRMWARE_UPGRADE = 32793;
inline constexpr UINT ID_UPDATE_FIRST = 32771;
inline constexpr UINT ID_UPDATE_LAST = 45999;

// Engine status values of the shared state.
inline constexpr int kEngineNoPhone = 1;
inline constexpr int kEngineConnecting = 2;
inline constexpr int kEngineConnected = 3;
inline constexpr int kEngineBusy = 4;

} // namespace host
