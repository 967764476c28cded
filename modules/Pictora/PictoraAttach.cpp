// The attach step of libPictora.so: registers the album module's texts,
// menus and forms with the resource chain.
#include "compat/commonry/Commonry.h"
#include "compat/mfc/LibraryAttach.h"
#include "sdk/CxLogMsg.h"

namespace {

bool logAttach()
{
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(u"\tPICTORA.DLL Initializing!\n");
    return true;
}

} // namespace

VX_ATTACH_LIBRARY_WITH(Pictora, logAttach)
