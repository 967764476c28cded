// Path helpers of the media store: texts in UTF-16 with "/" between names,
// turned into file-system paths only here. Internal to MediaShelf.
#pragma once

#include "compat/win/TextCodec.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

namespace mediashelf::detail {

inline std::filesystem::path ShelfPath(const std::u16string& text)
{
    return std::filesystem::path(compat::utf16ToUtf8(text));
}

inline std::u16string JoinShelfPath(const std::u16string& folder, const std::u16string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == u'/')
        return folder + name;
    return folder + u"/" + name;
}

// One name inside a folder: no separator, no control character, not "." or "..".
inline bool IsSingleComponent(const std::u16string& name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    return std::none_of(
        name.begin(), name.end(), [](char16_t c) { return c < 0x20 || c == 0x7F || c == u'/' || c == u'\\'; });
}

// The modification time in nanoseconds; 0 when the file is not there.
inline std::int64_t ShelfFileTime(const std::u16string& path)
{
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(ShelfPath(path), ec);
    if (ec)
        return 0;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

} // namespace mediashelf::detail
