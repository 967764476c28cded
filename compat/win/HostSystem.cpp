/*
 * Thin wrappers over Linux calls and /proc that answer questions about the running process and its
 * standard input, plus a fixed DirectX answer.
 */
#include "compat/win/HostSystem.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace compat {

DWORD hostThreadId()
{
    return static_cast<DWORD>(syscall(SYS_gettid));
}

std::filesystem::path executablePath()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

bool lowerProcessPriority(int niceValue)
{
    // A negative value is refused and 0 succeeds without a call; 25 is applied as 19.
    if (niceValue <= 0)
        return niceValue == 0;
    return ::setpriority(PRIO_PROCESS, 0, niceValue > 19 ? 19 : niceValue) == 0;
}

bool standardInputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

bool waitForStandardInput(int timeoutMs)
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // A timeout (0) and a failed or interrupted wait (-1) both give false.
    return ::poll(&p, 1, timeoutMs) > 0;
}

bool detectDirectXVersion(DirectXVersion& version)
{
    version = DirectXVersion{};
    return true;
}

} // namespace compat
