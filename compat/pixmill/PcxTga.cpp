/*
 * Decodes PCX pictures and encodes PCX and uncompressed Targa, working on whole files held in
 * memory. DecodePcx checks the header with LooksLikePcx, settles the pixel layout and colour
 * table, then pulls one scan line at a time out of an RleReader and unpacks it into a QImage.
 * EncodePcx goes the other way through RlePcxLine, with one plane for an indexed image and three
 * for the rest. The encoders report failure with an empty vector, DecodePcx with false and an
 * error text.
 */
#include "compat/pixmill/PcxTga.h"

#include <algorithm>
#include <cstring>

namespace compat::pixmill {

namespace {

constexpr std::size_t kPcxHeader = 128;
constexpr std::size_t kPcxPaletteTail = 769; // 0x0C and 256 RGB triples

unsigned U16(const std::uint8_t* p)
{
    // Low byte first: the bytes 0x40 0x01 give 0x140, which is 320.
    return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
}

void Put16(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// The header's 16-colour palette.
QList<QRgb> HeaderPalette(const std::uint8_t* data, int count)
{
    QList<QRgb> table;
    // Entries start at byte 16 and take three bytes each, so even 16 of them end at byte 63,
    // inside the header whose length LooksLikePcx has checked.
    for (int i = 0; i < count; ++i)
        table.push_back(qRgb(data[16 + i * 3], data[17 + i * 3], data[18 + i * 3]));
    return table;
}

// Reads one scan line of all planes; runs may carry over into the next line,
// as some writers do, so the position and a pending run live across calls.
class RleReader
{
public:
    RleReader(const std::uint8_t* data, std::size_t size, bool packed)
        : m_data(data)
        , m_size(size)
        , m_packed(packed)
    { }

    // Fills exactly count bytes, or returns false if the data ends first; out may then be partly
    // written.
    bool Line(std::uint8_t* out, std::size_t count)
    {
        std::size_t done = 0;
        while (done < count) {
            if (m_run > 0) {
                // A run longer than the rest of the line is cut here and the remainder stays in
                // m_run for the next call. With 10 bytes left and a run of 63, 10 are written now
                // and 53 open the next line.
                const std::size_t n = std::min<std::size_t>(m_run, count - done);
                std::memset(out + done, m_value, n);
                done += n;
                m_run -= n;
                continue;
            }
            if (m_pos >= m_size)
                return false;
            const std::uint8_t b = m_data[m_pos++];
            // Two set top bits mark a count, and the byte after it is the value: 0xC5 0x20 stands
            // for five bytes of 0x20. A count of 0 writes nothing and merely uses up its value
            // byte. In unpacked data such bytes are plain pixels.
            if (m_packed && (b & 0xC0) == 0xC0) {
                if (m_pos >= m_size)
                    return false;
                m_run = b & 0x3F;
                m_value = m_data[m_pos++];
            } else {
                out[done++] = b;
            }
        }
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    bool m_packed;
    std::size_t m_pos = 0;
    std::size_t m_run = 0;
    std::uint8_t m_value = 0;
};

void RlePcxLine(const std::uint8_t* line, std::size_t count, std::vector<std::uint8_t>& out)
{
    std::size_t i = 0;
    while (i < count) {
        // A run stops at 63 because the count has only the low six bits of its byte; a longer
        // stretch becomes several runs.
        std::size_t run = 1;
        while (i + run < count && run < 63 && line[i + run] == line[i])
            ++run;
        // A single byte below 0xC0 stands for itself. A higher one would be read back as a count,
        // so it is written as a run of one: 0xC8 becomes 0xC1 0xC8.
        if (run > 1 || (line[i] & 0xC0) == 0xC0)
            out.push_back(static_cast<std::uint8_t>(0xC0 | run));
        out.push_back(line[i]);
        i += run;
    }
}

} // namespace

bool LooksLikePcx(const std::uint8_t* data, std::size_t size)
{
    // Null and length are tested before the first byte is touched. After a true result the caller
    // can read any of the 128 header bytes without a further check.
    if (data == nullptr || size < kPcxHeader || data[0] != 0x0A || data[2] > 1)
        return false;
    const std::uint8_t version = data[1];
    const std::uint8_t bits = data[3];
    return (version == 0 || version == 2 || version == 3 || version == 4 || version == 5)
        && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

bool DecodePcx(const std::uint8_t* data, std::size_t size, int maxWidth, int maxHeight, QImage& out, std::string& error)
{
    // Cleared first and filled only at the very end, so every failure leaves a null image and
    // never a partly decoded one.
    out = QImage();
    if (!LooksLikePcx(data, size)) {
        error = "not a PCX picture";
        return false;
    }
    const int bits = data[3];
    const unsigned xMin = U16(data + 4);
    const unsigned yMin = U16(data + 6);
    const unsigned xMax = U16(data + 8);
    const unsigned yMax = U16(data + 10);
    const int planes = data[65];
    const std::size_t bytesPerLine = U16(data + 66);
    // Must come before the subtraction, which is unsigned and would wrap for swapped corners. The
    // corners are inclusive: 0 to 319 makes a width of 320.
    if (xMax < xMin || yMax < yMin) {
        error = "damaged PCX header";
        return false;
    }
    const int width = static_cast<int>(xMax - xMin + 1);
    const int height = static_cast<int>(yMax - yMin + 1);
    if (width > maxWidth || height > maxHeight) {
        error = "picture too large";
        return false;
    }
    // LooksLikePcx checks the bit depth but not the plane count, so unsupported pairs, such as 2
    // bits in 4 planes, are turned away here.
    enum class Kind { Mono, Planar16, Packed, Rgb } kind;
    if (planes == 1 && bits == 1)
        kind = Kind::Mono;
    else if (planes == 4 && bits == 1)
        kind = Kind::Planar16;
    else if (planes == 1 && (bits == 2 || bits == 4 || bits == 8))
        kind = Kind::Packed;
    else if (planes == 3 && bits == 8)
        kind = Kind::Rgb;
    else {
        error = "PCX colour layout not supported";
        return false;
    }
    // Each plane's line must hold width pixels, or the unpacking below would read outside it: 9
    // pixels of 1 bit need (9 + 7) / 8 = 2 bytes. Longer lines are fine, as their padding is
    // decoded but not used.
    if (bytesPerLine < (static_cast<std::size_t>(width) * bits + 7) / 8) {
        error = "damaged PCX header";
        return false;
    }

    // Where the pixel data stops. It moves forward when a palette is found at the tail, so that
    // palette bytes are not decoded as pixels.
    std::size_t end = size;
    QList<QRgb> table;
    if (kind == Kind::Packed && bits == 8) {
        // The palette sits after the pixels behind a 0x0C marker; without
        // it the picture is taken as grey levels.
        if (size >= kPcxHeader + kPcxPaletteTail && data[size - kPcxPaletteTail] == 0x0C) {
            const std::uint8_t* p = data + size - kPcxPaletteTail + 1;
            for (int i = 0; i < 256; ++i)
                table.push_back(qRgb(p[i * 3], p[i * 3 + 1], p[i * 3 + 2]));
            end = size - kPcxPaletteTail;
        } else {
            for (int i = 0; i < 256; ++i)
                table.push_back(qRgb(i, i, i));
        }
    } else if (kind == Kind::Mono) {
        table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    } else if (kind == Kind::Packed) {
        table = HeaderPalette(data, 1 << bits);
    } else if (kind == Kind::Planar16) {
        table = HeaderPalette(data, 16);
    }

    QImage image(width, height, kind == Kind::Rgb ? QImage::Format_RGB32 : QImage::Format_Indexed8);
    if (image.isNull()) {
        error = "out of memory";
        return false;
    }
    if (kind != Kind::Rgb)
        image.setColorTable(table);
    // The length cannot wrap below zero: size is at least the header, and the palette is cut off
    // only when header and tail both fit.
    RleReader reader(data + kPcxHeader, end - kPcxHeader, data[2] == 1);
    // Holds one line of all planes back to back, plane p starting at p * bytesPerLine. Reading
    // them in one call also lets a run cross from one plane into the next.
    std::vector<std::uint8_t> line(bytesPerLine * static_cast<std::size_t>(planes));
    for (int y = 0; y < height; ++y) {
        if (!reader.Line(line.data(), line.size())) {
            error = "damaged PCX picture";
            return false;
        }
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const auto ux = static_cast<std::size_t>(x);
            switch (kind) {
            case Kind::Mono:
                // The highest bit is the leftmost pixel: x = 10 is bit 5 of byte 1.
                row[x] = (line[ux / 8] >> (7 - ux % 8)) & 1;
                break;
            case Kind::Planar16: {
                // Plane p supplies bit p of the index, so a pixel set in planes 0 and 2 gets
                // colour 5.
                int index = 0;
                for (int p = 0; p < 4; ++p)
                    index |= ((line[static_cast<std::size_t>(p) * bytesPerLine + ux / 8] >> (7 - ux % 8)) & 1) << p;
                row[x] = static_cast<uchar>(index);
                break;
            }
            case Kind::Packed: {
                // Pixels fill each byte from the top. At 4 bits, x = 3 starts at bit 12, which is
                // byte 1 with a shift of 8 - 4 - 4 = 0, its lower half. At 8 bits the shift is 0
                // and the mask keeps the whole byte.
                const std::size_t bit = ux * static_cast<std::size_t>(bits);
                row[x] = static_cast<uchar>((line[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1));
                break;
            }
            case Kind::Rgb:
                reinterpret_cast<QRgb*>(row)[x] = qRgb(line[ux], line[bytesPerLine + ux], line[2 * bytesPerLine + ux]);
                break;
            }
        }
    }
    out = std::move(image);
    return true;
}

std::vector<std::uint8_t> EncodePcx(const QImage& source)
{
    const bool indexed = source.format() == QImage::Format_Indexed8;
    // Everything but Indexed8 becomes RGB32, so alpha is not carried into the PCX.
    const QImage image = indexed ? source : source.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    if (image.isNull() || width > 0xFFFF || height > 0xFFFF)
        return {};
    const int planes = indexed ? 1 : 3;
    // Lines are padded to an even length, as readers expect.
    const std::size_t bytesPerLine = (static_cast<std::size_t>(width) + 1) & ~std::size_t{1};

    std::vector<std::uint8_t> out(kPcxHeader, 0);
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    const auto set16 = [&out](std::size_t at, unsigned value) {
        out[at] = static_cast<std::uint8_t>(value & 0xFF);
        out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    };
    // The last column and row are stored, not the size. The first ones stay 0 from the zeroed
    // header, so DecodePcx gets the width back as xMax - 0 + 1.
    set16(8, static_cast<unsigned>(width - 1));
    set16(10, static_cast<unsigned>(height - 1));
    set16(12, 72);
    set16(14, 72);
    out[65] = static_cast<std::uint8_t>(planes);
    set16(66, static_cast<unsigned>(bytesPerLine));
    set16(68, 1);

    // Zeroed once and reused for each row. The loop writes only width bytes per plane, so the
    // padding byte of an odd width stays 0.
    std::vector<std::uint8_t> line(bytesPerLine * static_cast<std::size_t>(planes), 0);
    for (int y = 0; y < height; ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const auto ux = static_cast<std::size_t>(x);
            if (indexed) {
                line[ux] = row[x];
            } else {
                const QRgb p = reinterpret_cast<const QRgb*>(row)[x];
                line[ux] = static_cast<std::uint8_t>(qRed(p));
                line[bytesPerLine + ux] = static_cast<std::uint8_t>(qGreen(p));
                line[2 * bytesPerLine + ux] = static_cast<std::uint8_t>(qBlue(p));
            }
        }
        // Each plane is coded on its own so no run crosses into the next.
        for (int p = 0; p < planes; ++p)
            RlePcxLine(line.data() + static_cast<std::size_t>(p) * bytesPerLine, bytesPerLine, out);
    }
    // The palette is written with all 256 entries, because DecodePcx finds the marker by counting
    // 769 bytes back from the end. Missing entries of a short table become black.
    if (indexed) {
        out.push_back(0x0C);
        const QList<QRgb> table = image.colorTable();
        for (int i = 0; i < 256; ++i) {
            const QRgb c = i < table.size() ? table[i] : 0;
            out.push_back(static_cast<std::uint8_t>(qRed(c)));
            out.push_back(static_cast<std::uint8_t>(qGreen(c)));
            out.push_back(static_cast<std::uint8_t>(qBlue(c)));
        }
    }
    return out;
}

std::vector<std::uint8_t> EncodeTga(const QImage& source)
{
    const bool alpha = source.hasAlphaChannel();
    // ARGB32 holds colours not multiplied by alpha, so a premultiplied source is converted back
    // here.
    const QImage image = source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull() || image.width() > 0xFFFF || image.height() > 0xFFFF)
        return {};
    // These 12 bytes and the 6 appended below form the 18-byte header; Put16 relies on the vector
    // ending exactly where the width belongs.
    std::vector<std::uint8_t> out(12, 0);
    out[2] = 2; // uncompressed true colour
    Put16(out, static_cast<unsigned>(image.width()));
    Put16(out, static_cast<unsigned>(image.height()));
    out.push_back(alpha ? 32 : 24);
    out.push_back(alpha ? 8 : 0); // alpha bits; rows bottom-up
    // The last 26 bytes are the footer: 8 zeros and the 18 of the signature with its final zero.
    out.reserve(out.size() + static_cast<std::size_t>(image.width()) * image.height() * (alpha ? 4 : 3) + 26);
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Targa stores blue first, then green and red, with alpha last.
            out.push_back(static_cast<std::uint8_t>(qBlue(row[x])));
            out.push_back(static_cast<std::uint8_t>(qGreen(row[x])));
            out.push_back(static_cast<std::uint8_t>(qRed(row[x])));
            if (alpha)
                out.push_back(static_cast<std::uint8_t>(qAlpha(row[x])));
        }
    }
    // The 2.0 footer: no extension or developer area, then the signature
    // that lets a reader recognise the file by content.
    out.insert(out.end(), 8, 0);
    static constexpr char kSignature[] = "TRUEVISION-XFILE.";
    // sizeof counts the terminating zero, which is part of the signature and must be written too.
    out.insert(out.end(), kSignature, kSignature + sizeof kSignature);
    return out;
}

} // namespace compat::pixmill
