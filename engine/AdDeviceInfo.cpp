/*
 * Resets the phone descriptions to their default values and flattens one into the fixed-size
 * AGENT_INFO record.
 */
#include "engine/AdDeviceInfo.h"

#include <cstring>

namespace engine {

void AdDeviceInfo::Reset()
{
    *this = AdDeviceInfo{};
}

void AdDeviceInfo::ToAgentInfo(AGENT_INFO& info) const
{
    // Clearing comes first because it would wipe dwSize and the copied fields; whatever is not set
    // below stays zero.
    std::memset(&info, 0, sizeof info);
    info.dwSize = sizeof info;
    CopyText(info.szBrand, std::size(info.szBrand), m_sPhoneBrandName);
    CopyText(info.szManufacturer, std::size(info.szManufacturer), m_sPhoneManfrName);
    CopyText(info.szModel, std::size(info.szModel), m_sPhoneModelName);
    CopyText(info.szDeviceId, std::size(info.szDeviceId), m_sPhoneDeviceId);
    CopyText(info.szSysVersion, std::size(info.szSysVersion), m_sSysVerName);
    CopyText(info.szAgentVersion, 101, m_sAgentVerName);
    info.nVersionNumber = m_nVersionNumber;
    info.nVersionCode = m_nVersionCode;
    info.nNumber2 = m_nNumber2;
}

// Not virtual: called through an AdDeviceInfo reference, the base version runs and leaves the
// extra fields as they were.
void AdDeviceInfoEx::Reset()
{
    *this = AdDeviceInfoEx{};
}

} // namespace engine
