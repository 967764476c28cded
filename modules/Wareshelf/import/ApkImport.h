// One APK file into the PC library: its package read, the file copied into
// the package's folder (through a temporary file in that folder, renamed
// into place), then its record stored. A file that cannot be read, a package
// name outside Android's grammar or a failed copy stores nothing. No window:
// the view asks and reports.
#pragma once

#include "wareshelf_export.h"

#include "modules/Wareshelf/store/CAppRecordStore.h"

#include <filesystem>
#include <functional>
#include <string>

namespace wareshelf {

enum class ImportResult {
    Imported,
    Unreadable, // not an APK, or a package name that is no package
    Declined, // the record exists and the user kept it
    CopyFailed,
    StoreFailed,
};

struct ImportOutcome
{
    ImportResult result = ImportResult::Unreadable;
    CAppRecord record;
    bool replaced = false;
};

// Asked when the package has a record already: stored, new; true replaces.
using ReplaceQuestion = std::function<bool(const CAppRecord& stored, const CAppRecord& incoming)>;

WARESHELF_EXPORT ImportOutcome ImportApkFile(
    CAppRecordStore& store, const std::filesystem::path& source, const ReplaceQuestion& askReplace);
// A source file's name in the package folder: the characters a file name
// of the phone's desktop cannot hold, control characters among them,
// become '_'.
WARESHELF_EXPORT std::u16string LibraryFileName(std::u16string name);
// Copies source to target through a temporary file beside target; target is
// replaced only by a whole copy.
WARESHELF_EXPORT bool CopyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace wareshelf
