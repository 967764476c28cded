// Packs and unpacks the music module's largest record: one audio folder of
// 10,000 songs (13 song members and 12 media members each), at several sizes
// to show how the cost grows. Reported per song as well as per folder.
#include "datamodel/CAudioFile.h"
#include "datamodel/CAudioFolder.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

CxString text(const std::string& s)
{
    return CxString(s.c_str());
}

std::unique_ptr<CAudioFolder> makeFolder(int songs)
{
    auto folder = std::make_unique<CAudioFolder>(CAudioFolder::ST_ALL_SONGS, 3);
    folder->m_szName = u"All songs";
    folder->m_szHandsetName = u"All songs";
    for (int i = 0; i < songs; ++i) {
        const std::string n = std::to_string(i);
        auto* song = new CAudioFile(7);
        song->SetHandle(text("content://media/external/audio/media/" + n), 0);
        song->m_szName = text("Track " + n + ".mp3");
        song->m_szHandsetName = song->m_szName;
        song->m_szUid = text("uid-" + n);
        song->m_nSize = 3000000 + i;
        song->m_tCreatedTime = 1700000000 + i;
        song->m_tModifyTime = 1700000000 + i;
        song->m_sTitle = text("Track number " + n);
        song->m_sAlbumName = text("Album " + std::to_string(i / 12));
        song->m_sArtistName = text("Artist " + std::to_string(i / 40));
        song->m_sGenre = u"Rock";
        song->m_sComposer = u"Composer";
        song->m_sProvider = u"";
        song->m_nProduceYear = 1970 + i % 50;
        song->m_tDuration = 180 + i % 120;
        song->m_sDeviceDataPath = text("/storage/emulated/0/Music/Track " + n + ".mp3");
        song->m_sSongRefId = text(n);
        song->m_sAlbumRefId = text(std::to_string(i / 12));
        folder->AddEntry(song);
    }
    return folder;
}

void perSong(benchmark::State& state, int songs, const CPackageBlk& package)
{
    state.counters["song"]
        = benchmark::Counter(songs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["MB"] = static_cast<double>(package.GetPackageSize()) / 1e6;
}

void BM_PackAudioFolder(benchmark::State& state)
{
    const int songs = static_cast<int>(state.range(0));
    const auto folder = makeFolder(songs);
    for (auto _ : state) {
        CPackageBlk package(1);
        folder->PackData(u"CAudioCmdBlk::m_folder", package, false);
        benchmark::DoNotOptimize(package.GetPackagePtr());
    }
    CPackageBlk package(1);
    folder->PackData(u"CAudioCmdBlk::m_folder", package, false);
    perSong(state, songs, package);
}

void BM_UnpackAudioFolder(benchmark::State& state)
{
    const int songs = static_cast<int>(state.range(0));
    CPackageBlk package(1);
    makeFolder(songs)->PackData(u"CAudioCmdBlk::m_folder", package, false);
    for (auto _ : state) {
        CUnpackageBlk reader(const_cast<unsigned char*>(package.GetPackagePtr()), package.GetPackageSize());
        auto folder = std::make_unique<CAudioFolder>(CAudioFolder::ST_FOLDER, 0);
        folder->UnpackData(u"CAudioCmdBlk::m_folder", reader, false);
        if (folder->GetCount(CMediaDir::kFileList) != songs)
            state.SkipWithError("songs lost");
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    perSong(state, songs, package);
}

BENCHMARK(BM_PackAudioFolder)->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackAudioFolder)->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
