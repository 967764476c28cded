/*
 * Reads single entries out of zip packages, builds uncompressed zips and pulls the basic facts
 * from an app manifest. The path overload of readZipEntry loads the whole package and hands it to
 * the span overload, which lets minizip work on memory through a small set of callbacks sharing
 * one MemoryZip cursor. makeStoredZip writes the records by hand, without minizip. readManifest
 * passes the compiled form to its own reader and searches plain XML text itself.
 */
#include "agent/ZipArchive.h"

#include "agent/CompiledManifest.h"
#include "compat/win/Bytes.h"

#include <unzip.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace fs = std::filesystem;

namespace agent {

namespace {

// Record signatures the package writer puts down.
constexpr std::uint32_t kEndRecord = 0x06054b50;
// Written little-endian, so the file shows 50 4B 01 02: "PK", then 1 and 2.
constexpr std::uint32_t kCentralRecord = 0x02014b50;
constexpr std::uint32_t kLocalRecord = 0x04034b50;
// A package larger than this is not read into memory to find its manifest.
constexpr std::uintmax_t kMaxPackage = 256u << 20;

// minizip reads through these, so a package is read from memory once
// and every offset it names is checked against the bytes there are.
struct MemoryZip
{
    // Not owned: the package bytes must outlive the minizip handle that reads through this.
    std::span<const std::uint8_t> bytes;
    // Stays at or below bytes.size(). readMemory and seekMemory both keep to this, and their
    // subtractions rely on it.
    std::size_t position = 0;
};

// Nothing is opened: the MemoryZip given as opaque becomes the stream handed to the other
// callbacks. The file name and mode are ignored.
voidpf openMemory(voidpf opaque, const void*, int)
{
    return opaque;
}

uLong readMemory(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* zip = static_cast<MemoryZip*>(stream);
    const std::size_t left = zip->bytes.size() - zip->position;
    // A read past the end is shortened, not refused; minizip sees the smaller count and treats it
    // as an error where it needed more.
    const std::size_t n = size < left ? size : left;
    // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
    if (n)
        std::memcpy(buffer, zip->bytes.data() + zip->position, n);
    zip->position += n;
    return static_cast<uLong>(n);
}

uLong writeNothing(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T tellMemory(voidpf, voidpf stream)
{
    return static_cast<MemoryZip*>(stream)->position;
}

long seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* zip = static_cast<MemoryZip*>(stream);
    ZPOS64_T base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = zip->position;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = zip->bytes.size();
        break;
    default:
        return -1;
    }
    // Compares with the room left, so base + offset can't overflow. In 100 bytes at position 60,
    // an offset of 40 lands on the end and is allowed, 41 is refused. The offset is unsigned, so
    // moves go forward from the base only.
    if (offset > zip->bytes.size() - base)
        return -1;
    zip->position = static_cast<std::size_t>(base + offset);
    return 0;
}

// The cursor belongs to readZipEntry's stack frame, so there is nothing to free.
int closeMemory(voidpf, voidpf)
{
    return 0;
}

int noError(voidpf, voidpf)
{
    return 0;
}

struct UnzipCloser
{
    void operator()(unzFile file) const { unzClose(file); }
};
using UnzipHandle = std::unique_ptr<std::remove_pointer_t<unzFile>, UnzipCloser>;

// Finds the first double-quoted attribute of that name anywhere in the text, whichever element
// holds it, and returns the characters as written, with entities left undecoded. A missing
// attribute and an empty one both give an empty string.
std::string attribute(std::string_view xml, std::string_view name)
{
    const std::string key = std::string(name) + "=\"";
    for (std::size_t at = xml.find(key); at != std::string_view::npos; at = xml.find(key, at + 1)) {
        // A whole attribute name, not the tail of a longer one.
        if (at > 0 && xml[at - 1] != ' ' && xml[at - 1] != '\n' && xml[at - 1] != '\t')
            continue;
        // Looking for package in `subpackage="x" package="a.b"`, the first hit follows a 'b' and
        // is skipped; the second follows a space and gives a.b.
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
    if (ec || size > kMaxPackage)
        return std::nullopt;
    std::ifstream in(zip, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Also catches a file that could not be opened or read to its end, or that changed size after
    // it was measured.
    if (bytes.size() != size)
        return std::nullopt;
    return readZipEntry(std::span<const std::uint8_t>(bytes), name, maxSize);
}

std::optional<std::vector<std::uint8_t>> readZipEntry(
    std::span<const std::uint8_t> zip, std::string_view name, std::size_t maxSize)
{
    // The name goes to minizip as a C string, so one with a zero byte inside would be cut there
    // and could match a different entry.
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    MemoryZip memory{zip};
    zlib_filefunc64_def io{};
    io.zopen64_file = openMemory;
    io.zread_file = readMemory;
    io.zwrite_file = writeNothing;
    io.ztell64_file = tellMemory;
    io.zseek64_file = seekMemory;
    io.zclose_file = closeMemory;
    io.zerror_file = noError;
    io.opaque = &memory;
    // Declared after memory, so it is destroyed first and unzClose can still use the cursor. No
    // path is needed because openMemory ignores it.
    const UnzipHandle file(unzOpen2_64(nullptr, &io));
    if (!file)
        return std::nullopt;
    const std::string wanted(name);
    // The 1 asks for a case-sensitive match. On success the entry becomes minizip's current file,
    // which the calls below work on.
    if (unzLocateFile(file.get(), wanted.c_str(), 1) != UNZ_OK)
        return std::nullopt;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(file.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return std::nullopt;
    // The recorded size is checked before the buffer is allocated from it, so a huge claim costs
    // no memory. Only stored and deflated entries are accepted.
    if (info.uncompressed_size > maxSize || (info.compression_method != 0 && info.compression_method != Z_DEFLATED))
        return std::nullopt;
    if (unzOpenCurrentFile(file.get()) != UNZ_OK)
        return std::nullopt;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(info.uncompressed_size));
    const int read = out.empty() ? 0 : unzReadCurrentFile(file.get(), out.data(), static_cast<unsigned>(out.size()));
    // One more byte would mean the entry is longer than its record says.
    std::uint8_t extra = 0;
    const bool whole = read == static_cast<int>(out.size()) && unzReadCurrentFile(file.get(), &extra, 1) == 0;
    // Closing after the last byte checks the entry's CRC.
    const int closed = unzCloseCurrentFile(file.get());
    if (!whole || closed != UNZ_OK)
        return std::nullopt;
    return out;
}

// Local records and data go straight to out while the central directory grows beside it, since it
// must follow all the data. One entry with a 1-byte name and 3 data bytes gives 30 + 1 + 3 = 34, a
// directory of 46 + 1 = 47 and an end record of 22: 103 bytes in all.
std::vector<std::uint8_t> makeStoredZip(const ZipEntries& entries)
{
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> central;
    for (const auto& [name, data] : entries) {
        const auto crc = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
        // Taken before the local record is appended, because the central record must point at that
        // record's first byte.
        const auto offset = static_cast<std::uint32_t>(out.size());
        compat::appendLe32(out, kLocalRecord);
        compat::appendLe16(out, static_cast<std::uint16_t>(20)); // version needed
        compat::appendLe16(out, static_cast<std::uint16_t>(0)); // flags
        compat::appendLe16(out, static_cast<std::uint16_t>(0)); // stored
        compat::appendLe32(out, 0); // time and date
        compat::appendLe32(out, crc);
        // Compressed size, then uncompressed size; they are equal because the data is stored as
        // is.
        compat::appendLe32(out, static_cast<std::uint32_t>(data.size()));
        compat::appendLe32(out, static_cast<std::uint32_t>(data.size()));
        compat::appendLe16(out, static_cast<std::uint16_t>(static_cast<std::uint32_t>(name.size())));
        compat::appendLe16(out, static_cast<std::uint16_t>(0));
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), data.begin(), data.end());

        compat::appendLe32(central, kCentralRecord);
        compat::appendLe16(central, static_cast<std::uint16_t>(20)); // made by
        compat::appendLe16(central, static_cast<std::uint16_t>(20));
        compat::appendLe16(central, static_cast<std::uint16_t>(0));
        compat::appendLe16(central, static_cast<std::uint16_t>(0));
        compat::appendLe32(central, 0);
        compat::appendLe32(central, crc);
        compat::appendLe32(central, static_cast<std::uint32_t>(data.size()));
        compat::appendLe32(central, static_cast<std::uint32_t>(data.size()));
        compat::appendLe16(central, static_cast<std::uint16_t>(static_cast<std::uint32_t>(name.size())));
        compat::appendLe16(central, static_cast<std::uint16_t>(0)); // extra
        compat::appendLe16(central, static_cast<std::uint16_t>(0)); // comment
        compat::appendLe16(central, static_cast<std::uint16_t>(0)); // disk
        compat::appendLe16(central, static_cast<std::uint16_t>(0)); // internal attributes
        compat::appendLe32(central, 0); // external attributes
        compat::appendLe32(central, offset);
        central.insert(central.end(), name.begin(), name.end());
    }
    // Must be taken before the directory is appended: the end record points to where it starts, 34
    // in the example above.
    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    compat::appendLe32(out, kEndRecord);
    compat::appendLe16(out, static_cast<std::uint16_t>(0));
    compat::appendLe16(out, static_cast<std::uint16_t>(0));
    // Entries on this disk, then entries in total; the same for a single-part archive. An empty
    // list gives just the end record.
    compat::appendLe16(out, static_cast<std::uint16_t>(static_cast<std::uint32_t>(entries.size())));
    compat::appendLe16(out, static_cast<std::uint16_t>(static_cast<std::uint32_t>(entries.size())));
    compat::appendLe32(out, static_cast<std::uint32_t>(central.size()));
    compat::appendLe32(out, centralOffset);
    compat::appendLe16(out, static_cast<std::uint16_t>(0));
    return out;
}

std::optional<ManifestInfo> readManifest(std::string_view xml)
{
    // Tested first, because the attribute search below works only on plain XML text.
    if (isCompiledManifest(xml))
        return readCompiledManifest(xml);
    ManifestInfo info;
    info.packageName = attribute(xml, "package");
    info.versionName = attribute(xml, "android:versionName");
    info.label = attribute(xml, "android:label");
    const std::string code = attribute(xml, "android:versionCode");
    for (const char c : code) {
        // Checked before each digit: a value of at most 429496720 becomes at most 4294967209,
        // which still fits in 32 bits. One non-digit rejects the whole manifest, while a missing
        // version code skips the loop and leaves the default.
        if (c < '0' || c > '9' || info.versionCode > 0xFFFFFFFFu / 10 - 9)
            return std::nullopt;
        info.versionCode = info.versionCode * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // The package name is the one required attribute; without a label it also serves as the label.
    if (info.packageName.empty())
        return std::nullopt;
    if (info.label.empty())
        info.label = info.packageName;
    return info;
}

} // namespace agent
