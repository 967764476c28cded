// The checks a download makes of the folder it saves into, and how a save
// problem is told: in a synchronization's log, else in a box. Host UI thread.
#pragma once

#include "mediashelf_export.h"

#include "compat/win/WinTypes.h"
#include "modules/MediaShelf/TransferLog.h"

#include <filesystem>

namespace mediashelf {

// The text of id at level 1 in the synchronization's log, else in an error
// box with the module's hint.
MEDIASHELF_EXPORT void ReportSaveProblem(TransferLog* syncLog, UINT id, UINT hint);

// The save folder's drive (here the path's root) must be there, and the
// folder itself: a missing one is made when the user agrees, never during a
// synchronization. False fails the save, after telling why.
MEDIASHELF_EXPORT bool CheckSaveFolder(const std::filesystem::path& folder, TransferLog* syncLog, UINT hint);

} // namespace mediashelf
