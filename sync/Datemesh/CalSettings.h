// The calendar sync's settings of the current phone model, the folders it
// uses and the mapping file's path. The settings are read afresh for every
// run; nothing else survives between runs but the settings and the file.
#pragma once

#include "compat/win/WinTypes.h"

#include <filesystem>
#include <string>

namespace datemesh {

struct CalSyncSettings
{
    int conflictOption = 0; // 0 ask, 1 the PC side wins, 2 the phone wins
    DWORD progressFlags = 0; // non-zero: the updating dialog stays visible when the sync dialog is minimised
    std::u16string folder; // [CalSync] Folder; empty: the default calendar folder
    int beginInterval = 0;
    int endInterval = 1;
    int hiPriority = 0;
    int quickSync = 0;
};

// "Software\Veltrax\Verdigo\GUI\V2P1\<model>".
std::u16string CalSettingsKey(const std::u16string& model);
// Missing values take their defaults.
CalSyncSettings ReadCalSyncSettings(const std::u16string& model);
// The split of the ConflictOption value: above 0xFFFF its low 4 bits are the
// option and its high 16 bits the progress flags.
void SplitConflictOption(int value, int& option, DWORD& flags);

// <data>/Sync: where the mapping files are.
std::filesystem::path SyncFolder();
// The calendar folder the sync uses: the setting's, else <data>/Calendar.
std::filesystem::path CalendarFolder(const std::u16string& folderSetting);
// "OL-<model>-<phone id>-<FCS of the folder text, 4 upper-case hex digits>.cal.calendar"
// in the sync folder. Model and phone id that are no plain names give no path.
std::filesystem::path MappingFilePath(const std::filesystem::path& syncFolder, const std::u16string& model,
    const std::u16string& phoneId, const std::u16string& folderSetting);

} // namespace datemesh
