// The library's one export: the calendar synchronisation of the current
// phone, run on the caller's thread until its dialog closes.
#include "datemesh_export.h"

#include "compat/mfc/LibraryAttach.h"
#include "compat/win/WinMessages.h"
#include "compat/win/WinTypes.h"
#include "sync/Datemesh/CalSync.h"

VX_ATTACH_LIBRARY(Datemesh)

extern "C" DATEMESH_EXPORT void CalSyncDialog(HWND notifyWindow)
{
    datemesh::RunCalSync(notifyWindow);
}
