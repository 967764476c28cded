// The file manager's PC side, each case beside its floor in the same
// repetition: filling the PC pane's list with a folder of 20,000 files
// (rows, size, type and time texts, sort, list items) against listing the
// same folder with std::filesystem (BM_PcPaneFill20000, BM_StdList20000);
// and the first both-ways run of a sync pair over equal files, started as
// the sync module starts it (WM_FOLDER_SYNC 200 to the PC pane) against an
// in-process phone that answers the file manager's requests from memory, at
// 1,250 files in 125 folders and at 5,000 files in 500 folders
// (BM_FirstBothWaysRun): the aim is a time near-linear in the number of
// files, so the second should take about four times the first. Its floor is
// reading the PC tree alone (BM_PcTreeWalk). And the PC tree opening a
// folder of 10,000 folders (BM_ShellTreeFill10000): the event loop's longest
// pause against the whole load, which should stay under a quarter of it.
#include "bench/QuietBoxes.h"
#include "bench/RatioSummary.h"
#include "bench/ScratchRoot.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/MessageBoxService.h"
#include "modules/Dossola/pc/CBusyBarTreeCtrl.h"
#include "modules/Dossola/pc/CDossolaView.h"
#include "modules/Dossola/pc/PcFiles.h"
#include "modules/Dossola/sync/CSyncPairStore.h"
#include "modules/Dossola/sync/FolderSyncRequest.h"
#include "modules/Dossola/sync/SyncPlan.h"
#include "modules/Dossola/tests/support/FakeRelay.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace dossola;

namespace {

constexpr int kPaneFiles = 20000;
constexpr int kEqualTime = 1600000000;

bench::RatioSummary g_summary;

// The run's files, in the suite root (bench::ScratchRoot's unless one is
// given), so that a run made its own leaves nothing behind.
fs::path benchFolder()
{
    return fs::path(std::getenv("VERDIGO_ROOT")) / "bench";
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void record(benchmark::State& state, const std::string& measure, double seconds)
{
    state.SetIterationTime(seconds);
    g_summary.add(measure, seconds);
}

fs::path paneFolder()
{
    const fs::path folder = benchFolder() / "pane20000";
    if (fs::exists(folder / "done"))
        return folder;
    fs::create_directories(folder);
    for (int i = 0; i < kPaneFiles; ++i)
        std::ofstream(folder / ("file" + std::to_string(100000 + i) + (i % 3 ? ".mp3" : ".jpg")))
            << std::string(std::size_t(i % 97), 'x');
    std::ofstream(folder / "done");
    return folder;
}

void BM_PcPaneFill20000(benchmark::State& state)
{
    const std::u16string folder = paneFolder().u16string() + u"/";
    CDossolaView view;
    view.SetTreeRoot(benchFolder().u16string());
    view.resize(800, 600);
    view.OnInitialUpdate();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        view.FillFileList(folder);
        record(state, "fill", secondsSince(start));
        benchmark::DoNotOptimize(view.m_wndFileList.GetItemCount());
        // The rows' reading alone (listing, sizes, type and time texts), to
        // tell it from the list control's share.
        const auto rows = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ListPcFiles(folder).size());
        g_summary.add("rows", secondsSince(rows));
    }
}

void BM_StdList20000(benchmark::State& state)
{
    const fs::path folder = paneFolder();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t bytes = 0, count = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            bytes += entry.is_regular_file() ? entry.file_size() : 0;
            count += entry.path().filename().u16string().size();
        }
        record(state, "stdlist", secondsSince(start));
        benchmark::DoNotOptimize(bytes + count);
    }
}

// A PC folder and a phone folder holding the same files with the same
// times: folders sub0 .. subN, ten files each.
struct EqualPair
{
    fs::path pc;
    int files = 0;
};

EqualPair equalPair(test::ScriptedStorage& storage, int folders)
{
    EqualPair pair;
    pair.pc = benchFolder() / ("pair" + std::to_string(folders)) / "pc";
    fs::remove_all(pair.pc.parent_path());
    test::StorageNode& box = storage.root.addFolder(u"Phone").addFolder(u"Box");
    for (int f = 0; f < folders; ++f) {
        const std::string name = "sub" + std::to_string(f);
        test::StorageNode& phoneFolder = box.addFolder(QString::fromStdString(name).toStdU16String());
        fs::create_directories(pair.pc / name);
        for (int i = 0; i < 10; ++i) {
            const std::string file = "track" + std::to_string(i) + ".mp3";
            const fs::path path = pair.pc / name / file;
            std::ofstream(path) << file;
            fs::last_write_time(
                path, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(kEqualTime))));
            phoneFolder.addFile(QString::fromStdString(file).toStdU16String(), file).date = kEqualTime;
            ++pair.files;
        }
    }
    return pair;
}

void BM_FirstBothWaysRun(benchmark::State& state)
{
    const int folders = int(state.range(0));
    for (auto _ : state) {
        test::ScriptedPhone phone;
        test::ScriptedStorage& storage = phone.storage;
        test::FakeRelay relay{phone};
        const EqualPair pair = equalPair(storage, folders);
        const std::u16string pc = pair.pc.u16string() + u"/";
        {
            CSyncPairStore store;
            store.Load();
            store.DeletePair(pc, u"Phone\\Box\\");
            store.AddPair(pc, u"Phone\\Box\\");
            store.Save(false);
        }
        CDossolaView view;
        view.SetTreeRoot(benchFolder().u16string());
        view.resize(800, 600);
        view.OnInitialUpdate();
        FOLDERSYNC_TASK task{u"", SYNC_MODE_BOTH, pc, u"Phone\\Box\\", 1};
        std::vector<FOLDERSYNC_TASK*> tasks{&task};
        FOLDERSYNC_REQUEST request;
        request.tasks = &tasks;
        const auto start = std::chrono::steady_clock::now();
        view.SendMessage(WM_FOLDER_SYNC, kFolderSyncRun, reinterpret_cast<LPARAM>(&request));
        const double seconds = secondsSince(start);
        record(state, "run" + std::to_string(pair.files), seconds);
        g_summary.add("perfile" + std::to_string(pair.files), seconds / pair.files);
        state.counters["files"] = pair.files;

        const auto walkStart = std::chrono::steady_clock::now();
        SyncNode tree;
        ReadPcSyncTree(pair.pc, tree);
        g_summary.add("walk" + std::to_string(pair.files), secondsSince(walkStart));
        if (request.cancelled)
            state.SkipWithError("the run did not finish");
    }
}

// Opens a folder of 10,000 folders in the PC tree while a zero timer
// notes the longest time between two turns of the event loop.
void BM_ShellTreeFill10000(benchmark::State& state)
{
    const fs::path root = benchFolder() / "tree10000";
    if (!fs::exists(root / "done")) {
        fs::create_directories(root / "big");
        for (int i = 0; i < 10000; ++i)
            fs::create_directory(root / "big" / ("folder " + std::to_string(i)));
        std::ofstream(root / "done");
    }
    const auto pumpUntilLoaded = [](const CBusyBarTreeCtrl& tree) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (tree.IsLoading() && std::chrono::steady_clock::now() < deadline)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        return !tree.IsLoading();
    };
    for (auto _ : state) {
        CWndT<QWidget> parent;
        parent.widget()->resize(300, 400);
        parent.widget()->show();
        CBusyBarTreeCtrl tree;
        tree.Create(0x10000000, RECT{0, 0, 300, 400}, &parent, 7);
        tree.SetBusyInterval(50);
        tree.m_bShowBusy = 1;
        tree.PopulateRoot(root.u16string(), false);
        if (!pumpUntilLoaded(tree) || !tree.control()->topLevelItem(0)) {
            state.SkipWithError("the tree did not load");
            return;
        }
        QTreeWidgetItem* top = tree.control()->topLevelItem(0);
        top->setExpanded(true);
        pumpUntilLoaded(tree);
        QTreeWidgetItem* big = top->child(0);
        if (!big) {
            state.SkipWithError("the folder is not in the tree");
            return;
        }
        double longest = 0;
        auto turn = std::chrono::steady_clock::now();
        QTimer beat;
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longest = std::max(longest, secondsSince(turn));
            turn = std::chrono::steady_clock::now();
        });
        const auto start = std::chrono::steady_clock::now();
        beat.start();
        big->setExpanded(true);
        if (!pumpUntilLoaded(tree) || big->childCount() != 10000)
            state.SkipWithError("the folders did not all come");
        record(state, "treefill", secondsSince(start));
        g_summary.add("treepause", longest);
    }
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const bench::ScratchRoot root("bench_dossola_pc");
    if (root.failed())
        return 1;
    QApplication app(argc, argv);
    CWinApp winApp;
    bench::QuietBoxes boxes;
    benchmark::Initialize(&argc, argv);
    using Case = void (*)(benchmark::State&);
    const std::pair<const char*, Case> cases[]
        = {{"BM_PcPaneFill20000", BM_PcPaneFill20000}, {"BM_StdList20000", BM_StdList20000}};
    for (const auto& [name, function] : cases)
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(1)
            ->Repetitions(bench::repetitions())
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FirstBothWaysRun", BM_FirstBothWaysRun)
        ->Arg(125)
        ->Arg(500)
        ->Iterations(1)
        ->Repetitions(bench::repetitions())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ShellTreeFill10000", BM_ShellTreeFill10000)
        ->Iterations(1)
        ->Repetitions(bench::repetitions())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    g_summary.printValues("filling the PC pane with 20,000 files", "fill", "s");
    g_summary.printRatio("  fill / std::filesystem listing", "fill", "stdlist");
    g_summary.printRatio("  rows read alone / std::filesystem listing", "rows", "stdlist");
    g_summary.printValues("first both-ways run, 1,250 equal files", "run1250", "s");
    g_summary.printValues("first both-ways run, 5,000 equal files", "run5000", "s");
    g_summary.printRatio("  5,000 files / 1,250 files (4 is linear)", "run5000", "run1250");
    g_summary.printRatio("  run / PC tree walk, 5,000 files", "run5000", "walk5000");
    g_summary.printValues("the PC tree opening 10,000 folders", "treefill", "s");
    g_summary.printRatio("  longest pause of the event loop / whole load (under 0.25)", "treepause", "treefill");
    benchmark::Shutdown();
    return 0;
}
