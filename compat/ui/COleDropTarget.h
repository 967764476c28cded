// Makes a widget a drop target: drag events on it reach OnDragEnter,
// OnDragOver, OnDrop and OnDragLeave with a COleDataObject, and the effect
// they return decides whether the drop is taken, as OLE runs them: entering
// is always taken so moves are still asked, a drop whose last effect was
// none is a leave. For a view the handlers are the view's; a subclass
// registered on any widget overrides them. GUI thread only; lives as long as
// the registration.
#pragma once

#include "compat/ui/CView.h"
#include "compat/ui/UiTypes.h"
#include "verdigoui_export.h"

#include <QPointer>

class COleDataObject;
class QObject;
class QWidget;

class VERDIGOUI_EXPORT COleDropTarget
{
public:
    COleDropTarget();
    virtual ~COleDropTarget();
    COleDropTarget(const COleDropTarget&) = delete;
    COleDropTarget& operator=(const COleDropTarget&) = delete;

    BOOL Register(CView* view);
    BOOL Register(QWidget* widget);
    void Revoke();

    virtual DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, POINT point);
    virtual DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, POINT point);
    virtual BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, POINT point);
    virtual void OnDragLeave();

private:
    CView* m_view = nullptr;
    QPointer<QWidget> m_widget;
    QPointer<QObject> m_filter; // a child of the widget, which may go first
};
