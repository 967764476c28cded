// Downloading a 5,000-contact phone book end to end: a client sends the
// contacts requests through the system queues to Veyor, which asks
// verdigo-agent over TCP (BM_EngineContacts); and, as the floor, a raw client
// that sends the same agent commands straight to the agent (BM_RawAgent).
// Both talk to one agent on 127.0.0.1 in the same run.
#include "bench/BenchPhone.h"
#include "bench/RatioSummary.h"
#include "bench/RawAgentLink.h"
#include "datamodel/CPersonalInfo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kContacts = 5000;

bench::BenchPhone* g_phone = nullptr;

// Open, accounts, groups, read-first and read-next to the end, close: the
// contacts read, or -1.
int rawDownload(int port)
{
    bench::RawAgentLink link(port);
    std::vector<std::uint8_t> reply;
    if (link.transact(100, {0, 0, 0, 0, 0}, reply) != 0 || link.transact(101, {}, reply) != 0
        || link.transact(102, {0, 0, 0, 0}, reply) != 0)
        return -1;
    int count = 0;
    int status = link.transact(111, {}, reply);
    while (status == 0) {
        ++count;
        status = link.transact(112, {}, reply);
    }
    return status == 6 && link.transact(199, {}, reply) == 0 ? count : -1;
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
        const int count = rawDownload(g_phone->agentPort());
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
        const bool read = g_phone->engine().forEachContact([](std::uint32_t) {},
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
    const int count = bench::repetitions(5);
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
    int code = 0;
    {
        bench::BenchPhone phone("bench-engine", kContacts);
        g_phone = &phone;
        if (!phone.error().empty()) {
            std::fprintf(stderr, "%s\n", phone.error().c_str());
            code = 1;
        } else {
            benchmark::RunSpecifiedBenchmarks();
            g_summary.printValues("raw client, per contact", "raw", "us");
            g_summary.printValues("through the engine, per contact", "engine", "us");
            g_summary.printRatio("engine / raw client, per contact", "engine", "raw", 4);
        }
        g_phone = nullptr;
    }
    benchmark::Shutdown();
    return code;
}
