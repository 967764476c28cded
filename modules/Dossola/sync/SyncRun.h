// A folder-sync run (WM_FOLDER_SYNC 200): every enabled task is planned in
// turn behind the step window, the plan becomes file-manager requests, and
// the transfer-list window sends them; the caller's log gets a start line,
// the failures and a summary. One run at a time. Host UI thread.
#pragma once

#include "dossola_export.h"

#include "modules/Dossola/sync/FolderSyncRequest.h"
#include "modules/Dossola/sync/SyncPlan.h"

#include <functional>
#include <string>
#include <vector>

class CWnd;

namespace dossola {

// Plans one task into actions: missing folders are made on either side,
// the phone tree is read, the PC tree walked, and for the both-ways mode the
// pair's history is used and stamped. False when the task cannot be planned
// (a folder that cannot be found or made, a listing that failed, No to the
// clearing question); log gets the reasons worth telling.
DOSSOLA_EXPORT bool SyncFolderPair(const std::u16string& pc, const std::u16string& hs, int mode,
    std::vector<CSyncAction>& actions, const std::function<void(const std::u16string&)>& log);

// Runs every task of request->tasks over parent. transfersVisible false
// keeps the transfer-list window out of sight (its work is the same).
DOSSOLA_EXPORT void RunFolderSync(CWnd* parent, FOLDERSYNC_REQUEST* request, bool transfersVisible = true);

} // namespace dossola
