// The player bars' pictures: their background and label plate, the seek
// and volume tracks, their thumbs, the speaker and the "playing" picture.
#include "resources/art/vxart/ArtPainter.h"

#include <QPainter>
#include <QPainterPath>

namespace vxart {

void ArtPainter::playerPiece(QPainter& p, const ArtRow& row, const std::string& kind)
{
    const QRectF all(0, 0, row.width, row.height);
    const QColor ground = c("surface");
    if (kind == "player-bar") {
        // The side panel's ground, with the darker strip the view draws down
        // its left edge: the bar stretches its first 10 columns over it. The
        // strip keeps to the first 6, clear of the elapsed time beside it.
        p.fillRect(all, ground);
        p.fillRect(QRectF(0, 0, 6, row.height), QColor(0xE1, 0xE1, 0xE1));
    } else if (kind == "player-label") {
        // A plate with rounded corners over the bar's ground.
        p.fillRect(all, ground);
        p.setPen(QPen(m_style.inState(c("muted"), "over"), 1));
        p.setBrush(QColor(0xE3, 0xE3, 0xE3));
        p.drawRoundedRect(all.adjusted(0.5, 4.5, -0.5, -0.5), m_style.radius() + 2, m_style.radius() + 2);
    } else if (kind == "player-track-before" || kind == "player-track-after") {
        // A rounded track across the middle: played in brand colour.
        const bool played = kind == "player-track-before";
        p.fillRect(all, ground);
        const double thick = std::min(4.0, row.height * 0.8);
        const QRectF track(0, (row.height - thick) / 2, row.width, thick);
        p.setPen(Qt::NoPen);
        p.setBrush(played ? c("brand") : m_style.inState(c("muted"), "over"));
        p.drawRoundedRect(track, thick / 2, thick / 2);
    } else if (kind == "player-thumb") {
        // Cells of height-sized squares: normal, hover, pressed; the ground
        // around them becomes the magenta key.
        const int cells = std::max(1, row.width / row.height);
        const QColor fills[] = {c("white"), c("brand-light"), c("brand")};
        for (int i = 0; i < cells; ++i) {
            const QRectF cell(i * row.height, 0, row.height, row.height);
            p.setPen(QPen(c("brand-dark"), 1));
            p.setBrush(fills[std::min(i, 2)]);
            p.drawEllipse(cell.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    } else if (kind == "player-knob") {
        p.setPen(QPen(c("brand-dark"), 1));
        p.setBrush(c("white"));
        p.drawRoundedRect(all.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    } else if (kind == "player-ground") {
        p.fillRect(all, ground);
    } else if (kind == "player-playing") {
        // Plain ground in its top rows, which a slider tiles as its ground;
        // the whole picture stands for a video that plays.
        p.fillRect(all, ground);
        const double side = std::min(row.width, row.height) * 0.5;
        const double top = std::max(14.0, (row.height - side) / 2 + 4);
        p.setPen(Qt::NoPen);
        p.setBrush(c("brand"));
        p.drawEllipse(QRectF((row.width - side) / 2, top, side, side));
        drawGlyph(p, "play", QRectF((row.width - side) / 2 + side * 0.2, top + side * 0.2, side * 0.6, side * 0.6),
            c("white"));
    } else if (kind == "player-speaker") {
        // Keyed on white: the speaker alone shows over the bar.
        p.fillRect(all, c("white"));
        drawGlyph(p, "sound", all, c("ink"));
    } else {
        placeholder(p, row);
    }
}

void ArtPainter::tack(QPainter& p, const ArtRow& row, const std::string& look)
{
    // Drawn with its mask the pin shows where the mask is black; the rest of
    // the picture is black so that it leaves the ruler as it was.
    const bool up = look == "up";
    const double w = row.width;
    const double h = row.height;
    const QPointF tip(1, up ? h - 3.5 : h - 1);
    const QPointF head(w * 0.62, up ? h * 0.25 : h * 0.4);
    p.setPen(QPen(c("ink"), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(tip, head);
    p.setPen(QPen(c("brand-dark"), 1));
    p.setBrush(up ? c("brand-light") : c("brand"));
    const double radius = std::min(w, h) * 0.3;
    p.drawEllipse(head, radius, radius);
    p.setPen(Qt::NoPen);
    p.setBrush(c("white"));
    p.drawEllipse(head + QPointF(-radius * 0.35, -radius * 0.35), radius * 0.3, radius * 0.3);
}

} // namespace vxart
