// Device-information reads through the whole host road: a record queued
// into g_pQueue as a module queues it, the relay thread, Veyor over the
// system queues, verdigo-agent over TCP, and the record back by a posted
// message (BM_RelayDevInfo); and, as the floor, a raw client sending the
// same agent commands straight to the agent (BM_RawAgent). One agent on
// 127.0.0.1 serves both in the same run.
#include "bench/BenchPhone.h"
#include "bench/RatioSummary.h"
#include "bench/RawAgentLink.h"
#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "datamodel/CmdBlkRecords.h"
#include "host/relay/CommandRelay.h"
#include "sdk/CxMsgQueue.h"
#include "sdk/tests/support/MessageWait.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads per benchmark iteration.
constexpr int kReads = 200;

struct World
{
    bench::BenchPhone* phone = nullptr;
    std::unique_ptr<relay::CommandRelay> relay;
    HWND window = nullptr;
};

World* g_world = nullptr;
bench::RatioSummary g_summary;

// What the engine asks the agent for one device-information read: both
// storage blocks and the application sizes.
bool rawReads(int port, int reads)
{
    bench::RawAgentLink link(port);
    std::vector<std::uint8_t> reply;
    bool ok = link.connected();
    for (int i = 0; ok && i < reads; ++i)
        ok = link.transact(616, {0}, reply, 1u << 20) == 0 && link.transact(616, {16}, reply, 1u << 20) == 0
            && link.transact(507, {0, 0}, reply, 1u << 20) == 0;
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
        if (!rawReads(g_world->phone->agentPort(), kReads)) {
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
    const int count = bench::repetitions(5);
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
    int code = 0;
    {
        bench::BenchPhone phone("bench-relay", 3);
        World world;
        world.phone = &phone;
        g_world = &world;
        if (!phone.error().empty()) {
            std::fprintf(stderr, "%s\n", phone.error().c_str());
            code = 1;
        } else {
            // The host's relay thread on the engine's queues, beside the session's own ends.
            world.window = compat::createWindow(u"", u"bench view", [](HWND, UINT, WPARAM, LPARAM) { return 0; });
            world.relay = std::make_unique<relay::CommandRelay>(phone.engine().queueName());
            if (!world.relay->start() || !verdigo::test::waitUntil([] { return g_pQueue != nullptr; })) {
                std::fprintf(stderr, "bench_relay_devinfo: the relay did not start\n");
                code = 1;
            } else {
                benchmark::RunSpecifiedBenchmarks();
                g_summary.printValues("raw client, per read", "raw", "us");
                g_summary.printValues("through the relay, per read", "relay", "us");
                g_summary.printRatio("relay / raw client, per read", "relay", "raw");
            }
            world.relay.reset();
            DestroyWindow(world.window);
        }
        g_world = nullptr;
    }
    benchmark::Shutdown();
    return code;
}
