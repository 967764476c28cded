/*
 * Shows one picture centred on white. setPicture stores the image and schedules a repaint;
 * paintEvent then works out the place anew from the current window size, so resizing needs no
 * extra state.
 */
#include "datamodel/ui/ImagePreviewWnd.h"

#include "datamodel/ui/ThumbnailIcon.h"

#include <QPainter>

namespace sundrix::ui {

ImagePreviewWnd::ImagePreviewWnd(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("_VirOpenWnd"));
    // Qt does not clear the background for this widget, so paintEvent must fill the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
}

void ImagePreviewWnd::setPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

QRect ImagePreviewWnd::placement(QSize picture, QSize window)
{
    const QSize size = noDistortionSize(picture, window, true);
    // Half the spare room goes on each side: 100 x 50 in a 300 x 200 window lands at (100, 75).
    return QRect(QPoint((window.width() - size.width()) / 2, (window.height() - size.height()) / 2), size);
}

void ImagePreviewWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_picture.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(placement(m_picture.size(), size()), m_picture);
}

} // namespace sundrix::ui
