/*
 * Turns Win32-style start arguments into a program, an argument list and a working folder, starts
 * the process, and waits a bounded time for its main window. The process id put in the caller's
 * record is what FindProcessMainWnd later uses to look the window up again.
 */
#include "sdk/ProcessWindow.h"

#include "compat/win/Messages.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "sdk/DriveTable.h"

#include <string>
#include <vector>

HWND CreateProcessMainWnd(const char16_t* applicationName, const char16_t* commandLine, BOOL, DWORD,
    const char16_t* currentFolder, const STARTUPINFOW*, PROCESS_INFORMATION* processInformation)
{
    // Cleared before any early return, so after a failed start the id is 0 and FindProcessMainWnd
    // gives null.
    if (processInformation)
        *processInformation = {};
    std::vector<std::string> arguments;
    if (commandLine)
        arguments = compat::splitCommandLine(compat::utf16ToUtf8(commandLine));
    std::string program;
    if (applicationName && *applicationName)
        program = compat::utf16ToUtf8(applicationName);
    else if (!arguments.empty())
        program = arguments.front();
    if (program.empty())
        return nullptr;
    // The first word names the program itself, as argv[0] does.
    if (!arguments.empty())
        arguments.erase(arguments.begin());

    compat::StartOptions options;
    if (currentFolder && *currentFolder) {
        // A folder that maps to no system path stops the call before anything is started.
        options.workingFolder = basalt::toSystemPath(std::u16string_view(currentFolder));
        if (options.workingFolder.empty())
            return nullptr;
    }
    auto process = compat::Process::start(program, arguments, options);
    if (!process)
        return nullptr;
    // Filled before the wait, so the caller has the id even when no window appears in time.
    if (processInformation) {
        processInformation->dwProcessId = static_cast<DWORD>(process->pid());
        processInformation->dwThreadId = static_cast<DWORD>(process->pid());
    }
    // Ends with the program, so a program that dies at start costs no wait.
    return compat::waitForMainWindow(*process, kMainWindowWaitMs);
}

HWND FindProcessMainWnd(const PROCESS_INFORMATION* processInformation)
{
    if (!processInformation || processInformation->dwProcessId == 0)
        return nullptr;
    return compat::findProcessMainWindow(static_cast<pid_t>(processInformation->dwProcessId));
}
