// The file manager's side of WM_FOLDER_SYNC: the task operations (add,
// edit, delete) behind the message whose records FolderSyncMessage.h holds.
// Host UI thread.
#pragma once

#include "dossola_export.h"

#include "compat/ui/UiTypes.h"
#include "modules/Dossola/sync/FolderSyncMessage.h"

#include <string>

class CWnd;

namespace dossola {

// Adds, edits or deletes a task's pair (100, 101, 102); the add and edit go
// through the settings dialog over parent. treeRoot: the PC tree's root
// ("" for the user's world). Other codes are left alone.
DOSSOLA_EXPORT void HandleFolderSyncTask(
    CWnd* parent, WPARAM code, FOLDERSYNC_REQUEST* request, const std::u16string& treeRoot = {});

} // namespace dossola
