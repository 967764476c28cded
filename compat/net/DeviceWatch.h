// USB plug and unplug events as the Win32 device-change codes the engine's
// frame expects: a udev monitor (or a stand-in source) read on a thread of
// the watcher's own, each event handed to a callback as its DBT_* code.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace compat::net {

enum : std::uint32_t {
    kDbtDevNodesChanged = 0x0007,
    kDbtDeviceArrival = 0x8000,
    kDbtDeviceRemoveComplete = 0x8004,
};

// One event as udev reports it: its properties (ACTION, SUBSYSTEM, DEVTYPE, ...).
using DeviceProperties = std::vector<std::pair<std::string, std::string>>;

// The value of one property, or null.
const std::string* FindProperty(const DeviceProperties& properties, const char* key);

// The code an event stands for: a USB device (not each of its interfaces)
// added or removed; nothing for any other event.
std::optional<std::uint32_t> DeviceChangeCode(const DeviceProperties& event);

// Where events come from. fd() is readable when next() has one.
class DeviceEventSource
{
public:
    virtual ~DeviceEventSource() = default;
    virtual int fd() const = 0;
    // The next event; empty when what was read is not a whole event.
    virtual std::optional<DeviceProperties> next() = 0;
};

// The system's USB events from udev; null when no monitor can be made.
std::unique_ptr<DeviceEventSource> OpenUsbMonitor();

// Reads a source on its own thread and calls onChange with the code of every
// event that has one. The callback runs on the watcher's thread.
class DeviceWatcher
{
public:
    DeviceWatcher(std::unique_ptr<DeviceEventSource> source, std::function<void(std::uint32_t)> onChange);
    // Stops and joins the thread.
    ~DeviceWatcher();
    DeviceWatcher(const DeviceWatcher&) = delete;
    DeviceWatcher& operator=(const DeviceWatcher&) = delete;

private:
    void run();

    std::unique_ptr<DeviceEventSource> m_source;
    std::function<void(std::uint32_t)> m_onChange;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace compat::net
