#include "compat/ui/ResourceImages.h"

#include "compat/mfc/ResourceHandles.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/win/Modules.h"

#include <QBitmap>
#include <QImage>
#include <QResource>
#include <QString>

namespace compat::ui {

void registerResourceImages()
{
    static bool listening = false;
    if (listening)
        return;
    listening = true;
    compat::ResourceChain::process().onAdd([](const compat::ResourceSet& set) {
        // Qt reads the bytes in place; sets live for the life of the process.
        if (set.imageData())
            QResource::registerResource(set.imageData());
    });
    compat::ResourceChain::process().onRemove([](const compat::ResourceSet& set) {
        if (set.imageData())
            QResource::unregisterResource(set.imageData());
    });
}

QPixmap loadResourcePixmap(const compat::ImageEntry& image, bool magentaKey)
{
    registerResourceImages();
    QImage picture(QString::fromStdString(image.path));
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
