/*
 * Draws a skin bitmap in two ways from two images made of the same picture. The base strip holds
 * the keyed image and supplies the frames for GetFrameRect and DrawFrame, while Draw copies from
 * the opaque image. PlanSkinDraw works out the placement for Draw without painting, so it needs
 * only sizes.
 */
#include "modules/Reelhouse/preview/SkinBitmap.h"

#include "compat/ui/CImageList.h"

#include <QPainter>

namespace reelhouse {

namespace {

QImage masked(const QImage& picture)
{
    if (picture.isNull())
        return {};
    return compat::ui::keyedImage(picture.convertToFormat(QImage::Format_RGB32), mediashelf::kSkinKey);
}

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
    // Stretching takes the whole bitmap, so the source offsets and right alignment have no effect;
    // a centred axis keeps the bitmap's own size.
    if (stretch)
        return {QRect(0, 0, bw, bh), QRect(x + cx, y + cy, centreX ? bw : w, centreY ? bh : h)};
    // Right alignment replaces sourceX: 40 columns of a 100 wide bitmap start at column 60.
    const int sx = right ? bw - w : sourceX;
    // Only what the bitmap holds is copied; the rest of the area stays.
    const QRect wanted(sx, sourceY, w, h);
    const QRect source = wanted.intersected(QRect(0, 0, bw, bh));
    if (source.isEmpty())
        return {};
    // The target moves by as much as clipping moved the source. With sourceX -5 the copy starts at
    // column 0 and lands 5 pixels further right.
    return {source, QRect(x + cx + source.x() - sx, y + cy + source.y() - sourceY, source.width(), source.height())};
}

CSkinBitmap::CSkinBitmap(UINT bitmapId, int frameWidth, int frameHeight, bool keepPlainCopy)
    : CSkinBitmap(compat::ui::loadImage(bitmapId), frameWidth, frameHeight, keepPlainCopy)
{ }

CSkinBitmap::CSkinBitmap(const QImage& picture, int frameWidth, int frameHeight, bool keepPlainCopy)
    : SkinStrip(masked(picture), frameWidth, frameHeight)
    , m_opaque(mediashelf::opaqueSkinCopy(picture, keepPlainCopy))
{ }

BOOL CSkinBitmap::Draw(QPainter* painter, int x, int y, int width, int height, int sourceX, int sourceY, bool stretch,
    bool centre, bool rightAlign) const
{
    if (!painter)
        return FALSE;
    // A bitmap that did not load paints nothing yet counts as success; only a missing painter
    // gives FALSE.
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
    const QRect frame = frameRect(index);
    if (frame.isEmpty())
        return FALSE;
    // The placed rectangle keeps the frame's offset in the strip: a frame at x 40 with position 5
    // gives x 45. On FALSE above, rect is left untouched.
    rect = raw ? frame : frame.translated(position ? *position : m_drawPosition);
    return TRUE;
}

BOOL CSkinBitmap::DrawFrame(QPainter* painter, int index, bool addFrameOffset, const QPoint* position) const
{
    const QRect source = frameRect(index);
    if (!painter || source.isEmpty())
        return FALSE;
    QPoint at = position ? *position : m_drawPosition;
    // With the offset added, the frame lands on the rectangle GetFrameRect returns for the same
    // position when raw is off.
    if (addFrameOffset)
        at += source.topLeft();
    return drawFrame(*painter, index, at) ? TRUE : FALSE;
}

} // namespace reelhouse
