// The application manager, each case beside its floor in the same
// repetition: a mode switch and a search over a library of 1,000
// applications with 50 KB icons (BM_ModeSwitch1000, BM_Search1000) against
// reading the same rows straight from SQLite; a sync over 300 applications
// through the modules' fake relay and scripted phone (BM_Sync300), its time
// less the dialog's deliberate timer waits, against the same round trips
// sent without the module; and 200 detail answers from a local HTTPS stand-in
// for the content service (BM_Details200) against the same 200 posts made
// directly, with the event loop's longest pause while they arrive.
#include "bench/QuietBoxes.h"
#include "bench/RatioSummary.h"
#include "bench/ScratchRoot.h"

#include "compat/commonry/AppDB.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/win/Messages.h"
#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/MediaShelf/online/HttpsFetch.h"
#include "modules/MediaShelf/tests/support/LocalHttpsServer.h"
#include "modules/Wareshelf/CWareshelfDoc.h"
#include "modules/Wareshelf/dialogs/AskUser.h"
#include "modules/Wareshelf/online/ContentClient.h"
#include "modules/Wareshelf/view/CAppMgrViewBase.h"
#include "sdk/CxMsgQueue.h"
#include "sdk/tests/support/phone/PhoneRelay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace wareshelf;

namespace {

// Labels run from "App 0" to "App 999", and the search case's expected 111 rows rest on that.
// Another count here needs another expected number there.
constexpr int kLibrary = 1000;
constexpr std::size_t kIconBytes = 50 * 1024;
constexpr int kSyncApps = 300;
constexpr int kAnswers = 200;
constexpr const char16_t* kPhoneId = u"356000999";

// The cases add samples by name and main reads them by the same names once all have run, so a
// measure renamed in one place must be renamed in the other.
bench::RatioSummary g_summary;

// The run's files, in the suite root (bench::ScratchRoot's unless one is
// given), so that a run made its own leaves nothing behind.
fs::path benchFolder()
{
    // VERDIGO_ROOT must be set by now, since a path cannot be built from the null getenv gives
    // otherwise. main makes its ScratchRoot before a case runs.
    return fs::path(std::getenv("VERDIGO_ROOT")) / "bench";
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Figures are kept in milliseconds.
void add(const std::string& measure, double seconds)
{
    g_summary.add(measure, seconds * 1000);
}

// One time goes to both reports. The cases are registered with manual time, so the library takes
// only what is set here and not the setup or the floor run in the same iteration.
void record(benchmark::State& state, const std::string& measure, double seconds)
{
    state.SetIterationTime(seconds);
    add(measure, seconds);
}

// CPU seconds of the whole process (the relay's thread included).
double cpuSeconds()
{
    timespec now{};
    // This clock adds up all threads, so it can advance faster than the wall clock while the relay
    // and the event loop both work.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Numbers are padded to four digits: stem "sync" and 7 give com.bench.sync0007. The library and
// the scripted phone both take their names from here, which is what makes their entries match.
std::u16string packageOf(const char* stem, int i)
{
    char text[64];
    std::snprintf(text, sizeof text, "com.bench.%s%04d", stem, i);
    return compat::utf8ToUtf16(text);
}

// A 48 x 48 PNG padded with a private chunk to about size bytes.
std::vector<unsigned char> iconOfSize(std::size_t size, int seed)
{
    QImage image(48, 48, QImage::Format_ARGB32);
    // The hue steps by 37 degrees around the circle: seed 9 gives 333, seed 10 gives 370 % 360 =
    // 10. As 37 and 360 share no factor, 360 seeds in a row get different hues.
    image.fill(QColor::fromHsv(seed * 37 % 360, 160, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    std::string png(bytes.constData(), std::size_t(bytes.size()));
    // A chunk costs 12 bytes besides its data: length, type and checksum, four each. If the
    // picture alone already exceeds the size, room is 0 and an empty chunk is still added.
    const std::size_t room = size > png.size() + 12 ? size - png.size() - 12 : 0;
    std::string chunk;
    // The length goes highest byte first and counts the data only, not the four letters of the
    // type.
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char((room >> shift) & 0xFF);
    // The lower-case first letter marks the chunk as optional, so a decoder that doesn't know it
    // skips it and still shows the picture.
    const std::string body = "prVt" + std::string(room, 'x');
    // The checksum is the CRC-32 that PNG uses, worked out bit by bit over type and data but not
    // the length. A wrong one could make a reader reject the chunk.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : body) {
        crc ^= c;
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied or left out without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    chunk += body;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char((crc >> shift) & 0xFF);
    // The closing IEND chunk carries no data and is exactly 12 bytes long. The padding goes in
    // front of it because IEND has to stay last.
    png.insert(png.size() - 12, chunk);
    return {png.begin(), png.end()};
}

// A library of count records (with their files and icons) in the store at
// root; every other one installed on the phone kPhoneId.
void makeLibrary(const fs::path& root, const char* stem, int count, std::size_t iconBytes, bool askDetails = false)
{
    // The store is closed before its files are removed, or SQLite would keep working on deleted
    // files. Init then points the shared store at the new root.
    GetAppDB()->Cleanup();
    fs::remove_all(root);
    fs::create_directories(root);
    GetAppDB()->Init((root / "appdb").u16string().c_str());
    fs::remove_all(CWareshelfDoc::ModuleFolder());
    CAppRecordStore store;
    store.Open(CWareshelfDoc::ModuleFolder());
    CSyncTable table;
    for (int i = 0; i < count; ++i) {
        const std::u16string package = packageOf(stem, i);
        const fs::path folder = CWareshelfDoc::ModuleFolder() / "apk" / fs::path(package);
        fs::create_directories(folder);
        std::ofstream(folder / "app.apk") << "PK";
        CAppRecord record;
        record.m_strPackage = package;
        // The number is not padded here, unlike in the package name; the search case's count
        // depends on that.
        record.m_strLabel = u"App " + compat::utf8ToUtf16(std::to_string(i));
        record.m_strVersionName = u"1.0";
        record.m_nVersionCode = 1;
        record.m_strApkPath = (folder / "app.apk").u16string();
        record.SetIcon(iconOfSize(iconBytes, i));
        record.m_bAskDetails = askDetails ? 1 : 0;
        store.AddRecord(record);
        // Even numbers are the installed ones, 500 of 1,000. BM_Sync300 writes this table again
        // with every application in it.
        if (i % 2 == 0) {
            auto entry = std::make_unique<CSyncTableEntry>();
            entry->m_strPackage = package;
            entry->m_strVersionName = u"1.0";
            entry->m_nState = 1;
            table.Add(std::move(entry));
        }
    }
    store.WriteSyncTable(kPhoneId, table);
}

// The page as the host makes it.
struct Page
{
    Page()
    {
        // The document is set up before the view joins it, and the view has its size and is shown
        // before its first update.
        doc.OnNewDocument();
        doc.m_hintWhenEmpty = false;
        doc.AddView(&view);
        view.resize(1000, 700);
        view.show();
        view.OnInitialUpdate();
    }
    // Declared before the view and so destroyed after it, as the view is attached to this
    // document.
    CWareshelfDoc doc;
    CAppMgrViewBase view;
};

// The library's rows as the floor reads them: key, data and icon.
std::size_t readRows(const fs::path& db, const char* where, const std::string& value)
{
    // The floor opens its own read-only connection each time, so its figure includes opening the
    // file and preparing the query. The where text must hold ?1, which takes value.
    sqlite3* handle = nullptr;
    std::size_t bytes = 0;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const std::string sql = std::string("SELECT key, data, cover FROM app WHERE ") + where + " ORDER BY seq";
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, value.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(statement) == SQLITE_ROW) {
                for (int column = 0; column < 3; ++column) {
                    // Fetching the pointer makes SQLite bring in the whole value, icon included,
                    // and not just its length. The pointer and the sizes feed the returned sum,
                    // which callers pass to DoNotOptimize so that the reading can't be dropped.
                    const void* data = sqlite3_column_blob(statement, column);
                    bytes += std::size_t(sqlite3_column_bytes(statement, column)) + (data ? 1 : 0);
                }
            }
        }
        sqlite3_finalize(statement);
    }
    // Closed even after a failed open, because SQLite may hand back a handle along with the error.
    sqlite3_close(handle);
    return bytes;
}

// Makes the phone with this id the current one. The other fields are kept from g_cap, and the
// length + 1 copies the terminator too, so id and its terminator must fit in szDeviceId.
void setPhone(const char16_t* id)
{
    ME_CAPABILITY cap = g_cap;
    std::char_traits<char16_t>::copy(cap.szDeviceId, id, std::char_traits<char16_t>::length(id) + 1);
    commonry::state().cap.store(cap);
}

// The library of the mode switch and the search, made once a run.
bool g_libraryMade = false;
// Each repetition enters the case function anew, and building 1,000 records with icons is slow, so
// the library is kept. The sync and detail cases clear the flag, because their makeLibrary moves
// the shared store to another root.
void ensureLibrary(const fs::path& root)
{
    if (!g_libraryMade)
        makeLibrary(root, "app", kLibrary, kIconBytes);
    g_libraryMade = true;
}

void BM_ModeSwitch1000(benchmark::State& state)
{
    const fs::path root = benchFolder() / "library";
    ensureLibrary(root);
    setPhone(kPhoneId);
    Page page;
    // The module's group name is UTF-16, while the floor binds its value as UTF-8.
    const std::string all = compat::utf16ToUtf8(kGroupAll);
    for (auto _ : state) {
        // Leaving the mode first, untimed, makes the timed call a real change of mode. Its events
        // are drained before the clock starts so that they don't count.
        page.view.SwitchMode(kModeOnline);
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        page.view.SwitchMode(kModeAll);
        // Work the switch only posted, such as painting, is run here and belongs to the measured
        // time.
        QApplication::processEvents();
        record(state, "switch", secondsSince(start));
        // Guards the figure: a list that came up short would look fast. The check stands after the
        // clock has been read and costs the result nothing.
        if (page.view.list().GetItemCount() != kLibrary)
            state.SkipWithError("the library did not show whole");
        const auto floor = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(readRows(root / "appdb" / "app.db", "grp = ?1", all));
        add("switchfloor", secondsSince(floor));
    }
}

void BM_Search1000(benchmark::State& state)
{
    const fs::path root = benchFolder() / "library";
    ensureLibrary(root);
    setPhone(kPhoneId);
    Page page;
    page.view.SwitchMode(kModeAll);
    for (auto _ : state) {
        // The search is emptied and its events handled before timing, so the timed search doesn't
        // begin from the rows of an earlier one.
        page.view.Search(u"");
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        page.view.Search(u"App 7");
        QApplication::processEvents();
        record(state, "search", secondsSince(start));
        // "App 7", "App 70".."App 79", "App 700".."App 799"
        if (page.view.list().GetItemCount() != 111)
            state.SkipWithError("the search found other rows");
        const auto floor = std::chrono::steady_clock::now();
        // The pattern may be lower case because LIKE ignores the case of ASCII letters. Its
        // leading % rules out an index, so the floor scans the rows as the store's own search
        // does.
        benchmark::DoNotOptimize(readRows(root / "appdb" / "app.db", "search LIKE ?1", "%app 7%"));
        add("searchfloor", secondsSince(floor));
    }
}

// Clicks OK of the sync dialog once its summary shows; the time it showed.
class SyncDriver
{
public:
    // RunSync does not return while its dialog is open, so the click has to come from a timer that
    // runs in the dialog's event loop. The driver must therefore exist before RunSync is called.
    SyncDriver()
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* ok = modal ? modal->findChild<QAbstractButton*>(QStringLiteral("c1")) : nullptr;
            if (ok && ok->isVisible()) {
                // The time is taken before the click, so closing the dialog is not part of the
                // sync. With a poll every millisecond it can be about that much late.
                m_done = std::chrono::steady_clock::now();
                // Stopped before the click, so that events handled during the click can't bring a
                // second one.
                m_poll.stop();
                ok->click();
            }
        });
        m_poll.start(1);
    }
    std::chrono::steady_clock::time_point done() const { return m_done; }

private:
    QTimer m_poll;
    std::chrono::steady_clock::time_point m_done{};
};

// Package, label and version equal those makeLibrary gives for the same i with the stem "sync", so
// the phone and the library agree on each application.
verdigo::test::PhoneApps::App phoneApp(int i)
{
    verdigo::test::PhoneApps::App app;
    app.packageName = packageOf("sync", i);
    app.label = u"App " + compat::utf8ToUtf16(std::to_string(i));
    app.versionName = u"1.0";
    app.icon = {0x89, 'P', 'N', 'G'};
    app.package = {'P', 'K', 3, 4};
    return app;
}

std::unique_ptr<relay::CAppMgrCmdBlk> appRequest(int command, HWND reply)
{
    auto request = std::make_unique<relay::CAppMgrCmdBlk>();
    request->m_nCmd = command;
    request->m_hReplyWnd = reply;
    return request;
}

// One request through the relay, waited for as the dialog waits for it.
int g_replies = 0;
// Sends one request and runs the event loop until the reply window has counted an answer or ten
// seconds are over. Just one request may be under way at a time, since any reply counts as the
// answer.
bool roundTrip(std::unique_ptr<relay::CAppMgrCmdBlk> request)
{
    // Read before the request is queued, so the reply can't be missed.
    const int before = g_replies;
    relay::CAppMgrCmdBlk* raw = request.release();
    // The queue takes a bare pointer. If there is no queue or it refuses, the request still
    // belongs to this function and is deleted; otherwise the reply window takes it back.
    if (!g_pQueue || g_pQueue->InsertMessage(raw, 0, 0, nullptr) < 0) {
        delete raw;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_replies == before && std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return g_replies > before;
}

void BM_Sync300(benchmark::State& state)
{
    const fs::path root = benchFolder() / "sync";
    // makeLibrary is about to move the shared store, so the large library has to be made again
    // before the mode switch or search could use it.
    g_libraryMade = false;
    makeLibrary(root, "sync", kSyncApps, 2048);
    setPhone(kPhoneId);
    // Everything installed on both sides: the run reads the phone and settles.
    {
        CAppRecordStore store;
        CSyncTable table;
        for (int i = 0; i < kSyncApps; ++i) {
            auto entry = std::make_unique<CSyncTableEntry>();
            entry->m_strPackage = packageOf("sync", i);
            entry->m_strVersionName = u"1.0";
            entry->m_nState = 1;
            table.Add(std::move(entry));
        }
        store.WriteSyncTable(kPhoneId, table);
    }
    HWND replies = compat::createWindow(u"", u"bench replies", [](HWND, UINT message, WPARAM, LPARAM lParam) {
        if (message == relay::WM_APPMGR_REPLY) {
            // Takes back the block that roundTrip released into the queue, which ends its journey.
            // The count then lets roundTrip's loop finish.
            compat::adoptPosted<relay::CAppMgrCmdBlk>(lParam);
            ++g_replies;
        }
        return LRESULT(0);
    });
    for (auto _ : state) {
        verdigo::test::ScriptedPhone phone;
        for (int i = 0; i < kSyncApps; ++i)
            phone.apps.Add(phoneApp(i));
        // Declared after the phone it serves and so destroyed before it.
        verdigo::test::PhoneRelay relay(phone);
        Page page;
        page.view.SwitchMode(kModeAll);
        SyncDriver driver;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        const int code = page.view.RunSync();
        add("synccpu", cpuSeconds() - cpuStart);
        // Ends when the summary showed, not when RunSync returned. The CPU figure above it runs to
        // the return and so includes closing the dialog.
        const double whole = std::chrono::duration<double>(driver.done() - start).count();
        std::size_t steps = 0;
        // BEGIN and END only bracket the real requests, so they are left out of the count the
        // waits are worked out from.
        for (const auto& request : relay.Requests())
            steps += request.command != verdigo::test::PhoneApps::kBegin
                && request.command != verdigo::test::PhoneApps::kEnd;
        // 50 ms before the first step's BEGIN, then 10 ms before each step,
        // after its BEGIN and after its END.
        const double waits = steps ? 0.050 + 0.020 + double(steps - 1) * 0.030 : 0;
        record(state, "sync", whole - waits);
        add("syncwhole", whole);
        state.counters["steps"] = double(steps);
        // The floor below sends the same 301 steps: one request with command 3 and 300 with
        // command 4.
        if (code != IDOK || steps != std::size_t(kSyncApps + 1))
            state.SkipWithError("the run did not read the phone whole");

        // The same round trips without the module.
        const auto floor = std::chrono::steady_clock::now();
        const double cpuFloor = cpuSeconds();
        // Each step is a command 1, the request itself and a command 2, so the floor makes 3 x 301
        // = 903 round trips, one after another.
        bool ok = roundTrip(appRequest(1, replies));
        auto handles = appRequest(3, replies);
        ok = ok && roundTrip(std::move(handles)) && roundTrip(appRequest(2, replies));
        for (int i = 0; ok && i < kSyncApps; ++i) {
            auto property = appRequest(4, replies);
            property->m_obj.nHandleCount = 1;
            // The handle is the package in brackets followed by (0), for example
            // [com.bench.sync0007](0).
            property->m_obj.handles.push_back(u"[" + packageOf("sync", i) + u"](0)");
            // The && stops at the first round trip without a reply, and ok then ends the loop, so
            // a dead relay costs one ten-second wait and not hundreds.
            ok = roundTrip(appRequest(1, replies)) && roundTrip(std::move(property))
                && roundTrip(appRequest(2, replies));
        }
        add("syncfloor", secondsSince(floor));
        add("syncfloorcpu", cpuSeconds() - cpuFloor);
        if (!ok)
            state.SkipWithError("a round trip got no reply");
    }
    DestroyWindow(replies);
}

void BM_Details200(benchmark::State& state)
{
    const fs::path root = benchFolder() / "details";
    g_libraryMade = false;
    makeLibrary(root, "detail", kAnswers, 2048, true);
    mediashelf::test::LocalHttpsServer server(root);
    // Every post gets this same answer, which names com.bench.detail0100 whichever application was
    // asked about. That is why the check below looks at this one record and its 2,000 letters.
    server.files["/cu/"] = "<iq type=\"result\"><query><method name=\"get:detail\"><application "
                           "package=\"com.bench.detail0100\"><description>"
        + std::string(2000, 'd') + "</description><update version=\"9\" url=\"" + server.url("/get/a.apk")
        + "\"/></application></method></query></iq>";
    // These options are shared by the whole process: the local server's certificate can be checked
    // only with its own CA file. They are put back to their defaults at the end.
    mediashelf::ModuleFetchOptions().caFile = server.caFile;
    // The address is set before a page exists, so the page's queries go to the local server.
    AppMgrSettings().WriteProfileStringW(u"", u"OnlineQueryUrl", compat::utf8ToUtf16(server.url("/cu/")).c_str());
    setPhone(kPhoneId);
    for (auto _ : state) {
        Page page;
        page.view.SwitchMode(kModeAll);
        // The server's count keeps running, so the check below uses the difference from here,
        // which must be exactly 200.
        const int requests = server.requests.load();
        double longest = 0;
        auto turn = std::chrono::steady_clock::now();
        QTimer beat;
        // A timer with interval 0 fires on each turn of the event loop, so the gap between two
        // firings is how long the loop was held up. Firings at 0, 3 and 20 ms give a longest pause
        // of 17.
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longest = std::max(longest, secondsSince(turn));
            turn = std::chrono::steady_clock::now();
        });
        const auto start = std::chrono::steady_clock::now();
        // Started before the queries, so time spent inside RequestAllDetails itself shows up as a
        // pause too.
        beat.start();
        // As a second after the page first shows.
        page.view.RequestAllDetails();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        // Runs until no query is pending; the two minutes only keep a lost answer from hanging the
        // run.
        while (page.view.contentClient()->Pending() != 0 && std::chrono::steady_clock::now() < deadline)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        QApplication::processEvents();
        record(state, "details", secondsSince(start));
        beat.stop();
        add("detailpause", longest);
        if (page.view.itemAt(page.view.FindAppItem(u"com.bench.detail0100"))->description.size() != 2000
            || server.requests.load() - requests != kAnswers)
            state.SkipWithError("the answers did not arrive, or the page's own start joined in");

        const auto floor = std::chrono::steady_clock::now();
        // A copy of the module's options, so the direct posts use the same CA file. They go one at
        // a time, each waiting for its answer.
        mediashelf::FetchOptions options = mediashelf::ModuleFetchOptions();
        for (int i = 0; i < kAnswers; ++i)
            benchmark::DoNotOptimize(
                mediashelf::HttpsPost(server.url("/cu/"), "<iq/>", "text/xml; charset=utf-8", options).body.size());
        add("detailfloor", secondsSince(floor));
    }
    mediashelf::ModuleFetchOptions() = {};
}

} // namespace

int main(int argc, char** argv)
{
    // The 0 leaves a platform already chosen in the environment alone. It has to be set before
    // QApplication is made, which reads it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Made first and so destroyed last, after the application and everything else in main that may
    // use the folder.
    const bench::ScratchRoot root("bench_wareshelf");
    if (root.failed())
        return 1;
    QApplication app(argc, argv);
    CWinApp winApp;
    bench::QuietBoxes boxes;
    g_hSkinInstance = LoadLibraryW(u"Lacquer");
    benchmark::Initialize(&argc, argv);
    using Case = void (*)(benchmark::State&);
    // The two cases that share the large library stand side by side, so it is built once for both.
    // A case that calls makeLibrary itself would force a rebuild if put between them.
    const std::pair<const char*, Case> cases[] = {{"BM_ModeSwitch1000", BM_ModeSwitch1000},
        {"BM_Search1000", BM_Search1000}, {"BM_Sync300", BM_Sync300}, {"BM_Details200", BM_Details200}};
    // Each repetition is one iteration with its own setup, and its time is the one record sets,
    // not the time of the whole function.
    for (const auto& [name, function] : cases)
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(1)
            ->Repetitions(bench::repetitions())
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    g_summary.printValues("switching to 1,000 applications with 50 KB icons", "switch", "ms");
    g_summary.printValues("  the same rows read from SQLite", "switchfloor", "ms");
    g_summary.printRatio("  switch / the same rows read from SQLite", "switch", "switchfloor");
    g_summary.printValues("searching 1,000 applications (111 found)", "search", "ms");
    g_summary.printValues("  the same rows read from SQLite", "searchfloor", "ms");
    g_summary.printRatio("  search / the same rows read from SQLite", "search", "searchfloor");
    g_summary.printValues("sync over 300 applications, less the timer waits", "sync", "ms");
    g_summary.printValues("  the same, waits included", "syncwhole", "ms");
    g_summary.printValues("  the same round trips without the module", "syncfloor", "ms");
    g_summary.printRatio("  sync less waits / the same round trips without the module", "sync", "syncfloor");
    g_summary.printRatio("  CPU time: sync / the same round trips", "synccpu", "syncfloorcpu");
    g_summary.printValues("200 detail answers, from the start's queries", "details", "ms");
    g_summary.printValues("  the same posts made directly", "detailfloor", "ms");
    g_summary.printRatio("  answers / the same posts made directly", "details", "detailfloor");
    g_summary.printValues("  the event loop's longest pause meanwhile", "detailpause", "ms");
    // The shared store is a static that outlives main, so it is closed here, before the scratch
    // folder goes.
    GetAppDB()->Cleanup();
    benchmark::Shutdown();
    return 0;
}
