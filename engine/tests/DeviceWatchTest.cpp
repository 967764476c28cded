// USB events to device-change codes: which udev events count, and the
// watcher's thread fed by a stand-in source (no real USB here).
#include "compat/net/DeviceWatch.h"
#include "compat/net/Socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

using namespace compat::net;

namespace {

// One datagram per event, "KEY=VALUE" lines, as a netlink monitor delivers
// whole events; a line without '=' is a damaged event.
class FakeSource : public DeviceEventSource
{
public:
    explicit FakeSource(Socket events)
        : m_events(std::move(events))
    { }
    int fd() const override { return m_events.fd(); }
    // An empty result means that this packet held no usable event, not that the source has ended:
    // the watcher test sends a damaged and an empty packet and still expects the events after
    // them.
    std::optional<DeviceProperties> next() override
    {
        char buffer[1024];
        const long n = receiveSome(m_events, buffer, sizeof buffer, 0);
        if (n <= 0)
            return std::nullopt;
        DeviceProperties event;
        std::string text(buffer, std::size_t(n));
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            // The last line needs no newline; it then ends with the text. In that case start
            // becomes size + 1 below, which ends the loop.
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(start, end - start);
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos)
                return std::nullopt;
            // The split is at the first '=', so a value may itself contain that sign.
            event.emplace_back(line.substr(0, eq), line.substr(eq + 1));
            start = end + 1;
        }
        return event;
    }

private:
    Socket m_events;
};

} // namespace

TEST(DeviceChangeCode, OnlyUsbDevicesAddedOrRemovedCount)
{
    struct Case
    {
        const char* name;
        DeviceProperties event;
        std::optional<std::uint32_t> code;
    };
    // The second case lists its properties in another order, which must not matter. The uncounted
    // ones, apart from the empty event, differ from a counted event in a single property, so each
    // of the three is shown to be required.
    const Case cases[] = {
        {"device plugged", {{"ACTION", "add"}, {"SUBSYSTEM", "usb"}, {"DEVTYPE", "usb_device"}}, kDbtDeviceArrival},
        {"device unplugged", {{"DEVTYPE", "usb_device"}, {"ACTION", "remove"}, {"SUBSYSTEM", "usb"}},
            kDbtDeviceRemoveComplete},
        {"one of its interfaces", {{"ACTION", "add"}, {"SUBSYSTEM", "usb"}, {"DEVTYPE", "usb_interface"}},
            std::nullopt},
        {"driver bound", {{"ACTION", "bind"}, {"SUBSYSTEM", "usb"}, {"DEVTYPE", "usb_device"}}, std::nullopt},
        {"another subsystem", {{"ACTION", "add"}, {"SUBSYSTEM", "block"}, {"DEVTYPE", "usb_device"}}, std::nullopt},
        {"no action", {{"SUBSYSTEM", "usb"}, {"DEVTYPE", "usb_device"}}, std::nullopt},
        {"no device type", {{"ACTION", "add"}, {"SUBSYSTEM", "usb"}}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceChangeCode(c.event), c.code);
    }
}

TEST(DeviceWatcher, HandsOnEveryCountedEventInOrderAndEndsWithItsSource)
{
    Socket near;
    Socket far;
    // A packet pair keeps message boundaries, so one sendPacket below is one event for next(). The
    // near end moves into the source, and the test keeps the far one.
    ASSERT_TRUE(socketPair(PairKind::Packets, near, far));
    // The callback uses these three from the watcher's thread. They are declared outside the
    // watcher's block so that they outlive its joined thread.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::uint32_t> codes;
    {
        DeviceWatcher watcher(std::make_unique<FakeSource>(std::move(near)), [&](std::uint32_t code) {
            std::lock_guard guard(lock);
            codes.push_back(code);
            changed.notify_all();
        });
        // Three of the seven packets count: the device added, removed and added again. The
        // interface, the damaged text, the change action and the empty packet must leave no code.
        const char* events[] = {
            "ACTION=add\nSUBSYSTEM=usb\nDEVTYPE=usb_interface",
            "ACTION=add\nSUBSYSTEM=usb\nDEVTYPE=usb_device\nPRODUCT=18d1/4ee7/440",
            "garbage without a separator",
            "ACTION=change\nSUBSYSTEM=usb\nDEVTYPE=usb_device",
            "ACTION=remove\nSUBSYSTEM=usb\nDEVTYPE=usb_device",
            "",
            "ACTION=add\nSUBSYSTEM=usb\nDEVTYPE=usb_device",
        };
        for (const char* e : events)
            ASSERT_TRUE(sendPacket(far, e, std::strlen(e)));
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return codes.size() >= 3; }));
        // The last packet is a counted one, so a code wrongly produced by an earlier packet would
        // already stand in the list and break this comparison.
        EXPECT_EQ(codes, (std::vector<std::uint32_t>{kDbtDeviceArrival, kDbtDeviceRemoveComplete, kDbtDeviceArrival}));
        guard.unlock();
        // The source vanishing ends the thread; the destructor still joins it.
        far.close();
    }
}
