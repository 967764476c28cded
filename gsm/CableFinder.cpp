/*
 * Walks the USB devices that udev lists and returns the tty node of the first whose vendor id,
 * product id and manufacturer text all match. The match only settles the device; ttyBelow() then
 * searches its subtree for the node. A device without a node, or with one too long for the buffer,
 * is passed over and the search goes on.
 */
#include "gsm/CableFinder.h"

#include "compat/net/DeviceTree.h"
#include "gsm/ErrorStatus.h"

#include <cstring>
#include <deque>
#include <strings.h>

namespace Briefpost {

namespace {

constexpr const char* kVendor = "067b";
constexpr const char* kProduct = "2303";
constexpr const char* kMaker = "Veltrax";

bool sameId(const std::optional<std::string>& value, const char* id)
{
    return value && strcasecmp(value->c_str(), id) == 0;
}

// The first tty device node below the device, breadth first.
std::string ttyBelow(compat::net::DeviceTreeSource& tree, const std::string& device)
{
    std::deque<std::string> pending{device};
    // At most 256 nodes are looked at, so the walk ends even on a very large tree.
    for (int visited = 0; !pending.empty() && visited < 256; ++visited) {
        const std::string path = pending.front();
        pending.pop_front();
        if (const auto node = tree.node(path); node && node->subsystem == "tty" && !node->devNode.empty()) {
            return node->devNode;
        }
        for (const std::string& child : tree.children(path)) {
            pending.push_back(child);
        }
    }
    return {};
}

} // namespace

bool FindUsbCablePort(char* buffer, int size)
{
    if (!buffer || size <= 0) {
        return false;
    }
    buffer[0] = 0;
    const auto tree = compat::net::OpenUdevDeviceTree();
    if (!tree) {
        return false;
    }
    const auto devices = tree->usbDevices();
    if (!devices) {
        return false;
    }
    for (const std::string& device : *devices) {
        if (!sameId(tree->attribute(device, "idVendor"), kVendor)
            || !sameId(tree->attribute(device, "idProduct"), kProduct)) {
            continue;
        }
        const auto maker = tree->attribute(device, "manufacturer");
        // rfind from position 0 tests for a prefix: "Veltrax Cable" passes, "The Veltrax" does
        // not.
        if (!maker || maker->rfind(kMaker, 0) != 0) {
            continue;
        }
        const std::string port = ttyBelow(*tree, device);
        // The terminating NUL needs a byte too: "/dev/ttyUSB0" has 12 characters and fits from a
        // size of 13.
        if (port.empty() || static_cast<int>(port.size()) >= size) {
            continue;
        }
        std::memcpy(buffer, port.c_str(), port.size() + 1);
        DebugTrace("USB cable at %s\n", buffer);
        return true;
    }
    return false;
}

} // namespace Briefpost
