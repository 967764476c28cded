// Reading and writing picture files: Qt's image plugins for the formats they
// know, giflib (through CxGifReader and CxGifWriter) for GIF, our own coder for
// PCX and the Targa writer.
#include "compat/pixmill/CPixmill.h"

#include "compat/pixmill/CxGifReader.h"
#include "compat/pixmill/CxGifWriter.h"
#include "compat/pixmill/GifIo.h"
#include "compat/pixmill/PcxTga.h"
#include "compat/pixmill/QtPlugins.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include <cstring>

namespace {

using compat::pixmill::FormatOfQtName;
using compat::pixmill::QtReaderName;
using compat::pixmill::QtWriterName;

bool IsGif(const std::uint8_t* data, std::size_t size)
{
    // The size test comes first because memcmp reads six bytes, so shorter input is turned down
    // without reading past its end.
    return size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

bool ByContent(std::int32_t format)
{
    return format == CXIMAGE_FORMAT_UNKNOWN || format == CXIMAGE_FORMAT_ALL;
}

// Formats without alpha show see-through parts on white.
QImage OnWhite(const QImage& source)
{
    QImage image(source.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < image.height(); ++y) {
        // Pixels are read as 32-bit values with separate alpha, so callers pass only a picture
        // held with 32 bits.
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(in[x]);
            // Weighs the colour by alpha and white by the rest; the 127 rounds to nearest. Channel
            // 100 at alpha 128 gives (12800 + 32385 + 127) / 255 = 177, and alpha 0 gives 255.
            const auto mix = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            line[x] = qRgb(mix(qRed(in[x])), mix(qGreen(in[x])), mix(qBlue(in[x])));
        }
    }
    return image;
}

} // namespace

bool CPixmill::Load(const char16_t* path, std::int32_t format)
{
    std::vector<std::uint8_t> bytes;
    if (!compat::gifio::ReadFile(path, bytes)) {
        // Decode empties the object itself, but it is not reached here, so the old picture has to
        // be dropped before failing.
        Destroy();
        return Fail("cannot read the file");
    }
    return Decode(bytes.data(), bytes.size(), format);
}

// Tries up to three readings, stopping at the first that works: the format asked for, the one the
// content suggests, then Targa. The previous picture is gone even when all of them fail.
bool CPixmill::Decode(const std::uint8_t* data, std::size_t size, std::int32_t format)
{
    Destroy();
    if (data == nullptr || size == 0)
        return Fail("no data");
    if (!ByContent(format) && DecodeWith(data, size, format))
        return true;
    // Content decides when asked to, and when the named format did not fit
    // (phone files often carry the wrong extension).
    std::int32_t found = -1;
    // GIF and PCX are recognised first because DecodeWith sends them to their own decoders; only
    // the remaining data is put to Qt.
    if (IsGif(data, size)) {
        found = CXIMAGE_FORMAT_GIF;
    } else if (compat::pixmill::LooksLikePcx(data, size)) {
        found = CXIMAGE_FORMAT_PCX;
    } else {
        // Wraps the caller's bytes without copying them, which holds because the buffer is used
        // only inside this block while data is still valid.
        const QByteArray bytes
            = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        found = FormatOfQtName(QImageReader::imageFormat(&buffer));
    }
    // A negative value means nothing was recognised. A format equal to the requested one has
    // already failed above, so it is not decoded a second time.
    if (found >= 0 && found != format && DecodeWith(data, size, found))
        return true;
    // Targa has no magic number (only its 2.0 footer), so content sniffing
    // can take it for another format; it is tried last.
    if (found != CXIMAGE_FORMAT_TGA && format != CXIMAGE_FORMAT_TGA && DecodeWith(data, size, CXIMAGE_FORMAT_TGA))
        return true;
    return Fail("unknown or damaged picture");
}

// Makes one attempt with one format. Decode relies on a plain false here to move on to its next
// candidate.
bool CPixmill::DecodeWith(const std::uint8_t* data, std::size_t size, std::int32_t format)
{
    if (format == CXIMAGE_FORMAT_GIF)
        return DecodeGif(data, size);
    if (format == CXIMAGE_FORMAT_PCX) {
        QImage image;
        std::string error;
        if (!compat::pixmill::DecodePcx(data, size, GetMaxWidth(), GetMaxHeight(), image, error))
            return Fail(error.c_str());
        m_frames = 1;
        return Adopt(std::move(image), format);
    }
    const char* name = QtReaderName(format);
    // An empty name marks a format that has no Qt reader.
    if (*name == 0)
        return Fail("format not supported");
    QBuffer buffer;
    buffer.setData(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, name);
    reader.setDecideFormatFromContent(false);
    // Qt counts this limit in whole megabytes, so the largest picture at 4 bytes a pixel is
    // shifted down by 20 and one is added for the lost remainder. A maximum of 10000 by 10000
    // gives 400000000 bytes, 381 after the shift, so 382. The addition also keeps small maxima
    // from giving 0, which Qt takes as no limit. The 64-bit product avoids int overflow, and the
    // setting applies to the whole process.
    const qint64 limitBytes = qint64{GetMaxWidth()} * GetMaxHeight() * 4;
    QImageReader::setAllocationLimit(static_cast<int>(limitBytes >> 20) + 1);
    if (!reader.canRead())
        return Fail("damaged picture");
    // Checks the size in the header before any pixels are decoded. Some formats cannot tell it in
    // advance and return an invalid size, which is let through to the read.
    const QSize declared = reader.size();
    if (declared.isValid() && (declared.width() > GetMaxWidth() || declared.height() > GetMaxHeight()))
        return Fail("picture too large");
    QImage image;
    if (!reader.read(&image))
        return Fail("damaged picture");
    // Qt returns 0 when a format cannot count its images, yet one has just been read, so the count
    // is at least 1. Only that first image is kept.
    m_frames = std::max(1, reader.imageCount());
    return Adopt(std::move(image), format);
}

bool CPixmill::DecodeGif(const std::uint8_t* data, std::size_t size)
{
    CxGifReader reader;
    if (!reader.Open(data, size))
        return Fail(reader.GetLastError());
    // The reader fills this object directly, so there is no separate image to adopt and only the
    // format remains to be set.
    if (!reader.ReadIndexed(*this))
        return Fail("damaged GIF");
    m_format = CXIMAGE_FORMAT_GIF;
    return true;
}

bool CPixmill::Encode(std::vector<std::uint8_t>& out, std::int32_t format)
{
    out.clear();
    if (!IsValid())
        return Fail("no picture");
    if (format == CXIMAGE_FORMAT_GIF) {
        CxGifWriter writer;
        writer.OpenMemory();
        // An indexed picture hands its own palette to the writer before the frame is appended.
        // Transparency is passed as a colour, looked up from the index, and is left out when the
        // index is negative.
        if (m_image.format() == QImage::Format_Indexed8) {
            RGBQUAD palette[256];
            GetPalette(palette, m_image.colorCount());
            writer.SetPalette(palette, m_image.colorCount());
            if (m_transIndex >= 0)
                writer.SetTransparentColor(RGBQUADtoRGB(GetTransColor()));
        }
        // The bytes are taken only after both the append and the close have succeeded.
        if (!writer.Append(*this, 0, 0) || !writer.Close())
            return Fail(writer.GetLastError());
        out = writer.Bytes();
        return true;
    }
    if (format == CXIMAGE_FORMAT_PCX || format == CXIMAGE_FORMAT_TGA) {
        // Only PCX is flattened onto white; Targa receives the pixels as held, alpha included.
        const QImage image = m_bpp == 32 && format == CXIMAGE_FORMAT_PCX ? OnWhite(m_image) : m_image;
        out = format == CXIMAGE_FORMAT_PCX ? compat::pixmill::EncodePcx(image) : compat::pixmill::EncodeTga(image);
        // Both coders are taken to have failed when they return no bytes.
        if (out.empty())
            return Fail("cannot encode the picture");
        return true;
    }
    const char* name = QtWriterName(format);
    if (*name == 0)
        return Fail("format not supported");
    // JPEG has no alpha channel, so a 32-bit picture is blended onto white first.
    const QImage image = format == CXIMAGE_FORMAT_JPG && m_bpp == 32 ? OnWhite(m_image) : m_image;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, name);
    if (format == CXIMAGE_FORMAT_JPG)
        writer.setQuality(m_jpegQuality);
    if (!writer.write(image))
        return Fail("cannot encode the picture");
    out.assign(bytes.begin(), bytes.end());
    return true;
}

bool CPixmill::Encode(std::uint8_t*& buffer, std::int32_t& size, std::int32_t format)
{
    // Both results are cleared first, so after any failure the caller holds a null pointer and
    // size 0, with nothing to delete.
    buffer = nullptr;
    size = 0;
    std::vector<std::uint8_t> bytes;
    if (!Encode(bytes, format))
        return false;
    // The size is returned as a signed 32-bit number, whose largest value is 2147483647.
    if (bytes.size() > 0x7FFFFFFF)
        return Fail("picture too large");
    buffer = new std::uint8_t[bytes.size()];
    std::memcpy(buffer, bytes.data(), bytes.size());
    size = static_cast<std::int32_t>(bytes.size());
    return true;
}

bool CPixmill::Save(const char16_t* path, std::int32_t format)
{
    std::vector<std::uint8_t> bytes;
    // The whole file is built in memory before the path is touched, so a picture that cannot be
    // encoded leaves an existing file as it was.
    if (!Encode(bytes, format))
        return false;
    if (!compat::gifio::WriteFile(path, bytes))
        return Fail("cannot write the file");
    return true;
}
