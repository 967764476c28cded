#include "compat/ui/CWinApp.h"

#include "compat/ui/ActivateApp.h"
#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/FontConfiguration.h"
#include "compat/ui/IdleHub.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/MessagePump.h"
#include "compat/ui/ResourceImages.h"
#include "compat/ui/TestProbe.h"

#include <QApplication>

namespace {

CWinApp* g_app = nullptr;

} // namespace

CWinApp* AfxGetApp()
{
    return g_app;
}

CWnd* AfxGetMainWnd()
{
    return g_app ? g_app->m_pMainWnd : nullptr;
}

CWinApp::CWinApp(const char16_t* appName)
    : m_pszAppName(appName ? appName : u"")
{
    join();
}

CWinApp::CWinApp(int& argc, char** argv, const char16_t* appName)
    : m_pszAppName(appName ? appName : u"")
{
    if (!QCoreApplication::instance()) {
        // The font configuration loads beside the application object's and
        // the program's own start.
        compat::ui::startFontConfigurationLoad();
        m_ownedApplication = std::make_unique<QApplication>(argc, argv);
    }
    join();
}

CWinApp::~CWinApp()
{
    // Templates (and their documents) go before the application object.
    m_templates.clear();
    if (g_app == this) {
        g_app = nullptr;
        // A quit this application asked for must not end the loops of the
        // next one on this thread.
        compat::ui::MessagePump::joinCurrentThread().dropQuit();
    }
}

void CWinApp::join()
{
    g_app = this;
    auto& pump = compat::ui::MessagePump::joinCurrentThread();
    pump.setPreTranslate([](MSG& msg) {
        if (msg.hwnd || !g_app)
            return false;
        return g_app->PreTranslateMessage(&msg) != FALSE;
    });
    compat::ui::IdleHub::instance();
    compat::ui::installMessageBoxHook();
    compat::ui::installActivateAppHook();
    compat::ui::registerResourceImages();
    compat::ui::TestProbe::startIfAsked();
}

int CWinApp::Run()
{
    const int code = QCoreApplication::exec();
    const int exitCode = ExitInstance();
    return code ? code : exitCode;
}

BOOL CWinApp::PreTranslateMessage(MSG*)
{
    return FALSE;
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate)
{
    if (docTemplate)
        m_templates.emplace_back(docTemplate);
}
