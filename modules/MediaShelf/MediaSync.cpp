/*
 * Decides whether a phone item still has to be fetched to the PC, and wraps one folder's transfer
 * in its log lines. The file tests read the disk and change nothing; RunFolderSync leaves the
 * transfer itself to a callback and picks the closing line by the SyncEnd it returns.
 */
#include "modules/MediaShelf/MediaSync.h"

#include "compat/ui/UiStrings.h"
#include "compat/ui/UiTypes.h"
#include "mediashelf_ids.h"
#include "modules/MediaShelf/TransferLog.h"

#include <chrono>

namespace fs = std::filesystem;

namespace mediashelf {

bool OnPcWithSize(const std::optional<fs::path>& entry, const std::optional<fs::path>& file, std::uint64_t size)
{
    if (!entry || !file)
        return false;
    // With an error code the calls do not throw; a path that cannot be examined counts as not on
    // the PC.
    std::error_code ec;
    if (!fs::exists(*entry, ec) || !fs::is_regular_file(*file, ec))
        return false;
    const auto length = fs::file_size(*file, ec);
    // The error is tested first, because file_size returns the largest possible value when it
    // fails.
    return !ec && length == size;
}

bool PcNameTaken(const std::optional<fs::path>& file)
{
    std::error_code ec;
    if (!file)
        return false;
    // A link counts too, even one that points nowhere: it is not ours to
    // replace. A name that cannot be looked at counts as taken.
    const fs::file_status status = fs::symlink_status(*file, ec);
    return fs::exists(status) || (ec && status.type() != fs::file_type::not_found);
}

SyncItem SyncItemFate(const std::optional<fs::path>& entry, const std::optional<fs::path>& file, std::uint64_t size)
{
    // The size test must come first, since a complete copy also takes the name. For an item of
    // 5000 bytes with a library entry, a 5000-byte file is OnPc, a 4000-byte one is Kept, and no
    // file means Fetch.
    if (OnPcWithSize(entry, file, size))
        return SyncItem::OnPc;
    return PcNameTaken(file) ? SyncItem::Kept : SyncItem::Fetch;
}

std::u16string KeptLine(UINT text, const std::u16string& name)
{
    return compat::ui::loadString(text) + u" " + name;
}

SyncEnd TransferEnd(int answer, bool linkLost, bool stopped)
{
    // Tested before the answer, because a lost link also ends the dialog with IDCANCEL.
    if (linkLost)
        return SyncEnd::LinkLost;
    return answer == IDCANCEL && !stopped ? SyncEnd::Cancelled : SyncEnd::Done;
}

SyncEnd RunFolderSync(TransferLog* log, const SyncTexts& texts, const std::vector<std::u16string>& notes, JobList& jobs,
    int& added, int& modified, const std::function<SyncEnd(JobList&)>& run)
{
    AddTransferLog(log, 0, compat::ui::loadString(texts.started));
    for (const std::u16string& note : notes)
        AddTransferLog(log, 0, note);
    if (jobs.empty()) {
        AddTransferLog(log, 0, compat::ui::formatInts(compat::ui::loadString(texts.done), {0, 0, 0}));
        return SyncEnd::Done;
    }
    added = modified = 0;
    // A steady clock, so a change of the system time cannot distort the duration. Fractions are
    // cut: 2.9 seconds are logged as 2.
    const auto started = std::chrono::steady_clock::now();
    const SyncEnd end = run(jobs);
    const long long seconds
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    const UINT text = end == SyncEnd::Done ? texts.done
        : end == SyncEnd::Cancelled        ? texts.aborted
                                           : mediashelf::ids::kSyncLinkLost;
    // Reads the counters only after the run, which is when the replies have been counted into
    // them.
    AddTransferLog(log, end == SyncEnd::Done ? 0 : 1,
        compat::ui::formatInts(compat::ui::loadString(text), {added, modified, seconds}));
    return end;
}

} // namespace mediashelf
