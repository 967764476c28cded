// Cold start of the main window host to its first painted frame (offscreen,
// with the skin, the substitutes and a fake module) against a minimal Qt
// Widgets program that shows one window, each started as a new process with
// a fresh suite root, back to back in every repetition.
#include "RatioSummary.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

bench::RatioSummary g_summary;

std::filesystem::path programFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// Runs the program once with its own suite root; seconds to its exit, or a
// negative value when it failed.
double runOnce(const std::string& program)
{
    char pattern[] = "/tmp/verdigo-bench-XXXXXX";
    const char* root = mkdtemp(pattern);
    if (!root)
        return -1;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("VERDIGO_ROOT=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back(std::string("VERDIGO_ROOT=") + root);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string path = (programFolder() / program).string();
    std::vector<char*> argv{const_cast<char*>(path.c_str()), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    double seconds = -1;
    if (posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        if (waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::error_code error;
    std::filesystem::remove_all(root, error);
    return seconds;
}

void measure(benchmark::State& state, const char* program, const char* name)
{
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        const double seconds = runOnce(program);
        if (seconds < 0) {
            state.SkipWithError("the program did not start and paint");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
        ++runs;
    }
    if (runs > 0)
        g_summary.add(name, total / runs);
}

void BM_QtOneWindow(benchmark::State& state)
{
    measure(state, "bench_qt_one_window", "floor");
}

void BM_KeystoneFirstPaint(benchmark::State& state)
{
    measure(state, "bench_keystone_first_paint", "keystone");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const char* text = std::getenv("VERDIGO_BENCH_REPETITIONS");
    const int repetitions = text ? std::max(1, std::atoi(text)) : 5;
    for (int i = 0; i < repetitions; ++i) {
        // Floor and case back to back, so both see the same load.
        benchmark::RegisterBenchmark("QtOneWindow", BM_QtOneWindow)
            ->UseManualTime()
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("KeystoneFirstPaint", BM_KeystoneFirstPaint)
            ->UseManualTime()
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    g_summary.printRatio("Keystone start to first paint against one Qt window", "keystone", "floor", 3);
    benchmark::Shutdown();
    return 0;
}
