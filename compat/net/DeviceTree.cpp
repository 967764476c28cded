/*
 * Answers questions about the USB device tree through libudev. OpenUdevDeviceTree makes the udev
 * context and hands it to a UdevTree, which keeps it for life; the paths it gives out are
 * syspaths, which callers pass back to ask for children, a node or an attribute. Nothing is
 * cached: each call opens the device anew, so a device unplugged in between shows up as an empty
 * result.
 */
#include "compat/net/DeviceTree.h"
#include "compat/net/UdevProperties.h"

#include <libudev.h>

#include <new>
#include <string_view>

namespace compat::net {

namespace {

// libudev gives null for a value that a device lacks, and a std::string or string_view must not be
// built from null.
const char* orEmpty(const char* text)
{
    return text ? text : "";
}

// Owns one udev_device reference.
class UdevDevicePtr
{
public:
    // Takes over the caller's reference, so a borrowed pointer, such as the one from
    // udev_device_get_parent, must not be passed in.
    explicit UdevDevicePtr(udev_device* device)
        : m_device(device)
    { }
    ~UdevDevicePtr()
    {
        if (m_device)
            udev_device_unref(m_device);
    }
    UdevDevicePtr(const UdevDevicePtr&) = delete;
    UdevDevicePtr& operator=(const UdevDevicePtr&) = delete;
    udev_device* get() const { return m_device; }
    explicit operator bool() const { return m_device != nullptr; }

private:
    udev_device* m_device;
};

// Owns one enumeration; get() is null when it could not be made, which callers check before use.
class UdevEnumeration
{
public:
    explicit UdevEnumeration(udev* context)
        : m_enumerate(udev_enumerate_new(context))
    { }
    ~UdevEnumeration()
    {
        if (m_enumerate)
            udev_enumerate_unref(m_enumerate);
    }
    UdevEnumeration(const UdevEnumeration&) = delete;
    UdevEnumeration& operator=(const UdevEnumeration&) = delete;
    udev_enumerate* get() const { return m_enumerate; }

private:
    udev_enumerate* m_enumerate;
};

class UdevTree : public DeviceTreeSource
{
public:
    explicit UdevTree(udev* context)
        : m_udev(context)
    { }
    ~UdevTree() override { udev_unref(m_udev); }

    std::optional<std::vector<std::string>> usbDevices() override
    {
        UdevEnumeration e(m_udev);
        if (!e.get() || udev_enumerate_add_match_subsystem(e.get(), "usb") < 0
            || udev_enumerate_scan_devices(e.get()) < 0)
            return std::nullopt;
        std::vector<std::string> found;
        for (udev_list_entry* l = udev_enumerate_get_list_entry(e.get()); l; l = udev_list_entry_get_next(l)) {
            UdevDevicePtr device(udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(l)));
            // The subsystem match also lets interfaces through, so the devtype decides. A device
            // that vanished since the scan is null here and is skipped.
            if (device && std::string_view(orEmpty(udev_device_get_devtype(device.get()))) == "usb_device")
                found.emplace_back(udev_list_entry_get_name(l));
        }
        return found;
    }

    std::vector<std::string> children(const std::string& path) override
    {
        std::vector<std::string> found;
        UdevDevicePtr parent(udev_device_new_from_syspath(m_udev, path.c_str()));
        UdevEnumeration e(m_udev);
        if (!parent || !e.get() || udev_enumerate_add_match_parent(e.get(), parent.get()) < 0
            || udev_enumerate_scan_devices(e.get()) < 0)
            return found;
        // The match gives the whole subtree and the node itself; its own
        // children are those whose nearest device above is the node (class
        // folders such as tty/ between them are no devices).
        for (udev_list_entry* l = udev_enumerate_get_list_entry(e.get()); l; l = udev_list_entry_get_next(l)) {
            UdevDevicePtr device(udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(l)));
            // The parent belongs to the child device and is not released here. With 1-1 asked for,
            // its interface 1-1:1.0 is kept, while ttyACM0 has 1-1:1.0 above it and is left out.
            udev_device* above = device ? udev_device_get_parent(device.get()) : nullptr;
            if (above && path == orEmpty(udev_device_get_syspath(above)))
                found.emplace_back(udev_list_entry_get_name(l));
        }
        return found;
    }

    std::optional<DeviceNode> node(const std::string& path) override
    {
        UdevDevicePtr device(udev_device_new_from_syspath(m_udev, path.c_str()));
        if (!device)
            return std::nullopt;
        DeviceNode node;
        node.devPath = orEmpty(udev_device_get_devpath(device.get()));
        node.subsystem = orEmpty(udev_device_get_subsystem(device.get()));
        node.devType = orEmpty(udev_device_get_devtype(device.get()));
        node.driver = orEmpty(udev_device_get_driver(device.get()));
        node.devNode = orEmpty(udev_device_get_devnode(device.get()));
        node.properties = UdevProperties(device.get());
        return node;
    }

    std::optional<std::string> attribute(const std::string& path, const char* name) override
    {
        UdevDevicePtr device(udev_device_new_from_syspath(m_udev, path.c_str()));
        const char* value = device ? udev_device_get_sysattr_value(device.get(), name) : nullptr;
        if (!value)
            return std::nullopt;
        // The value lives in the device object, so it is copied before that is released.
        return std::string(value);
    }

private:
    udev* m_udev;
};

} // namespace

std::unique_ptr<DeviceTreeSource> OpenUdevDeviceTree()
{
    udev* context = udev_new();
    if (!context)
        return nullptr;
    // Until the tree exists nobody else owns the context, so a failed allocation has to release it
    // here; nothrow makes that failure a null.
    auto* tree = new (std::nothrow) UdevTree(context);
    if (!tree)
        udev_unref(context);
    return std::unique_ptr<DeviceTreeSource>(tree);
}

} // namespace compat::net
