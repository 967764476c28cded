/*
 * Runs the engine from command line to exit. Given a start string, Run creates a hidden frame
 * whose first posted message starts an IPC thread and a connection thread over one shared
 * EngineContext. The end of the IPC thread and a stop signal both post WM_CLOSE, so the stop
 * itself runs on the main thread: destroying the frame raises the quit flag, trips the phone link
 * and waits for the workers in turn. Only then does the message loop end and Run write the
 * settings. A worker that overstays is abandoned together with the context it still uses.
 */
#include "engine/EngineProcess.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "compat/win/Registry.h"
#include "compat/win/SerialPorts.h"
#include "compat/win/StopSignals.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "engine/C_AndroidME.h"
#include "engine/CmdBlockServer.h"
#include "engine/EngineLog.h"
#include "sdk/CxLogMsg.h"
#include "sdk/CxRegSDK.h"
#include "sdk/DateTimeHelpers.h"
#include "sdk/QueueNameCodec.h"
#include "sdk/ResourceInfo.h"
#include "sdk/StartString.h"

#include <cstdio>

namespace engine {

namespace {

// The two waits run one after the other on the main thread, so a stop can take up to 10 + 30 = 40
// seconds.
constexpr int kIpcStopMs = 10000;
constexpr int kConnectionStopMs = 30000;

std::u16string_view view(const CxString& text)
{
    return std::u16string_view(static_cast<const char16_t*>(text), std::size_t(text.GetLength()));
}

CxString phoneSection()
{
    // With the names the constructor sets, this is "USB Type-AndroidME".
    CxString section;
    section.Format(u"%s-%s", g_szRegSecPhone.str().c_str(), g_szTL_Model.str().c_str());
    return section;
}

CxRegSDK settings()
{
    return CxRegSDK(HKEY_CURRENT_USER, g_szRegRootPath);
}

const char16_t* deviceEventName(WPARAM event)
{
    switch (event) {
    case 0x0007:
        return u"DBT_DEVNODES_CHANGED";
    case 0x0018:
        return u"DBT_CONFIGCHANGED";
    case 0x8000:
        return u"DBT_DEVICEARRIVAL";
    case 0x8001:
        return u"DBT_DEVICEQUERYREMOVE";
    case 0x8002:
        return u"DBT_DEVICEQUERYREMOVEFAILED";
    case 0x8003:
        return u"DBT_DEVICEREMOVEPENDING";
    case 0x8004:
        return u"DBT_DEVICEREMOVECOMPLETE";
    case 0x8005:
        return u"DBT_DEVICETYPESPECIFIC";
    default:
        return u"unknow event...";
    }
}

// The panel's file version; the suite's programs share one version, so the
// engine's own file stands in when the panel is not beside it.
std::uint16_t panelVersionNumber()
{
    int a = 0, b = 0, c = 0, d = 0;
    const std::u16string panel = (compat::programFolder() / "Dashlet").u16string();
    if (!GetVersionFromResource(VERTYPE_FILE, panel.c_str(), &a, &b, &c, &d))
        GetVersionFromResource(VERTYPE_FILE, nullptr, &a, &b, &c, &d);
    return PanelVersionNumber(a, b, c, d);
}

} // namespace

// ---- Worker

Worker::~Worker()
{
    // This join has no limit, so a worker that may hang must go through waitFor first and be
    // released, not destroyed, when that fails.
    if (m_thread.joinable())
        m_thread.join();
}

void Worker::start(std::function<void()> body)
{
    m_thread = std::thread([this, body = std::move(body)] {
        body();
        // m_done changes under the lock, so a waiter cannot test it, miss the notify and then
        // sleep through the full limit.
        std::lock_guard guard(m_lock);
        m_done = true;
        m_ended.notify_all();
    });
}

bool Worker::waitFor(int ms)
{
    // Covers a worker that never started and one an earlier call already joined.
    if (!m_thread.joinable())
        return true;
    std::unique_lock guard(m_lock);
    if (!m_ended.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_done; }))
        return false;
    guard.unlock();
    m_thread.join();
    return true;
}

// ---- EngineProcess

EngineProcess::EngineProcess()
{
    if (g_pDbgEng) {
        g_pDbgEng->LogMsg(u"\n=============================================\n");
        g_pDbgEng->LogMsg(u"START VERDIGO ENGINE (WiFi Only) >>>\n");
        int a = 0, b = 0, c = 0, d = 0;
        GetVersionFromResource(VERTYPE_FILE, nullptr, &a, &b, &c, &d);
        g_pDbgEng->LogMsg(u"Version: %d.%d Build: %d.%d (%s)\n", a, b, c, d, u"" __DATE__);
    }
    // Holding these is what lets the queue-name codec hand out its routines.
    m_encodeGate = compat::NamedMutex::openOrCreate(CodecGateMutexName(CodecGate::Encode));
    m_decodeGate = compat::NamedMutex::openOrCreate(CodecGateMutexName(CodecGate::Decode));
    g_bFileTransOnly = 0;
    g_bEnableSyncAlways = 1;
    g_szTL_Model.set(u"AndroidME");
    g_szHS_Card.set(u"");
    g_szInterface.set(u"USB Cable");
    g_nVX_USB = 18;
    g_szRegSecPhone.set(u"USB Type");
    g_dwAACCodecCap = 0;
}

EngineProcess::~EngineProcess()
{
    if (m_deviceLogFile)
        std::fclose(m_deviceLogFile);
    if (g_pDbgEng) {
        g_pDbgEng->LogMsg(u"END VERDIGO ENGINE (%0X) <<<\n", unsigned(g_EngineConnCap.dwWords[0]));
        g_pDbgEng->LogMsg(u"=============================================\n \n");
    }
}

ConnectionOptions EngineProcess::DefaultConnectionOptions(std::shared_ptr<compat::net::LinkStop> linkStop)
{
    ConnectionOptions options;
    // linkStop is captured by value, so the phones made here share the one stop and keep it alive.
    // The port setting is read when a phone is made, not when the options are.
    options.makePhone = [linkStop]() -> std::unique_ptr<CMobileEquipment> {
        PhoneOptions phone;
        phone.linkStop = linkStop;
        CxString engineRoot = g_szRegRootPath;
        engineRoot += u"\\ENGINE";
        CxRegSDK reg(HKEY_CURRENT_USER, engineRoot);
        // Where the agent listens; the suite's port unless set (tests, demos).
        const int port = reg.GetProfileIntW(u"Agent", u"AgentPort", kAgentPort);
        // An out-of-range setting keeps the default in PhoneOptions; without the test the cast
        // would turn 70000 into 4464.
        if (port > 0 && port <= 0xFFFF)
            phone.agentPort = static_cast<std::uint16_t>(port);
        return std::make_unique<C_AndroidME>(phone);
    };
    return options;
}

void EngineProcess::readSettings()
{
    CxRegSDK reg = settings();
    m_smsFlag = reg.GetProfileIntW(u"ENGINE", u"SmsFlag", 0);
    g_nDrvModel = 0;
    g_nCableType = 4;
    const CxString port = reg.GetProfileStringW(phoneSection(), u"ComPort", compat::serialPortName(4).c_str());
    g_szComPort.set(port);
    g_szOEMName.set(u"");
    g_bCdmaTarget = 0;
}

void EngineProcess::writeSettings()
{
    CxRegSDK reg = settings();
    reg.WriteProfileStringW(u"GUI", u"TLModel", g_szTL_Model.str().c_str());
    reg.WriteProfileInt(u"GUI", u"SmsFlag", m_smsFlag);
    reg.WriteProfileInt(u"GUI", u"CableType", g_nCableType);
    reg.WriteProfileStringW(phoneSection(), u"ComPort", g_szComPort.str().c_str());
}

int EngineProcess::Run(const std::vector<std::string>& arguments)
{
    // settings() and the phone factory both build on this path, so it must be set before either is
    // used.
    g_szRegRootPath.Format(u"Software\\%s\\%s", u"Veltrax", g_szProductName.str().c_str());
    // Without the shared state no other program sees the engine: say so and
    // end rather than run unseen (the problem names the object and the remedy).
    if (const std::string problem = commonry::sharedStateProblem(); !problem.empty()) {
        commonry::reportProblem(u"Veyor cannot start: " + compat::utf8ToUtf16(problem) + u"\n");
        return 1;
    }
    // Pictures and downloads an ended engine left behind.
    if (const int swept = SweepStaleEngineFolders(); swept > 0 && g_pDbgEng)
        g_pDbgEng->LogMsg(u"*** removed %d temporary folders of ended engines\n", swept);
    readSettings();
    std::string line;
    for (const auto& a : arguments)
        line += (line.empty() ? "" : " ") + a;
    m_cmdLine = CxString(compat::utf8ToUtf16(line).c_str());
    // Neither form reaches the frame or the workers: the settings are written back and Run
    // returns.
    if (m_cmdLine.IsEmpty() || m_cmdLine == u"/INIT_CAP") {
        if (!m_cmdLine.IsEmpty())
            CreatePhoneObject(DefaultConnectionOptions(), true);
        writeSettings();
        return 0;
    }

    m_frame = compat::createWindow(
        u"VeyorMainFrame", u"", [this](HWND w, UINT m, WPARAM wp, LPARAM lp) { return frameProc(w, m, wp, lp); });
    if (!m_frame) {
        writeSettings();
        return 0;
    }
    g_pMainFrame = m_frame;
    // SIGINT and SIGTERM close the frame as the IPC thread would: the workers
    // stop in order, the settings are written and the end is logged.
    compat::StopSignalWatch stopWatch([frame = m_frame](int signalNumber) {
        if (g_pDbgEng)
            g_pDbgEng->LogMsg(u"*** stop requested by signal %d\n", signalNumber);
        PostMessage(frame, WM_CLOSE, 0, 0);
    });
    PostMessage(m_frame, WM_WINDOW_READY, 0, 0);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0)
        DispatchMessage(&msg);
    g_pMainFrame = nullptr;
    writeSettings();
    return 0;
}

LRESULT EngineProcess::frameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_WINDOW_READY:
        return onWindowReady();
    case WM_DEVICECHANGE:
        onDeviceChange(wParam);
        break;
    case WM_CLOSE:
        // DestroyWindow delivers WM_DESTROY to this same procedure before it returns, so onDestroy
        // and its waits run inside this call.
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        onDestroy();
        return 0;
    default:
        break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

LRESULT EngineProcess::onWindowReady()
{
    if (g_pDbgEng)
        g_pDbgEng->LogMsg(u"*** OnWindowReady >>>\n");
    CxRegSDK reg = settings();
    m_deviceLog = reg.GetProfileIntW(u"ENGINE", u"DeviceChangeLog", 0) != 0;
    // Writing the value back creates the entry when it was missing and turns any non-zero value
    // into 1.
    reg.WriteProfileInt(u"ENGINE", u"DeviceChangeLog", m_deviceLog ? 1 : 0);
    // Needed before the name: decoding the start string takes this version as an input.
    m_panelVersion = panelVersionNumber();
    m_queueName = u"EngineMsgQueue";
    if (g_bPanelRunning || !m_cmdLine.IsEmpty())
        m_queueName = CxString(DecodeEngineQueueName(view(m_cmdLine), m_panelVersion).c_str());
    g_nPlugInTestCounter = 0x7FFFFFFF;

    // The null tests keep a repeated WM_WINDOW_READY from starting second workers. The context
    // comes first because both threads hold a reference to it.
    if (!m_context) {
        m_context = std::make_unique<EngineContext>();
        const HWND frame = m_frame;
        // Runs on the IPC thread, so it only posts: stopping the engine directly from there would
        // make the thread wait for its own end.
        m_context->onIpcEnd = [frame] { PostMessage(frame, WM_CLOSE, 0, 0); };
    }
    if (!m_ipc) {
        m_ipc = std::make_unique<Worker>();
        // The name is copied into the body and the server lives on the worker's stack, so it is
        // built, run and destroyed on that thread.
        m_ipc->start([this, name = m_queueName] {
            CmdBlockServer server(*m_context, name);
            server.Run();
        });
    }
    if (!m_connection) {
        m_connection = std::make_unique<Worker>();
        m_connection->start([this] {
            // Sharing the context's linkStop is what lets onDestroy cut short a phone wait in this
            // thread.
            ConnectionThread thread(*m_context, DefaultConnectionOptions(m_context->linkStop));
            thread.Run();
        });
    }
    if (!m_deviceWatch && m_deviceSource) {
        // USB plug events reach the frame as WM_DEVICECHANGE.
        const HWND frame = m_frame;
        m_deviceWatch = std::make_unique<compat::net::DeviceWatcher>(
            m_deviceSource(), [frame](std::uint32_t code) { PostMessage(frame, WM_DEVICECHANGE, code, 0); });
    }
    if (g_pDbgEng)
        g_pDbgEng->LogMsg(u"*** OnWindowReady <<<\n");
    return 0;
}

void EngineProcess::onDeviceChange(WPARAM event)
{
    if (m_deviceLog) {
        // Opened at the first event, not at start, and "w" empties what an earlier run logged.
        // When the folder or file cannot be made, the next event tries again.
        if (!m_deviceLogFile && compat::ensurePrivateFolder(EngineLogFolder()))
            m_deviceLogFile = std::fopen(DeviceChangeLogFile().c_str(), "w");
        if (m_deviceLogFile) {
            char16_t now[64] = {};
            GetCurDateTime(now);
            std::fprintf(m_deviceLogFile, "%s - OnDeviceChange() \"%s\" g_nPlugInTestCounter: %d --> 2\n",
                compat::utf16ToUtf8(now).c_str(), compat::utf16ToUtf8(deviceEventName(event)).c_str(),
                int(g_nPlugInTestCounter));
            // Flushed line by line because a stuck engine ends without its destructors, and so
            // without the fclose.
            std::fflush(m_deviceLogFile);
        }
    }
    if (g_bEnableSyncAlways)
        g_nPlugInTestCounter = 2;
}

void EngineProcess::onDestroy()
{
    if (m_stopping)
        return;
    m_stopping = true;
    m_deviceWatch.reset();
    if (m_context) {
        // Set before the link is tripped, so a thread woken by the trip already finds
        // Interrupted() true.
        m_context->quit.store(1);
        // A request waiting on the phone ends now, not at its time-out.
        m_context->linkStop->trip();
    }
    // A thread that does not end in time is left to the end of the process.
    if (m_ipc && !m_ipc->waitFor(kIpcStopMs)) {
        // Releasing the worker skips ~Worker, whose join would block for as long as the thread
        // runs.
        m_stuck = true;
        (void)m_ipc.release();
    }
    if (m_connection && !m_connection->waitFor(kConnectionStopMs)) {
        m_stuck = true;
        (void)m_connection.release();
    }
    // A stuck thread still holds a reference to the context, so the context is left allocated with
    // it; freeing it would leave that thread on dead memory.
    if (m_stuck)
        (void)m_context.release();
    m_stopping = false;
    PostQuitMessage(0);
}

} // namespace engine
