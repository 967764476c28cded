#include "modules/Dossola/view/CFMVerSplitter.h"

#include <QWidget>

namespace {

// The id the splitter finds the control by: the control's own, given to
// the wrapper that holds it in the view when there is one.
int paneId(CWnd* view, CWnd& control)
{
    QWidget* w = control.widget();
    QWidget* parent = view ? view->widget() : nullptr;
    if (!w || !parent)
        return 0;
    const int id = compat::ui::controlId(w);
    QWidget* holder = w;
    while (holder->parentWidget() && holder->parentWidget() != parent)
        holder = holder->parentWidget();
    if (holder->parentWidget() != parent)
        return 0;
    if (holder != w)
        compat::ui::setControlId(holder, id);
    return id;
}

} // namespace

CFMVerSplitter::CFMVerSplitter()
{
    SetWndBkColor(m_crColor);
}

void CFMVerSplitter::SetColor(COLORREF colour)
{
    m_crColor = colour;
    SetWndBkColor(colour);
}

BOOL CFMVerSplitter::BindPanes(CWnd* view, UINT bar, CWnd& tree, CWnd& list)
{
    const int left = paneId(view, tree), right = paneId(view, list);
    if (left == 0 || right == 0 || !BindWithControl(view, bar))
        return FALSE;
    AttachAsLeftPane(UINT(left), 0, 1);
    AttachAsRightPane(UINT(right), 0, 1);
    return TRUE;
}
