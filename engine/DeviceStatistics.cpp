/*
 * Builds a storage block by writing each field at a fixed offset, the last one ending exactly at
 * byte 56.
 */
#include "engine/DeviceStatistics.h"

namespace engine {

StorageBlock MakeStorageBlock(std::uint8_t state, std::uint64_t freeBytes, std::uint64_t totalBytes,
    const std::uint64_t (&values)[3], std::uint64_t appBytes)
{
    StorageBlock block{};
    // Shifting instead of copying memory makes the result independent of the host's byte order:
    // 0x0102 with width 4 becomes 02 01 00 00.
    auto put = [&block](std::size_t at, std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i)
            block[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put(0, state, 4);
    put(4, 0, 4);
    put(8, freeBytes, 8);
    put(16, totalBytes, 8);
    put(24, values[0], 8);
    put(32, values[1], 8);
    put(40, values[2], 8);
    put(48, appBytes, 8);
    return block;
}

} // namespace engine
