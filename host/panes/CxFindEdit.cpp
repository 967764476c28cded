/*
 * Draws a line edit's frame from a picture strip and runs its clear button through a Qt event
 * filter on the widget. SetBitmap loads the strip, stores the cell size, installs the filter and
 * calls Layout, which sets height, text margins and clear rectangle. From then on the filter
 * drives the box: a paint draws the frame, a resize moves the clear rectangle and a left release
 * goes to clickAt.
 */
#include "host/panes/CxFindEdit.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/ui/ResourceImages.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

class CxFindEdit::Filter : public QObject
{
public:
    explicit Filter(CxFindEdit* edit)
        : m_edit(edit)
    { }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
            m_edit->paintFrame();
            return false; // the text is painted over the frame
        case QEvent::KeyPress:
            if (QWidget* w = m_edit->widget())
                w->update(); // the right cap follows the text
            return false;
        case QEvent::MouseMove: {
            QWidget* w = m_edit->widget();
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // With 20-pixel cells in a box 200 wide, x from 20 to 179 shows the I-beam and both
            // caps the arrow.
            const bool overText = at.x() >= m_edit->m_nCellW && at.x() < w->width() - m_edit->m_nCellW;
            w->setCursor(overText ? Qt::IBeamCursor : Qt::ArrowCursor);
            return false;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                m_edit->clickAt(mouse->position().toPoint());
            return false;
        }
        case QEvent::Resize:
            m_edit->recomputeClear();
            return false;
        default:
            return false;
        }
    }

private:
    CxFindEdit* m_edit;
};

CxFindEdit::CxFindEdit() = default;

CxFindEdit::~CxFindEdit()
{
    // The filter points back at this object, so it must stop receiving the widget's events before
    // this object goes.
    if (m_filter && widget())
        widget()->removeEventFilter(m_filter.get());
}

void CxFindEdit::ensureFilter()
{
    QLineEdit* edit = control();
    // Does nothing before a control is attached or once the filter exists, so SetBitmap and Layout
    // can both call it.
    if (m_filter || !edit)
        return;
    m_filter = std::make_unique<Filter>(this);
    edit->installEventFilter(m_filter.get());
    edit->setFrame(false);
    edit->setMouseTracking(true);
    QPalette palette = edit->palette();
    // An opaque base would be filled in after paintFrame has run and hide the frame.
    palette.setColor(QPalette::Base, Qt::transparent);
    edit->setPalette(palette);
}

BOOL CxFindEdit::SetBitmap(UINT id, int cellW, int cellH)
{
    // Cleared first, so an id that is not found leaves no strip and paintFrame draws nothing.
    m_bmpStrip = QPixmap();
    if (const compat::ImageEntry* image = compat::ResourceChain::process().findImage(id))
        m_bmpStrip = compat::ui::loadResourcePixmap(*image);
    m_nCellW = cellW;
    m_nCellH = cellH;
    ensureFilter();
    if (m_rcClear.isEmpty())
        recomputeClear();
    Layout();
    return TRUE;
}

void CxFindEdit::recomputeClear()
{
    const QWidget* w = widget();
    if (!w || m_nCellW <= 0)
        return;
    const int width = w->width();
    // For width 200 and cells of 20 by 20 the cap spans x 180 to 199, and the inset leaves x 183
    // to 196 and y 3 to 16 clickable.
    m_rcClear = QRect(QPoint(width - m_nCellW, 0), QPoint(width - 1, m_nCellH - 1)).adjusted(3, 3, -3, -3);
}

int CxFindEdit::Layout()
{
    QLineEdit* edit = control();
    if (!edit)
        return 0;
    ensureFilter();
    edit->resize(edit->width(), m_nCellH);
    const int textHeight = edit->fontMetrics().height();
    // Cell height 24 with text height 15 gives a top of 4 and a bottom margin of 5; text taller
    // than the cell still gets a top of 1.
    m_textTop = std::max(1, (m_nCellH - textHeight) / 2);
    edit->setTextMargins(m_nCellW, m_textTop, m_nCellW, std::max(0, m_nCellH - m_textTop - textHeight));
    recomputeClear();
    return 1;
}

int CxFindEdit::rightCapCell() const
{
    const QLineEdit* edit = control();
    return edit && !edit->text().isEmpty() ? 3 : 2;
}

int CxFindEdit::stripRow() const
{
    const QLineEdit* edit = control();
    return edit && (!edit->isEnabled() || edit->isReadOnly()) ? 1 : 0;
}

void CxFindEdit::paintFrame()
{
    QLineEdit* edit = control();
    if (!edit || m_bmpStrip.isNull() || m_nCellW <= 0 || m_nCellH <= 0)
        return;
    QPainter painter(edit);
    const int w = edit->width();
    const int h = edit->height();
    const int r = stripRow() * m_nCellH;
    painter.drawPixmap(QRect(0, 0, m_nCellW, h), m_bmpStrip, QRect(0, r, m_nCellW, m_nCellH));
    painter.drawPixmap(
        QRect(m_nCellW, 0, std::max(0, w - 2 * m_nCellW), h), m_bmpStrip, QRect(m_nCellW, r, m_nCellW, m_nCellH));
    painter.drawPixmap(
        QRect(w - m_nCellW, 0, m_nCellW, h), m_bmpStrip, QRect(rightCapCell() * m_nCellW, r, m_nCellW, m_nCellH));
}

bool CxFindEdit::clickAt(const QPoint& at)
{
    QLineEdit* edit = control();
    if (!edit || !m_rcClear.contains(at) || edit->text().isEmpty())
        return false;
    // Sent before the text is cleared, so the owner can still read the old text while handling it.
    if (CWnd* owner = GetOwner())
        owner->SendMessage(m_nNotifyMsg, 0, 0);
    edit->clear(); // the owner hears EN_CHANGE as for any change
    edit->update();
    return true;
}
