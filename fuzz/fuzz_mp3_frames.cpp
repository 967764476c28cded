// MP3 files come from anywhere: every byte sequence must measure, index and
// seek without a fault, a hang or a read out of bounds.
#include "compat/win/Paths.h"
#include "media/Kantora/Mp3FrameReader.h"
#include "media/Kantora/Mp3IndexFile.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

// The input is measured from memory first, then written to a per-process folder for the readers
// that work on files. The index is built to its end before it is opened, and seeks run only if
// both files open.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kantora::Mp3AudioInfo info;
    kantora::readMp3AudioInfo(data, size, info);

    static const std::filesystem::path folder = compat::tempFolder() / ("mp3-fuzz-" + std::to_string(getpid()));
    static const std::string source = (folder / "song.mp3").string();
    std::filesystem::create_directories(folder);
    // Inputs share the folder, so the index of the previous song must go before the new one is
    // written.
    std::filesystem::remove(folder / "song.tps");
    if (FILE* file = std::fopen(source.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    kantora::readMp3AudioInfo(source.c_str(), info);
    if (auto builder = kantora::Mp3IndexBuilder::open(source)) {
        while (!builder->step()) { }
    }
    kantora::FilePtr index = kantora::openIndex(source);
    kantora::FilePtr file(std::fopen(source.c_str(), "rb"));
    if (index && file) {
        // The targets are 0, 0.3 and 1.5 seconds.
        for (const kantora::SMP3Time target :
            {kantora::SMP3Time{0, 0}, kantora::SMP3Time{0, 300000}, kantora::SMP3Time{1, 500000}})
            kantora::seekTime(file.get(), index.get(), target, 0);
    }
    return 0;
}
