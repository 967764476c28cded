/*
 * Turns file facts into display text and finds an unused file name. A file's time goes through
 * fileModifiedTime into a packed number that modifiedText turns into words, with 0 as the shared
 * mark for an unknown time. The functions keep no state, and failures come back as "Unknown" or 0
 * where a size or time is missing.
 */
#include "datamodel/ui/ReplaceConfirmText.h"

#include "compat/win/TextCodec.h"
#include "sdk/DateTimeHelpers.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace fs = std::filesystem;

namespace sundrix::ui {

namespace {

constexpr long long kKilobyte = 1024;
constexpr long long kMegabyte = 1024 * 1024;
// Far beyond any real folder; ends the search if the file system misleads.
constexpr int kMaxNumber = 100000;

std::u16string ascii(const char* text)
{
    return compat::utf8ToUtf16(text);
}

} // namespace

std::u16string sizeText(long long bytes)
{
    char text[64];
    // The largest unit is tested first. 1536 bytes gives 1.5 KB, while 1,048,575 bytes is still
    // below the next limit and rounds to 1024.0 KB.
    if (bytes <= 0)
        std::snprintf(text, sizeof text, "%s %s", "Size:", "Unknown");
    else if (bytes >= kMegabyte)
        std::snprintf(text, sizeof text, "%s %5.1f MB", "Size:", static_cast<double>(bytes) / kMegabyte);
    else if (bytes >= kKilobyte)
        std::snprintf(text, sizeof text, "%s %5.1f KB", "Size:", static_cast<double>(bytes) / kKilobyte);
    else
        std::snprintf(text, sizeof text, "%s %-3d %s", "Size:", static_cast<int>(bytes), "Bytes");
    return ascii(text);
}

std::u16string modifiedText(LONG dateTime)
{
    char16_t buffer[kDateTimeTextSize] = {};
    if (dateTime == 0 || !LongToDateTime(dateTime, buffer))
        return u"Modified: Unknown";
    return u"Modified: " + std::u16string(buffer);
}

LONG fileModifiedTime(const fs::path& file)
{
    std::error_code error;
    const auto written = fs::last_write_time(file, error);
    if (error)
        return 0;
    // The file clock's epoch need not be that of time_t, so the time is converted to the system
    // clock before its seconds are counted.
    const auto seconds
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(written).time_since_epoch());
    const std::time_t when = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    if (!::localtime_r(&when, &local))
        return 0;
    // tm counts months from 0 and years from 1900, hence the two corrections.
    const LONG value = DateTimeToLong(
        local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return value == -1 ? 0 : value;
}

std::u16string fittedNameText(
    const std::u16string& name, int room, const std::function<int(const std::u16string&)>& measure)
{
    if (measure(name) <= room)
        return u"' " + name + u" '";
    // Grows the tail from the end of the name until one more character would be too wide. Only the
    // tail is measured, not the quotes or dots. If not even the last character fits, the result is
    // "' ... '".
    std::size_t start = name.size();
    while (start > 0) {
        std::size_t next = start - 1;
        // Never split a surrogate pair.
        if (next > 0 && name[next] >= 0xDC00 && name[next] <= 0xDFFF)
            --next;
        if (measure(name.substr(next)) > room)
            break;
        start = next;
    }
    return u"' ..." + name.substr(start) + u" '";
}

fs::path freeNumberedName(const fs::path& folder, const fs::path& fileName)
{
    const std::string stem = fileName.stem().string();
    const std::string extension = fileName.extension().string();
    fs::path candidate;
    for (int n = 1; n <= kMaxNumber; ++n) {
        // The number goes before the last extension only: "a.b.txt" becomes "a.b(1).txt".
        candidate = folder / (stem + "(" + std::to_string(n) + ")" + extension);
        std::error_code error;
        // symlink_status does not follow links, so a link whose target is gone still counts as a
        // taken name.
        if (!fs::exists(fs::symlink_status(candidate, error)))
            break;
    }
    return candidate;
}

} // namespace sundrix::ui
