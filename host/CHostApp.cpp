/*
 * Starts and ends the host process. Both constructors store the library loader and the argument
 * tokens and log the start; InitInstance then works through a fixed order: instance guard,
 * arguments, registry root, libraries, skin constants, frame, record store. Later steps read what
 * earlier ones set: the start-up log needs the registry root, and the frame takes its bar sizes
 * from the skin constants. A FALSE return ends the start at that step, and only a missing skin
 * constant changes the exit code. ExitInstance lets go of the libraries, and the destructor
 * deletes the frame.
 */
#include "host/CHostApp.h"

#include "compat/commonry/AppDB.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/HostServices.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/ui/MessageMap.h"
#include "compat/win/Messages.h"
#include "compat/win/Modules.h"
#include "compat/win/Paths.h"
#include "compat/win/Registry.h"
#include "datamodel/SundrixGlobals.h"
#include "host/CMainFrame.h"
#include "host/HostGlobals.h"
#include "host/HostMessages.h"
#include "host/HostSettings.h"
#include "host/SkinConstants.h"
#include "host/panes/AboutTexts.h"
#include "host/panes/CAboutDlg.h"
#include "host/panes/ConnectionCap.h"
#include "sdk/CxAppInit.h"
#include "sdk/CxLogMsg.h"
#include "sdk/CxRegSDK.h"
#include "sdk/ResourceInfo.h"

#include <QCoreApplication>

namespace {

// Skips argv[0], the program itself, so token 0 is the first real argument: "host abc /pimsync"
// gives {abc, /pimsync}.
std::vector<std::u16string> argumentsOf(int argc, char** argv)
{
    std::vector<std::u16string> tokens;
    for (int i = 1; i < argc; ++i)
        tokens.push_back(QString::fromLocal8Bit(argv[i]).toStdU16String());
    return tokens;
}

// Folds only a to z; accented letters pass through unchanged. That is enough to compare with an
// ASCII switch: "/PimSync" becomes "/PIMSYNC".
std::u16string upper(std::u16string text)
{
    for (char16_t& c : text) {
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return text;
}

} // namespace

BEGIN_MESSAGE_MAP(CHostApp, CWinApp)
ON_COMMAND(ID_APP_EXIT, &CHostApp::OnAppExit)
ON_COMMAND(host::ID_APP_ABOUT, &CHostApp::OnAppAbout)
END_MESSAGE_MAP()

CHostApp::CHostApp(int& argc, char** argv, host::LibraryLoader loader)
    : CWinApp(argc, argv, u"Keystone")
    , m_loader(std::move(loader))
    , m_arguments(argumentsOf(argc, argv))
{
    logStart();
}

CHostApp::CHostApp(std::vector<std::u16string> arguments, host::LibraryLoader loader)
    : CWinApp(u"Keystone")
    , m_loader(std::move(loader))
    , m_arguments(std::move(arguments))
{
    logStart();
}

CHostApp::~CHostApp()
{
    // The QPointer is null if the frame was deleted earlier, and deleting null does nothing.
    delete m_frame.data();
    HOST_LOG(u"END VERDIGO UI PROGRAM <<<\n");
    HOST_LOG(u"=============================================\n \n");
}

BOOL CHostApp::InitInstance()
{
    HOST_LOG(u"InitInstance: g_bTerminateThread == %d\n", static_cast<int>(g_bTerminateThread));
    if (g_bTerminateThread)
        return FALSE;
    // The name goes into both the guard's instance name and the registry root, so the default must
    // stand before either is built.
    if (g_szProductName.empty())
        g_szProductName.set(u"Verdigo");

    std::u16string instance(g_szProductName);
    instance += u"_[Platform]";
    // Kept in a member so that the guard outlives this function; a local one would be destroyed on
    // return.
    m_guard = std::make_unique<CxAppInit>(nullptr, 32);
    if (!m_guard->IsOnlyOneApp(instance.c_str(), nullptr)) {
        // The running host's window comes to the front instead (the guard
        // has beeped).
        std::u16string title = compat::ResourceChain::process().loadString(101);
        if (title.empty())
            title = u"Verdigo";
        if (HWND running = FindWindow(nullptr, title.c_str()))
            compat::raiseWindow(running);
        HOST_LOG(u"InitInstance: another system already exist\n");
        return FALSE;
    }

    // The tokens go by position: the first is the session key even if it looks like a switch, and
    // the sync switch counts only in second place. With "/pimsync" alone, the key is "/pimsync"
    // and m_pimSync stays false.
    m_sessionKey = m_arguments.empty() ? std::u16string() : m_arguments[0];
    m_pimSync = m_arguments.size() > 1 && upper(m_arguments[1]) == u"/PIMSYNC";

    g_szRegRootPath.Format(u"Software\\%s\\%s", u"Veltrax", g_szProductName.str().c_str());
    logStartupSettings();

    // An empty loader leaves both handles null. A missing skin library is only logged here;
    // readSkinConstants below decides whether the start goes on.
    m_notewell = m_loader ? m_loader(u"Notewell") : nullptr;
    g_hSkinInstance = m_loader ? m_loader(u"Lacquer") : nullptr;
    if (!g_hSkinInstance)
        HOST_LOG(u"InitInstance: skin library not loaded\n");
    m_language = _LoadLanguageResource(u"Platform", 10041, 10042);
    HOST_LOG(u"%s",
        keystone::StartProductLogLine(
            keystone::AboutProductLine(keystone::IsWiFiOnlyPhone()), keystone::CurrentAboutModelLine())
            .c_str());
    g_intRCFontHeightMinus = g_UIFontHeightMinus;

    std::string missing;
    if (!host::readSkinConstants(g_hSkinInstance, host::hostSkin(), missing)) {
        // No window exists yet and none is shown: the process ends here.
        const std::u16string name(missing.begin(), missing.end());
        HOST_LOG(u"InitInstance: skin constant %s missing\n", name.c_str());
        m_startupExitCode = 1;
        return FALSE;
    }

    // The desktop names the window's program after the suite, not after this
    // file: the name goes to the windows' class before the first one exists.
    const std::u16string suiteName = compat::ResourceChain::process().loadString(2200);
    if (!suiteName.empty())
        QCoreApplication::setApplicationName(QString::fromStdU16String(suiteName));

    m_frame = new CMainFrame(m_loader);
    if (!m_frame->OnCreate()) {
        HOST_LOG(u"InitInstance: load frame failed\n");
        // Deleting the frame clears the QPointer too, so frame() returns null after this failure.
        delete m_frame.data();
        return FALSE;
    }
    m_pMainWnd = m_frame;
    m_frame->ShowWindow(SW_HIDE);
    // Posted rather than sent, so the frame handles it from the message loop and the record store
    // below can be opened first.
    m_frame->PostMessage(host::WM_WINDOW_READY, m_pimSync ? 1 : 0, 0);

    m_pszAppName = compat::ResourceChain::process().loadString(2200);

    const std::u16string store = std::u16string(g_szAppDataPath) + u"/appdb22";
    if (!GetAppDB()->Init(store.c_str())) {
        HOST_LOG(u"InitInstance: init appdb failed\n");
        return FALSE;
    }
    return TRUE;
}

CMainFrame* CHostApp::frame() const
{
    return m_frame.data();
}

void CHostApp::logStart()
{
    HOST_LOG(u"\n=============================================\n");
    HOST_LOG(u"START VERDIGO UI PROGRAM (REL) >>>\n");
    int a = 0, b = 0, c = 0, d = 0;
    GetVersionFromResource(VERTYPE_FILE, nullptr, &a, &b, &c, &d);
    HOST_LOG(u"Version: %d.%d Build: %d.%d (%s)\n \n", a, b, c, d, u"Mar  3 2011");
}

// Reads under g_szRegRootPath, so it must run after that is set. An absent value is logged as its
// default: 0 for LastAddr, ffff0000 for ConType, 1 for UseManAddr.
void CHostApp::logStartupSettings()
{
    CxString gui = g_szRegRootPath;
    gui += u"\\GUI\\";
    gui += CxString(g_szTL_Model.str().c_str());
    HOST_LOG(u"%s [PimSync] AutoSync = %d\n", static_cast<const char16_t*>(gui), host::readAutoSync());
    CxString engine = g_szRegRootPath;
    engine += u"\\ENGINE";
    CxRegSDK reg(HKEY_CURRENT_USER, engine);
    HOST_LOG(u"%s Agent LastAddr = %x\n", static_cast<const char16_t*>(engine),
        static_cast<unsigned>(reg.GetProfileIntW(u"Agent", u"LastAddr", 0)));
    HOST_LOG(u"%s Agent ConType = %x\n", static_cast<const char16_t*>(engine),
        static_cast<unsigned>(reg.GetProfileIntW(u"Agent", u"ConType", static_cast<int>(0xFFFF0000u))));
    HOST_LOG(u"%s Agent UseManAddr = %d\n", static_cast<const char16_t*>(engine),
        reg.GetProfileIntW(u"Agent", u"UseManAddr", 1));
}

int CHostApp::ExitInstance()
{
    // Libraries stay mapped; there is nothing to free but our hold on them.
    FreeLibrary(g_hSkinInstance);
    FreeLibrary(m_language);
    FreeLibrary(m_notewell);
    SetWebInstallData(nullptr);
    return CWinApp::ExitInstance();
}

void CHostApp::OnAppExit()
{
    // The close is posted, so it runs after this command handler has returned; without a main
    // window the command only logs.
    HOST_LOG(u"shutdown system...\n");
    if (m_pMainWnd)
        m_pMainWnd->PostMessage(WM_CLOSE);
}

void CHostApp::OnAppAbout()
{
    CAboutDlg dialog(m_pMainWnd);
    dialog.DoModal();
}
