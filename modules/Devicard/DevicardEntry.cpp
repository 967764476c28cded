// The library's attach step and its one exported entry, InitFunDLLModule,
// which the host calls right after loading the library by name.
#include "devicard_export.h"

#include "compat/commonry/Commonry.h"
#include "compat/mfc/LibraryAttach.h"
#include "compat/ui/CDocTemplate.h"
#include "devicard_ids.h"
#include "modules/Devicard/CDevicardDoc.h"
#include "modules/Devicard/CDevicardFunDLLInfo.h"
#include "modules/Devicard/view/CDevicardChildFrame.h"
#include "modules/Devicard/view/CDevicardView.h"

VX_ATTACH_LIBRARY_WITH(Devicard, [] { return commonry::logLibraryLine(u"\tDevicard.DLL Initializing!\n"); })

extern "C" DEVICARD_EXPORT CFunDLLInfo* InitFunDLLModule(HINSTANCE module)
{
    // Made now, so the library's end is logged.
    static const commonry::LibraryEndLine end(u"Devicard.DLL Terminating!\n");
    auto* descriptor = new CDevicardFunDLLInfo(module);
    auto* docTemplate = new CMultiDocTemplate(
        devicard::ids::kTemplate, compat::ui::makeFactory<CDevicardDoc>(),
        [] { return static_cast<CFrameWnd*>(new CChildFrame); }, compat::ui::makeFactory<CDevicardView>());
    compat::ui::adoptTemplate(docTemplate);
    descriptor->AddDocument(docTemplate);
    return descriptor;
}
