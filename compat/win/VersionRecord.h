// The version record every binary of the suite carries (the stand-in for a
// Win32 version resource), and its reader, which looks into the file
// without running it. Pure functions; any thread.
//
// Record (in the ELF section ".verdigo_version", little-endian): "VDGVREC1",
// u16 record size, u16 language id, u16 x4 file version (major, minor, build,
// revision), u16 x4 product version, 32 bytes company name and 32 bytes
// product name (UTF-8, NUL-padded). 92 bytes.
#pragma once

#include "compat/win/WinTypes.h"
#include "verdigowin_export.h"

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace compat {

struct VersionRecord
{
    std::array<WORD, 4> fileVersion{};
    std::array<WORD, 4> productVersion{};
    WORD language = 0;
    std::string company;
    std::string product;
};

inline constexpr std::size_t kVersionRecordSize = 92;

// Parses a record; nullopt for a bad magic, size or text.
VERDIGOWIN_EXPORT std::optional<VersionRecord> parseVersionRecord(std::span<const std::uint8_t> bytes);
// Reads the record of an ELF file; nullopt when the file is not ELF, is
// damaged or has no record.
VERDIGOWIN_EXPORT std::optional<VersionRecord> readVersionRecord(const std::filesystem::path& file);

} // namespace compat
