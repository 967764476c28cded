/*
 * Turns a vendor and a product filter into a list of matching USB devices, each with its tree of
 * child nodes. A search drops the earlier result, opens a fresh device source and reads the node
 * of each USB device it lists; a device whose ids carry the pattern then has its descendants read
 * recursively, the others are dropped before their children are touched. Serial ports travel
 * upwards: a node adds its children's ports to its own, so a found device names those of the nodes
 * read below it. The cursor calls pass straight to the list of found devices.
 */
#include "devicefinder/Finder.h"
#include "devicefinder/HardwareIds.h"

namespace devicefinder {

using compat::net::DeviceNode;

namespace {

// Up to 4 characters, lower-cased; null clears.
std::string filterText(const char* text)
{
    std::string kept;
    // A null text skips the loop and gives an empty filter; "12AB0" stops after four characters
    // and becomes "12ab".
    for (int i = 0; text && i < 4 && text[i]; ++i)
        kept += text[i];
    return LowerCased(std::move(kept));
}

// The first of the node's attributes and properties that is there.
std::string firstOf(compat::net::DeviceTreeSource& source, const std::string& path, const DeviceNode& node,
    std::initializer_list<const char*> attributes, std::initializer_list<const char*> properties)
{
    // A value that is there but empty counts as absent, so the next name gets its turn.
    for (const char* name : attributes)
        if (auto value = source.attribute(path, name); value && !value->empty())
            return *value;
    for (const char* name : properties)
        if (const std::string* value = compat::net::FindProperty(node.properties, name); value && !value->empty())
            return *value;
    return {};
}

} // namespace

Finder::Finder(OpenSource open)
    : m_open(std::move(open))
{ }

Finder::~Finder() = default;

void Finder::MoveFirst()
{
    m_found.moveFirst();
}

void Finder::MoveLast()
{
    m_found.moveLast();
}

void Finder::MoveNext()
{
    m_found.moveNext();
}

void Finder::MovePrev()
{
    m_found.movePrev();
}

CDevInfo* Finder::GetFirst()
{
    return m_found.first();
}

CDevInfo* Finder::GetLast()
{
    return m_found.last();
}

CDevInfo* Finder::GetCurrent()
{
    return m_found.current();
}

CDevInfo* Finder::GetNext()
{
    return m_found.next();
}

CDevInfo* Finder::GetPrev()
{
    return m_found.prev();
}

// The filters stay, so a later Find searches for the same ids.
void Finder::Reset()
{
    m_found.clear();
    m_set.reset();
}

int Finder::GetDeviceCount()
{
    return m_found.count();
}

void Finder::SetVID(const char* vendorId)
{
    m_vendorId = filterText(vendorId);
}

void Finder::SetPID(const char* productId)
{
    m_productId = filterText(productId);
}

const char* Finder::GetVID()
{
    return m_vendorId.c_str();
}

const char* Finder::GetPID()
{
    return m_productId.c_str();
}

int Finder::Find()
{
    // Clearing first keeps a failed Find from showing an earlier one's devices.
    Reset();
    try {
        m_set = m_open ? m_open() : nullptr;
        if (!m_set)
            return 0;
        const auto devices = m_set->usbDevices();
        // No list at all is a failure; an empty list goes on and returns 1 with no devices.
        if (!devices) {
            m_set.reset();
            return 0;
        }
        const auto pattern = SearchPattern(m_vendorId, m_productId);
        for (const std::string& path : *devices)
            if (auto found = examine(path, pattern))
                m_found.append(std::move(found));
    } catch (...) {
        // Out of memory: what was found so far stays, as after a partial scan.
        return 0;
    }
    return 1;
}

std::unique_ptr<DevInfo> Finder::examine(const std::string& path, const std::optional<std::string>& pattern)
{
    // Both filters are "0000": each device is turned down here, yet Find still returns 1.
    if (!pattern)
        return nullptr;
    const auto node = m_set->node(path);
    if (!node)
        return nullptr;
    auto info = describe(path, *node, {}, nullptr);
    if (!CarriesPattern(info->hardwareIds(), *pattern))
        return nullptr;
    Walk walk;
    // The device's own path goes in first, so a descendant that lists it does not get it as a
    // child.
    walk.seen.insert(path);
    collectChildren(*info, path, *node, 1, walk);
    return info;
}

std::unique_ptr<DevInfo> Finder::describe(
    const std::string& path, const DeviceNode& node, const std::string& parentPath, const DeviceNode* parent)
{
    auto info = std::make_unique<DevInfo>();
    if (node.devType == "usb_device") {
        info->setHardwareIds(UsbHardwareIds(m_set->attribute(path, "idVendor"), m_set->attribute(path, "idProduct"),
            m_set->attribute(path, "bcdDevice")));
    } else if (node.devType == "usb_interface" && parent && parent->devType == "usb_device") {
        info->setHardwareIds(
            UsbHardwareIds(m_set->attribute(parentPath, "idVendor"), m_set->attribute(parentPath, "idProduct"),
                m_set->attribute(parentPath, "bcdDevice"), m_set->attribute(path, "bInterfaceNumber")));
    }
    info->setTexts(firstOf(*m_set, path, node, {"product", "interface"}, {"ID_MODEL_FROM_DATABASE", "ID_MODEL"}),
        firstOf(*m_set, path, node, {"manufacturer"}, {"ID_VENDOR_FROM_DATABASE", "ID_VENDOR"}), node.driver,
        node.devPath);
    if (node.subsystem == "tty" && !node.devNode.empty())
        info->setSerialPorts({node.devNode});
    return info;
}

void Finder::collectChildren(DevInfo& info, const std::string& path, const DeviceNode& node, int depth, Walk& walk)
{
    // The device's children are depth 1, so nodes at depth 32 are still listed but their children
    // are not read.
    if (depth > kMaxDepth)
        return;
    std::vector<std::string> ports = info.serialPorts();
    for (const std::string& childPath : m_set->children(path)) {
        // The count runs over the whole tree, not one level; after the break the ports gathered so
        // far are still stored.
        if (walk.nodes >= kMaxNodes)
            break;
        // A node already in this tree (the source went round in a circle)
        // is not listed twice.
        if (!walk.seen.insert(childPath).second)
            continue;
        const auto childNode = m_set->node(childPath);
        if (!childNode)
            continue; // gone since it was listed
        ++walk.nodes;
        auto child = describe(childPath, *childNode, path, &node);
        collectChildren(*child, childPath, *childNode, depth + 1, walk);
        // The child's own walk has finished, so its ports include its descendants'. They are
        // copied before the move below empties the pointer.
        ports.insert(ports.end(), child->serialPorts().begin(), child->serialPorts().end());
        info.children().append(std::move(child));
    }
    info.setSerialPorts(std::move(ports));
}

} // namespace devicefinder
