// One skin bitmap drawn over a page's background with magenta (0xFF00FF) as
// the see-through colour: the select pages put one beside each module row.
// It owns nothing between drawings: the bitmap is loaded for each one.
// GUI thread only.
#pragma once

#include "safekeepdll_export.h"

#include "compat/ui/UiTypes.h"
#include "compat/win/WinHandles.h"

#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;

namespace safekeep {

class SAFEKEEPDLL_EXPORT CTransparentBitmap
{
public:
    CTransparentBitmap() = default;
    virtual ~CTransparentBitmap() = default;

    // The first id is drawn; the second is kept for callers that pass a pair.
    void SetBitmaps(UINT id, UINT id2);
    void SetResourceInstance(HINSTANCE instance) { m_instance = instance; }
    void SetDrawRect(const QRect& rect) { m_rect = rect; }
    void SetShown(bool shown) { m_shown = shown; }

    UINT bitmap() const { return m_id; }
    const QRect& drawRect() const { return m_rect; }
    bool shown() const { return m_shown; }

    // Nothing without a painter, while hidden or when the bitmap is missing.
    virtual void Draw(QPainter* painter) const;

    // Where a bitmap of that size goes: at the left edge, centred in height.
    static QPoint placeIn(const QRect& rect, QSize bitmap);

private:
    UINT m_id = 0;
    UINT m_id2 = 0;
    HINSTANCE m_instance = nullptr;
    QRect m_rect;
    bool m_shown = false;
};

} // namespace safekeep
