// Transactions against a scripted peer: pieces, retries, time-outs, large
// payloads, cancellation and reconnection, and peers that lie or vanish.
#include "ScriptedPeer.h"
#include "TestFiles.h"
#include "compat/net/UserPort.h"
#include "engine/CDroidXfer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

using namespace engine;
using namespace enginetest;

namespace {

// ADB is not run in these tests; the forward is only noted.
class NoAdbManager : public CDroidManager
{
public:
    bool RunAdbForward(int port, int) override
    {
        forwards.push_back(port);
        return true;
    }
    bool RunAdbKillServer() override { return true; }
    std::vector<int> forwards;
};

struct Progress
{
    bool sending;
    std::uint64_t done;
    bool finished;
    int error;
};

class RecordingMonitor : public CDroidMonitor
{
public:
    int OnSendProgress(const PacketHeader&, std::uint64_t done, bool finished, int error) override
    {
        events.push_back({true, done, finished, error});
        return 1;
    }
    int OnReceiveProgress(const PacketHeader& header, std::uint64_t done, bool finished, int error) override
    {
        events.push_back({false, done, finished, error});
        // Cancels a large download once its first piece is in.
        if (cancelLarge && (header.flags & kFlagLargePayload) && done > kPacketHeaderSize) {
            cancelLarge = false;
            return 0;
        }
        return 1;
    }
    std::vector<Progress> events;
    bool cancelLarge = false;
};

// A channel on one end of a socketpair, the scripted peer on the other.
struct PairFixture
{
    explicit PairFixture(std::vector<Step> steps)
    {
        compat::net::Socket near;
        compat::net::Socket far;
        EXPECT_TRUE(compat::net::socketPair(compat::net::PairKind::Stream, near, far));
        xfer.Attach(std::move(near));
        peer = std::make_unique<ScriptedPeer>(std::move(far), std::move(steps));
    }
    ~PairFixture()
    {
        xfer.Close(); // lets a silent peer go
        peer.reset();
    }

    NoAdbManager manager;
    RecordingMonitor monitor;
    CDroidXfer xfer{&monitor, manager, root()};
    std::unique_ptr<ScriptedPeer> peer;
};

// A USB forward whose agent went away: the first link is the agent's, which
// pairs and drops the link at the next request; every later link is taken
// and closed at once, as the forward does with nobody behind it. Listening
// ends after maxLinks links.
class ForwardWithoutAgent
{
public:
    explicit ForwardWithoutAgent(int maxLinks)
        : m_listen(compat::net::tcpListen(kLoopbackAddress, 0, 8))
        , m_port(compat::net::localPort(m_listen))
    {
        m_thread = std::thread([this, maxLinks] {
            while (!m_stop && m_links < maxLinks) {
                compat::net::Socket link = compat::net::tcpAccept(m_listen, 50);
                if (!link.isOpen() || ++m_links > 1)
                    continue;
                std::uint8_t pairing[kPacketHeaderSize + 16];
                if (!readAll(link, pairing, sizeof pairing))
                    continue;
                const Bytes paired = replyBytes(6, 0);
                compat::net::sendAll(link, paired.data(), paired.size());
                std::uint8_t next[kPacketHeaderSize];
                readAll(link, next, sizeof next);
            }
            m_listen.close();
        });
    }
    ~ForwardWithoutAgent()
    {
        m_stop = true;
        m_thread.join();
    }

    std::uint16_t port() const { return m_port; }
    int links() const { return m_links; }

private:
    bool readAll(const compat::net::Socket& link, std::uint8_t* out, std::size_t n)
    {
        return enginetest::receiveAll(link, out, n, m_stop);
    }

    compat::net::Socket m_listen;
    std::uint16_t m_port = 0;
    std::atomic<int> m_links{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

TEST(Transaction, AssemblesAHeaderArrivingByteByByte)
{
    PairFixture f({reply(2, 0, {0xFF, 0xFF, 0xFF, 0xA6}, 1), reply(199, 0)});
    CAdTransaction t;
    t.request.Set(2, nullptr, 0);
    ASSERT_EQ(f.xfer.Transact(t), 0);
    EXPECT_EQ(t.reply.header().command, 0x8002);
    EXPECT_EQ(t.reply.memory(), (Bytes{0xFF, 0xFF, 0xFF, 0xA6}));

    // An empty reply payload ends the exchange right after the header.
    CAdTransaction close;
    close.request.Set(199, nullptr, 0);
    ASSERT_EQ(f.xfer.Transact(close), 0);
    EXPECT_EQ(close.reply.header().length, 0u);
    EXPECT_FALSE(f.xfer.NeedsReconnect());
}

TEST(Transaction, RetriesABusyAgentAsOftenAsAllowed)
{
    struct Case
    {
        std::uint8_t status;
        int retries;
        std::size_t requests;
    };
    const Case cases[] = {{150, 2, 3}, {149, 2, 1}, {255, 0, 1}, {150, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << int(c.status) << " retries " << c.retries);
        PairFixture f({reply(1, c.status), reply(1, c.status), reply(1, c.status), reply(1, c.status)});
        CAdTransaction t;
        t.request.Set(1, nullptr, 0);
        t.retries = c.retries;
        EXPECT_EQ(f.xfer.Transact(t), 0);
        EXPECT_EQ(t.reply.header().status, c.status);
        EXPECT_EQ(f.peer->requests().size(), c.requests);
    }
}

TEST(Transaction, PeersThatLieStallOrVanishEndTheExchange)
{
    struct Case
    {
        const char* name;
        Step step;
        int totalMs;
        int idleMs;
        int expected;
        bool lost = false; // the phone's end is gone, not just unhelpful
    };
    Bytes tenOfThousand(10, 'x');
    const Case cases[] = {
        {"silent past the total limit", Step{Step::Silent}, 300, 10000, kErrTimeout},
        {"silent past the idle limit", Step{Step::Silent}, 20000, 300, kErrReceive},
        {"closes instead of answering", Step{Step::Close}, 20000, 10000, kErrReceive, true},
        {"length claims more than comes", Step{Step::Reply, replyBytes(5, 0, tenOfThousand, 0, 1000)}, 20000, 300,
            kErrReceive},
        {"length beyond what memory may hold", Step{Step::Reply, replyBytes(5, 0, {}, 0, 0xFFFFFFFF)}, 20000, 300,
            kErrReceive},
        {"answer to another command", Step{Step::Reply, replyBytes(6, 0)}, 20000, 10000, kErrReceive},
        {"reply bit missing", Step{Step::Reply, Bytes{0x77, 0x49, 0, 5, 0, 0, 0, 0, 0, 0}}, 20000, 10000, kErrReceive},
        {"wrong magic", Step{Step::Reply, Bytes{0x57, 0x49, 0x80, 5, 0, 0, 0, 0, 0, 0}}, 20000, 10000, kErrReceive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PairFixture f({c.step});
        CAdTransaction t;
        t.request.Set(5, nullptr, 0);
        t.SetTimeouts(c.totalMs, c.idleMs, 0);
        EXPECT_EQ(f.xfer.Transact(t), c.expected);
        EXPECT_EQ(f.xfer.LinkLost(), c.lost);
        // What is left of the stream would answer the next request: rebuild first.
        EXPECT_TRUE(f.xfer.NeedsReconnect());
    }
}

// A link the phone's end closes is rebuilt at once while the phone still
// listens, and the request alone fails; once nobody answers there, the
// request it cut and every later one report the link lost, until the phone
// answers again.
TEST(Transaction, ALinkIsLostOnlyWhileThePhoneCannotBeReachedAgain)
{
    NoAdbManager manager;
    CDroidXfer xfer(nullptr, manager, root());
    auto peer = std::make_unique<ScriptedPeer>(std::vector<Step>{Step{Step::Close}});
    ASSERT_EQ(xfer.Connect(kLoopbackAddress, peer->port()), 0);
    const std::uint16_t port = peer->port();
    CAdTransaction dropped;
    dropped.request.Set(5, nullptr, 0);
    EXPECT_EQ(xfer.Transact(dropped), kErrReceive);
    EXPECT_FALSE(xfer.LinkLost());
    EXPECT_FALSE(xfer.NeedsReconnect());
    EXPECT_EQ(peer->links(), 2);

    peer.reset();
    CAdTransaction cut;
    cut.request.Set(5, nullptr, 0);
    EXPECT_NE(xfer.Transact(cut), 0);
    EXPECT_TRUE(xfer.LinkLost());
    CAdTransaction later;
    later.request.Set(5, nullptr, 0);
    EXPECT_EQ(xfer.Transact(later), kErrConnect);
    EXPECT_TRUE(xfer.LinkLost());

    // The same port answers again, as a phone that came back would.
    ScriptedPeer back(std::vector<Step>{reply(5, 0)}, port);
    CAdTransaction again;
    again.request.Set(5, nullptr, 0);
    EXPECT_EQ(xfer.Transact(again), 0);
    EXPECT_FALSE(xfer.LinkLost());
    xfer.Close();
}

// The agent behind a USB forward is gone: the forward still takes each new
// link and drops it before the pairing is answered. That is a lost link,
// found with one new link per request, not a reconnect inside the pairing
// of the reconnect, over and over.
TEST(Transaction, AForwardWithNobodyBehindItIsALostLink)
{
    ForwardWithoutAgent forward(6);
    NoAdbManager manager;
    CDroidXfer xfer(nullptr, manager, root());
    ASSERT_EQ(xfer.Connect(kLoopbackAddress, forward.port()), 0);

    CAdTransaction dropped;
    dropped.request.Set(5, nullptr, 0);
    EXPECT_EQ(xfer.Transact(dropped), kErrReceive);
    EXPECT_EQ(forward.links(), 2);
    EXPECT_TRUE(xfer.LinkLost());
    EXPECT_FALSE(xfer.IsOpen());

    CAdTransaction later;
    later.request.Set(5, nullptr, 0);
    EXPECT_EQ(xfer.Transact(later), kErrConnect);
    EXPECT_EQ(forward.links(), 3);
    EXPECT_TRUE(xfer.LinkLost());
}

TEST(Transaction, LargeRequestFileIsSentInPiecesWithProgressBeforeEach)
{
    const auto file = root() / "upload.bin";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 1024 * 1024; ++i)
            out.put(static_cast<char>(i * 7));
    }
    PairFixture f({reply(601, 0)});
    CAdTransaction t;
    ASSERT_EQ(t.request.SetWithFile(601, {}, file), 0);
    ASSERT_EQ(f.xfer.Transact(t), 0);

    std::vector<std::uint64_t> sendReports;
    for (const auto& e : f.monitor.events)
        if (e.sending)
            sendReports.push_back(e.done);
    std::vector<std::uint64_t> expected = {0};
    for (std::uint64_t piece = 0; piece < 32; ++piece)
        expected.push_back(10 + piece * 0x8000);
    expected.push_back(10 + 1024 * 1024);
    EXPECT_EQ(sendReports, expected);

    const auto payloads = f.peer->payloads();
    ASSERT_EQ(payloads.size(), 1u);
    std::ifstream in(file, std::ios::binary);
    const Bytes sent((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(payloads[0], sent);
    EXPECT_EQ(f.peer->requests()[0].flags, kFlagLargePayload);
}

TEST(Transaction, LargeReplyLandsInATemporaryFile)
{
    Bytes big(100000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i % 251);
    PairFixture f({Step{Step::Reply, replyBytes(602, 0, big, kFlagLargePayload), 30000}});
    CAdTransaction t;
    t.request.Set(602, nullptr, 0);
    ASSERT_EQ(f.xfer.Transact(t), 0);
    EXPECT_TRUE(t.reply.isLarge());
    EXPECT_EQ(t.reply.GetFilePath().parent_path(), root());
    Bytes all;
    ASSERT_EQ(t.reply.GetData(all), static_cast<long>(big.size()));
    EXPECT_EQ(all, big);
}

// Part of a large reply is no reply: its file does not stay behind in the
// temporary folder until the engine ends, however the reply broke off.
TEST(Transaction, ALargeReplyCutShortLeavesNoFile)
{
    const Bytes half(100000, 0x5A);
    struct Case
    {
        const char* name;
        bool cancel;
        int expected;
    };
    const Case cases[] = {{"the agent falls silent", false, kErrReceive}, {"the user cancels", true, kErrCancelled}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PairFixture f({Step{Step::Reply, replyBytes(401, 0, half, kFlagLargePayload, 200000), 0x8000}});
        f.monitor.cancelLarge = c.cancel;
        CAdTransaction t;
        t.maxReplyBytes = CAdTransaction::kAnyFileReply;
        t.request.Set(401, nullptr, 0);
        t.SetTimeouts(20000, 300, 0);
        EXPECT_EQ(f.xfer.Transact(t), c.expected);
        EXPECT_FALSE(t.reply.hasFile());
        for (const auto& entry : std::filesystem::directory_iterator(root()))
            EXPECT_FALSE(entry.path().filename().string().starts_with("eng")) << entry.path();
    }
}

namespace {

std::vector<std::filesystem::path> payloadFiles()
{
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(root()))
        if (entry.path().filename().string().starts_with("eng"))
            out.push_back(entry.path());
    return out;
}

} // namespace

// A large reply read while its transaction lives takes its file along when
// the transaction ends: every picture or package read would otherwise stay
// on the disk until the engine ends, and a phone that flags its answers
// large could fill the disk. Only a file handed on outlives it.
TEST(Transaction, AReceivedPayloadFileGoesWithItsTransactionUnlessHandedOn)
{
    const Bytes body(50000, 0x33);
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        int retries;
        std::uint8_t status;
    };
    const Case cases[] = {
        {"read", {Step{Step::Reply, replyBytes(401, 0, body, kFlagLargePayload)}}, 0, 0},
        {"refused with a payload", {Step{Step::Reply, replyBytes(401, 9, body, kFlagLargePayload)}}, 0, 9},
        {"busy, then read",
            {Step{Step::Reply, replyBytes(401, 150, body, kFlagLargePayload)},
                Step{Step::Reply, replyBytes(401, 0, body, kFlagLargePayload)}},
            1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PairFixture f(c.steps);
        {
            CAdTransaction t;
            t.maxReplyBytes = CAdTransaction::kAnyFileReply;
            t.request.Set(401, nullptr, 0);
            t.retries = c.retries;
            ASSERT_EQ(f.xfer.Transact(t), 0);
            EXPECT_EQ(t.reply.header().status, c.status);
            EXPECT_EQ(payloadFiles(), std::vector<std::filesystem::path>{t.reply.GetFilePath()});
            Bytes all;
            ASSERT_EQ(t.reply.GetData(all), static_cast<long>(body.size()));
            EXPECT_EQ(all, body);
        }
        EXPECT_TRUE(payloadFiles().empty());
    }

    PairFixture f({Step{Step::Reply, replyBytes(401, 0, body, kFlagLargePayload)}});
    std::filesystem::path kept;
    {
        CAdTransaction t;
        t.maxReplyBytes = CAdTransaction::kAnyFileReply;
        t.request.Set(401, nullptr, 0);
        ASSERT_EQ(f.xfer.Transact(t), 0);
        ASSERT_TRUE(t.reply.ReleaseFile(kept));
        EXPECT_FALSE(t.reply.hasFile());
    }
    EXPECT_EQ(payloadFiles(), std::vector<std::filesystem::path>{kept});
    EXPECT_EQ(enginetest::slurp(kept), std::string(body.begin(), body.end()));
}

TEST(Transaction, CancelledDownloadRebuildsTheLinkBeforeTheNextCommand)
{
    Bytes big(300000, 0x5A);
    ScriptedPeer peer(
        {Step{Step::Reply, replyBytes(602, 0, big, kFlagLargePayload), 0x8000}, reply(2, 0, {0, 0, 0, 1})});
    NoAdbManager manager;
    RecordingMonitor monitor;
    CDroidXfer xfer(&monitor, manager, root());
    ASSERT_EQ(xfer.Connect(kLoopbackAddress, peer.port()), 0);
    EXPECT_EQ(manager.forwards, std::vector<int>{peer.port()}); // the USB path asks for a forward

    monitor.cancelLarge = true;
    CAdTransaction download;
    download.request.Set(602, nullptr, 0);
    EXPECT_EQ(xfer.Transact(download), kErrCancelled);
    EXPECT_TRUE(xfer.NeedsReconnect());

    CAdTransaction next;
    next.request.Set(2, nullptr, 0);
    ASSERT_EQ(xfer.Transact(next), 0);
    EXPECT_EQ(next.reply.memory(), (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(peer.links(), 2);
    EXPECT_FALSE(xfer.NeedsReconnect());
    xfer.Close();
}

TEST(Transaction, ReconnectWithoutAPeerFails)
{
    NoAdbManager manager;
    CDroidXfer xfer(nullptr, manager, root());
    EXPECT_EQ(xfer.Reconnect(), -1);
    CAdTransaction t;
    t.request.Set(1, nullptr, 0);
    EXPECT_EQ(xfer.Transact(t), kErrSend); // no socket at all
}

TEST(Transaction, ConnectFailsWhenNothingListens)
{
    NoAdbManager manager;
    CDroidXfer xfer(nullptr, manager, root());
    // A port from a closed listener: nothing answers there.
    std::uint16_t port = 0;
    {
        ScriptedPeer peer(std::vector<Step>{});
        port = peer.port();
    }
    EXPECT_EQ(xfer.Connect(kLoopbackAddress, port), kErrConnect);
}

TEST(Transaction, AReplyIsBoundedByWhatItsCommandMayCarryBeforeAnythingIsStored)
{
    // The header says nearly 4 GiB follow in a file; this command takes less.
    PairFixture f({Step{Step::Reply, replyBytes(602, 0, {}, kFlagLargePayload, 0xFFFFFFF0u)}});
    CAdTransaction t;
    t.request.Set(602, nullptr, 0);
    t.SetTimeouts(20000, 300, 0);
    EXPECT_EQ(f.xfer.Transact(t), kErrReceive);
    EXPECT_FALSE(t.reply.hasFile());
    for (const auto& entry : std::filesystem::directory_iterator(root()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("eng")) << entry.path();

    // A download into a file may be larger, up to the folder's free space.
    Bytes big(100000, 0x5A);
    PairFixture g({Step{Step::Reply, replyBytes(401, 0, big, kFlagLargePayload), 30000}});
    CAdTransaction d;
    d.maxReplyBytes = CAdTransaction::kAnyFileReply;
    d.request.Set(401, nullptr, 0);
    ASSERT_EQ(g.xfer.Transact(d), 0);
    Bytes all;
    EXPECT_EQ(d.reply.GetData(all), static_cast<long>(big.size()));
}

TEST(Transaction, TheForwardsPortIsTrustedOnlyWhenThisUserHoldsIt)
{
    // Our own listener: the kernel names this user as its owner, and the
    // engine pairs with it.
    {
        ScriptedPeer peer(std::vector<Step>{});
        NoAdbManager manager;
        CDroidXfer xfer(nullptr, manager, root());
        ASSERT_EQ(xfer.Connect(kLoopbackAddress, peer.port()), 0);
        xfer.Close();
        compat::net::Socket probe = compat::net::tcpConnect(kLoopbackAddress, peer.port(), 5000);
        ASSERT_TRUE(probe.isOpen());
        EXPECT_EQ(compat::net::localPeerOwner(probe), std::optional<uid_t>(::getuid()));
        EXPECT_EQ(compat::net::localLinkOwner(probe), compat::net::LinkOwner::Ours);
    }
    if (::getuid() != 0)
        GTEST_SKIP() << "a listener of another user needs root to change uid";
    // Another user's program took the port first and answers every pairing.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        compat::net::Socket listener = compat::net::tcpListen(kLoopbackAddress, 0, 4);
        const std::uint16_t port = compat::net::localPort(listener);
        if (::write(ready[1], &port, sizeof port) != sizeof port)
            ::_exit(3);
        for (;;) {
            compat::net::Socket link = compat::net::tcpAccept(listener, 60000);
            if (!link.isOpen())
                ::_exit(0);
            std::uint8_t request[26];
            compat::net::receiveSome(link, request, sizeof request, 5000);
            const Bytes answer = replyBytes(6, 0);
            compat::net::sendAll(link, answer.data(), answer.size());
        }
    }
    ASSERT_GT(child, 0);
    ::close(ready[1]);
    std::uint16_t port = 0;
    ASSERT_EQ(::read(ready[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    ::close(ready[0]);
    NoAdbManager manager;
    CDroidXfer xfer(nullptr, manager, root());
    EXPECT_EQ(xfer.Connect(kLoopbackAddress, port), 13) << "refused, though it pairs";
    EXPECT_FALSE(xfer.IsOpen());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(Transaction, TheLoopbackPortIsTheUsersOwnAndTheForwardReachesTheAgentsPort)
{
    EXPECT_EQ(LoopbackAgentPort(kAgentPort), compat::net::userLoopbackPort());
    EXPECT_NE(LoopbackAgentPort(kAgentPort), kAgentPort);
    EXPECT_EQ(PhoneAgentPort(LoopbackAgentPort(kAgentPort)), kAgentPort);
    EXPECT_EQ(LoopbackAgentPort(40123), 40123) << "a port set on purpose is kept";
    EXPECT_EQ(PhoneAgentPort(40123), 40123);
}
