// A tree whose items get their children only when opened. The children are
// read on a worker thread (ReadChildren) and inserted on the GUI thread in
// small batches, so the window keeps answering while a folder of thousands
// of entries fills; meanwhile a "Loading..." child shows and the busy hooks
// let a subclass animate an indicator. One load at a time; items opened
// during a load wait their turn. GUI thread, except ReadChildren.
#pragma once

#include "dossola_export.h"

#include "compat/ui/CTreeCtrl.h"

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QPainter;
class QTreeWidgetItem;

namespace dossola {

struct LazyChild
{
    std::u16string text;
    std::u16string key; // what ReadChildren gets when the child is opened
    bool folder = true;
    bool hasChildren = false; // shows a "+" before it is opened
};

// The worker's side of one load: progress reports and the stop request.
class DOSSOLA_EXPORT LazyLoadState
{
public:
    void SetLoadingState(int total, int done);
    void AddLoadingCount(int n);
    bool Stopped() const { return m_stop.load(); }

    std::atomic<int> m_total{1};
    std::atomic<int> m_done{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_reported{false}; // a report waits for the GUI thread
    std::function<void()> m_notify; // wakes the GUI thread; set before the worker starts

private:
    void reported();
};

class DOSSOLA_EXPORT CLazyTreeCtrl : public CTreeCtrl
{
public:
    CLazyTreeCtrl();
    ~CLazyTreeCtrl() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    void SetBusyInterval(unsigned milliseconds) { m_nTickInterval = milliseconds; }
    // Deletes the item's children and loads them again; TVI_ROOT reloads the
    // whole tree and keeps the horizontal scroll position.
    void RefreshItem(HTREEITEM item);
    bool IsLoading() const { return m_pLoadingItem != nullptr || m_bRootLoading; }
    std::u16string ItemKey(HTREEITEM item) const;
    // The item's children have been read (an item read empty reads again
    // when next opened).
    bool IsItemLoaded(HTREEITEM item) const;
    // Told on the GUI thread whenever a load has ended, before a load that
    // waited its turn starts; a load it starts itself goes first.
    std::function<void()> onLoadFinished;
    HTREEITEM Placeholder() const;
    // A small-icon square left of the item's text; false when not visible.
    bool GetBusyIconRect(HTREEITEM item, QRect& rect) const;
    // Where the item's text lies in the viewport.
    QRect ItemTextRect(HTREEITEM item) const;

    std::u16string m_strLoading = u"Loading...";
    int m_bShowBusy = 0;
    int m_nTotal = 1;
    int m_nDone = 0;

protected:
    virtual void OnBusyStart(HTREEITEM) { }
    virtual void OnBusyStep(bool, int, int) { }
    virtual void OnBusyStop() { }
    // Asked when an item whose children are loaded is opened again.
    virtual int NeedsReload(HTREEITEM) { return 0; }
    // Worker thread: the children of key (empty for the top level), in the
    // order to show. Nonzero: the item's "+" follows what was found; 0 with
    // nothing found: the "+" goes and a later opening reads again.
    virtual int ReadChildren(const std::u16string&, LazyLoadState&, std::vector<LazyChild>&) { return 0; }
    // GUI thread: a new child item was made (icons and the like).
    virtual void DecorateItem(QTreeWidgetItem*, const LazyChild&) { }
    // Paints the indicator over the tree; the viewport's coordinates.
    virtual void PaintBusy(QPainter&) { }
    // Repaints the indicator.
    void UpdateBusy();
    // Ends the running load (its item is left to be read again) and drops waiting ones.
    void CancelLoads();

private:
    class Overlay;
    void onExpanded(QTreeWidgetItem* item);
    void beginLoad(QTreeWidgetItem* item);
    void startWorker();
    void insertBatch();
    void finishLoad();
    void takeReport();
    void stopBusy();

    unsigned m_nTickInterval = 0;
    QTreeWidgetItem* m_pLoadingItem = nullptr; // null with m_bRootLoading: the top level
    bool m_bRootLoading = false;
    QTreeWidgetItem* m_pPlaceholder = nullptr;
    std::deque<QTreeWidgetItem*> m_queue; // opened while another item loads
    std::u16string m_loadKey;
    std::unique_ptr<LazyLoadState> m_state;
    std::thread m_worker;
    std::vector<LazyChild> m_read;
    std::size_t m_nInserted = 0;
    int m_nResult = 0;
    int m_nScrollX = -1; // kept over a reload of the top level
    std::unique_ptr<QObject> m_context; // target of the worker's queued calls
    QPointer<QTimer> m_pTick;
    QPointer<QTimer> m_pInsert;
    QPointer<QWidget> m_pOverlay;
};

} // namespace dossola
