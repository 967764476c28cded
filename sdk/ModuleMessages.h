// The window messages that cross between the host and the module libraries
// (and between modules through the host's main window), and the ones every
// program of the suite posts itself the same way. One definition for the
// host, the panel, the engine and every module; modules may not include host
// headers, so the numbers live here, beside the command-block contract.
// Constants only.
#pragma once

#include "compat/win/WinTypes.h"

#include <cstdint>

namespace modmsg {

// Posted by a window (frame, module view, dialog) to itself once it is made:
// the work that needs the window shown runs from there.
inline constexpr UINT WM_WINDOW_READY = 0x8064;
// The relay to the frame, the frame to every view: wParam 1 when the phone
// link stands, 0 when it went.
inline constexpr UINT WM_ENGINE_CONNECT = 0x8074;
// A module view to the frame: the module whose page is shown.
inline constexpr UINT WM_SET_ACTIVE_DLLINFO = 0x807B;
// A module view to the frame; lParam: a heap CxString*, owned (deleted) by
// the frame.
inline constexpr UINT WM_SET_STATUS_TEXT = 0x807C;
// A module view to itself: its handset side is read again.
inline constexpr UINT WM_RELOAD_HANDSET = 0x8081;
// The frame to the module view that owns a "vxvd-" link the desktop handed
// over.
inline constexpr UINT WM_CALL_WEB_INSTALL = 0x808B;
// The photo and video modules to every window of the main frame: lParam the
// picture (const char16_t*) the contacts module offers as a contact's photo.
inline constexpr UINT WM_SET_CONTACT_THUMB = 0x808D;

// The frame to a module view: may a command run now.
inline constexpr UINT WM_QUERY_CMD_UI = 0x04CC;
// A passing hint for the status bar; only kind 200 (the file manager's
// storage space) is shown: its lParam is a wide text that the sender keeps
// until its next post.
inline constexpr UINT WM_STATUS_HINT = 0x04CD;
inline constexpr std::uintptr_t kHintStorageSpace = 200; // a WPARAM
// The sidebar to a module view: wParam the operation, lParam the item.
inline constexpr UINT WM_UPDATE_OP = 0x04D9;
// The status bar to the frame, the frame to the view: lParam the search text
// (const char16_t*).
inline constexpr UINT WM_SEARCH = 0x04DE;
// A module view to the frame, the frame to the sidebar: the tree operations.
inline constexpr UINT WM_ADD_TREE_ITEM = 0x04DF;
inline constexpr UINT WM_DELETE_TREE_ITEM = 0x04E0;
inline constexpr UINT WM_MOVE_TREE_ITEM = 0x04E1;
inline constexpr UINT WM_SELECT_TREE_ITEM = 0x04E2;
inline constexpr UINT WM_RENAME_TREE_ITEM = 0x04E3;
// The host to the panel: the suite is closing.
inline constexpr UINT WM_SHUTDOWN_SYSTEM = 0x04E4;
// A module view to the frame: the caption of the status bar.
inline constexpr UINT WM_SET_STATUS_CAPTION = 0x04E5;
// The frame to the view in front, once the sidebar has switched to the sync
// module's page as the phone connected: the automatic synchronisation.
inline constexpr UINT WM_START_AUTOSYNC = 0x04E7;
// A PC synchronisation library (contacts, calendar) to the window its caller
// gave it: wParam (percent << 8) | stage, lParam a window of the library for
// its first three stages. The caller sends the cancelled stage back to that
// window to cancel. The contacts use stages 1 to 5, the calendar 7 to 11.
inline constexpr UINT WM_SYNC_PROGRESS = 0x04FA;
enum SyncStage : unsigned {
    kSyncDialogOpen = 1,
    kSyncDownload = 2,
    kSyncUpdate = 3,
    kSyncDone = 4,
    kSyncCancelled = 5,
    kCalSyncDialogOpen = 7,
    kCalSyncDownload = 8,
    kCalSyncUpdate = 9,
    kCalSyncDone = 10,
    kCalSyncCancelled = 11,
};

} // namespace modmsg
