#include "agent/ZipArchive.h"

#include <zlib.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace agent {

namespace {

constexpr std::uint32_t kEndRecord = 0x06054b50;
constexpr std::uint32_t kCentralRecord = 0x02014b50;
constexpr std::uint32_t kLocalRecord = 0x04034b50;
// A package larger than this is not read into memory to find its manifest.
constexpr std::uintmax_t kMaxPackage = 256u << 20;

std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

void putLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::optional<std::vector<std::uint8_t>> inflateRaw(const std::uint8_t* data, std::size_t size, std::size_t outSize)
{
    std::vector<std::uint8_t> out(outSize);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    const bool whole = result == Z_STREAM_END && z.total_out == outSize;
    inflateEnd(&z);
    if (!whole)
        return std::nullopt;
    return out;
}

std::string attribute(std::string_view xml, std::string_view name)
{
    const std::string key = std::string(name) + "=\"";
    for (std::size_t at = xml.find(key); at != std::string_view::npos; at = xml.find(key, at + 1)) {
        // A whole attribute name, not the tail of a longer one.
        if (at > 0 && xml[at - 1] != ' ' && xml[at - 1] != '\n' && xml[at - 1] != '\t')
            continue;
        const std::size_t begin = at + key.size();
        const std::size_t end = xml.find('"', begin);
        if (end == std::string_view::npos)
            return {};
        return std::string(xml.substr(begin, end - begin));
    }
    return {};
}

} // namespace

std::optional<std::vector<std::uint8_t>> readZipEntry(const fs::path& zip, std::string_view name, std::size_t maxSize)
{
    std::error_code ec;
    const auto size = fs::file_size(zip, ec);
    if (ec || size < 22 || size > kMaxPackage)
        return std::nullopt;
    std::ifstream in(zip, std::ios::binary);
    std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() != size)
        return std::nullopt;
    // The end record sits in the last 22 + 65535 bytes.
    std::size_t end = b.size() - 22;
    const std::size_t lowest = b.size() > 22 + 0xFFFF ? b.size() - 22 - 0xFFFF : 0;
    while (le(b, end, 4) != kEndRecord) {
        if (end == lowest)
            return std::nullopt;
        --end;
    }
    const std::size_t entries = le(b, end + 10, 2);
    std::size_t at = le(b, end + 16, 4);
    for (std::size_t i = 0; i < entries; ++i) {
        if (at + 46 > b.size() || le(b, at, 4) != kCentralRecord)
            return std::nullopt;
        const std::uint32_t method = le(b, at + 10, 2);
        const std::size_t packed = le(b, at + 20, 4);
        const std::size_t unpacked = le(b, at + 24, 4);
        const std::size_t nameLength = le(b, at + 28, 2);
        const std::size_t extra = le(b, at + 30, 2) + le(b, at + 32, 2);
        const std::size_t local = le(b, at + 42, 4);
        if (at + 46 + nameLength > b.size())
            return std::nullopt;
        const std::string_view entryName(reinterpret_cast<const char*>(&b[at + 46]), nameLength);
        if (entryName == name) {
            if (unpacked > maxSize || local + 30 > b.size() || le(b, local, 4) != kLocalRecord)
                return std::nullopt;
            const std::size_t data = local + 30 + le(b, local + 26, 2) + le(b, local + 28, 2);
            if (data > b.size() || packed > b.size() - data)
                return std::nullopt;
            if (method == 0 && packed == unpacked)
                return std::vector<std::uint8_t>(
                    b.begin() + static_cast<long>(data), b.begin() + static_cast<long>(data + packed));
            if (method == 8)
                return inflateRaw(&b[data], packed, unpacked);
            return std::nullopt;
        }
        at += 46 + nameLength + extra;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> makeStoredZip(const ZipEntries& entries)
{
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> central;
    for (const auto& [name, data] : entries) {
        const auto crc = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
        const auto offset = static_cast<std::uint32_t>(out.size());
        putLe(out, kLocalRecord, 4);
        putLe(out, 20, 2); // version needed
        putLe(out, 0, 2); // flags
        putLe(out, 0, 2); // stored
        putLe(out, 0, 4); // time and date
        putLe(out, crc, 4);
        putLe(out, static_cast<std::uint32_t>(data.size()), 4);
        putLe(out, static_cast<std::uint32_t>(data.size()), 4);
        putLe(out, static_cast<std::uint32_t>(name.size()), 2);
        putLe(out, 0, 2);
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), data.begin(), data.end());

        putLe(central, kCentralRecord, 4);
        putLe(central, 20, 2); // made by
        putLe(central, 20, 2);
        putLe(central, 0, 2);
        putLe(central, 0, 2);
        putLe(central, 0, 4);
        putLe(central, crc, 4);
        putLe(central, static_cast<std::uint32_t>(data.size()), 4);
        putLe(central, static_cast<std::uint32_t>(data.size()), 4);
        putLe(central, static_cast<std::uint32_t>(name.size()), 2);
        putLe(central, 0, 2); // extra
        putLe(central, 0, 2); // comment
        putLe(central, 0, 2); // disk
        putLe(central, 0, 2); // internal attributes
        putLe(central, 0, 4); // external attributes
        putLe(central, offset, 4);
        central.insert(central.end(), name.begin(), name.end());
    }
    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    putLe(out, kEndRecord, 4);
    putLe(out, 0, 2);
    putLe(out, 0, 2);
    putLe(out, static_cast<std::uint32_t>(entries.size()), 2);
    putLe(out, static_cast<std::uint32_t>(entries.size()), 2);
    putLe(out, static_cast<std::uint32_t>(central.size()), 4);
    putLe(out, centralOffset, 4);
    putLe(out, 0, 2);
    return out;
}

std::optional<ManifestInfo> readManifest(std::string_view xml)
{
    ManifestInfo info;
    info.packageName = attribute(xml, "package");
    info.versionName = attribute(xml, "android:versionName");
    info.label = attribute(xml, "android:label");
    const std::string code = attribute(xml, "android:versionCode");
    for (const char c : code) {
        if (c < '0' || c > '9' || info.versionCode > 0xFFFFFFFFu / 10 - 9)
            return std::nullopt;
        info.versionCode = info.versionCode * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (info.packageName.empty())
        return std::nullopt;
    if (info.label.empty())
        info.label = info.packageName;
    return info;
}

} // namespace agent
