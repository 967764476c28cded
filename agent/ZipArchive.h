// The little of the zip format the agent needs: reading one entry (stored or
// deflated, its CRC checked) of an application package through minizip, and
// writing a package of stored entries for the sample phone. Pure functions;
// any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace agent {

using ZipEntries = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// The entry's bytes, or none when the file is no zip, lacks the entry, or
// the entry is damaged or larger than maxSize.
std::optional<std::vector<std::uint8_t>> readZipEntry(
    const std::filesystem::path& zip, std::string_view name, std::size_t maxSize = 16u << 20);
// The same over a package already in memory.
std::optional<std::vector<std::uint8_t>> readZipEntry(
    std::span<const std::uint8_t> zip, std::string_view name, std::size_t maxSize = 16u << 20);

std::vector<std::uint8_t> makeStoredZip(const ZipEntries& entries);

// What the agent reads from a package's "AndroidManifest.xml": the
// attributes package, android:versionCode, android:versionName and
// android:label, of its compiled form (agent/CompiledManifest.h) or its
// plain-text one.
struct ManifestInfo
{
    std::string packageName;
    std::string versionName;
    std::uint32_t versionCode = 0;
    std::string label;
};
std::optional<ManifestInfo> readManifest(std::string_view xml);

} // namespace agent
