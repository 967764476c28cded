#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VERDIGO_LEAK_CHECK 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define VERDIGO_LEAK_CHECK 1
#endif
#ifdef VERDIGO_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Libraries map shared state when they load, and Qt makes its runtime folder
// when it starts: before main, before any test sets its root. So the suite's
// root, the XDG folders and the home of a test program point into the build
// tree ("<build>/test-load-root", beside the program's bin folder) from the
// first instruction on, whether CTest or a person started it. Runs from the
// executable's preinit array, before the libraries' initialisers. The C
// library's own start, which runs after it, puts back the environment the
// process was given, so a setenv here would be lost: a program started with
// other values starts itself again with these instead.
// The value of name in an environment block; null when it has none.
const char* valueIn(char** envp, const char* name)
{
    const std::size_t length = std::strlen(name);
    for (char** e = envp; e && *e; ++e)
        if (std::strncmp(*e, name, length) == 0 && (*e)[length] == '=')
            return *e + length + 1;
    return nullptr;
}

// getenv cannot be used here: the C library has not taken the environment
// in yet.
void pointAtBuildTree(int, char** argv, char** envp)
{
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0)
        return;
    program[length] = '\0';
    char folder[PATH_MAX];
    std::memcpy(folder, program, static_cast<std::size_t>(length) + 1);
    // <build>/bin/<program> -> <build>
    for (int cut = 0; cut < 2; ++cut) {
        char* slash = std::strrchr(folder, '/');
        if (!slash || slash == folder)
            return;
        *slash = '\0';
    }
    char root[PATH_MAX];
    // A path too long for the buffer is left alone: no root under a cut name.
    if (std::snprintf(root, sizeof root, "%s/test-load-root", folder) >= static_cast<int>(sizeof root))
        return;
    mkdir(root, 0700);
    const struct
    {
        const char* variable;
        const char* folder;
    } folders[] = {{"HOME", "home"}, {"XDG_RUNTIME_DIR", "xdg-run"}, {"XDG_CONFIG_HOME", "xdg-config"},
        {"XDG_DATA_HOME", "xdg-data"}, {"XDG_CACHE_HOME", "xdg-cache"}};
    std::vector<std::string> wanted;
    bool same = true;
    // A root already given is kept.
    if (const char* given = valueIn(envp, "VERDIGO_ROOT"); !given || !*given) {
        wanted.push_back(std::string("VERDIGO_ROOT=") + root);
        same = false;
    }
    for (const auto& entry : folders) {
        char path[PATH_MAX];
        if (std::snprintf(path, sizeof path, "%s/%s", root, entry.folder) >= static_cast<int>(sizeof path))
            return;
        mkdir(path, 0700);
        chmod(path, 0700);
        const char* now = valueIn(envp, entry.variable);
        struct stat given
        { };
        struct stat ours
        { };
        // The same folder reached by another spelling (a linked build path) counts as the same.
        same = same && now
            && (std::strcmp(now, path) == 0
                || (stat(now, &given) == 0 && stat(path, &ours) == 0 && given.st_dev == ours.st_dev
                    && given.st_ino == ours.st_ino));
        wanted.push_back(std::string(entry.variable) + '=' + path);
    }
    // Once only: a program that comes back with other values runs with them.
    if (const char* restarted = valueIn(envp, "VERDIGO_TEST_RESTARTED"); same || (restarted && *restarted))
        return;
    wanted.emplace_back("VERDIGO_TEST_RESTARTED=1");
    std::vector<char*> environment;
    for (char** e = envp; e && *e; ++e) {
        const char* equals = std::strchr(*e, '=');
        const std::string_view name(*e, equals ? static_cast<std::size_t>(equals - *e) : std::strlen(*e));
        bool replaced = false;
        for (const std::string& entry : wanted)
            replaced = replaced || std::string_view(entry).substr(0, entry.find('=')) == name;
        if (!replaced)
            environment.push_back(*e);
    }
    for (std::string& entry : wanted)
        environment.push_back(entry.data());
    environment.push_back(nullptr);
    execve(program, argv, environment.data());
    // Not started again: the program runs on with the environment it has.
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

#ifdef VERDIGO_LEAK_CHECK
// The checker's own record of dynamic thread-local blocks holds a stale entry
// now and then in programs that load many plugins with thread-local data (Qt
// Multimedia, GStreamer), and its tracer then crashes at the check after
// every test has passed. Without that record those blocks are not scanned as
// roots, which can only add reported leaks, never hide one. ASAN_OPTIONS
// given at run time still win.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshRootListener);
    const int result = RUN_ALL_TESTS();
#ifdef VERDIGO_LEAK_CHECK
    // Now, not at exit: the static destructors unload Qt's plugins, and this
    // toolchain's leak checker can then crash ("Tracer caught signal 11")
    // reading thread-local blocks of libraries already gone, failing a run
    // whose tests passed. What is still reachable here is not a leak either
    // way; the check at exit is skipped after this one.
    __lsan_do_leak_check();
#endif
    return result;
}
