// Small zip archives made in the tests with minizip's writer, for the zip
// reader's cases and the modules that read archives through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zipkit::test {

struct ZipTestEntry
{
    std::string name;
    std::string data;
    std::uint32_t dosDateTime = 0x5A8E6000; // 2025-04-14 12:00:00
    std::uint32_t externalAttributes = 0;
    std::vector<unsigned char> localExtra;
    bool stored = false;
};

// The archive's bytes.
std::vector<unsigned char> MakeZip(const std::vector<ZipTestEntry>& entries);

// An extended time stamp ("UT") local extra field with the times given.
std::vector<unsigned char> ExtendedTimeExtra(
    std::optional<std::int32_t> write, std::optional<std::int32_t> access, std::optional<std::int32_t> create);

std::string ScratchFolder(const std::string& name);

} // namespace zipkit::test
