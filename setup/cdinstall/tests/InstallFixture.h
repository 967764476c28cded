// A distribution folder made for one test: the three INI files written as
// given, and a Linux version source that the test may replace.
#pragma once

#include "compat/win/Paths.h"
#include "setup/cdinstall/CInstallConfig.h"
#include "setup/cdinstall/SystemChecks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace setup::test {

inline void WriteFile(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

inline OsVersion Debian12()
{
    OsVersion v;
    v.distribution = "debian";
    v.release = "12";
    v.prettyName = "Debian GNU/Linux 12 (bookworm)";
    return v;
}

class InstallFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_disc = *compat::suiteRoot() / "disc";
        std::filesystem::create_directories(m_disc);
        SetOsVersionSource([] { return Debian12(); });
        SetScreenSizeSource(nullptr);
    }
    void TearDown() override
    {
        SetOsVersionSource(nullptr);
        SetScreenSizeSource(nullptr);
    }

    // Writes the files given (empty text: no file) and loads a configuration.
    std::unique_ptr<CInstallConfig> load(const std::string& install, const std::string& models,
        const std::string& strings = "", const StringList& arguments = {}, LCID locale = 0x0409)
    {
        if (!install.empty())
            WriteFile(m_disc / "Install.ini", install);
        if (!models.empty())
            WriteFile(m_disc / "Models.ini", models);
        if (!strings.empty())
            WriteFile(m_disc / "Strings.ini", strings);
        auto config = std::make_unique<CInstallConfig>(m_disc.string(), arguments, locale);
        config->Load();
        return config;
    }

    std::filesystem::path m_disc;
};

} // namespace setup::test
