// The start-up object of a program: its folder and file name, the single-
// instance test, and service mode under the user's service manager (systemd
// notify protocol). Each program keeps one for its whole life; IsOnlyOneApp
// is meant for the start thread. The instance lock is a flock'ed file in the
// runtime folder, so it ends with its holder, also when that one crashes.
#pragma once

#include "basaltu_export.h"
#include "compat/win/UniqueFd.h"
#include "compat/win/WinTypes.h"
#include "sdk/CxString.h"

class BASALTU_EXPORT CxAppInit
{
public:
    // serviceName null or empty: an ordinary program. With a name, service
    // mode is on when the service manager started us (NOTIFY_SOCKET set).
    // priorityClass 32 is normal; other classes lower the process's nice value.
    explicit CxAppInit(const char16_t* serviceName = nullptr, DWORD priorityClass = 32);
    virtual ~CxAppInit();
    // A copy would release the instance lock twice.
    CxAppInit(const CxAppInit&) = delete;
    CxAppInit& operator=(const CxAppInit&) = delete;

    const CxString& GetExecDirectory() const { return m_directory; }
    const CxString& GetExecFileName() const { return m_fileName; }

    // 1 for the first instance of "CX_<NAME>_APPMUTEX" (the name upper-cased),
    // 0 otherwise; a second instance shows message (when not empty, with the
    // program file name for %s) outside service mode.
    int IsOnlyOneApp(const char16_t* name, const char16_t* message);

    int IsServiceMode();
    void SetServiceReady();
    void WaitServiceStop();
    void SetServiceStop();

private:
    CxString m_directory;
    CxString m_fileName;
    compat::UniqueFd m_lock;
    int m_service = 0;
    CxString m_serviceName;
};

// Console tools for the program's service (a user unit of the service manager).
BASALTU_EXPORT void CxInstallService(const char16_t* path, const char16_t* name, const char16_t* displayName,
    const char16_t* dependencies, int interactive);
BASALTU_EXPORT void CxStopService(const char16_t* name, const char16_t* displayName);
BASALTU_EXPORT void CxRemoveService(const char16_t* name, const char16_t* displayName);
