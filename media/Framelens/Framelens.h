// Framelens, the video playback library: a preview player that plays one
// video file into a window and posts its states and failures to a notify
// window, and a frame grabber for thumbnails. The video module loads the
// library by name and binds these flat functions; an instance is a
// CVideoPreview. Results are 32-bit result codes (0 success), with the fixed
// answers for a null instance that each function names.
#pragma once

#include "framelens_export.h"

#include "compat/win/WinMessages.h"
#include "compat/win/WinTypes.h"

#include <cstdint>

// Posted to the notify window, never sent.
constexpr UINT WM_PLAYER_STATE = 0x702; // wParam: the player state (0 empty .. 4 shut down)
constexpr UINT WM_PLAYER_ERROR = 0x703; // wParam: the failure's 32-bit result code
constexpr UINT WM_PLAYER_VOLUME = 0x704; // wParam: the level's float bits, lParam: the mute flag

class CVideoPreview;

extern "C" {

// A new instance, or null when it cannot be made.
FRAMELENS_EXPORT CVideoPreview* CreateCVideoPreviewInstanceByClass();
// Frees the instance; null is ignored.
FRAMELENS_EXPORT void DestroyCVideoPreviewInstance(CVideoPreview* instance);
// Plays path in videoWindow, reporting to notifyWindow. The first open makes
// the player with these two windows; later opens keep them and change only
// the file. Answers at once; playback starts by itself once the file has
// loaded, and a file that cannot play is reported by WM_PLAYER_ERROR.
FRAMELENS_EXPORT std::int32_t CVideoPreviewOpen(
    CVideoPreview* instance, HWND notifyWindow, HWND videoWindow, const WCHAR* path);
FRAMELENS_EXPORT std::int32_t CVideoPreviewCanSeek(CVideoPreview* instance, int* canSeek);
FRAMELENS_EXPORT std::int32_t CVideoPreviewGetDuration(CVideoPreview* instance, std::int64_t* duration);
FRAMELENS_EXPORT std::int32_t CVideoPreviewGetCurrentPosition(CVideoPreview* instance, std::int64_t* position);
FRAMELENS_EXPORT std::int32_t CVideoPreviewSetPos(CVideoPreview* instance, std::int64_t position);
FRAMELENS_EXPORT std::int32_t CVideoPreviewPlay(CVideoPreview* instance);
FRAMELENS_EXPORT std::int32_t CVideoPreviewPause(CVideoPreview* instance);
FRAMELENS_EXPORT void CVideoPreviewStop(CVideoPreview* instance);
// -1 for a null instance.
FRAMELENS_EXPORT int CVideoPreviewGetStatus(CVideoPreview* instance);
FRAMELENS_EXPORT std::int32_t CVideoPreviewSetVolume(CVideoPreview* instance, float level);
FRAMELENS_EXPORT std::int32_t CVideoPreviewGetVolume(CVideoPreview* instance, float* level);
FRAMELENS_EXPORT std::int32_t CVideoPreviewSetMute(CVideoPreview* instance, int mute);
FRAMELENS_EXPORT std::int32_t CVideoPreviewGetMute(CVideoPreview* instance, int* mute);
FRAMELENS_EXPORT std::int32_t CVideoPreviewUpdateVideo(CVideoPreview* instance);

// One frame of path at or shortly before second, as 32-bit pixels (blue,
// green, red, unused; rows top down; upright, square pixels), without an
// instance. With a null buffer it writes the frame's byte size, width and
// height. With a buffer, *size must hold the room *buffer points to, as the
// first call reported it: the pixels are copied only when the frame has
// exactly that size, else the call fails with 0x8007007A and writes nothing.
FRAMELENS_EXPORT std::int32_t CVideoPreviewGetThumbnail(
    const WCHAR* path, unsigned char** buffer, int second, int* size, int* width, int* height);
}
