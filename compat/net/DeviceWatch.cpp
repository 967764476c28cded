/*
 * Turns udev's USB events into device-change codes and delivers them from a background thread.
 * OpenUsbMonitor builds the source; DeviceWatcher polls it next to a pipe, passes each event
 * through DeviceChangeCode and calls back only when that gives a code. Destroying the watcher
 * writes to the pipe, which ends the loop, so it must not happen inside the callback, where the
 * thread would join itself.
 */
#include "compat/net/DeviceWatch.h"
#include "compat/net/UdevProperties.h"

#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <fcntl.h>

namespace compat::net {

namespace {

class UdevSource : public DeviceEventSource
{
public:
    UdevSource(udev* context, udev_monitor* monitor)
        : m_udev(context)
        , m_monitor(monitor)
    { }
    ~UdevSource() override
    {
        udev_monitor_unref(m_monitor);
        udev_unref(m_udev);
    }
    int fd() const override { return udev_monitor_get_fd(m_monitor); }
    std::optional<DeviceProperties> next() override
    {
        // Each received device is a new reference, so it is released once its properties are
        // copied.
        udev_device* device = udev_monitor_receive_device(m_monitor);
        if (!device)
            return std::nullopt;
        DeviceProperties event = UdevProperties(device);
        udev_device_unref(device);
        return event;
    }

private:
    udev* m_udev;
    udev_monitor* m_monitor;
};

} // namespace

DeviceProperties UdevProperties(udev_device* device)
{
    DeviceProperties properties;
    for (udev_list_entry* e = udev_device_get_properties_list_entry(device); e; e = udev_list_entry_get_next(e)) {
        const char* value = udev_list_entry_get_value(e);
        properties.emplace_back(udev_list_entry_get_name(e), value ? value : "");
    }
    return properties;
}

// The pointer leads into the given list and is good only as long as that list is unchanged.
const std::string* FindProperty(const DeviceProperties& properties, const char* key)
{
    for (const auto& [name, value] : properties)
        if (name == key)
            return &value;
    return nullptr;
}

std::optional<std::uint32_t> DeviceChangeCode(const DeviceProperties& event)
{
    const std::string* action = FindProperty(event, "ACTION");
    const std::string* subsystem = FindProperty(event, "SUBSYSTEM");
    const std::string* type = FindProperty(event, "DEVTYPE");
    // A phone brings several interfaces with it; one change per device.
    if (!action || !subsystem || !type || *subsystem != "usb" || *type != "usb_device")
        return std::nullopt;
    if (*action == "add")
        return kDbtDeviceArrival;
    if (*action == "remove")
        return kDbtDeviceRemoveComplete;
    return std::nullopt;
}

std::unique_ptr<DeviceEventSource> OpenUsbMonitor()
{
    udev* context = udev_new();
    if (!context)
        return nullptr;
    // "udev" listens to events after the udev daemon has handled them, not to the raw kernel ones.
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") < 0
        || udev_monitor_enable_receiving(monitor) < 0) {
        udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return std::make_unique<UdevSource>(context, monitor);
}

// Without a source or a pipe no thread starts, and onChange is never called.
DeviceWatcher::DeviceWatcher(std::unique_ptr<DeviceEventSource> source, std::function<void(std::uint32_t)> onChange)
    : m_source(std::move(source))
    , m_onChange(std::move(onChange))
{
    if (!m_source || ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_thread = std::thread([this] { run(); });
}

DeviceWatcher::~DeviceWatcher()
{
    if (m_thread.joinable()) {
        const char stop = 1;
        (void)!::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    // Closed only after the join, because run() polls the read end; -1 marks a pipe that was never
    // made.
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

void DeviceWatcher::run()
{
    for (;;) {
        pollfd p[2] = {{m_wake[0], POLLIN, 0}, {m_source->fd(), POLLIN, 0}};
        if (::poll(p, 2, -1) < 0)
            continue;
        // Checked first, so a stop wins over an event that is waiting.
        if (p[0].revents)
            return;
        if (p[1].revents & (POLLERR | POLLHUP | POLLNVAL))
            return; // the source is gone; no more events will come
        if (!(p[1].revents & POLLIN))
            continue;
        // Reads one event per round; poll reports the descriptor again while more are waiting.
        const auto event = m_source->next();
        if (!event)
            continue;
        if (const auto code = DeviceChangeCode(*event))
            m_onChange(*code);
    }
}

} // namespace compat::net
