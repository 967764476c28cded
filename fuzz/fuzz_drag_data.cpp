// A drop's data comes from whatever program started the drag: every byte
// sequence must decode to nothing or to names of one path component each,
// which encode and decode again to the same drag.
#include "modules/Dossola/DragData.h"
#include "modules/Dossola/handset/FileTypes.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto drag = dossola::DecodePhoneFiles(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!drag)
        return 0;
    if (drag->names.empty())
        std::abort();
    for (const auto& name : drag->names) {
        if (!dossola::IsOneComponent(name))
            std::abort();
    }
    const auto again = dossola::DecodePhoneFiles(dossola::EncodePhoneFiles(*drag));
    if (!again || *again != *drag)
        std::abort();
    return 0;
}
