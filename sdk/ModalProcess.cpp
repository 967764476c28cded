/*
 * Starts a program on a helper thread and pumps the calling thread's messages until that thread
 * ends, which happens when the child exits or fails to start or show its window.
 */
#include "sdk/ModalProcess.h"

#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "compat/win/Waitable.h"
#include "sdk/MsgWaits.h"
#include "sdk/ProcessWindow.h"

void CreateModalProcess(HWND, const char16_t* commandLine, int)
{
    if (!commandLine)
        return;
    auto arguments = compat::splitCommandLine(compat::utf16ToUtf8(commandLine));
    if (arguments.empty())
        return;
    const std::string program = arguments.front();
    arguments.erase(arguments.begin());
    // The texts are captured as copies, and starting the child and waiting for its window block
    // only this thread.
    compat::Thread launcher([program, arguments] {
        auto child = compat::Process::start(program, arguments);
        // No titled window within the deadline: the child is left to itself,
        // as a failed start.
        if (!child || !compat::waitForMainWindow(*child, kMainWindowWaitMs))
            return;
        child->wait(INFINITE);
    });
    if (launcher.started())
        ProcMsgWaitForSingleObject(&launcher, INFINITE);
}
