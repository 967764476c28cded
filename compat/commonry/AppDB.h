// The application record store "appdb22": a private folder under the
// application data folder that the host opens at start and closes when its
// frame goes. One per process (GetAppDB); UI thread only.
#pragma once

#include "commonry_export.h"

#include <filesystem>

class COMMONRY_EXPORT AppDB
{
public:
    // Opens (creating, mode 0700) the store at path; false when it cannot be
    // made or is not a folder.
    bool Init(const char16_t* path);
    void Cleanup();
    bool IsOpen() const { return m_open; }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    bool m_open = false;
};

COMMONRY_EXPORT AppDB* GetAppDB();
