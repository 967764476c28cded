/*
 * Implements a tree of device nodes in which each node owns its children through a list with a
 * cursor. The node's Move and Get calls pass straight to that list, so each node has one cursor
 * shared by all its callers. Text getters return pointers into the node's own strings, which stay
 * valid only until the node is changed, reset or destroyed.
 */
#include "devicefinder/DevInfo.h"
#include "devicefinder/HardwareIds.h"

#include <cstring>

namespace devicefinder {

namespace {

bool sameGuid(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3
        && std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

} // namespace

// Defined here, where DevInfo is complete: destroying the list's unique_ptr entries needs the full
// type.
DeviceList::DeviceList() = default;
DeviceList::~DeviceList() = default;

// In an empty list position 0 is already past the end, so current() gives null.
void DeviceList::moveFirst()
{
    m_position = 0;
}

void DeviceList::moveLast()
{
    // The size is made signed before the subtraction, so an empty list gives -1, the placeholder,
    // and not a huge number.
    m_position = std::ptrdiff_t(m_entries.size()) - 1;
}

void DeviceList::moveNext()
{
    if (m_position < std::ptrdiff_t(m_entries.size()))
        ++m_position;
}

void DeviceList::movePrev()
{
    if (m_position > -1)
        --m_position;
}

DevInfo* DeviceList::first()
{
    moveFirst();
    return current();
}

DevInfo* DeviceList::last()
{
    moveLast();
    return current();
}

DevInfo* DeviceList::current() const
{
    if (m_position < 0 || m_position >= std::ptrdiff_t(m_entries.size()))
        return nullptr;
    return m_entries[std::size_t(m_position)].get();
}

// Returns the entry the cursor was on and then steps, so next() right after first() gives the
// first entry again. To visit all entries, call moveFirst() and then next() until it returns null.
DevInfo* DeviceList::next()
{
    DevInfo* entry = current();
    moveNext();
    return entry;
}

DevInfo* DeviceList::prev()
{
    DevInfo* entry = current();
    movePrev();
    return entry;
}

int DeviceList::count() const
{
    return int(m_entries.size());
}

// The entry must not be null. A new list counts as past the end, with position 0 and size 0, so
// after the first append the position is 1 and a walk has to begin with moveFirst().
void DeviceList::append(std::unique_ptr<DevInfo> entry)
{
    // Past the end stays past the end.
    const bool atEnd = m_position == std::ptrdiff_t(m_entries.size());
    entry->setOwned();
    m_entries.push_back(std::move(entry));
    if (atEnd)
        m_position = std::ptrdiff_t(m_entries.size());
}

// Node pointers handed out earlier are invalid after this.
void DeviceList::clear()
{
    m_entries.clear();
    m_position = 0;
}

DevInfo::DevInfo() = default;
DevInfo::~DevInfo() = default;

void DevInfo::MoveFirst()
{
    m_children.moveFirst();
}

void DevInfo::MoveLast()
{
    m_children.moveLast();
}

void DevInfo::MoveNext()
{
    m_children.moveNext();
}

void DevInfo::MovePrev()
{
    m_children.movePrev();
}

CDevInfo* DevInfo::GetFirst()
{
    return m_children.first();
}

CDevInfo* DevInfo::GetLast()
{
    return m_children.last();
}

CDevInfo* DevInfo::GetCurrent()
{
    return m_children.current();
}

CDevInfo* DevInfo::GetNext()
{
    return m_children.next();
}

CDevInfo* DevInfo::GetPrev()
{
    return m_children.prev();
}

// Destroys the whole subtree below this node and drops its texts and ports. The owned mark stays,
// since a reset does not take the node out of its owner's list.
void DevInfo::Reset()
{
    m_children.clear();
    m_hardwareIdList.clear();
    m_hardwareIds.clear();
    m_description.clear();
    m_manufacturer.clear();
    m_portName.reset();
    m_lowerDevicePortName.reset();
    m_driverKey.clear();
    m_deviceId.clear();
    m_serialPorts.clear();
}

int DevInfo::GetChildCount()
{
    return m_children.count();
}

// The text holds several ids with a NUL after each, so a caller has to read on past the first NUL
// until it meets an empty id.
const char* DevInfo::GetHardwareIDs()
{
    return m_hardwareIds.c_str();
}

const char* DevInfo::GetDescription()
{
    return m_description.c_str();
}

const char* DevInfo::GetManufacturer()
{
    return m_manufacturer.c_str();
}

// Null for every node, whereas the plain text getters give an empty string when nothing was set.
const char* DevInfo::GetReservedText()
{
    return nullptr;
}

const char* DevInfo::GetPortName(GUID interfaceClass)
{
    // Dropped first, so each call ends the life of the pointer from the one before, even when it
    // returns null.
    m_portName.reset();
    // Serial ports are the only interfaces a node shows here.
    if (m_serialPorts.empty()
        || (!sameGuid(interfaceClass, kGuidDevinterfaceComport) && !sameGuid(interfaceClass, kGuidDevinterfaceModem)))
        return nullptr;
    try {
        m_portName = MultiString(m_serialPorts);
    } catch (...) {
        // A failure to build the text becomes null, so no exception reaches the caller.
        return nullptr;
    }
    return m_portName->c_str();
}

// The argument is not used: the answer is the first of the node's serial ports, or null if it has
// none. It has its own buffer, so a GetPortName call does not disturb it.
const char* DevInfo::FindPortByLowerDeviceId(const char*)
{
    m_lowerDevicePortName.reset();
    if (m_serialPorts.empty())
        return nullptr;
    try {
        m_lowerDevicePortName = m_serialPorts.front();
    } catch (...) {
        return nullptr;
    }
    return m_lowerDevicePortName->c_str();
}

const char* DevInfo::GetDriverKey()
{
    return m_driverKey.c_str();
}

const char* DevInfo::GetDeviceID()
{
    return m_deviceId.c_str();
}

// Keeps the ids both as a list and as the joined text; setting them together keeps the two in
// step.
void DevInfo::setHardwareIds(const std::vector<std::string>& ids)
{
    m_hardwareIdList = ids;
    m_hardwareIds = MultiString(ids);
}

void DevInfo::setTexts(std::string description, std::string manufacturer, std::string driverKey, std::string deviceId)
{
    m_description = std::move(description);
    m_manufacturer = std::move(manufacturer);
    m_driverKey = std::move(driverKey);
    m_deviceId = std::move(deviceId);
}

} // namespace devicefinder
