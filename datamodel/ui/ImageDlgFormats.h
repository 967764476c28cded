// What the image dialogs need of the picture format table: its rows in table
// order, the GIF/TIF switch, loading a picture by folder and name, and
// matching a file name against a row's pattern list. Reads the table only;
// any thread may match names, loading runs where the caller runs.
#pragma once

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

std::vector<ImageFormatRow> imageFormatRows();
// The description of the all-formats row.
std::u16string allFormatsDescription();
bool gifTifEnabled();
// True when the name matches one of the ";"-separated patterns, ignoring case.
bool matchesFilter(std::u16string_view filter, std::u16string_view fileName);
// The format code a file's extension gives (20 when none matches).
std::int32_t formatOfName(std::u16string_view fileName, std::u16string* formatName = nullptr);
// A new picture (the caller deletes it) or null; format gets the row name.
CPixmill* loadImageData(const std::u16string& folder, const std::u16string& name, std::u16string& format);
// A picture of a format the dialogs must not show while GIF/TIF are off.
bool hiddenFormat(std::u16string_view format);

} // namespace sundrix::ui
