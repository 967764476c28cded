// The search box of the status bar: a single-row edit that draws its frame
// from a picture strip (left cap, stretched middle, a right cap without or
// with a clear button; a second row for the disabled or read-only box),
// keeps its text vertically centred, and clears itself on a click on the
// clear button (telling its owner with m_nNotifyMsg, then EN_CHANGE as any
// text change does). Subclassed onto the dialog's single-line edit. GUI
// thread only.
#pragma once

#include "keystonepanes_export.h"

#include "compat/ui/CEdit.h"

#include <QPixmap>
#include <QRect>

#include <memory>

class KEYSTONEPANES_EXPORT CxFindEdit : public CEdit
{
public:
    static constexpr UINT kClearMessage = 2024;

    CxFindEdit();
    ~CxFindEdit() override;

    // Loads the strip through the resource chain; cells of cellW x cellH.
    BOOL SetBitmap(UINT id, int cellW, int cellH);
    // Height to the cell height, text rectangle between the caps, centred.
    int Layout();

    QRect clearRect() const { return m_rcClear; }
    int cellWidth() const { return m_nCellW; }
    int cellHeight() const { return m_nCellH; }
    // Top margin of the text inside the box (the formatting rectangle's top).
    int textTop() const { return m_textTop; }
    // Which strip cell and row the right end shows (for checks).
    int rightCapCell() const;
    int stripRow() const;

    UINT m_nNotifyMsg = kClearMessage;

private:
    class Filter;
    void ensureFilter();
    void paintFrame();
    bool clickAt(const QPoint& at);
    void recomputeClear();

    QPixmap m_bmpStrip;
    int m_nCellW = 0;
    int m_nCellH = 0;
    int m_textTop = 0;
    QRect m_rcClear;
    std::unique_ptr<Filter> m_filter;
};
