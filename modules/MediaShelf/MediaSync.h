// What the album and video views share of their synchronisation runs: the
// test that a phone item is on the PC already, and one folder's run with
// the lines it logs (started, then the summary or the abort). Host UI
// thread only.
#pragma once

#include "mediashelf_export.h"

#include "compat/win/WinTypes.h"
#include "modules/MediaShelf/TransferLogEntry.h"
#include "modules/MediaShelf/TransferRecords.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mediashelf {

// True when entry (the library's entry of the item) exists and file (the
// item's copy on the PC) is a file of exactly size bytes.
MEDIASHELF_EXPORT bool OnPcWithSize(const std::optional<std::filesystem::path>& entry,
    const std::optional<std::filesystem::path>& file, std::uint64_t size);

struct SyncTexts
{
    UINT started; // no argument
    UINT done; // added, modified, seconds
    UINT aborted; // added, modified, seconds
};

// How a folder's run ended: finished (whatever its items' fate), cancelled
// by the user, or cut by the phone's link going.
enum class SyncEnd { Done, Cancelled, LinkLost };

// One folder's part of a synchronisation into log: its start and the notes
// (information lines about the folder's items), then either the summary of
// nothing fetched (no jobs) or the jobs run by run, which answers how the
// transfer dialog ended; the replies count into added and modified, zeroed
// first. A run the link cut says so (a failure line): it was no user's
// cancel. Done without jobs.
MEDIASHELF_EXPORT SyncEnd RunFolderSync(TransferLog* log, const SyncTexts& texts,
    const std::vector<std::u16string>& notes, JobList& jobs, int& added, int& modified,
    const std::function<SyncEnd(JobList&)>& run);

} // namespace mediashelf
