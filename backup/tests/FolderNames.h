// The names a folder holds, sorted: what the backup tests compare a phone's
// or a spool's folder by.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace safekeep::test {

inline std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace safekeep::test
