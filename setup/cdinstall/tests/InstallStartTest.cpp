/*
 * Runs the installer's start with scripted dialogs and checks which of them appear, how long the
 * resume entry lives and what is cleaned up. A test writes the INI files, builds a configuration
 * from command-line words and hands it with the script to RunInstaller, which calls back into the
 * script. The resume entry and the stored disc-change folder lie outside the configuration, so
 * they are checked on disk and in the registry key.
 */
#include "setup/cdinstall/InstallStart.h"
#include "setup/cdinstall/InstallTasks.h"
#include "setup/cdinstall/shared/CRegistryKey.h"
#include "setup/cdinstall/tests/InstallFixture.h"

#include <fstream>
#include <functional>
#include <iterator>

using namespace setup;
using namespace setup::test;
namespace fs = std::filesystem;

namespace {

// The windows as a script: what each dialog answers, and what was shown.
class ScriptedUi : public InstallerUi
{
public:
    int selectionAnswer = kIdOk;
    int selections = 0;
    int taskLists = 0;
    // Sampled while the task list is up, because the entry is gone again once RunInstaller
    // returns. It is true only if the file exists and the configuration still asks for a resume.
    bool resumeEntryDuringTasks = false;
    std::vector<std::string> messages;
    // Optional hook that runs inside the task list, after the sample above is taken, so it may
    // change config.resume without disturbing it.
    std::function<void(CInstallConfig&)> duringTasks;

    void ShowMessage(const std::string& text, Icon) override { messages.push_back(text); }
    int RunSelection(CInstallConfig& config, CTaskList&) override
    {
        // Counted before the answer is looked at, so a cancelled dialog counts as shown. Only an
        // OK answer changes the configuration's choice.
        ++selections;
        // The dialog's choice: the first listed interface of the first handset.
        if (selectionAnswer == kIdOk && !config.handsets.empty() && !config.handsets[0].interfaces.empty())
            config.Select(&config.handsets[0], &config.handsets[0].interfaces[0]);
        return selectionAnswer;
    }
    bool RunTaskList(CInstallConfig& config, CTaskList&) override
    {
        ++taskLists;
        resumeEntryDuringTasks = fs::exists(ResumeEntryFile()) && config.resume;
        if (duringTasks)
            duringTasks(config);
        return false;
    }
};

std::string entryText(const fs::path& file)
{
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class InstallStart : public InstallFixture
{
protected:
    // Writes a handset with interfaces 0 and 1 and starts the installer on it. Load is not called
    // here, unlike in the fixture's load(): reading the files is left to RunInstaller.
    int run(const StringList& arguments, ScriptedUi& ui, const std::string& install = "[Main]\n")
    {
        WriteFile(m_disc / "Install.ini", install);
        WriteFile(m_disc / "Models.ini", "[SONY X1]\nInterface 0=1,1,USB,app.zip\nInterface 1=3,1,BT,app.zip\n");
        CInstallConfig config(m_disc.string(), arguments, 0x0409);
        InstallerOptions options;
        options.program = (m_disc / "install").string();
        // Each run is a program of its own: its own single-instance name.
        m_instance = "Install-test-" + std::to_string(++m_runs);
        options.instanceName = m_instance.c_str();
        return RunInstaller(config, ui, options);
    }
    std::string m_instance;
    // Makes the names Install-test-1, Install-test-2 and so on. A name once taken stays taken in
    // this process, and a run that reused it would end before showing a dialog.
    int m_runs = 0;
};

} // namespace

TEST_F(InstallStart, TheFlowFollowsTheCommandLineAndTheAnswers)
{
    // The last three fields are the expected numbers of selection dialogs, task lists and
    // messages. Interface 4 is not among the two that run() writes, and "debian:12+" matches the
    // Debian 12 that the fixture reports.
    struct Case
    {
        const char* name;
        StringList arguments;
        int selectionAnswer;
        std::string install;
        int selections;
        int taskLists;
        std::size_t messages;
    } cases[] = {
        {"a complete choice starts the task list at once", {"SONY X1", "1"}, kIdOk, "[Main]\n", 0, 1, 0},
        {"-s shows the choice first", {"-s", "SONY X1", "1"}, kIdOk, "[Main]\n", 1, 1, 0},
        {"an interface the handset lacks asks", {"SONY X1", "4"}, kIdOk, "[Main]\n", 1, 1, 0},
        {"cancel ends", {}, kIdCancel, "[Main]\n", 1, 0, 0},
        {"a disc change ends", {}, 3, "[Main]\n", 1, 0, 0},
        {"an unsupported system is refused", {"SONY X1", "1"}, kIdOk,
            "[Main]\nUnsupported OS=XP, debian:12+\nUnsupported OS String=IDS_NO\n", 0, 0, 1},
        {"a disc-change child without its information starts nothing", {"-c"}, kIdOk, "[Main]\n", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUi ui;
        ui.selectionAnswer = c.selectionAnswer;
        EXPECT_EQ(run(c.arguments, ui, c.install), 0);
        EXPECT_EQ(ui.selections, c.selections);
        EXPECT_EQ(ui.taskLists, c.taskLists);
        EXPECT_EQ(ui.messages.size(), c.messages);
        // Without a task list the flag keeps its initial false, so one comparison covers both
        // kinds of case.
        EXPECT_EQ(ui.resumeEntryDuringTasks, c.taskLists > 0);
        EXPECT_FALSE(fs::exists(ResumeEntryFile()));
    }
}

TEST_F(InstallStart, TheResumeEntryHoldsTheCommandAndRunsOnce)
{
    ASSERT_TRUE(SetResumeCommand(ResumeCommand("/media/disc one/install", "SONY X1", 1)));
    const std::string entry = entryText(ResumeEntryFile());
    // Each word is quoted on its own, which keeps the space in "disc one" from splitting the path
    // when the login runs the command.
    EXPECT_NE(entry.find("Exec=\"/media/disc one/install\" \"SONY X1\" \"1\"\n"), std::string::npos);
    EXPECT_EQ(ResumeEntryFile().parent_path().filename(), "autostart");

    // A second installer of the login leaves it; the next start takes it.
    ScriptedUi ui;
    // Cancelling keeps the last run from reaching a task list, so the entry's removal there is the
    // work of the start alone.
    ui.selectionAnswer = kIdCancel;
    // The question also claims the name: the first call answers false and holds it, and the
    // RunInstaller below then finds it taken.
    ASSERT_FALSE(IsAlreadyRunning("Install-held"));
    WriteFile(m_disc / "Install.ini", "[Main]\n");
    CInstallConfig config(m_disc.string(), {}, 0x0409);
    InstallerOptions options;
    options.instanceName = "Install-held";
    RunInstaller(config, ui, options);
    EXPECT_EQ(ui.selections, 0);
    EXPECT_TRUE(fs::exists(ResumeEntryFile()));
    run({}, ui);
    EXPECT_FALSE(fs::exists(ResumeEntryFile()));
}

TEST_F(InstallStart, ASessionEndingUnderTheTaskListKeepsTheEntryOnlyWhileTasksRemain)
{
    for (const bool lastTaskStarted : {false, true}) {
        SCOPED_TRACE(lastTaskStarted ? "last task started" : "tasks remain");
        ScriptedUi ui;
        bool entryAfter = false;
        ui.duringTasks = [&](CInstallConfig& config) {
            if (lastTaskStarted)
                config.resume = false;
            EndOfSession(config);
            // Read inside the hook, since the end of RunInstaller removes the entry in either case
            // and would hide the difference.
            entryAfter = fs::exists(ResumeEntryFile());
        };
        run({"SONY X1", "0"}, ui);
        // Proves that the hook ran. Otherwise entryAfter would still be false and the "last task
        // started" case would pass untested.
        EXPECT_EQ(ui.taskLists, 1);
        EXPECT_EQ(entryAfter, !lastTaskStarted);
    }
}

TEST_F(InstallStart, OnlyTheInstallersOwnDiscChangeFolderIsRemoved)
{
    const fs::path own = compat::tempFolder() / "vxtC0DE.tmp";
    WriteFile(own / "install", "copy");
    const fs::path foreign = *compat::suiteRoot() / "home" / "Documents";
    WriteFile(foreign / "letter.txt", "keep");
    CRegistryKey key(kMachineRoot, kCdInstallKey);
    struct Case
    {
        fs::path folder;
        bool removed;
    } cases[] = {{foreign, false}, {own, true}, {*compat::suiteRoot() / "missing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        ASSERT_TRUE(key.WriteText("", "TempDir", c.folder.c_str()));
        RemoveDiscChangeFolder();
        // The default comes back only when the value is absent: the stored folder name is dropped
        // even where the folder itself is left alone.
        EXPECT_EQ(key.ReadText("", "TempDir", "gone"), "gone");
        if (c.removed)
            EXPECT_FALSE(fs::exists(c.folder));
    }
    EXPECT_EQ(entryText(foreign / "letter.txt"), "keep");
}

TEST_F(InstallStart, AProgramInterfaceRunsItsProgramWithTheWordsAsWritten)
{
    // The program writes each argument it got on a line of its own.
    const fs::path program = m_disc / "tools" / "run";
    // Quoting "$@" keeps empty words and inner spaces, and the result goes beside the script,
    // whatever the working directory is.
    WriteFile(program, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$(dirname \"$0\")/args\"\n");
    fs::permissions(program, fs::perms::owner_all);
    WriteFile(m_disc / "Install.ini", "[Main]\n");
    // Everything after the third comma is the command, its program given relative to the disc
    // folder. The quotes group words and are then dropped: "" must arrive as an empty argument and
    // "a  b" with both spaces.
    WriteFile(m_disc / "Models.ini", "[SONY X1]\nInterface 0=1, 1, USB, tools/run \"My Docs\" -x \"\" \"a  b\"\n");
    CInstallConfig config(m_disc.string(), {"SONY X1", "0"}, 0x0409);
    InstallerOptions options;
    options.program = (m_disc / "install").string();
    options.instanceName = "Install-program-interface";
    options.taskFactory = InstallTaskFactory(config);
    ScriptedUi ui;
    EXPECT_EQ(RunInstaller(config, ui, options), 0);
    EXPECT_EQ(ui.selections, 0);
    EXPECT_EQ(ui.taskLists, 0);
    // Read as soon as RunInstaller returns, so the program must have ended by then.
    EXPECT_EQ(entryText(m_disc / "tools" / "args"), "[My Docs]\n[-x]\n[]\n[a  b]\n");
}
