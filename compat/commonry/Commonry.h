// The shared-functions library every program of the suite loads: the shared
// state of the suite (CommonryState.h) and each process's loggers. Every
// logger call site tests the pointer for null; the loggers are set once at
// start-up by the program's main thread.
#pragma once

#include "commonry_export.h"
#include "compat/commonry/CommonryState.h"
#include "compat/win/WinMessages.h"

#include <string>

class CxLogMsg;
class CxMsgQueue;

// The main window host and the modules, the phone engine, the launcher panel.
COMMONRY_EXPORT extern CxLogMsg* g_pDbgUI;
COMMONRY_EXPORT extern CxLogMsg* g_pDbgEng;
COMMONRY_EXPORT extern CxLogMsg* g_pDbgPanel;

// The host's in-process request queue from the modules to its relay; null
// outside the relay thread's life.
COMMONRY_EXPORT extern CxMsgQueue* g_pQueue;

// Set by the host while its backup and restore wizard runs: the modules
// leave the phone alone then. This process only; UI thread.
COMMONRY_EXPORT extern bool g_bSafekeepExecFlag;

// Set by a module while its refresh of the phone's media cache is
// outstanding: the other modules send the phone nothing until it is
// cleared. This process only; UI thread.
COMMONRY_EXPORT extern bool g_bProcessRefresh;

// The program's main frame window (the engine's hidden frame); null until set.
COMMONRY_EXPORT extern HWND g_pMainFrame;

namespace commonry {

// One line for the log of the running program: the host's logger, else the
// panel's, else the engine's, else the platform's problem line.
COMMONRY_EXPORT void logLine(const std::u16string& line);
// A problem a person must see: in the program's log when there is one, and
// always as the platform's problem line on the standard error.
COMMONRY_EXPORT void reportProblem(const std::u16string& line);

// A module library's start line to the host's logger, when there is one.
// Always true, so that a library's attach step can be just this.
COMMONRY_EXPORT bool logLibraryLine(const char16_t* line);

// Logs a module library's end line to the host's logger when it ends. As a
// global it ends when the library unloads; as a function-static made in
// InitFunDLLModule, only in a library whose descriptor the host asked for.
class COMMONRY_EXPORT LibraryEndLine
{
public:
    explicit constexpr LibraryEndLine(const char16_t* line)
        : m_line(line)
    { }
    ~LibraryEndLine();
    LibraryEndLine(const LibraryEndLine&) = delete;
    LibraryEndLine& operator=(const LibraryEndLine&) = delete;

private:
    const char16_t* m_line;
};

} // namespace commonry
