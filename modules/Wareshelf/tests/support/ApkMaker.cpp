/*
 * Makes APK contents by hand: a binary manifest, PNG icons and the archive around them. Byte
 * strings grow by appending, little-endian through put16 and put32 for the manifest, big-endian
 * through putBE32 for PNG chunk fields. WriteSimpleApk shows the whole path: PackagePool gives the
 * strings, CompiledManifest encodes them, PngOfSize makes an icon and WriteApk zips and writes the
 * entries.
 */
#include "modules/Wareshelf/tests/support/ApkMaker.h"

#include "modules/Zipkit/tests/support/ZipArchiveMaker.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <fstream>

namespace wareshelf::test {

namespace {

void put16(std::string& out, std::uint16_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

// Overwrites four bytes already in out, for a size known only once the chunk is built; out must
// hold at least at + 4 bytes.
void set32(std::string& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The CRC-32 that PNG uses, worked bit by bit with the reflected polynomial. The term 0u - (crc &
// 1u) is all ones when the low bit is set and zero otherwise, so it applies the polynomial without
// a branch.
std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBE32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

} // namespace

std::string CompiledManifest(const std::vector<std::u16string>& pool)
{
    // String pool chunk: header, offsets, then the strings (length, units,
    // terminator), padded to four bytes.
    std::string strings;
    std::string offsets;
    for (const std::u16string& text : pool) {
        // Offsets count from the start of the string data, so each is taken before its string is
        // appended. For the pool "ab", "c" they are 0 and 8: two length bytes, four for the units,
        // two for the terminator.
        put32(offsets, static_cast<std::uint32_t>(strings.size()));
        put16(strings, static_cast<std::uint16_t>(text.size()));
        for (char16_t unit : text)
            put16(strings, unit);
        put16(strings, 0);
    }
    while (strings.size() % 4)
        strings += '\0';
    std::string chunk;
    put16(chunk, 0x0001);
    put16(chunk, 0x001C);
    put32(chunk, 0); // size, below
    put32(chunk, static_cast<std::uint32_t>(pool.size()));
    put32(chunk, 0); // styles
    put32(chunk, 0); // flags: UTF-16
    // Where the strings start, from the start of the chunk: the 28-byte header plus four bytes per
    // offset, so 36 for a pool of two.
    put32(chunk, static_cast<std::uint32_t>(0x1C + offsets.size()));
    put32(chunk, 0);
    chunk += offsets;
    chunk += strings;
    // The size covers the padding too, so it is set after everything is appended. For "ab", "c" it
    // is 28 + 8 + 16 = 52.
    set32(chunk, 4, static_cast<std::uint32_t>(chunk.size()));

    // One start and end element per string, so the tree is whole.
    std::string tree;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        std::string start;
        put16(start, 0x0102);
        put16(start, 0x0010);
        // The element's full size, 36 bytes: 16 of header, 8 for namespace and name, 12 for the
        // six 16-bit fields below. A field added or dropped here must change this number.
        put32(start, 0x24);
        put32(start, 1); // line
        put32(start, 0xFFFFFFFFu); // comment
        put32(start, 0xFFFFFFFFu); // namespace
        // Names are indexes into the pool, not text, so the tree relies on the pool keeping its
        // order.
        put32(start, static_cast<std::uint32_t>(i)); // name
        put16(start, 0x14);
        put16(start, 0x14);
        put16(start, 0); // attributes
        put16(start, 0);
        put16(start, 0);
        put16(start, 0);
        tree += start;
        std::string end;
        put16(end, 0x0103);
        put16(end, 0x0010);
        put32(end, 0x18);
        put32(end, 1);
        put32(end, 0xFFFFFFFFu);
        put32(end, 0xFFFFFFFFu);
        put32(end, static_cast<std::uint32_t>(i));
        tree += end;
    }

    std::string xml;
    put16(xml, 0x0003);
    put16(xml, 0x0008);
    put32(xml, static_cast<std::uint32_t>(8 + chunk.size() + tree.size()));
    return xml + chunk + tree;
}

std::string PngOfSize(std::size_t size)
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(QColor(0x14, 0x87, 0x7C));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    std::string png(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Padding costs at least 12 bytes, the length, type and CRC of an empty chunk. With less room
    // than that, only the 8-byte PNG signature is kept and filler follows.
    if (size < png.size() + 12)
        return png.substr(0, 8) + std::string(size > 8 ? size - 8 : 0, 'x');
    // A private ancillary chunk ("prVt") before IEND pads to the size.
    const std::size_t iend = png.size() - 12;
    // If the picture encoded to 70 bytes, a size of 200 would leave room for 118 bytes of filler:
    // 70 + 12 + 118 = 200.
    const std::size_t room = size > png.size() + 12 ? size - png.size() - 12 : 0;
    std::string chunk;
    putBE32(chunk, static_cast<std::uint32_t>(room));
    std::string body = "prVt" + std::string(room, 'x');
    chunk += body;
    // The CRC covers type and data but not the length, which itself counts the data alone.
    putBE32(chunk, crc32(body));
    png.insert(iend, chunk);
    return png;
}

std::string IconPng(unsigned colour)
{
    QImage image(48, 48, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; clearing it also leaves the corners outside the rounded
    // square transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(colour));
    painter.drawRoundedRect(QRectF(2, 2, 44, 44), 10, 10);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(14, 14, 20, 20));
    // Painting has to end before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::vector<std::u16string> PackagePool(const std::u16string& package, const std::u16string& version)
{
    return {u"package", u"manifest", package, version, u"versionCode", u"application"};
}

std::filesystem::path WriteApk(const std::filesystem::path& path, const std::vector<ApkEntry>& entries)
{
    std::vector<zipkit::test::ZipTestEntry> zipEntries;
    for (const ApkEntry& entry : entries) {
        zipkit::test::ZipTestEntry zipEntry;
        zipEntry.name = entry.name;
        zipEntry.data = entry.data;
        zipEntries.push_back(zipEntry);
    }
    const std::vector<unsigned char> bytes = zipkit::test::MakeZip(zipEntries);
    std::filesystem::create_directories(path.parent_path());
    // Truncating replaces an earlier package at the same path. The stream closes on return, so the
    // caller can read the file at once.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::filesystem::path WriteSimpleApk(
    const std::filesystem::path& path, const std::u16string& package, const std::u16string& version)
{
    return WriteApk(path,
        {{"AndroidManifest.xml", CompiledManifest(PackagePool(package, version))},
            {"res/drawable/icon.png", PngOfSize(200)}, {"classes.dex", "dex\n035"}});
}

} // namespace wareshelf::test
