/*
 * Refuses a save by answering false, after telling the reason in the synchronization log when the
 * caller passes one and on screen when not. The checks run from the outside in: first the path's
 * root, then the folder, then whether the thing found is a folder at all. Nothing is asked or
 * created while a log is present.
 */
#include "modules/MediaShelf/SaveFolder.h"

#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"
#include "mediashelf_ids.h"
#include "modules/MediaShelf/store/SafeNames.h"

namespace fs = std::filesystem;

namespace mediashelf {

void ReportSaveProblem(TransferLog* syncLog, UINT id, UINT hint)
{
    if (syncLog)
        AddTransferLog(syncLog, 1, compat::ui::loadString(id));
    else
        ShowMessageWithHint(compat::ui::loadString(id).c_str(), MB_OK | MB_ICONERROR, hint, 0, nullptr);
}

bool CheckSaveFolder(const fs::path& folder, TransferLog* syncLog, UINT hint)
{
    std::error_code ec;
    // A relative path fails before the disk is asked. The error_code overloads turn a file system
    // error into a plain answer, so nothing is thrown here.
    if (!folder.is_absolute() || !fs::is_directory(folder.root_path(), ec)) {
        const std::u16string drive = FromPath(folder.root_name());
        const std::u16string text
            = FillText(compat::ui::loadString(mediashelf::ids::kDriveMissing), drive.empty() ? u" " : drive);
        if (syncLog)
            AddTransferLog(syncLog, 1, text);
        else
            ShowMessageWithHint(text.c_str(), MB_OK | MB_ICONERROR, hint, 0, nullptr);
        return false;
    }
    const fs::file_status status = fs::status(folder, ec);
    // A status query that failed also counts as not existing, so it takes the same way as a
    // missing folder.
    if (!fs::exists(status)) {
        if (syncLog) {
            AddTransferLog(syncLog, 0, compat::ui::loadString(mediashelf::ids::kFolderMissing));
            return false;
        }
        if (AfxMessageBox(compat::ui::loadString(mediashelf::ids::kFolderMissing), MB_OKCANCEL | MB_ICONQUESTION)
            != IDOK)
            return false;
        fs::create_directories(folder, ec);
        // The folder is looked up again because create_directories reports nothing that is read
        // here; this lookup alone decides.
        if (!fs::is_directory(folder, ec)) {
            AfxMessageBox(compat::ui::loadString(mediashelf::ids::kFolderFailed), MB_OK | MB_ICONERROR);
            return false;
        }
        return true;
    }
    if (!fs::is_directory(status)) {
        ReportSaveProblem(syncLog, mediashelf::ids::kFolderFailed, hint);
        return false;
    }
    return true;
}

} // namespace mediashelf
