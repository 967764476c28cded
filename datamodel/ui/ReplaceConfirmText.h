// The texts and names the replace-confirm dialog shows and proposes: size
// and modification texts, the file name fitted to its static, and the first
// free numbered name in a folder. Plain functions; any thread.
#pragma once

#include "sundrixui_export.h"

#include "compat/win/WinTypes.h"

#include <filesystem>
#include <functional>
#include <string>

namespace sundrix::ui {

// "Size: Unknown" for 0 or less, else "Size: %-3d Bytes", "Size: %5.1f KB"
// from 1024 bytes, "Size: %5.1f MB" from 1,048,576 bytes.
SUNDRIXUI_EXPORT std::u16string sizeText(long long bytes);

// "Modified: Unknown" for 0 (or a value that is no date), else "Modified: "
// and the base library's date-time text.
SUNDRIXUI_EXPORT std::u16string modifiedText(LONG dateTime);

// The file's last modification as a local date-time number; 0 when it cannot
// be read.
SUNDRIXUI_EXPORT LONG fileModifiedTime(const std::filesystem::path& file);

// "' name '" when the name fits in room pixels, else "' ...tail '" with the
// longest ending of the name that fits.
SUNDRIXUI_EXPORT std::u16string fittedNameText(
    const std::u16string& name, int room, const std::function<int(const std::u16string&)>& measure);

// folder / "<stem>(n)<extension>" for the first n from 1 that names no file.
SUNDRIXUI_EXPORT std::filesystem::path freeNumberedName(
    const std::filesystem::path& folder, const std::filesystem::path& fileName);

} // namespace sundrix::ui
