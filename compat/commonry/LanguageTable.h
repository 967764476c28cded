// The string table inside a language file ("lng/strings.bin"): "VXLS", a
// format number and a count, then per string its id, its length in UTF-16
// units and the units, all little-endian, ids strictly ascending. vxrc writes
// it; the language loader reads it from files that come from outside, so
// decoding checks every length. Pure functions; any thread.
#pragma once

#include "commonry_export.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace commonry {

inline constexpr const char* kLanguageTablePath = "lng/strings.bin";

COMMONRY_EXPORT std::string encodeLanguageTable(const std::map<std::uint32_t, std::u16string>& strings);

// Empty optional and error set when the bytes are not a whole table.
COMMONRY_EXPORT std::optional<std::map<std::uint32_t, std::u16string>> decodeLanguageTable(
    std::span<const std::uint8_t> bytes, std::string& error);

} // namespace commonry
