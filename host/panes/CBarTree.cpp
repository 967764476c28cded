/*
 * Builds the sidebar tree on a QTreeWidget and reports selection changes, right clicks and
 * accepted label edits to m_pOwner as messages. An HTREEITEM is the QTreeWidgetItem pointer cast,
 * its item data is a SIDEBAR_ENTRY pointer, and its attribute bits live in m_mapItemFlags. Mouse
 * events reach the tree through Filter, which starts drags and passes clicks on. BarTreeDelegate
 * draws the rows and drives label edits by calling BeginLabelEdit and FinishLabelEdit. Create has
 * to succeed before the events and the drop target are connected.
 */
#include "host/panes/CBarTree.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/ui/COleDataObject.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/ResourceImages.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/CFunItemInfo.h"
#include "host/panes/BarTreeDelegate.h"
#include "host/panes/BarTreeRules.h"
#include "host/panes/PaneMessages.h"
#include "host/panes/SidebarEntry.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidget>

#include <algorithm>

namespace {

QTreeWidgetItem* itemOf(HTREEITEM handle)
{
    return reinterpret_cast<QTreeWidgetItem*>(handle);
}

HTREEITEM handleOf(QTreeWidgetItem* item)
{
    return reinterpret_cast<HTREEITEM>(item);
}

QPixmap chainBitmap(UINT id, bool magentaKey)
{
    if (const compat::ImageEntry* image = compat::ResourceChain::process().findImage(id))
        return compat::ui::loadResourcePixmap(*image, magentaKey);
    return {};
}

std::vector<CBarTree*>& trees()
{
    // Built on first use, so it is ready even for a tree constructed during static initialisation.
    static std::vector<CBarTree*> all;
    return all;
}

} // namespace

// Watches the viewport's mouse events ahead of the tree. It returns false to let the tree handle
// them as well, and swallows only the move that started a drag. An m_pressAt with x below 0 means
// that no press is waiting to become a drag.
class CBarTree::Filter : public QObject
{
public:
    explicit Filter(CBarTree* tree)
        : m_tree(tree)
    { }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        QTreeWidget* tree = m_tree->control();
        if (!tree)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                m_tree->m_pressAt = mouse->position().toPoint();
            return false;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!(mouse->buttons() & Qt::LeftButton) || m_tree->m_pressAt.x() < 0)
                return false;
            const QPoint at = mouse->position().toPoint();
            if ((at - m_tree->m_pressAt).manhattanLength() < QApplication::startDragDistance())
                return false;
            // The item under the press is dragged, not the one the pointer has reached by now.
            QTreeWidgetItem* item = tree->itemAt(m_tree->m_pressAt);
            // Cleared before BeginDrag, which blocks until the drag ends: a further move during
            // that time must not start a second one.
            m_tree->m_pressAt = QPoint(-1, -1);
            return item && m_tree->BeginDrag(handleOf(item));
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            m_tree->m_pressAt = QPoint(-1, -1);
            if (mouse->button() == Qt::LeftButton) {
                const QPoint at = mouse->position().toPoint();
                if (QTreeWidgetItem* item = tree->itemAt(at))
                    m_tree->onClick(item, at);
            } else if (mouse->button() == Qt::RightButton) {
                m_tree->onRightClick(mouse->position().toPoint());
            }
            return false;
        }
        default:
            return false;
        }
    }

private:
    CBarTree* m_tree;
};

CBarTree::CBarTree()
{
    m_cfFormat = RegisterClipboardFormat(u"CBarTree");
    trees().push_back(this);
}

CBarTree::~CBarTree()
{
    // The drop target and the filter both refer to this tree, so they are detached first, before
    // its members go.
    m_dropTarget.Revoke();
    if (m_filter && control())
        control()->viewport()->removeEventFilter(m_filter.get());
    auto& all = trees();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

const std::vector<CBarTree*>& CBarTree::liveTrees()
{
    return trees();
}

BOOL CBarTree::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    m_pOwner = parent;
    m_bmpSelect = chainBitmap(kSelectBitmap, false);
    m_bmpExpanded = chainBitmap(kExpandedBitmap, true);
    m_bmpCollapsed = chainBitmap(kCollapsedBitmap, true);
    // All three pictures are required. They are checked before the control is made, so a failure
    // here leaves no control behind.
    if (m_bmpSelect.isNull() || m_bmpExpanded.isNull() || m_bmpCollapsed.isNull())
        return FALSE;
    if (!CTreeCtrl::Create(style, rect, parent, id))
        return FALSE;
    hookEvents();
    m_dropTarget.Register(this);
    return TRUE;
}

void CBarTree::hookEvents()
{
    QTreeWidget* tree = control();
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    // The delegate subtracts this indentation from a cell's left edge to place the expand glyph.
    tree->setIndentation(16);
    tree->setFrameShape(QFrame::NoFrame);
    // Qt opens no editor by itself; EditLabel does so after checking the item's attribute bits.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setItemDelegate(new keystone::BarTreeDelegate(this, tree));
    // The whole control is the trees' grey, below the last item too. The
    // palette, not a style sheet: a sheet would polish every row through
    // Qt's style-sheet style.
    QPalette palette = tree->palette();
    palette.setColor(QPalette::Base, QColor(0xF0, 0xF0, 0xF0));
    palette.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    tree->setPalette(palette);
    tree->viewport()->setAutoFillBackground(true);
    m_filter = std::make_unique<Filter>(this);
    tree->viewport()->installEventFilter(m_filter.get());
    // The tree control has moved the selection to now by this time.
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [this](QTreeWidgetItem* now) {
        // The message carries the new current item, or null when there is none.
        if (m_pOwner)
            m_pOwner->SendMessage(WM_BARTREE_SELCHANGED, 0, reinterpret_cast<LPARAM>(now));
    });
}

HTREEITEM CBarTree::InsertItem(
    const char16_t* text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after, DWORD flags)
{
    HTREEITEM item = CTreeCtrl::InsertItem(text, parent, after);
    if (!item)
        return nullptr;
    QTreeWidgetItem* node = itemOf(item);
    node->setData(0, keystone::BarTreeDelegate::kImageRole, image);
    node->setData(0, keystone::BarTreeDelegate::kSelectedImageRole, selectedImage);
    // Qt edits only items with its own editable flag, so the attribute bit is mirrored there. The
    // map keeps the full set for GetItemFlags.
    if (flags & keystone::kLabelEditable)
        node->setFlags(node->flags() | Qt::ItemIsEditable);
    m_mapItemFlags[item] = flags;
    return item;
}

DWORD CBarTree::GetItemFlags(HTREEITEM item) const
{
    const auto it = m_mapItemFlags.find(item);
    // An unknown item has no bits, so its label cannot be edited.
    return it == m_mapItemFlags.end() ? 0 : it->second;
}

CImageList* CBarTree::SetImageList(CImageList* images)
{
    CImageList* previous = m_pImages;
    // Only the pointer is stored and nothing here frees the list, so it must stay alive as long as
    // rows are drawn from it.
    m_pImages = images;
    if (control())
        control()->viewport()->update();
    return previous;
}

void CBarTree::SetRedraw(bool on)
{
    if (QTreeWidget* tree = control())
        tree->setUpdatesEnabled(on);
}

SIDEBAR_ENTRY* CBarTree::EntryOf(HTREEITEM item) const
{
    // The item data is cast without a check: an item must carry a SIDEBAR_ENTRY pointer or 0.
    return item ? reinterpret_cast<SIDEBAR_ENTRY*>(GetItemData(item)) : nullptr;
}

HTREEITEM CBarTree::HitTest(POINT point) const
{
    QTreeWidget* tree = control();
    return tree ? handleOf(tree->itemAt(QPoint(point.x, point.y))) : nullptr;
}

BOOL CBarTree::EditLabel(HTREEITEM item)
{
    QTreeWidget* tree = control();
    if (!tree || !item || !(GetItemFlags(item) & keystone::kLabelEditable))
        return FALSE;
    // This makes the delegate create its editor, which calls BeginLabelEdit on the way. m_bEditing
    // therefore tells whether an editor opened.
    tree->editItem(itemOf(item), 0);
    return m_bEditing;
}

void CBarTree::BeginLabelEdit(HTREEITEM item)
{
    m_bEditing = TRUE;
    // Kept for FinishLabelEdit, which needs the former text to recognise an unchanged label.
    m_strOldLabel = GetItemText(item);
}

BOOL CBarTree::IsDuplicateSiblingLabel(HTREEITEM item, const char16_t* text) const
{
    HTREEITEM parent = item ? GetParentItem(item) : nullptr;
    // An item without a parent is never reported as a duplicate, so labels at the top level may
    // repeat.
    if (!parent || !text)
        return FALSE;
    for (HTREEITEM child = GetChildItem(parent); child; child = GetNextSiblingItem(child)) {
        if (child != item && GetItemText(child) == text)
            return TRUE;
    }
    return FALSE;
}

bool CBarTree::FinishLabelEdit(HTREEITEM item, const std::u16string& typed)
{
    // Cleared before the checks, so that every exit below, and the message box, finds the tree out
    // of its editing state.
    m_bEditing = FALSE;
    const SIDEBAR_ENTRY* entry = EntryOf(item);
    const std::u16string invalid
        = entry && entry->pItem ? std::u16string(static_cast<const char16_t*>(entry->pItem->m_strInvalidChars)) : u"";
    const auto check = keystone::CheckLabel(m_strOldLabel, typed, invalid, GetItemFlags(item),
        [this, item](const std::u16string& text) { return IsDuplicateSiblingLabel(item, text.c_str()) != FALSE; });
    if (check.verdict == keystone::LabelVerdict::InvalidChars) {
        std::u16string message = compat::ui::loadString(kInvalidNameText);
        // The forbidden characters are put in as plain text. A translation without "%1" is shown
        // as it stands.
        const std::size_t at = message.find(u"%1");
        if (at != std::u16string::npos)
            message.replace(at, 2, invalid);
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // A refused label, such as an empty, unchanged or duplicate one, is dropped without a message
    // and the old text stays.
    if (check.verdict != keystone::LabelVerdict::Accept)
        return false;
    SetItemText(item, check.text.c_str());
    // The text pointer refers to the local check and is valid only during this call: an owner that
    // needs the label later must copy it.
    if (m_pOwner)
        m_pOwner->SendMessage(
            WM_BARTREE_LABELEDITED, reinterpret_cast<WPARAM>(item), reinterpret_cast<LPARAM>(check.text.c_str()));
    return true;
}

// Runs on release of the left button. The position is in viewport coordinates, so the folding
// strip is x up to 10 at every nesting depth.
void CBarTree::onClick(QTreeWidgetItem* item, const QPoint& at)
{
    // A click at the row's left edge folds the item.
    if (at.x() <= 10 && item->childCount() > 0)
        item->setExpanded(!item->isExpanded());
}

void CBarTree::onRightClick(const QPoint& at)
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* item = tree ? tree->itemAt(at) : nullptr;
    if (!item)
        return;
    // Selecting first means that the owner hears of a changed selection before the right click
    // arrives.
    tree->setCurrentItem(item);
    if (m_pOwner)
        m_pOwner->SendMessage(WM_BARTREE_RCLICK, reinterpret_cast<WPARAM>(handleOf(item)), 0);
}

bool CBarTree::BeginDrag(HTREEITEM item)
{
    SIDEBAR_ENTRY* entry = EntryOf(item);
    QTreeWidget* tree = control();
    if (!tree || !entry || !entry->pItem || !(entry->pItem->m_dwFlags & keystone::kNodeDraggable))
        return false;
    auto* mime = new QMimeData;
    // The drag data holds the entry's address, not its content, so it has meaning only inside this
    // process and while the entry lives.
    const auto pointer = reinterpret_cast<quintptr>(entry);
    mime->setData(QStringLiteral("application/x-verdigo-cbartree"),
        QByteArray(reinterpret_cast<const char*>(&pointer), sizeof pointer));
    auto* drag = new QDrag(tree);
    drag->setMimeData(mime);
    // Returns once the drag is over. The result is not looked at: true means that a drag took
    // place, even if nothing accepted the drop.
    drag->exec(Qt::MoveAction);
    return true;
}
