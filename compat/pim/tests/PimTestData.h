// Data the compat/pim tests share: the smallest picture that passes for a JPEG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pimtest {

inline const std::vector<std::uint8_t> kTinyJpeg
    = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0xFF, 0xD9};
inline const std::string kTinyJpegBase64 = "/9j/4AAQSkZJRgD/2Q==";

} // namespace pimtest
