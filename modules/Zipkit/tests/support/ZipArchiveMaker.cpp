/*
 * Builds small zip archives for tests with minizip's writer and returns them as bytes. The archive
 * is written to a file in a scratch folder, read back and removed. Every call uses the same file
 * name, so two calls must not overlap.
 */
#include "modules/Zipkit/tests/support/ZipArchiveMaker.h"

#include <minizip/zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zipkit::test {

// Falls back to the current folder when the variable is unset. An existing folder is reused with
// its contents.
std::string ScratchFolder(const std::string& name)
{
    const char* root = std::getenv("VERDIGO_ROOT");
    const std::filesystem::path folder = std::filesystem::path(root ? root : ".") / name;
    std::filesystem::create_directories(folder);
    return folder.string();
}

std::vector<unsigned char> MakeZip(const std::vector<ZipTestEntry>& entries)
{
    const std::string path = ScratchFolder("zips") + "/made.zip";
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (const auto& entry : entries) {
        zip_fileinfo info{};
        info.dosDate = entry.dosDateTime;
        info.external_fa = entry.externalAttributes;
        // The extra bytes go into the local header only; the central directory gets none.
        zipOpenNewFileInZip64(zip, entry.name.c_str(), &info,
            entry.localExtra.empty() ? nullptr : entry.localExtra.data(), unsigned(entry.localExtra.size()), nullptr, 0,
            nullptr, entry.stored ? 0 : Z_DEFLATED, entry.stored ? 0 : Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, entry.data.data(), unsigned(entry.data.size()));
        zipCloseFileInZip(zip);
    }
    // Writes the central directory, so it must come before reading the file back.
    zipClose(zip, nullptr);
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

std::vector<unsigned char> ExtendedTimeExtra(
    std::optional<std::int32_t> write, std::optional<std::int32_t> access, std::optional<std::int32_t> create)
{
    // The first byte collects a flag for each time present.
    std::vector<unsigned char> data{0};
    const auto add = [&](std::optional<std::int32_t> time, unsigned bit) {
        if (!time)
            return;
        data[0] = static_cast<unsigned char>(data[0] | bit);
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<unsigned char>(std::uint32_t(*time) >> (8 * i)));
    };
    add(write, 1);
    add(access, 2);
    add(create, 4);
    // A write time alone gives size 5, all three 13, so the size's high byte stays 0.
    std::vector<unsigned char> extra{'U', 'T', static_cast<unsigned char>(data.size()), 0};
    extra.insert(extra.end(), data.begin(), data.end());
    return extra;
}

} // namespace zipkit::test
