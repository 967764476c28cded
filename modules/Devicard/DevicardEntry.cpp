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
#include "sdk/CxLogMsg.h"

namespace {

bool logDevicardAttach()
{
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(u"\tDevicard.DLL Initializing!\n");
    return true;
}

// Logs the library's end. The descriptor lives as long as the host holds it.
struct DevicardState
{
    ~DevicardState()
    {
        if (g_pDbgUI)
            g_pDbgUI->LogMsg(u"Devicard.DLL Terminating!\n");
    }
};

DevicardState& devicardState()
{
    static DevicardState state;
    return state;
}

} // namespace

VX_ATTACH_LIBRARY_WITH(Devicard, logDevicardAttach)

extern "C" DEVICARD_EXPORT CFunDLLInfo* InitFunDLLModule(HINSTANCE module)
{
    devicardState(); // made now, so the library's end is logged
    auto* descriptor = new CDevicardFunDLLInfo(module);
    auto* docTemplate = new CMultiDocTemplate(
        devicard::ids::kTemplate, compat::ui::makeFactory<CDevicardDoc>(),
        [] { return static_cast<CFrameWnd*>(new CChildFrame); }, compat::ui::makeFactory<CDevicardView>());
    compat::ui::adoptTemplate(docTemplate);
    descriptor->AddDocument(docTemplate);
    return descriptor;
}
