/*
 * Fetches a picture by id from a module or the resource chain and returns a null pixmap when there
 * is none.
 */
#include "compat/trellis/ViewPictures.h"

#include "compat/ui/CImageList.h"
#include "compat/ui/ResourceImages.h"

#include "compat/trellis/TrellisGdi.h"

#include <set>
#include <utility>

namespace compat::trellis {

QPixmap viewPicture(UINT id, HINSTANCE module)
{
    if (id == 0)
        return {};
    QPixmap picture = module ? compat::ui::loadModuleBitmap(module, static_cast<compat::ResourceId>(id))
                             : QPixmap::fromImage(compat::ui::loadImage(id));
    if (picture.isNull()) {
        // Reported once: a list repaints its rows many times a second.
        static std::set<std::pair<const void*, UINT>> reported;
        // The insertion succeeds just for a new pair, so one id missing from two modules gives two
        // lines.
        if (reported.emplace(module, id).second)
            compat::trellis::report(QStringLiteral("picture %1 is missing; drawn plainly").arg(id));
    }
    return picture;
}

} // namespace compat::trellis
