// CxListCtrl: row icons, the icon view and the colours.
#include "compat/trellis/CxListCtrl.h"

#include "compat/trellis/CxListItemDelegate.h"
#include "compat/trellis/ListDragDrop.h"
#include "compat/trellis/ListIconSet.h"
#include "compat/trellis/SkinScrollBar.h"
#include "compat/trellis/SkinWndScroll.h"
#include "compat/trellis/ViewPictures.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/ListTypeToFind.h"
#include "compat/ui/ResourceImages.h"

#include <QListView>
#include <QPoint>
#include <QTreeWidget>
#include <QVariant>

using compat::trellis::fromColorRef;

namespace {

// Skin tiles leave magenta out, as everywhere in the suite's skins.
QImage pictureOf(UINT id, HINSTANCE module)
{
    // Id 0 means no picture, so the resource lookup is skipped and a null image returned.
    if (id == 0)
        return {};
    const QImage image = compat::trellis::viewPicture(id, module).toImage();
    return image.isNull() ? image : compat::ui::keyedImage(image, 0xFF00FF);
}

// The icon view finds typed text in the list's shown texts, as the tree does.
class IconRowsView : public QListView
{
public:
    using QListView::QListView;

    void keyboardSearch(const QString& search) override
    {
        // The icon view's parent is the tree, and the tree's window object is the list whose texts
        // are searched. If that is not a CListCtrl, Qt's own search steps in.
        if (const auto* list = dynamic_cast<const CListCtrl*>(CWnd::fromWidget(parentWidget())))
            m_find.search(*this, *list, search);
        else
            QListView::keyboardSearch(search);
    }

private:
    compat::ui::ListTypeToFind m_find;
};

} // namespace

void CxListCtrl::installViewHooks()
{
    QTreeWidget* tree = control();
    auto* rows = new CxListItemDelegate(this, tree);
    m_rowDelegate = rows;
    tree->setItemDelegate(rows);
    auto* dragDrop = new compat::trellis::ListDragDrop(this, tree);
    m_dragDrop = dragDrop;
    dragDrop->watch(tree);
    // Comes last because it also refreshes the drag helper, which must already be in place.
    updateViews();
}

BOOL CxListCtrl::SetIconList(
    UINT normal, UINT selected, int smallCx, int smallCy, int largeCx, int largeCy, int depth, HINSTANCE module)
{
    return SetIconList(
        pictureOf(normal, module), pictureOf(selected, module), smallCx, smallCy, largeCx, largeCy, depth);
}

BOOL CxListCtrl::SetIconList(
    const QImage& normal, const QImage& selected, int smallCx, int smallCy, int largeCx, int largeCy, int)
{
    // A bad size is refused before the reset, so the former icons stay.
    if (smallCx <= 0 || smallCy <= 0 || largeCx <= 0 || largeCy <= 0)
        return FALSE;
    // The colour depth is the picture's business on Qt; every row keeps its
    // own full-colour copy.
    m_icons->reset(normal, selected, QSize(smallCx, smallCy), QSize(largeCx, largeCy));
    // Grid and icon sizes in the views depend on the set's sizes, so a repaint alone would not do.
    updateViews();
    return TRUE;
}

int CxListCtrl::AddIcon(const QImage& normal, const QImage& selected)
{
    return m_icons->add(normal, selected);
}

BOOL CxListCtrl::ReplaceIcon(int index, const QImage& normal, const QImage& selected)
{
    if (!m_icons->replace(index, normal, selected))
        return FALSE;
    if (QAbstractItemView* view = itemView())
        view->viewport()->update();
    return TRUE;
}

QPixmap CxListCtrl::rowIcon(int row, bool large, bool selected) const
{
    // Asks the virtual ShownImage, not the stored index, so a derived list can draw its images
    // from elsewhere.
    const int index = ShownImage(row);
    // An image list set for this size wins for any index from 0 up, and its answer is final: the
    // icon set is not tried afterwards. A row without an image goes on to the icon set.
    if (CImageList* images = GetImageList(large ? LVSIL_NORMAL : LVSIL_SMALL); images && index >= 0)
        return images->pixmap(index);
    if (m_icons->isEmpty())
        return {};
    QPixmap icon
        = large ? m_icons->large(index < 0 ? 0 : index, selected) : m_icons->small(index < 0 ? 0 : index, selected);
    // An index past the set shows the default, as a row without an icon.
    if (icon.isNull() && index > 0)
        icon = large ? m_icons->large(0, selected) : m_icons->small(0, selected);
    return icon;
}

BOOL CxListCtrl::EndLabelEdit(int row, const std::u16string& text)
{
    return SetItemText(row, 0, text.c_str());
}

BOOL CxListCtrl::ModifyStyle(DWORD remove, DWORD add, UINT)
{
    // Bits are removed before others are added, so a bit named in both ends up set. LVS_ICON is
    // zero in Win32: going from report to tiles means removing LVS_REPORT, as adding LVS_ICON
    // changes nothing.
    m_dwStyle = (m_dwStyle & ~remove) | add;
    showViewForStyle();
    return TRUE;
}

void CxListCtrl::SetIconSpacing(int cx, int cy)
{
    // Negative values become 0. updateViews treats the spacing as unset when either side is 0, so
    // (80, 0) also gives the automatic tile size.
    m_iconSpacing = QSize(std::max(cx, 0), std::max(cy, 0));
    updateViews();
}

COLORREF CxListCtrl::SetBkColor(COLORREF color)
{
    const COLORREF old = m_crBk;
    // The colour is kept even without a widget; updateViews applies it when the hooks go in.
    m_crBk = color;
    updateViews();
    return old;
}

COLORREF CxListCtrl::SetTextBkColor(COLORREF color)
{
    const COLORREF old = m_crTextBk;
    m_crTextBk = color;
    updateViews();
    return old;
}

COLORREF CxListCtrl::SetTextColor(COLORREF color)
{
    const COLORREF old = m_crTextColor;
    m_crTextColor = color;
    updateViews();
    return old;
}

QAbstractItemView* CxListCtrl::itemView() const
{
    // The icon view is only hidden when the report returns, so its existence alone does not tell
    // which view shows. The style decides too.
    if (m_iconView && (m_dwStyle & LVS_TYPEMASK) != LVS_REPORT)
        return m_iconView;
    return control();
}

BOOL CxListCtrl::GetItemRect(int row, RECT* rect, UINT) const
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* item = tree ? tree->topLevelItem(row) : nullptr;
    if (!item || !rect)
        return FALSE;
    QAbstractItemView* view = itemView();
    // Both views share one model, so the tree's row number finds the same row in the icon view.
    QRect r = view == tree ? tree->visualItemRect(item) : view->visualRect(tree->model()->index(row, 0));
    // Moves the rectangle from the viewport to the tree's coordinates, which adds the header's
    // height in the report. A QRect's right and bottom lie inside it while a RECT's lie just
    // outside, hence the + 1: left 10 and width 20 give right() 29 and a RECT right of 30.
    r.translate(view->viewport()->mapTo(tree, QPoint()));
    *rect = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    return TRUE;
}

void CxListCtrl::showViewForStyle()
{
    QTreeWidget* tree = control();
    if (!tree)
        return;
    const DWORD type = m_dwStyle & LVS_TYPEMASK;
    // The tree's own bars would stand over the icon view that covers it:
    // they are off while another view shows, and as they were with the
    // report.
    const char* const kSavedBars = "cxSavedTreeBars";
    const QVariant saved = tree->property(kSavedBars);
    // A valid saved value means the bars are off already. Going from tiles to a list must not save
    // again, or the "always off" policies would replace the real ones.
    if (type != LVS_REPORT && !saved.isValid()) {
        // The QPoint merely carries two numbers in one property: x is the vertical policy, y the
        // horizontal.
        tree->setProperty(kSavedBars,
            QPoint(static_cast<int>(tree->verticalScrollBarPolicy()),
                static_cast<int>(tree->horizontalScrollBarPolicy())));
        tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else if (type == LVS_REPORT && saved.isValid()) {
        const QPoint policies = saved.toPoint();
        tree->setVerticalScrollBarPolicy(static_cast<Qt::ScrollBarPolicy>(policies.x()));
        tree->setHorizontalScrollBarPolicy(static_cast<Qt::ScrollBarPolicy>(policies.y()));
        // An invalid value removes the property, so the next switch away from the report saves
        // afresh.
        tree->setProperty(kSavedBars, QVariant());
    }
    if (type == LVS_REPORT) {
        if (m_iconView) {
            m_iconView->hide();
            // Otherwise focus given to the tree would still be passed to the hidden view.
            tree->setFocusProxy(nullptr);
        }
        updateViews();
        return;
    }
    // Made on first need and kept afterwards; later switches only hide, show and adjust it.
    if (!m_iconView) {
        // The icon view shares the tree's rows and selection and covers it,
        // header included; the tree stays the window the suite knows.
        auto* view = new IconRowsView(tree);
        // The model must come first: setModel gives the view a selection model of its own, which
        // the shared one then replaces. Sharing it lets the tree's selection signal serve both
        // views.
        view->setModel(tree->model());
        view->setSelectionModel(tree->selectionModel());
        view->setItemDelegate(new CxListItemDelegate(this, view));
        view->setFrameShape(QFrame::NoFrame);
        view->setMovement(QListView::Static);
        view->setResizeMode(QListView::Adjust);
        view->setMouseTracking(true);
        // Set before the view is watched, since the event filter recognises the icon view by this
        // member.
        m_iconView = view;
        if (auto* bar = dynamic_cast<SkinScrollBar*>(tree->verticalScrollBar()))
            SetSkinScrollBars(view, bar->pieces());
        watchView(view);
        if (m_dragDrop)
            m_dragDrop->watch(view);
    }
    // Copied at each switch, not just at creation, so that changes made to the tree in the
    // meantime carry over.
    m_iconView->setSelectionMode(tree->selectionMode());
    m_iconView->setEditTriggers(tree->editTriggers());
    // Tiles are all one size; list lines are as wide as their text.
    m_iconView->setUniformItemSizes(type == LVS_ICON);
    if (type == LVS_ICON) {
        m_iconView->setViewMode(QListView::IconMode);
        m_iconView->setFlow(QListView::LeftToRight);
        m_iconView->setWrapping(true);
    } else {
        m_iconView->setViewMode(QListView::ListMode);
        // LVS_LIST fills a column downwards before starting the next; LVS_SMALLICON fills rows
        // across.
        m_iconView->setFlow(type == LVS_LIST ? QListView::TopToBottom : QListView::LeftToRight);
        m_iconView->setWrapping(true);
    }
    // Fits the view at once; later resizes come through the event filter.
    m_iconView->setGeometry(tree->rect());
    m_iconView->show();
    m_iconView->raise();
    // The suite gives focus to the tree; the proxy hands it to the view the user sees.
    tree->setFocusProxy(m_iconView);
    // Must follow setViewMode, because the grid is chosen by the view's mode.
    updateViews();
}

void CxListCtrl::updateViews()
{
    QTreeWidget* tree = control();
    if (!tree)
        return;
    // A hidden view is coloured too, so it is right when shown again. The icon view may not exist
    // yet.
    for (QAbstractItemView* view :
        {static_cast<QAbstractItemView*>(tree), static_cast<QAbstractItemView*>(m_iconView.data())}) {
        if (!view)
            continue;
        QPalette palette = view->palette();
        palette.setColor(QPalette::Base, fromColorRef(m_crBk));
        palette.setColor(QPalette::Text, fromColorRef(m_crTextColor));
        view->setPalette(palette);
        view->viewport()->update();
    }
    if (m_iconView && m_iconView->viewMode() == QListView::IconMode) {
        const QSize tile = CxListItemDelegate::tileSize(*this, m_iconView->fontMetrics());
        // Without a spacing of its own, the grid leaves 16 pixels across and 8 down around each
        // tile: 100 x 80 becomes 116 x 88.
        m_iconView->setGridSize(m_iconSpacing.isEmpty() ? tile + QSize(16, 8) : m_iconSpacing);
        m_iconView->doItemsLayout();
    } else if (m_iconView) {
        // An empty size drops the grid left from the tiles, so each line takes its own size again.
        m_iconView->setGridSize(QSize());
        const QSize small = m_icons->smallSize();
        // Before SetIconList there is no small size to use, so 16 x 16 stands in.
        m_iconView->setIconSize(small.isEmpty() ? QSize(16, 16) : small);
    }
    if (m_dragDrop)
        m_dragDrop->refresh();
}
