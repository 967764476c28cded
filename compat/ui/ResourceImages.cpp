#include "compat/ui/ResourceImages.h"

#include "compat/mfc/ResourceHandles.h"

#include "compat/mfc/ReadyBitmap.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/win/Bytes.h"
#include "compat/win/Modules.h"

#include <QBitmap>
#include <QByteArray>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QResource>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace compat::ui {

namespace {

// What this process registered with Qt, taken back at exit before Qt's own
// list of resources goes (the first registration makes that list, so it
// outlives this holder): nothing registered is left unreachable at exit,
// with or without an application object.
struct Registrations
{
    std::vector<const unsigned char*> data;
    ~Registrations()
    {
        for (const unsigned char* d : data)
            QResource::unregisterResource(d);
    }
};

std::vector<const unsigned char*>& registered()
{
    static Registrations registrations;
    return registrations.data;
}

// An uncompressed BMP of opaque 32-bit rows stored top-down on a 4-byte
// boundary is drawn where its library holds it: no decoding, no copy (a
// caller that writes to the picture gets its own copy). Libraries stay
// mapped for the life of the process. Null for anything else.
QImage mappedBitmap(const QResource& resource)
{
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return {};
    const uchar* bytes = resource.data();
    const auto shape = compat::readyBitmapShape(bytes, static_cast<std::size_t>(std::max<qint64>(resource.size(), 0)));
    if (!shape)
        return {};
    const uchar* rows = bytes + shape->rowsOffset;
    if (reinterpret_cast<std::uintptr_t>(rows) % 4 != 0)
        return {};
    return QImage(rows, shape->width, shape->height, shape->width * 4, QImage::Format_RGB32);
}

QImage plainBitmap(const QResource& resource)
{
    if (resource.compressionAlgorithm() == QResource::NoCompression)
        return decodePlainBitmap(resource.data(), static_cast<std::size_t>(std::max<qint64>(resource.size(), 0)));
    const QByteArray bytes = resource.uncompressedData();
    return decodePlainBitmap(reinterpret_cast<const uchar*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
}

} // namespace

QImage decodePlainBitmap(const unsigned char* bytes, std::size_t size)
{
    constexpr std::size_t kFileHeader = 14;
    constexpr std::uint32_t kInfoHeader = 40;
    if (!bytes || size < kFileHeader + kInfoHeader || bytes[0] != 'B' || bytes[1] != 'M')
        return {};
    const std::span<const std::uint8_t> file(bytes, size);
    const std::span<const std::uint8_t> info = file.subspan(kFileHeader);
    if (compat::getLe32(info) != kInfoHeader || compat::getLe16(info, 12) != 1 || compat::getLe16(info, 14) != 24
        || compat::getLe32(info, 16) != 0)
        return {};
    const auto width = static_cast<std::int32_t>(compat::getLe32(info, 4));
    const auto height = static_cast<std::int32_t>(compat::getLe32(info, 8));
    constexpr std::int32_t kMaxSide = 32767;
    if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide)
        return {};
    const int rows = height < 0 ? -height : height;
    // Qt's reader refuses pictures past its allocation limit; so does this.
    constexpr std::size_t kMaxPixels = std::size_t{64} << 20;
    if (static_cast<std::size_t>(width) * static_cast<std::size_t>(rows) > kMaxPixels)
        return {};
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    const std::size_t offset = compat::getLe32(file, 10);
    if (offset < kFileHeader + kInfoHeader || offset > size
        || (size - offset) / stride < static_cast<std::size_t>(rows))
        return {};
    QImage image(width, rows, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    for (int y = 0; y < rows; ++y) {
        // Rows are stored bottom-up unless the height is negative.
        const uchar* in = bytes + offset + stride * static_cast<std::size_t>(height < 0 ? y : rows - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, in += 3)
            out[x] = qRgb(in[2], in[1], in[0]);
    }
    if (const auto dpm = static_cast<std::int32_t>(compat::getLe32(info, 24)); dpm > 0)
        image.setDotsPerMeterX(dpm);
    if (const auto dpm = static_cast<std::int32_t>(compat::getLe32(info, 28)); dpm > 0)
        image.setDotsPerMeterY(dpm);
    return image;
}

void registerResourceImages()
{
    static bool listening = false;
    if (listening)
        return;
    listening = true;
    compat::ResourceChain::process().onAdd([](const compat::ResourceSet& set) {
        // Qt reads the bytes in place; sets live for the life of the process.
        if (set.imageData() && QResource::registerResource(set.imageData()))
            registered().push_back(set.imageData());
    });
    compat::ResourceChain::process().onRemove([](const compat::ResourceSet& set) {
        auto& data = registered();
        if (const auto at = std::find(data.begin(), data.end(), set.imageData()); at != data.end()) {
            QResource::unregisterResource(set.imageData());
            data.erase(at);
        }
    });
}

QImage readResourceImage(const compat::ImageEntry& image)
{
    registerResourceImages();
    const QString path = QString::fromStdString(image.path);
    if (const QResource resource(path); resource.isValid()) {
        if (QImage mapped = mappedBitmap(resource); !mapped.isNull())
            return mapped;
        if (QImage plain = plainBitmap(resource); !plain.isNull())
            return plain;
    }
    // Read by the file's suffix: letting Qt find the format loads every image
    // plugin it has, and their libraries, at the first picture of the process.
    // A file that is not what its suffix says is still found by probing.
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    QImage picture = reader.read();
    if (picture.isNull() && reader.error() != QImageReader::FileNotFoundError)
        picture = QImage(path);
    return picture;
}

QPixmap loadResourcePixmap(const compat::ImageEntry& image, bool magentaKey)
{
    const QImage picture = readResourceImage(image);
    if (picture.isNull())
        return {};
    QPixmap pixmap = QPixmap::fromImage(picture);
    if (magentaKey)
        pixmap.setMask(pixmap.createMaskFromColor(QColor(0xFF, 0x00, 0xFF), Qt::MaskInColor));
    return pixmap;
}

QPixmap loadModuleBitmap(HINSTANCE module, compat::ResourceId id, bool magentaKey)
{
    if (!module || !module->resources)
        return {};
    const compat::ImageEntry* image = module->resources->findImage(id);
    if (!image || image->type == compat::ImageType::Icon || image->type == compat::ImageType::Cursor)
        return {};
    return loadResourcePixmap(*image, magentaKey);
}

QIcon iconFromHandle(HICON icon)
{
    if (!icon || !icon->image)
        return {};
    registerResourceImages();
    // Every size the icon file holds, not only its first picture.
    const QIcon picture(QString::fromStdString(icon->image->path));
    return picture.availableSizes().isEmpty() ? QIcon() : picture;
}

} // namespace compat::ui
