/*
 * Looks pictures up by number or name in the library behind g_hSkinInstance and hands them out as
 * pixmap, image, path or cursor. The lookups made here test the instance and its resource set
 * first, so without a loaded skin they give an empty result, or the system's hand for the cursor.
 */
#include "host/SkinImages.h"

#include "compat/mfc/ResourceSet.h"
#include "compat/ui/ResourceImages.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"

namespace host {

QPixmap skinBitmap(unsigned id, bool magentaKey)
{
    return compat::ui::loadModuleBitmap(g_hSkinInstance, id, magentaKey);
}

QImage skinNamedImage(const char* name)
{
    // The name is tested too, because a string_view must not be built from a null pointer.
    if (!g_hSkinInstance || !g_hSkinInstance->resources || !name)
        return {};
    const compat::ImageEntry* image = g_hSkinInstance->resources->findImage(std::string_view(name));
    if (!image)
        return {};
    // As decoded, with no pixmap between: a large picture stays where the
    // skin library holds it.
    return compat::ui::readResourceImage(*image);
}

QString skinPicturePath(unsigned id)
{
    if (!g_hSkinInstance || !g_hSkinInstance->resources)
        return {};
    compat::ui::registerResourceImages();
    const compat::ImageEntry* image = g_hSkinInstance->resources->findImage(id);
    return image ? QString::fromStdString(image->path) : QString();
}

QCursor skinHandCursor()
{
    if (g_hSkinInstance && g_hSkinInstance->resources) {
        if (const compat::ImageEntry* image = g_hSkinInstance->resources->findImage(900)) {
            const QPixmap picture = compat::ui::loadResourcePixmap(*image);
            // An entry whose picture comes back null also ends at the system cursor.
            if (!picture.isNull())
                return QCursor(picture, image->hotspotX, image->hotspotY);
        }
    }
    return QCursor(Qt::PointingHandCursor);
}

} // namespace host
