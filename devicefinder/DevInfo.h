// One device node of the finder's result, or an empty one a host made: its
// texts, hardware ids, serial ports and owned child nodes. Used by one thread
// at a time.
#pragma once

#include "devicefinder/DeviceFinder.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace devicefinder {

class DevInfo;

// An owned list of nodes with the cursor both objects walk: a placeholder
// before the first entry, the entries, and past the end.
class DeviceList
{
public:
    DeviceList();
    ~DeviceList();
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrev();
    DevInfo* first();
    DevInfo* last();
    DevInfo* current() const;
    DevInfo* next();
    DevInfo* prev();
    int count() const;
    // Adds at the end; the position stays where it is.
    void append(std::unique_ptr<DevInfo> entry);
    // Destroys every entry; the position goes past the end.
    void clear();

private:
    std::vector<std::unique_ptr<DevInfo>> m_entries;
    // -1 is the placeholder, m_entries.size() past the end.
    std::ptrdiff_t m_position = 0;
};

class DevInfo final : public CDevInfo
{
public:
    DevInfo();
    ~DevInfo();
    DevInfo(const DevInfo&) = delete;
    DevInfo& operator=(const DevInfo&) = delete;

    void MoveFirst() override;
    void MoveLast() override;
    void MoveNext() override;
    void MovePrev() override;
    CDevInfo* GetFirst() override;
    CDevInfo* GetLast() override;
    CDevInfo* GetCurrent() override;
    CDevInfo* GetNext() override;
    CDevInfo* GetPrev() override;
    void Reset() override;
    int GetChildCount() override;
    const char* GetHardwareIDs() override;
    const char* GetDescription() override;
    const char* GetManufacturer() override;
    const char* GetReservedText() override;
    const char* GetPortName(GUID interfaceClass) override;
    const char* FindPortByLowerDeviceId(const char* keyPath) override;
    const char* GetDriverKey() override;
    const char* GetDeviceID() override;

    // What the finder fills in.
    void setHardwareIds(const std::vector<std::string>& ids);
    const std::vector<std::string>& hardwareIds() const { return m_hardwareIdList; }
    void setTexts(std::string description, std::string manufacturer, std::string driverKey, std::string deviceId);
    void setSerialPorts(std::vector<std::string> ports) { m_serialPorts = std::move(ports); }
    const std::vector<std::string>& serialPorts() const { return m_serialPorts; }
    DeviceList& children() { return m_children; }
    // A node inside another object's tree, which only its owner destroys.
    void setOwned() { m_owned = true; }
    bool owned() const { return m_owned; }

private:
    std::vector<std::string> m_hardwareIdList;
    // NUL-separated, ending in an empty id (the terminating NUL of the string).
    std::string m_hardwareIds;
    std::string m_description;
    std::string m_manufacturer;
    std::optional<std::string> m_portName;
    std::optional<std::string> m_lowerDevicePortName;
    std::string m_driverKey;
    std::string m_deviceId;
    DeviceList m_children;
    // The tty device nodes at and below this node, in tree order.
    std::vector<std::string> m_serialPorts;
    bool m_owned = false;
};

} // namespace devicefinder
