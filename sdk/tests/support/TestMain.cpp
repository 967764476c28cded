#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Libraries map shared state when they load, and Qt makes its runtime folder
// when it starts: before main, before any test sets its root. So the suite's
// root, the XDG folders and the home of a test program point into the build
// tree ("<build>/test-load-root", beside the program's bin folder) from the
// first instruction on, whether CTest or a person started it. Runs from the
// executable's preinit array, before the libraries' initialisers.
void pointAtBuildTree(int, char**, char**)
{
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0)
        return;
    program[length] = '\0';
    // <build>/bin/<program> -> <build>
    for (int cut = 0; cut < 2; ++cut) {
        char* slash = std::strrchr(program, '/');
        if (!slash || slash == program)
            return;
        *slash = '\0';
    }
    char root[PATH_MAX];
    // A path too long for the buffer is left alone: no root under a cut name.
    if (std::snprintf(root, sizeof root, "%s/test-load-root", program) >= static_cast<int>(sizeof root))
        return;
    mkdir(root, 0700);
    setenv("VERDIGO_ROOT", root, 0);
    const struct
    {
        const char* variable;
        const char* folder;
    } folders[] = {{"HOME", "home"}, {"XDG_RUNTIME_DIR", "xdg-run"}, {"XDG_CONFIG_HOME", "xdg-config"},
        {"XDG_DATA_HOME", "xdg-data"}, {"XDG_CACHE_HOME", "xdg-cache"}};
    for (const auto& entry : folders) {
        char path[PATH_MAX];
        if (std::snprintf(path, sizeof path, "%s/%s", root, entry.folder) >= static_cast<int>(sizeof path))
            return;
        mkdir(path, 0700);
        chmod(path, 0700);
        setenv(entry.variable, path, 1);
    }
}

[[maybe_unused]] __attribute__((section(".preinit_array"), used)) void (*const g_pointAtBuildTree)(int, char**, char**)
    = pointAtBuildTree;

// Every test runs with a VERDIGO_ROOT of its own, so none sees another's
// registry store, temp files or kernel objects.
class FreshRootListener : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override { m_root = std::make_unique<verdigo::test::TestRoot>(); }
    void OnTestEnd(const testing::TestInfo&) override { m_root.reset(); }

    std::unique_ptr<verdigo::test::TestRoot> m_root;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshRootListener);
    return RUN_ALL_TESTS();
}
