// The selection rectangle of the area-select dialogs: hit testing of its
// handles (inside the rectangle), dragging with a fixed aspect ratio on the
// corners, the rules applied when a drag ends, and its drawing (a dotted
// outline with handles). Coordinates are the source window's. GUI thread.
#pragma once

#include "sundrixui_export.h"

#include "datamodel/ui/SelAreaGeometry.h"

#include <QPoint>
#include <Qt>

class QPainter;

namespace sundrix::ui {

class SUNDRIXUI_EXPORT CxRectTracker
{
public:
    using Box = selarea::Box;
    using Handle = selarea::Handle;

    Box m_rect;
    Box m_bounds; // the source window's client rectangle
    int m_nMinSize = 16;
    double m_dRatio = 4.0 / 3.0; // width / height kept by the corners

    // Takes the ratio from the rectangle (when its height is not 0).
    void UpdateRatio();
    Handle HitTest(QPoint point) const;
    Qt::CursorShape CursorFor(Handle handle) const;

    bool Tracking() const { return m_handle != Handle::None; }
    Handle TrackingHandle() const { return m_handle; }
    void Begin(Handle handle, QPoint point);
    // The rectangle while the mouse is at point.
    void Move(QPoint point);
    // Ends the drag at point with the rules of its kind; true when the
    // rectangle changed.
    bool End(QPoint point);
    void Cancel();

    void Draw(QPainter& painter) const;

private:
    int handleSize() const;

    Handle m_handle = Handle::None;
    QPoint m_start;
    Box m_startRect;
};

} // namespace sundrix::ui
