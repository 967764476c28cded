#include "modules/MediaShelf/crop/CropView.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace mediashelf {

CropView::CropView(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(false);
    setMouseTracking(false);
}

void CropView::setPicture(const QImage& picture)
{
    m_picture = picture;
    reset();
}

void CropView::setTarget(const CropSize& target)
{
    m_target = target;
    reset();
}

void CropView::setCropMode(bool on)
{
    m_cropMode = on && IsCropTarget(m_target);
    reset();
}

QRect CropView::pictureRect() const
{
    if (m_picture.isNull() || width() < 4 || height() < 4)
        return {};
    const QSize fitted = m_picture.size().scaled(width() - 4, height() - 4, Qt::KeepAspectRatio);
    return {(width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height()};
}

CropRect CropView::area() const
{
    const QRect shown = pictureRect();
    return {shown.left(), shown.top(), shown.right() + 1, shown.bottom() + 1};
}

void CropView::reset()
{
    m_rect = {};
    const QRect shown = pictureRect();
    if (m_cropMode && !shown.isEmpty()) {
        // The target's proportions, as large as the picture allows, centred.
        const QSize size = QSize(m_target.width, m_target.height).scaled(shown.size(), Qt::KeepAspectRatio);
        const int left = shown.left() + (shown.width() - size.width()) / 2;
        const int top = shown.top() + (shown.height() - size.height()) / 2;
        m_rect = {left, top, left + size.width(), top + size.height()};
    }
    update();
}

void CropView::moveCrop(int dx, int dy)
{
    if (!m_cropMode || m_rect.width() <= 0)
        return;
    const CropRect bounds = area();
    // Kept inside the picture: moved back where it would leave it.
    const int left = std::clamp(m_rect.left + dx, bounds.left, std::max(bounds.left, bounds.right - m_rect.width()));
    const int top = std::clamp(m_rect.top + dy, bounds.top, std::max(bounds.top, bounds.bottom - m_rect.height()));
    m_rect = {left, top, left + m_rect.width(), top + m_rect.height()};
    update();
}

QImage CropView::output() const
{
    if (m_picture.isNull())
        return {};
    if (!m_cropMode || m_rect.width() <= 0 || m_rect.height() <= 0) {
        if (!IsCropTarget(m_target))
            return m_picture;
        return m_picture.scaled(m_target.width, m_target.height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // The rectangle in the picture's own pixels.
    const QRect shown = pictureRect();
    const double scale = static_cast<double>(m_picture.width()) / shown.width();
    const QRect part(static_cast<int>((m_rect.left - shown.left()) * scale),
        static_cast<int>((m_rect.top - shown.top()) * scale), static_cast<int>(m_rect.width() * scale),
        static_cast<int>(m_rect.height() * scale));
    return m_picture.copy(part.intersected(m_picture.rect()))
        .scaled(m_target.width, m_target.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void CropView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRect shown = pictureRect();
    if (shown.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(shown, m_picture);
    if (!m_cropMode || m_rect.width() <= 0)
        return;
    const QRect crop(m_rect.left, m_rect.top, m_rect.width(), m_rect.height());
    // Dim what the crop leaves out.
    QRegion outside(shown);
    outside -= QRegion(crop);
    painter.setClipRegion(outside);
    painter.fillRect(shown, QColor(255, 255, 255, 140));
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0x20, 0x40, 0xC0), 1, Qt::DashLine));
    painter.drawRect(crop.adjusted(0, 0, -1, -1));
}

void CropView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    reset();
}

void CropView::mousePressEvent(QMouseEvent* event)
{
    m_dragFrom = event->position().toPoint();
}

void CropView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    moveCrop(at.x() - m_dragFrom.x(), at.y() - m_dragFrom.y());
    m_dragFrom = at;
}

} // namespace mediashelf
