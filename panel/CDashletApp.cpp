/*
 * Starts the panel and takes it down again. InitInstance prepares the settings, loads the resource
 * libraries, claims the single instance, reads the skin constants and creates the hidden frame, in
 * that order, because the frame is built from the finished setup. When another panel holds the
 * instance, handOver passes the request on and this start ends. The destructor also cleans up
 * after starts that stopped part-way.
 */
#include "panel/CDashletApp.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/HostServices.h"
#include "compat/commonry/ResourceLoader.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/win/MessageBoxHook.h"
#include "compat/win/Messages.h"
#include "compat/win/Modules.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "panel/PanelLog.h"
#include "panel/PanelMessages.h"
#include "panel/PanelRegistrar.h"
#include "panel/PanelSettings.h"
#include "panel/PanelSkin.h"
#include "sdk/CxAppInit.h"
#include "sdk/CxRegSDK.h"
#include "sdk/CxShareMemory.h"
#include "sdk/QueueNameCodec.h"
#include "sdk/VXLibConfig.h"

#include <cstdio>
#include <cstring>

using namespace panel;

namespace {

// The queue-name codec serves only a process that holds these two.
compat::NamedMutex gate(CodecGate kind)
{
    // Whichever process comes first creates the mutex; later ones open the same one by name.
    return compat::NamedMutex::openOrCreate(CodecGateMutexName(kind));
}

} // namespace

CDashletApp::CDashletApp(int& argc, char** argv)
    : CWinApp(argc, argv, u"Dashlet")
    , m_commandLine(JoinArguments(argc, argv))
    , m_encodeGate(gate(CodecGate::Encode))
    , m_decodeGate(gate(CodecGate::Decode))
{
    m_setup.programFolder = compat::programFolder();
    PANEL_LOG(u"\n=============================================\n");
    PANEL_LOG(u"START VERDIGO PANEL >>>\n");
}

CDashletApp::CDashletApp(std::u16string commandLine, std::filesystem::path programFolder)
    : CWinApp(u"Dashlet")
    , m_commandLine(std::move(commandLine))
    , m_encodeGate(gate(CodecGate::Encode))
    , m_decodeGate(gate(CodecGate::Decode))
{
    m_setup.programFolder = std::move(programFolder);
}

CDashletApp::~CDashletApp()
{
    // The QPointer turns null when the frame is destroyed elsewhere, so this deletes it at most
    // once. It goes before the libraries are freed and the running flags are cleared.
    delete m_frame.data();
    // A start that failed never reached ExitInstance.
    freeLibraries();
    // Set once this process has won the single instance. A panel that handed over must leave these
    // flags alone, since they describe the one still running.
    if (m_leader) {
        g_bPanelRunning = 0;
        SetSystemExistFlag(false);
    }
    PANEL_LOG(u"END VERDIGO PANEL <<<\n");
}

BOOL CDashletApp::InitInstance()
{
    m_setup.start = ParseCommandLine(m_commandLine);
    // What other processes send the frame: a second panel's start mode, the
    // host's shutdown. Integers only; nothing else crosses.
    compat::allowAcrossProcesses(WM_PANEL_START_MODE);
    compat::allowAcrossProcesses(WM_SHUTDOWN_SYSTEM);
    // A web link the host cannot be given is not started half-way.
    if (m_setup.start.startMode == kStartWeb && !SetWebInstallData(m_setup.start.webInstallData.c_str())) {
        PANEL_LOG(u"the web link cannot be handed over\n");
        return FALSE;
    }
    if (g_szProductName.empty())
        g_szProductName.set(u"Verdigo");
    g_szRegRootPath.Format(u"Software\\%s\\%s", u"Veltrax", g_szProductName.str().c_str());
    // The language chosen in an earlier run takes effect now, for the
    // libraries loaded below and every program started later.
    TakeStoredUiLanguage();
    // m_setup has to be complete before the frame is constructed from it below.
    m_setup.queueBaseName = MakeQueueBaseName(compat::utf16ToUtf8(g_szQueueName.str()), compat::tickCount());
    g_intRCFontHeightMinus = g_UIFontHeightMinus;

    m_notewell = LoadLibraryW(u"Notewell");
    g_hSkinInstance = LoadLibraryW(u"Varnish");
    m_language = _LoadLanguageResource(u"Panel", 25017, 25018);

    // Checked ahead of the single-instance claim, so this exit leaves m_leader false and the
    // destructor does not touch the shared flags.
    if (g_bTerminateThread) {
        PANEL_LOG(u"a shutdown of the suite is still in progress\n");
        AfxMessageBox(25505, MB_OK);
        return FALSE;
    }
    if (const char16_t* language = VXLibConfig::GetUILanguage(); language && *language)
        CxRegSDK(HKEY_CURRENT_USER, GuiSettingsKey()).WriteProfileStringW(u"", u"Language", language);

    // The instance name starts with the product name; with the default set above it is
    // "Verdigo_pAnEL".
    std::u16string instance(g_szProductName);
    instance += u"_pAnEL";
    // Kept as a member so that the object behind the claim lives as long as the application, not
    // just for this call.
    m_instance = std::make_unique<CxAppInit>(nullptr, 32);
    if (!m_instance->IsOnlyOneApp(instance.c_str(), nullptr)) {
        handOver();
        return FALSE;
    }
    m_leader = true;
    SetSystemExistFlag(true);

    std::string missing;
    // A missing constant ends the start with exit code 1, which startupExitCode reports. The flags
    // set just above are cleared by the destructor because m_leader is already true.
    if (!ReadPanelSkin(g_hSkinInstance, m_skin, missing)) {
        PANEL_LOG(u"skin constant %s missing\n", compat::utf8ToUtf16(missing).c_str());
        m_exitCode = 1;
        return FALSE;
    }

    m_frame = new CMainFrame(m_setup);
    if (!m_frame->OnCreate()) {
        delete m_frame.data();
        return FALSE;
    }
    m_pMainWnd = m_frame;
    m_frame->ShowWindow(SW_HIDE);
    // Posted rather than sent, so the frame handles it from the message loop, after this method
    // has finished its remaining steps.
    m_frame->PostMessage(WM_WINDOW_READY, 0, 0);
    m_pszAppName = compat::ResourceChain::process().loadString(2200);
    return TRUE;
}

// Tries to reach the first panel's window through the id in the shared block. With g_bPanelRunning
// set, the start mode is sent silently; otherwise the user gets a beep and a message, and the
// first panel is asked to open its main window.
void CDashletApp::handOver()
{
    m_handedOver = true;
    HWND first = nullptr;
    {
        CxShareMemory block(kPanelBlockName, kPanelBlockBytes, 0, 1);
        const auto* bytes = static_cast<const unsigned char*>(block.Lock());
        // A block that did not exist before was created by this very call and holds no window id,
        // so first stays null.
        if (bytes && block.IsAlreadyExist()) {
            // The id is stored lowest byte first: 34 12 00 00 gives 0x1234. The cast on the top
            // byte keeps a value of 0x80 or more from being shifted into the sign bit of an int.
            const DWORD id = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<DWORD>(bytes[3]) << 24);
            first = compat::handleFromId(id);
        }
    }
    const int mode = m_setup.start.startMode;
    if (g_bPanelRunning) {
        if (first) {
            DWORD_PTR result = 0;
            // A first panel that does not answer must not hold this one.
            SendMessageTimeout(first, WM_PANEL_START_MODE, static_cast<WPARAM>(mode), 0, 0, 5000, &result);
        }
        return;
    }
    compat::beep(300, 300);
    AfxMessageBox(25489, MB_OK | MB_ICONINFORMATION);
    if (!first) {
        // Searching by title is the fallback when the block gave no window. The loaded title is
        // tried first, then the two fixed ones, and the first match wins. The string needs its own
        // variable because the loop holds a pointer into it.
        const std::u16string title = compat::ResourceChain::process().loadString(200);
        for (const char16_t* name : {title.c_str(), u"Veltrax TL Panel", u"Panel"}) {
            if ((first = FindWindow(nullptr, name)))
                break;
        }
    }
    if (first)
        ::PostMessage(first, WM_COMMAND, ID_OPEN_MAIN, 0);
}

// Runs from ExitInstance and again from the destructor; clearing the handles keeps the second pass
// from releasing a library twice.
void CDashletApp::freeLibraries()
{
    FreeLibrary(g_hSkinInstance);
    FreeLibrary(m_language);
    FreeLibrary(m_notewell);
    g_hSkinInstance = nullptr;
    m_language = nullptr;
    m_notewell = nullptr;
}

int CDashletApp::ExitInstance()
{
    freeLibraries();
    return CWinApp::ExitInstance();
}
