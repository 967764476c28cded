/*
 * Shows a song's waveform and lets the user move the playhead, the markers and the whole
 * selection. The model holds playhead, range, zoom and scroll position; this class feeds it input
 * and paints what it renders. A left press, a move or a release goes first through TimelineMouse,
 * which moves the playhead and starts or ends a drag, and then through RunStates, which picks the
 * state, edits the markers and reports to the target window. A drag beyond the left or right edge
 * starts a timer that scrolls and takes the dragged item along. The owner must pass null to SetJob
 * before it ends a job.
 */
#include "modules/Tunewick/cutter/CWaveformView.h"

#include "compat/trellis/SkinScrollBar.h"
#include "compat/ui/ResourceImages.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "datamodel/SundrixGlobals.h"
#include "tunewick_ids.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace tunewick;

namespace {

constexpr int kRulerBottom = 37;
constexpr int kWaveTop = 38;

QString labelledTime(UINT label, std::int32_t ms)
{
    // A negative time is raised to 0 first; cast to unsigned, it would show as a huge one.
    return QString::fromStdU16String(compat::ui::loadString(label)) + u' '
        + QString::fromStdU16String(FormatPlayTime(static_cast<std::uint32_t>(std::max(ms, 0)), 3));
}

} // namespace

BEGIN_MESSAGE_MAP(CWaveformView, CWnd)
ON_BN_CLICKED(CWaveformView::kZoomButton, &CWaveformView::OnZoomButton)
ON_COMMAND_RANGE(tunewick::ids::kCmdZoomFirst, tunewick::ids::kCmdZoomLast, &CWaveformView::OnZoomCommand)
END_MESSAGE_MAP()

CWaveformView::CWaveformView(QWidget* parent)
    : CWndT<QWidget>(parent)
{
    compat::ui::setControlId(this, static_cast<int>(kId));
    setWindowTitle(QStringLiteral("waveform"));
    // Without tracking Qt sends moves only while a button is down, and hovering over a marker or
    // the selection would go unseen.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent has to cover the whole area above the
    // scroll bar.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const auto piece = [](UINT id) { return compat::ui::loadModuleBitmap(g_hSkinInstance, id); };
    const SkinScrollPieces pieces{
        piece(779), piece(789), piece(793), piece(790), piece(794), piece(791), piece(795), piece(788), piece(792)};
    m_scroll = new SkinScrollBar(Qt::Horizontal, pieces, this);
    m_scroll->setEnabled(false);
    QObject::connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) { OnScrollBar(value); });
    m_autoScroll = new QTimer(this);
    m_autoScroll->setInterval(10);
    QObject::connect(m_autoScroll, &QTimer::timeout, this, [this] { AutoScrollStep(); });
}

CWaveformView::~CWaveformView() = default;

void CWaveformView::InitControls()
{
    // Created hidden; UpdateZoomButton shows it once there is a job.
    m_zoom.Create(u"", 0, RECT{0, 0, 16, 16}, this, kZoomButton);
    m_zoom.SetSkin(g_hSkinInstance, 2726, 2724, 0, 0, 0, 2725);
    m_zoom.SetToolTipText(compat::ui::loadString(tunewick::ids::kStrZoomTip).c_str());
    UpdateZoomButton();
}

int CWaveformView::clientHeight() const
{
    // The height above the scroll bar, or 0 when the view is lower than the bar.
    return std::max(height() - kScrollBarHeight, 0);
}

QRect CWaveformView::waveRect() const
{
    // A QRect made from two points includes both. With a width of 400 and a client height of 200
    // it spans 0 to 399 and 38 to 197, which is 160 rows.
    return QRect(QPoint(0, kWaveTop), QPoint(width() - 1, clientHeight() - 3));
}

void CWaveformView::SetJob(SCutterJob* job)
{
    // The model gets the width first, so it knows the visible width when the job arrives.
    m_model.SetClientWidth(width());
    m_model.SetJob(job);
    // State, marker and capture are reset so that a drag begun on the old job does not carry on in
    // the new one.
    m_state = m_previousState = kIdle;
    m_marker = m_dragging = -1;
    m_capture = false;
    UpdateZoomButton();
    SyncScrollBar();
    // Moving to the model's own playhead scrolls it into view and reports it, which also lets the
    // panel fill its labels.
    if (job)
        MovePlayhead(m_model.Playhead(), true);
    update();
}

bool CWaveformView::MovePlayhead(std::int32_t ms, bool set)
{
    // Nothing moves without a job or with a time outside the song; the exact end is still allowed.
    if (!m_model.Job() || ms < 0 || ms > m_model.Duration())
        return false;
    // With set false the playhead stays where it is and nothing is reported: the view is only
    // scrolled until ms can be seen.
    if (set) {
        m_model.MovePlayhead(ms);
        Report(Mp3cPosition::kPlayhead);
    }
    if (!IsPositionVisible(ms))
        ScrollTo(kScrollThumbPosition, m_model.PixelOf(ms));
    SyncScrollBar();
    update();
    return true;
}

bool CWaveformView::IsPositionVisible(std::int32_t ms) const
{
    // Turns a content pixel into a view pixel: content pixel 900 at scroll position 700 lies at
    // 200.
    const int x = m_model.PixelOf(ms) - m_model.ScrollPosition();
    return x >= 0 && x <= width() - 1;
}

void CWaveformView::SetMarkers(std::int32_t start, std::int32_t end)
{
    // The two times may come in either order, as they do when the panel sets a marker that shares
    // a pixel with the other. The smaller one becomes the start.
    m_model.MoveMarker(0, std::min(start, end));
    m_model.MoveMarker(1, std::max(start, end));
    Report(Mp3cPosition::kRange);
    update();
}

void CWaveformView::EnableWaveform(bool enable)
{
    // Qt disables the children along with the view, so the scroll bar and the zoom button are
    // locked too.
    setEnabled(enable);
}

void CWaveformView::SetPlayState(int state)
{
    if (state == m_playState)
        return;
    m_playState = state;
    UpdateZoomButton();
    update();
}

void CWaveformView::UpdateZoomButton()
{
    // The states 2 and 3 are those in which the song plays or is paused; the zoom cannot be
    // changed then.
    if (QWidget* button = m_zoom.widget())
        button->setVisible(m_model.Job() && m_playState != 2 && m_playState != 3);
}

void CWaveformView::Report(std::uint16_t flags)
{
    // RunStates calls this after each mouse event, often with nothing to tell.
    if (!flags)
        return;
    auto record = std::make_unique<Mp3cPosition>();
    record->flags = flags;
    // Only the flagged fields are filled, so a receiver must check the flags before it reads them.
    if (flags & Mp3cPosition::kPlayhead)
        record->playhead = m_model.Playhead();
    if (flags & Mp3cPosition::kRange)
        m_model.GetRange(record->start, record->end);
    HWND target = m_target;
    if (!target) {
        if (CWnd* parent = GetParent())
            target = parent->GetSafeHwnd();
    }
    // Checked before the record is released: with no window to take it, the record is still owned
    // here and freed on return. Once sent, it belongs to the receiver.
    if (!target || !::IsWindow(target))
        return;
    ::SendMessage(target, WM_MP3C_POSITION, reinterpret_cast<WPARAM>(record.release()), 0);
}

// ---- zoom

void CWaveformView::BuildZoomMenu(CMenu& menu) const
{
    CMenu resource;
    resource.LoadMenu(tunewick::ids::kZoomMenu);
    CMenu* levels = resource.GetSubMenu(0);
    menu.CreatePopupMenu();
    // The menu holds ten levels; the button offers the first five.
    for (UINT id = tunewick::ids::kCmdZoomFirst; id <= tunewick::ids::kCmdZoomShownLast; ++id) {
        // The texts come from the menu resource; an entry missing there leaves its item blank.
        const QAction* action = levels ? levels->findAction(id) : nullptr;
        menu.AppendMenu(MF_STRING, id, action ? action->text().toStdU16String() : std::u16string());
    }
    // Levels count from 1 and menu positions from 0, so level 1 checks the item at position 0.
    menu.CheckMenuItem(static_cast<UINT>(m_model.Zoom() - 1), MF_BYPOSITION | MF_CHECKED);
}

void CWaveformView::OnZoomButton()
{
    CMenu menu;
    BuildZoomMenu(menu);
    QWidget* button = m_zoom.widget();
    const QPoint at = button ? button->mapToGlobal(QPoint(0, button->height())) : mapToGlobal(QPoint());
    // Right-aligned at the button's bottom left.
    const int menuWidth = menu.menu() ? menu.menu()->sizeHint().width() : 0;
    menu.TrackPopupMenu(TPM_LEFTALIGN, at.x() - menuWidth, at.y(), this);
}

void CWaveformView::OnZoomCommand(UINT id)
{
    // The first zoom command gives level 1, the next one level 2.
    SetZoom(static_cast<int>(id - (tunewick::ids::kCmdZoomFirst - 1)));
}

void CWaveformView::SetZoom(int level)
{
    level = std::clamp(level, 1, WaveformModel::kMaxZoom);
    if (level == m_model.Zoom())
        return;
    m_model.SetZoom(level);
    std::int32_t start = 0;
    std::int32_t end = 0;
    // Brings the selection's start into view, as the new scale may have moved it out. The playhead
    // is left alone.
    if (m_model.GetRange(start, end))
        MovePlayhead(start, false);
    SyncScrollBar();
    update();
}

// ---- scrolling

void CWaveformView::SyncScrollBar()
{
    // setRange and setValue make the bar report a change of value. The flag has OnScrollBar ignore
    // it; otherwise each automatic scroll step would count as the user's hand and stop the
    // scrolling.
    m_syncing = true;
    m_scroll->setRange(0, m_model.ScrollMax());
    m_scroll->setPageStep(std::max(width(), 1));
    m_scroll->setSingleStep(2 * WaveformModel::kPixelsPerTick);
    m_scroll->setValue(m_model.ScrollPosition());
    m_scroll->setEnabled(m_model.ScrollMax() > 0);
    m_syncing = false;
}

void CWaveformView::OnScrollBar(int value)
{
    if (m_syncing)
        return;
    // A hand on the scroll bar ends the automatic scrolling.
    m_autoScroll->stop();
    // With no direction left, a step that still comes does nothing but stop the timer.
    m_direction = -1;
    ScrollTo(kScrollThumbPosition, value);
}

void CWaveformView::ScrollTo(int code, std::int32_t position)
{
    if (!m_model.Scroll(code, position))
        return;
    SyncScrollBar();
    // During automatic scrolling AutoScrollStep repaints by itself, after it has moved the dragged
    // item.
    if (!m_autoScroll->isActive())
        update();
}

void CWaveformView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(0, clientHeight(), width(), kScrollBarHeight);
    if (QWidget* button = m_zoom.widget())
        button->setGeometry(width() - 1 - 22, 2, 16, 16);
    // The scroll range depends on the visible width, so the model learns it before the bar is
    // synced.
    m_model.SetClientWidth(width());
    SyncScrollBar();
}

// ---- painting

void CWaveformView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = clientHeight();
    if (w <= 0 || h <= 0)
        return;
    // Passed on before Render, so that the image matches the present drag.
    m_model.SetDraggedMarker(m_dragging);
    painter.drawImage(0, 0, m_model.Render(w, h));
    const QRect wave = waveRect();
    if (m_model.Job() && m_model.Duration() > 0) {
        if (m_state == kMarker || m_state == kSelection)
            PaintInfoBox(painter);
        if (m_playState != 0) {
            QFont font = QApplication::font();
            font.setPixelSize(18);
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(QColor(0xFF, 0, 0));
            const QString caption = QString::fromStdU16String(
                compat::ui::loadString(m_playState == 2 ? tunewick::ids::kStrPlaying : tunewick::ids::kStrPause));
            // drawText takes the baseline, so the descent is subtracted to keep the lowest parts
            // of the letters 5 pixels above the wave's bottom.
            painter.drawText(5, wave.bottom() - 5 - painter.fontMetrics().descent(), caption);
        }
    }
    painter.setPen(QColor(0xF0, 0xF0, 0xF0));
    painter.drawLine(0, 0, w - 1, 0);
    painter.setPen(Qt::white);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.drawLine(0, h - 1, w - 1, h - 1);
    painter.drawLine(0, 0, 0, h - 1);
}

void CWaveformView::PaintInfoBox(QPainter& painter)
{
    std::int32_t start = 0;
    std::int32_t end = 0;
    if (!m_model.GetRange(start, end))
        return;
    const QRect wave = waveRect();
    // Both edges are in view pixels and may lie outside the view when the selection is partly
    // scrolled away.
    const int startX = m_model.PixelOf(start) - m_model.ScrollPosition();
    const int endX = m_model.PixelOf(end) - m_model.ScrollPosition();
    const QString lines[3] = {labelledTime(tunewick::ids::kStrPanelStart, start),
        labelledTime(tunewick::ids::kStrPanelEnd, end), labelledTime(tunewick::ids::kStrDuration, end - start)};
    painter.setFont(QApplication::font());
    const QFontMetrics metrics = painter.fontMetrics();
    int lineWidth = 0;
    for (const QString& line : lines)
        lineWidth = std::max(lineWidth, metrics.horizontalAdvance(line));
    const int lineHeight = metrics.height();
    const int boxWidth = lineWidth + 6;
    const int boxHeight = 3 * lineHeight + 6;
    // The box stands on the middle of the wave: for rows 38 to 197 its bottom is at 116.
    const int bottom = (wave.top() - 1 + wave.bottom() - 1) / 2;
    const int visibleLeft = std::max(startX, wave.left());
    const int visibleRight = std::min(wave.right(), endX);
    // Centred on the visible part of the selection: with edges at 100 and 300 and a box of 120
    // pixels, left is 140.
    int left = (visibleLeft + visibleRight) / 2 - boxWidth / 2;
    if (left < 0)
        left = 0;
    else if (left + boxWidth > visibleRight)
        left = visibleRight - boxWidth;
    const QRect box(left, bottom - boxHeight, boxWidth, boxHeight);
    painter.fillRect(box, QColor(0xFF, 0xFF, 0x8C));
    painter.setPen(Qt::black);
    // drawRect paints one pixel beyond the given size, so the frame is drawn one smaller to stay
    // on the filled box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    for (int i = 0; i < 3; ++i)
        painter.drawText(QRect(box.left() + 3, box.top() + 3 + i * lineHeight, lineWidth, lineHeight),
            Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
}

// ---- the mouse

int CWaveformView::MarkerUnder(QPoint point) const
{
    if (!m_model.MarkersShown())
        return -1;
    const int contentX = point.x() + m_model.ScrollPosition();
    const int pin = m_model.MarkerPinAt(contentX, point.y());
    // A pin under the mouse wins over a marker that is merely near.
    return pin >= 0 ? pin : m_model.MarkerNear(contentX);
}

bool CWaveformView::InSelection(QPoint point) const
{
    std::int32_t start = 0;
    std::int32_t end = 0;
    if (!m_model.GetRange(start, end))
        return false;
    // The hit test is done in content pixels, both edges included, and only on the wave's rows, so
    // the ruler above does not count as selection.
    const int contentX = point.x() + m_model.ScrollPosition();
    const QRect wave = waveRect();
    return contentX >= m_model.PixelOf(start) && contentX <= m_model.PixelOf(end) && point.y() >= wave.top()
        && point.y() <= wave.bottom();
}

void CWaveformView::TimelineMouse(Event event, QPoint point, bool leftDown)
{
    const int contentX = point.x() + m_model.ScrollPosition();
    const bool inContent = contentX >= 0 && contentX < m_model.ContentWidth();
    switch (event) {
    case Event::Down:
        if (inContent) {
            // The playhead moves here without a report; RunStates runs right after and sends it.
            m_model.MovePlayhead(m_model.TimeOf(contentX));
            update();
        }
        break;
    case Event::Move:
        if (!leftDown)
            break;
        // The drag begins with the first move, not with the press, so a plain click never takes
        // the capture.
        if (!m_capture && inContent) {
            m_capture = true;
            const int pin = m_model.MarkerPinAt(contentX, point.y());
            if (pin >= 0) {
                m_dragging = pin;
                m_model.MoveMarker(pin, m_model.TimeOf(contentX));
            }
        }
        // The playhead follows only while the mouse is within the view; beyond it AutoScrollStep
        // takes over. To the right of a song that does not fill the view, it stops at the song's
        // end.
        if (m_capture && point.x() >= 0 && point.x() <= width() - 1) {
            if (inContent)
                m_model.MovePlayhead(m_model.TimeOf(contentX));
            else if (contentX >= m_model.ContentWidth())
                m_model.MovePlayhead(m_model.Duration());
        }
        break;
    case Event::Up:
        if (m_capture) {
            // Released before RunStates sees the same event, so a release beyond the edge no
            // longer counts as outside and cannot start the scrolling.
            m_capture = false;
            m_dragging = -1;
            update();
        }
        break;
    }
}

void CWaveformView::RunStates(Event event, QPoint point, bool leftDown)
{
    // Markers are asked before the selection because they sit on its ends, where both would match.
    // The one found is kept in m_marker for the drag that may follow.
    const auto hover = [&]() {
        const int marker = MarkerUnder(point);
        if (marker >= 0) {
            m_marker = marker;
            return int{kMarker};
        }
        return InSelection(point) ? int{kSelection} : int{kIdle};
    };
    const int contentX = point.x() + m_model.ScrollPosition();
    int next = m_state;
    switch (m_state) {
    // A press picks the scrub state only up to the song's last pixel; further right the state
    // stays idle.
    case kIdle:
        if (event == Event::Move)
            next = hover();
        else if (event == Event::Down)
            next = contentX <= m_model.PixelOf(m_model.Duration()) ? kScrub : kIdle;
        break;
    case kScrub:
        if (event == Event::Up)
            next = kIdle;
        else if (event == Event::Move && !m_capture) {
            const int over = hover();
            next = over == kIdle ? int{kScrub} : over;
        }
        break;
    case kMarker:
        if (event == Event::Up) {
            next = kIdle;
        } else {
            // A marker being dragged keeps the state although the mouse has left it; otherwise
            // whatever lies under the mouse decides.
            const int marker = m_dragging >= 0 ? m_dragging : MarkerUnder(point);
            if (marker >= 0) {
                m_marker = marker;
                next = kMarker;
            } else {
                next = InSelection(point) ? kSelection : kIdle;
            }
        }
        break;
    case kSelection:
        if (event == Event::Up)
            next = kIdle;
        else if (event == Event::Move && !m_capture)
            next = hover();
        break;
    default:
        next = kIdle;
        break;
    }
    // Kept so that the code below can repaint just when a state is entered or left, as the info
    // box appears and goes with it.
    m_previousState = m_state;
    m_state = next;
    // A marker pressed (its pin or its line) stays the dragged one until the
    // button is up, however far the first move goes.
    if (event == Event::Down && m_state == kMarker)
        m_dragging = m_marker;
    else if (event == Event::Up)
        m_dragging = -1;

    const QRect wave = waveRect();
    // Only the sides count; a drag may leave the wave above or below without any scrolling.
    const bool outside = m_capture && (point.x() < wave.left() || point.x() > wave.right());
    std::uint16_t report = 0;
    switch (m_state) {
    case kIdle:
        if (m_previousState == kMarker || m_previousState == kSelection)
            update();
        break;
    case kScrub:
        if (!outside) {
            report |= Mp3cPosition::kPlayhead;
            update();
        }
        break;
    case kMarker:
        // No capture is needed, so the press itself already brings the marker to the mouse.
        // Outside the edges the marker is left to AutoScrollStep.
        if (leftDown && !outside && m_marker >= 0) {
            m_model.MoveMarker(m_marker, m_model.TimeOf(std::max(contentX, 0)));
            report |= Mp3cPosition::kRange;
            update();
        } else if (m_previousState == kIdle) {
            update();
        }
        break;
    case kSelection:
        if (leftDown && !outside && event != Event::Down) {
            // The selection moves by the mouse's step since the last event: from x 210 to 215 its
            // start goes from pixel 500 to 505. After an automatic scroll the step counts as 0,
            // because AutoScrollStep has already placed the selection against the edge.
            const int dx = m_afterAutoScroll ? 0 : point.x() - m_lastPoint.x();
            m_afterAutoScroll = false;
            std::int32_t start = 0;
            std::int32_t end = 0;
            m_model.GetRange(start, end);
            MoveSelectionTo(m_model.TimeOf(m_model.PixelOf(start) + dx));
            report |= Mp3cPosition::kPlayhead | Mp3cPosition::kRange;
            update();
        } else if (m_previousState == kIdle) {
            update();
        }
        break;
    default:
        break;
    }
    // TimelineMouse may have moved the playhead during the drag, whatever the state, so it is
    // reported too.
    if (m_capture)
        report |= Mp3cPosition::kPlayhead;
    Report(report);

    if (outside) {
        // 0 scrolls left and 1 right; -1 stands for no scrolling.
        m_direction = point.x() < wave.left() ? 0 : 1;
        if (!m_autoScroll->isActive())
            m_autoScroll->start();
    } else {
        m_autoScroll->stop();
        m_direction = -1;
    }
    if (event == Event::Up) {
        m_autoScroll->stop();
        m_direction = -1;
    }
    switch (m_state) {
    case kMarker:
        setCursor(Qt::SizeHorCursor);
        break;
    case kSelection:
        setCursor(leftDown ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
    // Stored last, since the selection's step above needs the previous point. AutoScrollStep reads
    // it to see which edge was crossed.
    m_lastPoint = point;
}

void CWaveformView::MoveSelectionTo(std::int32_t start)
{
    std::int32_t oldStart = 0;
    std::int32_t oldEnd = 0;
    if (!m_model.GetRange(oldStart, oldEnd))
        return;
    // In a song of 60000 ms, a selection of 20000 asked to start at 50000 ends up at 40000 to
    // 60000.
    const std::int32_t length = oldEnd - oldStart;
    // The selection keeps its length against either end of the song.
    start = std::clamp(start, 0, std::max(m_model.Duration() - length, 0));
    m_model.MoveMarker(0, start);
    m_model.MoveMarker(1, start + length);
    m_model.MovePlayhead(start);
}

void CWaveformView::AutoScrollStep()
{
    if (m_direction < 0) {
        m_autoScroll->stop();
        return;
    }
    // Scrolls first; the positions below are worked out from the new scroll position.
    ScrollTo(m_direction == 0 ? kScrollLineLeft : kScrollLineRight);
    const QRect wave = waveRect();
    const int centre = (wave.left() + wave.right()) / 2;
    const int scroll = m_model.ScrollPosition();
    switch (m_state) {
    case kScrub: {
        const int playX = m_model.PixelOf(m_model.Playhead()) - scroll;
        // The playhead drifts with the content until it is within two ticks of the centre and is
        // then held there while the song scrolls past.
        if (std::abs(playX - centre) <= 2 * WaveformModel::kPixelsPerTick) {
            m_model.MovePlayhead(m_model.TimeOf(centre + scroll));
            Report(Mp3cPosition::kPlayhead);
        }
        break;
    }
    case kMarker: {
        if (m_marker < 0)
            break;
        // The marker sticks to the edge that the mouse crossed, and the playhead goes with it.
        int target = centre;
        if (m_lastPoint.x() < wave.left())
            target = wave.left();
        else if (m_lastPoint.x() > wave.right())
            target = wave.right();
        if (m_model.PixelOf(m_model.MarkerTime(m_marker)) - scroll != target) {
            m_model.MoveMarker(m_marker, m_model.TimeOf(target + scroll));
            m_model.MovePlayhead(m_model.MarkerTime(m_marker));
        }
        Report(Mp3cPosition::kPlayhead | Mp3cPosition::kRange);
        break;
    }
    case kSelection: {
        std::int32_t start = 0;
        std::int32_t end = 0;
        if (!m_model.GetRange(start, end))
            break;
        // Scrolling right holds the selection's end at the right edge: with 50000 ms at the edge
        // and a length of 8000 it starts at 42000. The range is read again because the move may
        // have been limited, and the playhead goes to the end instead of the start.
        if (m_direction == 1) {
            MoveSelectionTo(m_model.TimeOf(wave.right() + scroll) - (end - start));
            m_model.GetRange(start, end);
            m_model.MovePlayhead(end);
        } else {
            MoveSelectionTo(m_model.TimeOf(wave.left() + scroll));
        }
        Report(Mp3cPosition::kPlayhead | Mp3cPosition::kRange);
        break;
    }
    default:
        break;
    }
    // Tells the next selection drag in RunStates to leave out the mouse's step once.
    m_afterAutoScroll = true;
    update();
}

void CWaveformView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (!m_model.Job() || m_model.Duration() == 0)
        return;
    // From the press to the release Qt sends the moves to this widget even when the mouse is
    // outside it, which is what makes scrolling beyond the edges possible.
    m_leftDown = true;
    TimelineMouse(Event::Down, event->position().toPoint(), true);
    RunStates(Event::Down, event->position().toPoint(), true);
}

void CWaveformView::mouseMoveEvent(QMouseEvent* event)
{
    const bool leftDown = (event->buttons() & Qt::LeftButton) != 0;
    if (!m_model.Job())
        return;
    // TimelineMouse has to come first, because RunStates relies on the capture and the dragged
    // marker it sets.
    TimelineMouse(Event::Move, event->position().toPoint(), leftDown);
    RunStates(Event::Move, event->position().toPoint(), leftDown);
}

void CWaveformView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_leftDown = false;
    TimelineMouse(Event::Up, event->position().toPoint(), false);
    RunStates(Event::Up, event->position().toPoint(), false);
}

void CWaveformView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // The info box belongs to the mouse over a marker or the selection.
    if (!m_leftDown && (m_state == kMarker || m_state == kSelection)) {
        // With the button held the state is kept instead, as the drag goes on outside the view.
        m_state = kIdle;
        update();
    }
}
