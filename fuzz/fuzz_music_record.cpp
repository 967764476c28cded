// A music record's data is hex text of a named-field package, kept in the
// application record store that any damage may reach: the package bytes of
// every input, as hex, must load without a fault or an allocation past the
// fuzzer's bound, and a loaded track must store and load again.
#include "modules/Tunewick/store/MusicTrack.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 15];
    }
    tunewick::CMusicTrack track;
    if (!track.LoadFromData(text))
        return 0;
    tunewick::CMusicTrack again;
    if (!again.LoadFromData(track.PackageText()) || again.Key() != track.Key() || again.pTitle != track.pTitle)
        std::abort();
    return 0;
}
