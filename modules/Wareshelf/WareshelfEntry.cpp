// The library's attach step and its one exported entry, InitFunDLLModule,
// which the host calls right after loading the library by name.
#include "wareshelf_export.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/ResourceLoader.h"
#include "compat/mfc/LibraryAttach.h"
#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CMDIChildWnd.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Wareshelf/AppData.h"
#include "modules/Wareshelf/CAppMgrModuleInfo.h"
#include "modules/Wareshelf/CWareshelfDoc.h"
#include "modules/Wareshelf/view/CAppMgrViewBase.h"
#include "sdk/CxLogMsg.h"

#include <cstdint>
#include <iterator>

namespace {

// The page is laid out by these; without one of them the module does not
// start, and the host goes on without it.
bool skinHasWareshelfConstants()
{
    static constexpr const char* kNames[]
        = {"AppSkinMainTopBg_Y", "AppSkinMainTopBg_H", "AppSkinMainTopBg_W", "AppSkinMainLftBg_X", "AppSkinMainLftBg_W",
            "AppSkinFuncBtn_X", "AppSkinFuncBtn_Y", "AppSkinFuncBtn_W", "AppSkinFuncBtn_H", "AppSkinFuncBtn_SEP"};
    for (const char* name : kNames) {
        std::int32_t value = 0;
        if (!ReadSkinConst(g_hSkinInstance, name, value)) {
            if (g_pDbgUI)
                g_pDbgUI->LogMsg(u"Wareshelf: a skin constant is missing; the module does not start\n");
            return false;
        }
    }
    return true;
}

} // namespace

VX_ATTACH_LIBRARY_WITH(Wareshelf, [] { return commonry::logLibraryLine(u"\tWareshelf.DLL Initializing!\n"); })

CONTENT_PROVIDER g_cpAppData[kAppDataProviders];

extern "C" WARESHELF_EXPORT CFunDLLInfo* InitFunDLLModule(HINSTANCE module)
{
    if (!skinHasWareshelfConstants())
        return nullptr;
    auto* descriptor = new CAppMgrModuleInfo(module);
    auto* docTemplate = new CMultiDocTemplate(
        CAppMgrModuleInfo::kResourceId, compat::ui::makeFactory<CWareshelfDoc>(),
        [] { return static_cast<CFrameWnd*>(new CMDIChildWnd); }, compat::ui::makeFactory<CAppMgrViewBase>());
    compat::ui::adoptTemplate(docTemplate);
    descriptor->AddDocument(docTemplate);
    descriptor->SetUpNodes();
    return descriptor;
}
