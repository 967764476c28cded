#include "compat/ui/ResourceImages.h"

#include "compat/mfc/ResourceHandles.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/win/Modules.h"

#include <QBitmap>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QResource>
#include <QString>

#include <algorithm>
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

} // namespace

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
