// The library's attach step: logs and puts the module's resources into the
// chain the host searches.
#include "compat/commonry/Commonry.h"
#include "compat/mfc/LibraryAttach.h"
#include "sdk/CxLogMsg.h"

namespace {

bool logDossolaAttach()
{
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(u"\tDOSSOLA.DLL Initializing!\n");
    return true;
}

} // namespace

VX_ATTACH_LIBRARY_WITH(Dossola, logDossolaAttach)
