// The file manager's rules on names and types that need no window: the
// 64-bit file-type mask of a handset folder, extensions, the one-component
// rule for names that come from the phone or an archive, the handset data
// signatures, and the texts of the handset list's columns. Pure functions.
#pragma once

#include "dossola_export.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace dossola {

// Every bit of both words set: any file type.
inline constexpr std::uint64_t kAnyFileType = ~std::uint64_t(0);

// Takes the first set bit of mask in the fixed test order, clears it and
// returns its extension ("BMP", "XMF0", ...); empty when none is left.
DOSSOLA_EXPORT std::u16string NextTypeExtension(std::uint64_t& mask);

// The text after the last '.', upper-cased; empty without a '.'.
DOSSOLA_EXPORT std::u16string GetFileType(std::u16string_view name);
// The text after the last '.'; empty without one or when longer than 4.
DOSSOLA_EXPORT std::u16string GetExtension(std::u16string_view name);
DOSSOLA_EXPORT bool HasExtension(std::u16string_view name, std::u16string_view extension);
DOSSOLA_EXPORT std::u16string UpperAscii(std::u16string_view text);
DOSSOLA_EXPORT bool EqualNoCase(std::u16string_view a, std::u16string_view b);

// May a file of this name go into a folder with this mask and extra list.
DOSSOLA_EXPORT bool IsTypeAllowed(
    std::u16string_view name, std::uint64_t mask, const std::vector<std::u16string>& extraExtensions);

// A name from the phone or an archive names one entry of one folder: not
// empty, no "/" or "\", not "." or "..", no control characters.
DOSSOLA_EXPORT bool IsOneComponent(std::u16string_view name);
// Characters refused in names on both sides: \ / : * ? " < > |.
DOSSOLA_EXPORT bool HasInvalidNameChar(std::u16string_view name);
DOSSOLA_EXPORT bool HasWideChar(std::u16string_view name);

// At least 22 bytes, "RIFF", "fmt " at 12 and format tag 0x0101 at 20.
DOSSOLA_EXPORT bool IsHandsetWav(const unsigned char* data, std::size_t size);
// More than 5 bytes beginning "#!AMR".
DOSSOLA_EXPORT bool IsAmrData(const unsigned char* data, std::size_t size);

// The handset list's size column: "1023Bytes", "1KB" (exactly 1024), one
// more KB above (1025 and 2048 give "2KB" and "3KB"), then MB and GB by
// plain division; 0 is unknownText.
DOSSOLA_EXPORT std::u16string SizeColumnText(std::uint64_t bytes, const std::u16string& unknownText);
// Kilobytes rounded up, as the upload messages count them.
DOSSOLA_EXPORT std::uint64_t KilobytesRoundedUp(std::uint64_t bytes);
// "R", "R/W", "R/D", "R/W/D" or unknownText from a permission word.
DOSSOLA_EXPORT std::u16string AttributeText(std::uint32_t permission, const std::u16string& unknownText);
// The handset list's sort order for a column: 0 the names as text, 1 the
// sizes (larger first gives 1; equal sizes are not told apart), 2 and 3 the
// attributes and modified texts upper-cased (the text, not the time).
// direction 1 keeps the order, -1 turns it, anything else makes all rows
// equal. Negative: a before b.
DOSSOLA_EXPORT int CompareListRows(std::u16string_view nameA, std::uint64_t sizeA, std::u16string_view textA,
    std::u16string_view nameB, std::uint64_t sizeB, std::u16string_view textB, int column, int direction);
// Local time "YYYY/MM/DD hh:mm:ss"; a time of -1 is unknownText.
DOSSOLA_EXPORT std::u16string DateText(std::int64_t seconds, const std::u16string& unknownText);

} // namespace dossola
