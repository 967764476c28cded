// The engine's process frame: the command line ("/INIT_CAP", empty, or the
// start string), the settings it reads at start and writes at exit, the
// hidden frame window on the main thread whose message loop starts the IPC
// thread and the connection thread and stops them in order. One object per
// process, used from the main thread.
#pragma once

#include "compat/net/DeviceWatch.h"
#include "compat/win/Messages.h"
#include "compat/win/NamedObjects.h"
#include "engine/ConnectionThread.h"
#include "engine/EngineContext.h"
#include "sdk/CxString.h"
#include "sdk/ModuleMessages.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

using modmsg::WM_WINDOW_READY;
inline constexpr UINT WM_DEVICECHANGE = 0x0219;

// A worker thread whose end can be awaited with a limit.
class Worker
{
public:
    Worker() = default;
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void start(std::function<void()> body);
    bool started() const { return m_thread.joinable(); }
    // True when the thread ended within ms (it is then joined).
    bool waitFor(int ms);

private:
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_done = false;
};

class EngineProcess
{
public:
    EngineProcess();
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // arguments: the command line after the program path. The exit code.
    int Run(const std::vector<std::string>& arguments);
    // A worker thread did not end within its time; the process must end
    // without running its destructors.
    bool stuck() const { return m_stuck; }

    static ConnectionOptions DefaultConnectionOptions(std::shared_ptr<compat::net::LinkStop> linkStop = nullptr);

    // Where USB plug events come from (the system's udev monitor unless set);
    // set before Run.
    using DeviceSourceFactory = std::function<std::unique_ptr<compat::net::DeviceEventSource>()>;
    void SetDeviceSource(DeviceSourceFactory factory) { m_deviceSource = std::move(factory); }

private:
    LRESULT frameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onWindowReady();
    void onDeviceChange(WPARAM event);
    void onDestroy();
    void readSettings();
    void writeSettings();

    compat::NamedMutex m_encodeGate;
    compat::NamedMutex m_decodeGate;
    CxString m_cmdLine;
    CxString m_queueName{u"EngineMsgQueue"};
    std::uint16_t m_panelVersion = 0;
    int m_smsFlag = 0;
    bool m_deviceLog = false;
    std::FILE* m_deviceLogFile = nullptr;
    bool m_stopping = false;
    bool m_stuck = false;
    HWND m_frame = nullptr;
    std::unique_ptr<EngineContext> m_context;
    std::unique_ptr<Worker> m_ipc;
    std::unique_ptr<Worker> m_connection;
    DeviceSourceFactory m_deviceSource = compat::net::OpenUsbMonitor;
    std::unique_ptr<compat::net::DeviceWatcher> m_deviceWatch;
};

} // namespace engine
