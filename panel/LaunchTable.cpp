/*
 * Checks programs and enters them in the panel's slots. A named program must exist in the program
 * folder and carry the same version text as the panel itself, or add returns null.
 */
#include "panel/LaunchTable.h"

#include "sdk/ResourceInfo.h"

#include <cstdio>
#include <system_error>

namespace panel {

std::u16string FileVersionText(const std::filesystem::path& file, bool ownFile)
{
    int a = 0, b = 0, c = 0, d = 0;
    const std::u16string path = file.u16string();
    if (!GetVersionFromResource(VERTYPE_FILE, ownFile ? nullptr : path.c_str(), &a, &b, &c, &d) && ownFile)
        d = 1;
    char text[48];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d.%02d", a, b, c, d);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

LaunchTable::LaunchTable(std::filesystem::path programFolder)
    : m_folder(std::move(programFolder))
{ }

LaunchEntry* LaunchTable::add(
    int index, const std::u16string& fileName, const std::u16string& arguments, UINT titleId, int releasePort)
{
    if (index < 0 || index >= kSlots)
        return nullptr;
    LaunchEntry& entry = slot(index);
    // Cleared before the checks, so a refused program leaves a slot with neither process nor path.
    entry.process.reset();
    entry.mainWnd = nullptr;
    entry.path.clear();
    // An empty name skips the file checks and is entered with an empty path.
    if (!fileName.empty()) {
        const std::filesystem::path path = m_folder / std::filesystem::path(fileName);
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            return nullptr;
        if (FileVersionText(path, false) != FileVersionText({}, true))
            return nullptr;
        entry.path = path;
    }
    entry.fileName = fileName;
    // Only the stored name is upper-cased, ASCII letters alone; path keeps its case for file
    // systems that tell case apart.
    for (char16_t& c : entry.fileName) {
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    }
    entry.arguments = arguments;
    entry.titleId = titleId;
    entry.releasePort = releasePort;
    return &entry;
}

} // namespace panel
