// Twinner's entry and descriptor: one "Sync" item whose view offers the
// contacts and calendar synchronisation.
#include "twinner_export.h"

#include "compat/mfc/LibraryAttach.h"
#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CDocument.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CWinApp.h"
#include "datamodel/CFunDLLInfo.h"
#include "modules/substitutes/TwinnerView.h"

VX_ATTACH_LIBRARY(Twinner)

namespace {

// Goes to both the descriptor and the document template, so the two keep the same number when it
// changes.
constexpr int kResourceId = 15100;

class CTwinnerInfo : public CFunDLLInfo
{
public:
    explicit CTwinnerInfo(HINSTANCE module)
        : CFunDLLInfo(module, kResourceId, u"Twinner", u"Sync")
    {
        m_PCRoot.m_nImage = 20;
        m_PCRoot.m_nSelImage = 20;
    }
};

} // namespace

extern "C" TWINNER_EXPORT CFunDLLInfo* InitFunDLLModule(HINSTANCE module)
{
    CWinApp* app = AfxGetApp();
    // Without an application object there is nowhere to register the template, so the entry
    // returns null before anything is allocated.
    if (!app)
        return nullptr;
    auto* docTemplate = new CMultiDocTemplate(kResourceId, compat::ui::makeFactory<CDocument>(),
        compat::ui::makeFactory<CMDIChildWnd>(), compat::ui::makeFactory<TwinnerView>());
    app->AddDocTemplate(docTemplate);
    auto* info = new CTwinnerInfo(module);
    // The same template is now known to the application, which opens documents from it, and to the
    // descriptor returned to the caller.
    info->AddDocument(docTemplate);
    return info;
}
