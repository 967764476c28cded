// Calendar mapping files are read after crashes, full disks and other
// writers: any bytes must load without a fault, whole records only, one
// entry per handle, and the table must save and load again to itself.
#include "sync/Datemesh/CalMapTable.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CCalMapTable table;
    table.LoadBytes(data, size);
    if (table.Count() > size / CAL_SYNC_PAIR::kRecordSize)
        std::abort();
    std::vector<std::uint8_t> bytes(table.Count() * CAL_SYNC_PAIR::kRecordSize);
    std::size_t at = 0;
    for (const auto& [handle, pair] : table.Entries()) {
        if (pair.hHandle != handle || pair.EntryID().size() >= CAL_SYNC_PAIR::kEntryIdUnits)
            std::abort();
        pair.Encode(bytes.data() + at);
        at += CAL_SYNC_PAIR::kRecordSize;
    }
    CCalMapTable again;
    again.LoadBytes(bytes.data(), bytes.size());
    if (again.Count() != table.Count())
        std::abort();
    auto it = again.Entries().begin();
    for (const auto& [handle, pair] : table.Entries()) {
        const CAL_SYNC_PAIR& other = it->second;
        if (other.hHandle != handle || other.EntryID() != pair.EntryID() || other.dwItemChecksum != pair.dwItemChecksum
            || std::memcmp(&other.dtOccurrenceKey, &pair.dtOccurrenceKey, sizeof(double)) != 0
            || other.dwEventChecksum != pair.dwEventChecksum || other.bOccurrence != pair.bOccurrence)
            std::abort();
        ++it;
    }
    return 0;
}
