// The engine program as a new user and an attacker meet it: its command
// line, an ordered stop on SIGTERM, a client whose engine is killed, and a
// shared-state name taken by another user. And a client that gives up on
// requests of an engine that answers late.
#include "AgentLauncher.h"
#include "TestFiles.h"
#include "sdk/tests/support/engine/EngineHarness.h"

#include "compat/commonry/Commonry.h"
#include "compat/net/Socket.h"
#include "compat/testing/ProcessTools.h"
#include "compat/win/NamedObjects.h"
#include "compat/win/Paths.h"
#include "engine/EngineClient.h"
#include "engine/EngineLog.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using verdigo::harness::Child;
using verdigo::harness::waitUntil;

namespace {

fs::path veyor()
{
    return verdigo::test::programFolder() / "Veyor";
}

std::string slurpText(const fs::path& file)
{
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The engine's logger writes UTF-16LE; the lines looked for are ASCII.
std::string readLog(const fs::path& file)
{
    const std::string bytes = slurpText(file);
    std::string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        if (bytes[i + 1] == 0)
            text += bytes[i];
    return text;
}

// The /dev/shm entries of this test's namespace.
std::vector<std::string> shmEntries()
{
    std::vector<std::string> names;
    const std::string prefix = compat::objectShmPrefix();
    for (const auto& e : fs::directory_iterator("/dev/shm"))
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            names.push_back(e.path().filename().string().substr(prefix.size()));
    return names;
}

} // namespace

TEST(EngineCommandLine, HelpAnswersAndUnknownOptionsAreRefused)
{
    struct Case
    {
        std::vector<std::string> args;
        int code;
        const char* said; // on stdout for help, else on stderr
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: Veyor"},
        {{"-h"}, 0, "/INIT_CAP"},
        {{"--verbose"}, 2, "unknown option --verbose"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const fs::path err = enginetest::root() / "veyor.err";
        std::vector<std::string> args = {veyor().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Child child(args, err);
        std::string out;
        for (std::string line = child.readLine(30000); !line.empty(); line = child.readLine(30000))
            out += line + "\n";
        EXPECT_EQ(child.wait(30000), std::optional<int>(c.code));
        EXPECT_NE((c.code == 0 ? out : slurpText(err)).find(c.said), std::string::npos) << out << slurpText(err);
    }
}

TEST(EngineLink, ConnectsWhileEightSilentSocketsAreHeldOpen)
{
    // Someone holds every slot the agent has with sockets that never speak.
    enginetest::AgentLauncher agent({.sample = 2, .extra = {"--hello-timeout", "600000"}});
    std::vector<compat::net::Socket> silent;
    for (int i = 0; i < 8; ++i) {
        silent.push_back(compat::net::tcpConnect(engine::kLoopbackAddress, agent.port(), 5000));
        ASSERT_TRUE(silent.back().isOpen());
    }
    int connected = -1;
    auto phone = enginetest::LinkedPhone(agent, &connected);
    EXPECT_EQ(connected, 1) << "the engine gets a slot the silent sockets may not take";
}

TEST(EngineStop, SigtermStopsInOrderAndLeavesNothingBehind)
{
    enginetest::AgentLauncher agent({.sample = 2});
    verdigo::harness::pointEngineAtAgent(agent.port());
    const std::vector<std::string> before = shmEntries(); // this test's own, e.g. the shared state
    {
        const auto start = verdigo::harness::panelStart(verdigo::test::programFolder());
        auto mask
            = std::make_optional<verdigo::test::ScopedUmask>(0); // the engine's files are private whatever it inherits
        Child engine({veyor().string(), compat::utf16ToUtf8(start.startString)}, enginetest::root() / "veyor.err");
        mask.reset();
        ASSERT_TRUE(waitUntil([] { return g_nEngineStatus == 3; }));
        engine.signal(SIGTERM);
        EXPECT_EQ(engine.wait(60000), std::optional<int>(0));
    }
    const std::string log = readLog(engine::EngineLogFile());
    EXPECT_NE(log.find("stop requested by signal 15"), std::string::npos);
    EXPECT_NE(log.find("END VERDIGO ENGINE"), std::string::npos);
    EXPECT_EQ(g_nEngineStatus, 1);
    EXPECT_EQ(shmEntries(), before) << "the engine's objects are gone";
    EXPECT_EQ(fs::status(engine::EngineLogFile()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(engine::EngineLogFolder()).permissions(), fs::perms::owner_all);
}

TEST(EngineStop, SigtermDuringAStalledRequestEndsAtOnceAndSweepsWhatEndedEnginesLeft)
{
    // Folders of phone objects: one whose engine has ended, one of a live process.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    ASSERT_TRUE(compat::ensurePrivateFolder(compat::tempFolder()));
    const fs::path stale = compat::tempFolder() / ("Video_E_" + std::to_string(ended) + "_1");
    const fs::path live = compat::tempFolder() / ("Video_E_" + std::to_string(::getpid()) + "_1");
    fs::create_directories(stale);
    fs::create_directories(live);
    std::ofstream(stale / "PBK00000001.jpg") << "picture";

    // The contacts listing comes a byte every five seconds: the request would
    // last minutes, and its total limit alone is twenty seconds.
    enginetest::AgentLauncher agent({.sample = 3, .extra = {"--fault", "dribble@111", "--dribble-ms", "5000"}});
    verdigo::harness::pointEngineAtAgent(agent.port());
    const auto start = verdigo::harness::panelStart(verdigo::test::programFolder());
    Child engine({veyor().string(), compat::utf16ToUtf8(start.startString)}, enginetest::root() / "veyor.err");
    engine::EngineClient client(start.queueName, [&engine] { return !engine.wait(0).has_value(); });
    ASSERT_TRUE(waitUntil([] { return g_nEngineStatus == 3; }));
    EXPECT_FALSE(fs::exists(stale)) << "swept at the engine's start";
    EXPECT_TRUE(fs::exists(live));

    CPackageBlk open = verdigo::harness::pbRequest(4);
    ASSERT_EQ(client.exchange(open, u"PHONEBK_VD").outcome, engine::EngineClient::Outcome::Replied);
    std::optional<int> code;
    std::thread stopper([&engine, &code] {
        if (waitUntil([] { return g_nEngineStatus == 4; })) {
            engine.signal(SIGTERM);
            // Well before the request's own limit: the stop shuts the link.
            code = engine.wait(15000);
        }
    });
    CPackageBlk first = verdigo::harness::pbRequest(6);
    client.exchange(first, u"PHONEBK_VD");
    stopper.join();
    if (!code)
        engine.signal(SIGKILL);
    EXPECT_EQ(code, std::optional<int>(0));
    const std::string log = readLog(engine::EngineLogFile());
    EXPECT_NE(log.find("stop requested by signal 15"), std::string::npos);
    EXPECT_NE(log.find("END VERDIGO ENGINE"), std::string::npos);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(compat::tempFolder()))
        if (e.path() != live && e.path().filename().string().starts_with("Video_E_"))
            left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
    SetSystemExistFlag(false);
}

TEST(EngineStop, AClientOfAKilledEngineFailsWithinSeconds)
{
    // The agent holds the contacts listing for a minute: the engine is
    // inside that request when it is killed.
    enginetest::AgentLauncher agent({.sample = 3, .extra = {"--fault", "stall@111", "--stall-ms", "60000"}});
    verdigo::harness::pointEngineAtAgent(agent.port());
    const auto start = verdigo::harness::panelStart(verdigo::test::programFolder());
    Child engine({veyor().string(), compat::utf16ToUtf8(start.startString)}, enginetest::root() / "veyor.err");
    engine::EngineClient client(start.queueName, [&engine] { return !engine.wait(0).has_value(); });
    ASSERT_TRUE(waitUntil([] { return g_nEngineStatus == 3; }));

    CPackageBlk open = verdigo::harness::pbRequest(4);
    ASSERT_EQ(client.exchange(open, u"PHONEBK_VD").outcome, engine::EngineClient::Outcome::Replied);
    std::thread killer([&engine] {
        if (waitUntil([] { return g_nEngineStatus == 4; }))
            engine.signal(SIGKILL);
    });
    CPackageBlk first = verdigo::harness::pbRequest(6);
    const auto began = std::chrono::steady_clock::now();
    const auto result = client.exchange(first, u"PHONEBK_VD");
    const auto waited = std::chrono::steady_clock::now() - began;
    killer.join();
    EXPECT_EQ(result.outcome, engine::EngineClient::Outcome::EngineGone);
    // Well inside the minute the stalled request and the client's deadline take.
    EXPECT_LT(waited, std::chrono::seconds(30));
    EXPECT_STREQ(engine::DescribeOutcome(result.outcome), "the engine process has ended");
    SetSystemExistFlag(false);
}

TEST(EngineStart, ASharedStateObjectOfAnotherUserIsReportedAtOnce)
{
    // This test holds the shared state; then the object under its name is
    // swapped for one of another user (or, without root, one open to others),
    // as a local attacker who planted it would leave it.
    SetSystemExistFlag(false);
    const std::string text = compat::SharedMemory::describeFailure(u"VX_COMMONRY_SHARED_STATE", EACCES);
    const auto open = text.find("(/dev/shm/");
    ASSERT_NE(open, std::string::npos) << text;
    const std::string planted = text.substr(open + 1, text.find(')', open) - open - 1);
    ASSERT_TRUE(fs::exists(planted)) << planted;
    fs::remove(planted);
    ASSERT_TRUE(verdigo::test::makeForeignFile(planted, 65536)) << planted;
    const fs::path err = enginetest::root() / "veyor.err";
    const auto start = verdigo::harness::panelStart(verdigo::test::programFolder());
    Child engine({veyor().string(), compat::utf16ToUtf8(start.startString)}, err);
    const auto code = engine.wait(20000);
    std::error_code ec;
    fs::remove(planted, ec);
    EXPECT_EQ(code, std::optional<int>(1)) << "the engine ends at once instead of running unseen";
    const std::string said = slurpText(err);
    EXPECT_NE(said.find("VX_COMMONRY_SHARED_STATE"), std::string::npos) << said;
    EXPECT_NE(said.find("rm " + planted), std::string::npos) << said;
}

namespace {

// The engine's side of the queues in this process: answers each contacts
// request with its command number, holding the first until released.
class HeldEngine
{
public:
    explicit HeldEngine(const std::u16string& name)
        : m_commands((name + u"-[C->S]").c_str(), 2048, 0, 0)
        , m_replies((name + u"-[S->C]").c_str(), 2048, 0, 0)
        , m_thread([this] { run(); })
    { }
    ~HeldEngine()
    {
        m_release = true;
        m_stop = true;
        m_thread.join();
    }
    void release() { m_release = true; }
    int served() const { return m_served.load(); }
    CxSysIDMsgQueue& commands() { return m_commands; }

private:
    void run()
    {
        while (!m_stop) {
            MSGQUEUE_INFO info;
            void* got = m_commands.GetMessageW(nullptr, 20, &info, 1);
            if (!got)
                continue;
            CUnpackageBlk request(static_cast<unsigned char*>(got), info.nLength);
            void* data = nullptr;
            DWORD length = 0;
            std::uint32_t cmd = 0;
            if (request.GetData(u"CPbCmdBlk::m_nCmd", data, length) && length == 4)
                std::memcpy(&cmd, data, 4);
            if (m_served++ == 0)
                waitUntil([this] { return m_release.load(); });
            CPackageBlk reply(0);
            reply.Add(u"CPbCmdBlk::m_nCmd", cmd);
            reply.Add(u"[*VxPackageCommand*]", u"CMDBLK_PBOOK");
            reply.Add(u"[*VxCommandType*]", u"ALL");
            m_replies.InsertMessage(
                info.strId, const_cast<unsigned char*>(reply.GetPackagePtr()), reply.GetPackageSize(), 0, nullptr);
            std::free(got);
        }
    }

    CxSysIDMsgQueue m_commands;
    CxSysIDMsgQueue m_replies;
    std::atomic<bool> m_release{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_served{0};
    std::thread m_thread;
};

std::uint32_t commandOf(std::vector<unsigned char>& reply)
{
    CUnpackageBlk package(reply.data(), DWORD(reply.size()));
    void* data = nullptr;
    DWORD length = 0;
    std::uint32_t cmd = 0;
    if (package.GetData(u"CPbCmdBlk::m_nCmd", data, length) && length == 4)
        std::memcpy(&cmd, data, 4);
    return cmd;
}

std::u16string clientQueueName(const char* what)
{
    const std::string name = std::string("ClientTest") + what + std::to_string(::getpid());
    return std::u16string(name.begin(), name.end());
}

} // namespace

TEST(EngineClientQueues, TheLateAnswerToARequestGivenUpOnIsNotTheNextOnes)
{
    HeldEngine engine(clientQueueName("late"));
    engine::EngineClient client(clientQueueName("late"), nullptr, std::chrono::seconds(1));
    // Taken by the engine, which is busy with it past the client's deadline.
    CPackageBlk first = verdigo::harness::pbRequest(6);
    ASSERT_EQ(client.exchange(first, u"PHONEBK_VD").outcome, engine::EngineClient::Outcome::TimedOut);
    ASSERT_EQ(engine.served(), 1);
    // The next waits behind it; then the engine answers both in turn.
    std::thread releaser([&engine] {
        waitUntil([&engine] { return engine.commands().GetMessageCount(u"PHONEBK_VD") == 1; },
            std::chrono::milliseconds(900), std::chrono::milliseconds(1));
        engine.release();
    });
    CPackageBlk next = verdigo::harness::pbRequest(7);
    auto result = client.exchange(next, u"PHONEBK_VD");
    releaser.join();
    ASSERT_EQ(result.outcome, engine::EngineClient::Outcome::Replied);
    EXPECT_EQ(commandOf(result.bytes), 7u) << "the answer to the request given up on was taken";
}

TEST(EngineClientQueues, ARequestGivenUpOnBeforeTheEngineTookItNeverRuns)
{
    HeldEngine engine(clientQueueName("untaken"));
    engine::EngineClient client(clientQueueName("untaken"), nullptr, std::chrono::milliseconds(300));
    // The engine is busy with another client's request meanwhile.
    CPackageBlk other = verdigo::harness::pbRequest(4);
    engine.commands().InsertMessage(
        u"OTHER_VD", const_cast<unsigned char*>(other.GetPackagePtr()), other.GetPackageSize(), 0, nullptr);
    ASSERT_TRUE(waitUntil([&engine] { return engine.served() == 1; }));
    CPackageBlk remove = verdigo::harness::pbRequest(10);
    EXPECT_EQ(client.exchange(remove, u"PHONEBK_VD").outcome, engine::EngineClient::Outcome::TimedOut);
    EXPECT_EQ(engine.commands().GetMessageCount(u"PHONEBK_VD"), 0) << "left for the engine to run";
}
