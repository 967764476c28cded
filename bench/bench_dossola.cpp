// The file manager's phone side against the real engine and verdigo-agent,
// each beside its floor in the same run: listing a phone folder of 20,000
// files through the module's pane (request dialog, relay, engine, agent,
// rows made) against a raw agent client listing the same folder
// (BM_ModuleList20000, BM_RawList20000); and downloading 1,000 small files
// through the module (a progress dialog and checks per file, written beside
// the target and renamed) against the engine's own transfer of the same
// files through the relay with the bytes saved plainly
// (BM_ModuleDownload1000, BM_EngineDownload1000).
#include "bench/BenchPhone.h"
#include "bench/QuietBoxes.h"
#include "bench/RatioSummary.h"
#include "bench/RawAgentLink.h"

#include "agent/Wire.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/MessageBoxService.h"
#include "host/relay/CommandRelay.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/handset/HandsetPane.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace dossola;

namespace {

// Measures a folder listing and a bulk download twice each, once through the file manager's pane
// and once by a shorter way, against one phone that main sets up. The benchmark functions reach
// the pane, document and phone through g_world, so they can run only while main's World is alive
// and its root folder is listed. Replies arrive through this thread's event loop, which pumpUntil
// turns while main or the engine download waits. Each benchmark adds up its own clock spans and
// hands them to addPer, whose measure names main uses again when it prints the values and ratios.
constexpr int kListed = 20000;
constexpr int kSmallFiles = 1000;
constexpr std::size_t kSmallBytes = 4096;

struct World
{
    // Not owned: main declares the phone before the World, so it is destroyed after it.
    bench::BenchPhone* phone = nullptr;
    fs::path storage;
    fs::path pcRoot;
    std::unique_ptr<relay::CommandRelay> relay;
    std::unique_ptr<CDossolaDoc> doc;
    std::unique_ptr<HandsetPane> pane;
    int round = 0;
};

World* g_world = nullptr;
bench::RatioSummary g_summary;

// The condition is tested before any event is processed, so one that already holds returns true at
// once. The time limit is checked between passes of about 20 ms, and false means that it ran out.
bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The engine shows the storage's top folders under marked names; the
// handle tells them apart.
CHandSetFolder* rootChild(const std::u16string& name)
{
    // m_pRootFolder must be set, which main waits for before it runs the benchmarks. For
    // "Many20000" the handle sought is "/Many20000"; with no match the result is null and the
    // callers skip their benchmark.
    for (CHandSetFolder* child : g_world->pane->m_pRootFolder->children)
        if (child->obj.hHandle == u"/" + name)
            return child;
    return nullptr;
}

fs::path freshPcFolder()
{
    // The counter is raised first, so the folders are named 1, 2, 3 and so on, and no two
    // downloads of a run share one. BM_ModuleDownload1000 relies on this when it counts the
    // entries.
    const fs::path folder = g_world->pcRoot / std::to_string(++g_world->round);
    fs::create_directories(folder);
    return folder;
}

void addPer(const char* measure, std::chrono::steady_clock::duration spent, int items, benchmark::State& state)
{
    const double seconds = std::chrono::duration<double>(spent).count();
    // Milliseconds per iteration: 2.5 s over one iteration is stored as 2500. Call this after the
    // loop, since the iteration count is still zero before it.
    g_summary.add(measure, seconds * 1e3 / double(state.iterations()));
    // The rate uses the library's own clock, which covers the whole loop body, while the summary
    // takes only the spans in spent. The two can therefore differ where a body does setup or
    // checks outside its spans.
    state.counters["items_per_s"] = benchmark::Counter(double(items), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RawList20000(benchmark::State& state)
{
    agent::Writer w;
    w.text("/Many20000");
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A new link is made inside the timed span, so each listing also pays for connecting.
        bench::RawAgentLink link(g_world->phone->agentPort());
        std::vector<std::uint8_t> reply;
        // Here -2 marks a link that did not connect, so the error text can show it like any other
        // status.
        const int status = link.connected() ? link.transact(400, w.data(), reply) : -2;
        if (status != 0)
            return state.SkipWithError(("the raw listing failed: " + std::to_string(status)).c_str());
        spent += std::chrono::steady_clock::now() - start;
    }
    addPer("raw list", spent, kListed, state);
}

void BM_ModuleList20000(benchmark::State& state)
{
    CHandSetFolder* folder = rootChild(u"Many20000");
    if (!folder)
        return state.SkipWithError("no folder of 20,000 files");
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        folder->listed = false; // asked of the phone again, as Refresh does
        const auto start = std::chrono::steady_clock::now();
        g_world->pane->OpenFolder(folder);
        spent += std::chrono::steady_clock::now() - start;
        // Checked after the span is closed and straight after OpenFolder, so the rows must be
        // complete when that call returns. Any count other than 20,000 ends the benchmark before
        // it adds a value to the summary.
        if (g_world->pane->m_rows.size() != std::size_t(kListed))
            return state.SkipWithError("the module's listing came back short");
    }
    addPer("module list", spent, kListed, state);
}

// The engine's own transfer: the module's read records, one after another
// through the relay, each reply's bytes saved under the file's name.
class ReplyWindow : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_FMGR_REPLY)
            return CWnd::WindowProc(message, wParam, lParam);
        // The window takes ownership of the record that arrives as a raw pointer in lParam.
        replied.reset(reinterpret_cast<CFmgrCmdBlk*>(lParam));
        return 0;
    }
    // Serves both as the result and as the sign that a reply came. It must be reset before the
    // next post, or pumpUntil would return at once with the old record.
    std::unique_ptr<CFmgrCmdBlk> replied;
};

bool saveReply(const CFmgrCmdBlk& record, const fs::path& folder)
{
    const ME_FMOBJ& file = record.m_src;
    const fs::path target = folder / fs::path(file.strName);
    // Bytes held in the record are written out directly, and so is an empty file, which has none
    // to hold. Only a file with a size but no bytes in the record is copied from the path in
    // sDataFilePath.
    if (!file.pData.isNull() || file.nFileSize == 0) {
        std::ofstream out(target, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.pData.data()), std::streamsize(file.pData.size()));
        return bool(out);
    }
    std::error_code ec;
    fs::copy_file(fs::path(file.sDataFilePath), target, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

void BM_EngineDownload1000(benchmark::State& state)
{
    CHandSetFolder* folder = rootChild(u"Small1000");
    if (!folder)
        return state.SkipWithError("no folder of 1,000 files");
    g_world->pane->OpenFolder(folder);
    std::vector<ME_FMOBJ> files;
    // Copies the file objects before the clock starts, so the transfer loop below works from its
    // own list and does not touch the pane's rows.
    for (const CHandSetFile* row : g_world->pane->m_rows)
        files.push_back(row->obj);
    ReplyWindow window;
    window.CreateMessageOnly(u"BenchFmgrReply");
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const fs::path pc = freshPcFolder();
        const auto start = std::chrono::steady_clock::now();
        for (int op : {int(kFmgrBegin)}) {
            // The session has to be open before the first read. Begin and end are both inside the
            // timed span, as part of the cost of the transfer.
            if (!PostFmgrRecord(MakeFmgrRecord(op, window.m_hWnd)) || !pumpUntil([&] { return bool(window.replied); }))
                return state.SkipWithError("no session");
            window.replied.reset();
        }
        for (const ME_FMOBJ& file : files) {
            auto record = MakeFmgrRecord(kFmgrGet, window.m_hWnd);
            record->m_nSessionType = 1;
            record->m_nOperType = 2;
            record->m_src = file;
            if (!PostFmgrRecord(std::move(record)) || !pumpUntil([&] { return bool(window.replied); }))
                return state.SkipWithError("a read got no reply");
            // A zero result skips the save. The record is read here, before the reset on the next
            // line frees it.
            const bool saved = window.replied->m_nResult && saveReply(*window.replied, pc);
            window.replied.reset();
            if (!saved)
                return state.SkipWithError("a read failed");
        }
        if (!PostFmgrRecord(MakeFmgrRecord(kFmgrEnd, window.m_hWnd))
            || !pumpUntil([&] { return bool(window.replied); }))
            return state.SkipWithError("no session end");
        window.replied.reset();
        spent += std::chrono::steady_clock::now() - start;
    }
    addPer("engine download", spent, kSmallFiles, state);
}

void BM_ModuleDownload1000(benchmark::State& state)
{
    CHandSetFolder* folder = rootChild(u"Small1000");
    if (!folder)
        return state.SkipWithError("no folder of 1,000 files");
    g_world->pane->OpenFolder(folder);
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const fs::path pc = freshPcFolder();
        g_world->doc->m_strPCFolder = pc.u16string();
        // Selecting the rows and making the folder stay outside the timed span; only
        // DownloadSelected is measured.
        for (CHandSetFile* row : g_world->pane->m_rows)
            row->selected = true;
        const auto start = std::chrono::steady_clock::now();
        g_world->pane->DownloadSelected();
        spent += std::chrono::steady_clock::now() - start;
        // Counts whatever is in the new folder once the call has returned. A missing file lowers
        // the number and a leftover under another name raises it, and either one ends the
        // benchmark.
        std::size_t saved = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(pc))
            ++saved;
        if (saved != std::size_t(kSmallFiles))
            return state.SkipWithError("not every file reached the PC folder");
    }
    addPer("module download", spent, kSmallFiles, state);
}

// Runs as the callback given to BenchPhone. Adding 100000 or 1000 to the index keeps the names
// equally long: file 12 is IMG_100012.jpg and holds the text "12", and the small files run from
// note_1000.txt to note_1999.txt.
void makeFolders(const fs::path& storage)
{
    fs::create_directories(storage / "Many20000");
    for (int i = 0; i < kListed; ++i)
        std::ofstream(storage / "Many20000" / ("IMG_" + std::to_string(100000 + i) + ".jpg")) << i;
    fs::create_directories(storage / "Small1000");
    const std::string bytes(kSmallBytes, 's');
    for (int i = 0; i < kSmallFiles; ++i)
        std::ofstream(storage / "Small1000" / ("note_" + std::to_string(1000 + i) + ".txt"), std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    CWinApp app;
    const int count = bench::repetitions(5);
    // Each pass registers all four cases under its own suffix, so by default they run in turn:
    // rep:0 of each, then rep:1 of each. A value and its floor are thus taken close together,
    // which Repetitions() on each case would not give.
    for (int r = 0; r < count; ++r) {
        const std::string suffix = "/rep:" + std::to_string(r);
        for (auto [name, fn] :
            {std::pair{"BM_RawList20000", &BM_RawList20000}, {"BM_ModuleList20000", &BM_ModuleList20000},
                {"BM_EngineDownload1000", &BM_EngineDownload1000}, {"BM_ModuleDownload1000", &BM_ModuleDownload1000}})
            benchmark::RegisterBenchmark((name + suffix).c_str(), fn)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    // Failures set this instead of returning, so the teardown below and the library's shutdown
    // still take place.
    int code = 0;
    {
        bench::BenchPhone phone("bench-dossola", 1, makeFolders);
        World world;
        world.phone = &phone;
        g_world = &world;
        bench::QuietBoxes boxes;
        if (!phone.error().empty()) {
            std::fprintf(stderr, "%s\n", phone.error().c_str());
            code = 1;
        } else {
            const fs::path root = std::getenv("VERDIGO_ROOT");
            world.storage = root / "image" / "storage";
            world.pcRoot = root / "pc";
            world.relay = std::make_unique<relay::CommandRelay>(phone.engine().queueName());
            SetCacheModify(false);
            SilenceRemindMessage(ACTION_FILEMGR, 2);
            SilenceRemindMessage(ACTION_FILEMGR, 3);
            world.doc = std::make_unique<CDossolaDoc>();
            world.pane = std::make_unique<HandsetPane>(world.doc.get());
            // The steps depend on their order: the relay starts, the queue pointer appears while
            // events are pumped, and only then is the pane created. The first one to fail stops
            // the rest, and the same message stands for all three.
            if (!world.relay->start() || !pumpUntil([] { return g_pQueue != nullptr; }) || !world.pane->Create()) {
                std::fprintf(stderr, "bench_dossola: the relay did not start\n");
                code = 1;
            } else {
                world.pane->OnEngineConnect(true);
                // rootChild follows this pointer without a test, so no benchmark may run until it
                // is set.
                if (!pumpUntil([&] { return world.pane->m_pRootFolder != nullptr; })) {
                    std::fprintf(stderr, "bench_dossola: the phone's root was not listed\n");
                    code = 1;
                } else {
                    // The engine's cache may hold no root yet: a refresh asks the phone.
                    world.pane->Refresh();
                    benchmark::RunSpecifiedBenchmarks();
                    g_summary.printValues("raw agent client, list 20,000", "raw list", "ms");
                    g_summary.printValues("module, list 20,000", "module list", "ms");
                    // The first measure is divided by the second, so 2 would mean that the module
                    // takes twice as long as the raw client.
                    g_summary.printRatio("module / raw client, list 20,000", "module list", "raw list");
                    g_summary.printValues("engine's own transfer, 1,000 files", "engine download", "ms");
                    g_summary.printValues("module, 1,000 files", "module download", "ms");
                    g_summary.printRatio("module / engine, 1,000 files", "module download", "engine download");
                }
            }
            // The pane was built with a pointer to the document, so it goes first. The relay goes
            // last, after both of its users.
            world.pane.reset();
            world.doc.reset();
            world.relay.reset();
        }
        g_world = nullptr;
    }
    benchmark::Shutdown();
    return code;
}
