/*
 * Fills a tree on demand: opening an item starts a thread that reads its children, and the GUI
 * thread then inserts them in batches. beginLoad puts up a placeholder, startWorker reads,
 * insertBatch adds the items and finishLoad tidies up and takes the next queued item. One load
 * runs at a time. The worker does not touch tree items; it reports through a LazyLoadState and
 * hands over its result by a queued call. That state must outlive the thread, so a load is stopped
 * by setting its flag, joining, and then freeing the state.
 */
#include "modules/Dossola/pc/CLazyTreeCtrl.h"

#include <QPainter>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

namespace dossola {

namespace {

constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kLoadedRole = Qt::UserRole + 2;
// Items inserted per turn of the event loop: small enough that a turn stays
// short, large enough that a big folder fills in few turns.
constexpr std::size_t kInsertBatch = 250;

// The special handles are not pointers and must not be cast to items. They become null, which the
// load code takes to mean the root.
QTreeWidgetItem* lazyItemOf(HTREEITEM handle)
{
    if (handle == TVI_ROOT || handle == TVI_FIRST || handle == TVI_LAST)
        return nullptr;
    return reinterpret_cast<QTreeWidgetItem*>(handle);
}

} // namespace

// Paints the busy indicator above the items, letting the mouse through.
class CLazyTreeCtrl::Overlay : public QWidget
{
public:
    Overlay(CLazyTreeCtrl& owner, QWidget* parent)
        : QWidget(parent)
        , m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_owner.PaintBusy(painter);
    }

private:
    // The owner's destructor deletes the overlay, so this reference does not outlive the control.
    CLazyTreeCtrl& m_owner;
};

void LazyLoadState::SetLoadingState(int total, int done)
{
    m_total = total;
    m_done = done;
    reported();
}

// Adds to the done count and leaves the total alone, for a reader that has already given the total
// through SetLoadingState.
void LazyLoadState::AddLoadingCount(int n)
{
    m_done += n;
    reported();
}

void LazyLoadState::reported()
{
    // One wake-up per batch of reports: the GUI thread takes them all at once.
    if (!m_reported.exchange(true) && m_notify)
        m_notify();
}

CLazyTreeCtrl::CLazyTreeCtrl()
    : m_context(std::make_unique<QObject>())
{ }

// The worker is joined first, as it uses this object. Dropping the context then disconnects the
// signals and discards calls still queued. The overlay may already have gone with the tree's
// viewport, in which case the pointer is null and the delete does nothing.
CLazyTreeCtrl::~CLazyTreeCtrl()
{
    CancelLoads();
    m_context.reset();
    delete m_pOverlay.data();
}

BOOL CLazyTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CTreeCtrl::Create(style, rect, parent, id))
        return FALSE;
    QTreeWidget* tree = control();
    tree->setHeaderHidden(true);
    tree->setUniformRowHeights(true);
    // White ground, dark grey text, the suite's warm highlight behind the selection.
    QPalette colours = tree->palette();
    colours.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xFF));
    colours.setColor(QPalette::Text, QColor(0x30, 0x30, 0x30));
    colours.setColor(QPalette::Highlight, QColor(0x92, 0xCE, 0xFD));
    colours.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
    tree->setPalette(colours);
    QObject::connect(
        tree, &QTreeWidget::itemExpanded, m_context.get(), [this](QTreeWidgetItem* item) { onExpanded(item); });
    m_pTick = new QTimer(tree);
    QObject::connect(m_pTick, &QTimer::timeout, m_context.get(), [this] {
        // True marks a turn of the animation, false a change in the counts. The tick also picks up
        // a waiting report.
        OnBusyStep(true, m_nTotal, m_nDone);
        takeReport();
    });
    m_pInsert = new QTimer(tree);
    // A zero interval fires once per turn of the event loop, so input and painting get their
    // chance between batches.
    m_pInsert->setInterval(0);
    QObject::connect(m_pInsert, &QTimer::timeout, m_context.get(), [this] { insertBatch(); });
    m_pOverlay = new Overlay(*this, tree->viewport());
    m_pOverlay->hide();
    return TRUE;
}

std::u16string CLazyTreeCtrl::ItemKey(HTREEITEM item) const
{
    QTreeWidgetItem* node = lazyItemOf(item);
    return node ? compat::ui::fromQString(node->data(0, kKeyRole).toString()) : std::u16string();
}

bool CLazyTreeCtrl::IsItemLoaded(HTREEITEM item) const
{
    QTreeWidgetItem* node = lazyItemOf(item);
    return node && node->data(0, kLoadedRole).toBool();
}

HTREEITEM CLazyTreeCtrl::Placeholder() const
{
    return reinterpret_cast<HTREEITEM>(m_pPlaceholder);
}

// Cuts the visible row down to the text's width plus 6 pixels. The result is empty for an item
// that is not laid out, and GetBusyIconRect then reports false.
QRect CLazyTreeCtrl::ItemTextRect(HTREEITEM item) const
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* node = lazyItemOf(item);
    if (!tree || !node)
        return {};
    const QRect row = tree->visualItemRect(node);
    if (row.isEmpty())
        return {};
    const int width = tree->fontMetrics().horizontalAdvance(node->text(0)) + 6;
    return QRect(row.left(), row.top(), width, row.height());
}

bool CLazyTreeCtrl::GetBusyIconRect(HTREEITEM item, QRect& rect) const
{
    const QRect text = ItemTextRect(item);
    if (text.isEmpty())
        return false;
    constexpr int kSmallIcon = 16;
    // Sits 3 pixels left of the text and is centred on the row: for text at left 40, top 20 and
    // height 20 the icon starts at 21, 22.
    rect = QRect(text.left() - kSmallIcon - 3, text.top() + (text.height() - kSmallIcon) / 2, kSmallIcon, kSmallIcon);
    return true;
}

void CLazyTreeCtrl::UpdateBusy()
{
    QTreeWidget* tree = control();
    if (!tree || !m_pOverlay)
        return;
    m_pOverlay->setGeometry(tree->viewport()->rect());
    m_pOverlay->raise();
    m_pOverlay->show();
    m_pOverlay->update();
}

void CLazyTreeCtrl::onExpanded(QTreeWidgetItem* item)
{
    if (item == m_pPlaceholder)
        return;
    // Children already read are kept unless NeedsReload asks otherwise. An item marked as loaded
    // but without children is read again.
    if (item->data(0, kLoadedRole).toBool() && item->childCount() > 0
        && !NeedsReload(reinterpret_cast<HTREEITEM>(item)))
        return;
    // While another load runs the item waits in the queue, once at most, and not at all if it is
    // the one being loaded.
    if (IsLoading()) {
        if (item != m_pLoadingItem && std::find(m_queue.begin(), m_queue.end(), item) == m_queue.end())
            m_queue.push_back(item);
        return;
    }
    beginLoad(item);
}

// A null item loads the top level. No other load may be running: the callers check IsLoading,
// cancel first, or come from the end of a load.
void CLazyTreeCtrl::beginLoad(QTreeWidgetItem* item)
{
    QTreeWidget* tree = control();
    m_bRootLoading = item == nullptr;
    m_pLoadingItem = item;
    // The key is copied out here on the GUI thread, so the worker has no need of the item.
    m_loadKey = item ? compat::ui::fromQString(item->data(0, kKeyRole).toString()) : std::u16string();
    if (item)
        qDeleteAll(item->takeChildren());
    else
        tree->clear();
    m_pPlaceholder = new QTreeWidgetItem(QStringList(compat::ui::toQString(m_strLoading)));
    // Enabled but without the selectable flag, so the user cannot choose the placeholder.
    m_pPlaceholder->setFlags(Qt::ItemIsEnabled);
    if (item)
        item->addChild(m_pPlaceholder);
    else
        tree->addTopLevelItem(m_pPlaceholder);
    if (m_bShowBusy)
        tree->scrollToItem(m_pPlaceholder);
    // A total of 1 with 0 done stands until the first report or the finished read brings real
    // counts.
    m_nTotal = 1;
    m_nDone = 0;
    m_read.clear();
    m_nInserted = 0;
    OnBusyStart(reinterpret_cast<HTREEITEM>(m_pPlaceholder));
    if (m_nTickInterval > 0) {
        m_pTick->start(int(m_nTickInterval));
        OnBusyStep(true, m_nTotal, m_nDone); // the first tick comes at once
    }
    // Comes last, so the counts and the read list are reset before a report can arrive.
    startWorker();
}

void CLazyTreeCtrl::startWorker()
{
    m_state = std::make_unique<LazyLoadState>();
    LazyLoadState* state = m_state.get();
    QPointer<QObject> context = m_context.get();
    // Called on whichever thread reports, so it just queues takeReport to the GUI thread. The
    // pointer comparison there drops a wake-up whose state has been freed.
    state->m_notify = [this, state, context] {
        QMetaObject::invokeMethod(
            context.data(),
            [this, state] {
                if (state == m_state.get())
                    takeReport();
            },
            Qt::QueuedConnection);
    };
    m_worker = std::thread([this, state, context, key = m_loadKey] {
        auto children = std::make_shared<std::vector<LazyChild>>();
        const int result = ReadChildren(key, *state, *children);
        // A stopped load hands nothing over; stopBusy is then waiting in join for this thread to
        // end.
        if (state->Stopped())
            return;
        // The queued call is dropped when the tree has gone in the meantime.
        QMetaObject::invokeMethod(
            context.data(),
            [this, state, result, children] {
                // After a cancel m_state has been reset, so the late result is discarded.
                if (state != m_state.get())
                    return;
                // Joining here has two uses: takeReport sees that reading is over and leaves the
                // insertion counts alone, and m_worker can take a new thread later, which would
                // end the program if the old one were still joinable.
                if (m_worker.joinable())
                    m_worker.join();
                m_read = std::move(*children);
                m_nResult = result;
                // From here the bar shows the insertion against a known total.
                m_nTotal = int(m_read.size());
                m_nDone = 0;
                m_pInsert->start();
            },
            Qt::QueuedConnection);
    });
}

void CLazyTreeCtrl::takeReport()
{
    // The flag is cleared before the counts are read, so a report that comes in between raises it
    // again and wakes the GUI thread once more.
    if (!m_state || !m_worker.joinable() || !m_state->m_reported.exchange(false))
        return;
    m_nTotal = m_state->m_total;
    m_nDone = m_state->m_done;
    OnBusyStep(false, m_nTotal, m_nDone);
}

// With 600 children the turns insert 250, 250 and 100, and the last one calls finishLoad. An empty
// result inserts nothing and finishes in its first turn.
void CLazyTreeCtrl::insertBatch()
{
    QTreeWidgetItem* parent = m_pLoadingItem;
    QTreeWidget* tree = control();
    const std::size_t end = std::min(m_read.size(), m_nInserted + kInsertBatch);
    QList<QTreeWidgetItem*> batch;
    batch.reserve(int(end - m_nInserted));
    for (std::size_t i = m_nInserted; i < end; ++i) {
        const LazyChild& child = m_read[i];
        auto* item = new QTreeWidgetItem(QStringList(compat::ui::toQString(child.text)));
        item->setData(0, kKeyRole, compat::ui::toQString(child.key));
        item->setChildIndicatorPolicy(
            child.hasChildren ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicator);
        DecorateItem(item, child);
        batch.append(item);
    }
    if (parent)
        parent->addChildren(batch);
    else
        tree->addTopLevelItems(batch);
    m_nDone += int(end - m_nInserted);
    m_nInserted = end;
    OnBusyStep(false, m_nTotal, m_nDone);
    if (m_nInserted >= m_read.size())
        finishLoad();
}

// The order matters: the stop flag lets the reader give up early, the join waits for it, and the
// state is freed after that because the worker holds a plain pointer to it. A ReadChildren that
// does not look at the flag keeps the GUI thread waiting here.
void CLazyTreeCtrl::stopBusy()
{
    if (m_pTick)
        m_pTick->stop();
    if (m_pInsert)
        m_pInsert->stop();
    if (m_state)
        m_state->m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
    m_state.reset();
    OnBusyStop();
    if (m_pOverlay)
        m_pOverlay->hide();
}

void CLazyTreeCtrl::finishLoad()
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* item = m_pLoadingItem;
    // Removed before the children are counted, otherwise an empty folder would seem to have one.
    delete m_pPlaceholder;
    m_pPlaceholder = nullptr;
    stopBusy();
    m_read.clear();
    if (item) {
        const bool any = item->childCount() > 0;
        // A non-zero result counts as loaded even without children. A zero result with no children
        // goes to the other branch.
        if (m_nResult != 0 || any) {
            item->setData(0, kLoadedRole, true);
            item->setChildIndicatorPolicy(any ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicator);
        } else {
            // Empty now, maybe not later: no "+", and the next opening reads again.
            item->setData(0, kLoadedRole, false);
            item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
            item->setExpanded(false);
        }
    } else if (m_nScrollX >= 0) {
        // Set for a root reload by RefreshItem, which saved the horizontal position. It is put
        // back once the items exist, and -1 then marks that nothing is saved.
        if (tree->topLevelItemCount())
            tree->scrollToItem(tree->topLevelItem(0));
        tree->horizontalScrollBar()->setValue(m_nScrollX);
        m_nScrollX = -1;
    }
    m_pLoadingItem = nullptr;
    m_bRootLoading = false;
    // The loading state is already cleared, so the callback may start a load of its own. If it
    // does, the queue waits for the end of that load.
    if (onLoadFinished) {
        onLoadFinished();
        if (IsLoading())
            return;
    }
    while (!m_queue.empty()) {
        QTreeWidgetItem* next = m_queue.front();
        m_queue.pop_front();
        // Items closed while they waited are dropped without a read. The first one still open is
        // started, and its finishLoad carries on with the rest.
        if (next->isExpanded()) {
            beginLoad(next);
            return;
        }
    }
}

// The queue is emptied even when nothing is running. An item caught halfway loses the children
// inserted so far and gets its "+" back, so the next opening reads it from the start.
void CLazyTreeCtrl::CancelLoads()
{
    m_queue.clear();
    if (!IsLoading())
        return;
    stopBusy();
    m_read.clear();
    delete m_pPlaceholder;
    m_pPlaceholder = nullptr;
    if (m_pLoadingItem) {
        qDeleteAll(m_pLoadingItem->takeChildren());
        m_pLoadingItem->setData(0, kLoadedRole, false);
        m_pLoadingItem->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    m_pLoadingItem = nullptr;
    m_bRootLoading = false;
}

// A null handle means the root, as TVI_ROOT does. Does nothing before the tree exists.
void CLazyTreeCtrl::RefreshItem(HTREEITEM handle)
{
    QTreeWidget* tree = control();
    if (!tree)
        return;
    // A reload may delete the item a running load fills; that load goes first.
    CancelLoads();
    if (handle == TVI_ROOT || !handle) {
        // Saved before beginLoad clears the tree; finishLoad restores it.
        m_nScrollX = tree->horizontalScrollBar()->value();
        beginLoad(nullptr);
        return;
    }
    QTreeWidgetItem* item = lazyItemOf(handle);
    // Items without a "+" are left alone. One whose load was cancelled just above has its "+"
    // again and so passes.
    if (!item || item->childIndicatorPolicy() != QTreeWidgetItem::ShowIndicator)
        return;
    beginLoad(item);
}

} // namespace dossola
