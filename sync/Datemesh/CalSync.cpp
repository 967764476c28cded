/*
 * Gathers what a calendar sync run needs before its dialog opens, and posts progress to the
 * caller's window. PrepareCalSync takes the model and capabilities from the shared globals, then
 * the settings, then the paths that depend on both; a non-empty problem in its result means the
 * run cannot start.
 */
#include "sync/Datemesh/CalSync.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/win/Messages.h"
#include "compat/win/TextCodec.h"
#include "sdk/CxLogMsg.h"

#include <cstdint>
#include <system_error>

namespace datemesh {

namespace {

constexpr std::uint32_t kReplaceWholeCalendar = 0x100;

} // namespace

CalSyncRun PrepareCalSync(HWND notifyWindow)
{
    CalSyncRun run;
    run.model = g_szTL_Model.str();
    const std::u16string key = CalSettingsKey(run.model);
    if (g_pDbgUI != nullptr)
        g_pDbgUI->LogMsg(u"ZENTOR_ROOT_PATH=%s\n", key.c_str());
    run.settings = ReadCalSyncSettings(run.model);
    run.notifyWindow = notifyWindow;
    const ME_CAPABILITY cap = g_cap;
    const char16_t* id = cap.szDeviceId;
    std::size_t n = 0;
    // The identifier may fill its array without a terminating zero, so the array's size bounds the
    // scan.
    while (n < std::size(cap.szDeviceId) && id[n] != 0)
        ++n;
    run.phoneId.assign(id, n);
    run.replaceOnly = (cap.dwSyncFlags & kReplaceWholeCalendar) != 0;
    run.syncFolder = SyncFolder();
    run.calendarFolder = CalendarFolder(run.settings.folder);
    run.mappingPath = MappingFilePath(run.syncFolder, run.model, run.phoneId, run.settings.folder);
    if (run.mappingPath.empty()) {
        run.problem = "the phone's model or identifier is no file name";
        return run;
    }
    // Made before use: a missing folder would make every save of the
    // mapping file fail.
    std::error_code error;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(run.syncFolder, error);
    if (error)
        run.problem = "cannot make " + run.syncFolder.string() + ": " + error.message();
    return run;
}

void PostProgress(HWND notifyWindow, int stage, int percent, HWND from)
{
    if (notifyWindow == nullptr || !IsWindow(notifyWindow))
        return;
    // Stage and percentage share wParam: stage 1 at 50 percent is 0x3201. Each is cut to 8 bits so
    // that neither spills into the other.
    PostMessage(notifyWindow, WM_SYNC_PROGRESS, static_cast<WPARAM>((stage & 0xFF) | ((percent & 0xFF) << 8)),
        reinterpret_cast<LPARAM>(from));
}

} // namespace datemesh
