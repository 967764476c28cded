// The library's attach step and its one exported entry, InitFunDLLModule,
// which the host calls right after loading the library by name: the module's
// state and folders, the descriptor with both node trees, and the document
// template of its page, whose document and views share the state.
#include "compat/commonry/Commonry.h"
#include "compat/mfc/LibraryAttach.h"
#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CWinApp.h"
#include "modules/Reelhouse/CReelhouseDoc.h"
#include "modules/Reelhouse/CVideoFunDLLInfo.h"
#include "modules/Reelhouse/VideoState.h"
#include "modules/Reelhouse/view/CVideoMgrViewVideo.h"

VX_ATTACH_LIBRARY_WITH(Reelhouse, [] { return commonry::logLibraryLine(u"\tREELHOUSE.DLL Initializing!\n"); })

extern "C" REELHOUSE_EXPORT CFunDLLInfo* InitFunDLLModule(HINSTANCE module)
{
    // Made now, so the library's end is logged.
    static const commonry::LibraryEndLine end(u"REELHOUSE.DLL Terminating!\n");
    const std::shared_ptr<reelhouse::VideoState> state = reelhouse::MakeVideoState();
    auto* descriptor = new CVideoFunDLLInfo(module, state);
    state->descriptor = descriptor;
    auto* docTemplate = new CMultiDocTemplate(
        CVideoFunDLLInfo::kResourceId, [state] { return new CReelhouseDoc(state); },
        [] { return static_cast<CFrameWnd*>(new CMDIChildWnd); }, [state] { return new CVideoMgrViewVideo(state); });
    compat::ui::adoptTemplate(docTemplate);
    descriptor->AddDocument(docTemplate);
    descriptor->BuildPcTree();
    return descriptor;
}
