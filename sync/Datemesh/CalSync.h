// One calendar synchronisation run: the settings of the current phone
// model, the folders and the mapping file, and the progress messages to the
// caller's window. UI thread; one run at a time per process.
#pragma once

#include "compat/win/WinMessages.h"
#include "compat/win/WinTypes.h"
#include "sdk/ModuleMessages.h"
#include "sync/Datemesh/CalSettings.h"

#include <filesystem>
#include <string>

namespace datemesh {

// WM_SYNC_PROGRESS stages to the caller's window: the low byte the stage,
// bits 8-15 a percentage, lParam a window.
using modmsg::WM_SYNC_PROGRESS;
enum SyncStage {
    kStageReady = modmsg::kCalSyncDialogOpen,
    kStageDownload = modmsg::kCalSyncDownload,
    kStageUpdate = modmsg::kCalSyncUpdate,
    kStageDone = modmsg::kCalSyncDone,
    kStageCancelled = modmsg::kCalSyncCancelled,
};

struct CalSyncRun
{
    std::u16string model;
    std::u16string phoneId;
    CalSyncSettings settings;
    HWND notifyWindow = nullptr;
    std::filesystem::path syncFolder;
    std::filesystem::path calendarFolder;
    std::filesystem::path mappingPath;
    // The phone takes its calendar whole: every event deleted and
    // rewritten, nothing paired (the capability's flag 0x100).
    bool replaceOnly = false;
    std::string problem; // why the run cannot start; empty when it can
};

// Steps before the dialog: the settings, the folders (the sync folder made
// when missing) and the mapping file's path.
CalSyncRun PrepareCalSync(HWND notifyWindow);

// Posts a stage when the window is still there.
void PostProgress(HWND notifyWindow, int stage, int percent, HWND from);

// The whole run: prepared, then the sync dialog until it closes.
void RunCalSync(HWND notifyWindow);

} // namespace datemesh
