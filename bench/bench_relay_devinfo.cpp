// Device-information reads through the whole host road: a record queued
// into g_pQueue as a module queues it, the relay thread, Veyor over the
// system queues, verdigo-agent over TCP, and the record back by a posted
// message (BM_RelayDevInfo); and, as the floor, a raw client sending the
// same agent commands straight to the agent (BM_RawAgent). One agent on
// 127.0.0.1 serves both in the same run.
#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "compat/win/Process.h"
#include "engine/tests/EngineHarness.h"
#include "host/relay/CmdBlkRecords.h"
#include "host/relay/CommandRelay.h"
#include "sdk/CxMsgQueue.h"
#include "sdk/CxRegSDK.h"
#include "sdk/tests/support/MessageWait.h"

#include "bench/RatioSummary.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdlib>

using namespace verdigo::harness;

namespace {

// Reads per benchmark iteration.
constexpr int kReads = 200;

struct World
{
    std::unique_ptr<AgentProcess> agent;
    std::unique_ptr<compat::Process> engine;
    std::unique_ptr<relay::CommandRelay> relay;
    HWND window = nullptr;
};

World* g_world = nullptr;
bench::RatioSummary g_summary;

fs::path programFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

bool sendAll(int fd, const std::uint8_t* data, std::size_t n)
{
    while (n) {
        const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        n -= std::size_t(sent);
    }
    return true;
}

bool receiveAll(int fd, std::uint8_t* data, std::size_t n)
{
    while (n) {
        const ssize_t got = ::recv(fd, data, n, 0);
        if (got <= 0)
            return false;
        data += got;
        n -= std::size_t(got);
    }
    return true;
}

// One agent request and its reply: the reply's status, or -1.
int transact(int fd, std::uint16_t command, const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> packet
        = {'w', 'I', std::uint8_t(command >> 8), std::uint8_t(command), 0, 0, std::uint8_t(payload.size() >> 24),
            std::uint8_t(payload.size() >> 16), std::uint8_t(payload.size() >> 8), std::uint8_t(payload.size())};
    packet.insert(packet.end(), payload.begin(), payload.end());
    std::uint8_t header[10];
    if (!sendAll(fd, packet.data(), packet.size()) || !receiveAll(fd, header, sizeof header))
        return -1;
    const std::uint32_t length
        = std::uint32_t(header[6]) << 24 | std::uint32_t(header[7]) << 16 | std::uint32_t(header[8]) << 8 | header[9];
    if (length > (1u << 20))
        return -1;
    std::vector<std::uint8_t> reply(length);
    if (!receiveAll(fd, reply.data(), length))
        return -1;
    return header[4];
}

// What the engine asks the agent for one device-information read: both
// storage blocks and the application sizes.
bool rawReads(int port, int reads)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(std::uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    for (int i = 0; ok && i < reads; ++i)
        ok = transact(fd, 616, {0}) == 0 && transact(fd, 616, {16}) == 0 && transact(fd, 507, {0, 0}) == 0;
    ::close(fd);
    return ok;
}

bool relayReads(int reads)
{
    for (int i = 0; i < reads; ++i) {
        auto* record = new relay::CDevInfoCmdBlk;
        record->m_hReplyWnd = g_world->window;
        record->m_nCmd = 1;
        if (!g_pQueue || g_pQueue->InsertMessage(record, 0, 0, nullptr) < 0) {
            delete record;
            return false;
        }
        MSG msg{};
        bool replied = false;
        while (!replied && verdigo::test::getMessageWithin(&msg, std::chrono::seconds(30)) == TRUE)
            replied = msg.message == relay::WM_DEVINFO_REPLY;
        const bool good = replied && record->m_nResult == 1;
        delete record;
        if (!good)
            return false;
    }
    return true;
}

void addRate(const char* measure, std::chrono::steady_clock::duration spent, benchmark::State& state)
{
    const double seconds = std::chrono::duration<double>(spent).count();
    // Time per read: the ratio of times is the inverse ratio of rates.
    g_summary.add(measure, seconds * 1e6 / (double(kReads) * double(state.iterations())));
    state.counters["reads_per_s"] = benchmark::Counter(double(kReads), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RawAgent(benchmark::State& state)
{
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!rawReads(g_world->agent->port(), kReads)) {
            state.SkipWithError("a raw read failed");
            return;
        }
        spent += std::chrono::steady_clock::now() - start;
    }
    addRate("raw", spent, state);
}

void BM_RelayDevInfo(benchmark::State& state)
{
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!relayReads(kReads)) {
            state.SkipWithError("a read through the relay failed");
            return;
        }
        spent += std::chrono::steady_clock::now() - start;
    }
    addRate("relay", spent, state);
}

} // namespace

int main(int argc, char** argv)
{
    const char* repetitions = std::getenv("VERDIGO_BENCH_REPETITIONS");
    const int count = repetitions ? std::max(1, std::atoi(repetitions)) : 5;
    for (int r = 0; r < count; ++r) {
        const std::string suffix = "/rep:" + std::to_string(r);
        benchmark::RegisterBenchmark(("BM_RawAgent" + suffix).c_str(), BM_RawAgent)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark(("BM_RelayDevInfo" + suffix).c_str(), BM_RelayDevInfo)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    std::string root = (fs::temp_directory_path() / "bench-relay-XXXXXX").string();
    if (!::mkdtemp(root.data()))
        return 1;
    ::setenv("VERDIGO_ROOT", root.c_str(), 1);
    int code = 0;
    {
        World world;
        g_world = &world;
        AgentSetup setup;
        setup.program = programFolder() / "verdigo-agent";
        setup.image = fs::path(root) / "image";
        setup.sample = 3;
        world.agent = std::make_unique<AgentProcess>(setup);
        if (world.agent->port() == 0) {
            std::fprintf(
                stderr, "bench_relay_devinfo: verdigo-agent did not start (see %s)\n", world.agent->log().c_str());
            code = 1;
        } else {
            CxRegSDK reg(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE");
            reg.WriteProfileInt(u"Agent", u"LastAddr", 0x7F000001);
            reg.WriteProfileInt(u"Agent", u"AgentPort", world.agent->port());
            reg.WriteProfileInt(u"Agent", u"UseAutoDisc", 0);
            reg.WriteProfileStringW(u"Agent", u"AdbPath", u"/bin/true");
            SetSystemExistFlag(true);
            g_bTerminateThread = 0;
            g_bLaunchUIFunction = 1;
            const PanelStart start = panelStart(programFolder());
            std::string error;
            world.engine = compat::Process::start(
                programFolder() / "Veyor", {compat::utf16ToUtf8(start.startString)}, {}, &error);
            world.window = compat::createWindow(u"", u"bench view", [](HWND, UINT, WPARAM, LPARAM) { return 0; });
            world.relay = std::make_unique<relay::CommandRelay>(start.queueName);
            if (!world.engine || !waitUntil([] { return g_nEngineStatus == 3; }) || !world.relay->start()
                || !waitUntil([] { return g_pQueue != nullptr; })) {
                std::fprintf(stderr, "bench_relay_devinfo: the engine or the relay did not start %s\n", error.c_str());
                code = 1;
            } else {
                benchmark::RunSpecifiedBenchmarks();
                g_summary.printValues("raw client, per read", "raw", "us");
                g_summary.printValues("through the relay, per read", "relay", "us");
                g_summary.printRatio("relay / raw client, per read", "relay", "raw");
            }
            world.relay.reset();
            g_bTerminateThread = 1;
            if (world.engine && !world.engine->wait(60000))
                world.engine->signal(SIGKILL);
            DestroyWindow(world.window);
        }
        world.agent.reset();
        g_world = nullptr;
    }
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(root, ec);
    return code;
}
