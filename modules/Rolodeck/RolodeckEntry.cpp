// The library's attach step and its one exported entry, InitFunDLLModule,
// which the host calls right after loading the library by name.
#include "compat/commonry/Commonry.h"
#include "compat/mfc/LibraryAttach.h"
#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/UiStrings.h"
#include "modules/Rolodeck/CContactsFunDLLInfo.h"
#include "modules/Rolodeck/CRolodeckDoc.h"
#include "modules/Rolodeck/editors/EditorSeams.h"
#include "modules/Rolodeck/view/CRolodeckView.h"
#include "rolodeck_ids.h"

#include <memory>

VX_ATTACH_LIBRARY_WITH(Rolodeck, [] { return commonry::logLibraryLine(u"\tROLODECK.DLL Initializing!\n"); })

extern "C" ROLODECK_EXPORT CFunDLLInfo* InitFunDLLModule(HINSTANCE module)
{
    // Made now, so the library's end is logged.
    static const commonry::LibraryEndLine end(u"ROLODECK.DLL Terminating!\n");
    rolodeck::RegisterEditorSeams();
    auto* descriptor = new CContactsFunDLLInfo(module);

    auto* docTemplate = new CMultiDocTemplate(
        CContactsFunDLLInfo::kResourceId, compat::ui::makeFactory<CRolodeckDoc>(),
        [] { return static_cast<CFrameWnd*>(new CMDIChildWnd); }, compat::ui::makeFactory<CRolodeckView>());
    compat::ui::adoptTemplate(docTemplate);
    descriptor->AddDocument(docTemplate);

    const std::u16string name = compat::ui::loadString(rolodeck::ids::kCaption);
    descriptor->m_PCRoot.m_strName = name.c_str();
    descriptor->m_PCRoot.m_nImage = 0;
    descriptor->m_PCRoot.m_nSelImage = 1;
    return descriptor;
}
