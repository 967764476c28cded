#include "modules/MediaShelf/TransferLog.h"

#include "compat/ui/UiStrings.h"
#include "sdk/DateTimeHelpers.h"

#include <cstdio>

namespace mediashelf {

namespace {

std::u16string asciiText(const char* text)
{
    std::u16string out;
    for (; *text; ++text)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    return out;
}

} // namespace

void AddTransferLog(TransferLog* log, std::uint8_t level, const std::u16string& text)
{
    if (!log || text.empty())
        return;
    CTransferLogEntry entry;
    entry.level = level;
    entry.time = GetCurDateTime();
    entry.text = text;
    if (entry.text.size() > kMaxLogText)
        entry.text = entry.text.substr(0, kMaxLogText - 3) + u"...";
    log->push_back(std::move(entry));
}

std::u16string FormatByteSize(std::uint64_t n)
{
    constexpr std::uint64_t kKiB = 1024;
    char buffer[64];
    if (n < kKiB) {
        std::snprintf(buffer, sizeof buffer, "%llu ", static_cast<unsigned long long>(n));
        return asciiText(buffer) + compat::ui::loadString(2208);
    }
    UINT unit = 2209;
    double value = static_cast<double>(n) / kKiB;
    if (n >= kKiB * kKiB * kKiB) {
        unit = 2211;
        value = static_cast<double>(n) / (kKiB * kKiB * kKiB);
    } else if (n >= kKiB * kKiB) {
        unit = 2210;
        value = static_cast<double>(n) / (kKiB * kKiB);
    }
    std::snprintf(buffer, sizeof buffer, "%.2f ", value);
    return asciiText(buffer) + compat::ui::loadString(unit);
}

std::u16string FillText(std::u16string text, const std::u16string& value)
{
    return compat::ui::formatTexts(text, {value});
}

} // namespace mediashelf
