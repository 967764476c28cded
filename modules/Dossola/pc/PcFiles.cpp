/*
 * Builds the rows of the PC list and orders them. ListPcFiles reads a folder once and stores the
 * type and time as finished text in each row, so drawing and sorting need no further disk access.
 * ComparePcFiles sorts those two columns by that stored text, which ties the sort order to the
 * text formats.
 */
#include "modules/Dossola/pc/PcFiles.h"

#include "modules/Dossola/handset/FileTypes.h"

#include <QString>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace dossola {

namespace fs = std::filesystem;

namespace {

// Compares the upper-cased texts by code unit, not by the rules of a language, and gives -1, 0 or
// 1.
int pcCompareUpper(const std::u16string& a, const std::u16string& b)
{
    const QString left = QString::fromStdU16String(a).toUpper(), right = QString::fromStdU16String(b).toUpper();
    return left < right ? -1 : (right < left ? 1 : 0);
}

// The entry's own time: no second look-up of the path through the suite's
// path mapping for each row.
std::int64_t pcWriteSeconds(const fs::directory_entry& entry)
{
    std::error_code error;
    const fs::file_time_type written = entry.last_write_time(error);
    // 0 stands for an unreadable time; PcModifiedText turns it into an empty text.
    if (error)
        return 0;
    // The file clock's epoch is not that of 1970, so the time is converted to the system clock
    // before the seconds are counted.
    const auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

} // namespace

std::vector<CPCFile> ListPcFiles(const std::u16string& folder)
{
    std::vector<CPCFile> files;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(folder), error), end; !error && it != end; it.increment(error)) {
        const std::u16string name = it->path().filename().u16string();
        if (name.empty() || name[0] == u'.')
            continue;
        std::error_code kind;
        // Both tests follow links: a link to a file is listed with the size and time of its
        // target, while broken links, sockets and devices are left out.
        if (it->is_directory(kind) || !it->is_regular_file(kind))
            continue;
        CPCFile file;
        file.name = name;
        file.size = std::uint32_t(it->file_size(kind));
        file.typeText = PcTypeText(name);
        file.modifiedText = PcModifiedText(pcWriteSeconds(*it));
        files.push_back(std::move(file));
    }
    return files;
}

std::u16string PcSizeText(std::uint32_t bytes)
{
    return SizeColumnText(bytes, u"0Bytes");
}

std::u16string PcModifiedText(std::int64_t seconds)
{
    return seconds > 0 ? DateText(seconds, u"") : std::u16string();
}

std::u16string PcTypeText(const std::u16string& name)
{
    const std::size_t dot = name.rfind(u'.');
    // A dot at the start or the end makes no extension: ".profile" and "notes." give "File", while
    // "a.tar.gz" gives "GZ File".
    if (dot == std::u16string::npos || dot == 0 || dot + 1 == name.size())
        return u"File";
    return QString::fromStdU16String(name.substr(dot + 1)).toUpper().toStdU16String() + u" File";
}

int ComparePcFiles(const CPCFile& a, const CPCFile& b, int column, int direction)
{
    int result = 0;
    switch (column) {
    case 0:
        // Compared by code unit, so "Zoo" sorts before "apple".
        result = a.name < b.name ? -1 : (b.name < a.name ? 1 : 0);
        break;
    case 1:
        result = b.size < a.size ? 1 : -1;
        break;
    case 2:
        result = pcCompareUpper(a.typeText, b.typeText);
        break;
    case 3:
        // The text runs from year to second with fixed widths, so text order is time order; rows
        // without a time come first when ascending.
        result = pcCompareUpper(a.modifiedText, b.modifiedText);
        break;
    default:
        break;
    }
    if (direction == 1)
        return result;
    return direction == -1 ? -result : 0;
}

} // namespace dossola
