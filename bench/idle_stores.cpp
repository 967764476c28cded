// Fills the stores the modules read at start, under VERDIGO_ROOT only: the
// message store with MESSAGES messages and the music library with SONGS
// songs (25 to an album). For bench/suite_idle. With --load, reads both
// back as the modules do at start instead and prints the heap they hold
// against the stores' sizes (for bench/host_memory and heap profilers): the
// message store's reader alone, then the messages module's start (the list
// named from the contacts store and grouped into dialogues).
//   bench_idle_stores MESSAGES SONGS
//   bench_idle_stores --load
#include "compat/commonry/AppDB.h"
#include "compat/win/Paths.h"
#include "modules/Postwise/CPostwiseDoc.h"
#include "modules/Postwise/store/MessageStore.h"
#include "modules/Tunewick/store/MusicDB.h"

#include "bench/SampleMessages.h"
#include "bench/SampleMusic.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

double heapMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1048576.0;
}

// The process's peak resident size (VmHWM).
double peakMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

double fileMiB(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? 0.0 : static_cast<double>(size) / 1048576.0;
}

int load(const std::filesystem::path& data)
{
    const double start = heapMiB();
    const double startPeak = peakMiB();
    postwise::MessageList list;
    postwise::MessageStoreFile store(data / "Message");
    if (store.Load(list).kind != postwise::MessageStoreFile::LoadKind::Loaded) {
        std::fprintf(stderr, "bench_idle_stores: no message store under %s\n", data.c_str());
        return 1;
    }
    const double messages = heapMiB();
    const std::size_t count = list.size();
    list.clear();
    const double moduleStart = heapMiB();
    double module = 0;
    std::size_t dialogues = 0;
    {
        CPostwiseDoc doc;
        doc.LoadSortMode();
        doc.ReloadAll();
        module = heapMiB() - moduleStart;
        dialogues = doc.m_dialogues.size();
    }
    const double songsStart = heapMiB();
    AppDB db;
    db.Init((data / "appdb22").u16string().c_str());
    tunewick::CMusicDB music;
    music.SetStore(&db);
    music.Init(data / "music");
    const double songs = heapMiB();
    std::printf("%zu messages: heap %.1f MiB, store %.1f MiB\n", count, messages - start, fileMiB(store.storePath()));
    std::printf("the messages module's start: heap %.1f MiB (%zu dialogues)\n", module, dialogues);
    std::printf("%d songs: heap %.1f MiB, library %.1f MiB\n", music.GetTrackCount(), songs - songsStart,
        fileMiB(data / "appdb22" / "music.db"));
    std::printf("peak resident size grew by %.1f MiB\n", peakMiB() - startPeak);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--load" && std::getenv("VERDIGO_ROOT"))
        return load(compat::dataFolder());
    if (argc != 3 || !std::getenv("VERDIGO_ROOT")) {
        std::fprintf(stderr, "usage: VERDIGO_ROOT=DIR bench_idle_stores MESSAGES SONGS\n");
        return 2;
    }
    const int messages = std::atoi(argv[1]);
    const int songs = std::atoi(argv[2]);
    const std::filesystem::path data = compat::dataFolder();

    postwise::MessageList list;
    for (const CSmContext& m : bench::phoneMessages(messages))
        list.push_back(postwise::MessageEntry::FromMessage(m, u"IMEI"));
    std::string why;
    if (!postwise::MessageStoreFile(data / "Message").Save(list, &why)) {
        std::fprintf(stderr, "bench_idle_stores: the message store was not saved: %s\n", why.c_str());
        return 1;
    }

    AppDB db;
    bench::fillMusicStore(db, data / "appdb22", songs, std::max(1, songs / 25));
    // The library loads its store at start only when its media folder is there.
    tunewick::CMusicDB music;
    music.SetStore(&db);
    music.Init(data / "music");
    if (music.GetTrackCount() != songs) {
        std::fprintf(stderr, "bench_idle_stores: the library holds %d songs, not %d\n", music.GetTrackCount(), songs);
        return 1;
    }
    std::printf("stores: %d messages, %d songs\n", messages, songs);
    return 0;
}
