// What one call of CalSyncDialog hands its dialogs: the settings, the window
// that gets the progress stages, the mapping file, the phone's calendar
// capability, how to open the PC calendar, and today's date and zone (so the
// date window is testable). Made by the export for each run; GUI thread.
#pragma once

#include "datemesh_export.h"

#include "compat/pim/calendar/CalZone.h"
#include "compat/win/WinMessages.h"
#include "sync/Datemesh/CalSettings.h"
#include "sync/Datemesh/CalSync.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace compat::pim {
class CPimMaster;
}

namespace datemesh {

inline constexpr UINT WM_CALSYNC_STEP = 0x04C8;

struct DATEMESH_EXPORT CalRun
{
    // Bits of the capability word at byte 508: replace-only phones, and the
    // engine's own progress for the updating dialog.
    static constexpr std::uint32_t kReplaceOnly = 0x100;
    static constexpr std::uint32_t kEngineProgress = 0x10;

    CalSyncSettings settings;
    HWND notify = nullptr;
    std::filesystem::path mappingFile;
    std::uint32_t capWord = 0;
    // The calendar capability of entry kind 3, when the phone has one.
    bool hasCalCap = false;
    int maxEntries = 0;
    unsigned recurrenceMask = 0;
    // The PC calendar's store (closed); null when it cannot be made.
    std::function<std::unique_ptr<compat::pim::CPimMaster>()> openStore;
    compat::pim::CivilTime today{};
    compat::pim::CalZone zone{"UTC"};
    // The answer a person asked the download's questions to remember.
    int* hintAnswer = nullptr;

    bool quick() const { return settings.quickSync != 0; }
    bool replaceOnly() const { return (capWord & kReplaceOnly) != 0; }
    // Posts WM_SYNC_PROGRESS when the notify window is still a window.
    void Post(unsigned stage, unsigned percent = 0, HWND from = nullptr) const;
};

} // namespace datemesh

namespace datemesh {

// A text of this library's own table: its ids overlap those that other
// libraries of the host chose for themselves, so the chain's first match
// need not be ours. Falls back to the chain.
DATEMESH_EXPORT std::u16string LoadText(unsigned id);

} // namespace datemesh
