// Whether the tests run in CI (CI=true, as CI services set it). CI has what
// some tests would otherwise skip for (a Qt Multimedia backend): there a
// missing one fails the test instead of skipping, as a skip reads as a pass.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace verdigo::test {

inline bool inCi()
{
    const char* value = std::getenv("CI");
    if (!value)
        return false;
    const std::string_view text(value);
    return !text.empty() && text != "0" && text != "false";
}

} // namespace verdigo::test

// Skips the test for the reason given, or fails it in CI.
#define VERDIGO_SKIP_OUTSIDE_CI(reason)                                                                                \
    do {                                                                                                               \
        if (::verdigo::test::inCi())                                                                                   \
            GTEST_FAIL() << reason << " (CI has it: a failure there)";                                                 \
        GTEST_SKIP() << reason;                                                                                        \
    } while (0)
