/*
 * Provides a base channel whose operations refuse or move nothing, and a serial port that passes
 * them on to a compat::SerialLine. CComPort::Open() creates the line and sets m_open last, and the
 * I/O methods test m_open before they touch m_line. Read and Write return a byte count, or -1
 * after handing the line's error code to the status holder.
 */
#include "gsm/Channel.h"

#include "compat/win/SerialLine.h"
#include "gsm/Results.h"

#include <cstring>
#include <string>

namespace Briefpost {

CChannel::CChannel(EChannel kind)
    : m_kind(kind)
{ }

CChannel::~CChannel() = default;

bool CChannel::Open(const char*, const Param*)
{
    return false;
}

bool CChannel::Close()
{
    return false;
}

bool CChannel::IsOpen() const
{
    return m_open;
}

bool CChannel::Purge()
{
    return false;
}

bool CChannel::Flush()
{
    return false;
}

int CChannel::Write(const void*, int)
{
    return 0;
}

int CChannel::Read(void*, int)
{
    return 0;
}

bool CChannel::IsRxDataPresent() const
{
    return false;
}

void CChannel::_SetChannelName(const char* name)
{
    // Cleared first because strncat appends; names are cut at 25 characters to leave room for the
    // NUL.
    m_name[0] = 0;
    if (name) {
        std::strncat(m_name, name, sizeof m_name - 1);
    }
}

namespace {

// The write time-out of the port: 2 ms a byte and 1 s on top.
int writeLimitMs(int length)
{
    // A write of 160 bytes gets 1000 + 2 * 160 = 1320 ms.
    return 1000 + 2 * length;
}

constexpr int kReadWaitMs = 5;

} // namespace

CComPort::CComPort()
    : CChannel(ChannelSerial)
{ }

CComPort::CComPort(const CComPort& other)
    : CChannel(other)
{
    // The base copy brings over the other's m_open, but this object has no line behind it.
    m_open = false;
}

CComPort& CComPort::operator=(const CComPort& other)
{
    if (this != &other) {
        // Must come before the base assignment, which overwrites m_open: with false copied in,
        // Close() would return early and leave the old line in place.
        Close();
        CChannel::operator=(other);
        m_open = false;
    }
    return *this;
}

CComPort::~CComPort()
{
    Close();
}

bool CComPort::Open(const char* name, const Param* param)
{
    if (m_open) {
        return true;
    }
    // Set ahead of the checks so that each early return below leaves this code in the status.
    SetError(kErrOpen);
    if (!name || !*name) {
        return false;
    }
    auto line = std::make_unique<compat::SerialLine>();
    CPortParam settings;
    // The cast is made only when the caller's size covers a whole CPortParam; otherwise the
    // defaults apply.
    if (param && param->size >= sizeof(CPortParam)) {
        settings = *static_cast<const CPortParam*>(param);
    }
    compat::SerialSettings serial;
    serial.baudRate = settings.baudRate;
    serial.byteSize = settings.byteSize;
    serial.parity = settings.parity;
    serial.stopBits = settings.stopBits;
    serial.dtr = settings.dtrControl != 0;
    serial.rts = settings.rtsControl != 0;
    serial.ctsFlow = settings.ctsFlow != 0;
    serial.dsrFlow = settings.dsrFlow != 0;
    int error = 0;
    if (!line->open(name, serial, &error)) {
        DebugTrace("CComPort::Open() - CreateFile(%s) failed\n", name);
        return false;
    }
    m_line = std::move(line);
    _SetChannelName(name);
    m_open = true;
    SetError(kOk);
    return true;
}

bool CComPort::_ConfigPort(const CPortParam&)
{
    // The settings are applied as the line opens; a pseudo-terminal or a
    // real port takes them alike.
    return m_line != nullptr;
}

bool CComPort::Close()
{
    if (!m_open) {
        return true;
    }
    int error = 0;
    // On failure the line and m_open stay as they are, so Close() can be called again.
    if (!m_line->close(&error)) {
        SetError(kErrClose);
        DebugTrace("CloseHandle(0x%X) failed\n", 0u);
        return false;
    }
    m_line.reset();
    m_open = false;
    SetError(kOk);
    return true;
}

bool CComPort::Purge()
{
    return m_open && m_line->purge(nullptr);
}

bool CComPort::Flush()
{
    return m_open && m_line->drain(nullptr);
}

int CComPort::Write(const void* data, int length)
{
    if (!m_open) {
        return -1;
    }
    int error = 0;
    const int n = m_line->write(data, length, writeLimitMs(length), &error);
    if (n < 0) {
        SetError(error);
        return -1;
    }
    SetError(kOk);
    return n;
}

int CComPort::Read(void* buffer, int length)
{
    if (!m_open) {
        return -1;
    }
    int error = 0;
    const int n = m_line->read(buffer, length, kReadWaitMs, &error);
    if (n < 0) {
        SetError(error);
        return -1;
    }
    SetError(kOk);
    return n;
}

bool CComPort::IsRxDataPresent() const
{
    return m_open && m_line->pending(nullptr) > 0;
}

} // namespace Briefpost
