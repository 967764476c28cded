// What the synchronisation module hands the file manager with
// WM_FOLDER_SYNC: its tasks (PC folder, phone folder, mode) and a log the
// file manager appends to. The caller owns all of it; the request lives
// across the (sent) message. Host UI thread.
#pragma once

#include "dossola_export.h"

#include "compat/ui/UiTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CWnd;

namespace dossola {

inline constexpr UINT WM_FOLDER_SYNC = 0x8076;
inline constexpr WPARAM kFolderSyncAdd = 100;
inline constexpr WPARAM kFolderSyncEdit = 101;
inline constexpr WPARAM kFolderSyncDelete = 102;
inline constexpr WPARAM kFolderSyncRun = 200;

struct FOLDERSYNC_TASK
{
    std::u16string name; // the caller's own
    int mode = 0; // 0 none (an add was cancelled), 1..3 as SYNC_MODE_*
    std::u16string pcFolder;
    std::u16string hsFolder; // display path "Phone\Music\"
    std::uint8_t enabled = 1;
};

struct SYNC_LOG_ENTRY
{
    std::uint8_t flag = 0; // 0 information, 1 failure or abort
    std::uint32_t time = 0;
    std::u16string text;
};

struct FOLDERSYNC_REQUEST
{
    std::vector<std::unique_ptr<SYNC_LOG_ENTRY>> log;
    int cancelled = 0;
    std::vector<FOLDERSYNC_TASK*>* tasks = nullptr; // to run (200) or delete (102)
    FOLDERSYNC_TASK* task = nullptr; // to add (100) or edit (101)
};

// Adds, edits or deletes a task's pair (100, 101, 102); the add and edit go
// through the settings dialog over parent. treeRoot: the PC tree's root
// ("" for the user's world). Other codes are left alone.
DOSSOLA_EXPORT void HandleFolderSyncTask(
    CWnd* parent, WPARAM code, FOLDERSYNC_REQUEST* request, const std::u16string& treeRoot = {});

} // namespace dossola
