/*
 * Finds the version record in an ELF file through the file's section table and decodes it.
 * readVersionRecord checks the ELF header, loads the section table and the section names, and
 * hands the bytes of the matching section to parseVersionRecord, which also works alone on bytes
 * in memory. File reads go through readAt, which holds offsets and sizes against the file size
 * first.
 */
#include "compat/win/VersionRecord.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace compat {

namespace {

constexpr std::uint8_t kElfMagic[4] = {0x7F, 'E', 'L', 'F'};
constexpr char kMagic[8] = {'V', 'D', 'G', 'V', 'R', 'E', 'C', '1'};
constexpr char kSectionName[] = ".verdigo_version";
// Section tables beyond this are damage, not binaries of ours.
constexpr std::uint64_t kMaxSections = 0x10000;

// Checks no bounds: the caller must know that offset + size lies within bytes and that size is at
// most 8. The bytes 5C 00 give 0x5C, or 92.
std::uint64_t le(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t size)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i)
        v |= static_cast<std::uint64_t>(bytes[offset + i]) << (8 * i);
    return v;
}

// A text that fills its whole field needs no NUL. A control byte before the end rejects the text,
// while bytes from 0x80 up pass, as UTF-8 needs them.
std::optional<std::string> fixedText(std::span<const std::uint8_t> bytes)
{
    std::string text;
    for (auto b : bytes) {
        if (b == 0)
            break;
        if (b < 0x20)
            return std::nullopt;
        text += static_cast<char>(b);
    }
    return text;
}

bool readAt(std::ifstream& in, std::uint64_t offset, std::uint64_t fileSize, std::vector<std::uint8_t>& out,
            std::uint64_t size)
{
    // Subtracting instead of adding keeps a huge offset plus size from wrapping past the test. It
    // also limits the allocation below to the file's size.
    if (offset > fileSize || size > fileSize - offset)
        return false;
    out.resize(size);
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
    return static_cast<std::uint64_t>(in.gcount()) == size;
}

} // namespace

std::optional<VersionRecord> parseVersionRecord(std::span<const std::uint8_t> bytes)
{
    // The span may be longer than a record, but the size stored in the record must be exactly 92.
    if (bytes.size() < kVersionRecordSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 ||
        le(bytes, 8, 2) != kVersionRecordSize)
        return std::nullopt;
    VersionRecord record;
    record.language = static_cast<WORD>(le(bytes, 10, 2));
    for (std::size_t i = 0; i < 4; ++i) {
        record.fileVersion[i] = static_cast<WORD>(le(bytes, 12 + 2 * i, 2));
        record.productVersion[i] = static_cast<WORD>(le(bytes, 20 + 2 * i, 2));
    }
    auto company = fixedText(bytes.subspan(28, 32));
    auto product = fixedText(bytes.subspan(60, 32));
    if (!company || !product)
        return std::nullopt;
    record.company = *company;
    record.product = *product;
    return record;
}

std::optional<VersionRecord> readVersionRecord(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    const std::uint64_t fileSize = fs::file_size(file, ec);
    if (!in || ec)
        return std::nullopt;
    std::vector<std::uint8_t> header;
    if (!readAt(in, 0, fileSize, header, 64) || std::memcmp(header.data(), kElfMagic, sizeof kElfMagic) != 0)
        return std::nullopt;
    const bool is64 = header[4] == 2;
    // Byte 4 is the ELF class (1 for 32-bit, 2 for 64-bit) and byte 5 the byte order. The class
    // selects the field offsets from here on.
    if ((header[4] != 1 && !is64) || header[5] != 1) // little-endian only
        return std::nullopt;
    const std::uint64_t shoff = is64 ? le(header, 0x28, 8) : le(header, 0x20, 4);
    const std::uint64_t shentsize = le(header, is64 ? 0x3A : 0x2E, 2);
    const std::uint64_t shnum = le(header, is64 ? 0x3C : 0x30, 2);
    const std::uint64_t shstrndx = le(header, is64 ? 0x3E : 0x32, 2);
    // Larger entries are fine because lookups step by shentsize; smaller ones would let the field
    // reads below run past the table's end.
    if (shentsize < (is64 ? 64u : 40u) || shnum == 0 || shnum > kMaxSections || shstrndx >= shnum)
        return std::nullopt;
    std::vector<std::uint8_t> table;
    if (!readAt(in, shoff, fileSize, table, shentsize * shnum))
        return std::nullopt;
    auto sectionOffset = [&](std::uint64_t i) {
        return is64 ? le(table, i * shentsize + 0x18, 8) : le(table, i * shentsize + 0x10, 4);
    };
    auto sectionSize = [&](std::uint64_t i) {
        return is64 ? le(table, i * shentsize + 0x20, 8) : le(table, i * shentsize + 0x14, 4);
    };
    std::vector<std::uint8_t> names;
    if (!readAt(in, sectionOffset(shstrndx), fileSize, names, sectionSize(shstrndx)))
        return std::nullopt;
    for (std::uint64_t i = 0; i < shnum; ++i) {
        const std::uint64_t nameOffset = le(table, i * shentsize, 4);
        // sizeof counts the terminating NUL, so a longer name that merely starts with this one
        // does not match.
        if (nameOffset + sizeof kSectionName > names.size() ||
            std::memcmp(names.data() + nameOffset, kSectionName, sizeof kSectionName) != 0)
            continue;
        std::vector<std::uint8_t> data;
        const std::uint64_t size = sectionSize(i);
        // A matching section of a bad size ends the search; later sections are not tried.
        if (size < kVersionRecordSize || size > 0x10000 || !readAt(in, sectionOffset(i), fileSize, data, size))
            return std::nullopt;
        // Several records may be joined; the first one speaks for the file.
        return parseVersionRecord(data);
    }
    return std::nullopt;
}

} // namespace compat
