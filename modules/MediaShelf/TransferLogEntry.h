// One line of the log a quiet transfer writes instead of message boxes:
// plain values, so a module that only reads such a log needs no link to
// this library. Any thread.
#pragma once

#include <cstdint>
#include <list>
#include <string>

namespace mediashelf {

struct CTransferLogEntry
{
    std::uint8_t level = 1; // 0 information, 1 failure
    long time = 0; // the suite's local date-time number
    std::u16string text;
};

using TransferLog = std::list<CTransferLogEntry>;

// Texts longer than this are cut and end with "...".
inline constexpr std::size_t kMaxLogText = 1048;

} // namespace mediashelf
