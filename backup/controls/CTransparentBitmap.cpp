/*
 * Loads the chosen bitmap anew for each drawing and paints it unscaled at its place in the draw
 * rectangle.
 */
#include "backup/controls/CTransparentBitmap.h"

#include "compat/ui/ResourceImages.h"

#include <QPainter>
#include <QPixmap>

namespace safekeep {

void CTransparentBitmap::SetBitmaps(UINT id, UINT id2)
{
    m_id = id;
    m_id2 = id2;
}

// Top 10, height 40 and a bitmap 16 high give 10 + 24 / 2 = 22.
QPoint CTransparentBitmap::placeIn(const QRect& rect, QSize bitmap)
{
    return QPoint(rect.left(), rect.top() + (rect.height() - bitmap.height()) / 2);
}

void CTransparentBitmap::Draw(QPainter* painter) const
{
    if (!painter || !m_shown)
        return;
    const QPixmap picture = compat::ui::loadModuleBitmap(m_instance, m_id, true);
    if (picture.isNull())
        return;
    painter->drawPixmap(placeIn(m_rect, picture.size()), picture);
}

} // namespace safekeep
