// The programs the panel may start (the host, plainly and for PIM sync):
// sixteen slots, each with its program, arguments, the running process and
// its main window. A program of another build than the panel is never
// entered. UI thread only.
#pragma once

#include "dashletcore_export.h"

#include "compat/win/Process.h"
#include "compat/win/WinHandles.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string>

namespace panel {

struct LaunchEntry
{
    std::unique_ptr<compat::Process> process;
    HWND mainWnd = nullptr;
    std::filesystem::path path;
    std::u16string fileName; // upper-cased
    std::u16string arguments; // empty: the session key alone
    UINT titleId = 0;
    int releasePort = 0;
};

// "%02d.%02d.%02d.%02d" of a program file's version; unreadable parts 0, and
// for the panel's own file a revision of 1, so an unreadable pair never matches.
DASHLETCORE_EXPORT std::u16string FileVersionText(const std::filesystem::path& file, bool ownFile);

class DASHLETCORE_EXPORT LaunchTable
{
public:
    static constexpr int kSlots = 16;

    explicit LaunchTable(std::filesystem::path programFolder);

    // Null for an index past the table, a missing program or another build.
    LaunchEntry* add(
        int index, const std::u16string& fileName, const std::u16string& arguments, UINT titleId, int releasePort);
    LaunchEntry& slot(int index) { return m_slots[static_cast<std::size_t>(index)]; }
    const std::filesystem::path& programFolder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    std::array<LaunchEntry, kSlots> m_slots;
};

} // namespace panel
