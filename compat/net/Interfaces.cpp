/*
 * Walks the system's interface list once and turns its IPv4 entries into host-order records; other
 * families are skipped, so an interface with two IPv4 addresses gives two records.
 */
#include "compat/net/Interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace compat::net {

std::optional<std::vector<Interface>> listInterfaces()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::vector<Interface> out;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        Interface entry;
        entry.address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        if (i->ifa_netmask)
            entry.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        // Sets the host bits: 0x0A000005 with mask 0xFFFFFF00 gives 0x0A0000FF. An entry without a
        // netmask keeps 0, which gives 0xFFFFFFFF.
        entry.broadcast = entry.address | ~entry.netmask;
        entry.up = (i->ifa_flags & IFF_UP) != 0;
        entry.broadcastCapable = (i->ifa_flags & IFF_BROADCAST) != 0;
        entry.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        out.push_back(entry);
    }
    ::freeifaddrs(list);
    return out;
}

} // namespace compat::net
