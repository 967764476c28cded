/*
 * Draws a progress bar and answers the messages that drive it. The header's wrapper calls and
 * SetText go through SendMessage, so their changes meet in WindowProc, which stores them in the
 * fields. Range, colour and text changes ask for a later paint with update(), while positions pass
 * through setPosition, which compares whole-pixel widths and paints at once. paintEvent works the
 * bar out afresh from the fields and shares fraction() with filledWidth and ShownText.
 */
#include "modules/Tunewick/player/TextProgressCtrl.h"

#include "compat/trellis/ViewPictures.h"
#include "compat/ui/UiTypes.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace tunewick;
using compat::trellis::fromColorRef;

namespace {

// Saturates instead of overflowing: position 2147483647 stepped by 1 stays at 2147483647, because
// the sum is made in 64 bits before it gets here.
int clampToInt(std::int64_t value)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent)
    : CWndT<QWidget>(parent)
{ }

BOOL CTextProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!parent || !parent->widget())
        return FALSE;
    setParent(parent->widget());
    compat::ui::setControlId(this, static_cast<int>(id));
    setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    m_vertical = (style & PBS_VERTICAL) != 0;
    // Must follow setParent, since Qt hides a widget when its parent changes.
    setVisible((style & WS_VISIBLE) != 0);
    return TRUE;
}

void CTextProgressCtrl::SetText(const std::u16string& text)
{
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Not clamped: on 0 to 200, position 50 gives 0.25 and 300 gives 1.5. Callers must rule out an
// empty range first. The subtraction runs in double, so a very wide range cannot overflow int.
double CTextProgressCtrl::fraction() const
{
    return (static_cast<double>(m_position) - m_lower) / (static_cast<double>(m_upper) - m_lower);
}

int CTextProgressCtrl::filledWidth() const
{
    // An empty range fills nothing rather than dividing by zero.
    if (m_upper == m_lower)
        return 0;
    // Part pixels are dropped: 33 of 100 on a width of 150 is 49.5, so 49. The clamp keeps the
    // cast to int defined for positions far outside the range.
    const double filled = std::trunc(fraction() * width());
    return static_cast<int>(std::clamp(filled, -1e9, 1e9));
}

int CTextProgressCtrl::setPosition(std::int64_t position)
{
    if (!GetSafeHwnd())
        return -1;
    const int previous = m_position;
    m_position = clampToInt(position);
    const int filled = filledWidth();
    if (filled != m_drawnWidth) {
        m_drawnWidth = filled;
        // Paints before returning, so the bar moves even while the caller keeps the GUI thread
        // busy.
        repaint();
    }
    return previous;
}

COLORREF CTextProgressCtrl::setColour(COLORREF& colour, LPARAM value)
{
    const COLORREF previous = colour;
    // CLR_DEFAULT is stored like any other value; paintEvent replaces it with a palette colour.
    colour = static_cast<COLORREF>(value);
    update();
    return previous;
}

LRESULT CTextProgressCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case PBM_SETRANGE:
        // Two unsigned 16-bit limits share lParam: 0x00C8000A means 10 to 200.
        m_lower = static_cast<int>(lParam & 0xFFFF);
        m_upper = static_cast<int>((lParam >> 16) & 0xFFFF);
        update();
        return m_upper;
    case PBM_SETRANGE32:
        // The limits are taken as given, without swapping, and the position is not moved into the
        // new range.
        m_lower = static_cast<int>(wParam);
        m_upper = static_cast<int>(lParam);
        update();
        return m_upper;
    case PBM_GETRANGE:
        // The record is optional; with a null lParam the caller gets just the limit that wParam
        // selects.
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) {
            range->iLow = m_lower;
            range->iHigh = m_upper;
        }
        return wParam ? m_lower : m_upper;
    case PBM_SETPOS:
        return setPosition(static_cast<int>(wParam));
    case PBM_DELTAPOS:
        return setPosition(std::int64_t{m_position} + static_cast<int>(wParam));
    case PBM_SETSTEP: {
        const int previous = m_step;
        m_step = static_cast<int>(wParam);
        return previous;
    }
    case PBM_STEPIT:
        // Steps do not wrap at the upper limit: on 0 to 100 with step 50, the third step from 0
        // gives 150, shown as 150% over a full bar.
        return setPosition(std::int64_t{m_position} + m_step);
    case PBM_GETPOS:
        return m_position;
    case PBM_SETBARCOLOR:
        return setColour(m_barColour, lParam);
    case PBM_SETBKCOLOR:
        return setColour(m_backColour, lParam);
    case kSetTextColour:
        return setColour(m_textColour, lParam);
    case kShowText:
        if (m_showText != (wParam != 0)) {
            m_showText = wParam != 0;
            update();
        }
        return 0;
    case WM_SETTEXT: {
        const auto* text = reinterpret_cast<const char16_t*>(lParam);
        // A null pointer counts as empty text, which brings the percentage back.
        std::u16string value = text ? std::u16string(text) : std::u16string();
        if (value != m_text) {
            m_text = std::move(value);
            update();
        }
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char16_t*>(lParam);
        const auto room = static_cast<std::size_t>(wParam);
        if (!buffer || room == 0)
            return 0;
        // The room includes the terminator: nine characters into room for five copies four and
        // returns 4.
        const std::size_t copied = std::min(m_text.size(), room - 1);
        std::copy_n(m_text.data(), copied, buffer);
        buffer[copied] = u'\0';
        return static_cast<LRESULT>(copied);
    }
    default:
        return CWndT<QWidget>::WindowProc(message, wParam, lParam);
    }
}

QString CTextProgressCtrl::ShownText() const
{
    if (!m_text.empty())
        return QString::fromStdU16String(m_text);
    if (m_upper == m_lower)
        return {};
    const double percent = std::clamp(std::trunc(fraction() * 100), -1e9, 1e9);
    return QStringLiteral("%1%").arg(static_cast<int>(percent));
}

void CTextProgressCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The stored width belonged to the old size; -1 matches no width of an in-range position, so
    // the next one repaints.
    m_drawnWidth = -1;
}

void CTextProgressCtrl::paintEvent(QPaintEvent*)
{
    // Nothing at all, not even the background, for an empty or upside-down range.
    if (m_lower >= m_upper)
        return;
    const QColor bar = m_barColour == CLR_DEFAULT ? palette().color(QPalette::Highlight) : fromColorRef(m_barColour);
    const QColor back = m_backColour == CLR_DEFAULT ? palette().color(QPalette::Base) : fromColorRef(m_backColour);
    const double f = fraction();
    const QRect all = rect();
    QRect filled;
    QRect empty;
    if (m_vertical) {
        const int height = static_cast<int>(std::clamp(std::trunc(all.height() * f), -1e9, 1e9));
        // QRect's bottom() is the last row inside: with height 100 and 30 filled, the bar covers
        // rows 70 to 99 and the rest 0 to 69.
        filled = QRect(QPoint(all.left(), all.bottom() + 1 - std::clamp(height, 0, all.height())), all.bottomRight());
        empty = QRect(all.topLeft(), QPoint(all.right(), filled.top() - 1));
    } else {
        const int width = static_cast<int>(std::clamp(std::trunc(all.width() * f), -1e9, 1e9));
        // With width 200 at a quarter, the bar covers columns 0 to 49. At zero the right edge
        // falls left of the left edge, making this part empty and the other one the whole control.
        filled = QRect(all.topLeft(), QPoint(all.left() + std::clamp(width, 0, all.width()) - 1, all.bottom()));
        empty = QRect(QPoint(filled.right() + 1, all.top()), all.bottomRight());
    }
    QPainter painter(this);
    painter.fillRect(filled, bar);
    painter.fillRect(empty, back);
    if (!m_showText || m_vertical)
        return;
    painter.setFont(parentWidget() ? parentWidget()->font() : font());
    const QString text = ShownText();
    // Once over the bar and once over the rest, so the text reads inverted
    // where the bar lies under it.
    const QColor overBar = m_textColour == CLR_DEFAULT ? back : fromColorRef(m_textColour);
    const QColor overRest = m_textColour == CLR_DEFAULT ? bar : fromColorRef(m_textColour);
    for (const auto& [part, colour] : {std::pair{filled, overBar}, std::pair{empty, overRest}}) {
        if (part.isEmpty())
            continue;
        painter.save();
        // Both passes lay the text out in the full rectangle and differ only in clip and colour,
        // so letters cut by the bar's edge join up exactly.
        painter.setClipRect(part);
        painter.setPen(colour);
        painter.drawText(all, Qt::AlignCenter | Qt::TextSingleLine, text);
        painter.restore();
    }
}
