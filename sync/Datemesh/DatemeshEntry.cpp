// The library's one export: the calendar synchronisation of the current
// phone, run on the caller's thread until its dialog closes.
#include "datemesh_export.h"

#include "compat/commonry/Commonry.h"
#include "compat/mfc/LibraryAttach.h"
#include "compat/win/WinMessages.h"
#include "compat/win/WinTypes.h"
#include "sdk/CxLogMsg.h"
#include "sync/Datemesh/CalSync.h"

namespace {

bool logDatemeshAttach()
{
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(u"\tDATEMESH.DLL Initializing!\n");
    return true;
}

// Logs the library's end when it is unloaded.
struct DatemeshLibraryEnd
{
    ~DatemeshLibraryEnd()
    {
        if (g_pDbgUI)
            g_pDbgUI->LogMsg(u"DATEMESH.DLL Terminating!\n");
    }
};
const DatemeshLibraryEnd datemeshLibraryEnd;

} // namespace

VX_ATTACH_LIBRARY_WITH(Datemesh, logDatemeshAttach)

extern "C" DATEMESH_EXPORT void CalSyncDialog(HWND notifyWindow)
{
    datemesh::RunCalSync(notifyWindow);
}
