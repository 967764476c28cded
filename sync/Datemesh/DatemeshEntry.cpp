// The library's one export: the calendar synchronisation of the current
// phone, run on the caller's thread until its dialog closes.
#include "datemesh_export.h"

#include "compat/commonry/Commonry.h"
#include "compat/mfc/LibraryAttach.h"
#include "compat/win/WinMessages.h"
#include "compat/win/WinTypes.h"
#include "sync/Datemesh/CalSync.h"

namespace {

// Logs the library's end when it is unloaded.
const commonry::LibraryEndLine datemeshLibraryEnd(u"DATEMESH.DLL Terminating!\n");

} // namespace

VX_ATTACH_LIBRARY_WITH(Datemesh, [] { return commonry::logLibraryLine(u"\tDATEMESH.DLL Initializing!\n"); })

extern "C" DATEMESH_EXPORT void CalSyncDialog(HWND notifyWindow)
{
    datemesh::RunCalSync(notifyWindow);
}
