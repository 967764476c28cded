// The library's attach step and its one exported entry, InitFunDLLModule,
// which the host calls right after loading the library by name: the module's
// globals and folders, the descriptor with both node trees, and the document
// template of its page.
#include "compat/commonry/Commonry.h"
#include "compat/mfc/LibraryAttach.h"
#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CDocument.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CWinApp.h"
#include "modules/Reelhouse/CVideoFunDLLInfo.h"
#include "modules/Reelhouse/VideoGlobals.h"
#include "modules/Reelhouse/view/CVideoMgrViewVideo.h"
#include "sdk/CxLogMsg.h"

namespace {

bool logReelhouseAttach()
{
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(u"\tREELHOUSE.DLL Initializing!\n");
    return true;
}

struct ReelhouseState
{
    ~ReelhouseState()
    {
        if (g_pDbgUI)
            g_pDbgUI->LogMsg(u"REELHOUSE.DLL Terminating!\n");
    }
};

ReelhouseState& reelhouseState()
{
    static ReelhouseState state;
    return state;
}

} // namespace

VX_ATTACH_LIBRARY_WITH(Reelhouse, logReelhouseAttach)

extern "C" REELHOUSE_EXPORT CFunDLLInfo* InitFunDLLModule(HINSTANCE module)
{
    reelhouseState(); // made now, so the library's end is logged
    reelhouse::InitVideoGlobals();
    auto* descriptor = new CVideoFunDLLInfo(module);
    reelhouse::video().descriptor = descriptor;
    auto* docTemplate = new CMultiDocTemplate(
        CVideoFunDLLInfo::kResourceId, compat::ui::makeFactory<CDocument>(),
        [] { return static_cast<CFrameWnd*>(new CMDIChildWnd); }, compat::ui::makeFactory<CVideoMgrViewVideo>());
    compat::ui::adoptTemplate(docTemplate);
    descriptor->AddDocument(docTemplate);
    descriptor->BuildPcTree();
    return descriptor;
}
