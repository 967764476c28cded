// Starting programs and watching them: posix_spawn with an argument vector
// (never a shell), the child's signal mask and dispositions reset, a pidfd to
// wait on, the exit code, and the program's first titled window. The one
// process starter of the suite. One owner thread per Process object.
#pragma once

#include "compat/win/UniqueFd.h"

#include "compat/win/Waitable.h"
#include "verdigowin_export.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace compat {

struct StartOptions
{
    std::filesystem::path workingFolder; // empty: ours
    bool quiet = false; // standard output and error to /dev/null
    bool noInput = false; // standard input from /dev/null
    // When set, the child's standard output (and, with errorToOutput, its
    // standard error) is this descriptor; quiet no longer applies to them.
    int outputFd = -1;
    bool errorToOutput = false;
};

class VERDIGOWIN_EXPORT Process : public Waitable
{
public:
    // program: an absolute path, or a bare file name taken from the program
    // folder (no PATH search). arguments exclude argv[0]. Null on failure,
    // with the reason in *error when given.
    static std::unique_ptr<Process> start(const std::filesystem::path& program,
        const std::vector<std::string>& arguments, const StartOptions& options = {}, std::string* error = nullptr);
    // A program still running is left running; it is reaped in the background.
    ~Process() override;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return m_pid; }
    bool running() { return !isSignalled(); }
    // The exit status once ended: the exit code, or 128 + signal number.
    std::optional<int> exitCode();
    std::optional<int> wait(DWORD timeoutMs);
    bool signal(int signalNumber);

    int waitFd() const override { return m_fd.get(); }
    bool isSignalled() override;
    bool acquire() override { return isSignalled(); }

private:
    Process(pid_t pid, int fd, bool polling);

    pid_t m_pid;
    compat::UniqueFd m_fd;
    bool m_polling;
    std::optional<int> m_status;
};

// The program's first top-level window with a non-empty title, waiting until
// it appears; null when the program ends first or the time runs out.
VERDIGOWIN_EXPORT HWND waitForMainWindow(Process& process, DWORD timeoutMs);

// Whether a process with this id runs (a zombie counts as gone). Another
// user's counts as running: it cannot be told from ours by its id alone.
VERDIGOWIN_EXPORT bool processRuns(DWORD pid);

// The running program's file, its folder and its file name.
VERDIGOWIN_EXPORT std::filesystem::path programPath();
VERDIGOWIN_EXPORT std::filesystem::path programFolder();
VERDIGOWIN_EXPORT std::string programName();

// Splits a Win32-style command line into arguments with the Win32 rules
// (quotes group, "\"" is a quote, backslashes count only before a quote).
VERDIGOWIN_EXPORT std::vector<std::string> splitCommandLine(std::string_view commandLine);

} // namespace compat
