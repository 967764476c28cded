#include "modules/Reelhouse/preview/SkinBitmap.h"

#include "compat/ui/CImageList.h"

#include <QPainter>

namespace reelhouse {

namespace {

constexpr QRgb kSkinKey = 0xFF00FF;

} // namespace

SkinDrawPlan PlanSkinDraw(
    QSize bitmap, int x, int y, int width, int height, int sourceX, int sourceY, bool stretch, bool centre, bool right)
{
    const int bw = bitmap.width();
    const int bh = bitmap.height();
    const int w = width ? width : bw;
    const int h = height ? height : bh;
    // A centred axis only moves when the area is larger than the bitmap.
    const bool centreX = centre && w > bw;
    const bool centreY = centre && h > bh;
    const int cx = centreX ? (w - bw) / 2 : 0;
    const int cy = centreY ? (h - bh) / 2 : 0;
    if (stretch)
        return {QRect(0, 0, bw, bh), QRect(x + cx, y + cy, centreX ? bw : w, centreY ? bh : h)};
    const int sx = right ? bw - w : sourceX;
    // Only what the bitmap holds is copied; the rest of the area stays.
    const QRect wanted(sx, sourceY, w, h);
    const QRect source = wanted.intersected(QRect(0, 0, bw, bh));
    if (source.isEmpty())
        return {};
    return {source, QRect(x + cx + source.x() - sx, y + cy + source.y() - sourceY, source.width(), source.height())};
}

CSkinBitmap::CSkinBitmap(UINT bitmapId, int frameWidth, int frameHeight, bool keepPlainCopy)
{
    build(compat::ui::loadImage(bitmapId), frameWidth, frameHeight, keepPlainCopy);
}

CSkinBitmap::CSkinBitmap(const QImage& picture, int frameWidth, int frameHeight, bool keepPlainCopy)
{
    build(picture, frameWidth, frameHeight, keepPlainCopy);
}

void CSkinBitmap::build(const QImage& picture, int frameWidth, int frameHeight, bool keepPlainCopy)
{
    if (picture.isNull())
        return;
    const QImage plain = picture.convertToFormat(QImage::Format_RGB32);
    m_masked = compat::ui::keyedImage(plain, kSkinKey);
    m_opaque = plain;
    if (!keepPlainCopy) {
        for (int row = 0; row < m_opaque.height(); ++row) {
            auto* line = reinterpret_cast<QRgb*>(m_opaque.scanLine(row));
            for (int col = 0; col < m_opaque.width(); ++col)
                if ((line[col] & 0xFFFFFF) == kSkinKey)
                    line[col] = qRgb(0, 0, 0);
        }
    }
    m_frameWidth = frameWidth > 0 ? frameWidth : plain.width();
    m_frameHeight = frameHeight > 0 ? frameHeight : plain.height();
    m_vertical = plain.width() < plain.height();
    m_frameCount = m_vertical ? plain.height() / m_frameHeight : plain.width() / m_frameWidth;
}

BOOL CSkinBitmap::Draw(QPainter* painter, int x, int y, int width, int height, int sourceX, int sourceY, bool stretch,
    bool centre, bool rightAlign) const
{
    if (!painter)
        return FALSE;
    if (!IsLoaded())
        return TRUE;
    const SkinDrawPlan plan
        = PlanSkinDraw(m_opaque.size(), x, y, width, height, sourceX, sourceY, stretch, centre, rightAlign);
    if (!plan.source.isEmpty() && !plan.target.isEmpty())
        painter->drawImage(plan.target, m_opaque, plan.source);
    return TRUE;
}

BOOL CSkinBitmap::GetFrameRect(int index, QRect& rect, bool raw, const QPoint* position) const
{
    if (index < 0 || index >= m_frameCount)
        return FALSE;
    QPoint at(m_vertical ? 0 : index * m_frameWidth, m_vertical ? index * m_frameHeight : 0);
    if (!raw)
        at += position ? *position : m_drawPosition;
    rect = QRect(at, QSize(m_frameWidth, m_frameHeight));
    return TRUE;
}

BOOL CSkinBitmap::DrawFrame(QPainter* painter, int index, bool addFrameOffset, const QPoint* position) const
{
    QRect source;
    if (!painter || !GetFrameRect(index, source, true))
        return FALSE;
    QPoint at = position ? *position : m_drawPosition;
    if (addFrameOffset)
        at += source.topLeft();
    painter->drawImage(at, m_masked, source);
    return TRUE;
}

} // namespace reelhouse
