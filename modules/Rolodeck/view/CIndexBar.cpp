/*
 * Draws a row of picture tabs and tells the parent window when another one is chosen. AddTab
 * places a tab by the number already there, and painting and hit testing both read that stored
 * rectangle. SelectTab sends its message, so the parent has handled it by the time the call
 * returns, while a mouse press posts one that is handled later.
 */
#include "modules/Rolodeck/view/CIndexBar.h"

#include "modules/Rolodeck/editors/EditorMessages.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

QColor FromColorRef(COLORREF colour)
{
    // A COLORREF keeps red in the lowest byte: 0x0000FF is pure red.
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

QRect ToQRect(const RECT& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace

CIndexBar::CIndexBar() = default;

CIndexBar::~CIndexBar() = default;

BOOL CIndexBar::Create(CWnd* parent, const RECT& rect)
{
    if (!parent || !parent->widget())
        return FALSE;
    setParent(parent->widget());
    setCursor(Qt::ArrowCursor);
    setGeometry(ToQRect(rect));
    show();
    return TRUE;
}

RECT CIndexBar::TabRect(int n)
{
    // Tabs are 34 wide and start every 36 pixels: n = 0 spans x 2 to 36, n = 1 spans 38 to 72, and
    // the gap holds the shade line.
    const int left = 36 * n + 2;
    return RECT{left, 3, left + 34, 21};
}

void CIndexBar::AddTab(INDEX_TAB tab)
{
    tab.rect = TabRect(static_cast<int>(m_tabs.size()));
    m_tabs.push_back(std::move(tab));
}

BOOL CIndexBar::SelectTab(int id)
{
    bool found = false;
    // No early exit, so the tab selected before is cleared as well.
    for (INDEX_TAB& tab : m_tabs) {
        tab.bSelected = tab.nID == id ? 1 : 0;
        found = found || tab.nID == id;
    }
    if (!found)
        return FALSE;
    // Set before the send, so that a handler calling GetCurrentTab already gets the new id.
    m_nCurrent = id;
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_INDEX_TAB_SELECTED, static_cast<WPARAM>(id), 0);
    update();
    return TRUE;
}

void CIndexBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(FromColorRef(kBackColour));
    painter.setBrush(FromColorRef(kBackColour));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setBrush(Qt::NoBrush);
    for (const INDEX_TAB& tab : m_tabs) {
        const RECT& r = tab.rect;
        painter.setPen(FromColorRef(kShadeColour));
        painter.drawLine(r.left + 1, r.top - 1, r.right + 1, r.top - 1);
        painter.drawLine(r.right + 1, r.top - 1, r.right + 1, r.bottom - 1);
        const CPixmill& picture = tab.bSelected ? tab.imgSelected : tab.imgNormal;
        if (picture.GetWidth() > 0)
            painter.drawImage(ToQRect(r), picture.Image());
    }
}

void CIndexBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        bool changed = false;
        for (INDEX_TAB& tab : m_tabs) {
            const RECT& r = tab.rect;
            const bool hit = at.x() >= r.left && at.x() < r.right && at.y() >= r.top && at.y() < r.bottom;
            tab.bSelected = hit ? 1 : 0;
            if (hit && tab.nID != m_nCurrent) {
                m_nCurrent = tab.nID;
                if (CWnd* parent = GetParent())
                    parent->PostMessage(WM_INDEX_TAB_SELECTED, static_cast<WPARAM>(tab.nID), 0);
                changed = true;
            }
        }
        if (changed)
            update();
    }
    QWidget::mousePressEvent(event);
}
