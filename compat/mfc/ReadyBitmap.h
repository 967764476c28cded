// A "ready" bitmap: a BMP of opaque 32-bit rows stored top-down, which a
// program can draw where its bytes lie once the rows start on a 4-byte
// boundary (the resource compiler puts them there; the window layer wraps
// them). Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace compat {

inline constexpr std::size_t kBitmapHeaderBytes = 54;

struct ReadyBitmapShape
{
    std::size_t rowsOffset = 0; // from the file's first byte
    std::size_t rowsBytes = 0;
    int width = 0;
    int height = 0;
};

// The shape of a ready bitmap held whole in bytes[0, size); nothing for any
// other file, or one whose header points past its bytes.
inline std::optional<ReadyBitmapShape> readyBitmapShape(const unsigned char* bytes, std::size_t size)
{
    const auto little = [bytes](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8)
            | (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    if (!bytes || size < kBitmapHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M' || little(14) != 40)
        return std::nullopt;
    const std::uint32_t width = little(18);
    const auto height = static_cast<std::int32_t>(little(22));
    if (little(26) != ((32u << 16) | 1u) || little(30) != 0 || width == 0 || width > 65535 || height >= 0
        || height < -65535)
        return std::nullopt;
    ReadyBitmapShape shape;
    shape.rowsOffset = little(10);
    shape.width = static_cast<int>(width);
    shape.height = -height;
    shape.rowsBytes = static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(shape.height);
    if (shape.rowsOffset < kBitmapHeaderBytes || shape.rowsOffset > size || size - shape.rowsOffset < shape.rowsBytes)
        return std::nullopt;
    return shape;
}

} // namespace compat
