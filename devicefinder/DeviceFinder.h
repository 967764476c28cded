// The two objects a host of the device finder holds: CDevInfo, one device
// node with its child nodes, and CProbehound, the finder with the devices it
// found. Hosts use them only through these virtual operations, in this order,
// and make and destroy them through the exports in Probehound.h. An object
// and what it returns belong to one thread at a time.
#pragma once

#include <cstdint>

// An interface class identifier, laid out as Windows lays it.
struct GUID
{
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};

// The classes whose interfaces are serial ports: a COM port and a modem.
inline constexpr GUID kGuidDevinterfaceComport
    = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
inline constexpr GUID kGuidDevinterfaceModem
    = {0x2C7089AA, 0x2E0E, 0x11D1, {0xB1, 0x14, 0x00, 0xC0, 0x4F, 0xC2, 0xAA, 0xE4}};

// Lists begin with a placeholder before the first entry; a position is the
// placeholder, an entry, or past the end. Texts returned belong to the object
// and live until its Reset or destruction; an absent property is an empty text.
class CDevInfo
{
public:
    // Walking the child nodes.
    virtual void MoveFirst() = 0;
    virtual void MoveLast() = 0;
    virtual void MoveNext() = 0;
    virtual void MovePrev() = 0;
    virtual CDevInfo* GetFirst() = 0;
    virtual CDevInfo* GetLast() = 0;
    virtual CDevInfo* GetCurrent() = 0;
    virtual CDevInfo* GetNext() = 0;
    virtual CDevInfo* GetPrev() = 0;
    virtual void Reset() = 0;
    virtual int GetChildCount() = 0;
    // NUL-separated ids ending in an empty one.
    virtual const char* GetHardwareIDs() = 0;
    virtual const char* GetDescription() = 0;
    virtual const char* GetManufacturer() = 0;
    // Always null.
    virtual const char* GetReservedText() = 0;
    // The serial ports at and below the node for a serial interface class,
    // NUL-separated and ending in an empty text; null when there is none.
    virtual const char* GetPortName(GUID interfaceClass) = 0;
    // The first serial port at or below the node, or null. The key path is
    // not needed on this platform and may be null.
    virtual const char* FindPortByLowerDeviceId(const char* keyPath) = 0;
    virtual const char* GetDriverKey() = 0;
    virtual const char* GetDeviceID() = 0;

protected:
    ~CDevInfo() = default;
};

class CProbehound
{
public:
    // Walking the devices found.
    virtual void MoveFirst() = 0;
    virtual void MoveLast() = 0;
    virtual void MoveNext() = 0;
    virtual void MovePrev() = 0;
    virtual CDevInfo* GetFirst() = 0;
    virtual CDevInfo* GetLast() = 0;
    virtual CDevInfo* GetCurrent() = 0;
    virtual CDevInfo* GetNext() = 0;
    virtual CDevInfo* GetPrev() = 0;
    virtual void Reset() = 0;
    virtual int GetDeviceCount() = 0;
    // Up to 4 characters, lower-cased; null clears. "0000" means any.
    virtual void SetVID(const char* vendorId) = 0;
    virtual void SetPID(const char* productId) = 0;
    virtual const char* GetVID() = 0;
    virtual const char* GetPID() = 0;
    // Finds the USB devices present that carry the ids; 1, or 0 when the
    // devices cannot be listed. The position is left past the end.
    virtual int Find() = 0;

protected:
    ~CProbehound() = default;
};
