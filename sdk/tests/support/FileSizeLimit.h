// Caps the size of the files this process writes (RLIMIT_FSIZE) with SIGXFSZ
// ignored, so a write past the cap fails with EFBIG instead of ending the
// test: a disk that fills up, on a file of the test's own. Both are restored
// on destruction. Process-wide, so one at a time.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace verdigo::test {

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the cap could not be set; the test should then stop.
    bool active() const { return m_active; }

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = SIG_DFL;
    bool m_active = false;
};

} // namespace verdigo::test
