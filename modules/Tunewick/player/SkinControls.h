// The music module's small skinned controls: a bitmap strip cut into equal
// cells with magenta as the see-through colour, an image button that shows
// one cell per state (normal, hover, pressed), and a slider drawn from two
// channel pictures with an image-button thumb. Pictures come by id from the
// resource chain. GUI thread only.
#pragma once

#include "tunewick_export.h"

#include "compat/ui/CWnd.h"
#include "modules/MediaShelf/skin/SeekGeometry.h"
#include "modules/MediaShelf/skin/SkinStripButton.h"

#include <QImage>
#include <QRect>

#include <memory>

class QPainter;

namespace tunewick {

// The cells and the button's looks are MediaShelf's, shared with the video
// player; the music module draws a whole strip opaquely by its own rule.
class TUNEWICK_EXPORT CBitmapStrip : public mediashelf::SkinStrip
{
public:
    // 0 for a cell size takes the bitmap's width or height. An opaque draw
    // shows magenta black, unless keepPlainCopy keeps the bitmap as it is
    // for those draws.
    CBitmapStrip(unsigned bitmapId, int cellWidth, int cellHeight, bool keepPlainCopy = false);
    explicit CBitmapStrip(const QImage& bitmap, int cellWidth = 0, int cellHeight = 0, bool keepPlainCopy = false);

    bool IsNull() const { return isNull(); }
    int CellCount() const { return frameCount(); }
    int CellWidth() const { return frameWidth(); }
    int CellHeight() const { return frameHeight(); }
    bool IsVertical() const { return vertical(); }
    QSize Size() const { return picture().size(); }
    // Draws one cell with its magenta parts see-through; false (nothing
    // drawn) for an index at or past the count.
    bool DrawCell(QPainter& painter, int index, QPoint at) const { return drawFrame(painter, index, at); }
    // Draws the bitmap opaquely: width x height from (sourceX, sourceY), or
    // stretched from its own size; centred, or from its right part.
    void Draw(QPainter& painter, int x, int y, int width, int height, int sourceX, int sourceY, bool stretch,
        bool center, bool alignRight) const;

private:
    QImage m_opaque; // what Draw copies
};

class TUNEWICK_EXPORT CImageButton : public mediashelf::SkinStripButton
{
public:
    explicit CImageButton(QWidget* parent = nullptr);

    // A new strip of that id; the button becomes one cell's size at (0, 0).
    void LoadStrip(unsigned bitmapId, int cellWidth, int cellHeight);
    // Mouse presses, moves and releases also go to the parent, in its
    // coordinates.
    void SetForward(bool forward) { setForwardMouse(forward); }
    int Cell() const { return frame(); }
    // The button only ever holds strips it loaded itself.
    const CBitmapStrip* Strip() const { return static_cast<const CBitmapStrip*>(strip()); }
};

// A horizontal slider over 0..maximum drawn from a before-the-thumb and an
// after-the-thumb picture; clicks on the channel jump, the thumb drags. Its
// layout is the video player's seek slider's (MediaShelf).
class TUNEWICK_EXPORT CSkinSlider : public CWndT<QWidget>
{
public:
    explicit CSkinSlider(QWidget* parent = nullptr);
    ~CSkinSlider() override;

    void SetBitmaps(unsigned afterId, unsigned beforeId);
    // Makes the thumb once (nothing when it exists or the id is 0).
    void SetThumb(unsigned bitmapId, int width, int height);
    void SetRange(int minimum, int maximum);
    void SetPos(int position);
    int GetPos() const { return m_position; }
    int GetRangeMin() const { return m_minimum; }
    int GetRangeMax() const { return m_maximum; }
    bool IsDragging() const { return m_dragging; }
    CImageButton* Thumb() const { return m_thumb; }

    // The geometry of the last layout: the channel and the thumb's place.
    QRect Channel() const { return m_geometry.channel; }
    QRect ThumbRect() const { return m_geometry.thumb; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Whether a press at `at` sets the position or starts a drag; false
    // when it fell outside the channel.
    bool PressAt(QPoint at);
    void layOut();

    bool m_dragging = false;

private:
    CImageButton* m_thumb = nullptr;
    std::unique_ptr<CBitmapStrip> m_before;
    std::unique_ptr<CBitmapStrip> m_after;
    int m_thumbWidth = 0;
    int m_thumbHeight = 0;
    mediashelf::SeekGeometry m_geometry;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_position = 0;
};

} // namespace tunewick
