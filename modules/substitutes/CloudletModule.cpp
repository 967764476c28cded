// Cloudlet's entry and descriptor: one sidebar item whose view says online
// space is not available.
#include "cloudlet_export.h"

#include "compat/mfc/LibraryAttach.h"
#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CDocument.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CWinApp.h"
#include "datamodel/CFunDLLInfo.h"
#include "modules/substitutes/CloudletView.h"

VX_ATTACH_LIBRARY(Cloudlet)

namespace {

// The one id that the descriptor and the document template below share.
constexpr int kResourceId = 15000;

class CCloudletInfo : public CFunDLLInfo
{
public:
    explicit CCloudletInfo(HINSTANCE module)
        : CFunDLLInfo(module, kResourceId, u"Cloudlet", u"WebSpace")
    {
        // The same picture, number 14, stands for the item whether it is selected or not.
        m_PCRoot.m_nImage = 14;
        m_PCRoot.m_nSelImage = 14;
    }
};

} // namespace

extern "C" CLOUDLET_EXPORT CFunDLLInfo* InitFunDLLModule(HINSTANCE module)
{
    CWinApp* app = AfxGetApp();
    // Checked before anything is allocated, so a call without an application object leaves nothing
    // behind.
    if (!app)
        return nullptr;
    auto* docTemplate = new CMultiDocTemplate(kResourceId, compat::ui::makeFactory<CDocument>(),
        compat::ui::makeFactory<CMDIChildWnd>(), compat::ui::makeFactory<CloudletView>());
    app->AddDocTemplate(docTemplate);
    auto* info = new CCloudletInfo(module);
    // The descriptor gets the very template that the application was given above.
    info->AddDocument(docTemplate);
    return info;
}
