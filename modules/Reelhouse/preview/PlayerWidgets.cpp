/*
 * Turns file times and sizes into text, paints the info panel with its title and a ticker of file
 * details, and lets the user seek on the skinned slider. SetFile fills the lines and starts a rest
 * timer; when that ends, a slide timer scrolls by one pixel a step until the next line is centred,
 * and the rest begins again. OnSlideStep and paintEvent share m_step, m_first and the same row
 * pitch, which must be changed in both. On the slider a drag seeks once, at release, and a plain
 * click in the channel seeks at once.
 */
#include "modules/Reelhouse/preview/PlayerWidgets.h"

#include "modules/Reelhouse/preview/CiControlCenter.h"

#include "compat/ui/CImageList.h"
#include "compat/ui/UiTypes.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <cstdio>
#include <ctime>

namespace reelhouse {

namespace {

std::u16string ascii(const char* text)
{
    std::u16string out;
    // Going through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9 and not 0xFFE9.
    for (const char* c = text; *c; ++c)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    return out;
}

std::u16string trimmed(const std::u16string& text)
{
    const std::size_t first = text.find_first_not_of(u" \t\r\n");
    if (first == std::u16string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(u" \t\r\n");
    return text.substr(first, last - first + 1);
}

const QColor kTextColour(0x70, 0x70, 0x71);

} // namespace

std::u16string FormatFileTime(std::int64_t time)
{
    // -1 marks a missing time and gives empty text; zero is a real time and is formatted, in local
    // time.
    if (time == -1)
        return {};
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return ascii(text);
}

std::u16string FormatFileSize(std::int64_t size)
{
    struct Unit
    {
        std::int64_t bytes;
        const char* name;
    };
    // Largest first, so the first unit that fits wins: 1536 gives "1.50 KB", 1048576 gives "1.00
    // MB" and 1023 falls through to "1023 Byte".
    static constexpr Unit units[]
        = {{std::int64_t{1} << 40, "TB"}, {std::int64_t{1} << 30, "GB"}, {std::int64_t{1} << 20, "MB"}, {1024, "KB"}};
    char text[64];
    for (const Unit& unit : units) {
        if (size >= unit.bytes) {
            std::snprintf(
                text, sizeof text, "%-.2f %s", static_cast<double>(size) / static_cast<double>(unit.bytes), unit.name);
            return ascii(text);
        }
    }
    // Below a kilobyte, and negative sizes, as the low 32 bits.
    std::snprintf(text, sizeof text, "%d Byte", static_cast<std::int32_t>(static_cast<std::uint32_t>(size)));
    return ascii(text);
}

CPlayerInfoPanel::CPlayerInfoPanel(QWidget* parent)
    : QWidget(parent)
{
    m_rest.setSingleShot(true);
    m_rest.setInterval(kRestMs);
    m_slide.setInterval(kSlideMs);
    QObject::connect(&m_rest, &QTimer::timeout, this, [this] { OnRestOver(); });
    QObject::connect(&m_slide, &QTimer::timeout, this, [this] { OnSlideStep(); });
}

void CPlayerInfoPanel::SetBackgroundBitmap(UINT bitmapId)
{
    m_background = compat::ui::loadImage(bitmapId, 0xFF00FF);
    update();
}

// Resets the offsets along with the timers, so new lines begin with the first one centred.
void CPlayerInfoPanel::stopTicker()
{
    m_rest.stop();
    m_slide.stop();
    m_step = 0;
    m_first = 0;
}

void CPlayerInfoPanel::Clear()
{
    m_title.clear();
    m_lines.clear();
    stopTicker();
    update();
}

void CPlayerInfoPanel::SetFile(const PreviewItem& item)
{
    m_title.clear();
    m_lines.clear();
    stopTicker();
    if (!item.path.empty()) {
        const QFileInfo file(compat::ui::toQString(item.path));
        m_title = trimmed(file.fileName().toStdU16String());
        // A file that is not there still shows its path and name, without date and size.
        if (file.exists()) {
            const QDateTime modified = file.lastModified();
            if (modified.isValid())
                m_lines.push_back(FormatFileTime(modified.toSecsSinceEpoch()));
            m_lines.push_back(FormatFileSize(file.size()));
        }
        m_lines.push_back(item.path);
        m_lines.push_back(item.name);
        if (m_lines.size() > 1)
            m_rest.start();
    }
    update();
}

void CPlayerInfoPanel::OnRestOver()
{
    m_rest.stop();
    m_step = 0;
    m_slide.start();
}

void CPlayerInfoPanel::OnSlideStep()
{
    // Also keeps the modulo below from dividing by zero.
    if (m_lines.empty()) {
        stopTicker();
        return;
    }
    ++m_step;
    // The limit is the row pitch of paintEvent. With a pitch of 31 the next line is centred at
    // step 31; step 32 makes it the first line at offset 0, which looks the same, so nothing
    // jumps.
    if (m_step > textRect().height() / 2 + 8) {
        m_slide.stop();
        m_step = 0;
        m_first = (m_first + 1) % static_cast<int>(m_lines.size());
        m_rest.start();
        update();
        return;
    }
    update(textRect());
}

QRect CPlayerInfoPanel::textRect() const
{
    // Both corners belong to the rectangle: a panel 102 high gives rows 51 to 97, so 47 in height
    // and a pitch of 47 / 2 + 8 = 31.
    return QRect(QPoint(10, height() / 2), QPoint(width() - 10, height() - 5));
}

void CPlayerInfoPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xE3, 0xE3, 0xE3));
    if (!m_background.isNull())
        painter.drawImage(rect(), m_background);
    painter.setPen(kTextColour);

    QFont titleFont = font();
    painter.setFont(titleFont);
    const QFontMetrics titleMetrics(titleFont);
    const int lineHeight = titleMetrics.height();
    const QRect titleBox(5, height() / 2 - 3 - lineHeight, width() - 10, lineHeight);
    painter.drawText(titleBox, Qt::AlignCenter | Qt::TextSingleLine,
        titleMetrics.elidedText(compat::ui::toQString(m_title), Qt::ElideRight, titleBox.width()));

    if (m_lines.empty())
        return;
    QFont lineFont = font();
    // pixelSize() is -1 for a font set in points, which is then made smaller in points.
    if (lineFont.pixelSize() > 0)
        lineFont.setPixelSize(std::max(1, lineFont.pixelSize() - 2));
    else
        lineFont.setPointSizeF(std::max(1.0, lineFont.pointSizeF() - 1.5));
    painter.setFont(lineFont);
    const QFontMetrics metrics(lineFont);
    const QRect box = textRect();
    // Rows waiting below or sliding out above are drawn too; the clip hides them.
    painter.setClipRect(box);
    const int pitch = box.height() / 2 + 8;
    const int count = static_cast<int>(m_lines.size());
    for (int i = 0; i < count; ++i) {
        // Counting starts at m_first and wraps, so the last line is followed by the first.
        const QString line = compat::ui::toQString(trimmed(m_lines[static_cast<std::size_t>((m_first + i) % count)]));
        const QString shown = metrics.elidedText(line, Qt::ElideRight, box.width());
        const int centre = box.center().y() + i * pitch - m_step;
        const QRect row(box.left(), centre - metrics.height() / 2, box.width(), metrics.height());
        painter.drawText(row, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

// Returns -1 where a press must be ignored: an empty range, or a place the slider's geometry does
// not take.
int SliderValueAt(const CSkinSeekSlider& slider, int x)
{
    if (slider.maximum() - slider.minimum() <= 0)
        return -1;
    const mediashelf::SeekGeometry geometry = slider.Geometry();
    return geometry.takesPress(x) ? geometry.valueAt(x) : -1;
}

CPreviewSeekSlider::CPreviewSeekSlider(QWidget* parent)
    : CSkinSeekSlider(parent)
{
    // With an empty range each press is refused until the player gives a length. The zero steps
    // keep arrow and page keys from moving the thumb without a seek.
    setRange(0, 0);
    setSingleStep(0);
    setPageStep(0);
}

void CPreviewSeekSlider::seek(int seconds)
{
    if (onSeek)
        onSeek(seconds);
}

void CPreviewSeekSlider::mousePressEvent(QMouseEvent* event)
{
    // Nothing to seek in, or a click beside the channel: dropped whole, so
    // the player is not sent back to the slider's whole second.
    event->accept();
    if (event->button() != Qt::LeftButton || SliderValueAt(*this, event->position().toPoint().x()) < 0)
        return;
    CSkinSeekSlider::mousePressEvent(event);
    // The base class decides whether the press took hold of the thumb; if not, its new value is
    // sought at once.
    if (SliderDragging()) {
        m_dragging = true;
        if (onDragging)
            onDragging(true);
        return;
    }
    seek(value());
}

void CPreviewSeekSlider::mouseReleaseEvent(QMouseEvent* event)
{
    CSkinSeekSlider::mouseReleaseEvent(event);
    // A click has already sought at the press, so its release must not do so again.
    if (!m_dragging)
        return;
    // The end of the drag is reported before the seek, so the listener is no longer in its
    // dragging state when the new position arrives.
    m_dragging = false;
    if (onDragging)
        onDragging(false);
    seek(value());
}

} // namespace reelhouse
