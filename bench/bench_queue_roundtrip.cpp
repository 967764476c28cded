// Round trip of a 1 KB package between two processes: through a pair of
// system-wide id queues (request one way, reply the other, as the host's relay
// and the engine use them), the same while another client's reply waits
// unread in the reply queue, and over a Unix-domain socketpair as the floor.
// The echo side is bench_queue_echo from the program folder. Each repetition
// runs the three back to back; the program ends with min/median/max of the
// per-repetition ratios of the medians (VERDIGO_BENCH_REPETITIONS, default 5).
#include "bench/FdIo.h"
#include "bench/RatioSummary.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CxSysIDMsgQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::readAll;
using bench::writeAll;

constexpr int kRoundTrips = 5000;
constexpr int kWarmUp = 500;
constexpr unsigned char kStop[] = {'S', 'T', 'O', 'P'};
constexpr char16_t kClientId[] = u"PHONEBK_VD";

bench::RatioSummary g_summary;

// A request the size the relay sends for one contact: routing fields and
// members, padded with a note to 1024 bytes.
std::vector<unsigned char> makeRequest()
{
    CPackageBlk package(1);
    package.Add(u"[*VxPackageCommand*]", u"CMDBLK_PBOOK");
    package.Add(u"[*VxCommandType*]", u"ALL");
    package.Add(u"CPbCmdBlk::m_nCmd", 7);
    package.Add(u"CPbCmdBlk::m_hHandle", 12345);
    const DWORD soFar = package.GetPackageSize();
    const std::u16string key = u"m_Contacts_0.m_strNote";
    // Item overhead: name with its NUL, then a 4-byte length.
    const std::size_t overhead = (key.size() + 1) * 2 + 4;
    const std::size_t units = (1024 - soFar - overhead) / 2 - 1;
    package.Add(key.c_str(), std::u16string(units, u'n').c_str());
    return {package.GetPackagePtr(), package.GetPackagePtr() + package.GetPackageSize()};
}

std::unique_ptr<compat::Process> startEcho(const std::vector<std::string>& arguments)
{
    std::string error;
    auto echo = compat::Process::start(compat::programFolder() / "bench_queue_echo", arguments, {}, &error);
    if (!echo)
        std::fprintf(stderr, "bench_queue_echo: %s\n", error.c_str());
    return echo;
}

void report(benchmark::State& state, std::vector<double>& micros, const char* measure)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    const double median = micros[micros.size() / 2];
    g_summary.add(measure, median);
    state.counters["median_us"] = median;
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
}

// Warms up, then times each round trip of the run on its own.
template<typename RoundTrip>
void timeRoundTrips(benchmark::State& state, RoundTrip& roundTrip, std::vector<double>& micros)
{
    bool ok = true;
    for (int i = 0; i < kWarmUp && ok; ++i)
        ok = roundTrip();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!ok || !(ok = roundTrip())) {
            state.SkipWithError("round trip failed");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
}

// staleReply: a reply for another client sits unread in the reply queue
// for the whole run, as after a client that gave up on its answer.
void queueRoundTrips(benchmark::State& state, bool staleReply)
{
    const std::vector<unsigned char> request = makeRequest();
    static int run = 0;
    const std::string name = "BenchRoundTrip" + std::to_string(getpid()) + "_" + std::to_string(++run);
    const std::u16string wideName(name.begin(), name.end());
    // Made before the echo starts, so neither side waits on the other's lists.
    CxSysIDMsgQueue requests((wideName + u"-[C->S]").c_str(), 2048, 0, 0);
    CxSysIDMsgQueue replies((wideName + u"-[S->C]").c_str(), 2048, 0, 0);
    if (staleReply) {
        static unsigned char stale[] = "a reply nobody reads";
        replies.InsertMessage(u"OTHER_CLIENT", stale, sizeof stale, 0, nullptr);
    }
    auto echo = startEcho({"queue", name});
    if (!echo) {
        state.SkipWithError("echo not started");
        return;
    }
    std::vector<double> micros;
    micros.reserve(kRoundTrips);
    auto roundTrip = [&]() {
        auto* bytes = const_cast<unsigned char*>(request.data());
        if (requests.InsertMessage(kClientId, bytes, static_cast<DWORD>(request.size()), 0, nullptr) < 0)
            return false;
        MSGQUEUE_INFO info;
        void* reply = replies.GetMessageW(kClientId, 5000, &info, 1);
        const bool same = reply && info.nLength == request.size();
        std::free(reply);
        return same;
    };
    timeRoundTrips(state, roundTrip, micros);
    requests.InsertMessage(kClientId, const_cast<unsigned char*>(kStop), sizeof kStop, 0, nullptr);
    echo->wait(5000);
    std::free(replies.GetMessageW(u"OTHER_CLIENT", 0, nullptr, 1));
    report(state, micros, staleReply ? "stale" : "queue");
}

void BM_SocketpairRoundTrip(benchmark::State& state)
{
    const std::vector<unsigned char> request = makeRequest();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        state.SkipWithError("no socketpair");
        return;
    }
    // Only the echo's end is handed down.
    const int theirs = ::dup(pair[1]);
    ::close(pair[1]);
    auto echo = startEcho({"socket", std::to_string(theirs)});
    ::close(theirs);
    if (!echo) {
        ::close(pair[0]);
        state.SkipWithError("echo not started");
        return;
    }
    const int fd = pair[0];
    std::vector<unsigned char> reply(request.size());
    auto roundTrip = [&]() {
        const auto length = static_cast<std::uint32_t>(request.size());
        std::uint32_t back = 0;
        return writeAll(fd, &length, sizeof length) && writeAll(fd, request.data(), request.size())
            && readAll(fd, &back, sizeof back) && back == length && readAll(fd, reply.data(), back);
    };
    std::vector<double> micros;
    micros.reserve(kRoundTrips);
    timeRoundTrips(state, roundTrip, micros);
    ::close(fd);
    echo->wait(5000);
    report(state, micros, "socket");
}

} // namespace

int main(int argc, char** argv)
{
    // Queue names live under VERDIGO_ROOT: keep them away from the user's own.
    char folder[] = "/tmp/verdigo-bench-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    compat::setSuiteRoot(folder);
    const int count = bench::repetitions(5);
    // Interleaved, so each repetition's case and floor share the machine's load.
    for (int r = 0; r < count; ++r) {
        const std::string suffix = "/rep:" + std::to_string(r);
        benchmark::RegisterBenchmark(("BM_SocketpairRoundTrip" + suffix).c_str(), BM_SocketpairRoundTrip)
            ->Iterations(kRoundTrips)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(
            ("BM_QueueRoundTrip" + suffix).c_str(), [](benchmark::State& state) { queueRoundTrips(state, false); })
            ->Iterations(kRoundTrips)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_QueueRoundTripStaleReply" + suffix).c_str(),
            [](benchmark::State& state) { queueRoundTrips(state, true); })
            ->Iterations(kRoundTrips)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_summary.printValues("socketpair round trip, median", "socket", "us");
    g_summary.printValues("queue round trip, median", "queue", "us");
    g_summary.printValues("queue round trip with a stale reply queued, median", "stale", "us");
    g_summary.printRatio("queue / socketpair", "queue", "socket", 2);
    g_summary.printRatio("with a stale reply / plain queue", "stale", "queue", 2);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
