// Downloading a 5,000-contact phone book end to end: a client sends the
// contacts requests through the system queues to Veyor, which asks
// verdigo-agent over TCP (BM_EngineContacts); and, as the floor, a raw client
// that sends the same agent commands straight to the agent (BM_RawAgent).
// Both talk to one agent on 127.0.0.1 in the same run.
#include "compat/commonry/Commonry.h"
#include "engine/CDroidManager.h"
#include "engine/tests/EngineHarness.h"
#include "sdk/CxRegSDK.h"

#include "bench/RatioSummary.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>

using namespace verdigo::harness;

namespace {

constexpr int kContacts = 5000;

struct World
{
    fs::path root;
    std::unique_ptr<AgentProcess> agent;
    std::unique_ptr<EngineSession> engine;
};

World* g_world = nullptr;

fs::path programFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

// ---- the raw client: the agent's packets, by hand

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

// One request and its reply; the reply's status, or -1 when the link fails.
int transact(int fd, std::uint16_t command, const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>& reply)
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
    if (length > (64u << 20))
        return -1;
    reply.resize(length);
    if (!receiveAll(fd, reply.data(), length))
        return -1;
    return header[4];
}

// Open, accounts, groups, read-first and read-next to the end, close: the
// contacts read, or -1.
int rawDownload(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(std::uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    std::vector<std::uint8_t> reply;
    int count = -1;
    if (transact(fd, 100, {0, 0, 0, 0, 0}, reply) == 0 && transact(fd, 101, {}, reply) == 0
        && transact(fd, 102, {0, 0, 0, 0}, reply) == 0) {
        count = 0;
        int status = transact(fd, 111, {}, reply);
        while (status == 0) {
            ++count;
            status = transact(fd, 112, {}, reply);
        }
        if (status != 6 || transact(fd, 199, {}, reply) != 0)
            count = -1;
    }
    ::close(fd);
    return count;
}

bench::RatioSummary g_summary;

void addPerContact(const char* measure, std::chrono::steady_clock::duration spent, benchmark::State& state)
{
    g_summary.add(measure,
        std::chrono::duration<double, std::micro>(spent).count() / (double(kContacts) * double(state.iterations())));
}

void BM_RawAgent(benchmark::State& state)
{
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int count = rawDownload(g_world->agent->port());
        if (count != kContacts) {
            state.SkipWithError("the raw download did not read every contact");
            return;
        }
        spent += std::chrono::steady_clock::now() - start;
    }
    addPerContact("raw", spent, state);
    state.counters["per_contact"] = benchmark::Counter(
        double(kContacts), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_EngineContacts(benchmark::State& state)
{
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Each contact is read into one record and checked, as the floor
        // reads each reply; keeping 5,000 records of 8 KB is not the engine's cost.
        std::size_t count = 0;
        const bool read = g_world->engine->forEachContact([](std::uint32_t) {},
            [&count](const CPersonalInfo& contact) { count += contact.GetHandle() != 0xFFFFFFFF ? 1 : 0; });
        if (!read || count != std::size_t(kContacts)) {
            state.SkipWithError("the download through the engine did not read every contact");
            return;
        }
        spent += std::chrono::steady_clock::now() - start;
    }
    addPerContact("engine", spent, state);
    state.counters["per_contact"] = benchmark::Counter(
        double(kContacts), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

int main(int argc, char** argv)
{
    const char* repetitions = std::getenv("VERDIGO_BENCH_REPETITIONS");
    const int count = repetitions ? std::max(1, std::atoi(repetitions)) : 5;
    // Interleaved, so each repetition's case and floor share the machine's load.
    for (int r = 0; r < count; ++r) {
        const std::string suffix = "/rep:" + std::to_string(r);
        benchmark::RegisterBenchmark(("BM_RawAgent" + suffix).c_str(), BM_RawAgent)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark(("BM_EngineContacts" + suffix).c_str(), BM_EngineContacts)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    // A suite root of its own: the user's settings, folders and objects stay untouched.
    std::string root = (fs::temp_directory_path() / "bench-engine-XXXXXX").string();
    if (!::mkdtemp(root.data()))
        return 1;
    ::setenv("VERDIGO_ROOT", root.c_str(), 1);
    int code = 0;
    {
        World world;
        world.root = root;
        g_world = &world;
        AgentSetup setup;
        setup.program = programFolder() / "verdigo-agent";
        setup.image = world.root / "image";
        setup.sample = kContacts;
        world.agent = std::make_unique<AgentProcess>(setup);
        if (world.agent->port() == 0) {
            std::fprintf(
                stderr, "bench_engine_contacts: verdigo-agent did not start (see %s)\n", world.agent->log().c_str());
            code = 1;
        } else {
            CxRegSDK reg(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE");
            reg.WriteProfileInt(u"Agent", u"LastAddr", 0x7F000001);
            reg.WriteProfileInt(u"Agent", u"AgentPort", world.agent->port());
            reg.WriteProfileInt(u"Agent", u"UseAutoDisc", 0);
            reg.WriteProfileStringW(u"Agent", u"AdbPath", u"/bin/true");
            g_bLaunchUIFunction = 1;
            world.engine = std::make_unique<EngineSession>(programFolder(), world.root / "engine.err");
            if (!waitUntil([] { return g_nEngineStatus == 3; })) {
                std::fprintf(stderr, "bench_engine_contacts: the engine did not connect\n");
                code = 1;
            } else {
                benchmark::RunSpecifiedBenchmarks();
                g_summary.printValues("raw client, per contact", "raw", "us");
                g_summary.printValues("through the engine, per contact", "engine", "us");
                g_summary.printRatio("engine / raw client, per contact", "engine", "raw", 4);
            }
        }
        world.engine.reset();
        world.agent.reset();
        g_world = nullptr;
    }
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(root, ec);
    return code;
}
