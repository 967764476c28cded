/*
 * Gives a program its start-up and service plumbing, plus console commands that install, stop and
 * remove a service. The constructor records the executable's folder and file name, may lower the
 * priority, and decides once whether the process runs as a service. The later service calls do
 * nothing outside that mode. The single-instance check is separate: its lock lasts as long as the
 * object holds it. The free functions share no state with the class and report their results on
 * standard output.
 */
#include "sdk/CxAppInit.h"

#include "compat/win/FileLock.h"
#include "compat/win/HostSystem.h"
#include "compat/win/MessageBoxHook.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "compat/win/Services.h"
#include "compat/win/StopSignal.h"
#include "compat/win/TextCodec.h"
#include "compat/win/Waitable.h"
#include "sdk/SystemHelpers.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Win32 priority classes as nice values; raising needs privileges we do not ask for.
int niceForClass(DWORD priorityClass)
{
    // Zero means "leave the priority alone": the constructor skips the call for it, so a class
    // such as 0x20 changes nothing.
    switch (priorityClass) {
    case 0x40:
        return 10; // idle
    case 0x4000:
        return 5; // below normal
    default:
        return 0;
    }
}

// Lock file name for an instance name: letters, digits, '-', '_' and '.' stay;
// anything else (separators, "..") is written as %XX of its UTF-8 bytes.
std::string lockFileName(const CxString& name)
{
    std::string out;
    // The percent sign is itself escaped, so two different names cannot produce the same file
    // name. For example, CX_A/B_APPMUTEX becomes CX_A%2FB_APPMUTEX.lock.
    for (unsigned char c : compat::utf16ToUtf8(static_cast<const char16_t*>(name))) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the terminating zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out + ".lock";
}

// The format must hold exactly one %s. The flush makes a line without a newline, such as "Stopping
// X.", show before a slow step begins.
void printLine(const char* format, const std::string& text)
{
    std::printf(format, text.c_str());
    std::fflush(stdout);
}

std::string utf8(const char16_t* text)
{
    return text ? compat::utf16ToUtf8(text) : std::string();
}

} // namespace

CxAppInit::CxAppInit(const char16_t* serviceName, DWORD priorityClass)
{
    GetCurrentExecPath(m_directory);
    GetCurrentExecFileName(m_fileName);
    if (const int nice = niceForClass(priorityClass))
        compat::lowerProcessPriority(nice);
    if (!serviceName || !*serviceName)
        return;
    m_serviceName = serviceName;
    // A service name alone is not enough: without the notification socket in the environment,
    // m_service stays unset and the program runs as an ordinary one.
    if (!std::getenv("NOTIFY_SOCKET"))
        return;
    // Service stop requests arrive as SIGTERM from the service manager.
    compat::watchStopSignal();
    m_service = 1;
}

CxAppInit::~CxAppInit()
{
    SetServiceReady();
    SetServiceStop();
}

int CxAppInit::IsOnlyOneApp(const char16_t* name, const char16_t* message)
{
    CxString mutexName;
    mutexName.Format(u"CX_%s_APPMUTEX", name ? name : u"");
    mutexName.MakeUpper();
    // Drops the lock from an earlier call first, so a repeated call does not compete with this
    // object's own lock.
    m_lock.reset();
    m_lock = compat::tryLockFileExclusive(compat::runtimeFolder() / lockFileName(mutexName));
    if (m_lock)
        return 1;
    if (!m_service)
        compat::beep(300, 300);
    if (!m_service && message && *message)
        MessageBoxFmt(0, message, static_cast<const char16_t*>(m_fileName));
    return 0;
}

int CxAppInit::IsServiceMode()
{
    // Turns to 0 once a stop is signalled, so a loop that polls this ends by itself.
    return m_service && !compat::stopSignalled() ? 1 : 0;
}

void CxAppInit::SetServiceReady()
{
    if (m_service && !compat::notifyServiceManager("READY=1")) {
        const std::string name = utf8(m_serviceName);
        const std::string texts[] = {name + " error: " + std::to_string(errno), "SetServiceStatus"};
        compat::reportEvent(name, compat::EventType::Error, texts);
    }
}

void CxAppInit::WaitServiceStop()
{
    if (!m_service)
        return;
    compat::Waitable* objects[] = {&compat::stopSignal()};
    compat::waitForObjects(objects, false, INFINITE);
}

void CxAppInit::SetServiceStop()
{
    if (m_service)
        compat::notifyServiceManager("STOPPING=1");
}

void CxInstallService(const char16_t* path, const char16_t* name, const char16_t* displayName, const char16_t*, int)
{
    std::string error;
    if (!compat::serviceManagerAvailable()) {
        printLine("OpenSCManager failed - %s\n", "no user service manager (0x0)");
        return;
    }
    if (compat::installService(utf8(path), utf8(name), utf8(displayName), &error))
        printLine("%s installed.\n", utf8(displayName));
    else
        printLine("CreateService failed - %s\n", error);
}

void CxStopService(const char16_t* name, const char16_t* displayName)
{
    std::string error;
    if (!compat::serviceManagerAvailable()) {
        printLine("OpenSCManager failed - %s\n", "no user service manager (0x0)");
        return;
    }
    if (compat::queryService(utf8(name)) == compat::ServiceState::NotPresent) {
        printLine("OpenService failed - %s\n", "service not present (0x424)");
        return;
    }
    printLine("Stopping %s.", utf8(displayName));
    // The state is queried only after the stop request succeeds; a service still running then
    // counts as a failure.
    const bool stopped
        = compat::stopService(utf8(name), &error) && compat::queryService(utf8(name)) != compat::ServiceState::Running;
    printLine(stopped ? "\n%s stopped.\n" : "\n%s failed to stop.\n", utf8(displayName));
}

void CxRemoveService(const char16_t* name, const char16_t* displayName)
{
    // A failed stop does not end the removal. A missing service manager has already been reported
    // by this call, hence the silent return below.
    CxStopService(name, displayName);
    std::string error;
    if (!compat::serviceManagerAvailable())
        return;
    if (compat::removeService(utf8(name), &error))
        printLine("%s removed.\n", utf8(displayName));
    else
        printLine("DeleteService failed - %s\n", error);
}
