// What the image dialogs need of the picture format table: its rows in table
// order, the GIF/TIF switch, loading a picture by folder and name, and
// matching a file name against a row's pattern list. Reads the table only;
// any thread may match names, loading runs where the caller runs.
#pragma once

#include "sundrixui_export.h"

#include "compat/pixmill/CPixmill.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sundrix::ui {

struct ImageFormatRow
{
    std::u16string format; // "JPG", "*.*" for all formats
    std::u16string filter; // "*.jpg;*.jpeg"
    std::u16string description; // empty when the format is switched off
    std::int32_t code = CXIMAGE_FORMAT_ALL;
};

SUNDRIXUI_EXPORT std::vector<ImageFormatRow> imageFormatRows();
// The description of the all-formats row.
SUNDRIXUI_EXPORT std::u16string allFormatsDescription();
SUNDRIXUI_EXPORT bool gifTifEnabled();
// True when the name matches one of the ";"-separated patterns, ignoring case.
SUNDRIXUI_EXPORT bool matchesFilter(std::u16string_view filter, std::u16string_view fileName);
// The format code a file's extension gives (20 when none matches).
SUNDRIXUI_EXPORT std::int32_t formatOfName(std::u16string_view fileName, std::u16string* formatName = nullptr);
// A new picture (the caller deletes it) or null; format gets the row name.
SUNDRIXUI_EXPORT CPixmill* loadImageData(
    const std::u16string& folder, const std::u16string& name, std::u16string& format);
// A picture of a format the dialogs must not show while GIF/TIF are off.
SUNDRIXUI_EXPORT bool hiddenFormat(std::u16string_view format);

} // namespace sundrix::ui
