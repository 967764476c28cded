// The installer's start: loading a Models.ini of 2,000 handsets with four
// interfaces each (with its Install.ini and Strings.ini), against the floor
// of reading the catalogue file once. Case and floor run back to back in
// every repetition; the ratio of their times closes the run.
#include "bench/RatioSummary.h"
#include "compat/win/Paths.h"
#include "setup/cdinstall/CInstallConfig.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// Builds a synthetic installer disc, then times setup::CInstallConfig loading it and a plain read
// of the same Models.ini. main sets the suite root first, because writeDisc derives g_disc from
// it, and both cases later find their input through g_disc. Each case adds its mean seconds per
// iteration to g_summary, under "load" or "floor", and main prints their ratio before deleting the
// folder.
constexpr int kHandsets = 2000;
// Also the bound of the index into kKinds in writeDisc, which has four entries; a larger value
// needs more entries there.
constexpr int kInterfaces = 4;

fs::path g_disc;
bench::RatioSummary g_summary;

void writeDisc()
{
    // Dereferences the suite root, so setSuiteRoot must have run before.
    g_disc = *compat::suiteRoot() / "disc";
    fs::create_directories(g_disc);
    // The temporary stream closes at the end of the statement, so the text is on file before any
    // case loads it.
    std::ofstream(g_disc / "Install.ini") << "[Main]\nDisc 1=disc1.tag, Disc one\n[Layout]\nFont Size Times=1.2\n";
    std::ofstream(g_disc / "Strings.ini") << "[Default]\nIDS_APPNAME=Verdigo Setup\nIDS_TIP=A phone of the catalogue\n";
    std::ofstream models(g_disc / "Models.ini");
    static const char* kKinds[] = {"1, 4, USB_Cable", "2, 2, Infrared", "3, 9, Bluetooth", "1, 5, USB_Modem"};
    for (int h = 0; h < kHandsets; ++h) {
        // The handset number keeps section names unique while vendors repeat every 40: h = 41
        // gives [Vendor1 Model_41].
        models << "[Vendor" << h % 40 << " Model_" << h << "]\nTip=IDS_TIP\n";
        for (int i = 0; i < kInterfaces; ++i) {
            models << "Interface " << i << "=" << kKinds[i] << ", app.zip\n";
            models << "Interface " << i << " Description=Model " << h << " over {IDS_APPNAME}\n";
            models << "Interface " << i << " Ignored Tasks=Misc, Tellurio Samples\n";
            models << "Interface " << i << " URL=https://example.org/phones/" << h << "\n";
        }
    }
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_LoadCatalogue(benchmark::State& state)
{
    double spent = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A new object per iteration makes each load start from nothing. Its construction is
        // timed, but its destruction falls after the clock is read.
        setup::CInstallConfig config(g_disc.string(), {}, 0x0409);
        config.Load();
        if (config.handsets.size() != std::size_t(kHandsets))
            state.SkipWithError("catalogue incomplete");
        benchmark::DoNotOptimize(config.handsets.data());
        spent += seconds(start);
    }
    // No iteration count is registered, so the library picks one; the division makes the value
    // independent of it.
    g_summary.add("load", spent / double(state.iterations()));
}

void BM_ReadModelsOnce(benchmark::State& state)
{
    double spent = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::ifstream in(g_disc / "Models.ini", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Keeps the compiler from treating the bytes read as unused.
        benchmark::DoNotOptimize(bytes.data());
        spent += seconds(start);
    }
    g_summary.add("floor", spent / double(state.iterations()));
}

} // namespace

int main(int argc, char** argv)
{
    // Never the user's own registry or folders.
    std::string root = (fs::temp_directory_path() / "verdigo-bench-XXXXXX").string();
    // mkdtemp replaces the X's inside root itself, so the later uses of root see the real folder
    // name.
    if (!::mkdtemp(root.data()))
        return 1;
    compat::setSuiteRoot(root.c_str());
    writeDisc();
    const int count = bench::repetitions(5);
    for (int r = 0; r < count; ++r) {
        const std::string suffix = "/rep:" + std::to_string(r);
        benchmark::RegisterBenchmark(("BM_LoadCatalogue" + suffix).c_str(), BM_LoadCatalogue)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_ReadModelsOnce" + suffix).c_str(), BM_ReadModelsOnce)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_summary.printRatio("loading the catalogue / reading Models.ini once", "load", "floor");
    std::error_code error;
    // With an error code given, a failed removal is not thrown as an exception.
    fs::remove_all(root, error);
    return 0;
}
