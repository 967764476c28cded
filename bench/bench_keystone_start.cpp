// Cold start of the main window host to its first painted frame (offscreen,
// with the skin, the substitutes and a fake module) against a minimal Qt
// Widgets program that shows one window, each started as a new process with
// a fresh suite root, back to back in every repetition.
#include "RatioSummary.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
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

struct Run
{
    double paint = -1; // start to first paint, seconds; negative when it failed
    double exit = -1; // first paint to the process's end
};

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Runs the program once with its own suite root. It prints the monotonic
// clock at its first paint ("painted <ns>"), so the paint and the exit are
// timed apart.
Run runOnce(const std::string& program)
{
    Run run;
    char pattern[] = "/tmp/verdigo-bench-XXXXXX";
    const char* root = mkdtemp(pattern);
    if (!root)
        return run;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("VERDIGO_ROOT=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0
            && entry.rfind("XDG_RUNTIME_DIR=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back(std::string("VERDIGO_ROOT=") + root);
    // Qt's runtime folder in the run's root too: without one Qt makes its
    // own under /tmp, which outlives the run.
    const std::string runtime = std::string(root) + "/xdg-run";
    mkdir(runtime.c_str(), 0700);
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string path = (programFolder() / program).string();
    std::vector<char*> argv{const_cast<char*>(path.c_str()), nullptr};

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        std::error_code error;
        std::filesystem::remove_all(root, error);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const long long start = monotonicNs();
    pid_t child = 0;
    const bool spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string printed;
    char buffer[256];
    for (ssize_t n = 0; spawned && (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            printed.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    }
    close(out[0]);
    if (spawned) {
        int status = 0;
        const bool ok = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        const long long ended = monotonicNs();
        const std::size_t at = printed.find("painted ");
        if (ok && at != std::string::npos) {
            const long long painted = std::atoll(printed.c_str() + at + 8);
            run.paint = static_cast<double>(painted - start) * 1e-9;
            run.exit = static_cast<double>(ended - painted) * 1e-9;
        }
    }
    std::error_code error;
    std::filesystem::remove_all(root, error);
    return run;
}

void measure(benchmark::State& state, const char* program, const std::string& name)
{
    double paint = 0;
    double exit = 0;
    int runs = 0;
    for (auto _ : state) {
        const Run run = runOnce(program);
        if (run.paint < 0) {
            state.SkipWithError("the program did not start and paint");
            return;
        }
        state.SetIterationTime(run.paint);
        paint += run.paint;
        exit += run.exit;
        ++runs;
    }
    if (runs > 0) {
        g_summary.add(name, paint / runs);
        g_summary.add(name + "-exit", exit / runs * 1000);
    }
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
    const int repetitions = bench::repetitions(5);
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
    g_summary.printRatio("Keystone start to first paint against one Qt window", "keystone", "floor", 2);
    g_summary.printValues("Keystone first paint to exit", "keystone-exit", "ms");
    g_summary.printValues("one Qt window first paint to exit", "floor-exit", "ms");
    benchmark::Shutdown();
    return 0;
}
