/*
 * Lowers the process's soft file-size limit, either for the life of a FileSizeLimit or, through
 * haltAtFileSize, with no way back, and in both cases sets the SIGXFSZ disposition first, so no
 * write meets the new cap while the default action would end the process.
 */
#include "compat/testing/FileSizeLimit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace verdigo::test {

namespace {

bool setSoftLimit(rlim_t bytes, rlim_t* saved)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    if (saved)
        *saved = limit.rlim_cur;
    // The hard limit goes back as read, which lets an unprivileged process raise the soft one
    // again later.
    limit.rlim_cur = bytes;
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

const char* g_haltLine = "";

void haltHere(int)
{
    // Only async-signal-safe calls from here on.
    [[maybe_unused]] const ssize_t ignored = ::write(STDOUT_FILENO, g_haltLine, std::strlen(g_haltLine));
    for (;;)
        ::pause();
}

} // namespace

FileSizeLimit::FileSizeLimit(std::uint64_t bytes)
{
    m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlim_t saved = 0;
    m_active = setSoftLimit(static_cast<rlim_t>(bytes), &saved);
    m_savedSoft = saved;
}

FileSizeLimit::~FileSizeLimit()
{
    if (m_active)
        setSoftLimit(static_cast<rlim_t>(m_savedSoft), nullptr);
    std::signal(SIGXFSZ, m_savedHandler);
}

bool haltAtFileSize(std::uint64_t bytes, const char* line)
{
    // Stored before the handler that reads it is installed; only the pointer is kept.
    g_haltLine = line;
    std::signal(SIGXFSZ, &haltHere);
    return setSoftLimit(static_cast<rlim_t>(bytes), nullptr);
}

} // namespace verdigo::test
