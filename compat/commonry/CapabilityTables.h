// The phone's capability tables beside g_cap: the engine builds them from
// its built-in default and the agent's description and publishes them with
// the record; the ME_CAPABILITY getters read them from the shared state.
// Stored as one block: a header (magic, byte count) and sections (id, entry
// size, count, entries); a reader that finds anything out of place reads
// "no capability".
#pragma once

#include "commonry_export.h"
#include "compat/commonry/CommonryRecords.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace commonry {

inline constexpr std::size_t kCapTableBytes = 16384;

struct CapabilityTables
{
    std::vector<IMG_CAP_INFO> images;
    std::vector<xMDY_CAP_INFO> melodies;
    std::vector<VIDEO_CAP_INFO> videos;
    std::optional<FL_CAP_INFO> fileTransfer;
    std::vector<FMGR_FILETYPE_CAP> fileTypes;
    std::vector<FL_PL_CAP_INFO> playlists;
    std::optional<FMGR_CAP_INFO> fileManager;
    std::vector<CAL_CAP_INFO> calendars;
};

// The stored block; empty when it would not fit kCapTableBytes.
COMMONRY_EXPORT std::vector<std::uint8_t> encodeCapabilityTables(const CapabilityTables& tables);
// Writes the record and its tables into the shared state (g_cap). Tables
// that do not fit are left out (no capability), never cut.
COMMONRY_EXPORT void publishCapability(const ME_CAPABILITY& cap, const CapabilityTables& tables);
// Puts raw bytes where the tables live; for tests of damaged blocks.
COMMONRY_EXPORT void writeCapabilityTableBytes(std::span<const std::uint8_t> bytes);

} // namespace commonry
