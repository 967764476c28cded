#include "compat/win/HostSystem.h"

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

} // namespace compat
