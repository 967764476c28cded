/*
 * Paints one centred line over a solid background, shortening the text at each paint so that it
 * follows the label's current width and font.
 */
#include "modules/Tunewick/cutter/CutterLabel.h"

#include <QPainter>

CCutterLabel::CCutterLabel(QWidget* parent, const QColor& background)
    : CWndT<QLabel>(parent)
    , m_background(background)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
}

QString CCutterLabel::ShownText() const
{
    // text() keeps the full string; only this copy is cut.
    return fontMetrics().elidedText(text(), Qt::ElideRight, width());
}

void CCutterLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, ShownText());
}
