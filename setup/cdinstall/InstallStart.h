// The installer's start: configuration, unsupported systems, one running copy
// per login, the log, the clean-up of a disc-change copy, the selection and
// the task list, with a resume entry while an installation is under way. The
// windows come through InstallerUi, so the flow runs without them in tests.
// GUI thread only.
#pragma once

#include "setup/cdinstall/CInstallConfig.h"
#include "setup/cdinstall/CInstallTask.h"

#include <filesystem>
#include <string>

namespace setup {

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr const char* kInstanceName = "Install-{b3951866-5e39-4dad-89b2-bdd69d476131}";
inline constexpr const char* kCdInstallKey = "Software\\Veltrax\\CDInstall";
inline constexpr const char* kResumeValue = "VXCDInst";

class InstallerUi
{
public:
    enum class Icon { Error, Warning, Question, Information };
    virtual ~InstallerUi() = default;
    virtual void ShowMessage(const std::string& text, Icon icon) = 0;
    // kIdOk, kIdCancel or 3 (a disc change started).
    virtual int RunSelection(CInstallConfig& config, CTaskList& tasks) = 0;
    // True when a task asked for a new login: the resume entry stays.
    virtual bool RunTaskList(CInstallConfig& config, CTaskList& tasks) = 0;
};

// The one-shot autostart entry that resumes an installation at the next
// login: "<autostart folder>/VXCDInst.desktop".
std::filesystem::path ResumeEntryFile();
// The resume command: the program, the handset key and the interface number.
StringList ResumeCommand(const std::string& program, const std::string& handsetKey, int interfaceNumber);
// Writes the entry for a non-empty command, removes it for an empty one; logs
// what it does. Always true: a failure is only logged.
bool SetResumeCommand(const StringList& command);
// The login session ends under the task list: the entry written at the
// selection stays while tasks remain to start, and goes once the last one
// has started.
void EndOfSession(const CInstallConfig& config);
// Deletes the folder a disc-change copy left ("TempDir"), when it is one of
// the installer's own, and the value.
void RemoveDiscChangeFolder();

struct InstallerOptions
{
    std::string program; // the running program's path, for the resume command
    const char* instanceName = kInstanceName;
    // Makes the tasks of the sections; null: no task.
    CTaskList::TaskFactory taskFactory;
};

// The whole run; the program's exit code.
int RunInstaller(CInstallConfig& config, InstallerUi& ui, const InstallerOptions& options);

} // namespace setup
