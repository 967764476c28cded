// The host as a person meets it: the real Keystone program on an X server
// (Xvfb) with a window manager (jwm), clicked with the real pointer through
// the server (xdotool), after its window has idled. The title bar's File and
// Help open their menus and its close button ends the host in order.
#include "compat/testing/ChildProcess.h"
#include "compat/win/Paths.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/gui/ProbeClient.h"
#include "sdk/tests/support/gui/XDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using verdigo::test::ChildOptions;
using verdigo::test::ChildProcess;
using verdigo::test::ProbeClient;
using verdigo::test::ScreenRect;

namespace {

constexpr const char* kMain = "Verdigo";
constexpr int kFileButton = 900;
constexpr int kHelpButton = 903;
constexpr int kCloseButton = 906;

struct Control
{
    ScreenRect rect;
    bool enabled = false;
};

class DisplayClicks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_x.emplace(m_root.path());
        ASSERT_EQ(m_x->failure(), "");
    }

    void TearDown() override
    {
        m_host.reset();
        m_x.reset();
    }

    void startHost()
    {
        // The X side of Qt keeps a D-Bus connection whose library leaks a
        // buffer at exit: not the suite's, and it would turn the exit into an
        // abort under the leak check.
        const fs::path suppressions = m_root.path() / "lsan.supp";
        std::ofstream(suppressions) << "leak:libdbus-1.so\n";
        const fs::path runtime = m_root.path() / "xdg-runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        auto environment = m_x->qtEnvironment();
        environment.insert(environment.end(),
            {{"VERDIGO_TEST_PROBE", "1"}, {"XDG_RUNTIME_DIR", runtime.string()},
                {"LSAN_OPTIONS", "suppressions=" + suppressions.string()}});
        m_host.emplace(std::vector<std::string>{(verdigo::test::programFolder() / "Keystone").string()},
            ChildOptions{.errorLog = m_root.path() / "keystone.err", .environment = environment});
        ASSERT_TRUE(m_host->started());
        m_probe.emplace(m_host->pid());
    }

    // The shown control of the main window; empty when it does not show.
    std::optional<Control> control(int id)
    {
        bool inMain = false;
        for (const auto& row : m_probe->ask({"windows"}).rows) {
            if (!row.empty() && row[0] == "window")
                inMain = row.size() > 1 && row[1] == kMain;
            else if (inMain && row.size() >= 6 && row[0] == "control" && row[1] == std::to_string(id))
                return Control{verdigo::test::parseScreenRect(row[4]), row[5] == "1"};
        }
        return std::nullopt;
    }

    // Shown menus: top-level windows of a menu class.
    int menusShown()
    {
        int menus = 0;
        for (const auto& row : m_probe->ask({"windows"}).rows)
            if (row.size() > 2 && row[0] == "window" && row[2].find("Menu") != std::string::npos)
                ++menus;
        return menus;
    }

    // What the host wrote on its standard error.
    std::string errors() const
    {
        std::ifstream in(m_root.path() / "keystone.err");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    verdigo::test::TestRoot m_root;
    std::optional<verdigo::test::XDisplay> m_x;
    std::optional<ChildProcess> m_host;
    std::optional<ProbeClient> m_probe;
};

} // namespace

TEST_F(DisplayClicks, TheTitleBarsFileHelpAndCloseAnswerRealClicksAfterTheWindowIdled)
{
    startHost();
    // The contacts module, whose File menu holds import and export.
    const auto contacts = m_probe->askUntilOk({"item", kMain, "0", "Contacts"});
    ASSERT_TRUE(contacts.ok) << contacts.error << "; see " << (m_root.path() / "keystone.err");
    ASSERT_TRUE(verdigo::test::waitUntil(
        [&] {
            const auto file = control(kFileButton);
            return file && file->rect.w > 0;
        },
        std::chrono::seconds(60)))
        << "the main window's File button does not show; see " << (m_root.path() / "keystone.err");
    m_x->idleOver(control(kFileButton)->rect);

    for (const int id : {kFileButton, kHelpButton}) {
        SCOPED_TRACE(id);
        const auto button = control(id);
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->enabled);
        ASSERT_TRUE(m_x->click(button->rect));
        EXPECT_TRUE(verdigo::test::waitUntil([&] { return menusShown() == 1; })) << "no menu opened";
        ASSERT_TRUE(m_x->key("Escape"));
        EXPECT_TRUE(verdigo::test::waitUntil([&] { return menusShown() == 0; })) << "the menu stays open";
        m_x->idleOver(button->rect);
    }

    const auto close = control(kCloseButton);
    ASSERT_TRUE(close);
    EXPECT_TRUE(close->enabled);
    ASSERT_TRUE(m_x->click(close->rect));
    m_probe.reset();
    EXPECT_EQ(m_host->wait(60000), std::optional<int>(0)) << "the host did not end on its close button:\n" << errors();
    // Everything the host held is freed.
    std::vector<std::string> left;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(compat::runtimeFolder() / "objects", error))
        left.push_back(item.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.size() << " objects left, first " << (left.empty() ? "" : left[0]);
}
