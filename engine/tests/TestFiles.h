// Test support: the test's own root folder (VERDIGO_ROOT, fresh for every
// test) and whole-file reads and writes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace enginetest {

inline std::filesystem::path root()
{
    return std::filesystem::path(std::getenv("VERDIGO_ROOT"));
}

// The file's bytes; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void spit(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

} // namespace enginetest
