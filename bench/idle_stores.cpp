// Fills the stores the modules read at start, under VERDIGO_ROOT only: the
// message store with MESSAGES messages and the music library with SONGS
// songs (25 to an album). For bench/suite_idle.
//   bench_idle_stores MESSAGES SONGS
#include "compat/commonry/AppDB.h"
#include "compat/win/Paths.h"
#include "modules/Postwise/store/MessageStore.h"
#include "modules/Tunewick/store/MusicDB.h"

#include "bench/SampleMessages.h"
#include "bench/SampleMusic.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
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
