// The picture area of the edit views: the picture on a canvas of the view's
// proportions that the zoom slider enlarges and the mouse pans, and in crop
// mode a rectangle at the target's proportions that stays where it is on
// the screen while the picture moves under it. Its output is the part under
// the rectangle scaled to exactly the target size, or, outside crop mode,
// the whole picture fitted into it. GUI thread only.
#pragma once

#include "mediashelf_export.h"

#include "modules/MediaShelf/crop/CropGeometry.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <utility>

class QComboBox;
class QSlider;

namespace mediashelf {

// The crop target sizes the edit views' selector offers, width first.
inline constexpr std::pair<int, int> kCropTargetSizes[] = {{128, 128}, {240, 320}, {320, 480}, {480, 800}, {480, 854}};

// Fills the target-size selector with the common phone screen sizes, named
// after the first picture kind the phone shows (its reminder text of
// subject), and selects the first; a phone without such a kind leaves the
// selector empty, so nothing is cropped.
MEDIASHELF_EXPORT void FillTargetSizes(QComboBox& sizes, int subject);

class MEDIASHELF_EXPORT CropView : public QWidget
{
public:
    explicit CropView(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }
    // A target of 0 x 0 means no crop.
    void setTarget(const CropSize& target);
    CropSize target() const { return m_target; }
    void setCropMode(bool on);
    bool cropMode() const { return m_cropMode; }
    // The whole picture shown again, the rectangle back in the middle.
    void reset();
    CropRect cropRect() const { return m_rect; }
    // The rectangle moved whole, then kept inside the image area.
    void moveCrop(int dx, int dy);
    // A corner dragged by dx, dy; the rectangle keeps its proportions.
    void dragCorner(CropCorner corner, int dx, int dy);
    // The picture dragged by the mouse (outside the rectangle).
    void pan(int dx, int dy);
    // Null without a picture.
    QImage output() const;

    // The owner's zoom slider (0..99); the view sets its range, follows it
    // and enables it only in crop mode for a picture larger than the view.
    void attachZoomSlider(QSlider* slider);
    void applyZoom(int sliderPosition);
    double zoom() const { return m_zoom; }
    int zoomPercent() const;
    ZoomAxis axis(bool horizontal) const { return horizontal ? m_h : m_v; }
    // The view's size the geometry works in; resizes to 450 x 200 or less
    // leave it as it was.
    QSize viewSize() const { return {m_viewWidth, m_viewHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Shown
    {
        Canvas canvas;
        VisibleWindow window;
        int originX = 0, originY = 0;
    };
    Shown shown() const;
    CropRect area() const { return ImageArea(m_viewWidth, m_viewHeight); }
    bool pictureLarger() const;
    void updateSlider();
    void recentre();
    // wanted: where the mouse holds the rectangle, edges ignored.
    void scrollAtEdge(const CropRect& wanted);

    enum class Drag { None, Move, Corner, Pan };

    QImage m_picture;
    CropSize m_target;
    bool m_cropMode = false;
    CropRect m_rect;
    double m_aspect = 1.0;
    int m_viewWidth = 98, m_viewHeight = 98;
    double m_zoom = 1.0;
    ZoomAxis m_h, m_v;
    QPointer<QSlider> m_slider;
    Drag m_drag = Drag::None;
    CropCorner m_corner = CropCorner::TopLeft;
    QPoint m_dragFrom;
    // Where the drag began, to tell where the mouse holds the rectangle.
    QPoint m_pressAt;
    CropRect m_pressRect;
};

} // namespace mediashelf
