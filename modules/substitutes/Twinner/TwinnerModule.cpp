// Twinner's entry and descriptor: one "Sync" item whose page starts the
// folder, photo and video synchronisations and offers the contacts and
// calendar synchronisation.
#include "twinner_export.h"

#include "compat/mfc/LibraryAttach.h"
#include "modules/substitutes/SubstituteModule.h"
#include "modules/substitutes/Twinner/TwinnerView.h"

VX_ATTACH_LIBRARY(Twinner)

extern "C" TWINNER_EXPORT CFunDLLInfo* InitFunDLLModule(HINSTANCE module)
{
    return InitSubstituteModule(module, {15100, u"Twinner", u"Sync", 26}, compat::ui::makeFactory<TwinnerView>());
}
