/*
 * Paints a bar's background from one rectangle of a skin picture. A bar no longer than the
 * rectangle gets it stretched to fit; a longer one gets a fixed head and tail with a repeated
 * segment between them. SetBkImage records the rectangle, segment and direction and requests a
 * repaint, and paintEvent draws from those fields. Only the pointer to the picture is kept, so the
 * picture must outlive its use here.
 */
#include "host/CSkinBarDialog.h"

#include <QPainter>

CSkinBarDialog::CSkinBarDialog(QWidget* parent)
    : CWndT<QWidget>(parent)
{
    // Qt does not erase an opaque widget before painting, so paintEvent has to fill the area
    // itself when there is no picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CSkinBarDialog::~CSkinBarDialog() = default;

void CSkinBarDialog::SetBkImage(const QImage* image, int x, int y, int w, int h, int rx, int ry, int rw, int rh)
{
    m_pBkImage = image;
    m_nX = x;
    m_nY = y;
    m_nW = w;
    m_nH = h;
    m_nRX = rx;
    m_nRY = ry;
    m_nRW = rw;
    m_nRH = rh;
    // A vertical segment takes the full width w and ignores rw; a horizontal one takes the full
    // height h.
    if (rh != 0) {
        m_bHorz = 0;
        m_nRW = w;
    } else {
        m_bHorz = 1;
        m_nRH = h;
    }
    update();
}

QString CSkinBarDialog::GetTipTitle(const QString& text)
{
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return end < 0 ? text : text.left(end);
}

QString CSkinBarDialog::GetTipText(const QString& text)
{
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return end < 0 ? QString() : text.mid(end + 1);
}

void CSkinBarDialog::paintBackground(QPainter& painter, const QSize& client) const
{
    if (!m_pBkImage || m_pBkImage->isNull() || m_nW <= 0 || m_nH <= 0)
        return;
    const QImage& picture = *m_pBkImage;
    const int width = client.width();
    const int height = client.height();
    // With m_nX 0, m_nW 100, a 10-pixel segment at m_nRX 40 and a client 130 wide, k runs from 0
    // to 3. The copies start at 39, 49, 59 and 69, and the last ends where the 50-pixel tail
    // begins, at 80.
    if (m_bHorz && width > m_nW && m_nRW > 0) {
        // Copies of the segment, each a pixel wider so no seam shows; then
        // the head at the left edge and the tail flush with the right.
        // The copies reach past the client width plus the segment minus the
        // picture rectangle: the gap between head and tail is covered.
        for (int k = 0; k * m_nRW < width + m_nRW - m_nW; ++k) {
            const int x = k * m_nRW + (m_nRX - m_nX) - 1;
            painter.drawImage(QRect(x, 0, m_nRW + 1, height), picture, QRect(m_nRX, m_nRY, m_nRW, m_nRH));
        }
        const int head = m_nRX - m_nX;
        painter.drawImage(QRect(0, 0, head, height), picture, QRect(m_nX, m_nY, head, m_nH));
        const int tail = m_nX + m_nW - (m_nRX + m_nRW);
        painter.drawImage(QRect(width - tail, 0, tail, height), picture, QRect(m_nRX + m_nRW, m_nY, tail, m_nH));
        return;
    }
    if (!m_bHorz && height > m_nH && m_nRH > 0) {
        for (int k = 0; k * m_nRH < height + m_nRH - m_nH; ++k) {
            const int y = k * m_nRH + (m_nRY - m_nY) - 1;
            painter.drawImage(QRect(0, y, width, m_nRH + 1), picture, QRect(m_nRX, m_nRY, m_nRW, m_nRH));
        }
        const int head = m_nRY - m_nY;
        painter.drawImage(QRect(0, 0, width, head), picture, QRect(m_nX, m_nY, m_nW, head));
        const int tail = m_nY + m_nH - (m_nRY + m_nRH);
        painter.drawImage(QRect(0, height - tail, width, tail), picture, QRect(m_nX, m_nRY + m_nRH, m_nW, tail));
        return;
    }
    painter.drawImage(QRect(0, 0, width, height), picture, QRect(m_nX, m_nY, m_nW, m_nH));
}

void CSkinBarDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_pBkImage || m_pBkImage->isNull())
        painter.fillRect(rect(), palette().window());
    paintBackground(painter, size());
}
