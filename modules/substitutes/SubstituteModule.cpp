/*
 * Turns a module's few facts into a registered document template and the descriptor its entry
 * returns. Without an application object it returns null before it allocates anything. The view
 * factory is moved into the template; image 34, for example, gives 35 as the selected picture.
 */
#include "modules/substitutes/SubstituteModule.h"

#include "compat/ui/CDocument.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CWinApp.h"
#include "datamodel/CFunDLLInfo.h"

CFunDLLInfo* InitSubstituteModule(HINSTANCE module, const SubstituteModule& about, CDocTemplate::ViewFactory view)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return nullptr;
    auto* docTemplate = new CMultiDocTemplate(about.resourceId, compat::ui::makeFactory<CDocument>(),
        compat::ui::makeFactory<CMDIChildWnd>(), std::move(view));
    app->AddDocTemplate(docTemplate);
    auto* info = new CFunDLLInfo(module, about.resourceId, about.library, about.funName);
    info->m_PCRoot.m_nImage = about.image;
    info->m_PCRoot.m_nSelImage = about.image + 1; // the selected picture follows its normal one
    info->AddDocument(docTemplate);
    return info;
}
