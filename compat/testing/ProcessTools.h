// Small process and file-system facts the tests need beside the standard
// library: who runs them, the creation mask, named pipes, planted files,
// network namespaces.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace verdigo::test {

// Root reads and writes through permission bits, so tests of refused access
// skip under it.
bool runningAsRoot();

// Sets the file creation mask for a scope and puts the old one back.
class ScopedUmask
{
public:
    explicit ScopedUmask(unsigned mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    unsigned m_saved;
};

// A named pipe (0600) at path; false when it could not be made.
bool makeFifo(const std::filesystem::path& path);

// Opens the pipe for writing and closes it at once: a reader blocked in its
// open, or in a read, gets end of file.
void releasePipeReaders(const std::filesystem::path& pipe);

// Whether a call that may block on the pipe answers within limit; one still
// waiting after that is released, so a test fails instead of hanging.
template<class T>
bool answersInTime(std::future<T>& answer, const std::filesystem::path& pipe, std::chrono::seconds limit)
{
    const bool answered = answer.wait_for(limit) == std::future_status::ready;
    while (answer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        releasePipeReaders(pipe);
    return answered;
}

// For a call that must run on this thread (a window's): from limit on, and
// until this is gone, the pipe's readers are released again and again, so a
// call waiting on it ends and the test can fail instead of hanging.
class PipeWatchdog
{
public:
    PipeWatchdog(std::filesystem::path pipe, std::chrono::seconds limit);
    ~PipeWatchdog();
    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;

    // Whether the limit passed before this was asked.
    bool expired() const;

private:
    const std::chrono::steady_clock::time_point m_deadline;
    std::atomic<bool> m_done{false};
    std::thread m_releaser;
};

// A new file of size bytes as a local attacker would plant it: owned by
// another user when the test runs as root, else open to others (0644).
bool makeForeignFile(const std::filesystem::path& path, std::uint64_t size);

// Waits up to limit for the child pid to end: its wait status, or nothing
// when it did not end in time (it is then killed and collected).
std::optional<int> waitForChild(int pid, std::chrono::seconds limit);

// Kills process pid for good and waits, up to 30 s, until it is gone.
void killAndWaitGone(int pid);

// Moves the calling thread into the network namespace /run/netns/<name>.
bool enterNetworkNamespace(const std::string& name);

// The libraries the loaded library of that file name ("libX.so") needs by
// name; empty when it is not loaded.
std::vector<std::string> librariesNeededBy(const std::string& fileName);

// Whether a library of that file name is loaded in this process.
bool libraryLoaded(const std::string& fileName);

} // namespace verdigo::test
