// The command-block server and the connection thread inside one process,
// with a scripted phone object: when to connect, the hand-over of records,
// and a record whose server stops waiting while the phone still works on it.
#include "engine/CmdBlockServer.h"
#include "WaitUntil.h"
#include "engine/ConnectionThread.h"
#include "engine/PbCmdBlk.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/MSGQUEUE_INFO.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

using namespace engine;

namespace {

constexpr auto kScriptDeadline = std::chrono::seconds(60);

// Polled often: the scripted phone's steps are quick.
template<class Condition>
bool waitForScript(Condition condition)
{
    return verdigo::harness::waitUntil(condition, kScriptDeadline, std::chrono::milliseconds(5));
}

// What the scripted phone did, shared with the test.
struct Script
{
    std::atomic<int> connectResult{1};
    std::atomic<int> connects{0};
    std::atomic<int> disconnects{0};
    std::atomic<std::uint32_t> lastFlags{0};
    // ReadFirstContact waits for release while holdRead is set.
    std::atomic<bool> holdRead{false};
    std::atomic<bool> readEntered{false};
    // The capability record's signal word, the phone's signal and the calls.
    std::uint32_t signalSupport = 0;
    std::atomic<int> signalDbm{-70};
    std::atomic<int> signalCalls{0};
    std::atomic<int> batteryCalls{0};
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
};

class ScriptedPhone : public CMobileEquipment
{
public:
    explicit ScriptedPhone(std::shared_ptr<Script> script)
        : m_script(std::move(script))
    {
        m_capability = ME_CAPABILITY{};
        m_capability.nBatterySupport = 1;
        m_capability.nSignalSupport = m_script->signalSupport;
        m_capability.nLimits[0] = 99999;
        m_capabilityValid = 1;
    }

    int Connect(const std::u16string&, std::uint32_t flags) override
    {
        ++m_script->connects;
        m_script->lastFlags = flags;
        return m_script->connectResult;
    }
    int Disconnect() override
    {
        ++m_script->disconnects;
        return 1;
    }
    int GetBattery() override
    {
        ++m_script->batteryCalls;
        return 40;
    }
    int GetSignal() override
    {
        ++m_script->signalCalls;
        return m_script->signalDbm;
    }
    int ReadFirstContact(PhoneContact& contact) override
    {
        if (m_script->holdRead) {
            m_script->readEntered = true;
            std::unique_lock guard(m_script->lock);
            m_script->released.wait(guard, [this] { return m_script->release; });
        }
        contact = PhoneContact{};
        contact.handle = 7;
        contact.fields.push_back({0x0700, u"Ada Lovelace", u"", 1, false});
        for (int i = 0; i < 100; ++i)
            contact.fields.push_back({0x0A00, std::u16string(500, u'x'), u"note", std::uint32_t(2 + i), false});
        return 1;
    }

private:
    std::shared_ptr<Script> m_script;
};

class Engine : public testing::Test
{
protected:
    void TearDown() override
    {
        // A failed assertion may leave the scripted phone holding a read:
        // let it go, or joining the connection thread would hang the test.
        {
            std::lock_guard guard(m_script->lock);
            m_script->release = true;
        }
        m_script->released.notify_all();
        m_context.quit.store(1);
        for (auto* t : {&m_ipc, &m_connection})
            if (t->joinable())
                t->join();
    }

    void startConnection(int dropPauseMs = 1)
    {
        ConnectionOptions options;
        options.makePhone = [script = m_script] { return std::make_unique<ScriptedPhone>(script); };
        options.dropPauseMs = options.dropPauseLongMs = dropPauseMs;
        options.endPauseMs = 0;
        options.takeSliceMs = 20;
        m_connection = std::thread([this, options] {
            ConnectionThread thread(m_context, options);
            thread.Run();
        });
    }

    void startServer()
    {
        SetSystemExistFlag(true);
        m_queueName.Format(u"TEST_QUEUE_%d", int(compat::currentProcessId()));
        m_ipc = std::thread([this] {
            CmdBlockServer server(m_context, m_queueName);
            server.Run();
        });
    }

    EngineContext m_context;
    std::shared_ptr<Script> m_script = std::make_shared<Script>();
    CxString m_queueName;
    std::thread m_ipc;
    std::thread m_connection;
};

} // namespace

TEST_F(Engine, ConnectsOnlyWhenAskedAndGivesUpAfterTheAttemptsOfADeviceChange)
{
    struct Case
    {
        const char* name;
        int launchUi;
        int counter;
        int connectResult;
        int connects; // after the thread settles
    };
    const Case cases[] = {
        {"nothing asks for a link", 0, 0x7FFFFFFF, 1, 0},
        {"a device change without a phone: two attempts", 0, 2, 0, 2},
        {"the panel keeps the port released", 1, 0x7FFFFFFF, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_context.quit.store(0);
        m_script = std::make_shared<Script>();
        m_script->connectResult = c.connectResult;
        g_bEnableSyncAlways = 1;
        g_bLaunchUIFunction = c.launchUi;
        g_bReleaseEnginePort = c.launchUi; // the third case: released
        g_nPlugInTestCounter = c.counter;
        startConnection();
        // Each pass of the thread disconnects once; let it make many.
        ASSERT_TRUE(waitForScript([&] { return m_script->disconnects >= 12; }));
        EXPECT_EQ(m_script->connects, c.connects);
        m_context.quit.store(1);
        m_connection.join();
        g_bReleaseEnginePort = 0;
    }
}

TEST_F(Engine, TheFirstLinkTheMainWindowAsksForDoesNotWaitOutTheDropPause)
{
    g_bEnableSyncAlways = 0;
    g_bLaunchUIFunction = 0;
    g_bReleaseEnginePort = 0;
    g_nPlugInTestCounter = 0x7FFFFFFF;
    // A pause longer than any test's deadline: only an early wake connects.
    startConnection(10 * 60 * 1000);
    ASSERT_TRUE(waitForScript([&] { return m_script->disconnects >= 1; }));
    EXPECT_EQ(m_script->connects, 0);
    g_bLaunchUIFunction = 1;
    EXPECT_TRUE(waitForScript([&] { return m_script->connects >= 1; }));
    m_context.quit.store(1);
    m_connection.join();
    g_bLaunchUIFunction = 0;
}

TEST_F(Engine, AsksForTheSignalOnlyWhenThePhoneReportsIt)
{
    constexpr int kUntouched = 12345;
    struct Case
    {
        const char* name;
        std::uint32_t support;
        int dbm;
        int rssi; // g_nRSSI after the polls: a percentage, or -1 and -2 as they are
    };
    const Case cases[] = {
        {"not reported: never asked", 0, -70, kUntouched},
        {"weakest", 1, -113, 1},
        {"below the range counts as the weakest", 1, -120, 1},
        {"strongest", 1, -51, 100},
        {"above the range counts as the strongest", 1, -30, 100},
        {"34 of 63 steps is 53.97 percent, cut to 53", 1, -80, 53},
        {"24 of 63 steps is 38.10 percent", 1, -90, 38},
        {"no answer", 1, -1, -1},
        {"unknown", 1, -2, -2},
    };
    g_bLaunchUIFunction = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_context.quit.store(0);
        m_script = std::make_shared<Script>();
        m_script->signalSupport = c.support;
        m_script->signalDbm = c.dbm;
        g_nRSSI = kUntouched;
        startConnection();
        // Two polls: the link is up and idle.
        ASSERT_TRUE(waitForScript([&] { return m_script->batteryCalls >= 2; }));
        EXPECT_EQ(m_script->signalCalls > 0, c.support > 0);
        EXPECT_EQ(g_nRSSI, c.rssi);
        m_context.quit.store(1);
        m_connection.join();
    }
}

TEST_F(Engine, ReleasingThePortArmsTwoAttemptsAndABadCableTypeIsCorrected)
{
    m_script->connectResult = 0;
    g_bEnableSyncAlways = 1;
    g_bReleaseEnginePort = 1;
    g_nCableType = 9;
    startConnection();
    ASSERT_TRUE(waitForScript([&] { return m_script->disconnects >= 3; }));
    EXPECT_EQ(m_script->connects, 0);
    g_bReleaseEnginePort = 0;
    ASSERT_TRUE(waitForScript([&] { return m_script->connects >= 2 && m_script->disconnects >= 12; }));
    EXPECT_EQ(m_script->connects, 2);
    EXPECT_EQ(m_script->lastFlags, 20u); // cable type 0
    EXPECT_EQ(g_nCableType, 0);
}

TEST_F(Engine, PublishesStatusAndServesRecords)
{
    g_bLaunchUIFunction = 1;
    startConnection();
    // Watched without a pause: the connected status never shows while the
    // restart flag still stands, nor before the history holds it.
    int restartWhenConnected = -1;
    int historyWhenConnected = 0;
    int history[8];
    ASSERT_TRUE(verdigo::harness::waitUntil(
        [&] {
            if (g_nEngineStatus != 3)
                return false;
            restartWhenConnected = g_bRestartPhone;
            historyWhenConnected = GetEngineStatusHistory(history, 8);
            return true;
        },
        kScriptDeadline, std::chrono::milliseconds(0)));
    EXPECT_EQ(restartWhenConnected, 0);
    ASSERT_EQ(historyWhenConnected, 4);
    EXPECT_EQ(std::vector<int>(history, history + 4), (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(g_nBattery, 40);
    EXPECT_EQ(g_bCablePlugIn, 1);
    EXPECT_EQ(g_bRestartPhone, 0);

    struct Case
    {
        int cmd;
        int result;
        int lastError; // -1: not looked at (a success)
    };
    const Case cases[] = {{6, 1, -1}, {1, 0, 50}, {13, 0, 50}, {11, 0, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        RecordRef record(new CPbCmdBlk);
        record->m_nCmd = c.cmd;
        ASSERT_TRUE(m_context.PostRecord(u"PHONEBK_VD", record));
        RecordRef done = m_context.TakeDone(u"PHONEBK_VD", 60000);
        ASSERT_EQ(done.get(), record.get());
        EXPECT_EQ(done->m_nResult, c.result);
        if (c.lastError >= 0) {
            EXPECT_EQ(done->m_nLastError, c.lastError);
        }
    }

    // A restart drops the link; records that meet no phone get 54.
    g_bLaunchUIFunction = 0;
    g_bRestartPhone = 1;
    ASSERT_TRUE(waitForScript([] { return g_nEngineStatus == 1; }));
    ASSERT_TRUE(waitForScript([&] { return m_script->disconnects >= 2; }));
}

TEST_F(Engine, ARecordOutlivesAServerThatStoppedWaitingForIt)
{
    g_bLaunchUIFunction = 1;
    m_script->holdRead = true;
    startConnection();
    ASSERT_TRUE(waitForScript([] { return g_nEngineStatus == 3; }));
    startServer();

    CxString cmdName, replyName;
    cmdName.Format(u"%s-[C->S]", static_cast<const char16_t*>(m_queueName));
    replyName.Format(u"%s-[S->C]", static_cast<const char16_t*>(m_queueName));
    CxSysIDMsgQueue commands(cmdName, 2048, 0, 0);
    CxSysIDMsgQueue replies(replyName, 2048, 0, 0);
    CPackageBlk request(0);
    request.Add(u"CPbCmdBlk::m_nCmdType", 0x55AAu);
    request.Add(u"CPbCmdBlk::m_nCmd", 6);
    request.Add(u"[*VxPackageCommand*]", u"CMDBLK_PBOOK");
    request.Add(u"[*VxCommandType*]", u"ALL");
    ASSERT_GE(commands.InsertMessage(u"PHONEBK_VD", const_cast<unsigned char*>(request.GetPackagePtr()),
                  request.GetPackageSize(), 0, nullptr),
        0);

    // The phone is working on the record when the link is told to restart:
    // the server answers without touching it.
    ASSERT_TRUE(waitForScript([&] { return m_script->readEntered.load(); }));
    g_bRestartPhone = 1;
    MSGQUEUE_INFO info;
    void* reply = replies.GetMessageW(u"PHONEBK_VD", 60000, &info, 1);
    ASSERT_NE(reply, nullptr);
    {
        CUnpackageBlk up(static_cast<unsigned char*>(reply), info.nLength);
        void* data = nullptr;
        DWORD length = 0;
        std::int32_t value = 0;
        ASSERT_TRUE(up.GetData(u"m_nLastError", data, length));
        std::memcpy(&value, data, 4);
        EXPECT_EQ(value, 54);
        EXPECT_FALSE(up.GetData(u"CPbCmdBlk::m_PInfo.m_pszName", data, length));
        EXPECT_FALSE(up.GetData(u"CPbCmdBlk::m_nCmd", data, length));
    }
    std::free(reply);

    // Only now does the phone write its answer into the record.
    {
        std::lock_guard guard(m_script->lock);
        m_script->release = true;
    }
    m_script->released.notify_all();
    // The link is rebuilt (the panel still wants it) after the record is done.
    ASSERT_TRUE(waitForScript([&] { return m_script->connects >= 2 && g_nEngineStatus == 3; }));
}
