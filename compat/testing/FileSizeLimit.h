// Caps the size of the files this process writes (RLIMIT_FSIZE) with SIGXFSZ
// ignored, so a write past the cap fails with EFBIG instead of ending the
// test: a disk that fills up, on a file of the test's own. Both are restored
// on destruction. Process-wide, so one at a time.
#pragma once

#include <cstdint>

namespace verdigo::test {

class FileSizeLimit
{
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the cap could not be set; the test should then stop.
    bool active() const { return m_active; }

private:
    std::uint64_t m_savedSoft = 0;
    void (*m_savedHandler)(int) = nullptr;
    bool m_active = false;
};

// For a child program that must stop inside a write: caps its file size at
// bytes, and the write that crosses the cap prints line on stdout and leaves
// the process waiting to be killed. False when the cap could not be set.
bool haltAtFileSize(std::uint64_t bytes, const char* line);

} // namespace verdigo::test
