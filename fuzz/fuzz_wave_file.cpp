// WAVE files come from disk, where anything may stand in them: every byte
// sequence must load or be refused, and a loaded one must save and give its
// peaks, without a fault or a read out of bounds.
#include "compat/win/Paths.h"
#include "media/Kantora/CSxWave.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path
        = (compat::tempFolder() / ("wave-fuzz-" + std::to_string(getpid()) + ".wav")).string();
    static const std::string saved = path + ".out";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    CSxWave sound;
    std::uint32_t tag = 0;
    if (!sound.Load(path.c_str(), &tag))
        return 0;
    sound.GetPlayTime();
    std::uint32_t available = 0;
    sound.GetPCMData(0, &available);
    std::vector<unsigned char> buffer(1 << 16);
    for (const auto& [start, end] : {std::pair{0u, 0u}, std::pair{0u, 20u}, std::pair{5u, 9u}}) {
        int length = static_cast<int>(buffer.size());
        ADIV peaks[2];
        sound.GetWaveData(start, end, buffer.data(), &length, &peaks);
    }
    sound.Save(saved.c_str());
    CSxWave copy(sound);
    return 0;
}
