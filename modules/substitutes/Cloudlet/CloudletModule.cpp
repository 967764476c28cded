// Cloudlet's entry and descriptor: one sidebar item whose view says online
// space is not available.
#include "cloudlet_export.h"

#include "compat/mfc/LibraryAttach.h"
#include "modules/substitutes/Cloudlet/CloudletView.h"
#include "modules/substitutes/SubstituteModule.h"

VX_ATTACH_LIBRARY(Cloudlet)

// Marks a module that only says its function is not available: the host
// opens on a module that works, and on this one only when there is none.
extern "C" CLOUDLET_EXPORT const int VerdigoUnavailableModule = 1;

extern "C" CLOUDLET_EXPORT CFunDLLInfo* InitFunDLLModule(HINSTANCE module)
{
    return InitSubstituteModule(module, {15000, u"Cloudlet", u"WebSpace", 34}, compat::ui::makeFactory<CloudletView>());
}
