// Questions about a media file or the machine, answered without keeping any
// object. Wide forms take UTF-16 paths; the others UTF-8.
#pragma once

#include "plexum_export.h"

namespace Plexum {

// The native video size; false (outputs untouched) when there is none.
PLEXUM_EXPORT bool GetVideoDimension(const char16_t* path, long& width, long& height);
PLEXUM_EXPORT bool GetVideoDimension(const char* path, long& width, long& height);
// Streams of any type, of video, of audio; -1 on failure.
PLEXUM_EXPORT int GetTrackCount(const char16_t* path);
PLEXUM_EXPORT int GetTrackCount(const char* path);
PLEXUM_EXPORT int GetVideoTrackCount(const char16_t* path);
PLEXUM_EXPORT int GetVideoTrackCount(const char* path);
PLEXUM_EXPORT int GetAudioTrackCount(const char16_t* path);
PLEXUM_EXPORT int GetAudioTrackCount(const char* path);
// The seeking capability bits (Conversions.h) of the file; 0 on any failure.
PLEXUM_EXPORT unsigned long GetSeekingCapabilities(const char* path);
// 0 editable, 1 usable with limits, -1 no path or no capabilities, -2 no
// such file, -3 cannot seek to a position, -4 has no duration.
PLEXUM_EXPORT int CheckEditable(const char* path);
// True when every element standing in for the encoder, decoder, muxer and
// crop filters is installed.
PLEXUM_EXPORT bool HasVXFilters();
// DirectX does not exist here: 0.
PLEXUM_EXPORT unsigned long GetDirectXVersion();

} // namespace Plexum
