/*
 * Runs the host's start-up as a whole, from InitInstance through the event loop, and checks what
 * it leaves behind: the frame, the relay, log lines, exit codes, message boxes and messages to the
 * panel. Most tests build a CHostApp in this process; the second-start test launches the real
 * program, and one table test calls loadModules directly. Several tests write process-wide globals
 * such as g_szTL_Model before InitInstance, because start-up reads them, and put them back so that
 * later tests do not see them.
 */
#include "host/tests/HostFixture.h"

#include "compat/ui/CMDIFrameWnd.h"
#include "compat/ui/CWinApp.h"
#include "datamodel/CFunDLLInfo.h"
#include "host/CHostApp.h"
#include "host/CMainFrame.h"
#include "host/HostGlobals.h"
#include "host/HostMessages.h"
#include "host/RelayThread.h"
#include "host/relay/PanelRegistration.h"
#include "sdk/NumberText.h"
#include "sdk/QueueNameCodec.h"
#include "sdk/tests/support/LogRecorder.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QCoreApplication>

#include "compat/win/NamedMutex.h"
#include "compat/win/Process.h"
#include "sdk/CxAppInit.h"

#include <gtest/gtest.h>

#include <csignal>

using verdigo::test::pumpUntil;

namespace {

// Gives "-" both for a null frame and for a frame without an active module.
std::u16string activeName(const CMainFrame* frame)
{
    return frame && frame->m_pActiveDLLInfo
        ? std::u16string(static_cast<const char16_t*>(frame->m_pActiveDLLInfo->GetFunName()))
        : std::u16string(u"-");
}

// A panel that answers the host's registration with a queue name scrambled
// under the key both sides build, from its own window.
class RegisteringPanel : public CWnd
{
public:
    explicit RegisteringPanel(std::string queueName)
        : m_queueName(std::move(queueName))
    {
        CreateMessageOnly(u"RegisteringPanel");
    }

    // The answer is sent from inside the handler, to the window whose handle came in wParam, so it
    // has been delivered before this call returns TRUE to the sender.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_COPYDATA)
            return CWnd::WindowProc(message, wParam, lParam);
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // cbData counts bytes and includes the terminating null. The request
        // "REG_CLIENT=PLATFORM=1A2B3C4D" has 28 characters and arrives as 58 bytes; 58 / 2 - 1
        // gives 28 again.
        request.assign(static_cast<const char16_t*>(data->lpData), data->cbData / 2 - 1);
        // The model name is part of the key, so g_szTL_Model must hold the same value here as when
        // the host unscrambles the reply.
        const std::string key = relay::RegKeyText(u"PLATFORM", g_szTL_Model.str());
        compat::NamedMutex gate = compat::NamedMutex::openOrCreate(CodecGateMutexName(CodecGate::Encode));
        const auto encode = reinterpret_cast<EncodeValueProc>(GetEncodeValue());
        // The terminating null is scrambled along with the name. For the 24 characters of
        // "VERDIGO_SYSMSGQUEUE_[7F]" the count is 25, and the reply ends in "=25".
        const int count = int(m_queueName.size()) + 1;
        std::vector<char> scrambled(260, 0);
        encode(key.c_str(), m_queueName.c_str(), count, scrambled.data());
        // Room for up to three characters a byte plus a terminator, 76 for a count of 25. The
        // reply below takes the text only up to its first null, so unused room does not get into
        // it.
        std::vector<char16_t> hex(3 * count + 1);
        HexadecimalToString(reinterpret_cast<const BYTE*>(scrambled.data()), count, hex.data(), true);
        const std::string number = std::to_string(count);
        std::u16string reply
            = u"R-REG_CLIENT=" + std::u16string(hex.data()) + u"=" + std::u16string(number.begin(), number.end());
        // Sized like the request, in bytes with the terminating null. The structure only points at
        // reply, which stays alive until SendMessage returns.
        COPYDATASTRUCT answer{0, DWORD((reply.size() + 1) * 2), reply.data()};
        ::SendMessage(reinterpret_cast<HWND>(wParam), WM_COPYDATA, reinterpret_cast<WPARAM>(GetSafeHwnd()),
            reinterpret_cast<LPARAM>(&answer));
        return TRUE;
    }

    std::u16string request;

private:
    std::string m_queueName;
};

} // namespace

// The queue name the panel hands out is the one the relay serves and the
// one the suite's shared state names for the host.
TEST(StartupTest, TheQueueNameFromThePanelIsTheRelaysAndTheSharedOne)
{
    // Restoring in a destructor covers the ASSERT lines too, which leave the test early. Being
    // declared first, it is destroyed last, after the application and the panel that use these
    // globals.
    struct SharedState
    {
        SharedState()
        {
            g_szTL_Model.set(u"VX-Android");
            g_bPanelRunning = 1;
        }
        ~SharedState()
        {
            g_bPanelRunning = 0;
            g_szTL_Model.set(u"");
            g_szEngineQueueName.set(u"PlatformMsgQueue");
        }
    } shared;
    RegisteringPanel panel("VERDIGO_SYSMSGQUEUE_[7F]");
    CHostApp app({u"1A2B3C4D"}, hosttest::loaderFor(hosttest::standardLibraries()));
    ASSERT_TRUE(app.InitInstance());
    // The frame exists only after InitInstance, so this is the earliest point to hand over the
    // panel; it has to happen before the loop below runs, during which the host registers.
    app.frame()->setPanelWindow(panel.GetSafeHwnd());
    ASSERT_TRUE(pumpUntil([&] { return app.frame()->isVisible(); }));
    EXPECT_EQ(panel.request, u"REG_CLIENT=PLATFORM=1A2B3C4D");
    ASSERT_NE(app.frame()->relay(), nullptr);
    EXPECT_EQ(app.frame()->relay()->queueName(), u"VERDIGO_SYSMSGQUEUE_[7F]");
    EXPECT_EQ(g_szEngineQueueName.str(), u"VERDIGO_SYSMSGQUEUE_[7F]");
}

// The running host is played by this process (its instance lock) and a
// peer program (its window, titled "Verdigo"); the second host is the real
// program.
TEST(StartupTest, ASecondHostStartBringsTheRunningHostsWindowToTheFront)
{
    CxAppInit running(nullptr, 32);
    // True means that this process took the lock as the first instance, which the second program
    // must then find taken.
    ASSERT_TRUE(running.IsOnlyOneApp(u"Verdigo_[Platform]", nullptr));
    std::string error;
    auto window = compat::Process::start(compat::programFolder() / "VerdigoUiPeer", {"serve", "Verdigo"}, {}, &error);
    ASSERT_TRUE(window) << error;
    const HWND first = compat::waitForMainWindow(*window, 60000);
    ASSERT_NE(first, nullptr);
    constexpr UINT kIsActive = WM_APP + 2; // the peer's own question
    // The peer must first report that it is not active. Otherwise the final check for 1 could pass
    // without the second start having done anything.
    ASSERT_TRUE(pumpUntil([&] { return SendMessage(first, kIsActive, 0, 0) == 0; }));

    auto second = compat::Process::start(compat::programFolder() / "Keystone", {"1A2B3C4D"}, {}, &error);
    ASSERT_TRUE(second) << error;
    // The second program has to end by itself within the minute; a wait that runs out gives no
    // value.
    EXPECT_TRUE(second->wait(60000).has_value());
    EXPECT_TRUE(pumpUntil([&] { return SendMessage(first, kIsActive, 0, 0) == 1; }));
    window->signal(SIGKILL);
    window->wait(INFINITE);
}

TEST(StartupTest, TheLogNamesTheVersionAndTheProduct)
{
    // Created before the application so that it catches the lines InitInstance writes.
    LogRecorder log;
    g_szTL_Model.set(u"X200");
    g_szOEMName.set(u"Acme");
    CHostApp app({}, hosttest::loaderFor(hosttest::standardLibraries()));
    ASSERT_TRUE(app.InitInstance());
    g_szTL_Model.set(u"");
    g_szOEMName.set(u"");

    // Gives the index of the first line containing the text, or the number of lines when there is
    // none.
    const auto at = [&](std::u16string_view part) {
        return std::find_if(log.lines.begin(), log.lines.end(), [&](const std::u16string& line) {
            return line.find(part) != std::u16string::npos;
        }) - log.lines.begin();
    };
    const auto start = at(u"START VERDIGO UI PROGRAM");
    const auto version = at(u"Version: ");
    const auto product = at(u"Verdigo  (Acme Series)\n");
    // Fatal, because a product line that was not found would have the highest index of all and
    // would pass the order check at the end.
    ASSERT_LT(product, static_cast<long>(log.lines.size()));
    EXPECT_EQ(version, start + 1);
    EXPECT_NE(log.lines[version].find(u" Build: "), std::u16string::npos);
    EXPECT_NE(log.lines[version].find(u"(Mar  3 2011)\n \n"), std::u16string::npos);
    // After the start-up settings, before the window.
    EXPECT_GT(product, at(u"UseManAddr"));
}

TEST(StartupTest, ASkinWithoutOneConstantEndsStartUpWithExitCodeOne)
{
    hosttest::NameMap names = hosttest::standardLibraries();
    names[u"Lacquer"] = u"KeystoneSkinMissingConst";
    {
        // The inner scope destroys this application before the second one is built.
        CHostApp app({}, hosttest::loaderFor(names));
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(app.startupExitCode(), 1);
        EXPECT_EQ(app.frame(), nullptr); // before any window exists
    }
    // Without any skin library at all the first constant is missing.
    names.erase(u"Lacquer");
    CHostApp second({}, hosttest::loaderFor(names));
    EXPECT_FALSE(second.InitInstance());
    EXPECT_EQ(second.startupExitCode(), 1);
}

TEST(StartupTest, CloudletMissingShowsTheMessageAndShutsTheSuiteDown)
{
    // Stands in for the real message box and answers OK; it has to exist before the host can show
    // one, or the test would wait for a click.
    verdigo::test::FakeMessageBox boxes({IDOK});
    hosttest::FakePanel panel;
    hosttest::NameMap names = hosttest::standardLibraries();
    names.erase(u"Cloudlet");
    auto log = std::make_shared<hosttest::LoaderLog>();
    CHostApp app({u"1A2B3C4D"}, hosttest::loaderFor(names, log));
    // InitInstance succeeds even without Cloudlet. The failure shows only later, as the message
    // box and the shutdown message, not as a false return.
    ASSERT_TRUE(app.InitInstance());
    app.frame()->setPanelWindow(panel.GetSafeHwnd());
    ASSERT_TRUE(pumpUntil([&] { return !boxes.shown.empty(); }));
    EXPECT_EQ(boxes.shown[0].text, u"Failed to load 'Cloudlet'.");
    // The mask keeps the icon bits of the style, so the choice of buttons does not matter here.
    EXPECT_EQ(boxes.shown[0].style & 0xF0u, MB_ICONHAND);
    ASSERT_TRUE(pumpUntil([&] {
        return std::find(panel.received.begin(), panel.received.end(), host::WM_SHUTDOWN_SYSTEM)
            != panel.received.end();
    }));
    // The exit command closes the frame; it was never shown and no module
    // after Cloudlet was loaded.
    EXPECT_TRUE(pumpUntil([&] { return host::g_bFrameClosing; }));
    EXPECT_FALSE(app.frame()->isVisible());
    // The last name asked for is Cloudlet, so loading stopped there.
    EXPECT_EQ(log->asked.back(), u"Cloudlet");
}

TEST(StartupTest, TheWindowOpensWhateverModulesAreMissingButCloudlet)
{
    struct Case
    {
        const char* name;
        hosttest::NameMap changes; // empty target: not there
        const char16_t* active;
    };
    // Cloudlet's own module, WebSpace, gives way to any other module. With Rolodeck damaged the
    // first place therefore goes to Sync from Twinner, and WebSpace gets it only when nothing else
    // loads. Giving way belongs to that module and not to its slot: the fake module loaded under
    // Cloudlet's name goes first although Sync is there as well.
    const Case cases[] = {
        {"Cloudlet without its entry", {{u"Cloudlet", u"KeystoneNoExportModule"}}, u"Fake"},
        {"all modules there", {}, u"Fake"},
        {"a module missing", {{u"Twinner", u""}}, u"Fake"},
        {"a module in Cloudlet's place", {{u"Cloudlet", u"KeystoneFakeModule"}, {u"Rolodeck", u""}}, u"Fake"},
        {"all modules but Cloudlet missing", {{u"Rolodeck", u""}, {u"Twinner", u""}}, u"WebSpace"},
        {"a damaged module library", {{u"Rolodeck", u"KeystoneDamaged"}}, u"Sync"},
        {"an entry that answers null", {{u"Rolodeck", u"KeystoneNullModule"}}, u"Sync"},
    };
    // A bare application and frame are enough, since loadModules is called directly; both outlive
    // the lists of each round.
    CWinApp app;
    CMDIFrameWnd frame;
    app.m_pMainWnd = &frame;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hosttest::NameMap names = hosttest::standardLibraries();
        for (const auto& [name, target] : c.changes) {
            if (target.empty())
                names.erase(name);
            else
                names[name] = target;
        }
        host::ModuleLists lists = host::loadModules(hosttest::loaderFor(names), [](const std::u16string&) {});
        EXPECT_FALSE(lists.cloudletMissing);
        ASSERT_NE(lists.firstActive, nullptr);
        EXPECT_EQ(std::u16string(static_cast<const char16_t*>(lists.firstActive->GetFunName())), c.active);
        // Deleted before the next case loads its own set, so the modules of two cases do not exist
        // side by side.
        host::deleteModules(lists);
    }
}

TEST(StartupTest, AllModulesButCloudletMissingStillOpensTheWindowWithCloudletActive)
{
    // Only the skin and Cloudlet are mapped. WebSpace is then the first active module, its page
    // opens at once, and no other page is left to wait for.
    CHostApp app({}, hosttest::loaderFor({{u"Lacquer", u"Lacquer"}, {u"Cloudlet", u"Cloudlet"}}));
    ASSERT_TRUE(hosttest::runUntilShown(app));
    EXPECT_EQ(activeName(app.frame()), u"WebSpace");
    EXPECT_EQ(app.startupExitCode(), 0);
}

TEST(StartupTest, TheSecondArgumentMarksASynchronisationStartInAnyCase)
{
    // The first argument is the session key and the second the switch, given here in lower case.
    CHostApp app({u"0011AABB", u"/pimsync"}, hosttest::loaderFor(hosttest::standardLibraries()));
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.sessionKey(), u"0011AABB");
    EXPECT_TRUE(app.pimSyncStart());
}

// The task bar shows the window's title and groups it by the program's
// class name: both are the suite's name, not the host file's.
TEST(StartupTest, TheWindowCarriesTheSuitesNameForTheTaskBar)
{
    CHostApp app({u"1A2B3C4D"}, hosttest::loaderFor(hosttest::standardLibraries()));
    ASSERT_TRUE(hosttest::runUntilShown(app));
    // Qt falls back to the executable's file name when no application name is set, so this value
    // shows that the host set one itself.
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Verdigo"));
    EXPECT_EQ(app.frame()->windowTitle(), QStringLiteral("Verdigo"));
    EXPECT_EQ(app.m_pszAppName, u"Verdigo");
}
