// Feeds outside bytes to the readers of the editor files (MDF, ANF, XPE,
// XAN) and to the GIF reader behind the animation player: the first byte
// picks the format (0-3) or the animation reader (4 and up), the rest is the
// file. What a reader hands out is decoded as the loaders decode it.
#include "compat/mfc/CMemFile.h"
#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/CxGifReader.h"
#include "compat/win/Messages.h"
#include "compat/win/NamedMutex.h"
#include "datamodel/EditorFiles.h"
#include "sdk/QueueNameCodec.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void readGif(const std::vector<std::uint8_t>& bytes)
{
    CxGifReader reader;
    if (!reader.Open(bytes.data(), bytes.size(), 0xFFFFFF))
        return;
    QImage frame;
    for (int i = 0; i < reader.GetFrameCount() && i < 64; ++i) {
        int delay = 0;
        if (!reader.ReadFrame(i, frame, &delay) || frame.width() != reader.GetWidth())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CPixmill::SetMaxSize(512, 512);
    // The XPE and XAN headers are read through the codec, as the suite's
    // programs read them.
    static compat::NamedMutex encodeGate = compat::NamedMutex::openOrCreate(CodecGateMutexName(CodecGate::Encode));
    static compat::NamedMutex decodeGate = compat::NamedMutex::openOrCreate(CodecGateMutexName(CodecGate::Decode));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1U << 20))
        return 0;
    CMemFile file(data + 1, static_cast<UINT>(size - 1));
    if (data[0] < 4) {
        EditorPicture picture;
        if (ReadEditorPicture(file, CXIMAGE_FORMAT_MDF + data[0], picture)) {
            if (picture.bytes.empty() || picture.bytes.size() > size)
                std::abort();
            CPixmill image(picture.bytes.data(), picture.bytes.size(), picture.format);
            if (image.IsValid() && (image.GetWidth() > 512 || image.GetHeight() > 512))
                std::abort();
        }
        return 0;
    }
    std::vector<std::uint8_t> gif;
    if (ReadEditorAnimation(file, gif)) {
        if (gif.size() > size)
            std::abort();
        readGif(gif);
    }
    readGif(std::vector<std::uint8_t>(data + 1, data + size));
    return 0;
}
