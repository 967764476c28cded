// The library's attach step and its one exported entry, InitFunDLLModule,
// which the host calls right after loading the library by name: the module's
// folders, the descriptor with both sidebar roots, and the document template
// of its page.
#include "compat/commonry/Commonry.h"
#include "compat/mfc/LibraryAttach.h"
#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CDocument.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CWinApp.h"
#include "compat/win/Paths.h"
#include "modules/Reelhouse/CVideoFunDLLInfo.h"
#include "modules/Reelhouse/view/CVideoMgrViewVideo.h"
#include "sdk/CxLogMsg.h"

#include <filesystem>

namespace fs = std::filesystem;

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

// The user's video folder and the store: its root, My Videos, the
// downloads folder and the handset cache, each with its marker folder.
void makeVideoFolders()
{
    std::error_code ec;
    fs::create_directories(compat::userFolder(compat::UserFolder::Videos) / "Verdigo", ec);
    const fs::path root = compat::dataFolder() / "Video";
    for (const char* dir : {"", "[FFF010].[V]", "[FF0000].[F]", "[000000].[C]"})
        fs::create_directories(root / dir / "VIDEO.DB", ec);
}

} // namespace

VX_ATTACH_LIBRARY_WITH(Reelhouse, logReelhouseAttach)

extern "C" REELHOUSE_EXPORT CFunDLLInfo* InitFunDLLModule(HINSTANCE module)
{
    reelhouseState(); // made now, so the library's end is logged
    makeVideoFolders();
    auto* descriptor = new CVideoFunDLLInfo(module);
    auto* docTemplate = new CMultiDocTemplate(
        CVideoFunDLLInfo::kResourceId, compat::ui::makeFactory<CDocument>(),
        [] { return static_cast<CFrameWnd*>(new CMDIChildWnd); }, compat::ui::makeFactory<CVideoMgrViewVideo>());
    compat::ui::adoptTemplate(docTemplate);
    descriptor->AddDocument(docTemplate);
    descriptor->BuildRoots();
    return descriptor;
}
