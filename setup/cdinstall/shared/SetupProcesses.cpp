/*
 * Runs programs from argument vectors and turns their end into one int. Both public calls check
 * the command, start it, hand its process id to the callback and then pass to finish for the
 * result. RunAndCapture also reads the output to its end before finish, so its wait time begins
 * only after the pipe has closed.
 */
#include "setup/cdinstall/shared/SetupHelpers.h"

#include "compat/win/Process.h"
#include "compat/win/UniqueFd.h"
#include "compat/win/WinMessages.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace setup {

namespace {

// Refuses what cannot run as given: an empty command, or one longer than
// the limit, which a caller would otherwise have had cut.
bool commandAccepted(const StringList& command)
{
    if (command.empty() || command.front().empty())
        return false;
    std::size_t length = 0;
    // The extra one stands for the separator after each argument: "/a" and "b" count as 5.
    for (const std::string& argument : command)
        length += argument.size() + 1;
    if (length > kMaxCommandLength) {
        if (LogRoutine log = GetLogRoutine())
            log("Command refused, longer than %zu bytes: %s\n", kMaxCommandLength, command.front().c_str());
        return false;
    }
    return true;
}

std::unique_ptr<compat::Process> startCommand(const StringList& command, const compat::StartOptions& options)
{
    std::string error;
    auto process
        = compat::Process::start(command.front(), StringList(command.begin() + 1, command.end()), options, &error);
    if (!process) {
        if (LogRoutine log = GetLogRoutine())
            log("Cannot run %s: %s\n", command.front().c_str(), error.c_str());
    }
    return process;
}

// A wait of 0 only looks: a process still running gives kStillActive, and one that ended without
// an exit code gives -1.
int finish(compat::Process& process, DWORD waitMs)
{
    if (waitMs == 0)
        return process.running() ? kStillActive : process.exitCode().value_or(-1);
    const auto code = process.wait(waitMs);
    return code ? *code : kStillActive;
}

} // namespace

std::string CommandText(const StringList& command)
{
    std::string text;
    for (const std::string& argument : command) {
        if (!text.empty())
            text += ' ';
        // An empty argument gets quotes so that it stays visible in the line. Quotes inside an
        // argument are not escaped.
        if (argument.empty() || argument.find_first_of(" \t\"") != std::string::npos)
            text += '"' + argument + '"';
        else
            text += argument;
    }
    return text;
}

int RunAndWait(const StringList& command, DWORD waitMs, const StartedCallback& started)
{
    if (!commandAccepted(command))
        return -1;
    auto process = startCommand(command, {});
    if (!process)
        return -1;
    if (started)
        started(process->pid());
    return finish(*process, waitMs);
}

int RunAndCapture(const StringList& command, std::string& output, DWORD waitMs, const StartedCallback& started,
    bool errorToPipe, bool echo)
{
    if (!commandAccepted(command))
        return -1;
    int ends[2];
    // Close-on-exec keeps other programs started meanwhile from inheriting the write end, which
    // would hold the pipe open.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    compat::UniqueFd readEnd(ends[0]);
    compat::UniqueFd writeEnd(ends[1]);
    compat::StartOptions options;
    options.outputFd = writeEnd.get();
    options.errorToOutput = errorToPipe;
    auto process = startCommand(command, options);
    if (!process)
        return -1;
    if (started)
        started(process->pid());
    // Our copy of the write end must go before the reading starts; while it is open, read would
    // never report the end of the output.
    writeEnd.reset();
    output.clear();
    char piece[1024];
    for (;;) {
        const ssize_t got = ::read(readEnd.get(), piece, sizeof piece);
        // A signal that interrupts the read is no end of output, so the read is repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        output.append(piece, std::size_t(got));
        if (echo)
            std::fwrite(piece, 1, std::size_t(got), stdout);
    }
    return finish(*process, waitMs);
}

} // namespace setup
