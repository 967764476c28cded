// The suite's log line layout and trace records, shared by CxLogMsg and
// CxTRACE: an optional prefix (month/day, year, time, milliseconds, thread id
// by bits 0x01-0x10) and " - ", continuation lines indented to the prefix's
// width, messages cut at 1048 units. Pure functions; any thread.
#pragma once

#include "basaltu_export.h"
#include "compat/win/HostClock.h"
#include "compat/win/WinTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace basalt {

constexpr DWORD kLogPrefixDate = 0x01;
constexpr DWORD kLogPrefixYear = 0x02;
constexpr DWORD kLogPrefixTime = 0x04;
constexpr DWORD kLogPrefixMilliseconds = 0x08;
constexpr DWORD kLogPrefixThread = 0x10;
constexpr std::size_t kLogMessageLimit = 1048;
constexpr std::size_t kTraceHeaderSize = 28;

// Messages of kLogMessageLimit units or more keep that many and get "...\n".
BASALTU_EXPORT std::u16string cutLogMessage(std::u16string message);

BASALTU_EXPORT std::u16string layOutLogLine(
    std::u16string_view message, DWORD prefixFlags, const compat::CalendarTime& time, DWORD threadId);

enum class TraceKind : std::uint32_t { Register = 0, Line = 1, EmptyCall = 2, LoggerClosed = 3, CloseWindow = 4 };

// A trace record (little-endian): kind, logger identity, 16 bytes (a line's
// SYSTEMTIME when a time bit is set; a register record's window option and
// prefix flags), the thread id at 24 (lines with bit 0x10), then for kinds
// 0-2 UTF-16LE text with its terminator.
BASALTU_EXPORT std::vector<std::uint8_t> traceRecord(TraceKind kind, std::uint32_t logger, DWORD prefixFlags,
    DWORD windowOption, const compat::CalendarTime* time, DWORD threadId, std::u16string_view text);

} // namespace basalt
