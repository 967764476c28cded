// Loads arbitrary bytes as a phone-book mapping file, once in the current
// form and once in the older form that is converted on load: neither may read
// outside the file, every whole record is kept, and a save writes back the
// same bytes the file held in whole records.
#include "sync/Bookmesh/core/CPbMappingTable.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

void put(const fs::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

std::vector<std::uint8_t> get(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fs::path folder = [] {
        fs::path made = fs::temp_directory_path() / ("fuzz_pb_mapping_" + std::to_string(::getpid()));
        fs::create_directories(made);
        return made;
    }();
    const fs::path path = folder / "V95OL-M-1-0000.pb";
    const fs::path old = CPbMappingTable::OldPath(path);

    fs::remove(old);
    put(path, data, size);
    CPbMappingTable table;
    if (!table.Load(path) || table.Count() != size / PB_LINK_RECORD::kSize)
        std::abort();
    for (const PB_LINK_RECORD& record : table.Records())
        if (record.EntryId().size() > PB_LINK_RECORD::kIdChars)
            std::abort();
    if (!table.Save(path))
        std::abort();
    std::vector<std::uint8_t> back = get(path);
    std::vector<std::uint8_t> whole(data, data + table.Count() * PB_LINK_RECORD::kSize);
    // The version word is written as the current one.
    for (std::size_t at = 0; at < whole.size(); at += PB_LINK_RECORD::kSize) {
        whole[at] = 0;
        whole[at + 1] = 0;
        whole[at + 2] = 2;
        whole[at + 3] = 0;
    }
    if (back != whole)
        std::abort();

    fs::remove(path);
    put(old, data, size);
    CPbMappingTable converted;
    if (!converted.Load(path) || converted.Count() != size / PB_LINK_RECORD::kOldSize)
        std::abort();
    for (const PB_LINK_RECORD& record : converted.Records())
        if (record.EntryId().size() >= PB_LINK_RECORD::kOldIdChars)
            std::abort();
    return 0;
}
