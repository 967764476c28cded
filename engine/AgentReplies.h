// Readers of the agent's reply payloads and writers of request payloads for
// the session, device and contacts families. Pure functions over byte spans;
// every length is checked against the bytes left. Any thread.
#pragma once

#include "engine/AdDeviceInfo.h"
#include "engine/AgentCodec.h"
#include "engine/CTlvElement.h"
#include "engine/PhoneRecords.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

// Command 0: brand, manufacturer, model, system version, device id, then
// u16 version number, u16 number 2, u32 version code (each only when enough
// bytes remain), then the agent version. False at the first missing text,
// keeping what was read before it.
bool ParseDeviceInfoReply(std::span<const std::uint8_t> payload, AdDeviceInfo& info);
// Command 7: u16 count and short TLVs; types 256-265 and 272-274 are kept.
void ParseExtendedInfoReply(std::span<const std::uint8_t> payload, AdDeviceInfoEx& info);
// Command 1: u32 level in percent, u32 charging.
bool ParseBatteryReply(std::span<const std::uint8_t> payload, std::uint32_t& level, std::uint32_t& charging);
// Command 2: signed 32-bit dBm.
bool ParseSignalReply(std::span<const std::uint8_t> payload, std::int32_t& dbm);
// Command 615: u16, then the folder's path as an agent string.
bool ParseMediaFolderReply(std::span<const std::uint8_t> payload, std::u16string& path);

struct StorageStats
{
    std::uint8_t state = 0;
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
    std::uint64_t values[3] = {}; // TLV 65, 66, 67
};
// Command 616: more than 14 bytes, u16 count, short TLVs (64 the storage
// record, 65-67 64-bit values). False for 14 bytes or fewer.
bool ParseStorageReply(std::span<const std::uint8_t> payload, StorageStats& stats);
// Command 507: four u64, at least 32 bytes.
bool ParseAppSizesReply(std::span<const std::uint8_t> payload, std::array<std::uint64_t, 4>& sizes);

// Command 101 / 102: -1 when shorter than 2 bytes, else the count read.
int ParseAccountsReply(std::span<const std::uint8_t> payload, std::vector<PhoneAccount>& list);
int ParseGroupsReply(std::span<const std::uint8_t> payload, std::vector<PhoneGroup>& list);

// A contact (commands 111-113): u32 handle, u16 count, extended TLVs to the
// end of the payload. The element count, or -1 when under 6 bytes.
int ParseContactPayload(
    std::span<const std::uint8_t> payload, std::uint32_t& handle, std::vector<CTlvElement>& elements);
// Text element data: the value up to the first 0x00 with "\n" made "\r\n",
// and the label from right after that 0x00 up to the next one.
void SplitContactText(std::span<const std::uint8_t> data, std::u16string& value, std::u16string& label);

// Field types the engine sends; any other stays on the PC.
bool IsSupportedContactType(std::uint32_t type);

// One element: data id, type, flags, length, data. Text data is the UTF-8
// value, and with a label one 0x00 byte and the label. False (nothing
// written) when the data would not fit the u16 length.
bool PutContactElement(Bytes& out, std::uint16_t type, std::uint32_t dataId, bool preferred, std::u16string_view value,
    std::u16string_view label);
bool PutPhotoElement(Bytes& out, std::uint32_t dataId, std::span<const std::uint8_t> picture);

// Payload of command 114 (add) or 115 (modify). Returns the element count.
int BuildContactData(Bytes& out, const PhoneContact& contact, bool add, std::uint32_t agentVersionNumber);

} // namespace engine
