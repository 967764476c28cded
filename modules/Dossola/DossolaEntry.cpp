// The library's attach step and its one exported entry, InitFunDLLModule,
// which the host calls right after loading the library by name.
#include "compat/commonry/Commonry.h"
#include "compat/mfc/LibraryAttach.h"
#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/UiStrings.h"
#include "dossola_ids.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/CDossolaFunDLLInfo.h"
#include "modules/Dossola/view/CChildFrame.h"

#include <memory>

VX_ATTACH_LIBRARY_WITH(Dossola, [] { return commonry::logLibraryLine(u"\tDOSSOLA.DLL Initializing!\n"); })

extern "C" DOSSOLA_EXPORT CFunDLLInfo* InitFunDLLModule(HINSTANCE module)
{
    // Made now, so the library's end is logged.
    static const commonry::LibraryEndLine end(u"DOSSOLA.DLL Terminating!\n");
    auto* descriptor = new CDossolaFunDLLInfo(module);

    // The frame makes both panes itself, so the template names no view of
    // its own.
    auto* docTemplate = new CMultiDocTemplate(
        CDossolaFunDLLInfo::kResourceId, compat::ui::makeFactory<CDossolaDoc>(),
        [] { return static_cast<CFrameWnd*>(new CChildFrame); }, nullptr);
    compat::ui::adoptTemplate(docTemplate);
    descriptor->AddDocument(docTemplate);

    const std::u16string caption = compat::ui::loadString(dossola::ids::kSidebarCaption);
    CFunItemInfo& root = *descriptor->GetPCItemInfo();
    root.m_strName = caption.c_str();
    root.m_dwFlags = FUNITEM_SYSTEM;
    root.m_nKind = 2;
    root.m_nImage = 10;
    root.m_nSelImage = 11;
    return descriptor;
}
