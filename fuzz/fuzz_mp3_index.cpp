// Frame index files lie beside MP3 files on disk, where anything may stand in
// them: every byte sequence must be read, checked and used for seeks without a
// fault or a read out of bounds.
#include "compat/win/Paths.h"
#include "media/Kantora/Mp3IndexFile.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A small stream of MPEG-1 Layer III frames (128 kbit/s, 44100 Hz, 417 bytes).
void writeSource(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    for (int frame = 0; frame < 80; ++frame) {
        const std::uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x40};
        bytes.insert(bytes.end(), header, header + 4);
        bytes.insert(bytes.end(), 413, static_cast<std::uint8_t>(frame));
    }
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path folder = compat::tempFolder() / ("tps-fuzz-" + std::to_string(getpid()));
    static const std::string source = (folder / "song.mp3").string();
    static const std::string indexPath = (folder / "song.tps").string();
    static bool made = false;
    if (!made) {
        std::filesystem::create_directories(folder);
        writeSource(source);
        made = true;
    }
    if (FILE* file = std::fopen(indexPath.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    kantora::FilePtr index(std::fopen(indexPath.c_str(), "rb"));
    kantora::FilePtr file(std::fopen(source.c_str(), "rb"));
    if (!index || !file)
        return 0;
    kantora::readIndexEnd(index.get());
    kantora::indexFitsSource(index.get(), file.get());
    for (std::uint32_t second : {0u, 1u, 2u, 100u, 0x1FFFFFFFu, 0xFFFFFFFFu})
        kantora::lookupSecond(index.get(), second);
    for (const kantora::SMP3Time target :
        {kantora::SMP3Time{0, 0}, kantora::SMP3Time{0, 500000}, kantora::SMP3Time{1, 250000}}) {
        kantora::seekTime(file.get(), index.get(), target, 0);
        kantora::seekTime(file.get(), index.get(), target, 417);
    }
    index.reset();
    kantora::validateTimes(source, "0.500-1.250", {0, 500000}, {1, 250000});
    return 0;
}
