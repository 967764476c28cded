// The device tree below the USB devices, as udev shows it or as a stand-in
// does: nodes named by an opaque path, asked one question at a time. A
// source is used by one thread at a time.
#pragma once

#include "compat/net/DeviceWatch.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace compat::net {

// What udev knows of one node.
struct DeviceNode
{
    // "/devices/...": the node's name for people.
    std::string devPath;
    // "usb", "tty", ...
    std::string subsystem;
    // "usb_device", "usb_interface", or empty.
    std::string devType;
    // The bound driver, or empty.
    std::string driver;
    // "/dev/ttyACM0", or empty.
    std::string devNode;
    DeviceProperties properties;
};

class DeviceTreeSource
{
public:
    virtual ~DeviceTreeSource() = default;
    // The USB devices present (not their interfaces) in udev's order;
    // nothing when they cannot be listed.
    virtual std::optional<std::vector<std::string>> usbDevices() = 0;
    // The node's own children, without theirs, in udev's order.
    virtual std::vector<std::string> children(const std::string& path) = 0;
    // The node; nothing when it is gone.
    virtual std::optional<DeviceNode> node(const std::string& path) = 0;
    // One sysfs attribute of the node; nothing when it has none.
    virtual std::optional<std::string> attribute(const std::string& path, const char* name) = 0;
};

// The system's devices through libudev (under umockdev's preload, its test
// bed); null when udev cannot be opened.
std::unique_ptr<DeviceTreeSource> OpenUdevDeviceTree();

} // namespace compat::net
