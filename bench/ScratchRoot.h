// A fresh VERDIGO_ROOT for a benchmark program that was given none: made
// under /tmp, and removed with all the run wrote there when the program
// ends. A root given in the environment is left as it is.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

class ScratchRoot
{
public:
    explicit ScratchRoot(const std::string& prefix)
    {
        if (std::getenv("VERDIGO_ROOT"))
            return;
        std::string name = "/tmp/" + prefix + ".XXXXXX";
        if (!::mkdtemp(name.data())) {
            std::perror("mkdtemp");
            m_failed = true;
            return;
        }
        m_made = name;
        ::setenv("VERDIGO_ROOT", name.c_str(), 1);
    }
    ~ScratchRoot()
    {
        std::error_code ignored;
        if (!m_made.empty())
            std::filesystem::remove_all(m_made, ignored);
    }
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;

    // No root could be made: the program should not run.
    bool failed() const { return m_failed; }

private:
    std::filesystem::path m_made;
    bool m_failed = false;
};

} // namespace bench
