// Parses arbitrary bytes as a bookmarks section in both byte orders (the
// phone's bookmark file and a backup file's section), writes what was kept
// and checks that the written section parses to the same records.
#include "backup/format/BackupFormat.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const safekeep::ByteSpan bytes(data, size);
    for (bool big : {true, false}) {
        const auto records = safekeep::parseBookmarkSection(bytes, big);
        if (!records)
            continue;
        for (bool out : {true, false}) {
            const safekeep::Bytes section = safekeep::bookmarkSection(*records, out);
            const auto again = safekeep::parseBookmarkSection(section, out);
            if (!again || *again != *records)
                std::abort();
        }
    }
    return 0;
}
