/*
 * Takes an installation from start-up through the selection to the task list, and keeps the
 * autostart entry that resumes it in step with its progress. RunInstaller repeats the selection
 * until it can go on, writes the entry before the first task starts and removes it afterwards
 * unless a new login is due. While the task list runs, config.resume is true; EndOfSession reads
 * that flag to decide whether the entry may stay.
 */
#include "setup/cdinstall/InstallStart.h"

#include "compat/commonry/Autostart.h"
#include "compat/win/AtomicFile.h"
#include "setup/cdinstall/DiscChange.h"
#include "setup/cdinstall/InstallLog.h"
#include "setup/cdinstall/InstallTexts.h"
#include "setup/cdinstall/PackageQueries.h"
#include "setup/cdinstall/SystemChecks.h"
#include "setup/cdinstall/shared/CRegistryKey.h"

#include <span>

namespace setup {

namespace fs = std::filesystem;

fs::path ResumeEntryFile()
{
    return commonry::AutostartFile().parent_path() / (std::string(kResumeValue) + ".desktop");
}

StringList ResumeCommand(const std::string& program, const std::string& handsetKey, int interfaceNumber)
{
    // The handset key stays one element although it holds a blank; quoting happens only when the
    // list is turned into text.
    return {program, handsetKey, std::to_string(interfaceNumber)};
}

bool SetResumeCommand(const StringList& command)
{
    const fs::path file = ResumeEntryFile();
    std::error_code error;
    if (command.empty()) {
        LogMessage("Remove CD-Installer Run Key (%s)\n", kResumeValue);
        // Removing a file that is not there sets no error, so clearing the entry twice does no
        // harm.
        fs::remove(file, error);
        if (error)
            LogMessage("Remove CD-Installer Run Key (%s) failed\n", kResumeValue);
        return true;
    }
    LogMessage("Set CD-Installer Run Key (%s): \"%s\"\n", kResumeValue, CommandText(command).c_str());
    std::string exec;
    bool oneLine = true;
    for (const std::string& argument : command) {
        // A line break in an argument would end the Exec line and turn the rest into lines of
        // their own, so such a command is not written and counts as a failure.
        oneLine = oneLine && argument.find_first_of("\r\n") == std::string::npos;
        exec += (exec.empty() ? "" : " ") + commonry::QuoteExecArgument(argument);
    }
    const std::string text = "[Desktop Entry]\nType=Application\nName=Verdigo Installation\n"
                             "Comment=Continues the installation after logging in again\nExec="
        + exec + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    compat::AtomicFile out;
    fs::create_directories(file.parent_path(), error);
    // The chain stops at the first failure, so commit is reached only after the folder, the open
    // and the write have all succeeded.
    const bool written = oneLine && !error && out.open(file)
        && out.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) && out.commit();
    if (!written)
        LogMessage("Set CD-Installer Run Key (%s) failed\n", kResumeValue);
    return true;
}

void EndOfSession(const CInstallConfig& config)
{
    if (!config.resume.load())
        SetResumeCommand({});
}

void RemoveDiscChangeFolder()
{
    CRegistryKey key(kMachineRoot, kCdInstallKey);
    const std::string folder = key.ReadText("", "TempDir", "");
    if (!folder.empty() && FolderExists(folder))
        RemoveOwnTempFolder(folder);
    // The value goes even when the folder was missing or not removed, so the next start does not
    // try the same path again.
    key.Delete("", "TempDir");
}

int RunInstaller(CInstallConfig& config, InstallerUi& ui, const InstallerOptions& options)
{
    config.Load();
    if (MatchOSList(config.unsupportedOS, false)) {
        ui.ShowMessage(LookupText(config.unsupportedOSText, 0, false), InstallerUi::Icon::Error);
        return 0;
    }
    // Comes before the instance check, so a disc-change child is not turned away because another
    // copy is running.
    if (config.discChangeChild) {
        DiscChangeOptions child;
        child.program = options.program;
        return RunDiscChangeChild(config, child);
    }
    // A second copy must leave here, before it removes the resume entry or rotates the log of the
    // first.
    if (IsAlreadyRunning(options.instanceName))
        return 0;
    // A resume entry runs once, as RunOnce did: this start has taken it.
    std::error_code error;
    fs::remove(ResumeEntryFile(), error);
    OpenLog(config.logFolder);

    CTaskList tasks;
    tasks.Build(options.taskFactory);
    // Must come before the selection: CNotListedTask adds handsets to the catalogue in phase 0,
    // and the selection works on the finished catalogue.
    tasks.AdaptCatalogue(config, 0);
    config.SelectFromArguments();
    RemoveDiscChangeFolder();

    const std::string appName = LookupText("IDS_APPNAME", 200);
    for (;;) {
        if (!config.SelectionComplete() || config.showSelection) {
            if (ui.RunSelection(config, tasks) != kIdOk)
                return 0;
        }
        // A selection can be complete and still match no catalogue entry, hence the null checks.
        INTERFACE_INFO* selected = config.SelectedInterface();
        if (!config.SelectedHandset() || !selected) {
            ui.ShowMessage(FillText(LookupText("IDS_MSG_FATAL_ERROR", 301), {appName}), InstallerUi::Icon::Error);
            return 0;
        }
        if (selected->runsProgram) {
            // The arguments text begins with its blank: no empty first word.
            StringList command;
            SplitCommandLine(TrimWhite(selected->programArguments).c_str(), &command);
            // The program goes in after the split, so blanks in its path do not break it into
            // words.
            command.insert(command.begin(), selected->program);
            std::string output;
            RunAndCapture(command, output, INFINITE);
            return 0;
        }
        const StringList resume = ResumeCommand(options.program, config.selectedHandsetKey, selected->number);
        config.resumeCommandLine = CommandText(resume);
        SetResumeCommand(resume);
        // No installer engine to update here: the check always passes.
        if (!IsMsiOlderThan(200)) {
            tasks.ApplySelection(config);
            break;
        }
        config.showSelection = true;
    }
    // Set only around the task list, so a session that ends during it keeps the resume entry.
    config.resume = true;
    const bool newLogin = ui.RunTaskList(config, tasks);
    config.resume = false;
    if (newLogin)
        LogMessage("The installation goes on at the next login\n");
    else
        SetResumeCommand({});
    CloseLog();
    return 0;
}

} // namespace setup
