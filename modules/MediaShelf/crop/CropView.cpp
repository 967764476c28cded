/*
 * Lets the user pick the part of a picture that fills a fixed target size, by moving or resizing a
 * rectangle and by zooming and panning the picture under it. The rectangle is held in view pixels,
 * while m_zoom and the two axes decide which window of the canvas is seen. Painting and output
 * both take that window from shown(), so the image produced matches the screen. Mouse events,
 * resizes and the slider change this state and ask for a repaint. A new picture, target or mode
 * goes through reset(), which drops the zoom, the scroll and the old rectangle.
 */
#include "modules/MediaShelf/crop/CropView.h"

#include "compat/commonry/CommonryState.h"
#include "compat/commonry/MessageHelpers.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>

#include <algorithm>
#include <cstdlib>

namespace mediashelf {

namespace {

// How close to a corner a press takes the corner rather than the rectangle.
constexpr int kCornerGrip = 8;

// A rectangle without height, such as the empty one held outside crop mode, counts as square,
// which avoids a division by zero.
double aspectOf(const CropRect& r)
{
    return r.height() > 0 ? double(r.width()) / r.height() : 1.0;
}

} // namespace

// The first kind with a size and a text number gives its name to every offered size, as in
// "240x320 : name", the form ParseTargetSize reads back. The kind itself travels as the item's
// data.
void FillTargetSizes(QComboBox& sizes, int subject)
{
    sizes.clear();
    for (int i = 0; i < g_cap.GetImgCapCount(); ++i) {
        IMG_CAP_INFO info{};
        if (!g_cap.GetImgCapByIndex(i, &info) || info.nWidth == 0 || info.nHeight == 0 || info.nTextNumber < 0)
            continue;
        std::u16string name = GetRemindMessage(subject, ACTION_BY_NUMBER, info.nTextNumber);
        if (name.empty())
            name = GetRemindMessage(subject, ACTION_BY_NUMBER, static_cast<int>(info.nKind));
        for (const auto& [w, h] : kCropTargetSizes)
            sizes.addItem(QStringLiteral("%1x%2 : %3").arg(w).arg(h).arg(QString::fromStdU16String(name)),
                static_cast<uint>(info.nKind));
        // One usable kind is enough: another would list the same sizes again.
        break;
    }
    sizes.setCurrentIndex(sizes.count() > 0 ? 0 : -1);
}

CropView::CropView(QWidget* parent)
    : QWidget(parent)
{
    // paintEvent fills the whole widget itself, so Qt need not paint a background first.
    setAutoFillBackground(false);
    // Without tracking, move events come only while a button is held, which is all the dragging
    // needs.
    setMouseTracking(false);
}

void CropView::setPicture(const QImage& picture)
{
    // Zoom and scroll were worked out for the old picture's canvas, so they are dropped with it.
    m_picture = picture;
    reset();
}

void CropView::setTarget(const CropSize& target)
{
    m_target = target;
    // Losing the target ends crop mode, and a later valid target does not bring it back: the
    // caller has to call setCropMode(true) again.
    if (!IsCropTarget(m_target))
        m_cropMode = false;
    reset();
}

void CropView::setCropMode(bool on)
{
    m_cropMode = on && IsCropTarget(m_target);
    reset();
}

bool CropView::pictureLarger() const
{
    // One side larger is enough, and equal does not count: in a 500 x 300 view a 501 x 100 picture
    // can be zoomed, a 500 x 300 one cannot.
    return !m_picture.isNull() && (m_picture.width() > m_viewWidth || m_picture.height() > m_viewHeight);
}

void CropView::updateSlider()
{
    if (!m_slider)
        return;
    const bool zooms = m_cropMode && pictureLarger();
    if (!zooms) {
        // Signals are held back, so applyZoom does not run from here. The callers bring m_zoom in
        // line themselves: reset() sets it to 1.0, resizeEvent calls applyZoom afterwards.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(0);
    }
    m_slider->setEnabled(zooms);
}

void CropView::attachZoomSlider(QSlider* slider)
{
    m_slider = slider;
    if (!slider)
        return;
    slider->setRange(0, 99);
    slider->setSingleStep(1);
    slider->setPageStep(10);
    // Set before the connection is made, so this does not reach applyZoom.
    slider->setValue(0);
    QObject::connect(slider, &QSlider::valueChanged, this, [this](int position) { applyZoom(position); });
    updateSlider();
}

void CropView::reset()
{
    // The owner may have sized the view while it was hidden.
    if (width() > 450 && height() > 200) {
        m_viewWidth = width();
        m_viewHeight = height();
    }
    if (m_slider) {
        // The zoom state is set directly below; a valueChanged signal here would run applyZoom on
        // the old centre and rectangle.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(0);
    }
    m_zoom = 1.0;
    m_h = m_v = ZoomAxis{};
    m_rect = m_cropMode ? ResetCropRect(m_viewWidth, m_viewHeight, m_target) : CropRect{};
    // m_aspect has to follow each newly placed rectangle, since dragCorner restores the
    // proportions from it.
    m_aspect = aspectOf(m_rect);
    updateSlider();
    update();
}

void CropView::applyZoom(int sliderPosition)
{
    m_zoom = ZoomFraction(sliderPosition);
    const CropRect a = area();
    // The old centre goes into the new axis, so what was in the middle stays there while position
    // and maximum change with the zoom.
    m_h = ZoomAxisFor(sliderPosition, m_h.centre, width(), a.left, a.right);
    m_v = ZoomAxisFor(sliderPosition, m_v.centre, height(), a.top, a.bottom);
    update();
}

void CropView::scrollAtEdge(const CropRect& wanted)
{
    // Held against an edge, the rectangle (kept inside) brings in more of
    // the zoomed picture on that side at every move.
    const ScrollStep step = EdgeScrollStep(wanted, area());
    if (step == ScrollStep{})
        return;
    m_h.position = SteppedPosition(m_h.position, m_h.maximum, step.dx);
    m_v.position = SteppedPosition(m_v.position, m_v.maximum, step.dy);
    // The next zoom starts from the centre, not the position; left stale, it would jump back to
    // where the view was before the scroll.
    recentre();
    update();
}

void CropView::recentre()
{
    const CropRect a = area();
    m_h.centre = CentreOf(m_h.position, m_h.maximum, width(), a.left, a.right);
    m_v.centre = CentreOf(m_v.position, m_v.maximum, height(), a.top, a.bottom);
}

// Worked out afresh at each call, in order of dependence: the canvas from picture and view, the
// window from canvas and zoom, the origins from window and scroll. Callers check for a null
// picture first.
CropView::Shown CropView::shown() const
{
    Shown s;
    s.canvas = CanvasFor(m_picture.width(), m_picture.height(), m_viewWidth, m_viewHeight);
    s.window = VisibleWindowFor(s.canvas, m_viewWidth, m_viewHeight, m_zoom);
    s.originX = WindowOrigin(s.canvas.width, s.window.windowWidth, m_h.position, m_h.maximum);
    s.originY = WindowOrigin(s.canvas.height, s.window.windowHeight, m_v.position, m_v.maximum);
    return s;
}

int CropView::zoomPercent() const
{
    if (m_picture.isNull())
        return 0;
    return shown().window.zoomPercent;
}

void CropView::moveCrop(int dx, int dy)
{
    if (!m_cropMode || m_rect.width() <= 0)
        return;
    // Fitting may shrink the rectangle, so the aspect is read again from the result.
    m_rect = FitCropRect({m_rect.left + dx, m_rect.top + dy, m_rect.right + dx, m_rect.bottom + dy}, area());
    m_aspect = aspectOf(m_rect);
    update();
}

void CropView::dragCorner(CropCorner corner, int dx, int dy)
{
    if (!m_cropMode || m_rect.width() <= 0)
        return;
    // Works on a copy, so a refused drag leaves m_rect as it was. The corner selects one vertical
    // and one horizontal edge: BottomRight by (10, 5) turns {100, 100, 200, 200} into {100, 100,
    // 210, 205}, and DragCorner then restores the proportions.
    CropRect r = m_rect;
    (corner == CropCorner::TopLeft || corner == CropCorner::BottomLeft ? r.left : r.right) += dx;
    (corner == CropCorner::TopLeft || corner == CropCorner::TopRight ? r.top : r.bottom) += dy;
    // Never turned inside out, nor smaller than a grip.
    if (r.width() < 50 || r.height() < 50)
        return;
    // m_aspect is not read again here, so rounding to whole pixels in one corner drag does not
    // alter the proportions used by the next.
    m_rect = DragCorner(r, corner, m_aspect, area());
    update();
}

void CropView::pan(int dx, int dy)
{
    if (!m_cropMode)
        return;
    // Without a picture the percentage is 0, and neither axis moves.
    const int percent = zoomPercent();
    m_h.position = PannedPosition(m_h.position, m_h.maximum, dx, percent);
    m_v.position = PannedPosition(m_v.position, m_v.maximum, dy, percent);
    recentre();
    update();
}

QImage CropView::output() const
{
    if (m_picture.isNull())
        return {};
    const int pw = m_picture.width(), ph = m_picture.height();
    if (!m_cropMode || m_rect.width() <= 0 || m_rect.height() <= 0) {
        // A 0 x 0 target means no crop: the picture as it is.
        const CropSize size = WholePictureSize(pw, ph, m_target);
        // Nothing to scale: the picture is returned without resampling.
        if (size == CropSize{pw, ph})
            return m_picture;
        // WholePictureSize has already settled the proportions, so the scaling just fills that
        // size.
        return m_picture.scaled(size.width, size.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage out(m_target.width, m_target.height, QImage::Format_RGB32);
    // A new QImage holds undefined pixels; white is what remains wherever the rectangle reaches
    // beyond the picture.
    out.fill(Qt::white);
    const Shown s = shown();
    const CropCut cut
        = CutUnderCrop(m_rect, s.canvas, s.window, s.originX, s.originY, m_viewWidth, m_viewHeight, pw, ph, m_target);
    if (cut.drawn) {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const CropRect& d = cut.destination;
        painter.drawImage(
            QRect(d.left, d.top, d.width(), d.height()), m_picture, QRect(cut.x, cut.y, cut.width, cut.height));
    }
    return out;
}

void CropView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_picture.isNull())
        return;
    const Shown s = shown();
    // These sizes are divisors below.
    if (s.window.windowWidth <= 0 || s.window.windowHeight <= 0)
        return;
    // Canvas units to view pixels.
    const double fx = double(s.window.viewportWidth) / s.window.windowWidth;
    const double fy = double(s.window.viewportHeight) / s.window.windowHeight;
    // The picture's place relative to the window's start, then scaled: offset 100, origin 40 and a
    // factor of 2 put its left edge at view pixel 120.
    const QRectF onView((s.canvas.offsetX - s.originX) * fx, (s.canvas.offsetY - s.originY) * fy,
        m_picture.width() * fx, m_picture.height() * fy);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(onView, m_picture);
    if (!m_cropMode || m_rect.width() <= 0)
        return;
    const QRect crop(m_rect.left, m_rect.top, m_rect.width(), m_rect.height());
    // Dim what the crop leaves out.
    QRegion outside(rect());
    outside -= QRegion(crop);
    // The clip confines the pale veil to the area around the crop. It has to be lifted again
    // before the outline and grips, which lie partly or wholly inside the crop.
    painter.setClipRegion(outside);
    painter.fillRect(rect(), QColor(255, 255, 255, 140));
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0x20, 0x40, 0xC0), 1, Qt::DashLine));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the -1: a
    // crop 100 pixels wide gets an outline 100 pixels wide.
    painter.drawRect(crop.adjusted(0, 0, -1, -1));
    // The four corner grips.
    painter.setPen(QColor(0x20, 0x40, 0xC0));
    painter.setBrush(Qt::white);
    for (const QPoint corner : {crop.topLeft(), crop.topRight(), crop.bottomRight(), crop.bottomLeft()})
        painter.drawRect(QRect(corner - QPoint(3, 3), QSize(6, 6)));
}

void CropView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Small sizes pass while the owner lays itself out: the geometry stays.
    if (width() <= 450 || height() <= 200)
        return;
    m_viewWidth = width();
    m_viewHeight = height();
    const CropRect a = area();
    if (m_rect.width() > 0) {
        // A view that shrank pushes the rectangle back whole, keeping its size, before FitCropRect
        // applies its margins. With the view now 460 wide the area ends at 459, so a rectangle
        // from 300 to 500 moves to 258 to 458.
        if (m_rect.right >= a.right) {
            const int w = m_rect.width();
            m_rect.right = a.right - 1;
            m_rect.left = m_rect.right - w;
        }
        if (m_rect.bottom >= a.bottom) {
            const int h = m_rect.height();
            m_rect.bottom = a.bottom - 1;
            m_rect.top = m_rect.bottom - h;
        }
        m_rect = FitCropRect(m_rect, a);
        m_aspect = aspectOf(m_rect);
    } else if (m_cropMode) {
        // Crop mode without a rectangle gets a fresh one, placed as in reset().
        m_rect = ResetCropRect(m_viewWidth, m_viewHeight, m_target);
        m_aspect = aspectOf(m_rect);
    }
    // Has to come before applyZoom: it may silently set the slider to 0, and applyZoom then takes
    // that value, so zoom and slider agree.
    updateSlider();
    applyZoom(m_slider ? m_slider->value() : 0);
}

void CropView::mousePressEvent(QMouseEvent* event)
{
    m_drag = Drag::None;
    if (!m_cropMode || event->buttons() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // m_dragFrom moves along with the drag and gives the small steps; m_pressAt and m_pressRect
    // stay fixed and give the whole move.
    m_dragFrom = at;
    m_pressAt = at;
    m_pressRect = m_rect;
    const std::pair<QPoint, CropCorner> corners[] = {{{m_rect.left, m_rect.top}, CropCorner::TopLeft},
        {{m_rect.right, m_rect.top}, CropCorner::TopRight}, {{m_rect.right, m_rect.bottom}, CropCorner::BottomRight},
        {{m_rect.left, m_rect.bottom}, CropCorner::BottomLeft}};
    // Corners are tried before the inside, so a press up to 8 pixels from a corner resizes,
    // whether it falls inside or outside the rectangle.
    for (const auto& [point, corner] : corners)
        if (std::abs(at.x() - point.x()) <= kCornerGrip && std::abs(at.y() - point.y()) <= kCornerGrip) {
            m_drag = Drag::Corner;
            m_corner = corner;
            return;
        }
    const bool inside
        = at.x() >= m_rect.left && at.x() < m_rect.right && at.y() >= m_rect.top && at.y() < m_rect.bottom;
    m_drag = inside ? Drag::Move : Drag::Pan;
    if (m_drag == Drag::Pan)
        setCursor(Qt::ClosedHandCursor);
}

void CropView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const QPoint delta = at - m_dragFrom;
    switch (m_drag) {
    case Drag::Move: {
        const QPoint all = at - m_pressAt;
        // The pressed rectangle moved by the whole distance, free of the edges: pressed with left
        // at 20 and dragged 50 to the left, it is wanted at -30 while m_rect is held inside. That
        // difference is what lets scrollAtEdge go on scrolling.
        const CropRect wanted{m_pressRect.left + all.x(), m_pressRect.top + all.y(), m_pressRect.right + all.x(),
            m_pressRect.bottom + all.y()};
        moveCrop(delta.x(), delta.y());
        m_dragFrom = at;
        scrollAtEdge(wanted);
        break;
    }
    case Drag::Corner: {
        // As for a move, the whole distance is applied to the pressed rectangle, here to the two
        // dragged edges alone.
        CropRect wanted = m_pressRect;
        const bool left = m_corner == CropCorner::TopLeft || m_corner == CropCorner::BottomLeft;
        const bool top = m_corner == CropCorner::TopLeft || m_corner == CropCorner::TopRight;
        (left ? wanted.left : wanted.right) += at.x() - m_pressAt.x();
        (top ? wanted.top : wanted.bottom) += at.y() - m_pressAt.y();
        dragCorner(m_corner, delta.x(), delta.y());
        m_dragFrom = at;
        scrollAtEdge(wanted);
        break;
    }
    case Drag::Pan:
        // A move too small to pan is kept until it adds up.
        pan(delta.x(), delta.y());
        // The same third that panning uses, cut to a whole number: 3 pixels give 0 and stay in the
        // next delta, 4 give 1 and are used up. Each direction is judged by itself.
        if (static_cast<int>(delta.x() * 0.33) != 0)
            m_dragFrom.setX(at.x());
        if (static_cast<int>(delta.y() * 0.33) != 0)
            m_dragFrom.setY(at.y());
        break;
    case Drag::None:
        break;
    }
}

void CropView::mouseReleaseEvent(QMouseEvent*)
{
    if (m_drag == Drag::Pan)
        unsetCursor();
    // Fixes the centre for the next zoom from wherever the drag left the scroll positions.
    if (m_drag != Drag::None)
        recentre();
    m_drag = Drag::None;
}

} // namespace mediashelf
