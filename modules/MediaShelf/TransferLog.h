// The failure log a quiet transfer writes instead of message boxes, and the
// byte-size text of the transfer dialog. Plain values; any thread.
#pragma once

#include "mediashelf_export.h"

#include "modules/MediaShelf/TransferLogEntry.h"

#include <cstdint>
#include <string>

namespace mediashelf {

// Appends an entry; nothing without a list or with an empty text. The text
// is taken as it is, never as a format.
MEDIASHELF_EXPORT void AddTransferLog(TransferLog* log, std::uint8_t level, const std::u16string& text);

// "%d Bytes", "%.2f KB", "%.2f MB" or "%.2f GB" with the unit strings
// 2208 to 2211.
MEDIASHELF_EXPORT std::u16string FormatByteSize(std::uint64_t n);

// Fills the conversion of a resource text with a value (formatTexts), never
// reading the value as a format: peer names never act on it.
MEDIASHELF_EXPORT std::u16string FillText(std::u16string text, const std::u16string& value);

} // namespace mediashelf
