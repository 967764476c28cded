// The tree pair: panes and splitter as created, the splitter's drag limits
// and toggling, the listeners, the tree's label edits and its drop target.
#include "host/panes/CBarTreePair.h"

#include "PaneFixture.h"
#include "compat/ui/COleDataObject.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "host/panes/BarTreeRules.h"
#include "host/panes/PaneMessages.h"
#include "host/panes/SidebarEntry.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

using verdigo::test::pumpUntil;

namespace {

// Keeps each callback as a record in arrival order, so a test can compare the whole sequence and
// catch a missing or doubled call. Handles and data pointers are stored only to be compared. The
// label is copied into a string of its own, so the record does not depend on the caller's buffer.
struct Listener : IBarTreeListener
{
    void OnItemInserted(int side, void* data) override { inserted.emplace_back(side, data); }
    void OnPaneToggled(int open, int immediate) override { toggled.emplace_back(open, immediate); }
    void OnSelChanged(int side, HTREEITEM item) override
    {
        selected.emplace_back(side, item);
        // Runs inside the callback, after the record is made, so a test can look at the tree at
        // the very moment the selection is reported.
        if (whenSelected)
            whenSelected(item);
    }
    void OnItemRClick(HTREEITEM item) override { rclicked.push_back(item); }
    void OnItemLabelEdited(HTREEITEM item, const char16_t* label) override { edited.emplace_back(item, label); }

    std::vector<std::pair<int, void*>> inserted;
    std::vector<std::pair<int, int>> toggled;
    std::vector<std::pair<int, HTREEITEM>> selected;
    std::vector<HTREEITEM> rclicked;
    std::vector<std::pair<HTREEITEM, std::u16string>> edited;
    std::function<void(HTREEITEM)> whenSelected;
};

// Member order matters here. Members are destroyed in reverse, so m_pair goes before the m_host it
// was created in, while the entries and the listener go before m_pair.
class TreePairTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panetest::loadSkin();
        m_host.resize(200, 500);
        ASSERT_TRUE(m_pair.Create(QRect(0, 0, 200, 500), &m_host));
        m_pair.AddListener(&m_listener);
        m_host.show();
    }

    // The listener is destroyed before the pair, so it is taken out while both still exist.
    void TearDown() override { m_pair.RemoveListener(&m_listener); }

    // Inserts a row whose item data is the new entry. The fixture owns the entry through a
    // unique_ptr, so its address holds when m_entries grows. hTreeItem is filled in only after
    // InsertItem returns: a callback that runs during the insertion finds the entry without its
    // handle.
    SIDEBAR_ENTRY* add(int side, CFunItemInfo* item, HTREEITEM parent = TVI_ROOT)
    {
        m_entries.push_back(std::make_unique<SIDEBAR_ENTRY>());
        SIDEBAR_ENTRY* entry = m_entries.back().get();
        entry->pItem = item;
        entry->nSide = side;
        entry->hTreeItem = m_pair.InsertItem(
            side, item->m_strName, 0, 1, parent, TVI_LAST, entry, keystone::ItemTreeAttributes(item->m_dwFlags));
        return entry;
    }

    // Plays one press, move and release on the splitter, with y in the pair's coordinates. The
    // local point stays at (5, 1) throughout; only the global point moves, so that is what carries
    // the drag.
    void dragSplitterTo(int y)
    {
        CBarSplitter& bar = m_pair.splitter();
        const QPoint start = bar.mapToGlobal(QPoint(5, 1));
        const QPoint target(start.x(), m_pair.mapToGlobal(QPoint(0, y)).y());
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 1), QPointF(start), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(&bar, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 1), QPointF(target), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&bar, &move);
        // The bar can still be moving after the move event, so the release waits for it to rest. A
        // timeout here returns from this helper only: the calling test goes on without a release
        // having been sent.
        ASSERT_TRUE(pumpUntil([&] { return !bar.animating(); }));
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 1), QPointF(target), Qt::LeftButton, {}, {});
        QApplication::sendEvent(&bar, &release);
    }

    QWidget m_host;
    CBarTreePair m_pair;
    Listener m_listener;
    panetest::FakeModule m_module;
    std::vector<std::unique_ptr<SIDEBAR_ENTRY>> m_entries;
};

} // namespace

TEST_F(TreePairTest, OpensTheHandsetPaneAndKeepsTheSplitterLimits)
{
    CBarSplitter& bar = m_pair.splitter();
    EXPECT_TRUE(bar.m_open.first);
    EXPECT_FALSE(bar.m_open.second);
    EXPECT_EQ(m_pair.GetPane(0)->height(), 500);
    // There are two panes, 0 above and 1 below; an index past them gives null.
    EXPECT_EQ(m_pair.GetPane(2), nullptr);

    m_pair.TogglePane(1, 1);
    ASSERT_TRUE(pumpUntil([&] { return !bar.animating(); }));
    EXPECT_TRUE(bar.m_open.second);
    EXPECT_EQ(bar.m_nPos, 275); // the lower pane opens to half the height minus 25
    EXPECT_EQ(m_pair.GetPane(0)->height(), 275);
    // The splitter takes the 3 pixels between the panes: 275 + 3 = 278, and 278 + 222 fills the
    // height of 500.
    EXPECT_EQ(m_pair.GetPane(1)->geometry(), QRect(0, 278, 200, 222));
    verdigo::test::grab(&m_host, "tree-pair");

    dragSplitterTo(50);
    // The upper pane keeps at least 200, so a drag to 50 stops there.
    EXPECT_EQ(bar.m_nPos, 200);
    dragSplitterTo(450);
    // The lower pane keeps at least 160: 500 - 3 for the splitter - 160 = 337, so a drag to 450
    // stops there. Neither drag closes a pane.
    EXPECT_EQ(bar.m_nPos, 337);
    EXPECT_TRUE(bar.m_open.first && bar.m_open.second);

    // Closing remembers the position; opening goes back to it.
    m_pair.TogglePane(0, 1);
    ASSERT_TRUE(pumpUntil([&] { return !bar.animating(); }));
    EXPECT_FALSE(bar.m_open.second);
    EXPECT_EQ(m_pair.GetPane(1)->height(), 0);
    m_pair.TogglePane(1, 1);
    ASSERT_TRUE(pumpUntil([&] { return !bar.animating(); }));
    EXPECT_EQ(bar.m_nPos, 337);
    // Each pair is the open flag and the immediate flag. The two drags in between add nothing:
    // only toggles are reported.
    EXPECT_EQ(m_listener.toggled, (std::vector<std::pair<int, int>>{{1, 1}, {0, 1}, {1, 1}}));

    // A resize scales the position within the limits.
    m_host.resize(200, 400);
    m_pair.resize(200, 400);
    // Plain scaling would give 337 * 400 / 500, about 269, but the lower pane's 160 still holds:
    // 400 - 3 - 160 = 237.
    EXPECT_EQ(bar.m_nPos, 237);
}

// With more PC items than half the pair shows, opening the handset pane
// leaves every PC item in view when the handset pane keeps its minimum;
// with too many for that, the handset pane keeps its minimum.
TEST_F(TreePairTest, OpeningTheHandsetPaneLeavesThePcItemsInViewWhileItHasRoom)
{
    CFunItemInfo* root = m_module.GetPCItemInfo();
    const char16_t* names[] = {u"Online Space", u"Contacts", u"Messages", u"Photos", u"Videos", u"Music", u"Files",
        u"Sync", u"Extra 1", u"Extra 2", u"Extra 3", u"Extra 4", u"Extra 5", u"Extra 6"};
    // Ten items need more than half the pair; fourteen more than it can give.
    for (int shown : {10, 14}) {
        SCOPED_TRACE(::testing::Message() << shown << " PC items");
        // The first pass finds the handset pane closed already; the second has to close the one
        // the first pass opened, so that both measure a fresh opening.
        m_pair.TogglePane(0, 1);
        ASSERT_TRUE(pumpUntil([&] { return !m_pair.splitter().animating(); }));
        // Only the rows go. The entries of the earlier pass stay in m_entries until the fixture
        // ends, so their addresses are not used again for new rows.
        m_pair.GetTree(0)->DeleteAllItems();
        m_pair.GetTree(1)->DeleteAllItems();
        for (int i = 0; i < shown; ++i)
            add(0, panetest::addItem(m_module, root, names[i]));
        for (const char16_t* name : {u"Photos", u"Videos", u"Music"})
            add(1, panetest::addItem(m_module, root, name));
        m_host.resize(200, 450);
        m_pair.resize(200, 450);
        // Reset on each pass, so that no position kept from the pass before decides where this
        // opening ends.
        m_pair.splitter().m_nPosAtPress = -1;
        m_pair.TogglePane(1, 1);
        ASSERT_TRUE(pumpUntil([&] { return !m_pair.splitter().animating(); }));
        verdigo::test::pumpUntilIdle();
        verdigo::test::grab(&m_host, shown == 10 ? "tree-pair-pc-items-in-view" : "tree-pair-many-pc-items");
        QTreeWidget* upper = m_pair.GetTree(0)->control();
        QTreeWidget* lower = m_pair.GetTree(1)->control();
        ASSERT_EQ(upper->topLevelItemCount(), shown);
        // The rectangle is in viewport coordinates and QRect's bottom() is inclusive, so a row in
        // full view ends at height() - 1 at the latest.
        const QRect last = upper->visualItemRect(upper->topLevelItem(shown - 1));
        EXPECT_GE(m_pair.GetPane(1)->height(), 160);
        if (shown == 10) {
            EXPECT_LE(last.bottom(), upper->viewport()->height() - 1) << "the last PC item is cut";
        } else {
            // Fourteen rows ask for more than the pair can give, so the split stops at the limit:
            // 450 - 3 - 160 leaves 287 for the upper pane.
            EXPECT_EQ(m_pair.GetPane(1)->height(), 160);
        }
        const QRect lowerLast = lower->visualItemRect(lower->topLevelItem(2));
        EXPECT_LE(lowerLast.bottom(), lower->viewport()->height() - 1);
    }
}

TEST_F(TreePairTest, ListenersHearEachSelectionOnceAndRegisterOnce)
{
    m_pair.AddListener(&m_listener); // already there
    CFunItemInfo* root = m_module.GetPCItemInfo();
    CFunItemInfo* a = panetest::addItem(m_module, root, u"Albums");
    SIDEBAR_ENTRY* rootEntry = add(0, root);
    SIDEBAR_ENTRY* aEntry = add(0, a, rootEntry->hTreeItem);
    // Two rows, two records: had the second AddListener counted, there would be four.
    EXPECT_EQ(m_listener.inserted.size(), 2u);
    EXPECT_EQ(m_pair.GetItemData(aEntry->hTreeItem), reinterpret_cast<DWORD_PTR>(aEntry));
    // A null handle has no data and gives -1, not 0, so callers have to test for that value.
    EXPECT_EQ(m_pair.GetItemData(nullptr), static_cast<DWORD_PTR>(-1));

    CBarTree* tree = m_pair.GetTree(0);
    tree->SelectItem(aEntry->hTreeItem);
    // SelectItem has already reported this item. The same item sent again and a null item are both
    // swallowed, which leaves one record.
    m_pair.SendMessage(WM_BARTREE_SELCHANGED, 0, reinterpret_cast<LPARAM>(aEntry->hTreeItem)); // again
    m_pair.SendMessage(WM_BARTREE_SELCHANGED, 0, 0); // null
    EXPECT_EQ(m_listener.selected, (std::vector<std::pair<int, HTREEITEM>>{{0, aEntry->hTreeItem}}));
}

// A click moves the highlight before the selection is reported: a page that
// opens a box at once (a first-use notice) shows it under its own item, not
// under the one left.
TEST_F(TreePairTest, AClickMovesTheHighlightBeforeTheSelectionIsReported)
{
    CFunItemInfo* root = m_module.GetPCItemInfo();
    SIDEBAR_ENTRY* first = add(0, root);
    SIDEBAR_ENTRY* second = add(0, panetest::addItem(m_module, root, u"Albums"));
    CBarTree* tree = m_pair.GetTree(0);
    tree->SelectItem(first->hTreeItem);
    QTreeWidget* view = tree->control();
    ASSERT_NE(view, nullptr);
    // A tree handle is the QTreeWidgetItem pointer itself, so it can be cast and compared with
    // what the widget returns.
    auto* clicked = reinterpret_cast<QTreeWidgetItem*>(second->hTreeItem);
    QList<QTreeWidgetItem*> highlighted;
    // Set after the first SelectItem, so only the click reaches it. It holds references to this
    // test's locals and must not be called once the body has ended; TearDown takes the listener
    // out before the pair is destroyed.
    m_listener.whenSelected = [&](HTREEITEM) { highlighted = view->selectedItems(); };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(clicked).center());
    ASSERT_FALSE(m_listener.selected.empty());
    EXPECT_EQ(m_listener.selected.back().second, second->hTreeItem);
    // The first check is the highlight as seen from inside the callback, the second the one left
    // after the click; a late highlight would fail only the first.
    EXPECT_EQ(highlighted, QList<QTreeWidgetItem*>{clicked});
    EXPECT_EQ(view->selectedItems(), QList<QTreeWidgetItem*>{clicked});
}

// The selected label is centred in its own rectangle, so it stays where the
// same label stands unselected instead of moving to the row's middle.
TEST_F(TreePairTest, TheSelectedLabelStaysWhereTheUnselectedOneStands)
{
    CFunItemInfo* root = m_module.GetPCItemInfo();
    CFunItemInfo* twin = panetest::addItem(m_module, root, u"Photos");
    // Wider than the tree: cut at its end, never at its start.
    CFunItemInfo* wide = panetest::addItem(m_module, root, u"[Downloads from Handset, with a longer name]");
    // Gives the selected and the unselected row the same text, so their first ink must fall in the
    // same column.
    root->m_strName = u"Photos";
    SIDEBAR_ENTRY* first = add(0, root);
    SIDEBAR_ENTRY* second = add(0, twin);
    SIDEBAR_ENTRY* third = add(0, wide);
    CBarTree* tree = m_pair.GetTree(0);
    tree->SelectItem(first->hTreeItem);
    QTreeWidget* view = tree->control();
    ASSERT_NE(view, nullptr);
    const QImage shot = view->viewport()->grab().toImage();
    // The label's ink: dark grey, unlike the selection bar's colours.
    const auto leftmostInk = [&](HTREEITEM item) {
        // Columns are scanned from the left and each from top to bottom within the row, so the
        // first hit is the label's leftmost pixel.
        const QRect row = view->visualItemRect(reinterpret_cast<QTreeWidgetItem*>(item));
        for (int x = 0; x < shot.width(); ++x)
            for (int y = row.top(); y <= row.bottom() && y < shot.height(); ++y) {
                const QColor c = shot.pixelColor(x, y);
                // Dark, with the three channels nearly equal: (64, 64, 64) counts as ink, while a
                // blue such as (0, 120, 215) fails, its red and green being 120 apart.
                if (c.red() < 0x80 && std::abs(c.red() - c.green()) < 12 && std::abs(c.green() - c.blue()) < 12)
                    return x;
            }
        return -1;
    };
    const int selected = leftmostInk(first->hTreeItem);
    const int plain = leftmostInk(second->hTreeItem);
    // Without this, two rows with no ink found would both give -1 and pass as equal.
    ASSERT_GE(plain, 0);
    EXPECT_EQ(selected, plain);
    // One pixel of slack, as this label begins with another glyph. A result of -1 fails here too,
    // since plain is at least 0.
    EXPECT_GE(leftmostInk(third->hTreeItem), plain - 1) << "the wide label lost its start";
    verdigo::test::grab(&m_host, "tree-selected-label");
}

// FinishLabelEdit is called directly with the typed text. A refused text returns false, leaves the
// row as it was and reaches no listener.
TEST_F(TreePairTest, LabelEditsAreTrimmedCheckedAndReported)
{
    CFunItemInfo* root = m_module.GetPCItemInfo();
    CFunItemInfo* a = panetest::addItem(m_module, root, u"Albums", FUNITEM_TREE_A);
    CFunItemInfo* b = panetest::addItem(m_module, root, u"Books", FUNITEM_TREE_A);
    CFunItemInfo* fixed = panetest::addItem(m_module, root, u"Fixed");
    // The forbidden characters belong to the item, so another item can allow what this one
    // refuses.
    a->m_strInvalidChars = u"/:";
    SIDEBAR_ENTRY* rootEntry = add(0, root);
    SIDEBAR_ENTRY* aEntry = add(0, a, rootEntry->hTreeItem);
    add(0, b, rootEntry->hTreeItem);
    SIDEBAR_ENTRY* fixedEntry = add(0, fixed, rootEntry->hTreeItem);
    CBarTree* tree = m_pair.GetTree(0);
    tree->Expand(rootEntry->hTreeItem, TVE_EXPAND);

    EXPECT_FALSE(tree->EditLabel(fixedEntry->hTreeItem)); // not editable
    ASSERT_TRUE(tree->EditLabel(aEntry->hTreeItem));
    auto* editor = tree->control()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), 35);

    // The text is trimmed before it is compared: "  Books " becomes "Books", which the row beside
    // it already has.
    EXPECT_FALSE(tree->FinishLabelEdit(aEntry->hTreeItem, u"  Books ")); // a sibling has it
    // Blanks alone trim to an empty name, which is refused.
    EXPECT_FALSE(tree->FinishLabelEdit(aEntry->hTreeItem, u"   "));
    {
        // Answers the box with OK in place of a user, and only within this block.
        verdigo::test::FakeMessageBox boxes({IDOK});
        EXPECT_FALSE(tree->FinishLabelEdit(aEntry->hTreeItem, u"a/b"));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Invalid name! Please rename without any of the following characters:\n/:");
    }
    EXPECT_EQ(tree->GetItemText(aEntry->hTreeItem), u"Albums");
    EXPECT_TRUE(tree->FinishLabelEdit(aEntry->hTreeItem, u"  Holidays\t"));
    EXPECT_EQ(tree->GetItemText(aEntry->hTreeItem), u"Holidays");
    // Of the four attempts only the accepted one is reported, and with the trimmed text, not the
    // typed one.
    ASSERT_EQ(m_listener.edited.size(), 1u);
    EXPECT_EQ(m_listener.edited[0], std::make_pair(aEntry->hTreeItem, std::u16string(u"Holidays")));
}

TEST_F(TreePairTest, DropTargetTakesFilesAndOnlyLiveItemsOfThisProcess)
{
    CFunItemInfo* root = m_module.GetPCItemInfo();
    CFunItemInfo* photos = panetest::addItem(m_module, root, u"Photos", keystone::kNodeAcceptsFiles | 0x08);
    CFunItemInfo* trips = panetest::addItem(m_module, root, u"Trips", keystone::kNodeDraggable);
    photos->m_strModuleText = u"*.jpg;*.png";
    SIDEBAR_ENTRY* rootEntry = add(0, root);
    SIDEBAR_ENTRY* photosEntry = add(0, photos, rootEntry->hTreeItem);
    SIDEBAR_ENTRY* tripsEntry = add(0, trips, rootEntry->hTreeItem);
    CBarTree* tree = m_pair.GetTree(0);
    // visualItemRect gives an empty rectangle for a row under a collapsed parent, so the drop
    // point below needs the root open.
    tree->Expand(rootEntry->hTreeItem, TVE_EXPAND);
    QTreeWidget* widget = tree->control();
    const QRect rect = widget->visualItemRect(reinterpret_cast<QTreeWidgetItem*>(photosEntry->hTreeItem));
    const POINT onPhotos{rect.center().x(), rect.center().y()};

    // VERDIGO_ROOT has to be set for this test, as a path cannot be built from a null pointer.
    const auto file = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "Beach.JPG";
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // drag begins. Its upper-case ending still matches *.jpg.
    std::ofstream(file) << "x";
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    COleDataObject fileData(&files, false);
    CBarTreeDropTarget& target = tree->m_dropTarget;
    target.OnDragEnter(&fileData, 0, onPhotos);
    EXPECT_EQ(target.OnDragOver(&fileData, 0, onPhotos), DROPEFFECT_COPY);
    EXPECT_TRUE(target.OnDrop(&fileData, DROPEFFECT_COPY, onPhotos));
    ASSERT_EQ(m_module.droppedFiles.size(), 1u);
    EXPECT_EQ(m_module.droppedFiles[0].first, photos);
    target.OnDragLeave();

    // An item drag carries a pointer: only a live entry from this process counts.
    const auto carry = [](const void* pointer) {
        auto* mime = new QMimeData;
        // The payload is the pointer's own bytes, as many as a quintptr has, not the entry it
        // points to.
        const auto value = reinterpret_cast<quintptr>(pointer);
        mime->setData(QStringLiteral("application/x-verdigo-cbartree"),
            QByteArray(reinterpret_cast<const char*>(&value), sizeof value));
        return std::unique_ptr<QMimeData>(mime);
    };
    // The unique_ptr keeps the data alive for both data objects built on it below, which are given
    // only a raw pointer.
    const auto live = carry(tripsEntry);
    COleDataObject local(live.get(), true);
    EXPECT_EQ(target.OnDragOver(&local, 0, onPhotos), DROPEFFECT_MOVE);
    EXPECT_TRUE(target.OnDrop(&local, DROPEFFECT_MOVE, onPhotos));
    ASSERT_EQ(m_module.droppedNodes.size(), 1u);
    // The target item comes first, the dragged one second.
    EXPECT_EQ(m_module.droppedNodes[0], std::make_pair(photos, trips));

    // The same bytes, but marked as coming from another process, where the address means nothing:
    // refused on hover and on drop alike.
    COleDataObject foreign(live.get(), false);
    EXPECT_EQ(target.OnDragOver(&foreign, 0, onPhotos), DROPEFFECT_NONE);
    EXPECT_FALSE(target.OnDrop(&foreign, DROPEFFECT_MOVE, onPhotos));
    // Names a real item and can be read, but no row carries it as its data. It is refused because
    // it is not one of the tree's entries, not because its content is bad.
    SIDEBAR_ENTRY stray{trips, nullptr, 0};
    const auto forged = carry(&stray);
    COleDataObject forgedData(forged.get(), true);
    EXPECT_EQ(target.OnDragOver(&forgedData, 0, onPhotos), DROPEFFECT_NONE);
    EXPECT_FALSE(target.OnDrop(&forgedData, DROPEFFECT_MOVE, onPhotos));
    EXPECT_EQ(m_module.droppedNodes.size(), 1u);
}
