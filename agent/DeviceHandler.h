// Device information, battery, signal and storage use: agent commands 0
// (identity), 1 (battery), 2 (signal), 7 (extended identity), 507
// (application sizes), 615 (media folder paths) and 616 (storage statistics).
#pragma once

#include "agent/CommandFamily.h"

#include <cstdint>

namespace agent {

namespace cmd {
inline constexpr std::uint16_t kDeviceInfo = 0;
inline constexpr std::uint16_t kBattery = 1;
inline constexpr std::uint16_t kSignal = 2;
inline constexpr std::uint16_t kPair = 6; // served by the server itself
inline constexpr std::uint16_t kExtendedInfo = 7;
inline constexpr std::uint16_t kAppSizes = 507;
inline constexpr std::uint16_t kMediaFolder = 615;
inline constexpr std::uint16_t kStorageStats = 616;
} // namespace cmd

// Storage selectors of command 616.
inline constexpr std::uint8_t kInternalStorage = 0;
inline constexpr std::uint8_t kExternalStorage = 16;
// Block size reported for both storages.
inline constexpr std::uint32_t kBlockSize = 4096;

class DeviceHandler : public CommandFamily
{
public:
    std::span<const std::uint16_t> commands() const override;
    Reply handle(const Request& request, PhoneImage& image) override;
};

} // namespace agent
