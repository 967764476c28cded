#include "sdk/tests/support/TestRoot.h"
#include "compat/win/Paths.h"

#include "compat/win/NamedObjects.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace verdigo::test {

TestRoot::TestRoot()
{
    std::string pattern = (fs::temp_directory_path() / "verdigo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    if (const char* previous = std::getenv("VERDIGO_ROOT")) {
        m_hadPrevious = true;
        m_previous = previous;
    }
    compat::setSuiteRoot(m_path.c_str());
}

TestRoot::~TestRoot()
{
    // The root's shared-memory objects live outside it, in /dev/shm: blocks
    // this process keeps mapped, or a killed child held, would outlive it.
    // A test may have pointed VERDIGO_ROOT elsewhere (a peer joining its
    // parent's root): clear this root's objects, never that other root's.
    compat::setSuiteRoot(m_path.c_str());
    const std::string prefix = compat::objectShmPrefix();
    std::error_code listed;
    for (const auto& entry : fs::directory_iterator("/dev/shm", listed)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            std::error_code ec;
            fs::remove(entry.path(), ec);
        }
    }
    if (m_hadPrevious)
        compat::setSuiteRoot(m_previous.c_str());
    else
        compat::setSuiteRoot(nullptr);
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

fs::path programFolder()
{
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

} // namespace verdigo::test
