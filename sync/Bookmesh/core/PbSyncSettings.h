// The phone-book synchronisation's settings (the "[PimSync]" and "[PbSync]"
// sections under the model's settings key), the names of its mapping file
// and picture folders, and the progress stages it posts to its caller.
// Pure functions and reads of the settings store; any thread.
#pragma once

#include "sdk/ModuleMessages.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bookmesh {

// WM_SYNC_PROGRESS: wParam (percent << 8) | stage; the caller sends stage 5
// back to cancel.
inline constexpr unsigned kSyncProgressMessage = modmsg::WM_SYNC_PROGRESS;
enum Stage : unsigned {
    kStageDialog = modmsg::kSyncDialogOpen,
    kStageDownload = modmsg::kSyncDownload,
    kStageUpdate = modmsg::kSyncUpdate,
    kStageDone = modmsg::kSyncDone,
    kStageCancelled = modmsg::kSyncCancelled,
};
constexpr std::uintptr_t ProgressParam(unsigned percent, unsigned stage)
{
    return ((percent & 0xFF) << 8) | stage;
}

enum ConflictRule { kConflictAsk = 0, kConflictPcWins = 1, kConflictPhoneWins = 2 };
// The display mode word that keeps the dialog visible in a quick run.
inline constexpr std::uint32_t kDisplayKeepsSyncVisible = 0x20000;

struct PbSyncSettings
{
    int conflictRule = kConflictAsk;
    std::uint32_t displayMode = 0;
    std::u16string folder;
    int syncTarget = 0;
    bool quickSync = false;
    bool addNew = true;
    bool doDelete = false;
    std::u16string account;

    bool outlook() const { return syncTarget == 1; }
};

// "Software\Veltrax\Verdigo\GUI\V2P1\<model>".
std::u16string SettingsKey(std::u16string_view model);
// A ConflictOption above 0xFFFF carries the display mode in its high word.
void SplitConflictOption(std::uint32_t value, int& rule, std::uint32_t& displayMode);
PbSyncSettings ReadPbSyncSettings(std::u16string_view model);

// 0 for target 0 (and any target but 1); for target 1 the FCS of the
// folder's UTF-16LE bytes (0x0000 for an empty folder: the FCS of nothing).
std::uint16_t FolderChecksum(int target, std::u16string_view folder);
// "<sync folder>/V95OL-<model>-<imei>-<FCS>.pb" for target 1, "V95OLE-..."
// otherwise. Nothing when model or IMEI would not stay a plain file name.
std::optional<std::filesystem::path> MappingFilePath(const std::filesystem::path& syncFolder, std::u16string_view model,
    std::u16string_view imei, int target, std::u16string_view folder);

// <data folder>/Sync: the pictures the PC store hands over.
std::filesystem::path SyncFolder();
// <data folder>/PbSync/Thumb: the thumbnails sent to the phone.
std::filesystem::path ThumbFolder();
// Makes folder and its parents; true when it is a folder at the end.
bool CreateDirectoryPath(const std::filesystem::path& folder);

} // namespace bookmesh
