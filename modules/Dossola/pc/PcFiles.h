// The PC list's rows apart from the window: one folder's files with their
// size and time texts, and the order the header's columns sort them in.
// Pure functions; any thread.
#pragma once

#include "dossola_export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dossola {

struct CPCFile
{
    std::u16string name;
    std::uint32_t size = 0; // as the listing reports it, cut to 32 bits
    std::u16string typeText;
    std::u16string modifiedText;
    bool cut = false; // cut to the clipboard, not yet pasted
};

// The files of folder: no sub-folders, no hidden entries (a leading "."),
// in the order the folder gives them. Empty when it cannot be read.
DOSSOLA_EXPORT std::vector<CPCFile> ListPcFiles(const std::u16string& folder);
// "1023Bytes", "1KB" for exactly 1024, one KB more above it, then MB and GB.
DOSSOLA_EXPORT std::u16string PcSizeText(std::uint32_t bytes);
// Local "YYYY/MM/DD hh:mm:ss"; empty for a time at or before 1970.
DOSSOLA_EXPORT std::u16string PcModifiedText(std::int64_t seconds);
// The type column: the extension upper-cased and " File", or "File".
DOSSOLA_EXPORT std::u16string PcTypeText(const std::u16string& name);
// Header sort: column 0 name (case counts), 1 size (never equal), 2 type, 3
// modified (both without case); direction 1 ascending, -1 descending, any
// other value keeps the rows as they are.
DOSSOLA_EXPORT int ComparePcFiles(const CPCFile& a, const CPCFile& b, int column, int direction);

} // namespace dossola
