// The application records, sync tables and category lists live in the
// application store that any damage may reach: every text must decode to a
// result without a fault, and what decodes must encode and decode the same.
#include "modules/Wareshelf/store/AppRecords.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Two bytes a character, so any code unit can appear.
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));

    wareshelf::CAppRecord record;
    if (wareshelf::DecodeRecord(text, record)) {
        wareshelf::CAppRecord again;
        if (!wareshelf::DecodeRecord(wareshelf::EncodeRecord(record), again) || again.m_strLabel != record.m_strLabel
            || again.m_nVersionCode != record.m_nVersionCode || again.m_nIconSize != record.m_nIconSize)
            std::abort();
    }
    wareshelf::CSyncTable table;
    wareshelf::DecodeSyncTable(text, table);
    wareshelf::CSyncTable back;
    wareshelf::DecodeSyncTable(wareshelf::EncodeSyncTable(table), back);
    if (back.GetCount() != table.GetCount())
        std::abort();
    std::vector<std::u16string> names;
    if (wareshelf::DecodeNameList(text, names)) {
        std::vector<std::u16string> namesAgain;
        if (!wareshelf::DecodeNameList(wareshelf::EncodeNameList(names), namesAgain) || namesAgain != names)
            std::abort();
    }
    return 0;
}
