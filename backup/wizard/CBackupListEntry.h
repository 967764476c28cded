// One backup file listed on the restore select page: its information
// record, its full path and whether its row is the selected one. The page
// owns the entries (BackupEntries); the backup-file list only reads them.
#pragma once

#include "backup/format/BackupFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace safekeep {

struct CBackupListEntry
{
    BackupInfo info;
    std::u16string path;
    std::uint32_t selected = 0;

    // The information record's time as a time_t; -1 when it holds none.
    std::int64_t time() const { return info.time == 0xFFFFFFFFu ? -1 : std::int64_t(info.time); }
};

using BackupEntries = std::vector<std::unique_ptr<CBackupListEntry>>;

} // namespace safekeep
