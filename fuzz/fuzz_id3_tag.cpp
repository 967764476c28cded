// Songs come from anywhere: the whole tag of any byte sequence, as an MP3
// file, must read to a result without a fault, with its picture within its
// bound.
#include "media/Kantora/Id3Tag.h"

#include "compat/win/Paths.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path song = [] {
        const auto folder = compat::dataFolder() / "fuzz-id3-tag";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        return folder / "song.mp3";
    }();
    std::ofstream(song, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    ID3Data tag;
    CID3 id3;
    if (id3.GetTag(song.c_str(), tag) && tag.picture.size() > kantora::kMaxPictureBytes)
        std::abort();
    return 0;
}
