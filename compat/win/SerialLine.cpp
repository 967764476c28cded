/*
 * Drives a serial device through a non-blocking descriptor and does its waiting with poll().
 * open() locks the device and then lets configure() put it into raw mode; a failure in either
 * leaves the line closed. m_fd is -1 while no line is held, and the transfer calls then fail with
 * EBADF. Errors go through setError(), so callers may pass null for error.
 */
#include "compat/win/SerialLine.h"

#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace compat {

namespace {

void setError(int* error, int value)
{
    if (error) {
        *error = value;
    }
}

// A rate not listed, such as 14400, runs at 115200 without an error.
speed_t speedOf(std::uint32_t baud)
{
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return B115200;
    }
}

tcflag_t sizeFlag(int bits)
{
    switch (bits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

// Waits for the line to become readable or writable; false on time-out.
int waitFor(int fd, short events, int timeoutMs)
{
    // Gives the poll event bits, 0 on time-out, or -1 with errno set. The bits can include POLLHUP
    // or POLLERR, which were not asked for and which read() looks at. A signal restarts the wait
    // with the full time-out.
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n;
        }
        return p.revents;
    }
}

} // namespace

SerialLine::~SerialLine()
{
    close(nullptr);
}

bool SerialLine::open(const std::string& path, const SerialSettings& settings, int* error)
{
    // An open line stays as it is: the new path and settings are not applied.
    if (m_fd >= 0) {
        return true;
    }
    // O_NONBLOCK keeps the open from waiting for a carrier and keeps later reads and writes from
    // blocking; O_NOCTTY keeps the device from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setError(error, errno);
        return false;
    }
    // The advisory lock holds against every other opener, root included;
    // TIOCEXCL also keeps out programs that do not lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        setError(error, errno == EWOULDBLOCK ? EBUSY : errno);
        ::close(fd);
        return false;
    }
    if (::isatty(fd)) {
        ::ioctl(fd, TIOCEXCL);
    }
    // configure() works on m_fd, so it is set first and taken back on failure.
    m_fd = fd;
    if (!configure(settings, error)) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

bool SerialLine::configure(const SerialSettings& settings, int* error)
{
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0) {
        setError(error, errno);
        return false;
    }
    ::cfmakeraw(&tio);
    // Old bits are cleared first because the size is a multi-bit field that cannot just be or-ed
    // over. With byteSize 7, parity 2 and stopBits 2 the lines below give CS7, PARENB and CSTOPB,
    // that is 7E2.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD | sizeFlag(settings.byteSize);
    if (settings.parity == 1) {
        tio.c_cflag |= PARENB | PARODD;
    } else if (settings.parity == 2) {
        tio.c_cflag |= PARENB;
    }
    if (settings.stopBits == 2) {
        tio.c_cflag |= CSTOPB;
    }
    if (settings.ctsFlow) {
        tio.c_cflag |= CRTSCTS;
    }
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With both at 0 a read returns at once with what is there, so the waiting is left to
    // waitFor().
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speedOf(settings.baudRate));
    ::cfsetospeed(&tio, speedOf(settings.baudRate));
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0) {
        setError(error, errno);
        return false;
    }
    // Modem lines: a pseudo-terminal has none, so their failure is not one.
    int bits = 0;
    if (::ioctl(m_fd, TIOCMGET, &bits) == 0) {
        bits = settings.dtr ? (bits | TIOCM_DTR) : (bits & ~TIOCM_DTR);
        bits = settings.rts ? (bits | TIOCM_RTS) : (bits & ~TIOCM_RTS);
        ::ioctl(m_fd, TIOCMSET, &bits);
    }
    return true;
}

bool SerialLine::close(int* error)
{
    if (m_fd < 0) {
        return true;
    }
    const int fd = m_fd;
    // Cleared before the close, so the line counts as closed even if that fails. On Linux the
    // descriptor is gone after EINTR too, hence no retry.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        setError(error, errno);
        return false;
    }
    return true;
}

int SerialLine::read(void* buffer, int length, int timeoutMs, int* error)
{
    if (m_fd < 0) {
        setError(error, EBADF);
        return -1;
    }
    if (length <= 0) {
        return 0;
    }
    const int ready = waitFor(m_fd, POLLIN, timeoutMs);
    if (ready < 0) {
        setError(error, errno);
        return -1;
    }
    if (ready == 0) {
        return 0;
    }
    const ssize_t n = ::read(m_fd, buffer, static_cast<std::size_t>(length));
    if (n < 0) {
        // Readiness was reported but no byte could be taken; the caller sees the same 0 as for a
        // time-out.
        if (errno == EAGAIN || errno == EINTR) {
            return 0;
        }
        setError(error, errno);
        return -1;
    }
    if (n == 0 && (ready & (POLLHUP | POLLERR))) {
        // The far end went away (a pseudo-terminal's master closed).
        setError(error, EIO);
        return -1;
    }
    return static_cast<int>(n);
}

int SerialLine::write(const void* data, int length, int timeoutMs, int* error)
{
    if (m_fd < 0) {
        setError(error, EBADF);
        return -1;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    int written = 0;
    // One deadline covers the whole call: of 500 ms, a write that has used 200 leaves at most 300
    // for the next wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (written < length) {
        const ssize_t n = ::write(m_fd, bytes + written, static_cast<std::size_t>(length - written));
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            setError(error, errno);
            // Bytes already accepted are reported even though *error is set; -1 means none went
            // out.
            return written > 0 ? written : -1;
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Tested after a write attempt, so a timeoutMs of 0 still sends what the line takes at
        // once.
        if (left.count() <= 0 || waitFor(m_fd, POLLOUT, static_cast<int>(left.count())) <= 0) {
            break;
        }
    }
    return written;
}

bool SerialLine::purge(int* error)
{
    if (m_fd < 0 || ::tcflush(m_fd, TCIOFLUSH) != 0) {
        // With no line open no system call ran, so errno would be stale.
        setError(error, m_fd < 0 ? EBADF : errno);
        return false;
    }
    return true;
}

bool SerialLine::drain(int* error)
{
    // tcdrain() takes no time-out, so this can block while flow control holds the output back.
    if (m_fd < 0 || ::tcdrain(m_fd) != 0) {
        setError(error, m_fd < 0 ? EBADF : errno);
        return false;
    }
    return true;
}

int SerialLine::pending(int* error) const
{
    int count = 0;
    if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &count) != 0) {
        setError(error, m_fd < 0 ? EBADF : errno);
        return -1;
    }
    return count;
}

} // namespace compat
