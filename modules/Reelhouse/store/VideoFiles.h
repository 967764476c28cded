// Which files the video module takes for videos: the filter's extensions,
// matched as whole extensions in any case ("clip.mp" is not an MP4).
#pragma once

#include "reelhouse_export.h"

#include <string>
#include <string_view>

namespace reelhouse {

inline constexpr std::u16string_view kVideoFilter = u"*.mp4;*.3gp;*.avi;*.mpg;*.mpeg;*.wmv";
// The filter's extensions, for checks that take a list.
inline constexpr std::u16string_view kVideoExtensions[] = {u"mp4", u"3gp", u"avi", u"mpg", u"mpeg", u"wmv"};

// Text with A to Z lowered, for comparisons that ignore case the way file
// extensions and phone names are compared here.
REELHOUSE_EXPORT std::u16string LowerAscii(std::u16string_view text);

// True when the file's extension (after the last dot of its name) is one of
// the filter's, in any case.
REELHOUSE_EXPORT bool IsVideoFile(std::u16string_view path, std::u16string_view filter = kVideoFilter);

} // namespace reelhouse
