// The agent's description of the phone, from command 0, command 7 and the
// discovery reply, and the discovered agent record. Plain values; one thread
// at a time.
#pragma once

#include "engine/SharedRecords.h"

#include <cstdint>
#include <string>

namespace engine {

struct AdDeviceInfo
{
    std::u16string m_sPhoneBrandName;
    std::u16string m_sPhoneManfrName;
    std::u16string m_sPhoneModelName;
    std::u16string m_sPhoneDeviceId;
    std::u16string m_sSysVerName;
    std::uint32_t m_nVersionNumber = 0; // the contacts family compares it
    std::uint32_t m_nNumber2 = 0;
    std::uint32_t m_nVersionCode = 0xFFFFFFFFu; // -1 while empty
    std::u16string m_sAgentVerName;

    void Reset();
    void ToAgentInfo(AGENT_INFO& info) const;
};

struct AdDeviceInfoEx : AdDeviceInfo
{
    std::u16string m_sExtraText; // TLV 259, stored and forwarded only
    std::u16string m_sSysBuildNum;
    std::u16string m_sSysRadioVerName;
    std::u16string m_sSysKernelVerName; // up to its first line break
    // The capability entries the agent describes (images, melodies, videos,
    // file types); none from an agent that describes none.
    commonry::CapabilityTables m_capabilities;

    void Reset();
};

// A discovered agent: its description and where it answered from.
struct CAgentInfo : AdDeviceInfo
{
    std::uint32_t address = 0; // IPv4, host order
    std::uint16_t port = 0; // the caller sets the agent port
};

} // namespace engine
