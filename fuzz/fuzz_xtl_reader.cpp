// Feeds outside bytes to the XTL timeline reader: it answers or refuses,
// never crashes, and what it accepts stays within its bounds.
#include "media/Plexum/Xtl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Plexum::detail::XtlDocument document;
    if (!Plexum::detail::parseXtl(reinterpret_cast<const char*>(data), size, document))
        return 0;
    std::size_t nodes = 0;
    for (const auto& group : document.groups) {
        for (const auto& track : group.tracks)
            nodes += 1 + track.clips.size() + track.transitions.size();
        if (group.width < 1 || group.height < 1)
            std::abort();
    }
    if (nodes > 20000)
        std::abort();
    return 0;
}
