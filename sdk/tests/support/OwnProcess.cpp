/*
 * Runs the current test case again in a child copy of the program and turns the child's outcome
 * into this case's. The case's full name, passed in an environment variable, tells the child to
 * run the body itself. The parent reads the child's output, then judges it with the exit code.
 */
#include "sdk/tests/support/OwnProcess.h"

#include "compat/testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace verdigo::test {

namespace {

constexpr char kMarker[] = "VERDIGO_OWN_PROCESS_CASE";

} // namespace

bool ranInOwnProcess()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
        return false;
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // The name must match: a marker for another case does not count.
    if (const char* marker = std::getenv(kMarker); marker && name == marker)
        return false;
    // The count is taken after filtering, so a run filtered to this one case needs no child.
    if (testing::UnitTest::GetInstance()->test_to_run_count() == 1)
        return false;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        // True even here, so the caller returns instead of running the body in this process.
        ADD_FAILURE() << "cannot find the test program to run " << name << " in a process of its own";
        return true;
    }
    ChildOptions options;
    options.environment = {{kMarker, name}};
    ChildProcess child({program.string(), "--gtest_filter=" + name, "--gtest_also_run_disabled_tests=0"}, options);
    if (!child.started()) {
        ADD_FAILURE() << "cannot start " << program << " to run " << name << " in a process of its own";
        return true;
    }
    std::string output;
    bool passed = false;
    // readLine gives "" for a blank line and at the end: the end is when the
    // child has gone too. The whole read has the tests' deadline.
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < end) {
        const std::string line = child.readLine();
        if (line.empty() && child.wait(200))
            break;
        // Exit code 0 is not proof enough: a filter that matches no test can also end with 0.
        if (line.find("[       OK ] " + name) != std::string::npos)
            passed = true;
        output += line + "\n";
    }
    const std::optional<int> code = child.wait();
    if (!code || *code != 0 || !passed)
        ADD_FAILURE() << name << " in a process of its own "
                      << (code ? "ended with " + std::to_string(*code) : std::string("did not end")) << ":\n"
                      << output;
    return true;
}

} // namespace verdigo::test
