// The messages module, each case beside its floor in the same run: a read
// session of 20,000 messages that are all stored already, against 10,000
// (twice the messages should cost about twice the time: the duplicate test
// is not quadratic); rebuilding the dialogue list of 20,000 messages named
// from 3,000 contacts, against 10,000 messages; saving a 20,000-message
// store against writing (synced) the same bytes as one file, as the module
// saves while it runs and as the first save of a session after its load,
// and the load itself against the same write.
#include "modules/Postwise/CPostwiseDoc.h"
#include "modules/Postwise/store/MessageStore.h"

#include "bench/RatioSummary.h"
#include "bench/SampleMessages.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace postwise;

namespace {

bench::RatioSummary g_summary;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::u16string text16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

ContactList contacts3k()
{
    ContactList list;
    for (int i = 0; i < 3000; ++i) {
        CPersonalInfo c;
        c.SetName(text16("Person " + std::to_string(i)).c_str());
        c.Add(0x0701, text16("Given" + std::to_string(i)).c_str());
        c.Add(0x0702, text16("Family" + std::to_string(i)).c_str());
        c.AddPhone(0x0B02, text16("0207946" + std::to_string(1000 + i)).c_str(), nullptr, nullptr);
        c.AddPhone(0x0B03, text16("07700900" + std::to_string(1000 + i)).c_str(), nullptr, nullptr);
        list.push_back(c);
    }
    return list;
}

void readAllStored(benchmark::State& state, int count, const char* measure)
{
    const auto phone = bench::phoneMessages(count);
    // The messages as a loaded store holds them.
    CPostwiseDoc doc;
    for (const CSmContext& m : phone)
        doc.m_messages.push_back(MessageEntry::FromMessage(m, u"IMEI"));
    double spent = 0;
    for (auto _ : state) {
        const double start = now();
        for (const CSmContext& m : phone)
            doc.listener()->OnMessageReceived(m);
        spent += now() - start;
    }
    if (doc.m_messages.size() != std::size_t(count))
        state.SkipWithError("a stored message was taken again");
    g_summary.add(measure, spent / static_cast<double>(state.iterations()));
}

void BM_ReadStored20k(benchmark::State& state)
{
    readAllStored(state, 20000, "read20k");
}

void BM_ReadStored10k(benchmark::State& state)
{
    readAllStored(state, 10000, "read10k");
}

void rebuild(benchmark::State& state, int count, const char* measure)
{
    CPostwiseDoc doc;
    doc.m_contacts = contacts3k();
    for (const CSmContext& m : bench::phoneMessages(count))
        doc.m_messages.push_back(MessageEntry::FromMessage(m, u"IMEI"));
    // One untimed round first: the first one also pays for the allocator
    // taking its memory from the system.
    doc.AssignAllContacts();
    doc.RebuildDialogues();
    double spent = 0;
    for (auto _ : state) {
        const double start = now();
        doc.AssignAllContacts();
        doc.RebuildDialogues();
        benchmark::DoNotOptimize(doc.m_dialogues.size());
        spent += now() - start;
    }
    g_summary.add(measure, spent / static_cast<double>(state.iterations()));
}

void BM_Rebuild20k(benchmark::State& state)
{
    rebuild(state, 20000, "rebuild20k");
}

void BM_Rebuild10k(benchmark::State& state)
{
    rebuild(state, 10000, "rebuild10k");
}

const fs::path& folder()
{
    static const fs::path path = [] {
        char name[] = "/tmp/bench_postwise.XXXXXX";
        return fs::path(::mkdtemp(name));
    }();
    return path;
}

const MessageList& store20k()
{
    static const MessageList list = [] {
        MessageList out;
        for (const CSmContext& m : bench::phoneMessages(20000))
            out.push_back(MessageEntry::FromMessage(m, u"IMEI"));
        return out;
    }();
    return list;
}

// Saves as the module makes them while it runs: one store object for the
// session, each save after the first.
void BM_StoreSave(benchmark::State& state)
{
    static MessageStoreFile file(folder() / "store");
    std::string why;
    // The session's first save, untimed: measured by BM_StoreFirstSave.
    if (!file.Save(store20k(), &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    double spent = 0;
    for (auto _ : state) {
        const double start = now();
        if (!file.Save(store20k(), &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        spent += now() - start;
    }
    g_summary.add("save", spent / static_cast<double>(state.iterations()));
}

// The module's start: the store an earlier session wrote, loaded by the
// store object the session keeps.
void BM_StoreLoad(benchmark::State& state)
{
    double spent = 0;
    for (auto _ : state) {
        MessageStoreFile file(folder() / "store");
        MessageList loaded;
        const double start = now();
        if (file.Load(loaded).kind != MessageStoreFile::LoadKind::Loaded) {
            state.SkipWithError("the store was not loaded");
            return;
        }
        spent += now() - start;
    }
    g_summary.add("load", spent / static_cast<double>(state.iterations()));
}

// The first save of a session, over a store that an earlier session wrote
// and this session loaded at its start (untimed), as the module does: the
// backup is the old store's records read and written again.
void BM_StoreFirstSave(benchmark::State& state)
{
    double spent = 0;
    for (auto _ : state) {
        MessageStoreFile file(folder() / "store");
        MessageList loaded;
        if (file.Load(loaded).kind != MessageStoreFile::LoadKind::Loaded) {
            state.SkipWithError("the store was not loaded");
            return;
        }
        std::string why;
        const double start = now();
        if (!file.Save(store20k(), &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        spent += now() - start;
    }
    g_summary.add("firstsave", spent / static_cast<double>(state.iterations()));
}

// The same bytes written to one file and synced.
void BM_FileWrite(benchmark::State& state)
{
    const auto bytes = MessageStore::WriteStore(store20k());
    const fs::path path = folder() / "plain.bin";
    double spent = 0;
    for (auto _ : state) {
        const double start = now();
        const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())
            || ::fsync(fd) != 0) {
            state.SkipWithError("write failed");
            return;
        }
        ::close(fd);
        spent += now() - start;
    }
    g_summary.add("file", spent / static_cast<double>(state.iterations()));
}

} // namespace

int main(int argc, char** argv)
{
    const int count = bench::repetitions(5);
    for (int r = 0; r < count; ++r) {
        const std::string suffix = "/rep:" + std::to_string(r);
        benchmark::RegisterBenchmark(("BM_ReadStored10k" + suffix).c_str(), BM_ReadStored10k)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("BM_ReadStored20k" + suffix).c_str(), BM_ReadStored20k)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("BM_Rebuild10k" + suffix).c_str(), BM_Rebuild10k)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("BM_Rebuild20k" + suffix).c_str(), BM_Rebuild20k)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("BM_FileWrite" + suffix).c_str(), BM_FileWrite)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("BM_StoreSave" + suffix).c_str(), BM_StoreSave)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("BM_StoreLoad" + suffix).c_str(), BM_StoreLoad)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("BM_StoreFirstSave" + suffix).c_str(), BM_StoreFirstSave)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_summary.printRatio("read of 20,000 stored messages / of 10,000 (2 is linear)", "read20k", "read10k");
    g_summary.printRatio(
        "dialogues of 20,000 messages / of 10,000, 3,000 contacts (2 is linear)", "rebuild20k", "rebuild10k");
    g_summary.printRatio("save of the 20,000-message store / synced write of its bytes", "save", "file");
    g_summary.printRatio(
        "first save of a session over the 20,000-message store / synced write of its bytes", "firstsave", "file");
    g_summary.printRatio("load of the 20,000-message store / synced write of its bytes", "load", "file");
    std::error_code ec;
    fs::remove_all(folder(), ec);
    return 0;
}
