// The byte channel under the AT executor: an abstract channel and its one
// kind, a serial port opened for raw synchronous I/O (5 ms polled reads).
// One thread at a time per channel.
#pragma once

#include "briefpost_export.h"
#include "gsm/ErrorStatus.h"

#include <cstdint>
#include <memory>

namespace compat {
class SerialLine;
}

namespace Briefpost {

enum EChannel : int { ChannelNone = 0, ChannelSerial = 1, ChannelUsbCable = 2 };

class BRIEFPOST_EXPORT CChannel : public IErrorReporter
{
public:
    struct Param
    {
        std::uint32_t size = 0;
    };

    explicit CChannel(EChannel kind);
    CChannel(const CChannel& other) = default;
    CChannel& operator=(const CChannel& other) = default;
    ~CChannel() override;

    virtual bool Open(const char* name, const Param* param);
    virtual bool Close();
    virtual bool IsOpen() const;
    virtual bool Purge();
    virtual bool Flush();
    virtual int Write(const void* data, int length);
    virtual int Read(void* buffer, int length);
    virtual bool IsRxDataPresent() const;

    const char* GetChannelName() const { return m_name; }
    EChannel GetType() const { return m_kind; }

protected:
    void _SetChannelName(const char* name);

    std::uint32_t m_reserved = 0;
    EChannel m_kind;
    char m_name[26] = {};
    bool m_open = false;
};

// Port settings in the terms of a serial device-control block.
struct BRIEFPOST_EXPORT CPortParam : CChannel::Param
{
    CPortParam() { size = 16; }

    std::uint32_t baudRate = 115200;
    std::uint8_t byteSize = 8;
    std::uint8_t parity = 0;
    std::uint8_t stopBits = 0;
    std::uint8_t dtrControl = 1;
    std::uint8_t rtsControl = 1;
    std::uint8_t ctsFlow = 0;
    std::uint8_t dsrFlow = 0;
    std::uint8_t pad = 0;
};

class BRIEFPOST_EXPORT CComPort : public CChannel
{
public:
    CComPort();
    // A copy starts closed: two objects never share one open device.
    CComPort(const CComPort& other);
    CComPort& operator=(const CComPort& other);
    ~CComPort() override;

    bool Open(const char* name, const Param* param) override;
    bool Close() override;
    bool Purge() override;
    bool Flush() override;
    int Write(const void* data, int length) override;
    int Read(void* buffer, int length) override;
    bool IsRxDataPresent() const override;

protected:
    bool _ConfigPort(const CPortParam& param);

private:
    std::unique_ptr<compat::SerialLine> m_line;
};

} // namespace Briefpost
