// Song tags come from anywhere: any byte sequence must give a picture within
// its bound or none, without a fault or an allocation past the bound.
#include "media/Kantora/Id3Tag.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kantora::AttachedPicture picture;
    if (kantora::readAttachedPicture(data, size, picture) && picture.bytes.size() > kantora::kMaxPictureBytes)
        __builtin_trap();
    return 0;
}
