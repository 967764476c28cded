// A seek bar drawn from two channel bitmaps, the one before the thumb and
// the one after it, with a bitmap thumb button as its child. A click in the
// channel jumps there, a press on the thumb drags it, the wheel does
// nothing. It draws nothing until both channels and the thumb exist. The
// slider owns its bitmaps and thumb. GUI thread only.
#pragma once

#include "modules/MediaShelf/skin/SeekGeometry.h"
#include "modules/Reelhouse/preview/SkinBitmap.h"
#include "reelhouse_export.h"

#include "compat/ui/UiTypes.h"

#include <QCursor>
#include <QSlider>

#include <memory>
#include <optional>

namespace reelhouse {

class CSkinThumbButton;

// The slider's geometry for a client width and height, a thumb size and
// the range and position, in rectangles; valid is false for an inverted
// range. The layout is the music player's slider's (MediaShelf).
struct SeekGeometry
{
    bool valid = false;
    RECT channel{};
    RECT thumb{};
    double pixelsPerUnit = 0;
    double unitsPerPixel = 0;
};

REELHOUSE_EXPORT SeekGeometry ComputeSeekGeometry(
    int clientWidth, int clientHeight, int thumbWidth, int thumbHeight, int minimum, int maximum, int position);

class REELHOUSE_EXPORT CSkinSeekSlider : public QSlider
{
public:
    explicit CSkinSeekSlider(QWidget* parent = nullptr);
    ~CSkinSeekSlider() override;

    // The bitmap after the thumb and the one before it, whole.
    void SetChannelBitmaps(UINT afterThumbId, UINT beforeThumbId);
    void SetChannelBitmaps(std::unique_ptr<CSkinBitmap> afterThumb, std::unique_ptr<CSkinBitmap> beforeThumb);
    // Makes the thumb once (id 0: none); its frame size is the thumb's size.
    void CreateThumb(UINT bitmapId, int frameWidth, int frameHeight);
    void CreateThumb(std::unique_ptr<CSkinBitmap> bitmap, int frameWidth, int frameHeight);
    // The cursor shown over the channel.
    void SetChannelCursor(const QCursor& cursor);
    void SetChannelCursor(UINT cursorId);

    void SetPos(int position);
    // FALSE when the range is inverted.
    BOOL GetThumbRect(RECT& rect);

    CSkinThumbButton* Thumb() const { return m_thumb; }
    int ThumbWidth() const { return m_thumbWidth; }
    int ThumbHeight() const { return m_thumbHeight; }
    bool SliderDragging() const { return m_sliderDragging; }
    RECT Channel() const;
    // The layout for the slider's size, range and value now.
    mediashelf::SeekGeometry Geometry() const;
    // Whether the channel's cursor shows at this point.
    bool OverChannel(QPoint at) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void sliderChange(SliderChange change) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void placeThumb();
    void updateCursor(QPoint at);

    CSkinThumbButton* m_thumb = nullptr;
    std::unique_ptr<CSkinBitmap> m_beforeThumb;
    std::unique_ptr<CSkinBitmap> m_afterThumb;
    std::optional<QCursor> m_cursor;
    int m_thumbWidth = 0;
    int m_thumbHeight = 0;
    // The layout of the last paint or mouse event.
    mediashelf::SeekGeometry m_geometry;
    bool m_sliderDragging = false;
};

} // namespace reelhouse
