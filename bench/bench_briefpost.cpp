// The message service library at speed: decoding 1,000 stored PDUs among
// which 300 are the parts of 100 long messages (floor: turning their hex text
// into bytes alone); reading 300 stored PDUs from a modem on a
// pseudo-terminal (floor: the same listing bytes through the same terminal
// without the executor); and the delay of a new-message indication while
// idle. Ends with min/median/max of the ratios over the repetitions
// (VERDIGO_BENCH_REPETITIONS, default 5).
#include "bench/RatioSummary.h"
#include "gsm/Executor.h"
#include "gsm/PduDecoder.h"
#include "gsm/PduEncoder.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace Briefpost;

namespace {

// Every benchmark adds its per-repetition averages here under a text key, and main pairs the keys
// once all runs are done. The keys used in add and in the print calls must stay identical.
bench::RatioSummary g_summary;

// Counts CPU time of the calling thread alone, so time spent blocked in poll or used by the
// modem's thread is left out.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The steady clock does not jump when the system time is set. Both ends of the indication delay
// are stamped with it, so they can be subtracted.
double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The string is built with the buffer's explicit size and so does not depend on a terminating
// zero.
std::string hexOf(const CBuffer& bytes)
{
    CBuffer text(0);
    ConvertBin2HexAsc(bytes, &text);
    return std::string(static_cast<const char*>(text), text.GetSize());
}

// 700 single messages and 100 three-part ones, parts spread among them.
std::vector<std::string> storedPdus()
{
    std::vector<std::string> singles;
    std::vector<std::string> parts;
    for (int i = 0; i < 700; ++i) {
        CSmMessage message;
        message.SetContent(("Message number " + std::to_string(i) + " with a little text in it").c_str());
        message.SetRecipient("+4915112345");
        CSmPduEncoder encoder(&message);
        CxTypedPtrList<CSmPDU*> pdus;
        encoder.Convert(&pdus);
        // Taking the head is enough here: the longest text, with i = 699, has 43 characters and
        // fits one message.
        singles.push_back(hexOf(pdus.GetHead()->GetPDU()));
    }
    for (int i = 0; i < 100; ++i) {
        CSmMessage message;
        // One or two digits plus 400 letters make 401 or 402 characters. At 153 seven-bit
        // characters per linked part, two parts hold 306 and three hold 459, hence three parts.
        message.SetContent((std::to_string(i) + std::string(400, 'x')).c_str());
        message.SetRecipient(("+49151" + std::to_string(1000 + i)).c_str());
        CSmPduEncoder encoder(&message);
        CxTypedPtrList<CSmPDU*> pdus;
        encoder.Convert(&pdus);
        for (int p = 0; p < pdus.GetCount(); ++p) {
            parts.push_back(hexOf(pdus.GetItem(p)->GetPDU()));
        }
    }
    std::vector<std::string> all;
    std::size_t s = 0;
    std::size_t p = 0;
    // Each round takes two singles and one part, so neighbouring parts of a long message stand
    // three places apart. The 300 parts are used up after 300 rounds along with 600 singles; the
    // last 100 singles follow in 50 rounds. Both bounds are checked because the two lists run out
    // at different times.
    while (s < singles.size() || p < parts.size()) {
        for (int k = 0; k < 2 && s < singles.size(); ++k) {
            all.push_back(singles[s++]);
        }
        if (p < parts.size()) {
            all.push_back(parts[p++]);
        }
    }
    return all;
}

// Built on the first call and then shared by all benchmarks and the modem's thread, which read it
// without changing it. main makes that first call so that encoding falls outside the timings.
const std::vector<std::string>& pdus()
{
    static const std::vector<std::string> all = storedPdus();
    return all;
}

void BM_DecodeStored(benchmark::State& state)
{
    double spent = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        CSmPduDecoder decoder;
        for (const std::string& hex : pdus()) {
            CBuffer text(0);
            text = hex.c_str();
            CSmPDU pdu;
            ConvertHexAsc2Bin(text, &pdu.GetPDU());
            // pdu is destroyed at the end of this pass, so AddSource has to be finished with the
            // object itself when it returns.
            decoder.AddSource(&pdu);
        }
        int messages = 0;
        CSmMessage message;
        // Drains the decoder, reusing one message object. With every three-part message joined,
        // the count comes to 700 + 100 = 800.
        while (decoder.IsConvertible()) {
            decoder.Convert(&message);
            ++messages;
        }
        benchmark::DoNotOptimize(messages);
        // The clock is read while decoder and message still exist, so tearing them down is not
        // part of the figure.
        spent += threadSeconds() - start;
    }
    g_summary.add("decode", spent / static_cast<double>(state.iterations()));
}

// Repeats the conversion steps of BM_DecodeStored without a decoder. A change to those steps there
// has to be made here too, or the ratio no longer isolates the decoding.
void BM_HexOnly(benchmark::State& state)
{
    double spent = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        for (const std::string& hex : pdus()) {
            CBuffer text(0);
            text = hex.c_str();
            CSmPDU pdu;
            ConvertHexAsc2Bin(text, &pdu.GetPDU());
            benchmark::DoNotOptimize(pdu.GetPDU().GetData());
        }
        spent += threadSeconds() - start;
    }
    g_summary.add("hex", spent / static_cast<double>(state.iterations()));
}

// A modem that answers every command with OK, a listing with 300 PDUs, and
// sends a new-message indication when told to.
class BenchModem
{
public:
    BenchModem()
    {
        termios raw{};
        // Raw mode matters in both directions: with echo on, the modem would read its own replies
        // back as commands, and with line processing on, carriage returns could be rewritten on
        // the way.
        cfmakeraw(&raw);
        char name[128] = {};
        openpty(&m_master, &m_slave, name, &raw, nullptr);
        m_path = name;
        for (int i = 0; i < 300; ++i) {
            const std::string& hex = pdus()[static_cast<std::size_t>(i)];
            // The length field counts bytes rather than hex digits and leaves out the
            // service-centre part, taken here as one byte. 60 hex digits are 30 bytes and give a
            // length of 29. The listing's indexes start at 1.
            m_listing
                += "\r\n+CMGL: " + std::to_string(i + 1) + ",1,," + std::to_string(hex.size() / 2 - 1) + "\r\n" + hex;
        }
        m_listing += "\r\n\r\nOK\r\n";
        // Started last, because run() uses the descriptor and the listing without a lock; both
        // must be complete before the thread exists.
        m_thread = std::thread([this] { run(); });
    }
    // An idle run() notices the flag within its 10 ms poll. The join has to come before the
    // closes, or the thread could still be using a closed descriptor.
    ~BenchModem()
    {
        m_stop = true;
        m_thread.join();
        close(m_master);
        close(m_slave);
    }
    const std::string& path() const { return m_path; }
    const std::string& listing() const { return m_listing; }
    void indicate()
    {
        const std::string line = "\r\n+CMTI: \"SM\",1\r\n";
        // Stamped before the write, so the measured delay includes sending the line. The write
        // happens on the caller's thread, not in run().
        m_sent = wallSeconds();
        [[maybe_unused]] auto n = write(m_master, line.data(), line.size());
    }
    double sentAt() const { return m_sent; }

private:
    // A write to the terminal may take only part of a long text, so sending resumes at the offset
    // reached. When nothing is accepted it waits 100 microseconds and tries again.
    void say(const std::string& text)
    {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(m_master, text.data() + done, text.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else {
                usleep(100);
            }
        }
    }
    void run()
    {
        // Holds unfinished input between reads, since a read can end in the middle of a command or
        // bring several. "AT+CM" followed by "GL=4\r" still yields one command.
        std::string pending;
        while (!m_stop) {
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) {
                continue;
            }
            char buffer[1024];
            const ssize_t n = read(m_master, buffer, sizeof buffer);
            if (n <= 0) {
                continue;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            // Cuts off one command per carriage return and drops the return itself; whatever
            // follows the last one stays in pending.
            for (std::size_t end = pending.find('\r'); end != std::string::npos; end = pending.find('\r')) {
                const std::string command = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (command == "AT+CMGL=4") {
                    say(m_listing);
                } else if (command == "AT+CPMS=?") {
                    say("\r\n+CPMS: (\"SM\"),(\"SM\"),(\"SM\")\r\n\r\nOK\r\n");
                } else if (command == "AT+CPMS?") {
                    // Reports 300 of 300 places used in each of the three storages, matching the
                    // 300 entries of the listing.
                    say("\r\n+CPMS: \"SM\",300,300,\"SM\",300,300,\"SM\",300,300\r\n\r\nOK\r\n");
                } else if (command.rfind("AT+CMGR=", 0) == 0) {
                    // The first PDU is returned whatever index was asked for, which is why the
                    // command is matched by its prefix.
                    say("\r\n+CMGR: 0,,20\r\n" + pdus()[0] + "\r\n\r\nOK\r\n");
                } else if (command == "FLOOR") {
                    // Not a modem command: BM_ListingBytesOnly sends it to get exactly the bytes
                    // that AT+CMGL=4 would return.
                    say(m_listing);
                } else {
                    say("\r\nOK\r\n");
                }
            }
        }
    }

    int m_master = -1;
    // Kept open for the modem's whole life. Without an open slave end, reads on the master fail
    // and poll reports a hang-up at once, so run() would spin.
    int m_slave = -1;
    std::string m_path;
    std::string m_listing;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_sent{0};
    std::thread m_thread;
};

void BM_ReadAllFromModem(benchmark::State& state)
{
    BenchModem modem;
    // Declared after the modem and therefore destroyed before it, while the terminal is still
    // being served.
    CSmExecutor executor;
    if (executor.Open(ChannelSerial, modem.path().c_str(), 0) != 0) {
        state.SkipWithError("the modem did not open");
        return;
    }
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double w = wallSeconds();
        // Covers this thread alone; the modem's work of producing the listing shows up in the wall
        // time but not here.
        const double c = threadSeconds();
        CxTypedPtrList<CSmPDU*> list;
        executor.SmsReadAll(&list);
        benchmark::DoNotOptimize(list.GetCount());
        wall += wallSeconds() - w;
        cpu += threadSeconds() - c;
    }
    g_summary.add("readall wall", wall / static_cast<double>(state.iterations()));
    g_summary.add("readall cpu", cpu / static_cast<double>(state.iterations()));
}

// The same listing through the same terminal, read with plain reads.
void BM_ListingBytesOnly(benchmark::State& state)
{
    BenchModem modem;
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the process.
    const int fd = open(modem.path().c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double w = wallSeconds();
        const double c = threadSeconds();
        [[maybe_unused]] auto n = write(fd, "FLOOR\r", 6);
        std::size_t got = 0;
        char buffer[8192];
        // Stops by byte count and looks for no final OK. Two seconds of silence or a failed read
        // also ends the pass.
        while (got < modem.listing().size()) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) {
                break;
            }
            const ssize_t r = read(fd, buffer, sizeof buffer);
            if (r <= 0) {
                break;
            }
            got += static_cast<std::size_t>(r);
        }
        wall += wallSeconds() - w;
        cpu += threadSeconds() - c;
    }
    close(fd);
    g_summary.add("bytes wall", wall / static_cast<double>(state.iterations()));
    g_summary.add("bytes cpu", cpu / static_cast<double>(state.iterations()));
}

// Zero means that no message has been reported since the last reset; otherwise it holds the time
// of the callback.
std::atomic<double> g_called{0};

// Calls without a PDU are ignored. The pointer is only tested and is left unchanged.
void onMessage(CSmExecutor&, void*& pdu, void*)
{
    if (pdu) {
        g_called = wallSeconds();
    }
}

void BM_IndicationDelay(benchmark::State& state)
{
    BenchModem modem;
    CSmExecutor executor;
    if (executor.Open(ChannelSerial, modem.path().c_str(), 0) != 0
        || executor.SmsEnableAutoReceiving(false, onMessage, nullptr) != 0) {
        state.SkipWithError("the modem did not open");
        return;
    }
    double delay = 0;
    for (auto _ : state) {
        // The reset must come before indicate(). Done afterwards, it could wipe out the stamp of a
        // callback that had already run.
        g_called = 0;
        modem.indicate();
        // The owner's poll, every 5 ms as an application would call it.
        for (int i = 0; i < 2000 && g_called == 0; ++i) {
            executor.CheckEvents();
            // The callback takes its own time stamp, so a sleep after it adds nothing to the
            // delay. 2000 passes of 5 ms limit the wait to roughly ten seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        delay += g_called - modem.sentAt();
    }
    // Average delay per indication, turned from seconds into milliseconds.
    g_summary.add("indication", delay / static_cast<double>(state.iterations()) * 1000);
}

} // namespace

int main(int argc, char** argv)
{
    const int count = bench::repetitions(5);
    pdus();
    for (int r = 0; r < count; ++r) {
        // Each repetition is registered as a benchmark of its own, so the kinds alternate and a
        // slow spell of the machine is less likely to hit just one side of a ratio.
        const std::string suffix = "/rep:" + std::to_string(r);
        // The fixed iteration counts also keep the summary right: without them the library calls a
        // function several times to find a count, and each trial call would add another value.
        benchmark::RegisterBenchmark(("BM_HexOnly" + suffix).c_str(), BM_HexOnly)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
        benchmark::RegisterBenchmark(("BM_DecodeStored" + suffix).c_str(), BM_DecodeStored)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark(("BM_ListingBytesOnly" + suffix).c_str(), BM_ListingBytesOnly)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark(("BM_ReadAllFromModem" + suffix).c_str(), BM_ReadAllFromModem)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("BM_IndicationDelay" + suffix).c_str(), BM_IndicationDelay)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_summary.printRatio("decoding 1,000 PDUs / their hex conversion (thread CPU)", "decode", "hex");
    g_summary.printRatio(
        "reading 300 PDUs (wall) / the listing bytes through the terminal", "readall wall", "bytes wall");
    g_summary.printRatio("reading 300 PDUs (CPU) / the listing bytes through the terminal", "readall cpu", "bytes cpu");
    g_summary.printValues("delay of a new-message indication while idle", "indication", "ms");
    return 0;
}
