// Records every program of the suite shares through the shared state: the
// progress record of long transfers, the phone capability record, the
// agent's description and the connection capability. Byte layouts are fixed
// (offsets checked below) because other processes read them. Plain values.
#pragma once

#include "commonry_export.h"

#include <cstddef>
#include <cstdint>

// Progress of a long transfer; the cancel byte is written by other processes.
struct COMMUNICATION_INFO_DATA
{
    std::int32_t nCurMemory; // 0
    std::int32_t nItemTotal; // 4
    std::int32_t nItemCount; // 8
    std::int32_t nItemReserved[2]; // 12: the two words beside the counts
    char16_t szItemName[128]; // 20
    std::uint8_t bCancel; // 276
    std::uint8_t reserved1[7];
    std::uint8_t bSending; // 284: 1 sending, 0 receiving
    std::uint8_t bLargePayload; // 285
    std::uint8_t reserved2[2];
    std::uint32_t nTotalBytes; // 288: 10 + payload length
    std::uint32_t nDoneBytes; // 292
};
static_assert(sizeof(COMMUNICATION_INFO_DATA) == 296);
static_assert(offsetof(COMMUNICATION_INFO_DATA, bCancel) == 276);
static_assert(offsetof(COMMUNICATION_INFO_DATA, bSending) == 284);
static_assert(offsetof(COMMUNICATION_INFO_DATA, bLargePayload) == 285);
static_assert(offsetof(COMMUNICATION_INFO_DATA, nTotalBytes) == 288);
static_assert(offsetof(COMMUNICATION_INFO_DATA, nDoneBytes) == 292);

// The agent's description as the capability record takes it.
struct AGENT_INFO
{
    std::uint32_t dwSize; // 0
    char16_t szBrand[100]; // 4
    char16_t szManufacturer[101]; // 204
    char16_t szModel[101]; // 406
    char16_t szDeviceId[101]; // 608
    char16_t szSysVersion[101]; // 810
    std::uint32_t nVersionNumber; // 1012
    char16_t szAgentVersion[102]; // 1016
    std::uint32_t nVersionCode; // 1220
    std::uint32_t reserved; // 1224
    std::uint32_t nNumber2; // 1228
};
static_assert(offsetof(AGENT_INFO, szManufacturer) == 204);
static_assert(offsetof(AGENT_INFO, szModel) == 406);
static_assert(offsetof(AGENT_INFO, szDeviceId) == 608);
static_assert(offsetof(AGENT_INFO, szSysVersion) == 810);
static_assert(offsetof(AGENT_INFO, nVersionNumber) == 1012);
static_assert(offsetof(AGENT_INFO, szAgentVersion) == 1016);
static_assert(offsetof(AGENT_INFO, nVersionCode) == 1220);
static_assert(offsetof(AGENT_INFO, nNumber2) == 1228);

// The phone's capability record (880 bytes).
struct ME_CAPABILITY
{
    std::uint32_t dwCapFlags; // 0: bit 3 offers phone-book synchronisation
    char16_t szModel[64]; // 4
    char16_t szModelName[64]; // 132
    char16_t szDeviceId[20]; // 260
    char16_t szReserved1[20]; // 300
    char16_t szSysVersion[48]; // 340
    char16_t szVendor[32]; // 436
    std::uint32_t dwFeatureFlags; // 500: bit 29 letter case of phone characters, bit 11 no name order
    std::uint32_t nAgentVersionNumber; // 504
    std::uint32_t nAgentVersionCode; // 508
    std::uint32_t nBatterySupport; // 512
    std::uint32_t nSignalSupport; // 516
    std::uint32_t reserved2[6]; // 520
    std::uint32_t nLimits[9]; // 544: contacts capacity first
    std::uint32_t reserved3; // 580
    char16_t szValidPhoneChars[148]; // 584

    COMMONRY_EXPORT void SetAgentInfo(const AGENT_INFO& info);
};
static_assert(sizeof(ME_CAPABILITY) == 880);
static_assert(offsetof(ME_CAPABILITY, szModelName) == 132);
static_assert(offsetof(ME_CAPABILITY, szDeviceId) == 260);
static_assert(offsetof(ME_CAPABILITY, szSysVersion) == 340);
static_assert(offsetof(ME_CAPABILITY, szVendor) == 436);
static_assert(offsetof(ME_CAPABILITY, dwFeatureFlags) == 500);
static_assert(offsetof(ME_CAPABILITY, nBatterySupport) == 512);
static_assert(offsetof(ME_CAPABILITY, nSignalSupport) == 516);
static_assert(offsetof(ME_CAPABILITY, nLimits) == 544);
static_assert(offsetof(ME_CAPABILITY, szValidPhoneChars) == 584);

struct CONN_CAP_INFO
{
    std::uint32_t dwWords[2]; // 0: supported links; 1: the link in use
};
