// The compiled form of "AndroidManifest.xml" (binary XML: chunks with a
// UTF-16 or UTF-8 string pool): read from its chunk headers, every offset
// and length checked against the bytes there are; and written, for the
// sample applications, with the pool in the order the desktop's reader
// expects ("package" then "manifest", then the package and its version).
#pragma once

#include "agent/ZipArchive.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace agent {

// True when the bytes start like binary XML.
bool isCompiledManifest(std::string_view bytes);
// The manifest element's package, versionCode, versionName and a literal
// label (a label that names a resource gives the package name).
std::optional<ManifestInfo> readCompiledManifest(std::string_view bytes);
std::vector<std::uint8_t> writeCompiledManifest(const ManifestInfo& info);

} // namespace agent
