// The library's attach step and its three exports, which the host looks up
// by name for its Backup and Restore commands.
#include "safekeepdll_export.h"

#include "backup/controls/CRichEditLib.h"
#include "backup/wizard/CSafekeep.h"
#include "compat/mfc/LibraryAttach.h"

VX_ATTACH_LIBRARY(SafekeepDll)

// Whether the window side (and with it the rich edit) is ready.
extern "C" SAFEKEEPDLL_EXPORT int InitSafekeep()
{
    return safekeep::CRichEditLib::InitRichEdit();
}

namespace {

int launchRun(safekeep::RunKind kind)
{
    if (!InitSafekeep())
        return 0;
    safekeep::CSafekeep wizard(kind);
    return wizard.Launch();
}

} // namespace

extern "C" SAFEKEEPDLL_EXPORT int LaunchBackup()
{
    return launchRun(safekeep::RunKind::Backup);
}

extern "C" SAFEKEEPDLL_EXPORT int LaunchRestore()
{
    return launchRun(safekeep::RunKind::Restore);
}
