/*
 * Puts a wrapper in a window's place, under the same parent and with the same geometry, and moves
 * the window into it through a layout without margins. If the window is a scroll area, its bars
 * and corner are then replaced by skinned ones. Messages the window sends its parent now reach the
 * wrapper, whose WindowProc hands the relevant ones on.
 */
#include "compat/trellis/SkinWndScroll.h"

#include "compat/trellis/SkinScrollBar.h"
#include "compat/trellis/ViewPictures.h"

#include <QAbstractScrollArea>
#include <QVBoxLayout>

namespace {

// The wrapper: a plain child window whose one child fills it. The child's
// notifications, commands and the application messages it sends its parent
// (a list's clicks and selection) go on to the window it was made in, as if
// the wrapper were not there.
class SkinScrollWnd : public CWndT<QWidget>
{
public:
    explicit SkinScrollWnd(QWidget* parent)
        : CWndT<QWidget>(parent)
    { }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Application messages run from WM_APP to 0xBFFF; registered messages start at 0xC000 and
        // stay with the wrapper. The owner's result is returned, so the sender gets the answer it
        // would have had directly.
        if (message == WM_NOTIFY || message == WM_COMMAND || (message >= WM_APP && message < 0xC000)) {
            if (CWnd* owner = GetParent())
                return owner->SendMessage(message, wParam, lParam);
        }
        return CWndT<QWidget>::WindowProc(message, wParam, lParam);
    }
};

} // namespace

void SetSkinScrollBars(QAbstractScrollArea* area, const SkinScrollPieces& pieces)
{
    if (!area)
        return;
    // Qt deletes the former bar and copies its range and position to the new one, so pointers to
    // the old bar must not be kept across this call.
    area->setVerticalScrollBar(new SkinScrollBar(Qt::Vertical, pieces));
    area->setHorizontalScrollBar(new SkinScrollBar(Qt::Horizontal, pieces));
    if (!pieces.corner.isNull()) {
        auto* box = new QWidget;
        // The picture is set as the Window brush, which Qt paints only when the background is
        // filled automatically.
        box->setAutoFillBackground(true);
        QPalette palette = box->palette();
        palette.setBrush(QPalette::Window, QBrush(pieces.corner));
        box->setPalette(palette);
        area->setCornerWidget(box);
    }
}

CWnd* SkinWndScroll(CWnd* window, HINSTANCE skin, UINT trackV, UINT up, UINT upDown, UINT down, UINT downDown,
    UINT thumb, UINT thumbDown, UINT trackH, UINT corner)
{
    QWidget* target = window ? window->widget() : nullptr;
    if (!target)
        return nullptr;
    using compat::trellis::viewPicture;
    // The values follow the field order of SkinScrollPieces; reordering the fields there would
    // swap pictures here.
    const SkinScrollPieces pieces{viewPicture(trackV, skin), viewPicture(up, skin), viewPicture(upDown, skin),
        viewPicture(down, skin), viewPicture(downDown, skin), viewPicture(thumb, skin), viewPicture(thumbDown, skin),
        viewPicture(trackH, skin), viewPicture(corner, skin)};

    auto* wrapper = new SkinScrollWnd(target->parentWidget());
    wrapper->setGeometry(target->geometry());
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Read before setParent, which hides the widget. isHidden is used because a child of a parent
    // not shown yet can be invisible without being hidden.
    const bool visible = !target->isHidden();
    target->setParent(wrapper);
    layout->addWidget(target);
    target->setVisible(visible);
    wrapper->setVisible(visible);

    // For a window that does not scroll the cast gives null and the call does nothing; the wrapper
    // is returned all the same.
    SetSkinScrollBars(qobject_cast<QAbstractScrollArea*>(target), pieces);
    return wrapper;
}
