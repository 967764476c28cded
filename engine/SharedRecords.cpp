#include "engine/SharedRecords.h"

#include <algorithm>
#include <cstring>

void CopyText(char16_t* target, std::size_t capacity, std::u16string_view text)
{
    if (capacity == 0)
        return;
    const std::size_t n = std::min(capacity - 1, text.size());
    std::copy_n(text.begin(), n, target);
    target[n] = 0;
}

void ResetProgressRecord()
{
    commonry::SharedProgress* info = g_pCommunicationInfo;
    if (!info)
        return;
    COMMUNICATION_INFO_DATA fresh{};
    fresh.nCurMemory = -1;
    fresh.bSending = 1;
    info->store(fresh);
}

ME_CAPABILITY MakeDefaultCapability()
{
    ME_CAPABILITY cap;
    std::memset(&cap, 0, sizeof cap);
    cap.dwCapFlags = 0x010087BB;
    CopyText(cap.szModel, 64, u"Android");
    CopyText(cap.szModelName, 64, u"Android");
    CopyText(cap.szVendor, 32, u"N/A");
    cap.dwFeatureFlags = 0x20000805;
    cap.nBatterySupport = 1;
    cap.nSignalSupport = 0;
    const std::uint32_t limits[9] = {99999, 100, 100, 80, 99999, 30, 30, 99999, 99999};
    std::copy_n(limits, 9, cap.nLimits);
    CopyText(cap.szValidPhoneChars, 64, u"+*#,.N()\\;- /");
    // The agent moves and copies, and tells total and free space.
    cap.dwFmgrFlags = 0x1B;
    cap.nMaxFileSize = 0x7FFFFFFF;
    cap.nMaxFileNameCLen = 255;
    cap.nMaxFileNameWLen = 255;
    cap.nMaxPathLen = 1024;
    return cap;
}

commonry::CapabilityTables MakeDefaultCapabilityTables()
{
    commonry::CapabilityTables t;
    t.fileTransfer = FL_CAP_INFO{1, 0x7FFFFFFF, {}};
    FMGR_CAP_INFO fmgr{};
    fmgr.nSameNamePolicy = 2; // the phone replaces a file of the same name
    t.fileManager = fmgr;
    FMGR_FILETYPE_CAP any{};
    any.szExtName[0] = u'*';
    any.dwMaxULsize = 0x7FFFFFFF;
    any.nFileNameCLen = 255;
    any.nFileNameWLen = 255;
    t.fileTypes = {any};
    // Appointments (kind 3), as many as the calendar limit of the record
    // above, with every recurrence the agent stores; the calendar sync
    // updates the phone only when the phone names this capability.
    CAL_CAP_INFO appointments{};
    appointments.nKind = 3;
    appointments.nMaxEntries = 99999;
    appointments.dwFieldMask = 0x25E;
    t.calendars = {appointments};
    return t;
}
