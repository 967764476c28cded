/*
 * Shows rich-text tips for a set of registered widgets and can let an owner window supply the text
 * at the moment of asking. An event filter installed on each tool catches Qt's tool tip request,
 * and the text comes from the stored map or from a synchronous WM_NOTIFY to the owner. With effect
 * 0 the text goes to QToolTip; otherwise it waits out the remaining delay and appears in a
 * gradient label that is reused between tips. Create must come before AddTool, because it makes
 * the filter that AddTool installs. The filter also parents the delay timers, so they end with it.
 */
#include "compat/trellis/CxToolTip.h"

#include "compat/trellis/CFont.h"
#include "compat/trellis/ViewPictures.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

namespace {

// The tip drawn in the owner's look: the gradient under rich text, a thin
// grey edge.
class GradientTip : public QLabel
{
public:
    GradientTip(const QColor& top, const QColor& middle, const QColor& bottom)
        : QLabel(nullptr, Qt::ToolTip | Qt::BypassGraphicsProxyWidget)
        , m_top(top)
        , m_middle(middle)
        , m_bottom(bottom)
    {
        setTextFormat(Qt::RichText);
        setMargin(4);
        setForegroundRole(QPalette::WindowText);
    }

protected:
    // The painter lives in an inner block so that it has ended before QLabel opens its own on the
    // same widget; two active painters on one device would clash. The label then draws its text
    // over the gradient.
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter p(this);
            QLinearGradient gradient(0, 0, 0, height());
            gradient.setColorAt(0, m_top);
            gradient.setColorAt(0.5, m_middle);
            gradient.setColorAt(1, m_bottom);
            p.fillRect(rect(), gradient);
            p.setPen(QColor(0x76, 0x76, 0x76));
            // A one-pixel outline reaches one pixel past the rectangle's width and height, so the
            // rectangle shrinks by one to keep the right and bottom edges visible.
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        QLabel::paintEvent(event);
    }

private:
    QColor m_top, m_middle, m_bottom;
};

} // namespace

// Watches the tools for one CxToolTip. It lets ordinary events through and consumes only tool tip
// requests, which it answers either through QToolTip or through the delayed gradient window.
class ToolTipFilter : public QObject
{
public:
    explicit ToolTipFilter(CxToolTip* tip)
        : m_tip(tip)
    { }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* tool = qobject_cast<QWidget*>(watched);
        if (!tool)
            return false;
        // These events end a tip or cancel one still waiting, but stay unconsumed so that the tool
        // handles them as usual. The check comes before the viewport mapping, so a press in an
        // item view's viewport hides the tip too.
        switch (event->type()) {
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            m_tip->hideTip();
            break;
        default:
            break;
        }
        // An item view's tips are asked of its viewport, whose points are
        // the view's client points.
        if (!m_tip->m_texts.count(tool)) {
            auto* area = qobject_cast<QAbstractScrollArea*>(tool->parentWidget());
            if (area && area->viewport() == tool && m_tip->m_texts.count(area)) {
                // Only the tip request is redirected from the viewport to its view. Other viewport
                // events stop here, so they cannot touch the view's entry in the text map.
                if (event->type() != QEvent::ToolTip)
                    return false;
                tool = area;
            }
        }
        if (event->type() == QEvent::Destroy) {
            m_tip->m_texts.erase(tool);
            return false;
        }
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        if (m_tip->m_effect != 0) {
            m_tip->scheduleTip(tool, help->pos(), help->globalPos());
            // Returning true even without a text keeps the widget's own tool tip handling from
            // running as well.
            return true;
        }
        const std::u16string text = m_tip->tipFor(tool, help->pos());
        if (text.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), CxToolTip::RichText(text), tool);
        return true;
    }

private:
    CxToolTip* m_tip;
};

CxToolTip::CxToolTip() = default;

// Deleting the filter detaches it from the tools and takes a waiting timer, its child, along; that
// timer's callback uses this object. The tip window has no parent, so it must be deleted here.
CxToolTip::~CxToolTip()
{
    delete m_filter.data();
    delete m_window.data();
}

BOOL CxToolTip::Create(CWnd* owner)
{
    if (!owner || !owner->GetSafeHwnd())
        return FALSE;
    m_owner = owner->GetSafeHwnd();
    // A second call changes the owner but keeps the filter, so tools already added stay
    // registered.
    if (!m_filter)
        m_filter = new ToolTipFilter(this);
    return TRUE;
}

// Fails before Create, since there is no filter to install yet. Adding a known tool again replaces
// its text; a null text is stored as empty, which still registers the tool so that the owner can
// supply one.
BOOL CxToolTip::AddTool(CWnd* tool, const char16_t* text)
{
    if (!m_filter || !tool || !tool->widget())
        return FALSE;
    QWidget* widget = tool->widget();
    if (m_texts.find(widget) == m_texts.end())
        widget->installEventFilter(m_filter.data());
    // Qt sends mouse and tip events over a scroll area's contents to its viewport, so the filter
    // has to sit there as well.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        area->viewport()->installEventFilter(m_filter.data());
    m_texts[widget] = text ? text : u"";
    return TRUE;
}

void CxToolTip::RemoveTool(CWnd* tool)
{
    if (!tool || !tool->widget())
        return;
    if (m_filter) {
        tool->widget()->removeEventFilter(m_filter.data());
        if (auto* area = qobject_cast<QAbstractScrollArea*>(tool->widget()))
            area->viewport()->removeEventFilter(m_filter.data());
    }
    m_texts.erase(tool->widget());
}

void CxToolTip::UpdateTipText(const char16_t* text, CWnd* tool)
{
    // A tool that was not added is ignored here; writing through the map without the check would
    // create an entry for a widget that has no filter.
    if (tool && tool->widget() && m_texts.count(tool->widget()))
        m_texts[tool->widget()] = text ? text : u"";
}

// Without notifying, the stored text is the answer. With it, the owner gets a record prefilled
// with that text: left alone, it is used as it is; replaced, the new text shows; cleared, no tip
// shows.
std::u16string CxToolTip::tipFor(QWidget* tool, const QPoint& point)
{
    const auto it = m_texts.find(tool);
    if (it == m_texts.end())
        return {};
    if (!m_notify)
        return it->second;
    CWnd* owner = CWnd::FromHandle(m_owner);
    if (!owner)
        return {};
    NM_TOOLTIP_DISPLAY display;
    CWnd* toolWindow = CWnd::fromWidget(tool);
    display.hdr.hwndFrom = toolWindow ? toolWindow->GetSafeHwnd() : nullptr;
    display.hdr.idFrom = static_cast<UINT_PTR>(compat::ui::controlId(tool));
    display.hdr.code = kDisplayCode;
    display.hwndTool = display.hdr.hwndFrom;
    display.pt = POINT{point.x(), point.y()};
    display.text = it->second;
    // The record lives on the stack, which works because SendMessage returns only after the owner
    // has handled it. Posting the message would leave the owner with a dangling pointer.
    owner->SendMessage(WM_NOTIFY, display.hdr.idFrom, reinterpret_cast<LPARAM>(&display));
    return display.text;
}

QString CxToolTip::RichText(const std::u16string& markup)
{
    // The suite's own tags: <ct=0xRRGGBB> a text colour (until the next),
    // <al_l>, <al_c>, <al_r> the alignment of the lines that follow (until
    // the next), <hr=N%> a rule, <tt> a gap; the indent tag <cti=N> is
    // dropped. HTML tags and entities pass.
    static const QRegularExpression tag(
        QStringLiteral("<(ct=0x([0-9A-Fa-f]{6})|hr=[0-9]+%|tt|al_([lcr])|cti=[0-9]+)>"));
    const QString text = compat::ui::toQString(markup);
    QString rich = QStringLiteral("<qt>");
    QString colour; // the open <font>'s, empty while none is open
    qsizetype fontAt = 0;
    qsizetype fontEnd = 0;
    bool aligned = false;
    // Remembers where the opening element starts and ends in the output, so that closeColour can
    // tell whether anything was written after it.
    auto openColour = [&](const QString& hex) {
        colour = hex;
        fontAt = rich.size();
        rich += QStringLiteral("<font color=\"#%1\">").arg(hex);
        fontEnd = rich.size();
    };
    auto closeColour = [&] {
        if (colour.isEmpty())
            return;
        // A colour that coloured nothing leaves no element behind.
        if (rich.size() == fontEnd)
            rich.truncate(fontAt);
        else
            rich += QStringLiteral("</font>");
        colour.clear();
    };
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Copies the plain text between the previous tag and this one, then moves past the tag. A
        // tag with no branch below, such as the indent, thereby disappears from the output.
        rich += text.mid(at, match.capturedStart() - at);
        at = match.capturedEnd();
        const QString name = match.captured(1);
        if (name.startsWith(QLatin1String("ct="))) {
            closeColour();
            openColour(match.captured(2));
        } else if (name.startsWith(QLatin1String("al_"))) {
            // A block of its own; the colour goes on inside it.
            const QString kept = colour;
            // The font element is closed before the block changes and reopened inside the new one,
            // since an element crossing a block boundary would be badly nested. Each alignment
            // also closes the block of the one before.
            closeColour();
            if (aligned)
                rich += QStringLiteral("</div>");
            const QChar side = match.captured(3).front();
            rich += QStringLiteral("<div align=\"%1\">")
                        .arg(side == u'c'      ? QStringLiteral("center")
                                : side == u'r' ? QStringLiteral("right")
                                               : QStringLiteral("left"));
            aligned = true;
            if (!kept.isEmpty())
                openColour(kept);
        } else if (name.startsWith(QLatin1String("hr="))) {
            rich += QStringLiteral("<hr>");
        } else if (name == QLatin1String("tt")) {
            rich += QStringLiteral("&nbsp;&nbsp;");
        }
    }
    rich += text.mid(at);
    closeColour();
    if (aligned)
        rich += QStringLiteral("</div>");
    return rich + QStringLiteral("</qt>");
}

void CxToolTip::SetEffectBk(int effect, BYTE)
{
    m_effect = effect;
}

void CxToolTip::SetGradientColors(COLORREF begin, COLORREF middle, COLORREF end)
{
    m_gradient[0] = begin;
    m_gradient[1] = middle;
    m_gradient[2] = end;
}

void CxToolTip::SetFont(const char16_t* face, int points)
{
    m_fontFace = face ? face : u"";
    m_fontPoints = points;
}

QWidget* CxToolTip::TipWindow() const
{
    return m_window && m_window->isVisible() ? m_window.data() : nullptr;
}

// Cancels a waiting tip and hides a visible one. The window is kept for the next tip, and the
// guarded pointer to the timer becomes null on deletion.
void CxToolTip::hideTip()
{
    delete m_pending.data();
    if (m_window)
        m_window->hide();
}

void CxToolTip::scheduleTip(QWidget* tool, const QPoint& point, const QPoint& global)
{
    // The text is asked now, where the pointer rests; the tip shows once
    // the delay has passed (Qt's own wait before the question counts).
    hideTip();
    const std::u16string text = tipFor(tool, point);
    if (text.empty())
        return;
    const int waited = tool->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, tool);
    // Qt has already waited its wake-up delay before asking, so only the difference remains. With
    // a delay of 1000 and a wake-up delay of 700, the timer runs 300 ms; with the default delay of
    // 0 the tip shows at once.
    const int rest = static_cast<int>(m_delay) - waited;
    if (rest <= 0) {
        showText(text, global);
        return;
    }
    auto* timer = new QTimer(m_filter.data());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [this, text, global, timer] {
        showText(text, global);
        // The timer is still emitting its signal here, so it is deleted later from the event loop
        // and not on the spot.
        timer->deleteLater();
    });
    m_pending = timer;
    timer->start(rest);
}

void CxToolTip::ShowTip(QWidget* tool, const QPoint& point, const QPoint& global)
{
    hideTip();
    const std::u16string text = tool ? tipFor(tool, point) : std::u16string();
    if (!text.empty())
        showText(text, global);
}

void CxToolTip::showText(const std::u16string& text, const QPoint& global)
{
    using compat::trellis::fromColorRef;
    if (!m_window)
        m_window
            = new GradientTip(fromColorRef(m_gradient[0]), fromColorRef(m_gradient[1]), fromColorRef(m_gradient[2]));
    auto* window = static_cast<QLabel*>(m_window.data());
    if (m_fontPoints > 0) {
        LOGFONT description{};
        // Points at the suite's 96 dots per inch, as a character height.
        description.lfHeight = -(m_fontPoints * 96 + 36) / 72;
        description.lfWeight = 400;
        // At most 31 characters are copied, which leaves the zeroed last element as the
        // terminator.
        for (std::size_t i = 0; i < m_fontFace.size() && i < 31; ++i)
            description.lfFaceName[i] = m_fontFace[i];
        window->setFont(CFont::toQFont(description));
    }
    window->setText(RichText(text));
    // The size depends on the font and text set above, and the placement below depends on the
    // size, so this order matters.
    window->adjustSize();
    QPoint at = global + QPoint(2, 16);
    if (const QScreen* screen = QGuiApplication::screenAt(global)) {
        const QRect area = screen->availableGeometry();
        // Keeps the tip within the screen's sides; the left edge wins when the tip is wider than
        // the screen. On an area from 0 to 1919, a tip 300 wide asked for at 1802 moves to 1619.
        at.setX(std::max(area.left(), std::min(at.x(), area.right() - window->width())));
        // A tip that would cross the bottom edge flips above the pointer, with a gap of 4 pixels.
        if (at.y() + window->height() > area.bottom())
            at.setY(global.y() - window->height() - 4);
    }
    window->move(at);
    window->show();
}
