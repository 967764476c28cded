// Syncwarden: UpdateToClient sending 1,000 vCard adds of 1 KB in WBXML at a
// client MaxMsgSize of 10,000 and 100,000 bytes, against encoding the same
// messages once with libwbxml; and a .dbx of 10,000 items of 2 KB saved and
// loaded, against writing and reading the same bytes as one file. Each
// repetition (VERDIGO_BENCH_REPETITIONS, default 5) measures a case and its
// floor back to back; the run ends with min/median/max of their ratios.
#include "bench/RatioSummary.h"
#include "compat/win/Paths.h"
#include "syncml/SyncDataBase.h"
#include "syncml/SyncServerSession.h"
#include "syncml/WbxmlCodec.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bench::RatioSummary g_summary;

double threadSeconds()
{
    // This clock counts the CPU time of the calling thread alone: time spent asleep, such as
    // waiting for a disk, and work done by other threads don't appear in it.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The body is pasted in as it is, so it must be well-formed XML or empty. maxMsgSize goes into the
// header, where the client states the largest message it will take.
std::string clientMessage(int msgId, int maxMsgSize, const std::string& body, bool final)
{
    std::string m
        = "<?xml version=\"1.0\"?>\n<!DOCTYPE SyncML PUBLIC \"-//SYNCML//DTD SyncML 1.1//EN\" "
          "\"http://www.syncml.org/docs/syncml_represent_v11_20020213.dtd\">\n<SyncML xmlns=\"syncml:SYNCML1.1\">"
          "<SyncHdr><VerDTD>1.1</VerDTD><VerProto>SyncML/1.1</VerProto><SessionID>1</SessionID><MsgID>"
        + std::to_string(msgId)
        + "</MsgID><Target><LocURI>http://server</LocURI></Target><Source><LocURI>IMEI:1</LocURI></Source>"
          "<Meta><MaxMsgSize xmlns=\"syncml:metinf\">"
        + std::to_string(maxMsgSize) + "</MaxMsgSize></Meta></SyncHdr><SyncBody>" + body;
    if (final)
        m += "<Final></Final>";
    return m + "</SyncBody></SyncML>";
}

// A client that answers every server message: its Alert, its empty Sync,
// then a next message for each reply until the server's final one.
struct BenchClient
{
    int maxMsgSize = 10000;
    int msgId = 0;
    std::vector<std::vector<std::uint8_t>> sent;

    // The bytes are copied because the buffer belongs to the caller, and the benchmark decodes
    // them after the exchange to build its floor. Both callbacks are static so that they fit plain
    // function pointers; user carries the BenchClient, as set in pUserData.
    static int send(void* user, const unsigned char* data, int length)
    {
        static_cast<BenchClient*>(user)->sent.emplace_back(data, data + length);
        return 1;
    }
    // On entry length holds the room in the buffer, on return the bytes written. The message
    // number picks the body: 1 is the Alert, 2 the Sync without items, and from 3 on the body is
    // empty, which just asks the server to go on.
    static int receive(void* user, unsigned char* buffer, int* length)
    {
        auto* self = static_cast<BenchClient*>(user);
        ++self->msgId;
        std::string body;
        if (self->msgId == 1)
            body = "<Alert><CmdID>1</CmdID><Data>201</Data><Item><Target><LocURI>contacts</LocURI></Target><Source>"
                   "<LocURI>./contacts</LocURI></Source><Meta><Anchor xmlns=\"syncml:metinf\"><Next>1</Next></Anchor>"
                   "</Meta></Item></Alert>";
        else if (self->msgId == 2)
            body = "<Sync><CmdID>1</CmdID><Target><LocURI>contacts</LocURI></Target></Sync>";
        // A limit for an exchange that doesn't come to an end: refusing to answer makes it stop
        // instead of running forever.
        if (self->msgId > 5000)
            return 0;
        std::vector<std::uint8_t> bytes;
        // A message that can't be encoded or doesn't fit is refused before anything is copied, so
        // the buffer can't be overrun.
        if (!syncml::xmlToWbxml(clientMessage(self->msgId, self->maxMsgSize, body, true), bytes)
            || static_cast<int>(bytes.size()) > *length)
            return 0;
        std::memcpy(buffer, bytes.data(), bytes.size());
        *length = static_cast<int>(bytes.size());
        return 1;
    }
};

std::string vcard(int i)
{
    std::string card = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Person;Number " + std::to_string(i) + "\r\nNOTE:";
    // Pads the note so that every card is exactly 1,000 bytes; the 11 is the length of the line
    // break and END:VCARD added below. Card 7 has 50 bytes before the padding, so it gets 939
    // letters: 50 + 939 + 11 = 1,000. The subtraction is unsigned, so the text before the padding
    // must stay under 990 bytes.
    card.append(1000 - card.size() - 11, 'n');
    return card + "\r\nEND:VCARD";
}

void BM_UpdateToClient(benchmark::State& state)
{
    const int maxMsgSize = static_cast<int>(state.range(0));
    // Sized once and not resized after that, because the list passed to Update is given the
    // addresses of these elements.
    std::vector<CxSmlSD> records(1000);
    for (int i = 0; i < 1000; ++i)
        records[static_cast<std::size_t>(i)].strData = vcard(i).c_str();
    double spent = 0;
    double floor = 0;
    long encodings = 0;
    std::size_t messages = 0;
    for (auto _ : state) {
        // Each pass starts with an empty database folder, so nothing recorded by the exchange
        // before can change what this one sends.
        std::filesystem::remove_all(*compat::suiteRoot() / "db");
        std::filesystem::create_directories(*compat::suiteRoot() / "db");
        BenchClient client;
        client.maxMsgSize = maxMsgSize;
        // The session behind CSyncwarden, configured as Init does, so that
        // this process counts its encodings.
        CSyncServerSession server;
        server.m_strServerURI = "http://server";
        server.m_strClientURI = "IMEI:1";
        server.m_callbacks.pUserData = &client;
        server.m_callbacks.pfnSend = &BenchClient::send;
        server.m_callbacks.pfnReceive = &BenchClient::receive;
        // The server gets the same limit that the client announces in its headers, so both sides
        // agree on the message size being measured.
        server.m_nMaxMsgSize = maxMsgSize;
        server.m_db.m_strFolder = (*compat::suiteRoot() / "db").c_str();
        server.m_db.m_bFolderGiven = true;
        server.m_nCodec = SYNCML_CODEC_WBXML;
        CxSmlSDList adds;
        for (CxSmlSD& record : records)
            adds.AddTail(&record);

        // The counter keeps running, so the difference is taken around Update alone; the floor's
        // own encodings further down stay out of it.
        const long encodingsBefore = syncml::wbxmlEncodings();
        double start = threadSeconds();
        if (!server.Update("contacts", "text/x-vcard", &adds, nullptr, nullptr)) {
            state.SkipWithError("the exchange failed");
            return;
        }
        spent += threadSeconds() - start;
        encodings += syncml::wbxmlEncodings() - encodingsBefore;
        messages += client.sent.size();

        // The floor: each message the server sent, encoded once.
        std::vector<std::string> texts;
        // Decoding back to XML happens before the clock restarts, so the floor holds just the step
        // from XML to WBXML.
        for (const auto& bytes : client.sent) {
            std::string xml;
            syncml::wbxmlToXml(bytes.data(), bytes.size(), xml);
            texts.push_back(std::move(xml));
        }
        start = threadSeconds();
        for (const std::string& xml : texts) {
            std::vector<std::uint8_t> bytes;
            syncml::xmlToWbxml(xml, bytes);
            benchmark::DoNotOptimize(bytes.data());
        }
        floor += threadSeconds() - start;
    }
    // The counters are averages per pass. Comparing encodings with messages shows how many times a
    // message was encoded on the way to being sent.
    const double n = static_cast<double>(state.iterations());
    state.counters["messages"] = static_cast<double>(messages) / n;
    state.counters["encodings"] = static_cast<double>(encodings) / n;
    // The size becomes part of the name, giving update10000 and update10000-floor. main asks for
    // these exact strings, so the two places must change together.
    const std::string name = "update" + std::to_string(maxMsgSize);
    g_summary.add(name, spent / n);
    g_summary.add(name + "-floor", floor / n);
}

void BM_DbxSaveLoad(benchmark::State& state)
{
    const std::string data(2048 - 2, 'd');
    const std::filesystem::path folder = *compat::suiteRoot() / "dbx";
    std::filesystem::create_directories(folder);
    CSyncDataBase db;
    db.m_strFolder = folder.c_str();
    db.m_bFolderGiven = true;
    db.m_strClientURI = "IMEI:1";
    db.m_strServerStore = "contacts";
    for (int i = 0; i < 10000; ++i)
        db.AppendItem(std::to_string(i).c_str(), data.c_str());
    // Encoded once before the loop, so the floor pays for moving the bytes and not for producing
    // them.
    const std::vector<std::uint8_t> bytes = db.EncodeDbx();
    const std::filesystem::path plain = folder / "plain.bin";
    double spent = 0;
    double floor = 0;
    for (auto _ : state) {
        double start = threadSeconds();
        // A second database object, so the items it counts can have come only from the file. It
        // lives to the end of the pass, so freeing its 10,000 items falls in neither time.
        CSyncDataBase loaded;
        loaded.m_strFolder = folder.c_str();
        loaded.m_bFolderGiven = true;
        // The order matters: || runs Save first and goes on to Load only if that worked. Load is
        // given the same client URI and store name that were set on db, so it looks for the store
        // just saved.
        if (!db.Save() || loaded.Load("IMEI:1", "contacts") != syncml::DbxResult::Loaded
            || loaded.GetCount() != 10000) {
            state.SkipWithError("save or load failed");
            return;
        }
        spent += threadSeconds() - start;

        start = threadSeconds();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is opened for reading below.
        std::ofstream(plain, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::ifstream in(plain, std::ios::binary);
        // The iterator pair reads up to the end of the file one character at a time, and that cost
        // is part of the floor.
        const std::vector<char> back{std::istreambuf_iterator<char>(in), {}};
        benchmark::DoNotOptimize(back.data());
        floor += threadSeconds() - start;
    }
    // Each pass counts the store's bytes once, although they are both written and read. The
    // library's own time spans the whole loop, floor included, so compare the ratio from the
    // summary and not this rate.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    g_summary.add("dbx", spent / static_cast<double>(state.iterations()));
    g_summary.add("dbx-floor", floor / static_cast<double>(state.iterations()));
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path root = compat::makeTempFolder(std::filesystem::temp_directory_path(), "syncbench");
    // Has to come before the cases run, since they dereference suiteRoot() for their folders.
    compat::setSuiteRoot(root.c_str());
    const int count = bench::repetitions(5);
    // Each repetition is registered as a benchmark of its own, so that all cases run once before
    // any runs again. A slow spell of the machine is then spread over the cases instead of falling
    // on one.
    for (int r = 0; r < count; ++r) {
        const std::string suffix = "/rep:" + std::to_string(r);
        // The size reaches the case through Arg, as state.range(0), and is also put into the name
        // so that the two can be told apart.
        for (int size : {10000, 100000})
            benchmark::RegisterBenchmark(
                ("BM_UpdateToClient/" + std::to_string(size) + suffix).c_str(), BM_UpdateToClient)
                ->Arg(size)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        benchmark::RegisterBenchmark(("BM_DbxSaveLoad" + suffix).c_str(), BM_DbxSaveLoad)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_summary.printRatio("UpdateToClient, 1,000 adds at MaxMsgSize 10,000 / encoding its messages once", "update10000",
        "update10000-floor");
    g_summary.printRatio("UpdateToClient, 1,000 adds at MaxMsgSize 100,000 / encoding its messages once",
        "update100000", "update100000-floor");
    g_summary.printRatio(
        ".dbx save + load of 10,000 items of 2 KB / the same bytes written and read", "dbx", "dbx-floor");
    // Comes after the last result is printed and takes both cases' folders, db and dbx, with it.
    std::filesystem::remove_all(root);
    return 0;
}
