/*
 * Shows a song's title above its album and artist and rolls those two lines with a pair of timers
 * that take turns. SetSong copies the texts and restarts the cycle with the pause timer; when that
 * fires, the step timer moves m_offset one pixel per tick until the next line has taken the place
 * of the current one, and the pause begins again. Painting derives the line positions from
 * m_current and m_offset, so the timer handler just changes those and asks for a repaint.
 */
#include "modules/Tunewick/player/SongInfoLabel.h"

#include "compat/ui/CImageList.h"
#include "modules/Tunewick/store/MusicTrack.h"

#include <QFontMetrics>
#include <QPainter>

namespace tunewick {

namespace {

QColor labelColour(std::uint32_t rgb)
{
    // Red is in the high byte: 0x707071 gives 112, 112, 113.
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

std::u16string trimmedText(const std::u16string& text)
{
    return compat::ui::fromQString(compat::ui::toQString(text).trimmed());
}

} // namespace

// Drops one character at a time and measures again with the dots. If each character were 6 pixels
// wide, a line of 12 in a width of 60 would keep 7, as 42 + 18 = 60. A width too small for the
// dots still returns "...".
QString ElideWithDots(const QString& line, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(line) <= width)
        return line;
    QString cut = line;
    while (!cut.isEmpty() && metrics.horizontalAdvance(cut + QStringLiteral("...")) > width)
        cut.chop(1);
    return cut + QStringLiteral("...");
}

BEGIN_MESSAGE_MAP(CSongInfoLabel, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

CSongInfoLabel::CSongInfoLabel(QWidget* parent)
    : CWndT<QWidget>(parent)
{
    // Qt then skips erasing the background, so paintEvent has to start by painting across the
    // whole label.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSongInfoLabel::SetBackground(unsigned bitmapId)
{
    m_background = compat::ui::loadImage(bitmapId, COLORREF{0xFF00FF});
    update();
}

void CSongInfoLabel::SetSong(CMusicTrack* song)
{
    m_title.clear();
    m_song = song;
    m_lines.clear();
    m_offset = 0;
    // Both timers stop, since the old song may have been resting or rolling.
    KillTimer(kTimerPause);
    KillTimer(kTimerStep);
    update();
    if (!song)
        return;
    m_title = trimmedText(song->pTitle);
    if (m_title.empty())
        m_title = fileNameOf(song->pName);
    if (!song->pAlbum.empty())
        m_lines.push_back(song->pAlbum);
    if (!song->pArtist.empty())
        m_lines.push_back(song->pArtist);
    // m_current carries over from the previous song, so it must be brought back into range when
    // the new one has fewer lines.
    if (m_current >= static_cast<int>(m_lines.size()))
        m_current = 0;
    if (m_lines.size() > 1)
        SetTimer(kTimerPause, kPauseMs);
}

QRect CSongInfoLabel::LinesArea() const
{
    const QRect client = rect();
    return QRect(QPoint(client.left() + 10, client.height() / 2), QPoint(client.right() - 10, client.height() - 5));
}

void CSongInfoLabel::OnTimer(UINT_PTR id)
{
    if (id == kTimerPause) {
        KillTimer(kTimerPause);
        m_offset = 0;
        SetTimer(kTimerStep, kStepMs);
    } else if (id == kTimerStep) {
        ++m_offset;
        // This distance must equal the line spacing in paintEvent. In a label 60 high the area is
        // 26 high, so lines are 13 + 8 = 21 apart; at offset 21 the next line is exactly in place,
        // and the 22nd tick resets the offset and advances m_current without a visible jump.
        if (m_offset > LinesArea().height() / 2 + 8) {
            KillTimer(kTimerStep);
            m_offset = 0;
            SetTimer(kTimerPause, kPauseMs);
            if (!m_lines.empty())
                m_current = (m_current + 1) % static_cast<int>(m_lines.size());
        }
        update(LinesArea());
    }
}

void CSongInfoLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    if (m_background.isNull())
        painter.fillRect(client, labelColour(kFill));
    else
        painter.drawImage(client, m_background);
    const QFont titleFont = font();
    QFont lineFont = titleFont;
    // pixelSize() is -1 for a font set in points, which then shrinks through the second branch.
    if (lineFont.pixelSize() > 2)
        lineFont.setPixelSize(lineFont.pixelSize() - 2);
    else if (lineFont.pointSizeF() > 2)
        lineFont.setPointSizeF(lineFont.pointSizeF() - 1.5);
    painter.setPen(labelColour(kTextColour));

    // The title: one line, centred, with an ellipsis when too long.
    painter.setFont(titleFont);
    const QFontMetrics titleMetrics(titleFont);
    const QString title = compat::ui::toQString(m_title);
    const int boxWidth = std::min(titleMetrics.horizontalAdvance(title), client.width() - 10);
    const int centre = client.center().x();
    const int left = std::max(centre - boxWidth / 2 - 5, client.left() + 5);
    const int right = std::min(centre - boxWidth / 2 + boxWidth, client.right() - 5);
    const int bottom = client.height() / 2 - 3;
    const QRect titleBox(QPoint(left, bottom - titleMetrics.height()), QPoint(right + 5, bottom));
    painter.drawText(titleBox, Qt::AlignCenter | Qt::TextSingleLine,
        titleMetrics.elidedText(title, Qt::ElideRight, titleBox.width()));

    // The lines, from the current one on, the next rolling in from below.
    const QRect area = LinesArea();
    painter.setFont(lineFont);
    painter.setClipRect(area);
    const QFontMetrics lineMetrics(lineFont);
    const int count = static_cast<int>(m_lines.size());
    // With no lines the loop is skipped, which also keeps the modulo from dividing by zero.
    for (int i = 0; i < count; ++i) {
        const QString line
            = compat::ui::toQString(trimmedText(m_lines[static_cast<std::size_t>((m_current + i) % count)]));
        const int middle = area.top() + area.height() / 2 + i * (area.height() / 2 + 8) - m_offset;
        const QRect box(area.left(), middle - lineMetrics.height() / 2, area.width(), lineMetrics.height());
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
            ElideWithDots(line, lineMetrics, area.width()));
    }
}

} // namespace tunewick
