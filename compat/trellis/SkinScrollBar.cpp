/*
 * Paints a scroll bar from pixmaps picked once in the constructor, while QScrollBar keeps the
 * range, the value and the mouse handling. A paint lays down the track, the arrows, the thumb and,
 * on a disabled bar, a grey veil, in that order. When a needed piece is missing, m_skinned is
 * false and both the size hint and the painting go to QScrollBar.
 */
#include "compat/trellis/SkinScrollBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTransform>

#include <algorithm>

// The corner is not tested: the bar itself does not draw it, so a skin lacking only that picture
// still gets skinned bars.
bool SkinScrollPieces::complete() const
{
    for (const QPixmap* p : {&trackV, &up, &upDown, &down, &downDown, &thumb, &thumbDown, &trackH})
        if (p->isNull())
            return false;
    return true;
}

namespace {

// The quarter turn counterclockwise swaps the sides: a 16x40 thumb becomes 40x16, its length
// running along the bar.
QPixmap turned(const QPixmap& piece)
{
    // The vertical pieces lie on their side for a horizontal bar: up becomes left.
    return piece.transformed(QTransform().rotate(-90));
}

// Draws a piece with caps kept at their own length (a quarter of the piece
// at each end) and the middle stretched, so the thumb's rounded ends stay
// round at any length.
void drawCapped(QPainter& p, const QRect& target, const QPixmap& piece, Qt::Orientation orientation)
{
    if (orientation == Qt::Vertical) {
        // Half the target is the limit, so the two caps cannot overlap. A piece 40 high has caps
        // of 10; on a target 12 high they shrink to 6 and leave 0 for the middle.
        const int cap = std::min(piece.height() / 4, target.height() / 2);
        p.drawPixmap(QRect(target.left(), target.top(), target.width(), cap), piece, QRect(0, 0, piece.width(), cap));
        p.drawPixmap(QRect(target.left(), target.top() + cap, target.width(), target.height() - 2 * cap), piece,
            QRect(0, cap, piece.width(), piece.height() - 2 * cap));
        // QRect::bottom() is top + height - 1, hence the + 1: with top 0, height 50 and a cap of
        // 10, the last cap starts at 49 - 10 + 1 = 40.
        p.drawPixmap(QRect(target.left(), target.bottom() - cap + 1, target.width(), cap), piece,
            QRect(0, piece.height() - cap, piece.width(), cap));
    } else {
        const int cap = std::min(piece.width() / 4, target.width() / 2);
        p.drawPixmap(QRect(target.left(), target.top(), cap, target.height()), piece, QRect(0, 0, cap, piece.height()));
        p.drawPixmap(QRect(target.left() + cap, target.top(), target.width() - 2 * cap, target.height()), piece,
            QRect(cap, 0, piece.width() - 2 * cap, piece.height()));
        p.drawPixmap(QRect(target.right() - cap + 1, target.top(), cap, target.height()), piece,
            QRect(piece.width() - cap, 0, cap, piece.height()));
    }
}

} // namespace

SkinScrollBar::SkinScrollBar(Qt::Orientation orientation, const SkinScrollPieces& pieces, QWidget* parent)
    : QScrollBar(orientation, parent)
    , m_skinned(pieces.complete())
    , m_pieces(pieces)
{
    if (!m_skinned)
        return;
    if (orientation == Qt::Vertical) {
        m_track = pieces.trackV;
        m_less = pieces.up;
        m_lessDown = pieces.upDown;
        m_more = pieces.down;
        m_moreDown = pieces.downDown;
        m_thumb = pieces.thumb;
        m_thumbDown = pieces.thumbDown;
    } else {
        m_track = pieces.trackH;
        m_less = turned(pieces.up);
        m_lessDown = turned(pieces.upDown);
        m_more = turned(pieces.down);
        m_moreDown = turned(pieces.downDown);
        m_thumb = turned(pieces.thumb);
        m_thumbDown = turned(pieces.thumbDown);
    }
}

QSize SkinScrollBar::sizeHint() const
{
    QSize hint = QScrollBar::sizeHint();
    if (!m_skinned)
        return hint;
    // Only the thickness follows the arrow picture; the hint along the bar stays the style's.
    if (orientation() == Qt::Vertical)
        hint.setWidth(m_less.width());
    else
        hint.setHeight(m_less.height());
    return hint;
}

void SkinScrollBar::paintEvent(QPaintEvent* event)
{
    if (!m_skinned) {
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // The style's own rectangles, so clicks land where the pieces are drawn.
    auto rectOf = [&](QStyle::SubControl sc) { return style()->subControlRect(QStyle::CC_ScrollBar, &opt, sc, this); };
    const bool sunken = opt.state & QStyle::State_Sunken;
    auto pressed = [&](QStyle::SubControl sc) { return sunken && (opt.activeSubControls & sc); };
    auto hovered = [&](QStyle::SubControl sc) {
        return !sunken && (opt.state & QStyle::State_MouseOver) && (opt.activeSubControls & sc);
    };

    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The track covers the whole bar, including the ground under the arrows, so it has to be
    // painted before the other pieces.
    drawCapped(p, rect(), m_track, orientation());
    auto piece = [&](QStyle::SubControl sc, const QPixmap& normal, const QPixmap& down, bool capped) {
        const QRect r = rectOf(sc);
        // A style may have no arrow buttons, or no room for them, and report an empty rectangle;
        // that piece is left out.
        if (r.isEmpty())
            return;
        const QPixmap& use = pressed(sc) ? down : normal;
        if (capped)
            drawCapped(p, r, use, orientation());
        else
            p.drawPixmap(r, use);
        if (hovered(sc))
            p.fillRect(r, QColor(255, 255, 255, 60));
    };
    piece(QStyle::SC_ScrollBarSubLine, m_less, m_lessDown, false);
    piece(QStyle::SC_ScrollBarAddLine, m_more, m_moreDown, false);
    // With an empty range there is nothing to scroll, so the bar shows no thumb.
    if (maximum() > minimum())
        piece(QStyle::SC_ScrollBarSlider, m_thumb, m_thumbDown, true);
    // Painted last and partly transparent, so the veil dims the pieces beneath without hiding
    // them.
    if (!isEnabled())
        p.fillRect(rect(), QColor(240, 240, 240, 150));
}
