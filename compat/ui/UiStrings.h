// Strings of the window layer by id, and the framework's own texts (the
// data exchange messages) for when no resource supplies them. Any thread.
#pragma once

#include "compat/win/WinTypes.h"
#include "verdigoui_export.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// Framework string ids (the MFC numbers).
inline constexpr UINT AFX_IDP_PARSE_INT = 0xF110;
inline constexpr UINT AFX_IDP_PARSE_INT_RANGE = 0xF112;
inline constexpr UINT AFX_IDP_PARSE_STRING_SIZE = 0xF114;

namespace compat::ui {

// The text of a string id from the resource chain, or the built-in text of
// a framework id; empty when neither has it.
VERDIGOUI_EXPORT std::u16string loadString(UINT id);
// The suite's one printf-style formatter: each %s, %d, %u or %f (flags and
// width allowed, and dropped) takes the next of texts, ready written, in
// order; %% is a %, any other % stays. The texts are put in place, never
// read as formats: a path or a peer's text is safe among them.
VERDIGOUI_EXPORT std::u16string formatTexts(std::u16string_view format, std::span<const std::u16string_view> texts);
inline std::u16string formatTexts(std::u16string_view format, std::initializer_list<std::u16string_view> texts)
{
    return formatTexts(format, std::span<const std::u16string_view>(texts.begin(), texts.size()));
}
// The same with numbers: formatInts(u"between %d and %d", {1, 9}).
VERDIGOUI_EXPORT std::u16string formatInts(std::u16string_view format, std::initializer_list<long long> values);
// A byte count as the transfer windows show it: "%d Bytes" under 1024, else
// "%.2f" of KB, MB or GB (powers of 1024), the unit words being the
// resource chain's strings 2208 to 2211.
VERDIGOUI_EXPORT std::u16string formatByteSize(std::uint64_t bytes);

} // namespace compat::ui
