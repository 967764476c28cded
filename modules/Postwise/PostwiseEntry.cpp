// The library's attach step and its one exported entry, InitFunDLLModule,
// which the host calls right after loading the library by name.
#include "compat/commonry/Commonry.h"
#include "compat/mfc/LibraryAttach.h"
#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/UiStrings.h"
#include "modules/Postwise/CPostwiseDoc.h"
#include "modules/Postwise/CPostwiseFunDLLInfo.h"
#include "modules/Postwise/view/CPostwiseView.h"
#include "postwise_ids.h"

#include <memory>

VX_ATTACH_LIBRARY_WITH(Postwise, [] { return commonry::logLibraryLine(u"\tPOSTWISE.DLL Initializing!\n"); })

extern "C" POSTWISE_EXPORT CFunDLLInfo* InitFunDLLModule(HINSTANCE module)
{
    // Made now, so the library's end is logged.
    static const commonry::LibraryEndLine end(u"POSTWISE.DLL Terminating!\n");
    auto* descriptor = new CPostwiseFunDLLInfo(module);

    auto* docTemplate = new CMultiDocTemplate(
        CPostwiseFunDLLInfo::kResourceId, compat::ui::makeFactory<CPostwiseDoc>(),
        [] { return static_cast<CFrameWnd*>(new CMDIChildWnd); }, compat::ui::makeFactory<CPostwiseView>());
    compat::ui::adoptTemplate(docTemplate);
    descriptor->AddDocument(docTemplate);

    const std::u16string caption = compat::ui::loadString(postwise::ids::kSidebarCaption);
    descriptor->m_PCRoot.m_strName = caption.c_str();
    descriptor->m_PCRoot.m_nImage = 28;
    descriptor->m_PCRoot.m_nSelImage = 29;
    return descriptor;
}
