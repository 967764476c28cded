/*
 * Keeps one picture in a QImage and creates, recolours, turns, scales and paints it. m_image is
 * held as Indexed8, RGB32 or ARGB32, while m_bpp records the depth that callers see: 1, 4 and 8
 * bits share Indexed8, 24 is RGB32 and 32 is ARGB32. Create, CreateFmBmpHandle, Resample and turns
 * by odd angles bring their result in through Adopt, which checks the size limits and picks the
 * format. The methods that change depth replace m_image directly, so they must set m_bpp and
 * m_transIndex themselves.
 */
#include "compat/pixmill/CPixmill.h"

#include "compat/pixmill/PaletteMapper.h"

#include <QPainter>
#include <QRect>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// 12288 x 12288, what the host sets at start; the decoders refuse more.
std::atomic<int> g_maxWidth{0x3000};
std::atomic<int> g_maxHeight{0x3000};

// Gives the smallest depth whose index range holds the table: 2 colours need 1 bit, 3 to 16 need
// 4, and 17 or more count as 8.
int BppForColours(qsizetype colours)
{
    return colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
}

// Any depth other than 1 or 4 gets the 256-entry table, 216 cube colours plus 40 greys. Entry 0 is
// black in all three tables, which Create relies on when it fills with index 0.
QList<QRgb> StandardPalette(int bpp)
{
    QList<QRgb> palette;
    if (bpp == 1) {
        palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    } else if (bpp == 4) {
        static constexpr QRgb kVga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
            0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
        // The constants have no alpha byte, so it is set to opaque here.
        for (QRgb colour : kVga)
            palette.append(0xFF000000U | colour);
    } else {
        // A 6 x 6 x 6 colour cube, then 40 grey levels.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    palette.append(qRgb(r * 51, g * 51, b * 51));
        // Adding 19, half of 39 rounded down, rounds to the nearest level: i = 1 gives 274 / 39 =
        // 7, and i = 39 gives exactly 255.
        for (int i = 0; i < 40; ++i) {
            const int level = (i * 255 + 19) / 39;
            palette.append(qRgb(level, level, level));
        }
    }
    return palette;
}

// RGBQUAD stores blue first. Without withAlpha the fourth byte is 0, not 255, so it must not be
// taken for opacity.
RGBQUAD ToQuad(QRgb colour, bool withAlpha)
{
    return RGBQUAD{static_cast<BYTE>(qBlue(colour)), static_cast<BYTE>(qGreen(colour)), static_cast<BYTE>(qRed(colour)),
        static_cast<BYTE>(withAlpha ? qAlpha(colour) : 0)};
}

} // namespace

CPixmill::CPixmill(std::int32_t format)
    : m_format(format)
{ }

CPixmill::CPixmill(const char16_t* path, std::int32_t format)
{
    Load(path, format);
}

CPixmill::CPixmill(const std::uint8_t* data, std::size_t size, std::int32_t format)
{
    Decode(data, size, format);
}

// The limits are shared by all pictures in the process. Zero or negative values are raised to 1.
void CPixmill::SetMaxSize(int width, int height)
{
    g_maxWidth = std::max(1, width);
    g_maxHeight = std::max(1, height);
}

int CPixmill::GetMaxWidth()
{
    return g_maxWidth;
}

int CPixmill::GetMaxHeight()
{
    return g_maxHeight;
}

// Returns false so that a caller can write return Fail(...), or ok || Fail(...), in one statement.
bool CPixmill::Fail(const char* message)
{
    m_lastError = message;
    return false;
}

void CPixmill::SetJpegQuality(int quality)
{
    m_jpegQuality = std::clamp(quality, 0, 100);
}

// Anything that isn't a valid entry of an indexed picture turns transparency off, stored as -1.
void CPixmill::SetTransIndex(int index)
{
    m_transIndex
        = m_image.format() == QImage::Format_Indexed8 && index >= 0 && index < m_image.colorCount() ? index : -1;
}

// All zeros also describes a black entry, so the result alone doesn't tell whether a transparent
// colour is set.
RGBQUAD CPixmill::GetTransColor() const
{
    if (m_transIndex < 0)
        return RGBQUAD{0, 0, 0, 0};
    return ToQuad(m_image.color(m_transIndex), false);
}

// Takes over a picture and settles format, depth and frame count. A null or too large picture is
// refused before the current one is touched, so Resample can fail on it and keep what it had.
bool CPixmill::Adopt(QImage image, std::int32_t format)
{
    if (image.isNull())
        return Fail("no picture");
    if (image.width() > GetMaxWidth() || image.height() > GetMaxHeight())
        return Fail("picture too large");
    // The old index belonged to the old colour table.
    m_transIndex = -1;
    switch (image.format()) {
    case QImage::Format_Indexed8:
        break;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Grayscale8:
        image = image.convertToFormat(QImage::Format_Indexed8);
        break;
    default:
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        break;
    }
    if (image.isNull())
        return Fail("out of memory");
    if (image.format() == QImage::Format_Indexed8) {
        // An indexed picture without a table gets all 256 standard entries, so each possible index
        // has a colour.
        if (image.colorCount() == 0)
            image.setColorTable(StandardPalette(8));
        // Indices past the table would read outside it later.
        const int colours = image.colorCount();
        for (int y = 0; y < image.height(); ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x)
                if (line[x] >= colours)
                    line[x] = 0;
        }
        // The depth follows the size of the table, not of the stored pixels, which take one byte
        // each: a 16-entry table makes a 4-bit picture.
        m_bpp = BppForColours(colours);
    } else {
        m_bpp = image.format() == QImage::Format_ARGB32 ? 32 : 24;
    }
    m_image = std::move(image);
    m_format = format;
    // A count above one that was set earlier is kept; otherwise a valid picture has one frame.
    m_frames = std::max(m_frames, 1);
    m_lastError.clear();
    return true;
}

// The old picture is dropped first, so after a failure there is none. Indexed and 24-bit pictures
// start black, 32-bit ones fully transparent.
bool CPixmill::Create(int width, int height, int bpp, std::int32_t format)
{
    Destroy();
    if (width <= 0 || height <= 0 || width > GetMaxWidth() || height > GetMaxHeight())
        return Fail("bad picture size");
    QImage image;
    if (bpp == 1 || bpp == 4 || bpp == 8) {
        image = QImage(width, height, QImage::Format_Indexed8);
        if (!image.isNull()) {
            image.setColorTable(StandardPalette(bpp));
            image.fill(0U);
        }
    } else if (bpp == 24 || bpp == 32) {
        image = QImage(width, height, bpp == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (!image.isNull())
            image.fill(bpp == 32 ? qRgba(0, 0, 0, 0) : qRgb(0, 0, 0));
    } else {
        return Fail("unsupported bit count");
    }
    m_frames = 1;
    if (!Adopt(std::move(image), format))
        return false;
    m_bpp = bpp;
    return true;
}

bool CPixmill::CreateFmBmpHandle(const QImage& bitmap)
{
    // Set before the call, since Adopt would keep a larger count from the picture before.
    m_frames = 1;
    return Adopt(bitmap, CXIMAGE_FORMAT_BMP);
}

// Returns true colour: with alpha for 32 bits, opaque otherwise. The transparent index has no
// effect here; Stretch deals with it on its own.
QImage CPixmill::MakeBitmap() const
{
    if (!IsValid())
        return QImage();
    return m_image.convertToFormat(m_bpp == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// Leaves the format, the last error and the JPEG quality as they were.
void CPixmill::Destroy()
{
    m_image = QImage();
    m_bpp = 0;
    m_transIndex = -1;
    m_frames = 0;
}

// Fills raw bytes, so in a 32-bit picture the value goes into alpha as well: Clear(0) makes it
// fully transparent.
void CPixmill::Clear(std::uint8_t value)
{
    if (!IsValid())
        return;
    for (int y = 0; y < m_image.height(); ++y)
        std::fill_n(m_image.scanLine(y), m_image.bytesPerLine(), value);
    // The value may lie past the colour table; such pixels then take entry 0. Clear(255) on a
    // 16-colour picture therefore gives index 0 everywhere.
    if (m_image.format() == QImage::Format_Indexed8)
        for (int y = 0; y < m_image.height(); ++y)
            std::replace_if(
                m_image.scanLine(y), m_image.scanLine(y) + m_image.width(),
                [this](uchar index) { return index >= m_image.colorCount(); }, uchar{0});
}

// Makes the picture 32-bit and does nothing to one that already is, so callers can use it freely
// before touching alpha.
bool CPixmill::AlphaCreate()
{
    if (!IsValid())
        return false;
    if (m_bpp != 32) {
        QImage rgba = m_image.convertToFormat(QImage::Format_ARGB32);
        // The indices are read from m_image while rgba is changed, so m_image may be replaced only
        // after this loop. An index of 0 or more goes with an Indexed8 picture, where a pixel is
        // one byte.
        if (m_transIndex >= 0) {
            // The transparent entry becomes see-through, the rest opaque.
            for (int y = 0; y < m_image.height(); ++y) {
                const uchar* indices = m_image.constScanLine(y);
                auto* line = reinterpret_cast<QRgb*>(rgba.scanLine(y));
                for (int x = 0; x < m_image.width(); ++x)
                    if (indices[x] == m_transIndex)
                        line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 0);
            }
        }
        m_image = std::move(rgba);
        m_bpp = 32;
        m_transIndex = -1;
    }
    return true;
}

// Sets the same alpha on all pixels, including those that AlphaCreate has just made see-through
// for the transparent index.
void CPixmill::AlphaSet(std::uint8_t alpha)
{
    if (!AlphaCreate())
        return;
    for (int y = 0; y < m_image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        for (int x = 0; x < m_image.width(); ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
    }
}

int CPixmill::GetNumColors() const
{
    return m_image.format() == QImage::Format_Indexed8 ? m_image.colorCount() : 0;
}

// The array must have room for count entries. Those past the table are zeroed: asking a 16-colour
// picture for 256 gives 240 zero entries.
bool CPixmill::GetPalette(RGBQUAD* palette, int count) const
{
    if (palette == nullptr || GetNumColors() == 0)
        return false;
    for (int i = 0; i < count; ++i)
        palette[i] = i < m_image.colorCount() ? ToQuad(m_image.color(i), false) : RGBQUAD{0, 0, 0, 0};
    return true;
}

// At most 256 entries are used, as an index is one byte. The depth stays as it was even if the new
// table is shorter, and the fourth byte of the entries is ignored.
void CPixmill::SetPalette(const RGBQUAD* palette, int count)
{
    if (palette == nullptr || count <= 0 || m_image.format() != QImage::Format_Indexed8)
        return;
    QList<QRgb> table;
    for (int i = 0; i < std::min(count, 256); ++i)
        table.append(qRgb(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue));
    // Pixels that would point past the new table take entry 0.
    for (int y = 0; y < m_image.height(); ++y) {
        uchar* line = m_image.scanLine(y);
        for (int x = 0; x < m_image.width(); ++x)
            if (line[x] >= table.size())
                line[x] = 0;
    }
    m_image.setColorTable(table);
    if (m_transIndex >= table.size())
        m_transIndex = -1;
}

void CPixmill::SetStdPalette()
{
    if (m_image.format() != QImage::Format_Indexed8)
        return;
    // Chosen by m_bpp and not by the current table, so a 4-bit picture gets 16 entries. Going
    // through SetPalette also corrects pixels and a transparent index that would fall outside.
    const QList<QRgb> table = StandardPalette(m_bpp);
    std::vector<RGBQUAD> quads;
    for (QRgb colour : table)
        quads.push_back(ToQuad(colour, false));
    SetPalette(quads.data(), static_cast<int>(quads.size()));
}

bool CPixmill::IncreaseBpp(int bpp)
{
    if (!IsValid())
        return Fail("no picture");
    if (bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return Fail("unsupported bit count");
    // A picture that is already deep enough is left alone, and that counts as success.
    if (bpp <= m_bpp)
        return true;
    // The pixels are stored as one byte at each of these depths, so only the number changes; the
    // table keeps its size.
    if (bpp <= 8) {
        m_bpp = bpp;
        return true;
    }
    // Going to 32 bits turns the transparent entry into alpha 0, while going to 24 bits below
    // loses it.
    if (bpp == 32)
        return AlphaCreate();
    m_image = m_image.convertToFormat(QImage::Format_RGB32);
    m_bpp = 24;
    m_transIndex = -1;
    return !m_image.isNull() || Fail("out of memory");
}

// Maps each pixel onto a table of at most 1 << bpp colours, the caller's or the standard one. It
// goes through true colour, so a picture that is already indexed is mapped anew; alpha and the
// transparent index are lost.
bool CPixmill::DecreaseBpp(int bpp, bool errorDiffusion, const RGBQUAD* palette, int paletteCount)
{
    if (!IsValid())
        return Fail("no picture");
    if (bpp != 1 && bpp != 4 && bpp != 8)
        return Fail("unsupported bit count");
    const int limit = 1 << bpp;
    QList<QRgb> table;
    if (palette != nullptr) {
        // With a count of 0 or less the caller's array must hold the full number of entries, such
        // as 16 for 4 bits.
        const int count = paletteCount > 0 ? std::min(paletteCount, limit) : limit;
        for (int i = 0; i < count; ++i)
            table.append(qRgb(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue));
    } else {
        table = StandardPalette(bpp);
    }

    const QImage source = MakeBitmap().convertToFormat(QImage::Format_RGB32);
    QImage target(source.width(), source.height(), QImage::Format_Indexed8);
    if (target.isNull())
        return Fail("out of memory");
    target.setColorTable(table);
    compat::PaletteMapper mapper(table);
    const int w = source.width();
    // Floyd-Steinberg: errors of this row and the next, per channel.
    std::vector<int> current(static_cast<std::size_t>(w + 2) * 3, 0);
    std::vector<int> next(current.size(), 0);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* out = target.scanLine(y);
        // After the swap this buffer still holds the errors of the row just finished.
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < w; ++x) {
            int channel[3] = {qRed(in[x]), qGreen(in[x]), qBlue(in[x])};
            // Pixel x uses cell x + 1. The spare cells at both ends take the shares that fall off
            // the left and right edges, so the writes below need no bounds check.
            const std::size_t at = static_cast<std::size_t>(x + 1) * 3;
            if (errorDiffusion)
                for (int c = 0; c < 3; ++c)
                    channel[c] = std::clamp(channel[c] + current[at + static_cast<std::size_t>(c)] / 16, 0, 255);
            const std::uint8_t index = mapper.Map(qRgb(channel[0], channel[1], channel[2]));
            out[x] = index;
            if (!errorDiffusion)
                continue;
            const QRgb chosen = table[index];
            const int error[3] = {channel[0] - qRed(chosen), channel[1] - qGreen(chosen), channel[2] - qBlue(chosen)};
            for (std::size_t c = 0; c < 3; ++c) {
                // The shares are kept in sixteenths and divided when read. An error of 32 adds
                // 224, 96, 160 and 32, that is 14 to the right, 6 below left, 10 below and 2 below
                // right, 32 in all.
                current[at + 3 + c] += error[c] * 7;
                next[at - 3 + c] += error[c] * 3;
                next[at + c] += error[c] * 5;
                next[at + 3 + c] += error[c];
            }
        }
        std::swap(current, next);
    }
    m_image = std::move(target);
    m_bpp = bpp;
    m_transIndex = -1;
    return true;
}

// The result has 256 grey entries and 8 bits whatever the depth was before, and alpha is dropped.
bool CPixmill::GrayScale()
{
    if (!IsValid())
        return Fail("no picture");
    const QImage source = MakeBitmap();
    QImage grey(source.width(), source.height(), QImage::Format_Indexed8);
    if (grey.isNull())
        return Fail("out of memory");
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table.append(qRgb(i, i, i));
    grey.setColorTable(table);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* out = grey.scanLine(y);
        // The weights add up to 1000, so white stays 255, and the 500 rounds: pure red gives
        // (76245 + 500) / 1000 = 76.
        for (int x = 0; x < source.width(); ++x)
            out[x] = static_cast<uchar>((qRed(in[x]) * 299 + qGreen(in[x]) * 587 + qBlue(in[x]) * 114 + 500) / 1000);
    }
    m_image = std::move(grey);
    m_bpp = 8;
    m_transIndex = -1;
    return true;
}

// Turns a caller's y into a QImage row, or gives -1 when there is no picture or the point lies
// outside; nothing is clamped. With a height of 100, y = 0 is row 99.
int CPixmill::ClampedIndex(int x, int y) const
{
    // Callers count rows from the bottom.
    if (!IsValid() || x < 0 || y < 0 || x >= m_image.width() || y >= m_image.height())
        return -1;
    return m_image.height() - 1 - y;
}

RGBQUAD CPixmill::GetPixelColor(int x, int y) const
{
    const int row = ClampedIndex(x, y);
    if (row < 0)
        return RGBQUAD{0, 0, 0, 0};
    return ToQuad(m_image.pixel(x, row), m_bpp == 32);
}

// -1 means either outside the picture or a picture without a palette.
int CPixmill::GetPixelIndex(int x, int y) const
{
    const int row = ClampedIndex(x, y);
    if (row < 0 || m_image.format() != QImage::Format_Indexed8)
        return -1;
    return m_image.pixelIndex(x, row);
}

bool CPixmill::SetPixelColor(int x, int y, RGBQUAD colour)
{
    const int row = ClampedIndex(x, y);
    if (row < 0)
        return false;
    const QRgb rgb = qRgba(colour.rgbRed, colour.rgbGreen, colour.rgbBlue, m_bpp == 32 ? colour.rgbReserved : 255);
    // The mapper picks from the entries that exist; the table doesn't grow. It is built anew for
    // each pixel set, which matters in a loop.
    if (m_image.format() == QImage::Format_Indexed8)
        m_image.setPixel(x, row, compat::PaletteMapper(m_image.colorTable()).Map(rgb));
    else
        m_image.setPixel(x, row, rgb);
    return true;
}

bool CPixmill::SetPixelColor(int x, int y, COLORREF colour)
{
    RGBQUAD quad = RGBtoRGBQUAD(colour);
    // A COLORREF has no alpha and the conversion leaves 0, which would make the pixel see-through
    // in a 32-bit picture.
    quad.rgbReserved = 255;
    return SetPixelColor(x, y, quad);
}

COLORREF CPixmill::RGBQUADtoRGB(RGBQUAD colour)
{
    return RGB(colour.rgbRed, colour.rgbGreen, colour.rgbBlue);
}

// A COLORREF keeps red in its lowest byte: 0x00332211 is red 0x11, green 0x22, blue 0x33.
RGBQUAD CPixmill::RGBtoRGBQUAD(COLORREF colour)
{
    return RGBQUAD{static_cast<BYTE>((colour >> 16) & 0xFF), static_cast<BYTE>((colour >> 8) & 0xFF),
        static_cast<BYTE>(colour & 0xFF), 0};
}

bool CPixmill::Mirror()
{
    if (!IsValid())
        return false;
    // The first flag swaps left and right, the second top and bottom.
    m_image = m_image.mirrored(true, false);
    return true;
}

bool CPixmill::Flip()
{
    if (!IsValid())
        return false;
    m_image = m_image.mirrored(false, true);
    return true;
}

// With out given, this picture stays as it is and out gets a turned copy, even for an angle of 0.
// An invalid call is reported on this object, later failures on the target.
bool CPixmill::Rotate(float degrees, CPixmill* out)
{
    if (!IsValid() || !std::isfinite(degrees))
        return Fail("no picture");
    CPixmill& target = out != nullptr ? *out : *this;
    if (out != nullptr)
        *out = *this;
    // fmod keeps the sign, so 450 becomes 90 and -450 becomes -90.
    const double angle = std::fmod(static_cast<double>(degrees), 360.0);
    if (angle == 0.0)
        return true;
    QTransform transform;
    // Positive angles turn counter-clockwise; the y axis points down.
    transform.rotate(-angle);
    // Quarter turns only move pixels, so nothing is blended and an indexed picture can keep its
    // table and transparent index.
    if (std::fmod(angle, 90.0) == 0.0) {
        target.m_image = target.m_image.transformed(transform);
        return !target.m_image.isNull() || target.Fail("out of memory");
    }
    // Other angles blend neighbouring pixels into colours that a palette may lack, hence true
    // colour. The alpha channel marks the corners that the turned picture doesn't cover.
    QImage rgba = target.MakeBitmap().convertToFormat(QImage::Format_ARGB32);
    QImage turned = rgba.transformed(transform, Qt::SmoothTransformation);
    if (turned.isNull() || turned.width() > GetMaxWidth() || turned.height() > GetMaxHeight())
        return target.Fail("rotated picture too large");
    if (target.m_bpp != 32) {
        // Corners outside the turned picture show white.
        QImage flat(turned.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, turned);
        painter.end();
        turned = flat;
    }
    const int bpp = target.m_bpp;
    const std::int32_t format = target.m_format;
    if (!target.Adopt(turned, format))
        return false;
    if (bpp <= 8)
        target.m_bpp = 24;
    return true;
}

// Smooth scaling mixes colours too, so an indexed picture comes out as 24-bit and without its
// transparent index, which Adopt resets.
bool CPixmill::Resample(int width, int height)
{
    if (!IsValid() || width <= 0 || height <= 0 || width > GetMaxWidth() || height > GetMaxHeight())
        return Fail("bad picture size");
    QImage scaled = MakeBitmap().scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int bpp = m_bpp;
    if (!Adopt(scaled, m_format))
        return false;
    if (bpp < 24)
        m_bpp = 24;
    return true;
}

// Returns 1 if it painted and 0 if there was nothing to paint. An empty src means the whole
// picture; a src reaching outside is cut to the picture, and what is left is stretched over all of
// dst.
int CPixmill::Stretch(QPainter& painter, const QRect& dst, const QRect& src) const
{
    if (!IsValid() || dst.isEmpty())
        return 0;
    const QRect from = src.isEmpty() ? m_image.rect() : src.intersected(m_image.rect());
    if (from.isEmpty())
        return 0;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Works on top of the alpha of each pixel: a value of 128 paints at about half strength.
    painter.setOpacity(m_alphaMax / 255.0);
    QImage picture = MakeBitmap();
    // The transparent index is turned into alpha on a copy, since this method is const and the
    // picture must stay indexed.
    if (m_transIndex >= 0) {
        CPixmill copy(*this);
        copy.AlphaCreate();
        picture = copy.m_image;
    }
    painter.drawImage(dst, picture, from);
    painter.restore();
    return 1;
}

// A negative width or height means the picture's own; zero makes an empty target, so Stretch
// paints nothing and returns 0.
int CPixmill::Draw(QPainter& painter, int x, int y, int width, int height) const
{
    if (!IsValid())
        return 0;
    const int w = width < 0 ? m_image.width() : width;
    const int h = height < 0 ? m_image.height() : height;
    return Stretch(painter, QRect(x, y, w, h), QRect());
}
