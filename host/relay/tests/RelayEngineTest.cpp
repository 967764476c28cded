// The relay against the real engine and agent: Veyor started with a start
// string as the panel builds it, verdigo-agent with a sample phone on
// 127.0.0.1, and a device-information read from a module's queue through
// the relay thread.
#include "datamodel/CmdBlkRecords.h"
#include "host/relay/CommandRelay.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "compat/win/Process.h"
#include "sdk/CxMsgQueue.h"
#include "sdk/CxRegSDK.h"
#include "sdk/tests/support/MessageWait.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/engine/EngineHarness.h"

#include <gtest/gtest.h>

#include <signal.h>

using namespace relay;

namespace {

TEST(RelayWithVeyor, DeviceInformationReadThroughTheRelay)
{
    const auto folder = verdigo::test::programFolder();
    verdigo::harness::AgentSetup setup;
    setup.program = folder / "verdigo-agent";
    // VERDIGO_ROOT has to be set: a null pointer from getenv cannot be turned into a path.
    setup.image = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "agent-image";
    setup.sample = 3;
    verdigo::harness::AgentProcess agent(setup);
    ASSERT_NE(agent.port(), 0) << "see " << agent.log();

    // Done before the engine starts, so that it finds the sample phone's port from the beginning.
    verdigo::harness::pointEngineAtAgent(agent.port());

    const auto start = verdigo::harness::panelStart(folder);
    std::string error;
    auto engine = compat::Process::start(folder / "Veyor", {compat::utf16ToUtf8(start.startString)}, {}, &error);
    ASSERT_TRUE(engine) << error;
    ASSERT_TRUE(verdigo::harness::waitUntil([] { return g_nEngineStatus == 3; }));

    std::vector<UINT> seen;
    HWND window = compat::createWindow(u"", u"device view", [&](HWND, UINT message, WPARAM, LPARAM) {
        // Keeps only messages from WM_USER up, so ordinary window traffic cannot come ahead of the
        // first relay message checked below.
        if (message >= WM_USER)
            seen.push_back(message);
        return LRESULT(0);
    });
    // Set before the relay starts, so that the connect message sent to the main frame reaches this
    // window.
    g_pMainFrame = window;
    CommandRelay relay(start.queueName);
    ASSERT_TRUE(relay.start());
    // The module queue appears some time after start returns, and the insert below needs it.
    ASSERT_TRUE(verdigo::harness::waitUntil([] { return g_pQueue != nullptr; }));
    // The queue carries the pointer itself: the same address comes back in lParam, and the test
    // deletes the record after its checks.
    auto* record = new CDevInfoCmdBlk;
    record->m_hReplyWnd = window;
    record->m_nCmd = 1;
    ASSERT_GE(g_pQueue->InsertMessage(record, 0, 0, nullptr), 0);
    MSG msg{};
    bool replied = false;
    // Other messages may come first and are dispatched on the way; a wait that yields none ends
    // the loop with replied still false.
    while (!replied && verdigo::test::getMessageWithin(&msg) == TRUE) {
        DispatchMessage(&msg);
        replied = msg.message == WM_DEVINFO_REPLY;
    }
    ASSERT_TRUE(replied);
    EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(record));
    EXPECT_EQ(record->m_nResult, 1);
    EXPECT_EQ(record->m_nLastError, 0);
    EXPECT_FALSE(record->m_devStat.m_sPhoneModelName.empty());
    EXPECT_FALSE(record->m_devStat.m_sAgentVerName.empty());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), WM_ENGINE_CONNECT);
    delete record;

    // The relay is stopped while the window and g_pMainFrame are still valid, since it may post to
    // them until then.
    relay.stop();
    g_pMainFrame = nullptr;
    DestroyWindow(window);
    // Asks the engine to end by itself. After 60 seconds it is killed and the test fails, and the
    // flag is then cleared so that it does not stop an engine started later.
    g_bTerminateThread = 1;
    if (!engine->wait(60000)) {
        engine->signal(SIGKILL);
        ADD_FAILURE() << "the engine did not stop";
    }
    g_bTerminateThread = 0;
}

} // namespace
