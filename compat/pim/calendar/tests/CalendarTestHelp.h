// What the calendar store's tests share: dates by their fields and a fresh
// folder under the test's root.
#pragma once

#include "compat/pim/calendar/OleDates.h"

#include <cstdlib>
#include <filesystem>

namespace calendar_test {

inline double at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return compat::pim::oleFromCivil(compat::pim::CivilTime{y, mo, d, h, mi, s});
}

inline std::filesystem::path freshFolder(const char* name)
{
    const std::filesystem::path folder = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace calendar_test
