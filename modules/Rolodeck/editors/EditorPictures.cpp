/*
 * Paints the editors' small pictures with QPainter into new opaque images. The square ones place
 * their shapes as fractions of the size, so they scale with it, while the index tab has fixed
 * measures. Each image is filled first, because a new QImage holds undefined pixels.
 */
#include "modules/Rolodeck/editors/EditorPictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace rolodeck {

namespace {

const QColor kTeal(0x1F, 0x8A, 0x84);
const QColor kFrame(0xA8, 0xA8, 0xA8);

} // namespace

QImage TickPicture(int size, bool ticked)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // For size 20 the box starts at 4 and is 12 wide, and the tick's pen is 20 / 10 + 1 = 3 thick.
    const QRectF box(size * 0.2, size * 0.2, size * 0.6, size * 0.6);
    painter.setPen(QPen(ticked ? kTeal : kFrame, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 2, 2);
    if (ticked) {
        QPen pen(kTeal, size / 10.0 + 1);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawPolyline(QPolygonF(
            {QPointF(size * 0.32, size * 0.5), QPointF(size * 0.45, size * 0.64), QPointF(size * 0.7, size * 0.36)}));
    }
    return image;
}

QImage StarPicture(int size, bool coloured)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPolygonF star;
    const double pi = std::acos(-1.0);
    // Ten corners, 36 degrees apart, alternate between the outer and inner radius: 9 and 4 for
    // size 20. The start at -pi / 2 puts the first point at the top, as y grows downwards.
    for (int i = 0; i < 10; ++i) {
        const double radius = (i % 2 ? 0.2 : 0.45) * size;
        const double angle = -pi / 2 + i * pi / 5;
        star << QPointF(size / 2.0 + radius * std::cos(angle), size / 2.0 + radius * std::sin(angle));
    }
    painter.setPen(QPen(coloured ? QColor(0xE0, 0x9A, 0x20) : kFrame, 1));
    painter.setBrush(coloured ? QColor(0xFD, 0xCE, 0x92) : QColor(0xE8, 0xE8, 0xE8));
    painter.drawPolygon(star);
    return image;
}

QImage NoPhotoPicture(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor(0xF2, 0xF2, 0xF2));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kFrame);
    painter.drawEllipse(QPointF(size / 2.0, size * 0.38), size * 0.17, size * 0.17);
    QPainterPath body;
    // This ellipse reaches from 0.6 to 1.2 of the height; the image edge cuts off its lower part,
    // which leaves the shoulders.
    body.addEllipse(QPointF(size / 2.0, size * 0.9), size * 0.32, size * 0.3);
    painter.drawPath(body);
    return image;
}

QImage IndexTabPicture(const QString& caption, bool selected)
{
    QImage image(34, 18, QImage::Format_RGB32);
    image.fill(selected ? kTeal : QColor(0xF0, 0xF0, 0xF0));
    QPainter painter(&image);
    painter.setPen(selected ? Qt::white : QColor(0x30, 0x30, 0x30));
    QFont font(QStringLiteral("Liberation Sans"));
    // A pixel size, unlike a point size, does not grow with the screen's resolution, so the
    // caption keeps its height in the 18 pixel tab.
    font.setPixelSize(11);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, caption);
    return image;
}

} // namespace rolodeck
