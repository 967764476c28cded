// A umockdev test bed: while it lives, this process's /sys and /dev are the
// bed's, as far as udev reads them. The program must run under umockdev's
// preload library (CTest starts it so).
#pragma once

#include <string>
#include <utility>
#include <vector>

struct _UMockdevTestbed;

namespace devicefinder::test {

using Pairs = std::vector<std::pair<std::string, std::string>>;

class TestBed
{
public:
    TestBed();
    ~TestBed();
    TestBed(const TestBed&) = delete;
    TestBed& operator=(const TestBed&) = delete;

    // Whether the preload library is in this process, without which a bed
    // would show the real machine's devices.
    static bool Preloaded();

    // Adds a node below the parent's sys path (empty: at the top) and returns
    // its sys path.
    std::string add(const char* subsystem, const std::string& name, const std::string& parent, const Pairs& attributes,
        const Pairs& properties);
    // A USB device; a driver name binds it to that driver.
    std::string usbDevice(
        const std::string& name, const std::string& parent, const Pairs& attributes, const std::string& driver = {});
    std::string usbInterface(const std::string& name, const std::string& parent, const std::string& number,
        const std::string& text, const std::string& driver);
    // A serial port with its device node, /dev/<name>.
    std::string tty(const std::string& name, const std::string& parent);

private:
    _UMockdevTestbed* m_bed;
};

} // namespace devicefinder::test
