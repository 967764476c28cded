// Backgrounds, strips and status pieces of the skins; the window backgrounds
// follow the layout constants the skin libraries export.
#include "resources/art/vxart/ArtPainter.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vxart {

namespace {

QLinearGradient vertical(double top, double bottom, const QColor& from, const QColor& to)
{
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    return g;
}

} // namespace

void ArtPainter::phone(QPainter& p, const QRectF& rect)
{
    const double r = rect.width() * 0.12;
    p.setPen(Qt::NoPen);
    p.setBrush(c("ink"));
    p.drawRoundedRect(rect, r, r);
    const double bezel = rect.width() * 0.06;
    const QRectF screen = rect.adjusted(bezel, bezel * 2.2, -bezel, -bezel * 2.2);
    p.setBrush(vertical(screen.top(), screen.bottom(), c("list"), c("white")));
    p.drawRoundedRect(screen, r * 0.4, r * 0.4);
    p.setBrush(c("muted"));
    const double slot = rect.width() * 0.22;
    p.drawRoundedRect(QRectF(rect.center().x() - slot / 2, rect.top() + bezel * 0.8, slot, bezel * 0.5), 1, 1);
}

void ArtPainter::background(QPainter& p, const ArtRow& row, const std::string& which)
{
    const QRectF all(0, 0, row.width, row.height);
    if (which == "panel") {
        // Host window: title band (28), sidebar (192 wide), status bar (29),
        // one-pixel right column, as the Lacquer constants lay them out.
        p.fillRect(all, c("white"));
        p.fillRect(QRectF(0, 0, row.width, 28), vertical(0, 28, c("brand"), c("brand-dark")));
        p.fillRect(QRectF(0, 28, 192, row.height - 57), vertical(28, row.height - 29, c("surface"), c("window")));
        p.fillRect(QRectF(191, 28, 1, row.height - 57), c("muted"));
        p.fillRect(QRectF(0, row.height - 29, row.width, 29), c("window"));
        p.fillRect(QRectF(0, row.height - 29, row.width, 1), c("muted"));
        p.fillRect(QRectF(row.width - 2, 28, 2, row.height - 57), c("muted"));
        // Size grip dots at the bottom right (Resize_W x Resize_H).
        p.setPen(Qt::NoPen);
        p.setBrush(c("muted"));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j <= i; ++j)
                p.drawEllipse(QPointF(row.width - 9 - 4 * j, row.height - 7 - 4 * (2 - i)), 1, 1);
    } else if (which == "launcher") {
        p.fillRect(all, vertical(0, row.height, c("surface"), c("window")));
        p.fillRect(QRectF(0, 0, row.width, 35), vertical(0, 35, c("brand"), c("brand-dark")));
        logo(p, QRectF(10, 6, 23, 23), c("white"), c("brand"));
        p.setPen(c("white"));
        p.setFont(font(15, true));
        p.drawText(QRectF(40, 0, 140, 35), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Verdigo"));
        // The handset (LX 0, TY 38, 224 x 532) and its screen, where the logo,
        // status and information bar appear.
        phone(p, QRectF(36, 56, 150, 494));
        // The module column at the right.
        p.fillRect(QRectF(208, 38, row.width - 210, row.height - 46), QColor(255, 255, 255, 120));
    } else if (which == "logo") {
        // The sidebar's logo area: the trees' colour, a line under the trees.
        p.fillRect(all, c("window"));
        p.fillRect(QRectF(0, 0, row.width, 1), c("muted"));
    } else if (which == "handset") {
        p.fillRect(all, c("surface"));
        phone(p, all.adjusted(row.width * 0.12, 6, -row.width * 0.12, -6));
    } else if (which == "funcbar") {
        p.fillRect(all, c("surface"));
        p.setPen(QPen(c("muted"), 1));
        p.setBrush(c("white"));
        p.drawRoundedRect(all.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    } else if (which == "wizard") {
        // The backup wizard's pages: a title band over a white page.
        p.fillRect(all, c("white"));
        p.fillRect(QRectF(0, 0, row.width, 49), vertical(0, 49, c("white"), c("surface")));
        p.fillRect(QRectF(0, 49, row.width, 1), c("brand-light"));
    } else if (which == "gauge") {
        // A storage gauge's ground, stretched over the whole gauge: drawn on
        // the gauge's own grid (14 columns, 9 rows), so the title, bar and the
        // two columns of rows fall on their places at any size.
        const double u = row.width / 14.0;
        const double h = row.height / 9.0;
        p.fillRect(all, vertical(0, row.height, c("white"), c("surface")));
        // A teal mark beside the title and a line under it.
        p.fillRect(QRectF(u * 0.5, h, u * 0.12, h), c("brand"));
        p.fillRect(QRectF(u, h * 2.4, u * 12, 1), c("brand-light"));
        // The rows sit on a pale card, split between the two columns. The
        // right column's values reach the gauge's right edge, so the card
        // runs on under that edge: its right end lies outside the picture.
        p.setPen(QPen(m_style.inState(c("list"), "down"), 1));
        p.setBrush(c("list"));
        const double r = m_style.radius();
        p.drawRoundedRect(QRectF(u * 0.5, h * 4.5, u * 13.5 + r + 1, h * 4).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        p.fillRect(QRectF(u * 7.5, h * 4.9, 1, h * 3.2), m_style.inState(c("list"), "down"));
    } else if (which == "playback") {
        p.setPen(Qt::NoPen);
        p.setBrush(vertical(0, row.height, QColor(0x45, 0x45, 0x45), c("ink")));
        p.drawRect(all);
        p.fillRect(QRectF(0, 0, row.width, 1), c("brand-light"));
    } else {
        // Tool bars of the module views.
        p.fillRect(all, vertical(0, row.height, c("white"), c("surface")));
        p.fillRect(QRectF(0, row.height - 1, row.width, 1), c("muted"));
    }
}

void ArtPainter::strip(QPainter& p, const ArtRow& row, const std::string& kind)
{
    const QRectF all(0, 0, row.width, row.height);
    const bool down = row.state == "down";
    if (kind == "splitter") {
        p.fillRect(all, c("window"));
        p.fillRect(QRectF(0, row.height / 2 - 0.5, row.width, 1), row.state == "over" ? c("brand") : c("muted"));
    } else if (kind == "pane-frame") {
        p.fillRect(all, c("white"));
        p.setPen(QPen(c("muted"), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(all.adjusted(0.5, 0.5, -0.5, -0.5));
    } else if (kind == "pane-title-upper" || kind == "pane-title-lower") {
        // The last 16 columns are stretched over wider panes: keep them plain.
        p.fillRect(all, vertical(0, row.height, c("white"), c("surface")));
        p.fillRect(QRectF(0, row.height - 1, row.width, 1), c("muted"));
        p.fillRect(QRectF(0, 0, 3, row.height - 1), c("brand"));
        const bool upper = kind == "pane-title-upper";
        drawGlyph(p, upper ? "pc" : "phone", QRectF(10, 6, 18, 18), c("brand"));
        p.setPen(c("ink"));
        p.setFont(font(12, true));
        p.drawText(QRectF(34, 0, row.width - 34 - 18, row.height - 1), Qt::AlignVCenter | Qt::AlignLeft,
            upper ? QStringLiteral("PC") : QStringLiteral("Handset"));
    } else if (kind == "select") {
        p.fillRect(all, c("highlight"));
        p.fillRect(QRectF(0, 0, 3, row.height), c("brand"));
        p.fillRect(QRectF(0, row.height - 1, row.width, 1), m_style.inState(c("highlight"), "down"));
    } else if (kind == "wizard-row") {
        // A module row of the backup wizard, keyed on magenta around its corners.
        p.setPen(QPen(m_style.inState(c("muted"), "over"), 1));
        p.setBrush(c("surface"));
        p.drawRoundedRect(all.adjusted(0.5, 1.5, -0.5, -1.5), m_style.radius(), m_style.radius());
    } else if (kind == "wizard-select") {
        p.fillRect(all, c("highlight"));
        p.fillRect(QRectF(0, row.height - 1, row.width, 1), m_style.inState(c("highlight"), "down"));
    } else if (kind == "scroll-track-v" || kind == "scroll-track-h" || kind == "scroll-corner") {
        p.fillRect(all, c("surface"));
    } else if (kind == "scroll-up" || kind == "scroll-down") {
        p.fillRect(all, down ? m_style.inState(c("surface"), "down") : c("surface"));
        drawGlyph(p, kind == "scroll-up" ? "arrow-up" : "arrow-down", all.adjusted(2, 2, -2, -2),
            down ? c("brand") : c("ink"));
    } else if (kind == "scroll-thumb-v") {
        p.fillRect(all, c("surface"));
        p.setPen(Qt::NoPen);
        p.setBrush(down ? c("brand") : c("muted"));
        p.drawRoundedRect(all.adjusted(4, 1, -4, -1), 4, 4);
    } else if (kind == "search") {
        // Four cells (left cap, middle, empty right cap, right cap with the
        // clear button) in two rows (normal, disabled).
        const double cell = row.height / 2.0;
        for (int rowIndex = 0; rowIndex < 2; ++rowIndex) {
            const bool disabled = rowIndex == 1;
            const QColor field = disabled ? c("surface") : c("white");
            const QColor edge = disabled ? m_style.inState(c("muted"), "over") : c("muted");
            const double top = rowIndex * cell;
            p.fillRect(QRectF(0, top, row.width, cell), c("window"));
            QPainterPath shape;
            const QRectF body(0.5, top + 1.5, cell * 4 - 1, cell - 3);
            shape.addRoundedRect(body, (cell - 3) / 2, (cell - 3) / 2);
            p.setPen(QPen(edge, 1));
            p.setBrush(field);
            p.save();
            p.setClipRect(QRectF(0, top, cell * 2, cell));
            p.drawPath(shape);
            p.restore();
            for (int capCell = 2; capCell < 4; ++capCell) {
                p.save();
                p.setClipRect(QRectF(capCell * cell, top, cell, cell));
                p.translate(-(4 - capCell - 1) * cell, 0);
                p.drawPath(shape);
                p.restore();
            }
            drawGlyph(p, "search", QRectF(cell * 0.25, top + cell * 0.25, cell * 0.5, cell * 0.5), edge);
            drawGlyph(
                p, "clear", QRectF(cell * 3.2, top + cell * 0.2, cell * 0.6, cell * 0.6), disabled ? edge : c("ink"));
        }
    } else if (kind == "column") {
        // The detail list's type column and the view's strip beside it.
        p.fillRect(all, c("list"));
        p.fillRect(QRectF(row.width - 1, 0, 1, row.height), m_style.inState(c("list"), "down"));
    } else if (kind == "column-head") {
        p.fillRect(all, vertical(0, row.height, c("list"), m_style.inState(c("list"), down ? "down" : "checked")));
        p.fillRect(QRectF(0, row.height - 1, row.width, 1), c("muted"));
    } else if (kind == "infobar") {
        p.fillRect(all, c("list"));
        p.setPen(Qt::NoPen);
        p.setBrush(c("brand-dark"));
        p.drawRoundedRect(all, row.height / 2.0, row.height / 2.0);
    } else if (kind == "detail-pane") {
        // One row of a detail pane's ground, repeated down the pane.
        p.fillRect(all, c("surface"));
    } else if (kind == "separator") {
        // An etched line that fades out at both ends.
        QLinearGradient line(0, 0, row.width, 0);
        QColor clear = c("muted");
        clear.setAlpha(0);
        line.setColorAt(0, clear);
        line.setColorAt(0.15, c("muted"));
        line.setColorAt(0.85, c("muted"));
        line.setColorAt(1, clear);
        p.fillRect(all, c("surface"));
        p.fillRect(QRectF(0, 0, row.width, 1), line);
        p.fillRect(QRectF(0, 1, row.width, 1), c("white"));
    } else if (kind.rfind("player-", 0) == 0) {
        playerPiece(p, row, kind);
    } else {
        placeholder(p, row);
    }
}

void ArtPainter::level(QPainter& p, const ArtRow& row)
{
    const QRectF all(0, 0, row.width, row.height);
    p.fillRect(all, c("brand-dark"));
    const std::string kind = arg(row, 0);
    const std::string value = arg(row, 1);
    QColor dim = c("white");
    dim.setAlpha(70);
    p.setPen(Qt::NoPen);
    if (kind == "signal") {
        const int bars = value.empty() ? 0 : std::stoi(value);
        for (int i = 0; i < 5; ++i) {
            const double h = 3 + i * 2.4;
            p.setBrush(i < bars ? c("white") : dim);
            p.drawRoundedRect(QRectF(2 + i * 4, row.height - 2 - h, 3, h), 0.8, 0.8);
        }
        return;
    }
    const QRectF shell(2, 3, 15, 9);
    p.setPen(QPen(c("white"), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(shell, 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c("white"));
    p.drawRect(QRectF(17.5, 6, 1.5, 3));
    if (value == "charging") {
        QPainterPath bolt;
        bolt.moveTo(10.5, 4);
        bolt.lineTo(7, 8);
        bolt.lineTo(9.5, 8);
        bolt.lineTo(8.5, 11);
        bolt.lineTo(12, 7);
        bolt.lineTo(9.5, 7);
        bolt.closeSubpath();
        p.setBrush(c("highlight"));
        p.drawPath(bolt);
        return;
    }
    const int fill = value.empty() ? 0 : std::stoi(value);
    const QColor tone = fill <= 1 ? c("alert") : c("white");
    for (int i = 0; i < fill && i < 5; ++i) {
        p.setBrush(tone);
        p.drawRect(QRectF(3.5 + i * 2.5, 4.5, 2, 6));
    }
}

void ArtPainter::iconList(QPainter& p, const ArtRow& row)
{
    if (arg(row, 0) == "sync") {
        syncList(p, row);
        return;
    }
    if (arg(row, 0) == "sort") {
        sortArrows(p, row);
        return;
    }
    // Five tray icons: no phone, connected, and three frames of connecting.
    // The mask is white outside the hexagon, so only the hexagon shows.
    const bool vga = arg(row, 0) == "16c";
    const QColor brand = vga ? QColor(0x00, 0x80, 0x80) : c("brand");
    const QColor grey = vga ? QColor(0x80, 0x80, 0x80) : c("muted");
    p.fillRect(QRectF(0, 0, row.width, row.height), Qt::black);
    for (int i = 0; i < 5; ++i) {
        const QRectF box(i * 16, 0, 16, 16);
        logo(p, box, i == 0 ? grey : brand, Qt::white);
        if (i >= 2) {
            // A dot travels round the mark while connecting.
            const double angle = (i - 2) * 2.0944 - 1.5708;
            p.setPen(Qt::NoPen);
            p.setBrush(vga ? QColor(0xFF, 0xFF, 0x00) : c("highlight"));
            p.drawEllipse(
                QPointF(box.center().x() + 4.5 * std::cos(angle), box.center().y() + 4.5 * std::sin(angle)), 2, 2);
        }
    }
}

// The calendar sync report's pictures, 16 pixels each on a white ground that
// the report keys out: 5 an empty check box, 6 a ticked one; the direction
// of a row, chosen (4 both ways, 7 to the PC, 8 to the handset, 11 equal)
// and, 16 places on, the same faded for a row left out; 15 a repeating
// event. The other places stay empty.
void ArtPainter::syncList(QPainter& p, const ArtRow& row)
{
    p.fillRect(QRectF(0, 0, row.width, row.height), c("white"));
    const auto cell = [](int index) { return QRectF(index * 16, 0, 16, 16); };
    // Near white, so the key leaves the tick and the box's inside alone.
    const QColor paper(0xFD, 0xFD, 0xFD);
    for (const bool ticked : {false, true}) {
        const QRectF box = cell(ticked ? 6 : 5).adjusted(2.5, 2.5, -2.5, -2.5);
        p.setPen(QPen(ticked ? c("brand-dark") : c("muted"), 1));
        p.setBrush(ticked ? c("brand") : paper);
        p.drawRoundedRect(box, 2, 2);
        if (ticked) {
            p.setPen(QPen(paper, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            const QPointF o = box.topLeft();
            p.drawPolyline(QPolygonF({o + QPointF(2.2, 5.5), o + QPointF(4.5, 7.8), o + QPointF(8.8, 3.0)}));
        }
    }
    // The report's remark colours, darkened where the plain one does not
    // read on white.
    const QColor toPc(0x1E, 0x9E, 0x3C);
    const QColor toHandset(0x1F, 0x4F, 0xD8);
    const auto arrow = [&](const QRectF& r, const QColor& colour, bool left, bool right) {
        p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const double y = r.center().y();
        p.drawLine(QPointF(r.left() + 2.5, y), QPointF(r.right() - 2.5, y));
        if (right)
            p.drawPolyline(QPolygonF(
                {QPointF(r.right() - 6.5, y - 4), QPointF(r.right() - 2.5, y), QPointF(r.right() - 6.5, y + 4)}));
        if (left)
            p.drawPolyline(QPolygonF(
                {QPointF(r.left() + 6.5, y - 4), QPointF(r.left() + 2.5, y), QPointF(r.left() + 6.5, y + 4)}));
    };
    for (const int faded : {0, 16}) {
        const auto tone = [&](const QColor& colour) { return faded ? m_style.inState(colour, "gray") : colour; };
        arrow(cell(4 + faded), tone(c("alert")), true, true);
        arrow(cell(7 + faded), tone(toPc), true, false);
        arrow(cell(8 + faded), tone(toHandset), false, true);
        const QRectF same = cell(11 + faded);
        p.setPen(QPen(tone(c("ink")), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(same.left() + 3.5, 6), QPointF(same.right() - 3.5, 6));
        p.drawLine(QPointF(same.left() + 3.5, 10), QPointF(same.right() - 3.5, 10));
    }
    drawGlyph(p, "sync", cell(15).adjusted(1, 1, -1, -1), c("brand-dark"));
}

// A sorted column's arrow: ascending (pointing up), then descending, each
// half of the picture, on a white ground keyed out.
void ArtPainter::sortArrows(QPainter& p, const ArtRow& row)
{
    p.fillRect(QRectF(0, 0, row.width, row.height), c("white"));
    const double w = row.width / 2.0;
    const double h = row.height;
    p.setPen(Qt::NoPen);
    p.setBrush(c("ink"));
    p.drawPolygon(QPolygonF({QPointF(1, h - 2), QPointF(w - 1, h - 2), QPointF(w / 2, 2)}));
    p.drawPolygon(QPolygonF({QPointF(w + 1, 2), QPointF(2 * w - 1, 2), QPointF(w + w / 2, h - 2)}));
}

// A chosen (state "checked") or not chosen module: a switch on a white
// ground, which the lists and buttons key out.
void ArtPainter::toggle(QPainter& p, const ArtRow& row)
{
    const QRectF all(0, 0, row.width, row.height);
    const bool on = row.state == "checked";
    p.fillRect(all, c("white"));
    const QRectF pill = all.adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(on ? c("brand-dark") : c("muted"), 1));
    p.setBrush(on ? c("brand") : c("surface"));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const double knob = pill.height() - 4;
    const double x = on ? pill.right() - 2 - knob : pill.left() + 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFD, 0xFD, 0xFD));
    p.drawEllipse(QRectF(x, pill.top() + 2, knob, knob));
}

} // namespace vxart
