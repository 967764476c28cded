// The animated GIFs: engine status, the sidebar logo, the panel's dots, the
// file manager's transfers.
#include "resources/art/vxart/ArtPainter.h"

#include <QPainter>

#include <cmath>

namespace vxart {

ArtPicture ArtPainter::animation(const ArtRow& row, std::string& error)
{
    ArtPicture picture;
    const std::string kind = arg(row, 0);
    const int frames = std::max(1, std::atoi(arg(row, 1).c_str()));
    const QColor colour = m_style.colour(arg(row, 2).empty() ? "brand" : arg(row, 2));
    const QRectF all(0, 0, row.width, row.height);
    constexpr double kTau = 6.283185307179586;
    for (int f = 0; f < frames; ++f) {
        QImage image(row.width, row.height, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const double t = static_cast<double>(f) / frames;
        if (kind == "logo") {
            // The sidebar logo: the mark with a light sweep across it. The
            // button keys white out over the sidebar's own logo area, and it
            // is 45 pixels high: the mark stays within its top 45 rows.
            p.fillRect(all, c("white"));
            const double side = 37;
            logo(p, QRectF((row.width - side) / 2, 4, side, side), colour, c("white"));
            p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            QLinearGradient sweep(row.width * (t * 2 - 0.5), 0, row.width * (t * 2 - 0.5) + 18, row.height);
            sweep.setColorAt(0, QColor(255, 255, 255, 0));
            sweep.setColorAt(0.5, QColor(255, 255, 255, 110));
            sweep.setColorAt(1, QColor(255, 255, 255, 0));
            p.fillRect(all, sweep);
            // A sweep every few seconds: each frame wakes the window's
            // thread, so the mark rests long between sweeps.
            picture.delays.push_back(f == 0 ? 400 : 8);
        } else if (kind == "dots") {
            p.fillRect(all, c("list"));
            for (int i = 0; i < 3; ++i) {
                const double phase = std::sin(kTau * (t - i / 6.0));
                QColor dot = colour;
                dot.setAlpha(frames == 1 ? 160 : static_cast<int>(150 + 105 * phase * (phase > 0)));
                p.setPen(Qt::NoPen);
                p.setBrush(dot);
                const double r = frames == 1 ? 2.5 : 2.5 + 0.8 * std::max(0.0, phase);
                p.drawEllipse(QPointF(row.width / 2.0 + (i - 1) * 9, row.height / 2.0), r, r);
            }
            picture.delays.push_back(12);
        } else if (kind == "upload" || kind == "download" || kind == "delete") {
            // The file manager's transfers: a file travels from the PC to the
            // phone, back, or from the phone into the bin.
            p.fillRect(all, c("window"));
            const double side = row.height - 8;
            const QRectF left(4, 4, side, side), right(row.width - side - 4, 4, side, side);
            const bool removing = kind == "delete";
            drawGlyph(p, removing ? "phone" : "pc", left, c("ink"));
            drawGlyph(p, removing ? "delete" : "phone", right, c("ink"));
            const double file = side * 0.55;
            const double from = left.right() + 2, to = right.left() - file - 2;
            const double x = kind == "download" ? to - (to - from) * t : from + (to - from) * t;
            drawGlyph(p, "file", QRectF(x, (row.height - file) / 2.0, file, file), colour);
            picture.delays.push_back(8);
        } else {
            // Engine status on the status bar: a phone with what it is doing.
            p.fillRect(all, c("window"));
            const QRectF handset(4, (row.height - 22) / 2.0, 22, 22);
            const bool none = kind == "nophone";
            drawGlyph(p, "phone", handset, none ? c("muted") : c("ink"));
            p.setPen(Qt::NoPen);
            if (none) {
                p.setPen(QPen(c("alert"), 2, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(6, handset.bottom() - 2), QPointF(24, handset.top() + 2));
            } else if (kind == "connected") {
                const double pulse = 0.5 + 0.5 * std::cos(kTau * t);
                QColor ring = colour;
                ring.setAlpha(static_cast<int>(60 + 120 * pulse));
                p.setBrush(ring);
                p.drawEllipse(QPointF(35, row.height / 2.0), 4 + 2 * pulse, 4 + 2 * pulse);
                p.setBrush(colour);
                p.drawEllipse(QPointF(35, row.height / 2.0), 3.5, 3.5);
            } else if (kind == "connecting") {
                for (int i = 0; i < 3; ++i) {
                    QColor dot = colour;
                    dot.setAlpha((f + frames - i * 2) % frames < frames / 2 ? 255 : 70);
                    p.setBrush(dot);
                    p.drawEllipse(QPointF(30 + i * 5.5, row.height / 2.0), 2, 2);
                }
            } else {
                // Busy: an arc turning beside the phone.
                p.setPen(QPen(c("muted"), 2.2));
                p.drawEllipse(QPointF(36, row.height / 2.0), 6, 6);
                p.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap));
                p.drawArc(QRectF(30, row.height / 2.0 - 6, 12, 12), static_cast<int>(-t * 360 * 16), 110 * 16);
            }
            // "Connected" shows all session: it breathes slowly, as a status
            // light does, rather than waking the window's thread for a frame
            // several times a second.
            picture.delays.push_back(kind == "connected" ? 25 : 10);
        }
        p.end();
        picture.frames.push_back(image.convertToFormat(QImage::Format_ARGB32));
    }
    if (m_missing)
        error = "missing glyph '" + m_missingName + "'";
    if (!error.empty())
        picture = ArtPicture{};
    return picture;
}

} // namespace vxart
