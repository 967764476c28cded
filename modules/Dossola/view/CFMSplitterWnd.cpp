/*
 * Paints the divider's parts as flat fills and keeps a drag inside a band. The press sets
 * m_bDragging, a move during the drag is checked against the height of the frame's parent before
 * the base class sees it, and the release clears the flag and goes on to the base class. A move
 * outside the band is dropped, not clamped to its edge.
 */
#include "modules/Dossola/view/CFMSplitterWnd.h"

#include "compat/trellis/ViewPictures.h"
#include "compat/ui/CFrameWnd.h"
#include "modules/Dossola/view/HandsetRowSlide.h"

#include <QPainter>

namespace dossola {

int frameParentHeight(const CWnd& window)
{
    // The window may be the frame itself; otherwise its parent frame is looked up. With no frame,
    // or a frame without a widget, the result is 0.
    const CFrameWnd* frame = dynamic_cast<const CFrameWnd*>(&window);
    if (!frame)
        frame = window.GetParentFrame();
    const QWidget* frameWidget = frame ? frame->widget() : nullptr;
    if (!frameWidget)
        return 0;
    const QWidget* parent = frameWidget->parentWidget();
    return parent ? parent->height() : frameWidget->height();
}

} // namespace dossola

CFMSplitterWnd::CFMSplitterWnd()
{
    m_cxSplitter = m_cySplitter = 2;
    m_cxBorderShare = m_cyBorderShare = 0;
    m_cxSplitterGap = m_cySplitterGap = 1;
    m_cxBorder = m_cyBorder = 0;
}

void CFMSplitterWnd::OnDrawSplitter(QPainter* dc, ESplitType type, const QRect* rect)
{
    if (!dc || !rect)
        return;
    switch (type) {
    case splitBox:
        dc->fillRect(*rect, compat::trellis::fromColorRef(0x00FF00));
        break;
    case splitBar:
        dc->fillRect(*rect, compat::trellis::fromColorRef(0xA8A8A8));
        break;
    case splitIntersection:
        dc->fillRect(*rect, compat::trellis::fromColorRef(0xFF00FF));
        break;
    case splitBorder:
        dc->fillRect(*rect, compat::trellis::fromColorRef(0xFFFFFF));
        break;
    }
}

void CFMSplitterWnd::OnLButtonDown(UINT flags, POINT point)
{
    CSplitterWnd::OnLButtonDown(flags, point);
    // The press holds the pointer for this window until it comes up (Qt's
    // implicit grab), so the moves below all arrive here.
    m_bDragging = 1;
}

void CFMSplitterWnd::OnMouseMove(UINT flags, POINT point)
{
    const int bottom = dossola::frameParentHeight(*this);
    if (m_bDragging && !dossola::HandsetRowSlide::InDragBand(point.y, bottom))
        return; // the tracking line stays at its last place inside the band
    CSplitterWnd::OnMouseMove(flags, point);
}

void CFMSplitterWnd::OnLButtonUp(UINT flags, POINT point)
{
    // Cleared before the base call; later moves pass on without the band check.
    if (m_bDragging)
        m_bDragging = 0;
    CSplitterWnd::OnLButtonUp(flags, point);
}
