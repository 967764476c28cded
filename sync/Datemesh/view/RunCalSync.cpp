/*
 * Prepares one calendar sync and runs it in the modal dialog, returning when that closes. If the
 * preparation reports a problem, the user is told and the caller's window gets the cancelled stage
 * instead.
 */
#include "compat/commonry/Commonry.h"
#include "compat/pim/calendar/CalZone.h"
#include "compat/win/TextCodec.h"
#include "sync/Datemesh/CalSync.h"
#include "sync/Datemesh/view/COLCalSyncDlg.h"

#include <ctime>

namespace datemesh {

void RunCalSync(HWND notifyWindow)
{
    const CalSyncRun run = PrepareCalSync(notifyWindow);
    if (!run.problem.empty()) {
        commonry::reportProblem(u"Calendar synchronization: " + compat::utf8ToUtf16(run.problem));
        PostProgress(notifyWindow, kStageCancelled, 0, nullptr);
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900 and months from 0: March 2024 arrives as 124 and 2.
    const compat::pim::CivilTime today{
        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    COLCalSyncDlg dialog(run, today, compat::pim::CalZone::user(), run.replaceOnly);
    dialog.DoModal();
}

} // namespace datemesh
