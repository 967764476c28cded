/*
 * Runs the installer's tasks against a disc folder filled with shell scripts and small zip
 * packages, then checks statuses, boxes and the command lines the scripts logged. A test first
 * lays out the disc (scenario text, packages, exit codes), then calls start(), which loads the
 * configuration, builds the task list, adapts the catalogue and selects one interface. After that
 * it queues the answers for the boxes it expects and calls Check(), Install() or RunTasks(). The
 * scripts talk to the tests through files beside them, and the boxes through two globals, so
 * anything left over from one table case can reach the next unless it is cleared.
 */
#include "setup/cdinstall/InstallTasks.h"
#include "compat/win/MessageBoxHook.h"
#include "compat/win/TextCodec.h"
#include "compat/win/WinMessages.h"
#include "setup/cdinstall/PackageQueries.h"
#include "setup/cdinstall/tests/InstallFixture.h"

#include "modules/Zipkit/tests/support/ZipArchiveMaker.h"

#include <deque>
#include <fstream>
#include <sstream>

using namespace setup;
using namespace setup::box;
using namespace setup::test;
namespace fs = std::filesystem;

namespace {

// The message boxes the tasks show, answered from a script; a box with no
// answer left fails the test.
struct Box
{
    std::string text;
    UINT type = 0;
};
// The box handler is a plain function with no room for a context, so the record and the script are
// globals. SetUp empties both; a table that counts boxes also clears g_boxes for every case.
std::vector<Box> g_boxes;
std::deque<int> g_answers;

int scriptedBox(DWORD, std::u16string_view text, std::u16string_view, UINT type, UINT)
{
    // Recorded before the answer is looked up, so that the failure below can quote the box that
    // nobody expected.
    g_boxes.push_back({compat::utf16ToUtf8(text), type});
    if (g_answers.empty()) {
        ADD_FAILURE() << "unexpected box: " << g_boxes.back().text;
        // ADD_FAILURE does not leave the function, so some answer must still go back to the task.
        // A default that fits the box's buttons lets the task finish and the test report the rest.
        return compat::defaultMessageBoxAnswer(type);
    }
    const int answer = g_answers.front();
    g_answers.pop_front();
    return answer;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readAll(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// A file that does not exist gives an empty list, which is how a test sees that no program was
// started: the package cases that end without an installation expect {}.
std::vector<std::string> lines(const fs::path& file)
{
    std::vector<std::string> all;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    return all;
}

// The scripts are started as programs, so the execute bit is needed. The permissions are replaced,
// not added to: the owner gets everything, group and others nothing.
void makeExecutable(const fs::path& file, const std::string& text)
{
    WriteFile(file, text);
    fs::permissions(file, fs::perms::owner_all);
}

// The second number and the connection come back in the driver's command line: "1, 4, USB_Cable"
// is asked for as USB and 4, "3, 9, Bluetooth" as BT and 9. Interface 1 of the first handset
// carries the same-driver flag, and Brand Other ignores the driver task, so it stays in the
// catalogue whatever the driver supports. Changing the number of handsets here breaks the tests
// that count them.
const char* kModels = "[Brand Brand X]\n"
                      "Interface 0=1, 4, USB_Cable, app.zip\n"
                      "Interface 1=3, 9, Bluetooth, app.zip\n"
                      "Interface 1 Match Same Driver=1\n"
                      "[Brand Other]\n"
                      "Interface 0=1, 2, USB, app.zip\n"
                      "Interface 0 Ignored Tasks=Tellurio Driver\n"
                      "[Acme One]\n"
                      "Interface 0=1, 1, USB, app.zip\n";

// Keeps the disc, the configuration and the task list of the current start(). A test may call
// start() again; both objects are then replaced, so task and handset pointers taken before that
// call are dead.
class InstallTasks : public InstallFixture
{
protected:
    void SetUp() override
    {
        InstallFixture::SetUp();
        g_boxes.clear();
        g_answers.clear();
        compat::setMessageBoxHandler(scriptedBox);
        fs::create_directories(m_disc / "driver");
        m_scenario = m_disc / "driver" / "scenario";
        // The wrapper puts the scenario path in front of the arguments the task gave and passes
        // those on unchanged through "$@". With exec the shell is replaced, so the process the
        // task started is the fake driver itself, and its exit status comes back directly.
        makeExecutable(m_disc / "driver" / "setup",
            "#!/bin/sh\nexec '" FAKE_DRIVER_SETUP "' '" + m_scenario.string() + "' \"$@\"\n");
        // Setting IFS to '|' makes "$*" join the arguments with bars, so a log line shows where
        // one argument ends: "/qf|/s|" and then the package path. /x as the first argument means
        // an uninstall and takes its exit code from uninstall.code, everything else from
        // install.code. If the code file is absent, cat fails and the script exits with 0.
        makeExecutable(m_disc / "pkgsetup",
            "#!/bin/sh\nlog=\"$(dirname \"$0\")/pkgsetup.log\"\n"
            "IFS='|'; echo \"$*\" >> \"$log\"\n"
            "if [ \"$1\" = /x ]; then exit $(cat \"$(dirname \"$0\")/uninstall.code\" 2>/dev/null || echo 0); fi\n"
            "exit $(cat \"$(dirname \"$0\")/install.code\" 2>/dev/null || echo 0)\n");
        package("app.zip", "{A1}", "2.0.0.0", "");
        package("lite.zip", "{A1}", "2.0.0.0", "Lite");
        // Writes the default list of supported handsets, so that a test without a scenario of its
        // own still has a driver that knows the handsets of kModels.
        scenario("");
    }
    // An answer still queued means that a box the test counted on did not appear, which fails the
    // test here. The handler and the address opener are process-wide, so both are reset before the
    // next test.
    void TearDown() override
    {
        compat::setMessageBoxHandler(nullptr);
        SetAddressOpener(nullptr);
        EXPECT_TRUE(g_answers.empty()) << "boxes that never came";
        InstallFixture::TearDown();
    }

    // Builds a package that holds nothing but the properties the tasks compare. app.zip and
    // lite.zip share product code and version and differ in EDITION, so installing one over the
    // other is purely a question of editions.
    void package(
        const std::string& name, const std::string& code, const std::string& version, const std::string& edition)
    {
        const auto bytes = zipkit::test::MakeZip({{"Property.ini",
            "[Property]\nProductCode=" + code + "\nProductVersion=" + version + "\nEDITION=" + edition + "\n"}});
        WriteFile(m_disc / name, std::string(bytes.begin(), bytes.end()));
    }
    // Makes a product look installed by writing its registry entry by hand. The package script
    // writes no such entry, so a package the script "installed" does not count as installed in a
    // later case.
    void installed(const std::string& code, const std::string& version, const std::string& edition)
    {
        CRegistryKey key(HKEY_CURRENT_USER, kProductsKey);
        key.WriteText(code.c_str(), kProductVersionValue, version.c_str());
        key.WriteText(code.c_str(), "ProductName", "Verdigo");
        key.WriteText(code.c_str(), "EDITION", edition.c_str());
    }
    // Every handset of the tests is supported unless the scenario says otherwise.
    void scenario(const std::string& text)
    {
        // A text with its own "supported=" line replaces the default list instead of adding to it.
        // For example, "state=1\n" alone would be written behind the default line, while
        // "supported=Brand Other\n" is written as it is.
        const bool lists = text.find("supported=") != std::string::npos;
        WriteFile(m_scenario, (lists ? "" : "supported=Brand Brand X,Brand Other,Acme One\n") + text);
    }
    // The log lies beside the scenario file and is not emptied by scenario(), so it gathers the
    // requests of all cases in a test. That is why the tests search it for a line and do not
    // compare it whole.
    std::vector<std::string> driverRequests() { return lines(m_scenario.string() + ".log"); }
    std::vector<std::string> packageRequests() { return lines(m_disc / "pkgsetup.log"); }

    // The extra text comes last and may name a section that is already there. "[Tellurio
    // Samples]\nDisabled by Default=1\n" then adds a key to the samples section above, and its
    // package stays as set.
    std::string installIni(const std::string& extra = "")
    {
        return "[Tellurio Driver]\nEXE Path=driver/setup\nSource Dir=driver\n"
               "[Tellurio Application]\nEXE Path=pkgsetup\nSource Dir=.\n"
               "[Tellurio Samples]\nEXE Path=pkgsetup\nSource File=samples.zip\n"
            + extra;
    }

    // Loads, builds the list, adapts the catalogue and selects.
    void start(const std::string& install, const std::string& handset, int interfaceNumber,
        const std::string& models = kModels)
    {
        m_config = load(install, models);
        m_tasks = std::make_unique<CTaskList>();
        m_tasks->Build(InstallTaskFactory(*m_config));
        // Adapting comes before the lookup because it drops handsets and interfaces and adds the
        // unlisted entries. A pointer taken earlier could point into a list that has since
        // changed.
        m_tasks->AdaptCatalogue(*m_config, 0);
        HANDSET_INFO* found = m_config->FindHandset(handset);
        // A fatal assertion in a helper leaves the helper, not the test. The caller goes on with
        // nothing selected, so this failure is the first one to read when a test reports several.
        ASSERT_TRUE(found) << handset;
        for (INTERFACE_INFO& info : found->interfaces) {
            // Matched by the number in the catalogue, not by position: once an interface is
            // dropped the two differ, as when interface 3 ends up at index 2.
            if (info.number == interfaceNumber)
                m_config->Select(found, &info);
        }
        ASSERT_TRUE(m_config->SelectionComplete());
        // Tasks are switched on and off by the selected interface, so this has to follow Select().
        // A test that selects something else later must call it again.
        m_tasks->ApplySelection(*m_config);
    }

    fs::path m_scenario;
    std::unique_ptr<CInstallConfig> m_config;
    std::unique_ptr<CTaskList> m_tasks;
};

} // namespace

// Compares the section names of the enabled tasks, in list order, after different selections. The
// catalogue names tasks by section name or by tag, and both in any case: "smp" finds the tag SMP
// and "misc" the section Misc.
TEST_F(InstallTasks, SelectionSwitchesTasksByNameAndTag)
{
    struct Case
    {
        const char* name;
        std::string extra;
        std::string models;
        std::vector<std::string> enabled;
    };
    const std::string iface = "[Brand Other]\nInterface 0=1, 2, USB, app.zip\n";
    // An included task is switched on even if it is disabled by default, meant for another system
    // or covered by "Ignored Tasks=All". Inclusion does not help a modem task without arguments:
    // with the program alone it stays off, and adding "-q" turns it on.
    const Case cases[] = {
        {"only the unlisted task", "",
            iface + "Interface 0 Ignored Tasks=All\nInterface 0 Included Tasks=Not Listed Task\n", {"Not Listed Task"}},
        {"disabled by default stays off", "[Tellurio Samples]\nDisabled by Default=1\nTag=SMP\n", iface,
            {"Tellurio Driver", "Tellurio Application", "Misc"}},
        {"disabled by default, included by tag", "[Tellurio Samples]\nDisabled by Default=1\nTag=SMP\n",
            iface + "Interface 0 Included Tasks=smp\n",
            {"Tellurio Driver", "Tellurio Application", "Tellurio Samples", "Misc"}},
        {"another system: off, included: on", "[Misc]\nOS Spec=XP\n", iface + "Interface 0 Included Tasks=misc\n",
            {"Tellurio Driver", "Tellurio Application", "Tellurio Samples", "Misc"}},
        {"another system: off", "[Misc]\nOS Spec=XP\n", iface,
            {"Tellurio Driver", "Tellurio Application", "Tellurio Samples"}},
        {"modem only with its arguments", "",
            iface + "Interface 0 Included Tasks=Tellurio Modem\nInterface 0 Modem Setup EXE=pkgsetup\n",
            {"Tellurio Driver", "Tellurio Application", "Tellurio Samples", "Misc"}},
        {"modem with arguments", "",
            iface
                + "Interface 0 Included Tasks=Tellurio Modem\nInterface 0 Modem Setup EXE=pkgsetup\n"
                  "Interface 0 Modem Setup Arguments=-q\n",
            {"Tellurio Driver", "Tellurio Application", "Tellurio Samples", "Tellurio Modem", "Misc"}},
    };
    // Brand Other is the handset of every case here, so the driver has to support it or the
    // catalogue could lose it for a reason these cases are not about.
    scenario("supported=Brand Other\n");
    // The samples package exists, so the samples task has no reason to drop out.
    package("samples.zip", "{S1}", "1.0.0.0", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Section values must not linger from the case before.
        fs::remove(m_disc / "Install.ini");
        start(installIni(c.extra), "Brand Other", 0, c.models);
        std::vector<std::string> enabled;
        for (int i = 0; i < m_tasks->Count(); ++i) {
            if (m_tasks->At(i)->IsEnabled())
                enabled.push_back(m_tasks->At(i)->SectionName());
        }
        EXPECT_EQ(enabled, c.enabled);
    }
}

// With a source folder that does not exist the driver task is left out of the list, so Find()
// returns null, while DriverTask() still hands out the object. Callers must not take one for the
// other.
TEST_F(InstallTasks, ADriverWithoutItsFolderIsNoTaskAndFiltersNothing)
{
    scenario("supported=Brand Brand X\n");
    start("[Tellurio Driver]\nEXE Path=driver/setup\nSource Dir=nowhere\n[Tellurio Application]\nSource Dir=.\n",
        "Brand Brand X", 0);
    EXPECT_EQ(m_tasks->Find(kDriverSection), nullptr);
    ASSERT_NE(m_tasks->DriverTask(), nullptr);
    // Acme One is not supported, but a driver out of the list has no say.
    EXPECT_EQ(m_config->handsets.size(), 3u);
}

// The first argument is the mode asked for, the second the default, and case does not matter in
// either. "loud" is no mode, so BASIC decides and gives /qb; if neither is known the result is
// /qf.
TEST_F(InstallTasks, UiSwitchNamesTheModeOrTheDefault)
{
    EXPECT_EQ(UiSwitch("basic", "FULL"), "/qb");
    EXPECT_EQ(UiSwitch("None", "FULL"), "/qn");
    EXPECT_EQ(UiSwitch("REDUCED", "FULL"), "/qr");
    EXPECT_EQ(UiSwitch("loud", "BASIC"), "/qb");
    EXPECT_EQ(UiSwitch("", "odd"), "/qf");
}

// Check() returns whether Install() should follow and puts the reason for a refusal in its
// argument. The state is the driver program's answer to a -t request, and an answer that is no
// number counts as not installed.
TEST_F(InstallTasks, DriverStatesDecideWhetherToInstall)
{
    struct Case
    {
        const char* name;
        std::string state;
        int interfaceNumber; // 1 has "Match Same Driver"
        std::string main;
        std::vector<int> answers;
        bool install;
        int status;
        int boxes;
    };
    // Interface 1 has the same-driver flag, which turns states 2, 3 and 4 into an installation
    // without a question. Without it, state 2 asks, state 3 is taken as installed, and state 4
    // shows a box and cancels.
    const Case cases[] = {
        {"installed", "1", 0, "", {}, false, kTaskAlreadyInstalled, 0},
        {"installed, warn, yes", "1", 0, "Always Warn Existed Driver=1\n", {IDYES}, true, kTaskInstalled, 1},
        {"installed, warn, no", "1", 0, "Always Warn Existed Driver=1\n", {IDNO}, false, kTaskAlreadyInstalled, 1},
        {"old version, yes", "2", 0, "", {IDYES}, true, kTaskInstalled, 1},
        {"old version, no", "2", 0, "", {IDNO}, false, kTaskCanceled, 1},
        {"old version, same driver", "2", 1, "", {}, true, kTaskInstalled, 0},
        {"same driver, flag clear", "3", 0, "", {}, false, kTaskAlreadyInstalled, 0},
        {"same driver, flag set", "3", 1, "", {}, true, kTaskInstalled, 0},
        {"original driver", "4", 0, "", {IDOK}, false, kTaskCanceled, 1},
        {"original driver, flag set", "4", 1, "", {}, true, kTaskInstalled, 0},
        {"not installed", "0", 0, "", {}, true, kTaskInstalled, 0},
        {"unreadable answer", "what", 0, "", {}, true, kTaskInstalled, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_boxes.clear();
        scenario("supported=Brand Brand X\nstate=" + c.state + "\n");
        fs::remove(m_disc / "Install.ini");
        start(installIni("[Main]\n" + c.main), "Brand Brand X", c.interfaceNumber);
        // assign() also drops answers the case before did not use, so TearDown would not notice
        // them; the box count below does. Queued after start(), because no box is expected while
        // loading.
        g_answers.assign(c.answers.begin(), c.answers.end());
        // The cases that go on to install expect exactly this starting value, while a refusal has
        // to overwrite it.
        int status = kTaskInstalled;
        CInstallTask* driver = m_tasks->Find(kDriverSection);
        ASSERT_TRUE(driver);
        EXPECT_EQ(driver->Check(status), c.install);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(int(g_boxes.size()), c.boxes);
    }
    // The handset key loses its vendor's name: two words, Brand and X.
    const auto requests = driverRequests();
    // Proves how the request is put together: -t, the vendor, the handset without its vendor, the
    // connection and the number from the catalogue. The first line comes from interface 0, the
    // next from interface 1.
    EXPECT_NE(std::find(requests.begin(), requests.end(), "-t|Brand|X|USB|4"), requests.end());
    EXPECT_NE(std::find(requests.begin(), requests.end(), "-t|Brand|X|BT|9"), requests.end());
}

// The driver program's outcome is read from the Exit and Reboot values in the registry, not from
// its exit status. If no Exit value is there the task fails, and if Reboot is absent after a
// success a new login is required, so silence is taken as the more cautious answer.
TEST_F(InstallTasks, DriverInstallReadsItsAnswersAfresh)
{
    struct Case
    {
        const char* name;
        std::string answers;
        int result;
        bool newLogin;
        std::string message;
    };
    const Case cases[] = {
        {"success", "exit=0\nreboot=0\n", kTaskInstalled, false, ""},
        {"success, new login", "exit=0\nreboot=1\n", kTaskInstalled, true, ""},
        {"success, no reboot answer", "exit=0\n", kTaskInstalled, true, ""},
        {"canceled", "exit=1\nreboot=0\n", kTaskCanceled, false, "Veltrax driver installation"},
        {"failed", "exit=2\nreboot=0\n", kTaskFailed, false, "driver"},
        {"no answer", "", kTaskFailed, false, "driver"},
        {"no answer after an earlier run's", "", kTaskFailed, false, "driver"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scenario("supported=Brand Brand X\n" + c.answers);
        start(installIni(), "Brand Brand X", 0);
        if (std::string(c.name) == "no answer after an earlier run's") {
            // Leaves the values a successful earlier run would have left: Exit 0 and Reboot 0.
            // This run's program writes neither, so the expected failure holds only if Install()
            // clears old values before it starts the program.
            CRegistryKey key(kMachineRoot, kDriverSetupKey);
            key.WriteDword("", "Exit", 0);
            key.WriteDword("", "Reboot", 0);
        }
        CInstallTask* driver = m_tasks->Find(kDriverSection);
        pid_t started = 0;
        EXPECT_EQ(driver->Install(), c.result);
        // The id is kept just while the program runs; afterwards the system may give it to another
        // process.
        EXPECT_EQ(driver->RunningProcessId(), 0);
        EXPECT_EQ((driver->Flags() & kFlagRestartBeforeNext) != 0, c.newLogin);
        EXPECT_EQ(driver->Message().empty(), c.message.empty());
        (void)started;
    }
    const auto requests = driverRequests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "-s|Brand|X|USB|4"), requests.end());
}

// The driver itself succeeds in both halves (exit=0, reboot=0), so the different results come from
// the post-action's exit code alone: 5 fails the task, 0 leaves it installed.
TEST_F(InstallTasks, DriverPostActionFailsTheTaskWhenItFails)
{
    makeExecutable(m_disc / "post-ok", "#!/bin/sh\nexit 0\n");
    makeExecutable(m_disc / "post-bad", "#!/bin/sh\nexit 5\n");
    scenario("supported=Brand Brand X\nexit=0\nreboot=0\n");
    start(installIni("[Tellurio Driver]\nPost-Action=post-bad\n"), "Brand Brand X", 0);
    EXPECT_EQ(m_tasks->Find(kDriverSection)->Install(), kTaskFailed);
    // Install.ini is removed so that the failing post-action is not still in force for the second
    // half.
    fs::remove(m_disc / "Install.ini");
    start(installIni("[Tellurio Driver]\nPost-Action=post-ok\n"), "Brand Brand X", 0);
    EXPECT_EQ(m_tasks->Find(kDriverSection)->Install(), kTaskInstalled);
}

TEST_F(InstallTasks, MissingDriverProgramFailsWithALogLine)
{
    // Removed before start(), since adapting the catalogue already asks the driver program which
    // handsets it supports.
    fs::remove(m_disc / "driver" / "setup");
    start(installIni(), "Brand Other", 0);
    int status = 0;
    CInstallTask* driver = m_tasks->Find(kDriverSection);
    ASSERT_TRUE(driver);
    EXPECT_FALSE(driver->Check(status));
    EXPECT_EQ(status, kTaskFailed);
    EXPECT_EQ(driver->Install(), kTaskFailed);
    // No supported handsets: only the one that ignores the driver is left.
    ASSERT_EQ(m_config->handsets.size(), 1u);
    EXPECT_EQ(m_config->handsets[0].key, "Brand Other");
}

// Uses the Bluetooth interface of the first handset and a scenario in which the driver program
// reports ids for two stacks. The request logged with number 7 shows that the id given as vxbtid
// was put to the test.
TEST_F(InstallTasks, BluetoothDetectionAsksTheStacksOnce)
{
    scenario("supported=Brand Brand X\nvxbtid=7\nmsbtid=9\nbt=1\n");
    start(installIni(), "Brand Brand X", 1);
    // The result has to be waited for before bluetoothState() is read.
    static_cast<CDriverTask*>(m_tasks->DriverTask())->WaitForDetection();
    EXPECT_EQ(static_cast<CDriverTask*>(m_tasks->DriverTask())->bluetoothState(), 1);
    // start() adapted the catalogue with 0; this second pass uses the state just detected, and the
    // Bluetooth interface has to come out of it as listed.
    m_tasks->AdaptCatalogue(*m_config, 1);
    EXPECT_TRUE(m_config->SelectedInterface()->listed);
    const auto requests = driverRequests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "-t|Test|Test|BT|7"), requests.end());
}

TEST_F(InstallTasks, PackageEditionsAndVersions)
{
    struct Case
    {
        const char* name;
        std::string installedVersion; // empty: not installed
        std::string installedEdition;
        std::string package;
        std::string uninstallCode;
        std::string installCode;
        std::vector<int> answers;
        int result;
        std::vector<std::string> commands;
    };
    const std::string app = (m_disc / "app.zip").string();
    const std::string lite = (m_disc / "lite.zip").string();
    // Full over Lite first uninstalls with /x. If that works the installation is a plain one; if
    // it fails the task carries on and adds /r. Lite over full is refused without any command.
    // Editions compare without regard to case, hence "lite" in one row. Codes 1 and 2 bring a box,
    // 77 does not, and a cancellation by the user is quiet too.
    const Case cases[] = {
        {"fresh", "", "", "app.zip", "0", "0", {}, kTaskInstalled, {"/qf|/s|" + app}},
        {"same version again", "2.0.0.0", "", "app.zip", "0", "0", {}, kTaskInstalled, {"/qf|/s|" + app}},
        {"older installed, reinstall", "1.5.0.0", "", "app.zip", "0", "0", {IDYES}, kTaskInstalled,
            {"/qf|/r|/s|" + app}},
        {"older installed, keep it", "1.5.0.0", "", "app.zip", "0", "0", {IDNO}, kTaskAlreadyInstalled, {}},
        {"newer installed", "3.0.0.0", "", "app.zip", "0", "0", {IDOK}, kTaskAlreadyInstalled, {}},
        {"lite over full", "2.0.0.0", "", "lite.zip", "0", "0", {IDOK}, kTaskCanceled, {}},
        {"full over lite, no", "2.0.0.0", "Lite", "app.zip", "0", "0", {IDNO}, kTaskCanceled, {}},
        {"full over lite", "2.0.0.0", "lite", "app.zip", "0", "0", {IDYES}, kTaskInstalled,
            {"/x|/qb|/s|" + app, "/qf|/s|" + app}},
        {"full over lite, uninstall failed", "2.0.0.0", "Lite", "app.zip", "1", "0", {IDYES}, kTaskInstalled,
            {"/x|/qb|/s|" + app, "/qf|/r|/s|" + app}},
        {"canceled by the user", "", "", "app.zip", "0", std::to_string(PackageExitStatus(1602)), {}, kTaskCanceled,
            {"/qf|/s|" + app}},
        {"installation error", "", "", "app.zip", "0", "1", {IDOK}, kTaskFailed, {"/qf|/s|" + app}},
        {"package not found", "", "", "app.zip", "0", "2", {IDOK}, kTaskFailed, {"/qf|/s|" + app}},
        {"other failure", "", "", "app.zip", "0", "77", {}, kTaskFailed, {"/qf|/s|" + app}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The product is registered by installed() alone, so without this the entry of one case
        // would decide the next.
        CRegistryKey(HKEY_CURRENT_USER, kProductsKey).Delete("{A1}", "");
        if (!c.installedVersion.empty())
            installed("{A1}", c.installedVersion, c.installedEdition);
        // The commands are compared as a whole list, so the log must start empty for every case.
        fs::remove(m_disc / "pkgsetup.log");
        WriteFile(m_disc / "uninstall.code", c.uninstallCode);
        WriteFile(m_disc / "install.code", c.installCode);
        const std::string models = "[Brand Other]\nInterface 0=1, 2, USB, " + c.package + "\n";
        start(installIni(), "Brand Other", 0, models);
        g_answers.assign(c.answers.begin(), c.answers.end());
        CInstallTask* app = m_tasks->Find(kAppSection);
        int status = 0;
        // Check() agrees in every row, even where nothing gets installed in the end; what became
        // of the product shows in the result of Install().
        EXPECT_TRUE(app->Check(status));
        EXPECT_EQ(app->Install(), c.result);
        EXPECT_EQ(packageRequests(), c.commands);
        // An ended program's id is not kept: it may be another's by now.
        EXPECT_EQ(app->RunningProcessId(), 0);
    }
}

// An exit status carries eight bits, too few for 3010, so the script has to return what
// PackageExitStatus makes of it. The task counts as installed and asks for a restart before the
// next one. "UI Mode=basic" turns /qf into /qb, and "Hide ARP" adds the property that keeps a
// Windows Installer product out of the list of installed programs.
TEST_F(InstallTasks, RestartCodesAndTheHiddenEntry)
{
    WriteFile(m_disc / "install.code", std::to_string(PackageExitStatus(3010)));
    start(installIni("[Tellurio Application]\nHide ARP=1\nUI Mode=basic\n"), "Brand Other", 0);
    CInstallTask* app = m_tasks->Find(kAppSection);
    EXPECT_EQ(app->Install(), kTaskInstalled);
    EXPECT_TRUE(app->Flags() & kFlagRestartBeforeNext);
    EXPECT_EQ(packageRequests(),
        (std::vector<std::string>{"/qb|/s|" + (m_disc / "app.zip").string() + "|/o|ARPSYSTEMCOMPONENT=1"}));
}

TEST_F(InstallTasks, ApplicationTaskAdaptsTheInterfaces)
{
    makeExecutable(m_disc / "tools" / "run", "#!/bin/sh\nexit 0\n");
    // Interface 0 names a program, which is resolved to a full path and split from its arguments.
    // Interface 1 is dropped because its package does not exist. Interface 2 has the same fault
    // but ignores the application task, so it stays, and interface 3 is sound.
    const std::string models = "[Brand Other]\n"
                               "Interface 0=1, 2, USB, tools/run -x\n"
                               "Interface 1=1, 2, USB, missing.zip\n"
                               "Interface 2=1, 2, USB, missing.zip\n"
                               "Interface 2 Ignored Tasks=Tellurio Application\n"
                               "Interface 3=1, 2, USB, app.zip\n";
    start(installIni(), "Brand Other", 3, models);
    const HANDSET_INFO& handset = *m_config->FindHandset("Brand Other");
    ASSERT_EQ(handset.interfaces.size(), 3u);
    EXPECT_TRUE(handset.interfaces[0].runsProgram);
    EXPECT_EQ(handset.interfaces[0].program, (m_disc / "tools" / "run").string());
    // The blank that separates program and arguments stays with the arguments.
    EXPECT_EQ(handset.interfaces[0].programArguments, " -x");
    // Interface 1 is gone, so index 1 now holds number 2 and index 2 holds number 3.
    EXPECT_EQ(handset.interfaces[1].number, 2);
    EXPECT_FALSE(handset.interfaces[1].runsProgram);
    EXPECT_EQ(handset.interfaces[2].number, 3);
}

TEST_F(InstallTasks, SamplesFollowTheApplication)
{
    package("samples.zip", "{S1}", "1.0.0.0", "");
    start(installIni(), "Brand Other", 0);
    CInstallTask* app = m_tasks->Find(kAppSection);
    CInstallTask* samples = m_tasks->Find(kSamplesSection);
    int status = 0;
    // The samples task looks at the application's status, so setting it by hand is enough and no
    // application has to be installed. After a failure the samples count as canceled, not failed.
    app->SetStatus(kTaskFailed);
    EXPECT_FALSE(samples->Check(status));
    EXPECT_EQ(status, kTaskCanceled);
    app->SetStatus(kTaskInstalled);
    EXPECT_TRUE(samples->Check(status));
    EXPECT_EQ(samples->Install(), kTaskInstalled);
    // The samples run with /qb although no UI mode is set, where the application would use /qf.
    EXPECT_EQ(packageRequests().back(), "/qb|/s|" + (m_disc / "samples.zip").string());
}

// The language code is the key in [LANGUAGE] whose list holds the hexadecimal language id: 0x0809
// stands in the second list, so the code is "2". An id in no list and a file that does not exist
// both give "0".
TEST_F(InstallTasks, ModemTaskPassesTheLanguageCode)
{
    makeExecutable(m_disc / "modem" / "setup", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args\"\nexit 3\n");
    WriteFile(m_disc / "modem" / "lang.ini", "[LANGUAGE]\n1=x,0407\n2=x,0409,0809\n");
    EXPECT_EQ(CModemTask::LanguageCode((m_disc / "modem" / "lang.ini").string(), 0x0809), "2");
    EXPECT_EQ(CModemTask::LanguageCode((m_disc / "modem" / "lang.ini").string(), 0x0411), "0");
    EXPECT_EQ(CModemTask::LanguageCode((m_disc / "none.ini").string(), 0x0409), "0");
    // The EXE path counts from the disc, the INI name from the program's own folder: lang.ini is
    // found as modem/lang.ini. With program and arguments given, the task is enabled without being
    // included by name.
    const std::string models = "[Brand Other]\nInterface 0=1, 2, USB, app.zip\n"
                               "Interface 0 Modem Setup EXE=modem/setup\n"
                               "Interface 0 Modem Setup INI=lang.ini\n"
                               "Interface 0 Modem Setup Arguments=/quiet\n";
    start(installIni(), "Brand Other", 0, models);
    CInstallTask* modem = m_tasks->Find(kModemSection);
    ASSERT_TRUE(modem->IsEnabled());
    EXPECT_EQ(modem->Install(), kTaskInstalled);
    // The script ends with 3, which for the modem counts as installed with a restart at the end,
    // not before the next task.
    EXPECT_TRUE(modem->Flags() & kFlagRestartAtEnd);
    // Code and arguments arrive joined by a comma as one argument; two would have been printed
    // with a blank between them.
    EXPECT_EQ(readAll(m_disc / "modem" / "args"), "2,/quiet\n");
}

// Even a required DirectX version above the detected 0.0 does not make the task necessary: Check()
// refuses with "no need", which is not a failure.
TEST_F(InstallTasks, RuntimesAreNeverNeeded)
{
    start(installIni("[Misc]\nDirectX Version Required=9.0\n"), "Brand Other", 0);
    int status = 0;
    EXPECT_FALSE(m_tasks->Find(kMiscSection)->Check(status));
    EXPECT_EQ(status, kTaskNoNeed);
    // No DirectX here: the detection the media library shares reads 0.0.
    EXPECT_EQ(CMiscTask::DirectXVersionText(), "0.0");
}

// Every vendor gets an extra "Not listed" handset with a single interface that includes just the
// unlisted task. Installing that task means showing a box and opening a web page.
TEST_F(InstallTasks, UnlistedHandsetEntriesAndTheirPage)
{
    const std::string extra = "[Not Listed Task]\nHandset List Item=Not listed\nURL=https://example.org/list\n";
    const std::string models = kModels
        + std::string("[Acme One]\nInterface 0 URL=https://acme.example/phones\n"
                      "[Solo Only]\nInterface 0=1, 1, USB, app.zip\n");
    scenario("supported=Brand Brand X,Acme One,Solo Only\n");
    start(installIni(extra), "Brand Brand X", 0, models);
    // Brand has two handsets, Acme and Solo one each with a display name.
    int entries = 0;
    for (const HANDSET_INFO& handset : m_config->handsets) {
        if (handset.key != "Not listed")
            continue;
        ++entries;
        ASSERT_EQ(handset.interfaces.size(), 1u);
        EXPECT_EQ(handset.interfaces[0].includedTasks, (std::vector<std::string>{"Not Listed Task"}));
    }
    EXPECT_EQ(entries, 3);

    std::vector<std::string> opened;
    // Stands in for the browser and records the address. The lambda holds a reference to a local,
    // so it must not be called once the test has returned; TearDown takes it out.
    SetAddressOpener([&](const std::string& address) {
        opened.push_back(address);
        return true;
    });
    HANDSET_INFO* entry = nullptr;
    // The entries of all vendors share one key, so the vendor's name has to pick the right one.
    // The pointer stays good as long as the catalogue is not adapted again.
    for (HANDSET_INFO& handset : m_config->handsets) {
        if (handset.key == "Not listed" && handset.vendorName == "Brand")
            entry = &handset;
    }
    ASSERT_TRUE(entry);
    m_config->Select(entry, &entry->interfaces[0]);
    m_tasks->ApplySelection(*m_config);
    std::vector<std::string> enabled;
    for (int i = 0; i < m_tasks->Count(); ++i) {
        if (m_tasks->At(i)->IsEnabled())
            enabled.push_back(m_tasks->At(i)->SectionName());
    }
    EXPECT_EQ(enabled, (std::vector<std::string>{"Not Listed Task"}));
    g_answers = {IDOK};
    EXPECT_EQ(m_tasks->Find(kNotListedSection)->Install(), kTaskInstalled);
    // Declining the box is no failure: the task still ends as installed, but the page is not
    // opened, so the list below keeps its one address.
    g_answers = {IDCANCEL};
    EXPECT_EQ(m_tasks->Find(kNotListedSection)->Install(), kTaskInstalled);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/list"}));
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_NE(g_boxes[0].text.find("https://example.org/list"), std::string::npos);

    // The interface's own address wins; anything but https is refused.
    entry->interfaces[0].url = "https://acme.example/phones";
    g_answers = {IDOK};
    // The address was changed after ApplySelection(), so the task has to read it when it runs.
    m_tasks->Find(kNotListedSection)->Install();
    EXPECT_EQ(opened.back(), "https://acme.example/phones");
    // No answer is queued here, so a refused address must fail before any box appears. The last
    // one has the right scheme but a blank in it, so checking the prefix alone would not be
    // enough.
    for (const char* refused : {"http://example.org/", "file:///etc/passwd", "/usr/bin/xterm", "https://a b"}) {
        entry->interfaces[0].url = refused;
        EXPECT_EQ(m_tasks->Find(kNotListedSection)->Install(), kTaskFailed) << refused;
    }
    EXPECT_EQ(opened.size(), 2u);
}

// Runs the whole list and checks what is asked between tasks. In the numbers, 0 is a task not
// reached, 1 installed, 2 canceled and 3 failed.
TEST_F(InstallTasks, RunningTheListAsksBetweenTasks)
{
    struct Case
    {
        const char* name;
        std::string driver;
        std::string installCode;
        std::vector<int> answers;
        std::vector<int> statuses; // driver, application, samples
        int restarts;
        int boxes;
    };
    package("samples.zip", "{S1}", "1.0.0.0", "");
    // After a canceled driver, Yes goes on, while No marks the remaining tasks as canceled. When a
    // new login is needed the run ends either way and the remaining tasks stay at 0; the answer
    // merely decides whether a restart is requested.
    const Case cases[] = {
        {"all well", "exit=0\nreboot=0\n", "0", {}, {1, 1, 1}, 0, 0},
        {"driver canceled, go on", "exit=1\nreboot=0\n", "0", {IDYES}, {2, 1, 1}, 0, 1},
        {"driver canceled, stop", "exit=1\nreboot=0\n", "0", {IDNO}, {2, 2, 2}, 0, 1},
        {"new login needed, yes", "exit=0\nreboot=1\n", "0", {IDYES}, {1, 0, 0}, 1, 1},
        {"new login needed, no", "exit=0\nreboot=1\n", "0", {IDNO}, {1, 0, 0}, 0, 1},
        // The samples follow a failed application as canceled; the last task asks nothing.
        {"application fails", "exit=0\nreboot=0\n", "77", {IDYES}, {1, 3, 2}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_boxes.clear();
        scenario("supported=Brand Brand X\nstate=0\n" + c.driver);
        WriteFile(m_disc / "install.code", c.installCode);
        CRegistryKey(HKEY_CURRENT_USER, kProductsKey).Delete("{A1}", "");
        CRegistryKey(HKEY_CURRENT_USER, kProductsKey).Delete("{S1}", "");
        start(installIni(), "Brand Brand X", 0);
        g_answers.assign(c.answers.begin(), c.answers.end());
        int restarts = 0;
        int resumeCleared = 0;
        std::vector<CInstallTask*> currents;
        TaskRunHooks hooks;
        hooks.currentChanged = [&](CInstallTask* t) { currents.push_back(t); };
        hooks.requestRestart = [&] { ++restarts; };
        hooks.clearResume = [&] { ++resumeCleared; };
        RunTasks(*m_tasks, hooks);
        std::vector<int> statuses{m_tasks->Find(kDriverSection)->GetStatus(), m_tasks->Find(kAppSection)->GetStatus(),
            m_tasks->Find(kSamplesSection)->GetStatus()};
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(restarts, c.restarts);
        EXPECT_EQ(int(g_boxes.size()), c.boxes);
        // A restart is a new login, and the question says so.
        if (c.driver.find("reboot=1") != std::string::npos && !g_boxes.empty()) {
            EXPECT_EQ(g_boxes.back().text,
                "You must log out and log in again before the installation takes effect.\n\n"
                "Do you want the installation to go on when you log in again?");
        }
        ASSERT_FALSE(currents.empty());
        // The run reports a null task at the end, so whoever shows the current task learns that
        // none is running.
        EXPECT_EQ(currents.back(), nullptr);
    }
}

TEST_F(InstallTasks, TaskMessagesFillOnlyTheNameIntoTheDiscsText)
{
    // The texts come from the disc: a conversion other than the name's must
    // not read arguments that were never given.
    package("samples.zip", "{S1}", "1.0.0.0", "");
    scenario("supported=Brand Brand X\nstate=0\nexit=0\nreboot=0\n");
    WriteFile(m_disc / "install.code", "77");
    WriteFile(m_disc / "Strings.ini",
        "[Default]\nIDS_MSG_TASK_ERROR=%s: 100%% %d %x %s %p\nIDS_MSG_ASK_CONTINUE_INSTALL=Go on?\n");
    start(installIni(), "Brand Brand X", 0);
    // One answer is enough: the application's failure asks whether to go on, and the canceled
    // samples are last in line and ask nothing.
    g_answers = {IDYES};
    // No hook is set here, so the run also has to cope with empty ones.
    RunTasks(*m_tasks, {});
    EXPECT_EQ(m_tasks->Find(kAppSection)->GetStatus(), kTaskFailed);
    ASSERT_EQ(g_boxes.size(), 1u);
    // The first %s takes the task's name and %% becomes a single percent sign. The rest, a second
    // %s included, stays as the disc wrote it, and the question follows after a blank line.
    EXPECT_EQ(g_boxes[0].text, m_tasks->Find(kAppSection)->DisplayName() + ": 100% %d %x %s %p\n\nGo on?");
}
