// Small process and file-system facts the tests need beside the standard
// library: who runs them, the creation mask, named pipes, planted files,
// network namespaces.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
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

// A new file of size bytes as a local attacker would plant it: owned by
// another user when the test runs as root, else open to others (0644).
bool makeForeignFile(const std::filesystem::path& path, std::uint64_t size);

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
