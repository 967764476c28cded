// The texts the handset folder tree shows beside its folders: the rich tip
// of a folder (which types may go there and how large, with the storage's
// space), the space texts, byte counts with their unit. Text that comes
// from the phone is escaped before it goes into the tip's markup.
#pragma once

#include "dossola_export.h"

#include "compat/commonry/CommonryRecords.h"
#include "modules/Dossola/handset/HandsetObjects.h"

#include <string>
#include <vector>

namespace dossola {

// "<", ">" and "&" as entities, so a name cannot add markup of its own.
DOSSOLA_EXPORT std::u16string EscapeTipText(std::u16string_view text);
// value = count / 1024 as KB, again above 1024 as MB, then GB; a negative
// count leaves both untouched (false).
DOSSOLA_EXPORT bool FormatByteCount(std::int64_t count, std::u16string& unit, double& value);
// The storage level's total and free space texts (empty when unknown).
DOSSOLA_EXPORT void StorageSpaceTexts(std::u16string& total, std::u16string& free, const CHandSetFolder* folder);

struct FolderTipInput
{
    bool ready = false;
    const CHandSetFolder* folder = nullptr; // null: the root item
    std::u16string itemText;
    std::u16string phoneName;
    std::u16string model;
    std::vector<FMGR_FILETYPE_CAP> fileTypes;
    std::uint32_t maxFileSize = 0;
};
DOSSOLA_EXPORT std::u16string FolderTipText(const FolderTipInput& input);

} // namespace dossola
