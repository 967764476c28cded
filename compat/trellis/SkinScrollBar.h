// A scroll bar drawn from a skin's pictures: the track stretched along the
// bar, the two arrows and the thumb each in a normal and a pressed picture,
// the hovered piece lighter and a disabled bar greyed. A horizontal bar turns
// the vertical pieces and uses its own track. Missing pieces leave the bar
// to the plain style. Owned by its scroll area; GUI thread only.
#pragma once

#include "trellisu_export.h"

#include <QPixmap>
#include <QScrollBar>

struct SkinScrollPieces
{
    QPixmap trackV, up, upDown, down, downDown, thumb, thumbDown, trackH, corner;
    bool complete() const;
};

class TRELLISU_EXPORT SkinScrollBar : public QScrollBar
{
public:
    SkinScrollBar(Qt::Orientation orientation, const SkinScrollPieces& pieces, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool skinned() const { return m_skinned; }
    // The pictures it was made from, for a second view of the same window.
    const SkinScrollPieces& pieces() const { return m_pieces; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_track, m_less, m_lessDown, m_more, m_moreDown, m_thumb, m_thumbDown;
    bool m_skinned = false;
    SkinScrollPieces m_pieces;
};
