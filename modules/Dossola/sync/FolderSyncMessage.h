// The message a synchronisation module sends the file manager's PC pane to
// keep folder pairs in step, and the records it passes: plain types, so the
// caller needs no link to the file manager. The caller owns every record
// and the log entries it receives; the request lives across the (sent)
// message. Host UI thread.
#pragma once

#include "compat/win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dossola {

// The codes are wParam values (WPARAM is a std::uintptr_t).
inline constexpr UINT WM_FOLDER_SYNC = 0x8076;
inline constexpr std::uintptr_t kFolderSyncAdd = 100;
inline constexpr std::uintptr_t kFolderSyncEdit = 101;
inline constexpr std::uintptr_t kFolderSyncDelete = 102;
inline constexpr std::uintptr_t kFolderSyncRun = 200;

// The file manager's document template: the first view of its document is
// the PC pane, the one that takes WM_FOLDER_SYNC.
inline constexpr int kFileManagerTemplate = 16;

inline constexpr int SYNC_MODE_PC_TO_HANDSET = 1;
inline constexpr int SYNC_MODE_HANDSET_TO_PC = 2;
inline constexpr int SYNC_MODE_BOTH = 3;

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
    std::uint32_t time = 0; // the suite's local date-time number
    std::u16string text;
};

struct FOLDERSYNC_REQUEST
{
    std::vector<std::unique_ptr<SYNC_LOG_ENTRY>> log;
    int cancelled = 0;
    std::vector<FOLDERSYNC_TASK*>* tasks = nullptr; // to run (200) or delete (102)
    FOLDERSYNC_TASK* task = nullptr; // to add (100) or edit (101)
};

} // namespace dossola
