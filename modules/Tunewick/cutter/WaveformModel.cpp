/*
 * Maps the current job's times to pixels and draws ruler, wave, selection, markers and playhead
 * into an image. m_scroll in pixels and m_visibleStart in ms describe the same left edge, so code
 * that moves one derives the other and m_visibleEnd from it. Job, zoom and width changes go
 * through Relayout, which sets the content width, the scroll limit and the size of the peak cache.
 * Render passes its width in first, then asks Peaks for one column after another, and Peaks reads
 * the wave only for columns not cached yet.
 */
#include "modules/Tunewick/cutter/WaveformModel.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/ui/ResourceImages.h"
#include "compat/win/TextCodec.h"

#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tunewick {

namespace {

constexpr std::size_t kReadLimit = 0x100000;

// Red sits in the low byte: 0x907759 becomes red 0x59, green 0x77, blue 0x90.
QColor fromColorRef(unsigned ref)
{
    return QColor(
        static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF), static_cast<int>((ref >> 16) & 0xFF));
}

} // namespace

WaveformModel::WaveformModel()
{
    m_buffer.EnsureCapacity(static_cast<unsigned>(kReadLimit));
}

// Both conversions cut toward zero, so a round trip can lose time: at 0.05 pixels per ms, 59 ms is
// pixel 2, and pixel 2 is 40 ms.
std::int32_t WaveformModel::PixelOf(std::int32_t ms) const
{
    return static_cast<std::int32_t>(PixelsPerMs() * ms);
}

std::int32_t WaveformModel::TimeOf(std::int32_t pixel) const
{
    return static_cast<std::int32_t>(pixel / PixelsPerMs());
}

void WaveformModel::SetJob(SCutterJob* job)
{
    // The outgoing job is saved before m_job changes. GetRange orders the markers, so crossed ones
    // are stored with start <= end, and SetRange marks the clip dirty if they moved.
    if (m_job) {
        m_job->savedVisibleStart = m_visibleStart;
        m_job->savedScroll = PixelOf(m_job->start);
        std::int32_t start = 0;
        std::int32_t end = 0;
        if (GetRange(start, end))
            m_job->SetRange(start, end);
    }
    m_job = job;
    if (job) {
        m_duration = job->duration;
        m_visibleStart = job->savedVisibleStart;
        m_scroll = job->savedScroll;
        m_marker[0] = job->start;
        m_marker[1] = job->end;
        m_markersShown = true;
        m_playhead = job->start;
    } else {
        m_duration = 0;
        m_visibleStart = 0;
        m_scroll = 0;
        m_markersShown = false;
        m_playhead = 0;
    }
    Relayout();
    // Needed even after Relayout, which empties the cache only when the content width changes; a
    // new song of equal width would otherwise show the old peaks.
    ResetPeaks();
    // The view opens where the job left it (at its start marker).
    m_visibleStart = TimeOf(m_scroll);
    m_visibleEnd = m_visibleStart + TimeOf(m_clientWidth);
    // Scrolls if the start marker is outside the view; without a job it does nothing.
    MovePlayhead(m_playhead);
}

void WaveformModel::SetZoom(int level)
{
    m_zoom = std::clamp(level, 1, kMaxZoom);
    // Converted to the new zoom before Relayout runs. A scroll still counted in old pixels could
    // exceed the new limit, and Relayout would then clamp it and overwrite m_visibleStart, the
    // time this zoom change has to keep.
    m_scroll = std::min(PixelOf(m_visibleStart), m_scrollMax);
    Relayout();
    ResetPeaks();
    // Worked out again because m_scrollMax only now belongs to the new zoom.
    m_scroll = std::clamp(PixelOf(m_visibleStart), 0, m_scrollMax);
    m_visibleStart = TimeOf(m_scroll);
    m_visibleEnd = m_visibleStart + TimeOf(m_clientWidth);
}

void WaveformModel::SetClientWidth(int width)
{
    m_clientWidth = width;
    Relayout();
}

void WaveformModel::Relayout()
{
    m_visibleEnd = TimeOf(m_clientWidth) + m_visibleStart;
    m_contentWidth = PixelOf(m_duration);
    const std::int32_t m = m_contentWidth - (m_clientWidth > 0 ? m_clientWidth : 1);
    // Two ticks of empty room follow the song's end when it is wider than the view: 5000 px of
    // content in 800 px scrolls to 4200 plus two ticks. Content that fits does not scroll.
    m_scrollMax = m > 0 ? m + 2 * kPixelsPerTick : 0;
    if (m_scroll > m_scrollMax || m_scroll < 0) {
        m_scroll = std::clamp(m_scroll, 0, m_scrollMax);
        m_visibleStart = TimeOf(m_scroll);
        m_visibleEnd = m_visibleStart + TimeOf(m_clientWidth);
    }
    // A new width (another job or zoom) empties the cache; a repaint keeps it.
    if (m_peaks.size() != static_cast<std::size_t>(std::max(m_contentWidth, 0)))
        ResetPeaks();
}

void WaveformModel::ResetPeaks()
{
    m_peaks.assign(static_cast<std::size_t>(std::max(m_contentWidth, 0)), ColumnPeaks{});
    m_cached.assign(m_peaks.size(), false);
}

// A line step that would pass either end is dropped whole, while page steps and thumb positions
// are clamped to the end. The position counts only for the two thumb codes. False means the view
// did not move, an unknown code included.
bool WaveformModel::Scroll(int code, std::int32_t position)
{
    const std::int32_t step = 2 * kPixelsPerTick;
    const std::int32_t page = m_clientWidth;
    std::int32_t s = m_scroll;
    switch (code) {
    case kScrollLineLeft:
        if (s - step >= 0)
            s -= step;
        break;
    case kScrollLineRight:
        if (s + step <= m_scrollMax)
            s += step;
        break;
    case kScrollPageLeft:
        if (s != 0)
            s = std::max(s - page, 0);
        break;
    case kScrollPageRight:
        if (s != m_scrollMax)
            s = std::min(s + page, m_scrollMax);
        break;
    case kScrollThumbPosition:
    case kScrollThumbTrack:
        s = std::clamp(position, 0, m_scrollMax);
        break;
    case kScrollLeft:
        s = 0;
        break;
    case kScrollRight:
        s = m_scrollMax;
        break;
    default:
        break;
    }
    if (s == m_scroll)
        return false;
    m_scroll = s;
    m_visibleStart = TimeOf(s);
    m_visibleEnd = m_visibleStart + TimeOf(m_clientWidth);
    return true;
}

// Both 0 and the full duration are accepted. A playhead outside the view is scrolled to the left
// edge, or lands further right when the scroll limit stops the view first.
bool WaveformModel::MovePlayhead(std::int32_t ms)
{
    if (!m_job || ms < 0 || ms > m_duration)
        return false;
    m_playhead = ms;
    const std::int32_t x = PixelOf(ms) - m_scroll;
    if (x < 0 || x >= m_clientWidth)
        Scroll(kScrollThumbPosition, PixelOf(ms));
    return true;
}

// Markers may cross and are not swapped here, so a dragged marker keeps its index; GetRange sorts
// them out.
void WaveformModel::MoveMarker(int which, std::int32_t ms)
{
    if (which == 0 || which == 1)
        m_marker[which] = std::clamp(ms, 0, m_duration);
}

bool WaveformModel::GetRange(std::int32_t& start, std::int32_t& end) const
{
    if (!m_markersShown) {
        start = end = 0;
        return false;
    }
    // Markers are taken left to right, so crossed markers still give start <= end.
    start = std::min(m_marker[0], m_marker[1]);
    end = std::max(m_marker[0], m_marker[1]);
    return true;
}

// contentX counts from the song's start, so a window position needs m_scroll added, while y is
// taken from the top of the ruler. Where pins overlap, marker 0 wins.
int WaveformModel::MarkerPinAt(std::int32_t contentX, int y) const
{
    if (!m_markersShown)
        return -1;
    // The pin stands right of its line, one pixel of slack around it.
    for (int i = 0; i < 2; ++i) {
        const std::int32_t x = PixelOf(m_marker[i]);
        if (contentX >= x && contentX <= x + kPinWidth + 1 && y >= kPinTop && y <= kPinTop + kPinHeight + 1)
            return i;
    }
    return -1;
}

QImage WaveformModel::MarkerPin(int look)
{
    static constexpr const char* kNames[2][2]
        = {{"IDB_MP3C_TACK_UP", "IDB_MP3C_TACK_UP_MASK"}, {"IDB_MP3C_TACK_DN", "IDB_MP3C_TACK_DN_MASK"}};
    if (look != 0 && look != 1)
        return {};
    const compat::ResourceChain& chain = compat::ResourceChain::process();
    const compat::ImageEntry* imageEntry = chain.findImage(kNames[look][0]);
    const compat::ImageEntry* maskEntry = chain.findImage(kNames[look][1]);
    if (!imageEntry || !maskEntry)
        return {};
    const QImage image = compat::ui::readResourceImage(*imageEntry).convertToFormat(QImage::Format_ARGB32);
    const QImage mask = compat::ui::readResourceImage(*maskEntry).convertToFormat(QImage::Format_RGB32);
    // Equal sizes let one x and y index both images in the loop below, and the 32-bit formats let
    // their lines be read as QRgb.
    if (image.isNull() || mask.isNull() || image.size() != mask.size())
        return {};
    // The mask ANDed then the picture XORed leaves the ground where the mask
    // is white (the picture is black there): the same as the picture alone
    // where the mask is black.
    QImage pin = image;
    for (int y = 0; y < pin.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(pin.scanLine(y));
        const auto* keep = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < pin.width(); ++x)
            line[x] = qGray(keep[x]) < 128 ? (line[x] | 0xFF000000u) : 0u;
    }
    return pin;
}

int WaveformModel::MarkerNear(std::int32_t contentX) const
{
    if (!m_markersShown)
        return -1;
    for (int i = 0; i < 2; ++i) {
        // Three pixels either side count: a marker at pixel 100 is hit from 97 to 103, and marker
        // 0 wins a tie.
        if (std::abs(PixelOf(m_marker[i]) - contentX) < 4)
            return i;
    }
    return -1;
}

// The column is a content pixel, not a window one. Failures return m_empty without caching it, so
// the next paint tries again. The reference holds only until the cache is reset.
const ColumnPeaks& WaveformModel::Peaks(std::int32_t column)
{
    if (column < 0 || column >= static_cast<std::int32_t>(m_peaks.size()) || !m_job || !m_job->wave)
        return m_empty;
    const auto at = static_cast<std::size_t>(column);
    if (m_cached[at])
        return m_peaks[at];
    ColumnPeaks peaks;
    if (column == 0) {
        // Column 0 has no column before it to start from, so it is a flat line. bChanged must be
        // true, or Render would stop drawing right there.
        peaks.channel[0] = peaks.channel[1] = ADIV{true, 0, 0};
    } else {
        const auto t1 = static_cast<std::int64_t>(TimeOf(column - 1));
        std::int64_t t2 = std::min<std::int64_t>(TimeOf(column), m_duration);
        if (t1 > t2)
            return m_empty;
        // Both edges can be cut to the same ms; widening the span by one keeps the read from being
        // empty.
        if (t2 == t1)
            ++t2;
        // Goes in as the room in the buffer and is read back after the call to set the buffer's
        // size.
        int length = static_cast<int>(m_buffer.GetCapacity());
        ADIV found[2];
        if (!m_job->wave->wave().GetWaveData(
                static_cast<unsigned>(t1), static_cast<unsigned>(t2), m_buffer.GetData(), &length, &found))
            return m_empty;
        m_buffer.SetSize(static_cast<unsigned>(std::max(length, 0)));
        peaks.channel[0] = found[0];
        peaks.channel[1] = found[1];
    }
    m_peaks[at] = peaks;
    m_cached[at] = true;
    return m_peaks[at];
}

QImage WaveformModel::Render(int width, int height)
{
    // Must come first: it can clamp m_scroll and resize the peak cache, and everything below
    // relies on both.
    SetClientWidth(width);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fromColorRef(0x717171));
    QPainter painter(&image);
    const QRect ruler(0, 0, width - 1, 37);
    const QRect wave(0, 38, width - 1, height - 3 - 38);
    painter.fillRect(ruler, fromColorRef(0xF0F0F0));

    // The scale: a tick every kPixelsPerTick px, longer each 5th, labelled each 10th.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    painter.setFont(font);
    const int msPerTick = m_zoom * 100;
    // Starts at the song's beginning, left of the window when scrolled, so i stays the tick's
    // number in the song. At zoom 2 a tick is 200 ms, and tick 10 is labelled "0:02".
    for (int i = 0, x = -m_scroll; x < ruler.right() && x < PixelOf(43200000); ++i, x += kPixelsPerTick) {
        if (x < ruler.left())
            continue;
        int top = ruler.bottom() - (i % 5 == 0 ? 6 : 4);
        if (i % 10 == 0) {
            top = ruler.bottom() - 8;
            const auto ms = static_cast<std::uint32_t>(i) * static_cast<std::uint32_t>(msPerTick);
            const QString label = ms == 0 ? QStringLiteral("0") : QString::fromStdU16String(FormatPlayTime(ms, 1));
            const int labelWidth = painter.fontMetrics().horizontalAdvance(label);
            int left = std::max(x - labelWidth / 2, ruler.left());
            // A label running over the right end moves left by half its width, so it ends at its
            // tick instead of being centred on it.
            if (left + labelWidth > ruler.right() - 1)
                left -= labelWidth / 2;
            painter.setPen(Qt::black);
            painter.drawText(left, ruler.bottom() - 8 - 2, label);
        }
        painter.setPen(fromColorRef(0x646464));
        painter.drawLine(x, top, x, ruler.bottom());
        painter.setPen(Qt::white);
        painter.drawLine(x + 1, top, x + 1, ruler.bottom());
    }

    // Without a song only the ruler is drawn, over the grey ground.
    if (!m_job || m_duration == 0)
        return image;
    painter.fillRect(wave, Qt::white);
    std::int32_t start = 0;
    std::int32_t end = 0;
    GetRange(start, end);
    const int startX = PixelOf(start) - m_scroll;
    const int endX = PixelOf(end) - m_scroll;
    const int channels = std::clamp(m_job->wave ? m_job->wave->wave().GetChannels() : 1, 1, 2);
    const int bits = m_job->wave ? m_job->wave->wave().GetBitsPerSample() : 16;
    const int band = wave.height() / channels;
    const int half = band / 2;
    // The extra 500 keeps loud peaks off the band's edge: with 16 bits and a half band of 100 px,
    // a peak of 32767 reaches 98 px.
    const double scale = half / ((1 << (bits - 1)) + 500.0);
    // The selection's tint goes under the wave, so the wave keeps its colours.
    QColor overlay = fromColorRef(0x907759);
    overlay.setAlpha(70);
    painter.fillRect(QRect(QPoint(startX, wave.top()), QPoint(endX, wave.bottom() - 1)), overlay);
    for (int x = wave.left(); x < width; ++x) {
        const bool inside = x >= startX && x <= endX;
        painter.setPen(fromColorRef(inside ? 0xBA4814 : 0xA37345));
        const ColumnPeaks& peaks = Peaks(x + m_scroll);
        // The first column without data ends the wave, which leaves the room after the song's end
        // blank.
        if (!peaks.channel[0].bChanged)
            break;
        for (int k = 0; k < channels; ++k) {
            const int y = wave.top() + k * band + half;
            // Maximum goes up and minimum goes down from the band's middle; the extra pixel keeps
            // silence visible as a thin line.
            painter.drawLine(x, y - std::abs(static_cast<int>(peaks.channel[k].nMax * scale)), x,
                y + std::abs(static_cast<int>(peaks.channel[k].nMin * scale)) + 1);
        }
    }
    painter.setPen(QPen(fromColorRef(0x5D5E44), 1, Qt::DotLine));
    painter.drawRect(QRect(QPoint(startX, wave.top() - 1), QPoint(endX, wave.bottom() - 1)));
    if (channels == 2) {
        painter.setPen(Qt::black);
        painter.drawLine(wave.left(), wave.top() + band, wave.right(), wave.top() + band);
    }
    // Markers: the skin's pin on the ruler (lifted while dragged) and a line
    // down to its bottom; a marker without its pictures is not drawn at all.
    if (!m_pinsLoaded) {
        m_pins[0] = MarkerPin(0);
        m_pins[1] = MarkerPin(1);
        m_pinsLoaded = true;
    }
    for (int i = 0; i < 2; ++i) {
        const int x = PixelOf(m_marker[i]) - m_scroll;
        const QImage& pin = m_pins[i == m_dragged ? 0 : 1];
        if (pin.isNull() || x < ruler.left() || x > ruler.right())
            continue;
        painter.drawImage(x, ruler.top() + kPinTop, pin);
        painter.setPen(fromColorRef(0xA0A0A0));
        painter.drawLine(x, ruler.top() + 2, x, ruler.bottom());
    }
    // Drawn last so it lies over wave, frame and markers; outside the view the image simply clips
    // it.
    const int playX = PixelOf(m_playhead) - m_scroll;
    painter.setPen(fromColorRef(0x00DE00));
    painter.drawLine(playX, wave.top(), playX, wave.bottom() - 1);
    return image;
}

} // namespace tunewick
