/*
 * Paints a phone at the left, a PC or a bin at the right and a row of eight dots between them, of
 * which one is lit. A timer owned by the widget advances m_frame and asks for a repaint, and
 * paintEvent derives the whole picture from m_frame, m_kind and the widget's size. Nothing moves
 * until play() starts the timer.
 */
#include "modules/MediaShelf/TransferAnimation.h"

#include <QPainter>

namespace mediashelf {

namespace {

constexpr int kFrames = 8;
constexpr int kFrameMs = 120;

void drawDevice(QPainter& painter, const QRect& box, bool phone)
{
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    painter.setBrush(QColor(0xE8, 0xEE, 0xF6));
    if (phone) {
        painter.drawRoundedRect(box, 3, 3);
        painter.fillRect(box.adjusted(3, 5, -3, -8), QColor(0x6A, 0x9F, 0xD8));
    } else {
        const QRect screen(box.left(), box.top(), box.width(), box.height() * 3 / 4);
        painter.drawRect(screen);
        painter.fillRect(screen.adjusted(3, 3, -2, -2), QColor(0x6A, 0x9F, 0xD8));
        painter.drawLine(box.center().x(), screen.bottom(), box.center().x(), box.bottom());
        painter.drawLine(box.left() + 4, box.bottom(), box.right() - 4, box.bottom());
    }
}

} // namespace

TransferAnimation::TransferAnimation(Kind kind, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
{
    setObjectName(kind == Kind::Upload ? "Upload" : kind == Kind::Download ? "Download" : "Delete");
    m_timer.setInterval(kFrameMs);
    // The remainder keeps m_frame within 0 to 7, so a full run takes 8 * 120 = 960 ms and then
    // starts over.
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % kFrames;
        update();
    });
}

// Starting a running timer restarts its interval, so a second call begins the run again from frame
// 0.
void TransferAnimation::play()
{
    m_frame = 0;
    m_timer.start();
    update();
}

// No repaint is asked for and m_frame stays, so the last dot remains lit.
void TransferAnimation::stop()
{
    m_timer.stop();
}

void TransferAnimation::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = rect().adjusted(2, 2, -2, -2);
    // A quarter of the width at most keeps room for the dots. A widget of 204 by 64 has an area of
    // 200 by 60, so side is 50 and the phone is 33 wide.
    const int side = std::min(area.height(), area.width() / 4);
    const QRect left(area.left(), area.center().y() - side / 2, side * 2 / 3, side);
    const QRect right(area.right() - side, area.center().y() - side / 2, side, side);
    drawDevice(painter, left, true);
    if (m_kind == Kind::Delete) {
        painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(right.adjusted(side / 5, side / 4, -side / 5, 0));
        painter.drawLine(
            right.left() + side / 8, right.top() + side / 4, right.right() - side / 8, right.top() + side / 4);
    } else {
        drawDevice(painter, right, false);
    }
    // Dots travel between the two, one lit per frame.
    const int from = left.right() + 6;
    const int to = right.left() - 6;
    const int y = area.center().y();
    for (int i = 0; i < kFrames; ++i) {
        // Upload lights the dots from right to left: frame 0 lights i = 7 beside the PC... the
        // other kinds start at i = 0 beside the phone.
        const int step = m_kind == Kind::Upload ? kFrames - 1 - i : i;
        // Multiplying before dividing puts the first dot exactly on from and the last on to: with
        // 40 and 145 they stand 15 apart.
        const int x = from + (to - from) * i / (kFrames - 1);
        const bool lit = step == m_frame;
        painter.setPen(Qt::NoPen);
        painter.setBrush(lit ? QColor(0x20, 0x80, 0x20) : QColor(0xC8, 0xC8, 0xC8));
        painter.drawEllipse(QPoint(x, y), lit ? 4 : 2, lit ? 4 : 2);
    }
}

} // namespace mediashelf
