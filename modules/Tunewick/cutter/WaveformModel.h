// The cutter's waveform without its window: the time scale and its zoom,
// scrolling, the two markers and the playhead, the peaks of each pixel
// column read from the job's wave and cached, and a picture of it all.
// Host UI thread.
#pragma once

#include "tunewick_export.h"

#include "media/Kantora/CBuffer.h"
#include "modules/Tunewick/cutter/CutterCore.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace tunewick {

// Scroll codes as the scroll bar sends them.
enum WaveScroll : int {
    kScrollLineLeft = 0,
    kScrollLineRight = 1,
    kScrollPageLeft = 2,
    kScrollPageRight = 3,
    kScrollThumbPosition = 4,
    kScrollThumbTrack = 5,
    kScrollLeft = 6,
    kScrollRight = 7,
};

struct ColumnPeaks
{
    ADIV channel[2];
};

class TUNEWICK_EXPORT WaveformModel
{
public:
    static constexpr int kPixelsPerTick = 5;
    static constexpr int kMaxZoom = 10;

    WaveformModel();

    // Saves the shown job's place and range, then shows job (or nothing).
    void SetJob(SCutterJob* job);
    SCutterJob* Job() const { return m_job; }
    std::int32_t Duration() const { return m_duration; }

    // Zoom level n shows n x 100 ms a tick (1 to 10).
    void SetZoom(int level);
    int Zoom() const { return m_zoom; }
    double PixelsPerMs() const { return kPixelsPerTick / (m_zoom * 100.0); }
    std::int32_t PixelOf(std::int32_t ms) const;
    std::int32_t TimeOf(std::int32_t pixel) const;

    void SetClientWidth(int width);
    std::int32_t ContentWidth() const { return m_contentWidth; }
    std::int32_t ScrollMax() const { return m_scrollMax; }
    std::int32_t ScrollPosition() const { return m_scroll; }
    std::int32_t VisibleStart() const { return m_visibleStart; }
    std::int32_t VisibleEnd() const { return m_visibleEnd; }
    // False when the position did not change.
    bool Scroll(int code, std::int32_t position = 0);

    // The playhead in ms; false (and nothing changed) past the song. A
    // playhead outside the visible part scrolls to it.
    bool MovePlayhead(std::int32_t ms);
    std::int32_t Playhead() const { return m_playhead; }

    // Markers by time; the start is always the left one.
    void MoveMarker(int which, std::int32_t ms);
    bool GetRange(std::int32_t& start, std::int32_t& end) const;
    std::int32_t MarkerTime(int which) const { return m_marker[which == 1 ? 1 : 0]; }
    bool MarkersShown() const { return m_markersShown; }
    // The marker within 4 px of a content pixel, or -1.
    int MarkerNear(std::int32_t contentX) const;
    // The marker whose pin holds the point (content x, client y), or -1.
    int MarkerPinAt(std::int32_t contentX, int y) const;
    // The dragged marker's pin shows lifted; -1 for none.
    void SetDraggedMarker(int which) { m_dragged = which; }
    int DraggedMarker() const { return m_dragged; }

    // A marker pin of the skin drawn through its mask, transparent where
    // the mask is white: look 0 pin up, 1 pin down; null when either
    // picture is missing.
    static QImage MarkerPin(int look);
    // Pins other than the skin's (null ones draw no markers).
    void SetMarkerPins(const QImage& up, const QImage& down)
    {
        m_pins[0] = up;
        m_pins[1] = down;
        m_pinsLoaded = true;
    }
    static constexpr int kPinWidth = 16, kPinHeight = 12, kPinTop = 2;

    // The peaks of one content column, cached; an empty entry outside.
    const ColumnPeaks& Peaks(std::int32_t column);

    // The ruler, wave, selection, markers and playhead as the view paints them.
    QImage Render(int width, int height);

private:
    void Relayout();
    void ResetPeaks();

    SCutterJob* m_job = nullptr;
    std::int32_t m_duration = 0;
    int m_zoom = 1;
    int m_clientWidth = 0;
    std::int32_t m_contentWidth = 0;
    std::int32_t m_scrollMax = 0;
    std::int32_t m_scroll = 0;
    std::int32_t m_visibleStart = 0;
    std::int32_t m_visibleEnd = 0;
    std::int32_t m_playhead = 0;
    std::int32_t m_marker[2] = {0, 0};
    bool m_markersShown = false;
    int m_dragged = -1;
    QImage m_pins[2];
    bool m_pinsLoaded = false;
    std::vector<ColumnPeaks> m_peaks;
    std::vector<bool> m_cached;
    // One read buffer serves every column.
    CBuffer m_buffer{4096};
    ColumnPeaks m_empty;
};

} // namespace tunewick
