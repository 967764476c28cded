// Makes a view a drop target: drag events on its widget reach the view's
// OnDragEnter, OnDragOver, OnDrop and OnDragLeave with a COleDataObject,
// and the effect they return decides whether the drop is taken. GUI thread
// only; lives as long as the registration.
#pragma once

#include "compat/ui/UiTypes.h"
#include "verdigoui_export.h"

#include <memory>

class CView;
class QObject;

class VERDIGOUI_EXPORT COleDropTarget
{
public:
    COleDropTarget();
    ~COleDropTarget();
    COleDropTarget(const COleDropTarget&) = delete;
    COleDropTarget& operator=(const COleDropTarget&) = delete;

    BOOL Register(CView* view);
    void Revoke();

private:
    std::unique_ptr<QObject> m_filter;
    CView* m_view = nullptr;
};
