// The real Dashlet program: a second panel hands its start mode to the
// first and ends; the first stops on Exit and leaves nothing behind.
#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "panel/PanelMessages.h"
#include "sdk/CxRegSDK.h"
#include "sdk/CxShareMemory.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace panel;
using namespace verdigo::test;

namespace {

HWND panelFrame()
{
    CxShareMemory block(kPanelBlockName, kPanelBlockBytes, 0, 1);
    const auto* bytes = static_cast<const unsigned char*>(block.Lock());
    if (!bytes || !block.IsAlreadyExist())
        return nullptr;
    const DWORD id = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<DWORD>(bytes[3]) << 24);
    return compat::handleFromId(id);
}

int autoSync()
{
    return CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\GUI\\AndroidME")
        .GetProfileIntW(u"[PimSync]", u"AutoSync", 0);
}

} // namespace

TEST(PanelProcess, ASecondPanelHandsItsStartModeToTheFirstAndTheFirstStopsOnExit)
{
    const auto dashlet = compat::programFolder() / "Dashlet";
    g_bTerminateThread = 0;
    // The first timer tick of an idle panel clears it: the panel is ready.
    g_bReleaseEnginePort = 1;
    // Nobody is at the screen to answer the start and end reminders.
    SilenceRemindMessage(ACTION_GENERAL, ACTION_BEFORE_UPDATE);
    SilenceRemindMessage(ACTION_GENERAL, ACTION_AFTER_UPDATE);
    auto first = compat::Process::start(dashlet, {"/HIDE"});
    ASSERT_TRUE(first);
    ASSERT_TRUE(pumpUntil([&] { return g_bReleaseEnginePort == 0 || !first->running(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(first->running());
    EXPECT_EQ(g_bPanelRunning, 1);
    const HWND frame = panelFrame();
    ASSERT_NE(frame, nullptr);

    ASSERT_EQ(autoSync(), 0);
    // A panel that ends in its start-up leaves the skin library's picture
    // registration with Qt behind (a known leak of the resource layer, not
    // the panel's), and fontconfig's half-read configuration when it ends
    // while Qt is still reading it; the leak check would turn its exit into
    // an abort.
    const auto suppressions = compat::tempFolder() / "lsan.supp";
    std::ofstream(suppressions) << "leak:QResource::registerResource\nleak:libfontconfig.so\n";
    const std::string previous = std::getenv("LSAN_OPTIONS") ? std::getenv("LSAN_OPTIONS") : "";
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
    auto second = compat::Process::start(dashlet, {"/PIMSYNCSETUP"});
    setenv("LSAN_OPTIONS", previous.c_str(), 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->wait(20000), std::optional<int>(0));
    // The first panel served the mode: AutoSync toggled on; it still runs.
    EXPECT_EQ(autoSync(), 1);
    EXPECT_TRUE(first->running());

    // Exit from the tray menu: no program runs and the engine never
    // started, so the panel closes at once.
    ::PostMessage(frame, WM_COMMAND, ID_PANEL_EXIT, 0);
    EXPECT_EQ(first->wait(20000), std::optional<int>(0));
    EXPECT_EQ(g_bPanelRunning, 0);
    EXPECT_EQ(panelFrame(), nullptr);
    g_bTerminateThread = 0;
}

TEST(PanelProcess, TheLanguageChosenInAnEarlierRunIsTheOneTheNextRunKeeps)
{
    const auto dashlet = compat::programFolder() / "Dashlet";
    CxRegSDK gui(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\GUI");
    // What a run that chose the test language left behind.
    ASSERT_TRUE(gui.WriteProfileStringW(u"", u"Language", u"Xx"));
    g_bTerminateThread = 0;
    g_bReleaseEnginePort = 1;
    SilenceRemindMessage(ACTION_GENERAL, ACTION_BEFORE_UPDATE);
    SilenceRemindMessage(ACTION_GENERAL, ACTION_AFTER_UPDATE);
    auto panel = compat::Process::start(dashlet, {"/HIDE"});
    ASSERT_TRUE(panel);
    ASSERT_TRUE(pumpUntil([&] { return g_bReleaseEnginePort == 0 || !panel->running(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(panel->running());
    EXPECT_EQ(std::u16string(gui.GetProfileStringW(u"", u"Language", u"")), u"Xx");
    const HWND frame = panelFrame();
    ASSERT_NE(frame, nullptr);
    // Its texts come from the language file: the frame's title is no longer
    // the English one.
    char16_t title[128] = {};
    ASSERT_GT(GetWindowText(frame, title, 128), 0);
    EXPECT_NE(std::u16string(title), u"Verdigo Panel");
    ::PostMessage(frame, WM_COMMAND, ID_PANEL_EXIT, 0);
    EXPECT_EQ(panel->wait(20000), std::optional<int>(0));
    // Kept at the end too: the next start reads it again.
    EXPECT_EQ(std::u16string(gui.GetProfileStringW(u"", u"Language", u"")), u"Xx");
    g_bTerminateThread = 0;
}
