/*
 * Wraps POSIX and dynamic-linker calls for tests that deal with pipes, children, file ownership
 * and loaded libraries. Waits on a child or a killed process poll a steady clock against a
 * deadline, so a stuck process cannot hold the test for ever. PipeWatchdog does its polling on a
 * thread of its own and calls releasePipeReaders once the limit has passed. The library queries
 * walk the linker's list of loaded objects and read the dynamic section of the one that matches.
 */
#include "compat/testing/ProcessTools.h"

#include "compat/win/UniqueFd.h"

#include <fcntl.h>
#include <link.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace verdigo::test {

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

ScopedUmask::ScopedUmask(unsigned mask)
    : m_saved(::umask(static_cast<mode_t>(mask)))
{ }

ScopedUmask::~ScopedUmask()
{
    ::umask(static_cast<mode_t>(m_saved));
}

bool makeFifo(const std::filesystem::path& path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}

void releasePipeReaders(const std::filesystem::path& pipe)
{
    // O_NONBLOCK makes the open fail at once when no reader has the pipe open, where a plain
    // write-only open would block. The descriptor closes at the end of the scope.
    const compat::UniqueFd writer(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
}

// The thread starts inside the initializer list and uses m_deadline and m_done, so both must stay
// declared before m_releaser.
PipeWatchdog::PipeWatchdog(std::filesystem::path pipe, std::chrono::seconds limit)
    : m_deadline(std::chrono::steady_clock::now() + limit)
    , m_releaser([this, pipe = std::move(pipe)] {
        while (!m_done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (std::chrono::steady_clock::now() > m_deadline)
                releasePipeReaders(pipe);
        }
    })
{ }

PipeWatchdog::~PipeWatchdog()
{
    // The flag must be set before the join, which then waits for at most about one 100 ms sleep
    // and a release.
    m_done = true;
    m_releaser.join();
}

bool PipeWatchdog::expired() const
{
    return std::chrono::steady_clock::now() > m_deadline;
}

bool makeForeignFile(const std::filesystem::path& path, std::uint64_t size)
{
    const compat::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid() || ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0)
        return false;
    if (runningAsRoot())
        return ::fchown(fd.get(), 65534, 65534) == 0;
    // The umask can trim the mode given to open but not the one given to fchmod.
    return ::fchmod(fd.get(), 0644) == 0;
}

std::optional<int> waitForChild(int pid, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // WNOHANG returns 0 while the child still runs, which leads to another round.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return std::nullopt;
}

void killAndWaitGone(int pid)
{
    ::kill(pid, SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Signal 0 only tests that the pid exists. A killed process still counts until its parent has
    // collected it.
    while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool enterNetworkNamespace(const std::string& name)
{
    const compat::UniqueFd ns(::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC));
    return ns.valid() && ::setns(ns.get(), CLONE_NEWNET) == 0;
}

namespace {

const link_map* loadedMap(const std::string& fileName)
{
    for (const link_map* map = _r_debug.r_map; map; map = map->l_next) {
        // The leading slash forces a whole file name: "libX.so" matches "/usr/lib/libX.so" but not
        // "/usr/lib/mylibX.so".
        if (map->l_name && std::string(map->l_name).ends_with("/" + fileName))
            return map;
    }
    return nullptr;
}

} // namespace

std::vector<std::string> librariesNeededBy(const std::string& fileName)
{
    std::vector<std::string> names;
    const link_map* map = loadedMap(fileName);
    if (!map)
        return names;
    const char* strings = nullptr;
    // Names are offsets into the string table, whose entry may come after theirs, so the offsets
    // are gathered first.
    std::vector<std::uint64_t> needed;
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_STRTAB)
            strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
        else if (d->d_tag == DT_NEEDED)
            needed.push_back(d->d_un.d_val);
    }
    for (const std::uint64_t offset : needed)
        names.emplace_back(strings ? strings + offset : "");
    return names;
}

bool libraryLoaded(const std::string& fileName)
{
    return loadedMap(fileName) != nullptr;
}

} // namespace verdigo::test
