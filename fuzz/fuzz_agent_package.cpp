// Arbitrary bytes as an application package: the zip reader looks for the
// manifest and the icon, and the manifest found is parsed.
#include "agent/ZipArchive.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto manifest = agent::readZipEntry(bytes, "AndroidManifest.xml", 1u << 16))
        agent::readManifest(std::string_view(reinterpret_cast<const char*>(manifest->data()), manifest->size()));
    agent::readZipEntry(bytes, "res/icon.png", 1u << 16);
    return 0;
}
