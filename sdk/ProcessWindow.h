// Starting a program of the suite and finding its main window: the first
// titled top-level window the new process makes (the Linux meaning of "input
// idle"). Any thread; the new process is never waited for beyond that.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinMessages.h"

// Only the size is read; the rest of the start-up record is the GUI's.
struct STARTUPINFOW
{
    DWORD cb;
};

// The process ids of a started program. There are no process handles here:
// hProcess and hThread are always null, and the main thread's id is the
// process id.
struct PROCESS_INFORMATION
{
    void* hProcess;
    void* hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// How long CreateProcessMainWnd waits for a program that is still running but
// shows no window yet.
inline constexpr DWORD kMainWindowWaitMs = 30000;

// applicationName: the program (absolute, or a file of the program folder),
// or null to take the first word of commandLine; commandLine is quoted as on
// Win32 and its first word is the program's own name. Never run through a
// shell. The inherit and creation flags have no meaning here and are ignored;
// currentFolder (suite path text, may be null) becomes the working folder.
// Null when the program cannot start, ends, or shows no window in time; the
// process information is filled whenever the program started.
BASALTU_EXPORT HWND CreateProcessMainWnd(const char16_t* applicationName, const char16_t* commandLine,
    BOOL inheritHandles, DWORD creationFlags, const char16_t* currentFolder, const STARTUPINFOW* startupInfo,
    PROCESS_INFORMATION* processInformation);

// The process's main window as it is now; null when it has none (yet).
BASALTU_EXPORT HWND FindProcessMainWnd(const PROCESS_INFORMATION* processInformation);
