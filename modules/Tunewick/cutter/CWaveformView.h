// The cutter's waveform window (child 35006 of the cutter panel): the ruler,
// the wave with its selection, the two markers and the playhead drawn by the
// waveform model, a zoom button and a horizontal scroll bar. A click puts
// the playhead, a marker or the whole selection is dragged with the mouse,
// and near an edge the view scrolls by itself. Every change of playhead or
// range goes to the notify target as WM_MP3C_POSITION. Host UI thread.
#pragma once

#include "tunewick_export.h"

#include "compat/trellis/CxSkinButton.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/CWnd.h"
#include "modules/Tunewick/cutter/WaveformModel.h"

#include <QWidget>

#include <cstdint>

class QScrollBar;
class QTimer;

namespace tunewick {

inline constexpr UINT WM_MP3C_PROGRESS = 0x5F5;
inline constexpr UINT WM_MP3C_POSITION = 0x5F6;

// WM_MP3C_POSITION's record, in wParam; the receiver frees it.
struct Mp3cPosition
{
    static constexpr std::uint16_t kPlayhead = 1, kRange = 2;
    std::uint16_t flags = 0;
    std::int32_t playhead = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;
};

} // namespace tunewick

class TUNEWICK_EXPORT CWaveformView : public CWndT<QWidget>
{
public:
    static constexpr UINT kId = 35006, kZoomButton = 1000;
    static constexpr int kScrollBarHeight = 17;
    // Mouse states: idle, scrubbing, over or dragging a marker, over or
    // dragging the selection.
    enum MouseState { kIdle = 0, kScrub = 1, kMarker = 2, kSelection = 3 };

    explicit CWaveformView(QWidget* parent = nullptr);
    ~CWaveformView() override;

    void InitControls();
    // Where WM_MP3C_POSITION goes; null sends it to the parent.
    void SetNotifyTarget(CWnd* target) { m_target = target ? target->GetSafeHwnd() : nullptr; }
    void SetJob(tunewick::SCutterJob* job);
    tunewick::SCutterJob* Job() const { return m_model.Job(); }

    // The playhead in ms; false (nothing changed) without a job or past the
    // song. With set, it is reported; a playhead out of sight scrolls to the
    // left edge.
    bool MovePlayhead(std::int32_t ms, bool set);
    std::int32_t Playhead() const { return m_model.Playhead(); }
    bool IsPositionVisible(std::int32_t ms) const;
    bool GetRange(std::int32_t& start, std::int32_t& end) const { return m_model.GetRange(start, end); }
    // Moves both markers (left one first) and reports the range.
    void SetMarkers(std::int32_t start, std::int32_t end);
    void EnableWaveform(bool enable);
    // 0 none, 2 playing, 3 paused: the caption and the zoom button follow it.
    void SetPlayState(int state);
    int PlayState() const { return m_playState; }
    bool HoldsCapture() const { return m_capture; }
    int GetMouseState() const { return m_state; }
    void SetZoom(int level);
    // The zoom menu as the button shows it: five levels, the current checked.
    void BuildZoomMenu(CMenu& menu) const;

    tunewick::WaveformModel& model() { return m_model; }
    QScrollBar* scrollBar() const { return m_scroll; }
    CxSkinButton& zoomButton() { return m_zoom; }
    // The wave rectangle in client coordinates.
    QRect waveRect() const;
    int clientHeight() const;

    void Report(std::uint16_t flags);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

    void OnZoomButton();
    void OnZoomCommand(UINT id);

    DECLARE_MESSAGE_MAP()

private:
    enum class Event { Move, Down, Up };
    // The timeline's own handling, before the view's.
    void TimelineMouse(Event event, QPoint point, bool leftDown);
    void RunStates(Event event, QPoint point, bool leftDown);
    int MarkerUnder(QPoint point) const;
    bool InSelection(QPoint point) const;
    void MoveSelectionTo(std::int32_t start);
    void AutoScrollStep();
    void SyncScrollBar();
    void OnScrollBar(int value);
    void ScrollTo(int code, std::int32_t position = 0);
    void UpdateZoomButton();
    void PaintInfoBox(QPainter& painter);

    tunewick::WaveformModel m_model;
    HWND m_target = nullptr;
    QScrollBar* m_scroll = nullptr;
    CxSkinButton m_zoom;
    QTimer* m_autoScroll = nullptr;
    int m_direction = -1;
    bool m_afterAutoScroll = false;
    bool m_capture = false;
    int m_state = kIdle;
    int m_previousState = kIdle;
    int m_marker = -1; // under the mouse or dragged
    int m_dragging = -1; // the timeline's dragged marker
    QPoint m_lastPoint;
    bool m_leftDown = false;
    int m_playState = 0;
    bool m_syncing = false;
};
