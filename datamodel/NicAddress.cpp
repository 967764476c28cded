/*
 * Writes each adapter as a 0 or 1 flag, a dash and its hardware address in hex, joins them with
 * commas and lets the list split the text into entries.
 */
#include "datamodel/NicAddress.h"

#include "compat/win/NetAdapters.h"
#include "sdk/CxStringList.h"

namespace {

constexpr std::size_t kMaxAdapters = 32;

} // namespace

int GetNICMacAddress(CxStringList& list)
{
    std::vector<compat::NetAdapter> adapters;
    if (!compat::listNetAdapters(adapters))
        return -1;
    CxString joined;
    for (std::size_t i = 0; i < adapters.size() && i < kMaxAdapters; ++i) {
        if (i)
            joined += u',';
        joined += adapters[i].firstIpv4 == "0.0.0.0" ? u"0-" : u"1-";
        for (std::uint8_t byte : adapters[i].hardwareAddress) {
            CxString hex;
            hex.Format(u"%02X", unsigned(byte));
            joined += hex;
        }
    }
    list.AddTokens(joined, u",", 0, 0, 1, 0);
    return list.GetCount();
}
