/*
 * Builds the entries of a transfer log, stamped with the current time as they are added, and fills
 * resource texts.
 */
#include "modules/MediaShelf/TransferLog.h"

#include "compat/ui/UiStrings.h"
#include "sdk/DateTimeHelpers.h"

namespace mediashelf {

void AddTransferLog(TransferLog* log, std::uint8_t level, const std::u16string& text)
{
    if (!log || text.empty())
        return;
    CTransferLogEntry entry;
    entry.level = level;
    entry.time = GetCurDateTime();
    entry.text = text;
    // The three dots count towards the limit: 1045 characters are kept, which makes 1048 in all.
    if (entry.text.size() > kMaxLogText)
        entry.text = entry.text.substr(0, kMaxLogText - 3) + u"...";
    log->push_back(std::move(entry));
}

std::u16string FillText(std::u16string text, const std::u16string& value)
{
    return compat::ui::formatTexts(text, {value});
}

} // namespace mediashelf
