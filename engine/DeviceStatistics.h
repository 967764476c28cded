// The device statistics the handset information module shows: identity
// texts read at connection time and two 56-byte storage blocks
// (little-endian, packed as one byte item). Plain value; one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace engine {

using StorageBlock = std::array<std::uint8_t, 56>;

struct DeviceStatistics
{
    std::u16string m_sPhoneBrandName;
    std::u16string m_sPhoneManfrName;
    std::u16string m_sPhoneModelName;
    std::u16string m_sPhoneDeviceId;
    std::u16string m_sSysVerName;
    std::u16string m_sSysBuildNum;
    std::u16string m_sSysRadioVerName;
    std::u16string m_sSysKernelVerName;
    std::u16string m_sAgentVerName;
    StorageBlock m_intStorage{};
    StorageBlock m_extStorage{};
};

// state (widened), 0, free, total, the three further values, application
// storage; every field little-endian.
StorageBlock MakeStorageBlock(std::uint8_t state, std::uint64_t freeBytes, std::uint64_t totalBytes,
    const std::uint64_t (&values)[3], std::uint64_t appBytes);

} // namespace engine
