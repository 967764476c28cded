/*
 * Forms the C boundary of the library. The working actions pass through guarded(), which turns a
 * null session or an exception into the failure code, while the three plain entry points report
 * success without looking at their session. The command-line query has its own handling because it
 * reports 1 or 0 instead of an installer code.
 */
#include "setup/customactions/Tidewell.h"

#include "setup/customactions/core/TidewellActions.h"

#include <cstring>
#include <exception>

namespace {

// No exception leaves the library: a failure inside is the action's failure.
template<class Action>
unsigned guarded(tidewell::InstallerSession* session, Action action)
{
    // Checked before the action runs, since actions take the session by reference.
    if (!session)
        return tidewell::kFunctionFailed;
    try {
        return action(*session);
    } catch (const std::exception& error) {
        tidewell::Trace(std::string("Custom action failed: ") + error.what() + "\n");
    } catch (...) {
        tidewell::Trace("Custom action failed\n");
    }
    return tidewell::kFunctionFailed;
}

} // namespace

extern "C" {

unsigned OnInit(tidewell::InstallerSession*)
{
    return tidewell::kSuccess;
}

unsigned OnReady(tidewell::InstallerSession*)
{
    return tidewell::kSuccess;
}

unsigned OnTest(tidewell::InstallerSession*)
{
    return tidewell::kSuccess;
}

unsigned CheckProgramRunning(tidewell::InstallerSession* session)
{
    return guarded(session, [](tidewell::InstallerSession& s) { return tidewell::CheckProgramRunning(s); });
}

unsigned SetRegLang(tidewell::InstallerSession* session)
{
    return guarded(session, [](tidewell::InstallerSession& s) { return tidewell::SetRegLang(s); });
}

unsigned TuneLanguage(tidewell::InstallerSession* session)
{
    return guarded(session, [](tidewell::InstallerSession& s) { return tidewell::TuneLanguage(s); });
}

unsigned OnUninstall(tidewell::InstallerSession* session)
{
    return guarded(session, [](tidewell::InstallerSession& s) { return tidewell::OnUninstall(s); });
}

int SetupGetCommandLine(const char* path, char* buffer, int size)
{
    if (!path || !buffer || size <= 0)
        return 0;
    // Cleared first, so each later failure leaves an empty string.
    buffer[0] = '\0';
    try {
        const std::string command = tidewell::ComposeSetupCommandLine(path);
        // The terminator needs a byte too: "DOWNLOAD=1" has 10 characters and fits from a size of
        // 11. An empty command line also returns 1.
        if (command.size() >= std::size_t(size))
            return 0;
        std::memcpy(buffer, command.c_str(), command.size() + 1);
        return 1;
    } catch (...) {
        buffer[0] = '\0';
        return 0;
    }
}
}
