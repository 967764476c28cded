// One skin bitmap cut into equal frames: left to right, or top to bottom when
// the bitmap is narrower than it is high. Magenta (0xFF00FF) is the
// transparent colour; opaque drawing shows it black, as the masked bitmap
// does, unless a plain copy is kept. The frames are MediaShelf's strip,
// shared with the music player; the opaque placement is this module's. The
// object owns its images. GUI thread only for drawing; the geometry is plain
// arithmetic.
#pragma once

#include "modules/MediaShelf/skin/SkinStrip.h"
#include "reelhouse_export.h"

#include "compat/ui/UiTypes.h"

#include <QImage>
#include <QPoint>
#include <QRect>

class QPainter;

namespace reelhouse {

// Where an opaque draw puts what: the part of the bitmap and the area it
// covers (an empty source: nothing to draw).
struct SkinDrawPlan
{
    QRect source;
    QRect target;
};

// The plan of CSkinBitmap::Draw for a bitmap of that size.
REELHOUSE_EXPORT SkinDrawPlan PlanSkinDraw(
    QSize bitmap, int x, int y, int width, int height, int sourceX, int sourceY, bool stretch, bool centre, bool right);

class REELHOUSE_EXPORT CSkinBitmap : public mediashelf::SkinStrip
{
public:
    // A bitmap of the resource chain; frame sizes 0 take the bitmap's.
    CSkinBitmap(UINT bitmapId, int frameWidth = 0, int frameHeight = 0, bool keepPlainCopy = false);
    // The same from a picture at hand.
    explicit CSkinBitmap(const QImage& picture, int frameWidth = 0, int frameHeight = 0, bool keepPlainCopy = false);

    bool IsLoaded() const { return !isNull(); }
    int Width() const { return picture().width(); }
    int Height() const { return picture().height(); }
    int FrameCount() const { return frameCount(); }
    int FrameWidth() const { return frameWidth(); }
    int FrameHeight() const { return frameHeight(); }
    bool Vertical() const { return vertical(); }
    void SetDrawPosition(QPoint position) { m_drawPosition = position; }

    // Opaque: from the plain copy when kept, else from the masked image.
    // Width or height 0 stand for the bitmap's. FALSE without a painter.
    BOOL Draw(QPainter* painter, int x, int y, int width = 0, int height = 0, int sourceX = 0, int sourceY = 0,
        bool stretch = false, bool centre = false, bool rightAlign = false) const;
    // Frame index's rectangle in the strip (raw), or placed at position (the
    // draw position when none). FALSE when there is no such frame.
    BOOL GetFrameRect(int index, QRect& rect, bool raw = false, const QPoint* position = nullptr) const;
    // Frame index, transparent, at position (or the draw position), moved by
    // the frame's place in the strip when addFrameOffset is set.
    BOOL DrawFrame(QPainter* painter, int index, bool addFrameOffset = false, const QPoint* position = nullptr) const;

private:
    QImage m_opaque; // the plain copy, or the masked image with black for the key
    QPoint m_drawPosition;
};

} // namespace reelhouse
