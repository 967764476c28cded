// Video files come from the phone and from disk, where anything may stand in
// them: opening one and grabbing a frame must answer a frame or a failure
// code within its bound, never fault, read out of bounds or open another file.
#include "compat/win/Paths.h"
#include "media/Framelens/FrameGrab.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path
        = (compat::tempFolder() / ("video-fuzz-" + std::to_string(getpid()) + ".vid")).string();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    framelens::VideoReader reader;
    if (reader.open(path) != framelens::kOk)
        return 0;
    framelens::Frame frame;
    for (int second : {0, 1, 3}) {
        if (reader.grab(second, frame) == framelens::kOk
            && frame.pixels.size() != static_cast<std::size_t>(frame.width) * frame.height * 4)
            __builtin_trap();
    }
    return 0;
}
