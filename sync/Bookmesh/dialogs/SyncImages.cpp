/*
 * Paints rows of 16-pixel pictures with Qt and loads them into image lists, so that a picture's
 * place in the row is its index in the list. The two Make functions give strip a function that
 * turns an index into a drawing, and strip runs that drawing in its own cell. Small factories such
 * as arrow and badge return the drawings as closures with their colours bound in. An index without
 * a drawing leaves its cell transparent, which keeps the later ones in place.
 */
#include "sync/Bookmesh/dialogs/SyncImages.h"

#include "compat/ui/CImageList.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace bookmesh {

namespace {

constexpr int kSize = 16;
// One more than the highest index, kImagePhoneAccount at 36; a higher index needs a larger count
// here.
constexpr int kSyncImages = 37;

using Painter = std::function<void(QPainter&)>;

QImage strip(int count, const std::function<Painter(int)>& pictureOf)
{
    QImage image(kSize * count, kSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so cells that are skipped would otherwise show garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < count; ++i) {
        const Painter draw = pictureOf(i);
        if (!draw)
            continue;
        // Save and restore keep one picture's pen, brush, font and shift from reaching the next.
        // Nothing clips a cell, so a drawing must stay within 0 to 16 or it runs into its
        // neighbour.
        painter.save();
        painter.translate(i * kSize, 0);
        draw(painter);
        painter.restore();
    }
    return image;
}

Painter checkBox(bool checked)
{
    return [checked](QPainter& p) {
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
        p.setBrush(Qt::white);
        // The half-pixel offset lets the 1-pixel pen cover whole pixels, 2 to 3 on the left edge,
        // so the frame stays sharp under antialiasing.
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        if (checked) {
            p.setPen(QPen(QColor(0x1C, 0x7A, 0x2E), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5)}));
        }
    };
}

// An arrow pointing right (PC to phone: the PC column is on the left) or left.
Painter arrow(bool right, QColor colour)
{
    return [right, colour](QPainter& p) {
        QPainterPath path;
        const qreal tip = right ? 14 : 2;
        // The head starts at the middle of the cell in both directions, which makes the left arrow
        // the mirror image of the right one: 2, 8, 14 against 14, 8, 2.
        const qreal base = right ? 8 : 8;
        path.moveTo(right ? 2 : 14, 6.5);
        path.lineTo(base, 6.5);
        path.lineTo(base, 3);
        path.lineTo(tip, 8);
        path.lineTo(base, 13);
        path.lineTo(base, 9.5);
        path.lineTo(right ? 2 : 14, 9.5);
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(path);
    };
}

Painter identical(QColor colour)
{
    return [colour](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // Whole coordinates and no pen give two sharp bars, each 2 pixels high with 2 between
        // them.
        p.drawRect(QRectF(3, 5, 10, 2));
        p.drawRect(QRectF(3, 9, 10, 2));
    };
}

// A diagonal cross; MakeChangeImages uses it for removed contacts too.
Painter conflict(QColor colour)
{
    return [colour](QPainter& p) {
        p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    };
}

Painter badge(QColor colour, QChar letter)
{
    return [colour, letter](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        QFont font = p.font();
        // Sized in pixels, not points, so the letter fits the circle whatever the screen
        // resolution.
        font.setPixelSize(10);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QString(letter));
    };
}

} // namespace

void MakeSyncImages(CImageList& list)
{
    const QColor grey(0xA0, 0xA0, 0xA0);
    const QImage image = strip(kSyncImages, [&](int index) -> Painter {
        // Indexes 20 to 27 repeat 4 to 11 in grey: 23 becomes 7, the phone-to-PC arrow. The check
        // boxes and badges take no grey, so 21 and 22 come out like 5 and 6.
        const bool greyed = index >= 20 && index < 28;
        const int base = greyed ? index - kImageExcludedOffset : index;
        switch (base) {
        case kImageExcluded:
            return checkBox(false);
        case kImageIncluded:
            return checkBox(true);
        case kImageConflict:
            return conflict(greyed ? grey : QColor(0xD0, 0x20, 0x20));
        case kImagePhoneToPc:
            return arrow(false, greyed ? grey : QColor(0x10, 0x90, 0x20));
        case kImagePcToPhone:
            return arrow(true, greyed ? grey : QColor(0x20, 0x40, 0xD0));
        case kImageIdentical:
            return identical(greyed ? grey : QColor(0x60, 0x60, 0x60));
        case kImageExchange:
            return badge(QColor(0x00, 0x72, 0xC6), u'E');
        case kImageFacebook:
            return badge(QColor(0x3B, 0x59, 0x98), u'f');
        case kImageGoogle:
            return badge(QColor(0xDB, 0x44, 0x37), u'G');
        case kImagePhoneAccount:
            return badge(QColor(0x5A, 0x8F, 0x29), u'P');
        default:
            // An empty function tells strip to skip the cell, as for indexes 0 to 3.
            return {};
        }
    });
    list.Create(kSize, kSize, 0, kSyncImages, 0);
    list.Add(image);
}

void MakeChangeImages(CImageList& list)
{
    const QImage image = strip(4, [](int index) -> Painter {
        switch (index) {
        case kChangeUnchanged:
            return identical(QColor(0x60, 0x60, 0x60));
        case kChangeAdded:
            return [](QPainter& p) {
                p.setPen(QPen(QColor(0x10, 0x90, 0x20), 2.5));
                p.drawLine(QPointF(8, 3), QPointF(8, 13));
                p.drawLine(QPointF(3, 8), QPointF(13, 8));
            };
        case kChangeModified:
            return [](QPainter& p) {
                p.setPen(QPen(QColor(0x20, 0x40, 0xD0), 2.5, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(4, 12), QPointF(12, 4));
                // The round cap turns this point into a dot that thickens the lower end of the
                // stroke.
                p.drawPoint(QPointF(4, 13));
            };
        // Index 3, kChangeRemoved, is the one left for this branch.
        default:
            return conflict(QColor(0xD0, 0x20, 0x20));
        }
    });
    // The count must match the 4 given to strip above.
    list.Create(kSize, kSize, 0, 4, 0);
    list.Add(image);
}

} // namespace bookmesh
