// The library's attach step and its one export, PbSyncDialog, which the
// synchronisation module looks up by name.
#include "bookmesh_export.h"
#include "bookmesh_ids.h"

#include "compat/commonry/Commonry.h"
#include "compat/mfc/LibraryAttach.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"
#include "sync/Bookmesh/dialogs/CPbSyncDlg.h"
#include "sync/Bookmesh/engine/VcardPcStore.h"

#include <QApplication>

// Gathers what one synchronisation needs into a SyncRun on the stack: settings, a copy of the
// phone's capabilities, folders and the mapping file's path. The modal dialog then works on that
// run. Once an application object exists, each way out posts a closing stage to notify, cancelled
// or done, so the caller learns the end even when no dialog was shown.
VX_ATTACH_LIBRARY(Bookmesh)

namespace {

constexpr std::uint32_t kLetterCase = 1u << 29;
constexpr std::uint32_t kSimMemory = 0x10;

// Stops at the first NUL or at capacity, so an array filled to its last element is not read past
// its end.
std::u16string textOf(const char16_t* text, std::size_t capacity)
{
    std::size_t length = 0;
    while (length < capacity && text[length])
        ++length;
    return std::u16string(text, length);
}

} // namespace

extern "C" BOOKMESH_EXPORT void PbSyncDialog(HWND notify)
{
    if (!QApplication::instance())
        return;
    bookmesh::SyncRun run;
    run.model = g_szTL_Model.str();
    run.settings = bookmesh::ReadPbSyncSettings(run.model);
    run.notify = notify;
    // A copy, so later changes to g_cap do not mix into this run.
    const ME_CAPABILITY cap = g_cap;
    const std::u16string imei = textOf(cap.szDeviceId, std::size(cap.szDeviceId));
    // The IMEI is part of the mapping file's name. A quick run skips the message box but still
    // posts the cancel.
    if (g_bRestartPhone || imei.empty()) {
        if (!run.settings.quickSync)
            AfxMessageBox(compat::ui::loadString(bookmesh::ids::kConnectionInterrupted), MB_OK | MB_ICONEXCLAMATION);
        run.Post(bookmesh::kStageCancelled);
        return;
    }
    run.syncDir = bookmesh::SyncFolder();
    run.thumbDir = bookmesh::ThumbFolder();
    const auto mapping
        = bookmesh::MappingFilePath(run.syncDir, run.model, imei, run.settings.syncTarget, run.settings.folder);
    if (!mapping || !bookmesh::CreateDirectoryPath(run.syncDir)) {
        if (!run.settings.quickSync)
            AfxMessageBox(compat::ui::loadString(bookmesh::ids::kNoMappingName), MB_OK | MB_ICONEXCLAMATION);
        run.Post(bookmesh::kStageCancelled);
        return;
    }
    run.mappingFile = *mapping;
    run.capFlags = cap.dwFeatureFlags;
    run.handsetCapacity = cap.nLimits[0];
    run.simCapacity = (cap.dwFeatureFlags & kSimMemory) ? cap.nLimits[1] : 0;
    run.phoneBook = &bookmesh::LibraryPhoneBook();
    const std::u16string valid = textOf(cap.szValidPhoneChars, std::size(cap.szValidPhoneChars));
    CPersonalInfo::SetValidPhoneChars(valid.empty() ? nullptr : valid.c_str(), (cap.dwFeatureFlags & kLetterCase) != 0);
    // Holds run by reference, so it must not be called after this function returns.
    run.openStore
        = [&run] { return bookmesh::MakeVcardPcStore(run.settings.syncTarget, run.settings.folder, run.syncDir); };
    CPbSyncDlg dialog(run);
    dialog.DoModal();
    run.Post(dialog.Cancelled() ? bookmesh::kStageCancelled : bookmesh::kStageDone);
}
