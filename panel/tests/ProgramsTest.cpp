// Every program and script of the suite as a new user meets it from a
// terminal: --help and a wrong option are answered in words with an exit
// code, without a display; and the GUI programs started alone stop in order
// on SIGINT and SIGTERM, leaving none of the suite's shared objects behind.
#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/testing/ChildProcess.h"
#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using verdigo::test::ChildOptions;
using verdigo::test::ChildProcess;

namespace {

struct Answer
{
    std::optional<int> code;
    std::string out;
    std::string err;
};

// No display of any kind: a program that reached Qt's start would abort.
const std::vector<std::pair<std::string, std::string>> kNoDisplay{
    {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};

Answer run(const std::vector<std::string>& command, const fs::path& errors)
{
    ChildProcess child(command, ChildOptions{.errorLog = errors, .environment = kNoDisplay});
    Answer answer;
    // An empty line from an ended program is the end of its output; one
    // that keeps running has not answered.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (std::string line = child.readLine(60000); !line.empty() || !child.wait(0); line = child.readLine(1000)) {
        if (std::chrono::steady_clock::now() > end)
            break;
        answer.out += line.empty() ? "" : line + "\n";
    }
    answer.code = child.wait(60000);
    std::ifstream in(errors);
    answer.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return answer;
}

struct Program
{
    const char* name;
    fs::path path;
};

std::vector<Program> programs()
{
    const fs::path bin = verdigo::test::programFolder();
    const fs::path scripts = fs::path(VERDIGO_SOURCE_DIR) / "scripts";
    std::vector<Program> list;
    for (const char* name :
        {"Dashlet", "Keystone", "Veyor", "verdigo-agent", "veyor-demo", "verdigo-run-helper", "vxrc", "vxart"})
        list.push_back({name, bin / name});
    for (const char* name : {"run", "run-engine-demo", "logs", "gui-gallery", "test", "fuzz", "format", "install-deps",
             "skin-sheets", "check-includes", "ci-time"})
        list.push_back({name, scripts / name});
    return list;
}

// The suite's named objects now held: the runtime folder's entries.
std::set<std::string> objectsHeld()
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(compat::runtimeFolder() / "objects", error))
        names.insert(item.path().filename().string());
    return names;
}

} // namespace

TEST(ProgramOptions, HelpAndAWrongOptionAreAnsweredInWordsWithoutADisplay)
{
    verdigo::test::TestRoot root;
    for (const Program& p : programs()) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(fs::exists(p.path)) << p.path;
        const Answer help = run({p.path.string(), "--help"}, root.path() / "help.err");
        EXPECT_EQ(help.code, std::optional<int>(0)) << help.err;
        EXPECT_GT(help.out.size(), 40u) << "the help text goes to standard output";
        EXPECT_EQ(help.err.find("could not connect to display"), std::string::npos) << help.err;
        EXPECT_EQ(help.err.find("Traceback"), std::string::npos) << help.err;
        // The help is the usage, not lines of the script that prints it.
        for (const char* source : {"set -e", "#!/", "import ", "def "})
            EXPECT_EQ(help.out.find(source), std::string::npos) << source << " in\n" << help.out;

        const Answer wrong = run({p.path.string(), "--no-such-option"}, root.path() / "wrong.err");
        EXPECT_EQ(wrong.code, std::optional<int>(2)) << wrong.err;
        EXPECT_NE(wrong.err.find("unknown"), std::string::npos) << wrong.err;
        EXPECT_NE(wrong.err.find("--no-such-option"), std::string::npos) << wrong.err;
        EXPECT_EQ(wrong.out, "") << "nothing but the complaint";
    }
}

TEST(ProgramOptions, ThePanelsOwnSwitchesStillStartIt)
{
    // "/HIDE" and the other switches of the panel are no options: the panel
    // starts on them (and a second panel hands them over). Only the start is
    // checked here: the switch is not refused.
    verdigo::test::TestRoot root;
    const Answer answer = run({(verdigo::test::programFolder() / "Dashlet").string(), "/HIDE"}, root.path() / "p.err");
    // Without a display the panel cannot start its window side: it gets
    // past the option check and stops in Qt, not with the option's code 2.
    EXPECT_NE(answer.code, std::optional<int>(2)) << answer.err;
    EXPECT_EQ(answer.err.find("unknown option"), std::string::npos) << answer.err;
}

class ProgramStops : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // The test's own objects (its message queue, the shared state) are
        // made before the snapshot.
        FindWindow(nullptr, u"Verdigo");
        EXPECT_EQ(g_bPanelRunning, 0);
        m_before = objectsHeld();
    }

    void expectNothingLeft()
    {
        const auto after = objectsHeld();
        std::vector<std::string> left;
        for (const auto& name : after)
            if (!m_before.count(name))
                left.push_back(name);
        EXPECT_TRUE(left.empty()) << left.size() << " objects left, first " << (left.empty() ? "" : left[0]);
    }

    std::set<std::string> m_before;
};

TEST_P(ProgramStops, TheHostStartedAloneStopsInOrder)
{
    const int signalNumber = GetParam();
    const fs::path errors = compat::tempFolder() / "keystone.err";
    {
        ChildProcess host({(verdigo::test::programFolder() / "Keystone").string()},
            ChildOptions{.errorLog = errors, .environment = {{"QT_QPA_PLATFORM", "offscreen"}}});
        ASSERT_TRUE(verdigo::test::waitUntil(
            [] { return FindWindow(nullptr, u"Verdigo") != nullptr; }, std::chrono::seconds(60)))
            << "the host's window does not show";
        host.signal(signalNumber);
        EXPECT_EQ(host.wait(60000), std::optional<int>(0));
    }
    EXPECT_EQ(FindWindow(nullptr, u"Verdigo"), nullptr);
    expectNothingLeft();
}

TEST_P(ProgramStops, ThePanelStartedAloneStopsInOrder)
{
    const int signalNumber = GetParam();
    g_bTerminateThread = 0;
    // The first timer tick of an idle panel clears it: the panel is ready.
    g_bReleaseEnginePort = 1;
    // Nobody is at the screen to answer the start and end reminders.
    SilenceRemindMessage(ACTION_GENERAL, ACTION_BEFORE_UPDATE);
    SilenceRemindMessage(ACTION_GENERAL, ACTION_AFTER_UPDATE);
    {
        ChildProcess panel({(verdigo::test::programFolder() / "Dashlet").string(), "/HIDE"},
            ChildOptions{
                .errorLog = compat::tempFolder() / "dashlet.err", .environment = {{"QT_QPA_PLATFORM", "offscreen"}}});
        ASSERT_TRUE(verdigo::test::waitUntil([] { return g_bReleaseEnginePort == 0; }, std::chrono::seconds(60)));
        EXPECT_EQ(g_bPanelRunning, 1);
        panel.signal(signalNumber);
        EXPECT_EQ(panel.wait(60000), std::optional<int>(0));
    }
    EXPECT_EQ(g_bPanelRunning, 0);
    g_bTerminateThread = 0;
    expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramStops, ::testing::Values(SIGINT, SIGTERM),
    [](const ::testing::TestParamInfo<int>& info) { return info.param == SIGINT ? "SIGINT" : "SIGTERM"; });
