// Moving files through the phone object against the real verdigo-agent, each
// beside its floor in the same run: a large file up and down through the
// engine versus a raw TCP sender and receiver moving the same bytes in the
// same 32 KiB pieces from and to files; 1,000 files of 4 KiB versus one of
// 4 MiB; and listing a folder of 10,000 files. The large size is 1 GiB, or
// VERDIGO_BENCH_MIB mebibytes. Everything lives in a fresh VERDIGO_ROOT.
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "engine/C_AndroidME.h"
#include "engine/PcFileOps.h"
#include "sdk/CxRegSDK.h"

#include "bench/RatioSummary.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPiece = 0x8000;

std::uint64_t largeBytes()
{
    const char* mib = std::getenv("VERDIGO_BENCH_MIB");
    return (mib ? std::strtoull(mib, nullptr, 10) : 1024ull) << 20;
}

void writeFile(const fs::path& file, std::uint64_t size)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::vector<char> piece(1 << 20);
    for (std::size_t i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<char>(i * 131 + i / 977);
    for (std::uint64_t done = 0; done < size;) {
        const auto n = std::min<std::uint64_t>(size - done, piece.size());
        out.write(piece.data(), static_cast<std::streamsize>(n));
        done += n;
    }
}

// The agent and a connected phone object, made once for the whole run.
struct World
{
    fs::path root;
    fs::path storage;
    pid_t agent = -1;
    std::unique_ptr<C_AndroidME> phone;

    World()
    {
        root = std::getenv("VERDIGO_ROOT");
        const fs::path image = root / "image";
        storage = image / "storage";
        fs::create_directories(image);
        const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
        std::vector<std::string> args = {(self / "verdigo-agent").string(), "--image", image.string(), "--sample", "1",
            "--port", "0", "--discovery-port", "-1"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        agent = ::fork();
        if (agent == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(out[1], 1);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        char c;
        while ((text.empty() || text.back() != '\n') && ::read(out[0], &c, 1) == 1)
            text += c;
        ::close(out[0]);
        int port = 0;
        std::sscanf(text.c_str(), "PORT %d", &port);
        CxRegSDK reg(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE");
        reg.WriteProfileStringW(u"Agent", u"AdbPath", u"/bin/true");
        reg.WriteProfileInt(u"Agent", u"LastAddr", 0x7F000001);
        PhoneOptions options;
        options.manager = std::make_shared<CDroidManager>();
        options.agentPort = static_cast<std::uint16_t>(port);
        phone = std::make_unique<C_AndroidME>(options);
        if (phone->Connect(u"USB Port", 192) != 1)
            phone.reset();
    }

    ~World()
    {
        phone.reset();
        if (agent > 0) {
            ::kill(agent, SIGTERM);
            ::waitpid(agent, nullptr, 0);
        }
    }
};

std::unique_ptr<World> g_world;

World& world()
{
    if (!g_world)
        g_world = std::make_unique<World>();
    return *g_world;
}

bool put(C_AndroidME& phone, const fs::path& file, const std::u16string& name, const std::u16string& folder)
{
    ME_FMOBJ source;
    source.objType = kObjFile;
    source.strName = name;
    source.sDataFilePath = PcText(file);
    ME_FMOBJ destination;
    destination.objType = kObjFolder;
    destination.hHandle = folder;
    return phone.PutFileObject(source, destination) == 1;
}

// A connected loopback TCP pair: first the sending end, then the receiving one.
std::pair<int, int> tcpPair()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int sender = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int receiver = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    for (const int fd : {sender, receiver}) {
        int size = static_cast<int>(kPiece);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    return {sender, receiver};
}

// The floor: file -> 32 KiB sends -> 32 KiB receives -> file. The sending
// side is a process of its own, as the agent is: switching between two
// processes costs more than between two threads of one.
void rawCopy(const fs::path& from, const fs::path& to)
{
    const auto [sender, receiver] = tcpPair();
    std::vector<char> sendPiece(kPiece);
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls after a fork of a threaded program.
        ::close(receiver);
        ssize_t got = 0;
        while ((got = ::read(source, sendPiece.data(), sendPiece.size())) > 0)
            for (ssize_t sent = 0; sent < got;) {
                const ssize_t n = ::send(sender, sendPiece.data() + sent, static_cast<std::size_t>(got - sent), 0);
                if (n <= 0)
                    ::_exit(1);
                sent += n;
            }
        ::_exit(got == 0 ? 0 : 1);
    }
    ::close(sender);
    ::close(source);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    std::vector<char> piece(kPiece);
    ssize_t n = 0;
    while ((n = ::recv(receiver, piece.data(), piece.size(), 0)) > 0)
        out.write(piece.data(), n);
    ::close(receiver);
    int status = 0;
    ::waitpid(child, &status, 0);
}

fs::path largeSource()
{
    World& w = world();
    const fs::path file = w.root / "large.bin";
    if (!fs::exists(file) || fs::file_size(file) != largeBytes())
        writeFile(file, largeBytes());
    return file;
}

// Writes back what the case before left dirty, so it is not charged to
// whichever case runs next.
void settle()
{
    ::sync();
}

bench::RatioSummary g_summary;

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_UploadEngine(benchmark::State& state)
{
    World& w = world();
    const fs::path source = largeSource();
    if (!w.phone)
        return state.SkipWithError("no phone");
    // A new file on the phone, as the floor writes a new file: put over an
    // existing file, ext4 pushes the new one to disk at the rename (its guard
    // for files replaced by a rename), which the floor never pays.
    w.phone->DeletePhonePath(u"/Download/large.bin");
    settle();
    double spent = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!put(*w.phone, source, u"large.bin", u"/Download"))
            state.SkipWithError("upload failed");
        spent += seconds(start);
    }
    g_summary.add("up-engine", spent / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largeBytes()));
}

void BM_UploadRawTcp(benchmark::State& state)
{
    World& w = world();
    const fs::path source = largeSource();
    settle();
    double spent = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rawCopy(source, w.root / "raw-up.bin");
        spent += seconds(start);
    }
    g_summary.add("up-raw", spent / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largeBytes()));
    fs::remove(w.root / "raw-up.bin");
}

// Each download's wall time goes to the summary, so the engine and the raw
// receiver of one repetition make one ratio.
void BM_DownloadEngine(benchmark::State& state)
{
    World& w = world();
    if (!w.phone)
        return state.SkipWithError("no phone");
    if (!fs::exists(w.storage / "Download" / "large.bin"))
        fs::copy_file(largeSource(), w.storage / "Download" / "large.bin");
    settle();
    double spent = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ME_FMOBJ file;
        file.objType = kObjFile;
        file.hHandle = u"/Download/large.bin";
        if (!w.phone->GetFileObject(file))
            state.SkipWithError("download failed");
        spent += seconds(start);
        state.PauseTiming();
        fs::remove(PcPath(file.sDataFilePath));
        settle();
        state.ResumeTiming();
    }
    g_summary.add("down-engine", spent / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largeBytes()));
}

void BM_DownloadRawTcp(benchmark::State& state)
{
    World& w = world();
    const fs::path source = largeSource();
    settle();
    double spent = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rawCopy(source, w.root / "raw-down.bin");
        spent += seconds(start);
        state.PauseTiming();
        fs::remove(w.root / "raw-down.bin");
        settle();
        state.ResumeTiming();
    }
    g_summary.add("down-raw", spent / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largeBytes()));
}

void BM_Upload1000SmallFiles(benchmark::State& state)
{
    World& w = world();
    if (!w.phone)
        return state.SkipWithError("no phone");
    const fs::path small = w.root / "small.bin";
    writeFile(small, 4096);
    w.phone->MakePhoneFolder(u"/Download/small");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            if (!put(*w.phone, small, u"s" + compat::utf8ToUtf16(std::to_string(i)), u"/Download/small"))
                state.SkipWithError("upload failed");
    g_summary.add("small",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
            / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 1000 * 4096));
}

void BM_UploadOne4MiBFile(benchmark::State& state)
{
    World& w = world();
    if (!w.phone)
        return state.SkipWithError("no phone");
    const fs::path file = w.root / "four.bin";
    writeFile(file, 4u << 20);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!put(*w.phone, file, u"four.bin", u"/Download"))
            state.SkipWithError("upload failed");
    g_summary.add("large",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
            / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (4 << 20)));
}

void BM_List10000Files(benchmark::State& state)
{
    World& w = world();
    if (!w.phone)
        return state.SkipWithError("no phone");
    const fs::path folder = w.storage / "Many";
    if (!fs::exists(folder)) {
        fs::create_directories(folder);
        for (int i = 0; i < 10000; ++i)
            std::ofstream(folder / ("IMG_" + std::to_string(100000 + i) + ".jpg")) << i;
    }
    for (auto _ : state) {
        ME_FMOBJ listed;
        listed.objType = kObjFolder;
        listed.hHandle = u"/Many";
        if (!w.phone->GetFileObject(listed) || listed.files.size() != 10000)
            state.SkipWithError("listing failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 10000));
}

BENCHMARK(BM_List10000Files)->Unit(benchmark::kMillisecond)->UseRealTime();

// Registers count single runs of each of a pair, back to back in every
// repetition: the engine's leading in even repetitions, following in odd ones.
void registerInTurn(const std::string& engineName, void (*engine)(benchmark::State&), const std::string& rawName,
    void (*raw)(benchmark::State&), int count)
{
    for (int r = 0; r < count; ++r) {
        const std::string suffix = "/rep:" + std::to_string(r);
        const auto add = [&](const std::string& name, void (*run)(benchmark::State&)) {
            benchmark::RegisterBenchmark((name + suffix).c_str(), run)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1);
        };
        if (r % 2 == 0) {
            add(engineName, engine);
            add(rawName, raw);
        } else {
            add(rawName, raw);
            add(engineName, engine);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Never the user's own registry, folders or kernel-object names.
    std::string root = (fs::temp_directory_path() / "verdigo-bench-XXXXXX").string();
    if (!::mkdtemp(root.data()))
        return 1;
    compat::setSuiteRoot(root.c_str());
    const int count = bench::repetitions(5);
    // Uploads, then downloads, engine and raw TCP back to back in every
    // repetition, the engine first in even repetitions and second in odd ones.
    registerInTurn("BM_UploadEngine", BM_UploadEngine, "BM_UploadRawTcp", BM_UploadRawTcp, count);
    registerInTurn("BM_DownloadEngine", BM_DownloadEngine, "BM_DownloadRawTcp", BM_DownloadRawTcp, count);
    for (int r = 0; r < count; ++r) {
        const std::string suffix = "/rep:" + std::to_string(r);
        benchmark::RegisterBenchmark(("BM_UploadOne4MiBFile" + suffix).c_str(), BM_UploadOne4MiBFile)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark(("BM_Upload1000SmallFiles" + suffix).c_str(), BM_Upload1000SmallFiles)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_summary.printRatio(
        "upload throughput through the engine / raw TCP (goal: median at least 0.9)", "up-raw", "up-engine");
    g_summary.printRatio(
        "download throughput through the engine / raw TCP (goal: median at least 0.9)", "down-raw", "down-engine");
    g_summary.printRatio("1,000 files of 4 KiB / one file of 4 MiB", "small", "large");
    g_world.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
