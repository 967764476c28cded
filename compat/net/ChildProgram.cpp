/*
 * Runs one program to its end or to its time limit; a program that overruns is killed and then
 * waited for, so none is left behind.
 */
#include "compat/net/ChildProgram.h"

#include "compat/win/Process.h"

#include <csignal>

namespace compat::net {

int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments, int timeoutMs)
{
    if (!program.is_absolute())
        return kProgramNotStarted;
    StartOptions options;
    options.quiet = true;
    options.noInput = true;
    const auto process = Process::start(program, arguments, options);
    if (!process)
        return kProgramNotStarted;
    // A negative limit counts as 0, since cast as it is, -1 would become INFINITE.
    if (const auto code = process->wait(timeoutMs < 0 ? 0 : static_cast<DWORD>(timeoutMs)))
        return *code;
    process->signal(SIGKILL);
    process->wait(INFINITE);
    return kProgramTimedOut;
}

} // namespace compat::net
