// Archives reach the file manager from the user's folders: every byte
// sequence must open, list, find and extract to a result code, never a fault.
#include "modules/Zipkit/ZipReader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace zipkit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CZipReader reader;
    if (reader.Open(data, size, kZipMemory) != kZipOk)
        return 0;
    ZIP_ITEM_INFO info;
    if (reader.GetItem(-1, &info) != kZipOk || info.index != reader.ItemCount())
        std::abort();
    std::vector<char> buffer(97);
    const int count = std::min(reader.ItemCount(), 64);
    for (int i = 0; i < count; ++i) {
        if (reader.GetItem(i, &info) != kZipOk)
            continue;
        int index = -1;
        if (reader.FindItem(u"META-INF/MANIFEST.MF", true, &index, nullptr) == kZipOk && index < 0)
            std::abort();
        std::size_t total = 0;
        std::uint32_t result = kZipMoreData;
        // Bounded: a bomb of an entry is read only so far.
        while (result == kZipMoreData && total < (1u << 20)) {
            result = reader.Extract(i, buffer.data(), buffer.size(), kZipMemory);
            total += buffer.size();
        }
    }
    reader.Close();
    return 0;
}
