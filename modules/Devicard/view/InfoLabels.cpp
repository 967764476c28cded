/*
 * Builds small child widgets for an information page and keeps their contents placed and painted.
 * createChildWindow attaches a widget to its parent; the label pairs then create their own
 * children with empty rectangles and place them in layout, which runs again from resizeEvent. The
 * pairs remember the last size laid out in m_lastLayout, so the creation code clears it to force a
 * fresh pass. The icon pair also shrinks its value's font to fit the field. The bar turns raw
 * values into shares whenever they change, and derives pixel edges from those shares when it
 * paints.
 */
#include "modules/Devicard/view/InfoLabels.h"

#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/SundrixGlobals.h"
#include "devicard_ids.h"
#include "sdk/VXLibConfig.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace devicard {

namespace {

constexpr DWORD kLabelStyle = kChildStyle;

void makeTransparentLabel(CInfoLabel& label, const std::u16string& text)
{
    label.SetText(text.c_str());
    label.SetTransparent(TRUE);
    // Left-aligned and centred upright, one line.
    if (auto* control = label.control()) {
        control->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        control->setWordWrap(false);
    }
}

// Skips a child that has no widget yet and raises negative sizes to 0: an icon pair 30 wide and 20
// high asks for a left label of 15 - 20 = -5, which becomes 0.
void placeLabel(CWnd& child, int x, int y, int w, int h)
{
    if (child.widget())
        child.MoveWindow(x, y, std::max(w, 0), std::max(h, 0));
}

} // namespace

bool createChildWindow(CWnd& self, QWidget& widget, CWnd* parent, const RECT& rect, UINT id)
{
    // The parent's widget must exist already, so a container has to be created before its
    // children.
    if (!parent || !parent->widget())
        return false;
    // Reparenting comes first because the geometry is relative to the parent, and because Qt hides
    // a widget when its parent changes; the show() below brings it back.
    widget.setParent(parent->widget());
    widget.setGeometry(
        rect.left, rect.top, std::max<int>(rect.right - rect.left, 0), std::max<int>(rect.bottom - rect.top, 0));
    compat::ui::setControlId(&widget, static_cast<int>(id));
    widget.show();
    return self.SendCreate() != FALSE;
}

LOGFONT labelFont(int height, const std::u16string& face)
{
    LOGFONT font;
    font.lfHeight = height;
    font.lfCharSet = static_cast<std::uint8_t>(VXLibConfig::GetUICharset());
    // Longer face names are cut at 31 units, which leaves the last of LOGFONT's 32 places for the
    // terminator.
    std::copy_n(face.begin(), std::min<std::size_t>(face.size(), 31), font.lfFaceName);
    return font;
}

CInfoLabel& CInfoLabel::SetLogFont(LOGFONT font)
{
    m_logFont = font;
    ReconstructFont();
    UpdateSurface();
    return *this;
}

// ---- CIconStatic

BOOL CIconStatic::Create(DWORD, const RECT& rect, CWnd* parent, UINT id)
{
    return createChildWindow(*this, *this, parent, rect, id) ? TRUE : FALSE;
}

// Without a skin library or a matching bitmap the picture becomes null, which also drops the one
// shown before.
void CIconStatic::LoadPicture(UINT bitmapId)
{
    HBITMAP bitmap = g_hSkinInstance ? LoadBitmap(g_hSkinInstance, bitmapId) : nullptr;
    m_picture = bitmap ? BitmapImage(bitmap) : QImage();
    if (bitmap)
        DeleteObject(bitmap);
    // The skin's icons stand on magenta, which shows the panel.
    if (!m_picture.isNull()) {
        // Gives the pixels an alpha channel and the 32-bit layout that the QRgb cast below relies
        // on.
        m_picture = m_picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < m_picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(m_picture.scanLine(y));
            // The mask ignores alpha and matches exact magenta only; a matching pixel becomes 0,
            // fully transparent.
            for (int x = 0; x < m_picture.width(); ++x)
                if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                    line[x] = 0;
        }
    }
    update();
}

void CIconStatic::paintEvent(QPaintEvent*)
{
    if (m_picture.width() <= 0 || m_picture.height() <= 0)
        return;
    QPainter painter(this);
    // Centred without scaling. A picture larger than the widget gets a negative offset and is cut
    // on both sides: 48 pixels in a width of 40 start at -4.
    painter.drawImage((width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2, m_picture);
}

// ---- CLabelPair

BOOL CLabelPair::Create(DWORD, const RECT& rect, CWnd* parent, UINT id)
{
    if (!createChildWindow(*this, *this, parent, rect, id))
        return FALSE;
    return createLabels() ? TRUE : FALSE;
}

// Takes the texts from m_leftText and m_rightText, so texts stored before the labels exist are
// shown as well.
bool CLabelPair::createLabels()
{
    const RECT none{0, 0, 0, 0};
    if (!m_left.Create(u"", kLabelStyle, none, this, 0) || !m_right.Create(u"", kLabelStyle, none, this, 0))
        return false;
    makeTransparentLabel(m_left, m_leftText);
    makeTransparentLabel(m_right, m_rightText);
    // A resize before the labels existed may have recorded this very size, and layout would then
    // skip placing them.
    m_lastLayout = QRect();
    layout(width(), height());
    return true;
}

// Stores the texts even when no label exists yet. textsChanged comes last so that an override sees
// the new texts in place.
void CLabelPair::SetTexts(const std::u16string& left, const std::u16string& right)
{
    m_leftText = left;
    m_rightText = right;
    if (m_left.widget())
        m_left.SetText(left.c_str());
    if (m_right.widget())
        m_right.SetText(right.c_str());
    textsChanged();
}

void CLabelPair::SetLabelFont(const LOGFONT& font)
{
    m_left.SetLogFont(font);
    m_right.SetLogFont(font);
}

void CLabelPair::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layout(width(), height());
}

// With a width of 200 and a ratio of 0.75 the left label covers 0 to 150, and the right one starts
// at 50 and is 150 wide. An unchanged size returns early, whatever the ratio.
void CLabelPair::layout(int w, int h)
{
    if ((w == 0 && h == 0) || QRect(0, 0, w, h) == m_lastLayout)
        return;
    m_lastLayout = QRect(0, 0, w, h);
    // Above 0.5 the two overlap in the middle; both are transparent.
    const int leftEnd = static_cast<int>(w * m_ratio);
    const int rightStart = static_cast<int>(w * (1.0 - m_ratio));
    placeLabel(m_left, 0, 0, leftEnd, h);
    placeLabel(m_right, rightStart, 0, w - rightStart, h);
}

// ---- CIconLabelPair

BOOL CIconLabelPair::Create(
    DWORD style, const RECT& rect, CWnd* parent, UINT iconId, UINT labelId, const std::u16string& value, UINT id)
{
    return Create(style, rect, parent, iconId, compat::ui::loadString(labelId), value, id);
}

BOOL CIconLabelPair::Create(DWORD, const RECT& rect, CWnd* parent, UINT iconId, const std::u16string& label,
    const std::u16string& value, UINT id)
{
    if (!createChildWindow(*this, *this, parent, rect, id))
        return FALSE;
    if (!m_icon.Create(kChildStyle, RECT{0, 0, 0, 0}, this, 0))
        return FALSE;
    m_icon.LoadPicture(iconId);
    // Must be set before createLabels, which copies these members into the labels.
    m_leftText = label;
    m_rightText = value;
    if (!createLabels())
        return FALSE;
    // The height comes from a string resource; text that is not a number gives 0, and fitValue
    // then leaves the font alone.
    const LOGFONT font
        = labelFont(std::atoi(QString::fromStdU16String(compat::ui::loadString(ids::kRowFontHeight)).toUtf8()),
            compat::ui::loadString(ids::kLabelFace));
    for (CInfoLabel* l : {&m_left, &m_right}) {
        l->SetLogFont(font);
        l->SetBorder(FALSE);
        l->SetTransparent(TRUE);
    }
    // Keeps the full-size font apart from the one m_right uses, so a shorter value can grow back
    // after a long one was shrunk.
    m_valueFont = font;
    m_right.SetTextColor(kValueColour);
    // createLabels has already laid out this size, but before m_valueFont was set on a first
    // creation; the repeat lets fitValue work with the real font.
    m_lastLayout = QRect();
    layout(width(), height());
    return TRUE;
}

void CIconLabelPair::textsChanged()
{
    fitValue();
}

void CIconLabelPair::fitValue()
{
    constexpr LONG kSmallestHeight = 9;
    QWidget* field = m_right.widget();
    // Not placed yet: the first layout fits it.
    if (!field || field->width() <= 0 || m_valueFont.lfHeight == 0)
        return;
    const QString text = QString::fromStdU16String(m_rightText);
    LOGFONT font = m_valueFont;
    // The height may be negative, as LOGFONT allows, so the loop works on its magnitude: -12 steps
    // to -11 and stops at -9 at the latest, even if the text is still too wide.
    const LONG sign = font.lfHeight < 0 ? -1 : 1;
    while (sign * font.lfHeight > kSmallestHeight
        && QFontMetrics(CFont::toQFont(font)).horizontalAdvance(text) > field->width())
        font.lfHeight -= sign;
    // Rebuilds the label's font only when the height really changes.
    if (font.lfHeight != m_right.logFont().lfHeight)
        m_right.SetLogFont(font);
}

// The icon takes a square of side h and the value the right half; the ratio plays no part. At 301
// by 20 the caption runs from 20 to 150, and the value gets the remaining 151 pixels. fitValue
// follows because it measures the placed field.
void CIconLabelPair::layout(int w, int h)
{
    if ((w == 0 && h == 0) || QRect(0, 0, w, h) == m_lastLayout)
        return;
    m_lastLayout = QRect(0, 0, w, h);
    placeLabel(m_icon, 0, 0, h, h);
    placeLabel(m_left, h, 0, w / 2 - h, h);
    placeLabel(m_right, w / 2, 0, w - w / 2, h);
    fitValue();
}

// ---- CSegmentBar

BOOL CSegmentBar::Create(CWnd* parent, const RECT& rect)
{
    return createChildWindow(*this, *this, parent, rect, kSegmentBarId) ? TRUE : FALSE;
}

int CSegmentBar::AddSegment(std::uint32_t value, COLORREF colour)
{
    // Keeps the returned index within the range of int.
    if (m_segments.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return -1;
    m_segments.push_back(Segment{colour, value, 0});
    reshare();
    return static_cast<int>(m_segments.size()) - 1;
}

int CSegmentBar::SetSegment(std::uint32_t value, int index, COLORREF colour)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_segments.size())
        return 0;
    m_segments[static_cast<std::size_t>(index)] = Segment{colour, value, 0};
    // One changed value alters the total, so the shares of all segments are worked out again.
    reshare();
    return 1;
}

void CSegmentBar::reshare()
{
    // Summed wide, so values near the 32-bit limit do not wrap.
    std::uint64_t sum = 0;
    for (const Segment& s : m_segments)
        sum += s.value;
    // A total of 0 gives shares of 0 instead of a division by zero; values 1 and 3 give 0.25 and
    // 0.75.
    for (Segment& s : m_segments)
        s.share = sum ? static_cast<double>(s.value) / static_cast<double>(sum) : 0.0;
    update();
}

// Adds up the shares and cuts each edge to a whole pixel. The last edge is pinned to w - 1 so that
// rounding leaves no gap: shares 0.25, 0.25 and 0.5 at width 101 give 25, 50 and 100.
std::vector<int> CSegmentBar::edges(int w) const
{
    std::vector<int> out;
    double shares = 0;
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        shares += m_segments[i].share;
        out.push_back(i + 1 == m_segments.size() ? w - 1 : static_cast<int>(w * shares));
    }
    return out;
}

void CSegmentBar::paintEvent(QPaintEvent*)
{
    QImage surface(size(), QImage::Format_RGB32);
    {
        // The inner block ends this painter before the finished image is drawn to the widget.
        QPainter painter(&surface);
        painter.fillRect(surface.rect(), colourOf(kFrameColour));
        const std::vector<int> right = edges(width());
        int previous = 0;
        for (std::size_t i = 0; i < m_segments.size(); ++i) {
            // From previous + 1 to edge i + 1, one pixel inside the frame
            // above and below; the last ends at the right edge - 1.
            const int left = previous + 1;
            const int end = i + 1 == m_segments.size() ? right[i] : right[i] + 1;
            // A segment with no width has end equal to left and is skipped. If all values are 0,
            // the last segment fills the bar.
            if (end > left && height() > 2)
                painter.fillRect(QRect(left, 1, end - left, height() - 2), colourOf(m_segments[i].colour));
            previous = right[i];
        }
    }
    QPainter(this).drawImage(0, 0, surface);
}

} // namespace devicard
