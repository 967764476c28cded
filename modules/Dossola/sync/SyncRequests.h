// Planned sync actions as file-manager requests, and what a successful reply
// records in the pair it belongs to. The run's summary counts only the
// requests that succeeded. UI thread.
#pragma once

#include "dossola_export.h"

#include "modules/Dossola/handset/FmgrRequests.h"
#include "modules/Dossola/sync/SyncPlan.h"

#include <memory>
#include <string>
#include <vector>

namespace dossola {

inline constexpr int kFmgrRemovePcFile = 17;

// One request for one action; the task's PC folder and phone display path
// ride in the destination's sGenre and sProvider so the reply finds its pair.
DOSSOLA_EXPORT std::unique_ptr<CFmgrCmdBlk> MakeSyncRequest(
    const CSyncAction& action, const std::u16string& taskPc, const std::u16string& taskHs);

// Records a request the engine carried out in the pair of its task (none in
// the one-way modes) and stamps that pair alone. False when nothing was
// recorded.
DOSSOLA_EXPORT bool RecordSyncReply(const CFmgrCmdBlk& reply);

struct SyncCounts
{
    int added = 0;
    int modified = 0;
    bool operator==(const SyncCounts&) const = default;
};

// Added and Modified over the actions whose requests succeeded.
DOSSOLA_EXPORT SyncCounts CountSyncResults(const std::vector<CSyncAction>& actions, const std::vector<bool>& succeeded);

// The run's last log line: "Folder synchronized - ..." or, cancelled,
// "User aborted synchronization - ...", with the seconds rounded.
DOSSOLA_EXPORT std::u16string SyncSummaryText(bool cancelled, const SyncCounts& counts, std::int64_t milliseconds);

} // namespace dossola
