/*
 * Fades the rows of cut files by lowering the painter's opacity around the base class's drawing;
 * other rows are drawn as the base class does it.
 */
#include "modules/Dossola/pc/PcFileList.h"

#include "modules/Dossola/pc/PcFiles.h"

#include <QPainter>

namespace dossola {

void PcFileList::DrawItem(CiListDrawItem& item)
{
    // The row's item data must be null or the address of a living CPCFile.
    const auto* file = reinterpret_cast<const CPCFile*>(item.itemData);
    if (!file || !file->cut || !item.painter) {
        CiList::DrawItem(item);
        return;
    }
    const double opacity = item.painter->opacity();
    // Scales the opacity already set instead of replacing it, and puts it back afterwards so that
    // later drawing with this painter is not faded.
    item.painter->setOpacity(opacity * kCutOpacity);
    CiList::DrawItem(item);
    item.painter->setOpacity(opacity);
}

} // namespace dossola
