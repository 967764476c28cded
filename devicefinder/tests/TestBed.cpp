/*
 * Builds fake device nodes for tests in a umockdev test bed that lives as long as the object. The
 * USB and tty helpers differ only in the properties and links they supply; they all go through
 * add, which turns the pairs into C lists and returns the new node's sys path. That path is the
 * parent argument for the next node, so a tree is built from the top down.
 */
#include "TestBed.h"

#include <umockdev.h>

#include <fstream>

namespace devicefinder::test {

namespace {

// A NULL-ended list name, value, name, value, ... as umockdev takes it.
class PairList
{
public:
    // Holds pointers into the strings of pairs, not copies, so pairs must outlive the list and
    // stay unchanged.
    explicit PairList(const Pairs& pairs)
    {
        for (const auto& [name, value] : pairs) {
            m_items.push_back(const_cast<gchar*>(name.c_str()));
            m_items.push_back(const_cast<gchar*>(value.c_str()));
        }
        // The terminator goes in even for no pairs, so umockdev gets an empty list and not a null
        // pointer.
        m_items.push_back(nullptr);
    }
    gchar** get() { return m_items.data(); }

private:
    std::vector<gchar*> m_items;
};

} // namespace

TestBed::TestBed()
    : m_bed(umockdev_testbed_new())
{ }

TestBed::~TestBed()
{
    g_object_unref(m_bed);
}

bool TestBed::Preloaded()
{
    // The kernel lists each file mapped into the process here. If it cannot be read, the loop
    // never runs and the answer is false.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libumockdev-preload.so") != std::string::npos)
            return true;
    return false;
}

std::string TestBed::add(const char* subsystem, const std::string& name, const std::string& parent,
    const Pairs& attributes, const Pairs& properties)
{
    PairList attributeList(attributes);
    PairList propertyList(properties);
    gchar* path = umockdev_testbed_add_devicev(m_bed, subsystem, name.c_str(),
        parent.empty() ? nullptr : parent.c_str(), attributeList.get(), propertyList.get());
    // The path is heap memory owned by this function, so it is copied before g_free. A null path
    // becomes an empty string, since std::string cannot be built from null.
    std::string result = path ? path : "";
    g_free(path);
    return result;
}

std::string TestBed::usbDevice(
    const std::string& name, const std::string& parent, const Pairs& attributes, const std::string& driver)
{
    const std::string path = add("usb", name, parent, attributes, {{"DEVTYPE", "usb_device"}});
    // udev takes the driver's name from the last part of this link, so "cdc_acm" links to
    // ../../bus/usb/drivers/cdc_acm.
    if (!driver.empty())
        umockdev_testbed_set_attribute_link(m_bed, path.c_str(), "driver", ("../../bus/usb/drivers/" + driver).c_str());
    return path;
}

std::string TestBed::usbInterface(const std::string& name, const std::string& parent, const std::string& number,
    const std::string& text, const std::string& driver)
{
    Pairs attributes = {{"bInterfaceNumber", number}};
    // An interface without text gets no attribute at all, which differs from one whose attribute
    // is empty.
    if (!text.empty())
        attributes.emplace_back("interface", text);
    const std::string path = add("usb", name, parent, attributes, {{"DEVTYPE", "usb_interface"}});
    if (!driver.empty())
        umockdev_testbed_set_attribute_link(m_bed, path.c_str(), "driver", ("../../bus/usb/drivers/" + driver).c_str());
    return path;
}

std::string TestBed::tty(const std::string& name, const std::string& parent)
{
    return add("tty", name, parent, {}, {{"DEVNAME", "/dev/" + name}});
}

} // namespace devicefinder::test
