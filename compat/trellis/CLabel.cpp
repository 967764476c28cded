/*
 * Takes over the painting of a static text's widget and draws it from stored settings. A setter
 * changes a setting and calls UpdateSurface, which hooks the current widget if needed and asks for
 * a repaint; font setters edit the LOGFONT and go through ReconstructFont. The paint event then
 * reaches LabelFilter, which calls the virtual Paint for background, frame and text in that order.
 * Flashing is a timer that flips m_flashOn, which the background and text colour helpers read.
 */
#include "compat/trellis/CLabel.h"

#include "compat/ui/IdleHub.h"

#include <QEvent>

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <algorithm>

QColor colourOf(COLORREF c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// Draws the label in its widget's paint events; the widget owns it, the
// label stops it when it goes.
class LabelFilter : public QObject
{
public:
    LabelFilter(CLabel* label, QWidget* widget)
        : QObject(widget)
        , m_label(label)
    { }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || event->type() != QEvent::Paint)
            return false;
        QPainter painter(widget);
        m_label->Paint(painter);
        // Returning true keeps the widget's own paint code from running, so the text is not drawn
        // twice.
        return true;
    }

private:
    CLabel* m_label;
};

CLabel::CLabel()
{
    m_logFont.lfHeight = -12;
    m_logFont.lfWeight = FW_NORMAL;
    const std::u16string_view face = u"Arial";
    for (std::size_t i = 0; i < face.size(); ++i)
        m_logFont.lfFaceName[i] = face[i];
    m_font = CFont::toQFont(m_logFont);
}

CLabel::~CLabel()
{
    // The filter holds a plain pointer to this label, so it must go when the widget lives on. If
    // the widget went earlier it took the filter along, and the QPointer is null.
    delete m_filter.data();
}

BOOL CLabel::Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CStatic::Create(text, style, rect, parent, id))
        return FALSE;
    hook();
    return TRUE;
}

void CLabel::hook()
{
    QWidget* w = widget();
    // m_hooked clears when its widget dies, so a new widget at the same address is still hooked.
    if (!w || m_hooked == w)
        return;
    delete m_filter.data();
    auto* filter = new LabelFilter(this, w);
    w->installEventFilter(filter);
    m_filter = filter;
    m_hooked = w;
    w->setFont(m_font);
    w->update();
}

void CLabel::UpdateSurface()
{
    hook();
    if (widget())
        widget()->update();
}

void CLabel::ReconstructFont()
{
    m_font = CFont::toQFont(m_logFont);
    // hook sets the font only on a widget it has not seen, so one already hooked gets the new font
    // below.
    hook();
    if (widget())
        widget()->setFont(m_font);
    UpdateSurface();
}

CLabel& CLabel::SetBkColor(COLORREF background, COLORREF gradientEnd, BackFillMode mode)
{
    m_background = background;
    m_gradientEnd = gradientEnd;
    m_fillMode = mode;
    UpdateSurface();
    return *this;
}

CLabel& CLabel::SetTextColor(COLORREF colour)
{
    m_textColour = colour;
    UpdateSurface();
    return *this;
}

CLabel& CLabel::SetText(const char16_t* text)
{
    SetWindowText(text ? std::u16string_view(text) : std::u16string_view());
    UpdateSurface();
    return *this;
}

CLabel& CLabel::SetFontBold(BOOL bold)
{
    m_logFont.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    ReconstructFont();
    return *this;
}

CLabel& CLabel::SetFontName(const char16_t* face, BYTE charSet)
{
    std::fill(std::begin(m_logFont.lfFaceName), std::end(m_logFont.lfFaceName), u'\0');
    // At most 31 units are copied, which leaves the last of the 32 zero as terminator. A null face
    // leaves the name empty, which toQFont maps to Liberation Sans.
    for (std::size_t i = 0; face && face[i] && i < 31; ++i)
        m_logFont.lfFaceName[i] = face[i];
    m_logFont.lfCharSet = charSet;
    ReconstructFont();
    return *this;
}

CLabel& CLabel::SetFontUnderline(BOOL underline)
{
    m_logFont.lfUnderline = underline ? 1 : 0;
    ReconstructFont();
    return *this;
}

CLabel& CLabel::SetFontItalic(BOOL italic)
{
    m_logFont.lfItalic = italic ? 1 : 0;
    ReconstructFont();
    return *this;
}

// Adding half of 72 rounds to the nearest pixel: 10 points give (960 + 36) / 72 = 13, stored as
// -13 because toQFont takes negative heights as pixel sizes.
CLabel& CLabel::SetFontSize(int points)
{
    // A point font's character height at 96 dpi, as GDI makes it.
    m_logFont.lfHeight = -((points * 96 + 36) / 72);
    ReconstructFont();
    return *this;
}

// Shares the widget's one frame style with SetBorder, so the later call wins, and switching either
// off removes the frame of both. Paint reads the frame shape to decide on its outline.
CLabel& CLabel::SetSunken(BOOL sunken)
{
    if (auto* frame = qobject_cast<QFrame*>(widget()))
        frame->setFrameStyle(sunken ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
    UpdateSurface();
    return *this;
}

CLabel& CLabel::SetBorder(BOOL border)
{
    if (auto* frame = qobject_cast<QFrame*>(widget()))
        frame->setFrameStyle(border ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
    UpdateSurface();
    return *this;
}

CLabel& CLabel::SetTransparent(BOOL transparent)
{
    m_transparent = transparent != FALSE;
    UpdateSurface();
    return *this;
}

// One kind flashes at a time: starting one replaces the other, and stopping a kind that is not
// running leaves the other going. Stopping puts m_flashOn back to true, or the label could stay
// frozen in its off phase.
void CLabel::setFlash(FlashType type, bool on)
{
    if (!on) {
        if (m_flashType == type) {
            m_flashType = None;
            m_flashOn = true;
            if (m_flashTimer)
                m_flashTimer->stop();
        }
        UpdateSurface();
        return;
    }
    m_flashType = type;
    if (!m_flashTimer) {
        m_flashTimer = std::make_unique<QTimer>();
        compat::ui::IdleHub::markAnimationTimer(m_flashTimer.get());
        QObject::connect(m_flashTimer.get(), &QTimer::timeout, [this] {
            m_flashOn = !m_flashOn;
            UpdateSurface();
        });
    }
    m_flashTimer->start(500);
    UpdateSurface();
}

CLabel& CLabel::FlashText(BOOL flash)
{
    setFlash(Text, flash != FALSE);
    return *this;
}

CLabel& CLabel::FlashBackground(BOOL flash)
{
    setFlash(Background, flash != FALSE);
    return *this;
}

CLabel& CLabel::SetText3DHiliteColor(COLORREF colour)
{
    m_hiliteColour = colour;
    UpdateSurface();
    return *this;
}

CLabel& CLabel::SetFont3D(BOOL on, Type3D type)
{
    m_3d = on != FALSE;
    m_3dType = type;
    UpdateSurface();
    return *this;
}

CLabel& CLabel::SetRotationAngle(UINT degrees, BOOL rotate)
{
    m_angle = degrees;
    m_rotate = rotate != FALSE;
    UpdateSurface();
    return *this;
}

void CLabel::DrawGradientFill(QPainter& painter, const QRect& rect, COLORREF start, COLORREF end, int steps)
{
    if (rect.isEmpty())
        return;
    steps = std::clamp(steps, 1, std::max(1, rect.width()));
    const QColor a = colourOf(start), b = colourOf(end);
    for (int i = 0; i < steps; ++i) {
        // Both edges come from the same formula, so the bands meet without gaps: 10 pixels in 3
        // steps start at 0, 3 and 6 and end at 10.
        const int left = rect.left() + rect.width() * i / steps;
        const int right = rect.left() + rect.width() * (i + 1) / steps;
        // Dividing by steps - 1 makes the last band exactly the end colour; the max avoids
        // dividing by zero with one step.
        const int denominator = std::max(1, steps - 1);
        const QColor band(a.red() + (b.red() - a.red()) * i / denominator,
            a.green() + (b.green() - a.green()) * i / denominator, a.blue() + (b.blue() - a.blue()) * i / denominator);
        painter.fillRect(QRect(left, rect.top(), right - left, rect.height()), band);
    }
}

int CLabel::textFlags(const QString& text) const
{
    const auto* label = qobject_cast<const QLabel*>(widget());
    int flags = label ? static_cast<int>(label->alignment()) : static_cast<int>(Qt::AlignLeft | Qt::AlignTop);
    const bool wrap = !label || label->wordWrap();
    // A vertically centred label draws one line unless the text breaks.
    if ((flags & Qt::AlignVCenter) && text.contains(QStringLiteral("\r\n")))
        flags = (flags & ~Qt::AlignVCenter) | Qt::AlignTop;
    if (wrap && !(flags & Qt::AlignVCenter))
        flags |= Qt::TextWordWrap;
    return flags;
}

void CLabel::paintBackground(QPainter& painter, const QRect& rect) const
{
    if (m_transparent)
        return;
    if (m_flashType == Background && !m_flashOn) {
        painter.fillRect(rect, widget() ? widget()->palette().window() : QBrush(Qt::white));
        return;
    }
    if (m_fillMode == Gradient && m_background) {
        DrawGradientFill(painter, rect, *m_background, m_gradientEnd, 100);
        return;
    }
    painter.fillRect(rect,
        m_background ? QBrush(colourOf(*m_background)) : (widget() ? widget()->palette().window() : QBrush(Qt::white)));
}

QColor CLabel::currentTextColour() const
{
    if (m_flashType == Text && !m_flashOn)
        return m_background ? colourOf(*m_background) : QColor(Qt::black);
    return colourOf(m_textColour);
}

QString CLabel::displayText() const
{
    return compat::ui::toQString(GetWindowText());
}

void CLabel::Paint(QPainter& painter)
{
    QWidget* w = widget();
    if (!w)
        return;
    const QRect client = w->rect();
    paintBackground(painter, client);
    QString text = displayText();
    if (const auto* frame = qobject_cast<const QFrame*>(w); frame && frame->frameShape() != QFrame::NoFrame) {
        painter.setPen(QColor(0xA8, 0xA8, 0xA8));
        painter.drawRect(client.adjusted(0, 0, -1, -1));
    }
    painter.setFont(m_font);
    if (m_rotate) {
        painter.save();
        painter.translate(client.center());
        // QPainter turns clockwise for positive angles; the minus makes 90 degrees read upwards.
        // The baseline starts at the widget's centre, and the early return skips alignment,
        // wrapping and the 3-D copy.
        painter.rotate(-static_cast<double>(m_angle));
        painter.setPen(currentTextColour());
        painter.drawText(0, 0, text);
        painter.restore();
        return;
    }
    // The flags must be taken before the line breaks are replaced, as textFlags looks for "\r\n"
    // to tell a broken text from a single line.
    const int flags = textFlags(text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    painter.setPen(currentTextColour());
    painter.drawText(client, flags, text);
    if (m_3d) {
        painter.setPen(colourOf(m_hiliteColour));
        // The highlight copy goes over the text, one pixel down and right for Sunken, up and left
        // for Raised.
        const int d = m_3dType == Sunken ? 1 : -1;
        painter.drawText(client.translated(d, d), flags, text);
    }
}
