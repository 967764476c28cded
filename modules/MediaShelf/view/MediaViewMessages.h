// The window messages the album and video views post themselves the same
// way; the messages they share with the host are in sdk/ModuleMessages.h.
#pragma once

#include "compat/win/WinTypes.h"

namespace mediashelf {

// The library page is laid out again from the store.
inline constexpr UINT WM_RELOAD_VIEW = 0x8075;
// A folder to show on the handset page: wParam its sidebar node.
inline constexpr UINT WM_SELECT_HANDSET_FOLDER = 0x0466;
// The download of the first selected handset item.
inline constexpr UINT WM_DOWNLOAD_SELECTED = 0x8080;
// A thumbnail loader's record for the PC page: lParam owned by the handler.
inline constexpr UINT WM_THUMBNAIL_READY = 0x04DA;
// A folder or playlist cover was made: lParam owned by the handler.
inline constexpr UINT WM_COVER_READY = 0x04DC;

} // namespace mediashelf
