#include "compat/trellis/CxToolTip.h"

#include <QAbstractScrollArea>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QToolTip>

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
        // An item view's tips are asked of its viewport, whose points are
        // the view's client points.
        if (!m_tip->m_texts.count(tool)) {
            auto* area = qobject_cast<QAbstractScrollArea*>(tool->parentWidget());
            if (area && area->viewport() == tool && m_tip->m_texts.count(area)) {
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

CxToolTip::~CxToolTip()
{
    delete m_filter.data();
}

BOOL CxToolTip::Create(CWnd* owner)
{
    if (!owner || !owner->GetSafeHwnd())
        return FALSE;
    m_owner = owner->GetSafeHwnd();
    if (!m_filter)
        m_filter = new ToolTipFilter(this);
    return TRUE;
}

BOOL CxToolTip::AddTool(CWnd* tool, const char16_t* text)
{
    if (!m_filter || !tool || !tool->widget())
        return FALSE;
    QWidget* widget = tool->widget();
    if (m_texts.find(widget) == m_texts.end())
        widget->installEventFilter(m_filter.data());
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
    if (tool && tool->widget() && m_texts.count(tool->widget()))
        m_texts[tool->widget()] = text ? text : u"";
}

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
    owner->SendMessage(WM_NOTIFY, display.hdr.idFrom, reinterpret_cast<LPARAM>(&display));
    return display.text;
}

QString CxToolTip::RichText(const std::u16string& markup)
{
    // The suite's own tags: <ct=0xRRGGBB> a text colour (until the next),
    // <hr=N%> a rule, <tt> a gap; alignment and indent tags (<al_l>,
    // <al_c>, <al_r>, <cti=N>) are dropped. HTML tags and entities pass.
    static const QRegularExpression tag(QStringLiteral("<(ct=0x([0-9A-Fa-f]{6})|hr=[0-9]+%|tt|al_[lcr]|cti=[0-9]+)>"));
    const QString text = compat::ui::toQString(markup);
    QString rich = QStringLiteral("<qt>");
    bool coloured = false;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        rich += text.mid(at, match.capturedStart() - at);
        at = match.capturedEnd();
        const QString name = match.captured(1);
        if (name.startsWith(QLatin1String("ct="))) {
            if (coloured)
                rich += QStringLiteral("</font>");
            rich += QStringLiteral("<font color=\"#%1\">").arg(match.captured(2));
            coloured = true;
        } else if (name.startsWith(QLatin1String("hr="))) {
            rich += QStringLiteral("<hr>");
        } else if (name == QLatin1String("tt")) {
            rich += QStringLiteral("&nbsp;&nbsp;");
        }
    }
    rich += text.mid(at);
    if (coloured)
        rich += QStringLiteral("</font>");
    return rich + QStringLiteral("</qt>");
}
