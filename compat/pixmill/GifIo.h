// giflib over memory buffers, and file bytes in and out, shared by the GIF
// reader and writer. Internal to the image library.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace compat::gifio {

// Pictures larger than this are refused before reading them.
constexpr qint64 kMaxFileBytes = qint64{256} << 20;

bool ReadFile(const char16_t* path, std::vector<std::uint8_t>& out);
// Temp file beside the target, then rename: never a half-written picture.
bool WriteFile(const char16_t* path, const std::vector<std::uint8_t>& bytes);
QString PathText(const char16_t* path);

} // namespace compat::gifio
