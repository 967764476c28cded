/*
 * Paints 32 cells side by side on one transparent strip, then cuts it into an image list, so a
 * picture's list index equals its cell number. The draw helpers use coordinates local to a
 * 16-pixel cell, and MakeCalImages moves the origin for them. Cells nobody paints stay transparent
 * and still take up an index.
 */
#include "sync/Datemesh/dialogs/CalImages.h"

#include "compat/ui/CImageList.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace datemesh {

namespace {

constexpr int kPicture = 16;
// Must exceed the highest index used, 11 + 16 = 27 for the grey equal sign.
constexpr int kPictures = 32;

void drawBox(QPainter& p, bool checked)
{
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
    p.setBrush(Qt::white);
    // Centred on half pixels, the 1-pixel pen covers whole pixels and stays sharp under
    // antialiasing.
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    if (!checked)
        return;
    p.setPen(QPen(QColor(0x20, 0x80, 0x30), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5)}));
}

// Rightward goes to the handset (its columns are on the right).
void drawArrow(QPainter& p, bool rightward, const QColor& colour)
{
    QPainterPath path;
    // The two directions mirror each other about x = 8, so each pair of values adds up to 16.
    const qreal from = rightward ? 2 : 14;
    const qreal to = rightward ? 14 : 2;
    const qreal neck = rightward ? 9 : 7;
    path.moveTo(from, 6.5);
    path.lineTo(neck, 6.5);
    path.lineTo(neck, 3.5);
    path.lineTo(to, 8);
    path.lineTo(neck, 12.5);
    path.lineTo(neck, 9.5);
    path.lineTo(from, 9.5);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
}

void drawEqual(QPainter& p, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRect(QRectF(3, 5, 10, 2));
    p.drawRect(QRectF(3, 9, 10, 2));
}

void drawConflict(QPainter& p, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(2, 2, 12, 12));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 4, 2, 5.5));
    p.drawRect(QRectF(7, 10.5, 2, 2));
}

void drawRecurring(QPainter& p)
{
    p.setPen(QPen(QColor(0x20, 0x60, 0xA0), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree: from 30 degrees counter-clockwise through 280,
    // leaving a gap on the right beneath the arrow head.
    p.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x60, 0xA0));
    p.drawPolygon(QPolygonF({QPointF(10.5, 1.5), QPointF(14.5, 5), QPointF(9.5, 6.5)}));
}

} // namespace

void MakeCalImages(CImageList& list)
{
    QImage strip(kPicture * kPictures, kPicture, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    const auto at = [&](int index, auto draw) {
        // Restoring undoes the shift, pen and brush, so no picture affects the next.
        p.save();
        p.translate(index * kPicture, 0);
        draw();
        p.restore();
    };
    at(kImageUnchecked, [&] { drawBox(p, false); });
    at(kImageChecked, [&] { drawBox(p, true); });
    at(kImageRecurring, [&] { drawRecurring(p); });
    // The second pass repeats the four marks 16 places on in grey: conflict at 4 and again at 20.
    for (const int grey : {0, int(kImageGreyOffset)}) {
        const bool on = grey == 0;
        at(kImageConflict + grey, [&] { drawConflict(p, on ? QColor(0xD0, 0x30, 0x30) : QColor(0xB8, 0xB8, 0xC0)); });
        at(kImageToOutlook + grey,
            [&] { drawArrow(p, false, on ? QColor(0x20, 0x90, 0x40) : QColor(0xB8, 0xB8, 0xC0)); });
        at(kImageToHandset + grey,
            [&] { drawArrow(p, true, on ? QColor(0x20, 0x50, 0xC0) : QColor(0xB8, 0xB8, 0xC0)); });
        at(kImageIdentical + grey, [&] { drawEqual(p, on ? QColor(0x70, 0x70, 0x70) : QColor(0xC8, 0xC8, 0xD0)); });
    }
    p.end();
    list.Create(kPicture, kPicture, 0, kPictures, 0);
    // Blank cells are added too; skipping one would shift every later index.
    for (int i = 0; i < kPictures; ++i)
        list.Add(strip.copy(i * kPicture, 0, kPicture, kPicture));
}

} // namespace datemesh
