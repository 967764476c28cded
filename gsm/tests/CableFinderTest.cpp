// The USB cable finder in a umockdev test bed: the PL2303 cable of the maker
// is found with its tty node; other adapters and other makers are not.
#include "gsm/CableFinder.h"
#include "gsm/Executor.h"
#include "gsm/Results.h"

#include <gtest/gtest.h>
#include <umockdev.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace Briefpost;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Tries the cable search on simulated devices instead of the machine's own. Bed builds a chain of
// USB device, interface, serial port and tty, each hung below the path returned for the one
// before, and the finder has to get from such a chain to a device name. This works only with
// umockdev's preload library in the process, so the test asserts preloaded before anything else.
bool preloaded()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("/libumockdev-preload.so") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Holds one reference to the test bed and drops it at the end of its scope, so each block of the
// test starts without devices. Copying is off because two copies would drop the same reference
// twice.
class Bed
{
public:
    Bed()
        : m_bed(umockdev_testbed_new())
    { }
    ~Bed() { g_object_unref(m_bed); }
    Bed(const Bed&) = delete;
    Bed& operator=(const Bed&) = delete;

    std::string add(const char* subsystem, const std::string& name, const std::string& parent, const Pairs& attributes,
        const Pairs& properties)
    {
        // The library wants keys and values alternating in one array with a null at its end. The
        // pointers lead into the caller's pairs, which is why the loops bind by reference: strings
        // copied per round would be gone before the call.
        std::vector<gchar*> a;
        for (const auto& [k, v] : attributes) {
            a.push_back(const_cast<gchar*>(k.c_str()));
            a.push_back(const_cast<gchar*>(v.c_str()));
        }
        a.push_back(nullptr);
        std::vector<gchar*> p;
        for (const auto& [k, v] : properties) {
            p.push_back(const_cast<gchar*>(k.c_str()));
            p.push_back(const_cast<gchar*>(v.c_str()));
        }
        p.push_back(nullptr);
        gchar* path = umockdev_testbed_add_devicev(
            m_bed, subsystem, name.c_str(), parent.empty() ? nullptr : parent.c_str(), a.data(), p.data());
        // The returned path is copied and then freed; an empty string stands for a device that
        // could not be added.
        std::string out = path ? path : "";
        g_free(path);
        return out;
    }

    // An adapter with one interface and its serial port.
    void adapter(
        const std::string& name, const char* vendor, const char* product, const char* maker, const std::string& tty)
    {
        const std::string device = add("usb", name, "",
            {{"idVendor", vendor}, {"idProduct", product}, {"manufacturer", maker}}, {{"DEVTYPE", "usb_device"}});
        const std::string interface = add(
            "usb", name + ":1.0", device, {{"bInterfaceNumber", "00"}}, {{"DEVTYPE", "usb_interface"}});
        // "ttyUSB0" loses its first six characters and becomes "port0", which keeps the port's
        // name apart from that of its tty.
        const std::string port
            = add("usb-serial", tty.substr(0, 3) == "tty" ? "port" + tty.substr(6) : tty, interface, {}, {});
        add("tty", tty, port, {}, {{"DEVNAME", "/dev/" + tty}});
    }

private:
    UMockdevTestbed* m_bed;
};

} // namespace

TEST(CableFinder, FindsTheMakersPl2303CableOnly)
{
    ASSERT_TRUE(preloaded()) << "the test runs under umockdev's preload library";
    // Filled beforehand so that the empty string afterwards proves that a failed search clears the
    // buffer.
    char port[64] = "x";
    {
        Bed bed;
        EXPECT_FALSE(FindUsbCablePort(port, sizeof port));
        EXPECT_STREQ(port, "");
        // Executor: a USB cable kind without a name and no cable.
        CSmExecutor executor;
        EXPECT_EQ(executor.Open(ChannelUsbCable, nullptr, 0), kErrNoCable);
    }
    {
        Bed bed;
        bed.adapter("1-1", "067b", "2303", "Prolific Technology Inc.", "ttyUSB0"); // another maker
        bed.adapter("1-2", "0403", "6001", "Veltrax", "ttyUSB1"); // another chip
        EXPECT_FALSE(FindUsbCablePort(port, sizeof port));
        // The first two adapters each miss one condition, and this one meets both. Its vendor
        // number is written with a capital B, so the comparison must ignore case.
        bed.adapter("1-3", "067B", "2303", "Veltrax Mobile", "ttyUSB2");
        ASSERT_TRUE(FindUsbCablePort(port, sizeof port));
        EXPECT_STREQ(port, "/dev/ttyUSB2");
        // "/dev/ttyUSB2" needs 13 characters with its zero. With only 8 the search fails and does
        // not return a shortened name.
        char tiny[8];
        EXPECT_FALSE(FindUsbCablePort(tiny, sizeof tiny)); // no room for the name
    }
}
