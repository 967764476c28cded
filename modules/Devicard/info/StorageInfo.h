// The phone's identity and storage figures as the device information reply
// carries them, and what the page shows of one storage: the byte-size and
// percent texts, the figures of the six rows and the six bar values. Plain
// values, no windows; any thread.
#pragma once

#include "devicard_export.h"

#include "datamodel/CmdBlkRecords.h"

#include <array>
#include <cstdint>
#include <string>

namespace devicard {

using DEVICE_STAT = relay::ME_DEVSTAT;

// One storage, decoded from its 56 little-endian bytes.
struct DEVICARD_EXPORT STORAGE_INFO
{
    std::uint32_t state = 0; // 1: present and measured
    std::uint32_t reserved = 0;
    std::uint64_t available = 0;
    std::uint64_t total = 0;
    std::uint64_t pictures = 0;
    std::uint64_t video = 0;
    std::uint64_t music = 0;
    std::uint64_t applications = 0;

    static STORAGE_INFO FromBytes(const std::array<std::uint8_t, 56>& bytes);
    std::array<std::uint8_t, 56> ToBytes() const;
};

// "1.00 KB", "12 Byte": powers of two, two decimals.
DEVICARD_EXPORT std::u16string FormatByteSize(std::int64_t bytes);
// "(12.50%)" of part in total; 0 for a negative, undefined or infinite quotient.
DEVICARD_EXPORT std::u16string FormatPercent(std::int64_t total, std::int64_t part);

// The rows and bar segments of a gauge, in the table order: available,
// music, photos, video, applications, others (rows); music, photos, video,
// applications, others, available (segments).
inline constexpr int kStorageRows = 6;
inline constexpr int kSegments = 6;
inline constexpr std::uint32_t kWholeBar = 10000;

struct DEVICARD_EXPORT StorageFigures
{
    // available, music, photos, video, applications, others
    std::array<std::uint64_t, kStorageRows> rows{};
    // The bar's values in hundredths of a percent.
    std::array<std::uint32_t, kSegments> segments{};
    // Each row's value text: size and percent of the total.
    std::array<std::u16string, kStorageRows> texts;
};

// What a present storage shows. A total of 0 gives percent 0 and a bar of
// only free space, never a division by zero.
DEVICARD_EXPORT StorageFigures ComputeStorageFigures(const STORAGE_INFO& storage);

} // namespace devicard
