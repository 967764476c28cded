// The photo and video synchronisations a synchronisation module starts in
// the album and video modules: the messages, the modules' document
// templates (the first view of each takes the message) and the one request
// layout both share. The sender owns the request and the log entries the
// view appends; the request lives across the (sent) message. Host UI thread.
#pragma once

#include "compat/win/WinTypes.h"
#include "modules/MediaShelf/TransferLogEntry.h"

#include <cstdint>

namespace mediashelf {

inline constexpr UINT WM_PHOTO_SYNC = 0x8077;
inline constexpr UINT WM_VIDEO_SYNC = 0x8078;
// The only wParam either message takes; the view answers 1 when it refuses.
inline constexpr std::uintptr_t kMediaSyncAsked = 200;

inline constexpr int kAlbumTemplate = 11;
inline constexpr int kVideoTemplate = 13;

struct MediaSyncRequest
{
    std::uint32_t reserved = 0; // not read by the view
    TransferLog log;
    std::int32_t result = 0; // 1 the user aborted, 0 finished
};

} // namespace mediashelf
