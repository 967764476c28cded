// A fresh folder for VERDIGO_ROOT, removed again when the owner dies. The test
// main gives every test one; tests that start processes pass it on to them.
#pragma once

#include <filesystem>

namespace verdigo::test {

class TestRoot
{
public:
    TestRoot();
    ~TestRoot();
    TestRoot(const TestRoot&) = delete;
    TestRoot& operator=(const TestRoot&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
    bool m_hadPrevious = false;
};

// The folder of the test program, where every program of the suite lands.
std::filesystem::path programFolder();

} // namespace verdigo::test
