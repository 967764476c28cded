#include "compat/trellis/CxToolTip.h"

#include <QHelpEvent>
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
            QToolTip::showText(help->globalPos(),
                QStringLiteral("<qt>") + compat::ui::toQString(text) + QStringLiteral("</qt>"), tool);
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
    m_texts[widget] = text ? text : u"";
    return TRUE;
}

void CxToolTip::RemoveTool(CWnd* tool)
{
    if (!tool || !tool->widget())
        return;
    if (m_filter)
        tool->widget()->removeEventFilter(m_filter.data());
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
