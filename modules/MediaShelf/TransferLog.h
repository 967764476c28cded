// The failure log a quiet transfer writes instead of message boxes, and the
// filling of a transfer text. Plain values; any thread.
#pragma once

#include "mediashelf_export.h"

#include "modules/MediaShelf/TransferLogEntry.h"

#include <cstdint>
#include <string>

namespace mediashelf {

// Appends an entry; nothing without a list or with an empty text. The text
// is taken as it is, never as a format.
MEDIASHELF_EXPORT void AddTransferLog(TransferLog* log, std::uint8_t level, const std::u16string& text);

// Fills the conversion of a resource text with a value (formatTexts), never
// reading the value as a format: peer names never act on it.
MEDIASHELF_EXPORT std::u16string FillText(std::u16string text, const std::u16string& value);

} // namespace mediashelf
