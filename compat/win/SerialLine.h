// A serial device opened for raw byte I/O, the stand-in for a Win32 COM port
// handle: exclusive, raw 8N1-style settings, short polled reads. Failures give
// false or -1 with the errno value in *error. One thread at a time per line.
#pragma once

#include "verdigowin_export.h"

#include <cstdint>
#include <string>

namespace compat {

struct SerialSettings
{
    std::uint32_t baudRate = 115200;
    int byteSize = 8; // 5 to 8
    int parity = 0; // 0 none, 1 odd, 2 even
    int stopBits = 0; // 0 one, 2 two
    bool dtr = true;
    bool rts = true;
    bool ctsFlow = false;
    bool dsrFlow = false; // no termios counterpart: DSR is never waited for
};

class VERDIGOWIN_EXPORT SerialLine
{
public:
    SerialLine() = default;
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;
    ~SerialLine();

    // Fails with EBUSY when another open line holds the device.
    bool open(const std::string& path, const SerialSettings& settings, int* error);
    bool close(int* error);
    bool isOpen() const { return m_fd >= 0; }

    // Up to length bytes; waits at most timeoutMs for the first one, so 0
    // means nothing came. -1 on failure or a hung-up line.
    int read(void* buffer, int length, int timeoutMs, int* error);
    // Writes all bytes unless the line stops taking them for longer than
    // timeoutMs; returns the bytes written, -1 on failure.
    int write(const void* data, int length, int timeoutMs, int* error);
    // Drops what waits in both directions; waits until written bytes left.
    bool purge(int* error);
    bool drain(int* error);
    // Bytes waiting to be read; -1 on failure.
    int pending(int* error) const;

private:
    bool configure(const SerialSettings& settings, int* error);

    int m_fd = -1;
};

} // namespace compat
