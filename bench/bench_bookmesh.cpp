// The phone-book sync, each case beside its floor in the same run: pairing
// 5,000 PC entries with pictures (a folder of vCard files) against 5,000
// phone contacts, with the thumbnails written (floor: reading the 5,000
// vCards alone through the store), then a second pairing of the same folder,
// whose thumbnails are already there; and the updating dialog writing 5,000
// new contacts to the scripted phone behind the fake relay, with the bytes
// written to the mapping file (aim: one record per contact; floor: the same
// round trips without the dialog).
#include "compat/pim/ContactStore.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/MessagePump.h"
#include "compat/win/TextCodec.h"
#include "datamodel/CPbCmdBlk.h"
#include "modules/Rolodeck/store/PbRequests.h"
#include "modules/Rolodeck/tests/support/FakeRelay.h"
#include "sync/Bookmesh/core/CPbMappingTable.h"
#include "sync/Bookmesh/dialogs/CUpdatePBDlg.h"
#include "sync/Bookmesh/dialogs/SyncRun.h"
#include "sync/Bookmesh/engine/SyncEngine.h"
#include "sync/Bookmesh/engine/VcardPcStore.h"

#include "bench/PhotoFiles.h"
#include "bench/QuietBoxes.h"
#include "bench/RatioSummary.h"
#include "bench/ScratchRoot.h"

#include <QApplication>
#include <QBuffer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using rolodeck::test::FakeRelay;
using verdigo::test::ScriptedPhone;

namespace {

constexpr int kContacts = 5000;
constexpr int kPhotos = 16; // distinct pictures, shared round the entries
constexpr CINFO_TYPE kFirstType = 0x0701;
constexpr CINFO_TYPE kLastType = 0x0702;
constexpr CINFO_TYPE kNameType = 0x0700;
constexpr CINFO_TYPE kMobileType = 0x0B03;

// Gathers the figures of all repetitions. Each repetition adds one figure to each of its measures,
// so figure i of a case and figure i of its floor belong together, as printRatio pairs them by
// position.
bench::RatioSummary g_summary;

double now()
{
    // The steady clock has no fixed starting point, so only the difference of two calls means
    // anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

fs::path root()
{
    // Needs VERDIGO_ROOT to be set, since a path cannot be built from a null pointer. main makes
    // its ScratchRoot before the benchmarks run for this reason.
    return fs::path(std::getenv("VERDIGO_ROOT"));
}

// Bytes this process has handed to write calls so far.
std::uint64_t bytesWritten()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    // The file holds pairs of a name with its colon and a number, so they are read two at a time
    // until the wanted name turns up. Without the file the result is 0, and so is the difference
    // of two calls.
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return 0;
}

bookmesh::FieldMap fieldMap()
{
    // The braces set every slot to 0, and only the five slots below get a type. The name and
    // mobile types are the ones phoneContacts gives its contacts, so both sides speak of the same
    // fields.
    std::array<CINFO_TYPE, bookmesh::FieldMap::kFields> map{};
    map[0] = kFirstType;
    map[1] = kLastType;
    map[3] = kNameType;
    map[30] = kMobileType;
    map[74] = bookmesh::kPictureType;
    return bookmesh::FieldMap(1, map);
}

std::string firstName(int i)
{
    return "Given" + std::to_string(i);
}

std::string lastName(int i)
{
    // Only 97 family names go round: entries 0 and 97 are both Family0 and differ by their given
    // names.
    return "Family" + std::to_string(i % 97);
}

std::string mobile(int i)
{
    // Adding to 10000000 keeps eight digits for each entry: 42 gives +447910000042. The phone's
    // contacts start with +4478 instead, so no number occurs on both sides.
    return "+4479" + std::to_string(10000000 + i);
}

// The vCard folder, written once per process: each card with a name, a
// mobile number and a 160 x 160 photo, folded as vCard 3.0 has it.
const fs::path& cardFolder()
{
    static const fs::path folder = [] {
        const fs::path path = root() / "cards";
        fs::create_directories(path);
        std::vector<std::string> photos;
        for (int seed = 0; seed < kPhotos; ++seed) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            bench::makePhoto(160, 160, seed).save(&buffer, "JPEG", 85);
            photos.push_back(bytes.toBase64().toStdString());
        }
        for (int i = 0; i < kContacts; ++i) {
            // The 16 pictures repeat in turn, so card 17 carries picture 1 again. Encoding them
            // once beforehand saves 5,000 JPEG encodings.
            std::string photo = "PHOTO;ENCODING=b;TYPE=JPEG:" + photos[std::size_t(i % kPhotos)];
            std::string folded;
            // Cuts the property into pieces of 74 characters. Each piece but the first gets a
            // leading space, which marks a continuation line, so no line passes 75 characters: a
            // property of 200 becomes pieces of 74, 74 and 52.
            for (std::size_t at = 0; at < photo.size(); at += 74)
                folded += (at ? " " : "") + photo.substr(at, 74) + "\r\n";
            std::ofstream(path / ("card-" + std::to_string(i) + ".vcf"), std::ios::binary)
                << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-" << i << "\r\nN:" << lastName(i) << ';' << firstName(i)
                << ";;;\r\nFN:" << firstName(i) << ' ' << lastName(i) << "\r\nTEL;TYPE=CELL:" << mobile(i) << "\r\n"
                << folded << "END:VCARD\r\n";
        }
        return path;
    }();
    return folder;
}

// The phone's contacts: the same people, each with a number of its own, so
// that every entry and contact make a row of their own on a first run.
bookmesh::ContactList phoneContacts()
{
    bookmesh::ContactList phone;
    for (int i = 0; i < kContacts; ++i) {
        const std::u16string first = compat::utf8ToUtf16(firstName(i));
        const std::u16string last = compat::utf8ToUtf16(lastName(i));
        CPersonalInfo& contact = phone.emplace_back();
        // Handles count up from one base, so no two contacts share one.
        contact.SetHandle(DWORD(0xABCA0001 + i));
        contact.SetMemory(1);
        contact.SetFlag(0);
        contact.SetName((first + u" " + last).c_str());
        contact.Add(kFirstType, first.c_str());
        contact.Add(kLastType, last.c_str());
        contact.AddPhone(
            kMobileType, compat::utf8ToUtf16("+4478" + std::to_string(10000000 + i)).c_str(), nullptr, nullptr);
    }
    return phone;
}

// Thumbnails in folder written since the time given.
int writtenSince(const fs::path& folder, fs::file_time_type since)
{
    int count = 0;
    std::error_code error;
    // A folder that cannot be opened gives an empty range here instead of an exception, so the
    // count is then 0.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.last_write_time(error) >= since)
            ++count;
    return count;
}

// The outcome of one pairing run. All three stay 0 when the card store cannot be opened.
struct Pairing
{
    double seconds = 0;
    int thumbnails = 0;
    std::size_t rows = 0;
};

Pairing pairOnce(const fs::path& syncDir, const fs::path& thumbDir, bool firstRun)
{
    bookmesh::PbSyncSettings settings;
    settings.syncTarget = 1;
    const bookmesh::FieldMap map = fieldMap();
    bookmesh::ConversionSettings conversion;
    conversion.syncDir = syncDir;
    conversion.thumbDir = thumbDir;
    conversion.capFlags = 1;
    CPbMappingTable table;
    bookmesh::ContactList phone = phoneContacts();
    const bookmesh::AccountList accounts;
    // Taken from the file system's clock because it is compared with files' write times; the
    // steady clock used for the duration cannot be.
    const fs::file_time_type since = fs::file_time_type::clock::now();
    // The clock starts after the phone's contacts, the settings and the table are built, so their
    // cost stays out. Making, opening and closing the store are timed, as they are in the floor.
    const double start = now();
    const std::unique_ptr<bookmesh::PcStore> store
        = bookmesh::MakeVcardPcStore(1, compat::utf8ToUtf16(cardFolder().string()), syncDir);
    Pairing result;
    if (!store->Open())
        return result;
    bookmesh::SyncEngine engine(settings, map, conversion, *store, table, phone, accounts);
    engine.BeginPairing(firstRun);
    // Entries are paired one position at a time until the engine returns false. The phone's
    // contacts follow once all the PC entries have had their turn.
    for (int position = 0; engine.PairPcEntry(position); ++position) { }
    engine.PairPhoneContacts();
    store->Close();
    result.seconds = now() - start;
    result.rows = engine.Items().size();
    // Counted after the time is taken, so walking the thumbnail folder does not add to it.
    result.thumbnails = writtenSince(thumbDir, since);
    return result;
}

// The floor: every entry read through the store, pictures put in folder.
double readAll(const fs::path& folder, int& read)
{
    const double start = now();
    auto store = compat::pim::makeContactStore(1, compat::utf8ToUtf16(cardFolder().string()), folder);
    if (store->open()) {
        compat::pim::CPcFieldArray fields;
        for (int i = 0; i < store->count(); ++i) {
            fields.clear();
            // Adds to the caller's count without resetting it, so two calls with the same variable
            // sum up. An entry whose result is empty is not counted.
            read += store->entryAt(i, fields).empty() ? 0 : 1;
        }
        store->close();
    }
    return now() - start;
}

void BM_Pairing(benchmark::State& state)
{
    int run = 0;
    for (auto _ : state) {
        const fs::path base = root() / ("pairing-" + std::to_string(run++));
        fs::create_directories(base / "floor");
        fs::create_directories(base / "sync");
        // Read twice, as the pairings are: the first into an empty picture
        // folder, the second with the pictures already there.
        int read = 0;
        const double floorTime = readAll(base / "floor", read);
        const double floorAgain = readAll(base / "floor", read);
        const Pairing first = pairOnce(base / "sync", base / "thumbs", true);
        // Still passed as a first run, and pairOnce starts with a new mapping table, so all pairs
        // are worked out again. What carries over is the content of the two folders.
        const Pairing again = pairOnce(base / "sync", base / "thumbs", true);
        // run starts at 0 again in the next repetition, which therefore uses the same folder name.
        // Thumbnails left behind would turn its first pairing into a repeat.
        fs::remove_all(base);
        g_summary.add("pairing", first.seconds);
        g_summary.add("pairing again", again.seconds);
        g_summary.add("pairing floor", floorTime);
        g_summary.add("pairing again floor", floorAgain);
        g_summary.add("thumbnails", first.thumbnails);
        g_summary.add("thumbnails again", again.thumbnails);
        // Both floor readings added to read, so 10,000 entries in two passes show as 5,000.
        state.counters["entries_read"] = read / 2;
        state.counters["rows"] = double(first.rows);
        state.counters["thumbnails"] = first.thumbnails;
        state.counters["thumbnails_again"] = again.thumbnails;
    }
}
// One iteration holds the floors and both pairings together, so the time the library reports
// covers all of them. The separate figures are those in g_summary.
BENCHMARK(BM_Pairing)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::repetitions());

// Sends one phone-book request after each reply until the session closed:
// open, the adds, close, with nothing else around them.
class RoundTrips : public CWndT<QWidget>
{
public:
    explicit RoundTrips(int adds)
        : m_adds(adds)
    { }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_PBOOK_REPLY)
            return CWnd::WindowProc(message, wParam, lParam);
        const auto reply = compat::adoptPosted<CPbCmdBlk>(lParam);
        // Any reply except the one to the closing request triggers the next request. Whether an
        // add succeeded is not looked at.
        if (reply && reply->m_nCmd == CPbCmdBlk::kCloseSession)
            m_done = true;
        else
            sendNext();
        return 0;
    }
    // m_sent picks the step. With 5,000 adds, 0 opens the session, 1 to 5000 add contacts 0 to
    // 4999, and 5001 closes it: 5,002 requests in all.
    void sendNext()
    {
        auto* record = new CPbCmdBlk;
        record->m_nSessionType = 1;
        record->m_hReplyWnd = GetSafeHwnd();
        record->m_nReplyMsg = WM_PBOOK_REPLY;
        if (m_sent == 0) {
            record->m_nCmd = CPbCmdBlk::kOpenSession;
        } else if (m_sent <= m_adds) {
            record->m_nCmd = CPbCmdBlk::kAdd;
            // contacts must hold at least m_adds entries before the first call.
            record->m_PInfo = contacts[std::size_t(m_sent - 1)];
        } else {
            record->m_nCmd = CPbCmdBlk::kCloseSession;
        }
        ++m_sent;
        // No reply can be counted on for a request that was not sent, so the run ends here;
        // otherwise the caller's loop would wait for ever.
        if (!rolodeck::SendPbRequest(record))
            m_done = true;
    }
    bool done() const { return m_done; }
    std::vector<CPersonalInfo> contacts;

private:
    int m_adds;
    int m_sent = 0;
    bool m_done = false;
};

// 5,000 contacts new from the PC, each with its pair's record in the
// mapping file, still without a phone handle.
bookmesh::ContactList newContacts(const fs::path& mappingFile)
{
    bookmesh::ContactList contacts = phoneContacts();
    CPbMappingTable table;
    int i = 0;
    for (CPersonalInfo& contact : contacts) {
        // The same id goes into the contact and its mapping record, which ties the two together.
        // It has the form of the UIDs in the card folder: card-0, card-1 and so on.
        const std::u16string id = u"card-" + compat::utf8ToUtf16(std::to_string(i++));
        // Replaces the handle phoneContacts gave, since these contacts are not on the phone yet.
        contact.SetHandle(0xFFFFFFFF);
        contact.SetFlag(bookmesh::kFlagFromPc);
        contact.SetOutlookHandle(id.c_str());
        contact.SetUserData(0xC0FFEE);
        PB_LINK_RECORD record;
        record.SetEntryId(id);
        record.include = 1;
        table.Add(record);
    }
    table.Save(mappingFile);
    return contacts;
}

void BM_Update(benchmark::State& state)
{
    int run = 0;
    for (auto _ : state) {
        const fs::path syncDir = root() / ("update-" + std::to_string(run++));
        fs::create_directories(syncDir);
        bookmesh::SyncRun sync;
        sync.settings.syncTarget = 1;
        sync.settings.quickSync = true; // the confirmation closes by itself
        sync.model = u"Model";
        sync.syncDir = syncDir;
        sync.thumbDir = syncDir / "thumbs";
        sync.mappingFile = syncDir / "V95OL-Model-35-0000.pb";
        sync.capFlags = 0x01;
        sync.handsetCapacity = 100000;
        // Empty, so none of the 5,000 contacts has a counterpart on the phone.
        bookmesh::ContactList oldBook;
        sync.phoneBook = &oldBook;
        // Writes the mapping file as well, so syncDir must exist by now. It happens before the
        // byte count starts and is not charged to the update.
        bookmesh::ContactList newBook = newContacts(sync.mappingFile);
        // Copied before the dialog gets newBook, so the floor sends the contacts as they were at
        // the start.
        std::vector<CPersonalInfo> copies(newBook.begin(), newBook.end());
        double updated = 0;
        std::uint64_t mappingBytes = 0;
        std::size_t written = 0;
        {
            // The inner scope ends the dialog, the relay and the phone, in that order, before the
            // floor sets up a phone and relay of its own.
            ScriptedPhone phone;
            phone.book.capacity = 100000;
            FakeRelay relay(phone);
            CUpdatePBDlg dialog(sync, oldBook, newBook);
            const std::uint64_t before = bytesWritten();
            const double start = now();
            dialog.DoModal();
            updated = now() - start;
            // The counter covers the whole process, so anything else written while the dialog runs
            // is included. The floor's own count is reported beside it for comparison.
            mappingBytes = bytesWritten() - before;
            written = relay.WithPhone([](ScriptedPhone& on) { return on.book.contacts.size(); });
        }
        double floorTime = 0;
        std::uint64_t floorBytes = 0;
        {
            ScriptedPhone phone;
            phone.book.capacity = 100000;
            FakeRelay relay(phone);
            RoundTrips trips(kContacts);
            trips.contacts = std::move(copies);
            const std::uint64_t before = bytesWritten();
            const double start = now();
            trips.sendNext();
            // The replies arrive as messages to trips, so events have to be handled until the
            // session closes; the call above sends only the first request.
            while (!trips.done())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            floorTime = now() - start;
            floorBytes = bytesWritten() - before;
        }
        fs::remove_all(syncDir);
        g_summary.add("update", updated);
        g_summary.add("update floor", floorTime);
        g_summary.add("mapping bytes per contact", double(mappingBytes) / kContacts);
        state.counters["contacts_written"] = double(written);
        state.counters["bytes_written"] = double(mappingBytes);
        state.counters["floor_bytes_written"] = double(floorBytes);
    }
}
BENCHMARK(BM_Update)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::repetitions());

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Declared before the application object, so it is destroyed after it and the folder outlasts
    // everything that uses it.
    const bench::ScratchRoot root("bench_bookmesh");
    if (root.failed())
        return 1;
    QApplication app(argc, argv);
    // The relay's posted replies reach the dialog through the message pump.
    compat::ui::MessagePump::joinCurrentThread();
    bench::QuietBoxes boxes;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A measure without figures prints nothing, so a run filtered to one benchmark shows only that
    // benchmark's lines.
    g_summary.printRatio("pairing 5,000 vCards with pictures against 5,000 phone contacts, first run, against "
                         "reading the 5,000 vCards",
        "pairing", "pairing floor");
    g_summary.printRatio("the same pairing again, pictures and thumbnails already there, against reading the "
                         "5,000 vCards again",
        "pairing again", "pairing again floor");
    g_summary.printValues("thumbnails written by the first pairing", "thumbnails", "files");
    g_summary.printValues("thumbnails written by the second pairing", "thumbnails again", "files");
    g_summary.printRatio(
        "updating 5,000 contacts through the fake relay against the same round trips", "update", "update floor");
    g_summary.printValues("bytes written per contact during the update", "mapping bytes per contact", "bytes");
    return 0;
}
