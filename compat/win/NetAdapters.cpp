/*
 * Builds the adapter list from one getifaddrs snapshot in two passes. Link-layer entries create
 * the adapters, then IPv4 entries fill in the address of an adapter already found, matched by
 * interface name.
 */
#include "compat/win/NetAdapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace compat {

bool listNetAdapters(std::vector<NetAdapter>& adapters)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    std::vector<NetAdapter> found;
    // The pointer leads into found, so it holds only until the next push_back.
    auto entryOf = [&found](const char* name) -> NetAdapter* {
        for (NetAdapter& adapter : found) {
            if (adapter.name == name)
                return &adapter;
        }
        return nullptr;
    };
    // Interfaces in the order the kernel lists their link addresses.
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_name || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        if (entry->ifa_addr->sa_family == AF_PACKET && !entryOf(entry->ifa_name)) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            // The reported length may exceed the eight bytes sll_addr has, so it is capped; an
            // Ethernet address gives 6.
            const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
            if (length == 0)
                continue;
            found.push_back(
                {entry->ifa_name, std::vector<std::uint8_t>(link->sll_addr, link->sll_addr + length), "0.0.0.0"});
        }
    }
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_name || entry->ifa_addr->sa_family != AF_INET)
            continue;
        NetAdapter* adapter = entryOf(entry->ifa_name);
        // The placeholder doubles as the mark for no address yet, so a second IPv4 address of the
        // same interface is passed over.
        if (!adapter || adapter->firstIpv4 != "0.0.0.0")
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            adapter->firstIpv4 = text;
    }
    freeifaddrs(list);
    adapters = std::move(found);
    return true;
}

} // namespace compat
