/*
 * Drives the window layer's controls through their real Qt widgets and checks what the parent
 * window hears. Many of the tests create a control under a recording parent, act as a user or as
 * program code would, and compare the recorded messages, the control's own answers and the state
 * of the widget. Others register small resource sets in the process-wide chain and read menus or
 * pictures back by id, or send made-up drag events to a view. The registered sets stay in the
 * chain after their test, so the tests take care not to use an id twice.
 */
#include "compat/mfc/ResourceChain.h"
#include "compat/ui/CButton.h"
#include "compat/ui/CComboBox.h"
#include "compat/ui/CDateTimeCtrl.h"
#include "compat/ui/CEdit.h"
#include "compat/ui/CIPAddressCtrl.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/CListBox.h"
#include "compat/ui/CListCtrl.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/COleDataObject.h"
#include "compat/ui/COleDropTarget.h"
#include "compat/ui/CProgressCtrl.h"
#include "compat/ui/CScrollBar.h"
#include "compat/ui/CSliderCtrl.h"
#include "compat/ui/CSpinButtonCtrl.h"
#include "compat/ui/CStatic.h"
#include "compat/ui/CTreeCtrl.h"
#include "compat/ui/CView.h"
#include "compat/ui/ControlClasses.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One message as the parent heard it, cut down to what the tests compare. For commands and
// notifications id is the sender's; for scroll messages id is 0 and code is the scroll code. The
// defaulted comparison lets whole vectors be compared, which checks order and number as well.
struct Notice
{
    UINT message;
    UINT id;
    UINT code;
    bool operator==(const Notice&) const = default;
};

// A parent that records every notification its controls send.
class Parent : public CWndT<QWidget>
{
public:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (LOWORD(wParam) < 1000) { // controls; menu commands have none
            EXPECT_NE(lParam, 0) << "the control's handle travels in lParam";
        }
        got.push_back({WM_COMMAND, LOWORD(wParam), HIWORD(wParam)});
        // As in MFC, TRUE says that the command has been handled.
        return TRUE;
    }
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT*) override
    {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        got.push_back({WM_NOTIFY, static_cast<UINT>(header->idFrom), header->code});
        // A Notice has no room for the row and its state, so these go into a second list beside
        // it.
        if (header->code == LVN_ITEMCHANGED) {
            auto* record = reinterpret_cast<NMLISTVIEW*>(lParam);
            rows.push_back({record->iItem, record->uNewState});
        }
        if (header->code == TVN_SELCHANGED) {
            const auto* record = reinterpret_cast<NMTREEVIEW*>(lParam);
            // The lParam of the new item is the data given with SetItemData, which shows that the
            // record was filled from the right item.
            treeData.push_back(record->itemNew.lParam);
            const auto* item = reinterpret_cast<const QTreeWidgetItem*>(record->itemNew.hItem);
            // Asked while the notification is being handled. Looked at afterwards, the item would
            // be selected in any case and a notice sent too early would pass. A null item counts
            // as not selected.
            treeSelectedAtNotice.push_back(item && item->isSelected());
        }
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Scroll messages come neither as a command nor as a notification, so they are caught
        // here, then handed on to the base class so that recording does not swallow them.
        if (message == WM_HSCROLL || message == WM_VSCROLL)
            got.push_back({message, 0, LOWORD(wParam)});
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // Keeps arrival order. Tests clear it after their set-up, so that what they compare comes from
    // the action under test.
    std::vector<Notice> got;
    std::vector<std::pair<int, UINT>> rows;
    std::vector<LPARAM> treeData;
    std::vector<bool> treeSelectedAtNotice;
};

// The value of WS_VISIBLE: the controls are created shown.
constexpr DWORD kVisible = 0x10000000;
const RECT kRect{0, 0, 120, 60};

// A window is moved to a size its layout would not allow, as a Windows
// window is (the calendar sync shrinks its dialog to a point before its last
// message box); Qt alone keeps it at the layout's minimum.
TEST(Controls, MoveWindowMakesAWindowSmallerThanItsLayoutWants)
{
    CWndT<QWidget> window;
    auto* layout = new QVBoxLayout(&window);
    auto* big = new QWidget;
    big->setMinimumSize(300, 200);
    layout->addWidget(big);
    window.show();
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    // Shows that the layout has passed the child's minimum width of 300 on to the window; without
    // that the 1 x 1 result below would prove nothing.
    ASSERT_GE(window.width(), 300);
    window.MoveWindow(50, 60, 1, 1);
    // Pending layout work runs before the size is read, as it could push the window back to its
    // minimum.
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    EXPECT_EQ(window.size(), QSize(1, 1));
}

// Compares the complete record of each action, so an extra notice fails just as a missing one
// does. The cases share their controls and run in order: the quiet case leaves the list on row 1,
// so that going to row 0 in the next case is a change.
TEST(Controls, UserActionsNotifyTheParent)
{
    Parent parent;
    CButton button;
    ASSERT_TRUE(button.Create(u"Go", kVisible, kRect, &parent, 10));
    CEdit edit;
    ASSERT_TRUE(edit.Create(u"", kVisible, kRect, &parent, 11));
    CComboBox combo;
    ASSERT_TRUE(combo.Create(kVisible, kRect, &parent, 12));
    CListBox list;
    ASSERT_TRUE(list.Create(kVisible, kRect, &parent, 13));
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(kVisible, kRect, &parent, 14));
    for (const char16_t* text : {u"a", u"b"}) {
        combo.AddString(text);
        list.AddString(text);
    }
    struct Case
    {
        const char* name;
        std::function<void()> act;
        std::vector<Notice> expected;
    };
    // Qt emits activated for a user's choice and not when code sets the index, so emitting it by
    // hand stands for picking a combo row. The actions capture the controls by reference and run
    // later, in the loop.
    const Case cases[] = {
        {"click", [&] { verdigo::test::click(button.widget()); }, {{WM_COMMAND, 10, BN_CLICKED}}},
        {"typing", [&] { edit.control()->insert(QStringLiteral("x")); }, {{WM_COMMAND, 11, EN_CHANGE}}},
        {"a chosen combo item", [&] { Q_EMIT combo.control()->activated(1); },
            {{WM_COMMAND, 12, CBN_SELCHANGE}, {WM_COMMAND, 12, CBN_SELENDOK}}},
        {"SetCurSel is quiet",
            [&] {
                // Moving the selection from code sends no notification in Win32, hence the empty
                // list expected for this case.
                combo.SetCurSel(0);
                list.SetCurSel(1);
            },
            {}},
        {"a clicked list row", [&] { list.control()->setCurrentRow(0); }, {{WM_COMMAND, 13, LBN_SELCHANGE}}},
        {"slider step", [&] { slider.control()->triggerAction(QAbstractSlider::SliderSingleStepAdd); },
            {{WM_HSCROLL, 0, SB_LINEDOWN}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parent.got.clear();
        c.act();
        EXPECT_EQ(parent.got, c.expected);
    }
    EXPECT_EQ(list.GetCurSel(), 0);
    // The search starts before the first row at -1, and "B" finds "b" in row 1: exact means the
    // whole text, not its case.
    EXPECT_EQ(combo.FindStringExact(-1, u"B"), 1);
    // The id leads back to the very C++ object that created the control, not to a temporary
    // wrapper.
    EXPECT_EQ(parent.GetDlgItem(12), &combo);
}

// Left to itself a QLabel guesses from the tags that a text is markup, and a file name such as
// this one would lose them on screen. Both the text given at creation and one set later have to
// stay plain.
TEST(Controls, StaticsShowMarkupAsPlainText)
{
    Parent parent;
    CStatic label;
    const std::u16string name = u"<b>x</b>.txt";
    ASSERT_TRUE(label.Create(name.c_str(), kVisible, kRect, &parent, 10));
    ASSERT_NE(label.control(), nullptr);
    EXPECT_EQ(label.control()->textFormat(), Qt::PlainText);
    label.SetWindowText(u"<i>a</i> & <br>b");
    EXPECT_EQ(label.control()->textFormat(), Qt::PlainText);
    EXPECT_EQ(label.control()->text(), QStringLiteral("<i>a</i> & <br>b"));
}

TEST(Controls, ListRowsAndTreeItems)
{
    Parent parent;
    CListCtrl list;
    ASSERT_TRUE(list.Create(kVisible, kRect, &parent, 20));
    list.InsertColumn(0, u"Name");
    list.InsertColumn(1, u"Phone");
    // The columns inserted are all there is: no numbered column of the list's own.
    ASSERT_EQ(list.control()->columnCount(), 2);
    EXPECT_EQ(list.control()->headerItem()->text(0), QStringLiteral("Name"));
    EXPECT_EQ(list.control()->headerItem()->text(1), QStringLiteral("Phone"));
    for (int i = 0; i < 3; ++i) {
        const std::u16string name = u"row" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        // The rows are added at the end, so the row asked for and the row returned are the same
        // number.
        EXPECT_EQ(list.InsertItem(i, name.c_str()), i);
        list.SetItemText(i, 1, u"555");
        list.SetItemData(i, 100 + i);
    }
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(1, 1), u"555");
    parent.got.clear();
    // The first pair of flags is the new state, the second says which bits to touch. Both bits
    // change in one call, and the parent has to hear one change that carries both, not two.
    list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(parent.rows, (std::vector<std::pair<int, UINT>>{{2, LVIS_SELECTED | LVIS_FOCUSED}}));
    // Starting at -1 makes row 0 the first candidate.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    // Combined flags must hold for the same row; row 2 has both.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED | LVNI_FOCUSED), 2);
    EXPECT_EQ(list.GetSelectedCount(), 1u);
    EXPECT_EQ(list.GetItemData(2), 102u);
    EXPECT_TRUE(list.DeleteItem(0));
    // Two rows are left at this point, so row 7 lies past the end and is refused.
    EXPECT_FALSE(list.DeleteItem(7));

    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(kVisible, kRect, &parent, 21));
    HTREEITEM root = tree.InsertItem(u"PC");
    HTREEITEM music = tree.InsertItem(u"Music", root);
    // TVI_FIRST puts the item ahead of Music, which was inserted earlier, so the children of root
    // are First and then Music.
    HTREEITEM first = tree.InsertItem(u"First", root, TVI_FIRST);
    tree.SetItemData(music, 77);
    EXPECT_EQ(tree.GetChildItem(root), first);
    EXPECT_EQ(tree.GetNextSiblingItem(first), music);
    EXPECT_EQ(tree.GetParentItem(music), root);
    EXPECT_EQ(tree.GetCount(), 3u);
    parent.treeData.clear();
    // Selecting a tree item from code does notify the parent, unlike SetCurSel on a combo box or a
    // list box.
    EXPECT_TRUE(tree.SelectItem(music));
    EXPECT_EQ(parent.treeData, (std::vector<LPARAM>{77}));
    EXPECT_EQ(tree.GetSelectedItem(), music);
    // A click: the item is selected by the time the parent hears of it, so a
    // box the parent opens at once shows under the new highlight.
    tree.Expand(root, TVE_EXPAND);
    parent.widget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.widget()));
    parent.treeSelectedAtNotice.clear();
    // A row has a place on screen once its parent item is expanded and the window is shown;
    // visualItemRect would otherwise give no point to click.
    auto* firstRow = reinterpret_cast<QTreeWidgetItem*>(first);
    QTest::mouseClick(
        tree.control()->viewport(), Qt::LeftButton, {}, tree.control()->visualItemRect(firstRow).center());
    EXPECT_EQ(parent.treeSelectedAtNotice, std::vector<bool>{true});
    EXPECT_EQ(tree.GetSelectedItem(), first);
    // Points at a window and not at a tree item. The tree has to recognise that from the pointer
    // alone, since reading through it as an item would be undefined.
    HTREEITEM foreign = reinterpret_cast<HTREEITEM>(&parent);
    EXPECT_FALSE(tree.SetItemText(foreign, u"x")) << "a handle that is not ours is refused";
    // An item whose children are not known yet shows its expander; told
    // otherwise, only while it has children.
    QTreeWidgetItem* firstItem = reinterpret_cast<QTreeWidgetItem*>(first);
    EXPECT_EQ(firstItem->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    EXPECT_TRUE(tree.SetItemHasChildren(first, TRUE));
    EXPECT_EQ(firstItem->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // The mark changes just the expander; this answer still comes from the real children.
    EXPECT_FALSE(tree.ItemHasChildren(first)) << "no children yet";
    EXPECT_TRUE(tree.SetItemHasChildren(first, FALSE));
    EXPECT_EQ(firstItem->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    EXPECT_FALSE(tree.SetItemHasChildren(foreign, TRUE));
    // Takes both children along, so three items become none. The handles root, music and first all
    // dangle from here on.
    EXPECT_TRUE(tree.DeleteItem(root));
    EXPECT_EQ(tree.GetCount(), 0u);
}

// A list's rows keep their texts their own way: each step on a row reads
// back, signals and sorts as on a plain Qt item.
TEST(Controls, ListRowsAnswerAsPlainItemsDo)
{
    // The plain QTreeWidget is the yardstick. A step is run on both trees, then their change
    // signals and their cell contents are compared before the next step, which builds on what the
    // earlier ones left.
    Parent parent;
    CListCtrl list;
    ASSERT_TRUE(list.Create(kVisible, kRect, &parent, 20));
    for (int column = 0; column < 3; ++column)
        list.InsertColumn(column, u"c");
    QTreeWidget plain;
    plain.setColumnCount(3);
    for (int i = 0; i < 3; ++i) {
        list.InsertItem(i, u"");
        plain.addTopLevelItem(new QTreeWidgetItem);
    }
    // Index 0 is the list under test and index 1 the plain tree, here and in changes.
    QTreeWidget* const trees[] = {list.control(), &plain};
    // The cells each list says changed: what the view repaints.
    std::vector<std::pair<QModelIndex, QModelIndex>> changes[2];
    for (int t = 0; t < 2; ++t)
        QObject::connect(trees[t]->model(), &QAbstractItemModel::dataChanged,
            [&changes, t](const QModelIndex& from, const QModelIndex& to) { changes[t].emplace_back(from, to); });

    // Repeated steps must stay silent. Others write past the three columns, clear a value, or
    // change its type, the places where a row with its own storage could differ from Qt's.
    const std::function<void(QTreeWidget*)> steps[] = {
        [](QTreeWidget* tree) { tree->topLevelItem(0)->setText(2, QStringLiteral("c")); },
        [](QTreeWidget* tree) { tree->topLevelItem(0)->setText(0, QStringLiteral("a")); },
        [](QTreeWidget* tree) { tree->topLevelItem(0)->setText(0, QStringLiteral("a")); }, // unchanged
        [](QTreeWidget* tree) { tree->model()->setData(tree->model()->index(0, 1), QStringLiteral("edited")); },
        [](QTreeWidget* tree) { tree->topLevelItem(0)->setData(2, Qt::DisplayRole, 42); },
        [](QTreeWidget* tree) { tree->topLevelItem(0)->setData(0, Qt::UserRole, 7); },
        [](QTreeWidget* tree) { tree->topLevelItem(0)->setData(0, Qt::UserRole, 7); }, // unchanged
        [](QTreeWidget* tree) { tree->topLevelItem(0)->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(8)); },
        [](QTreeWidget* tree) { tree->topLevelItem(1)->setData(1, Qt::UserRole + 1, true); },
        [](QTreeWidget* tree) { tree->topLevelItem(1)->setData(1, Qt::DecorationRole, QColor(Qt::red)); },
        [](QTreeWidget* tree) { tree->topLevelItem(1)->setData(1, Qt::UserRole + 1, QVariant()); },
        [](QTreeWidget* tree) { tree->topLevelItem(2)->setCheckState(0, Qt::Checked); },
        [](QTreeWidget* tree) { tree->topLevelItem(0)->setText(4, QStringLiteral("past the columns")); },
        [](QTreeWidget* tree) { tree->topLevelItem(0)->setText(2, QString()); },
        [](QTreeWidget* tree) {
            // Column 1 now reads "edited", "b", "a" from the top. Sorting gives "a", "b",
            // "edited", so the old row 0 becomes row 2, and the next step clones that very row to
            // row 3.
            tree->topLevelItem(1)->setText(1, QStringLiteral("b"));
            tree->topLevelItem(2)->setText(1, QStringLiteral("a"));
            tree->sortItems(1, Qt::AscendingOrder);
        },
        [](QTreeWidget* tree) { tree->addTopLevelItem(tree->topLevelItem(2)->clone()); },
    };
    for (std::size_t step = 0; step < std::size(steps); ++step) {
        SCOPED_TRACE(step);
        for (QTreeWidget* tree : trees)
            steps[step](tree);
        // Just the fact of a signal has to agree here; how many there are and how far they reach
        // may differ.
        EXPECT_EQ(changes[0].empty(), changes[1].empty()) << "a change signals, an unchanged text does not";
        for (const auto& change : changes[1]) {
            const QModelIndex& from = change.first;
            const QModelIndex& to = change.second;
            // A plain change counts as covered when a single range of the list encloses it. If the
            // plain tree reports cell 0,1 and the list reports row 0 from column 0 to 2, that
            // passes; a range that is too narrow does not.
            const bool covered = std::any_of(changes[0].begin(), changes[0].end(), [&](const auto& ours) {
                return ours.first.row() <= from.row() && to.row() <= ours.second.row()
                    && ours.first.column() <= from.column() && to.column() <= ours.second.column();
            });
            EXPECT_TRUE(covered) << "cells " << from.row() << "," << from.column() << " to " << to.row() << ","
                                 << to.column() << " are repainted";
        }
        // Emptied before the next step, because a plain QModelIndex may no longer be valid once
        // rows are sorted or added.
        changes[0].clear();
        changes[1].clear();
        // Stops the test here if the counts differ, as the loop below reads both trees by the same
        // row number.
        ASSERT_EQ(trees[0]->topLevelItemCount(), trees[1]->topLevelItemCount());
        for (int row = 0; row < trees[0]->topLevelItemCount(); ++row) {
            EXPECT_EQ(trees[0]->topLevelItem(row)->flags(), trees[1]->topLevelItem(row)->flags()) << "row " << row;
            EXPECT_EQ(trees[0]->topLevelItem(row)->childIndicatorPolicy(),
                trees[1]->topLevelItem(row)->childIndicatorPolicy());
            // Goes to column 5 although the list has three: column 4 was written on purpose, and
            // column 5 has to read as empty in both trees.
            for (int column = 0; column < 6; ++column)
                for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::UserRole), Qt::UserRole + 1,
                         int(Qt::DecorationRole), int(Qt::CheckStateRole)})
                    EXPECT_EQ(trees[0]->topLevelItem(row)->data(column, role),
                        trees[1]->topLevelItem(row)->data(column, role))
                        << "row " << row << ", column " << column << ", role " << role;
        }
    }
    // Sorted last by its edited text, then cloned: both keep what was set
    // past the list's columns.
    EXPECT_EQ(list.GetItemText(2, 4), u"past the columns");
    EXPECT_EQ(list.GetItemText(3, 4), u"past the columns");
    // A row's item data and marks are held by the row, not in Qt's lists of
    // roles a column, which cost about 170 bytes for a row's first role.
    const int row = list.InsertItem(4, u"");
    ASSERT_TRUE(list.SetItemData(row, 0x1234));
    list.control()->topLevelItem(row)->setData(0, Qt::UserRole + 5, true);
    // An item's columnCount tells how many columns of values Qt itself has stored for it. Zero
    // shows that neither value went there, though both can be read back.
    EXPECT_EQ(list.control()->topLevelItem(row)->columnCount(), 0);
    EXPECT_EQ(list.GetItemData(row), DWORD_PTR(0x1234));
    // A clone belongs to no tree, so the test has to own it.
    const std::unique_ptr<QTreeWidgetItem> copy(list.control()->topLevelItem(row)->clone());
    EXPECT_EQ(copy->data(0, Qt::UserRole + 5), QVariant(true));
}

// A list whose rows draw their texts from elsewhere asks for those rows to
// be painted again; the rest of the list is left alone.
TEST(Controls, RedrawItemsPaintsJustThoseRowsAgain)
{
    Parent parent;
    // Gives the five rows room to show: a row out of view is not painted, and a check that it was
    // left alone would say nothing.
    parent.widget()->resize(240, 200);
    CListCtrl list;
    ASSERT_TRUE(list.Create(kVisible, RECT{0, 0, 240, 200}, &parent, 21));
    list.InsertColumn(0, u"Name");
    list.InsertColumn(1, u"Size");
    for (int i = 0; i < 5; ++i)
        list.InsertItem(i, u"row");
    parent.widget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.widget()));
    QTreeWidget* tree = list.control();

    verdigo::test::PaintRecorder recorder(tree->viewport());
    QApplication::processEvents();
    // Throws away what showing the window painted, so that the region collected from here on comes
    // from RedrawItems.
    recorder.painted = QRegion();

    EXPECT_TRUE(list.RedrawItems(2, 3));
    // Lets the paint events run, without which the recorder would still be empty.
    QApplication::processEvents();
    const auto center = [&](int row) { return tree->visualItemRect(tree->topLevelItem(row)).center(); };
    EXPECT_TRUE(recorder.painted.contains(center(2)));
    EXPECT_TRUE(recorder.painted.contains(center(3)));
    EXPECT_FALSE(recorder.painted.contains(center(0)));
    EXPECT_FALSE(recorder.painted.contains(center(4)));

    // A start below 0, an end before the start, and an end past the last row: five rows end at row
    // 4, so 5 is one too many.
    for (const auto& [first, last] : {std::pair{-1, 0}, std::pair{3, 2}, std::pair{0, 5}})
        EXPECT_FALSE(list.RedrawItems(first, last)) << first << " to " << last;
}

// The selected count is what selectedItems() lists: shown rows whose cells
// can be selected, each row once however the selection was made.
TEST(Controls, ListSelectedCountIsTheRowsThatSelectedItemsLists)
{
    // The expected number of each case is written by hand and the count is also held against Qt's
    // selectedItems(), so it cannot agree with one and miss the other.
    Parent parent;
    CListCtrl list;
    ASSERT_TRUE(list.Create(kVisible, kRect, &parent, 22));
    list.InsertColumn(0, u"Name");
    list.InsertColumn(1, u"Phone");
    list.InsertColumn(2, u"Mail");
    for (int i = 0; i < 8; ++i)
        list.InsertItem(i, u"row");
    QTreeWidget* tree = list.control();
    QItemSelectionModel* selection = tree->selectionModel();
    const auto cell = [&](int row, int column) { return tree->model()->index(row, column); };
    // Whole rows as one range, from column 0 to the last column.
    const auto rows
        = [&](int top, int bottom) { return QItemSelection(cell(top, 0), cell(bottom, tree->columnCount() - 1)); };
    struct Case
    {
        const char* what;
        std::function<void()> make;
        UINT count;
    };
    const std::vector<Case> cases{
        {"nothing", [] {}, 0},
        {"one row", [&] { list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED); }, 1},
        {"a run of rows", [&] { selection->select(rows(2, 5), QItemSelectionModel::Select); }, 4},
        {"rows apart",
            [&] {
                for (int row : {0, 3, 7})
                    selection->select(rows(row, row), QItemSelectionModel::Select);
            },
            3},
        {"overlapping runs",
            [&] {
                // Rows 1 to 4 and 3 to 6 are four rows each and share rows 3 and 4, so the count
                // is 6 and not 8.
                selection->select(rows(1, 4), QItemSelectionModel::Select);
                selection->select(rows(3, 6), QItemSelectionModel::Select);
            },
            6},
        {"a row and one of its own cells again",
            [&] {
                selection->select(rows(2, 2), QItemSelectionModel::Select);
                selection->select(cell(2, 1), QItemSelectionModel::Select);
            },
            1},
        {"one cell of a row", [&] { selection->select(cell(4, 2), QItemSelectionModel::Select); }, 1},
        {"a hidden row among selected ones",
            [&] {
                // Row 1 is hidden after it was selected, so the count has to leave it out by
                // itself: four rows selected, less one, is 3.
                selection->select(rows(0, 3), QItemSelectionModel::Select);
                tree->setRowHidden(1, QModelIndex(), true);
            },
            3},
        {"a row that cannot be selected any more",
            [&] {
                selection->select(rows(0, 2), QItemSelectionModel::Select);
                // The new flags lack ItemIsSelectable, so row 2 drops out of the count although it
                // was selected before.
                tree->topLevelItem(2)->setFlags(Qt::ItemIsEnabled);
            },
            2},
        {"a disabled row",
            [&] {
                selection->select(rows(5, 6), QItemSelectionModel::Select);
                tree->topLevelItem(6)->setDisabled(true);
            },
            1},
        {"the first column hidden",
            [&] {
                selection->select(rows(1, 2), QItemSelectionModel::Select);
                // Hides a cell of the selected rows, not the rows themselves; a count that looked
                // at column 0 alone would go wrong here.
                tree->setColumnHidden(0, true);
            },
            2},
        {"all", [&] { tree->selectAll(); }, 8},
        {"a part taken off",
            [&] {
                tree->selectAll();
                // Taking rows 2 and 3 out of the middle leaves rows 0 to 1 and 4 to 7, which is 2
                // + 4 = 6.
                selection->select(rows(2, 3), QItemSelectionModel::Deselect);
            },
            6},
    };
    for (const Case& c : cases) {
        // The cases hide rows, hide a column and drop item flags, so these are put back before the
        // next one. Setting ItemIsEnabled also undoes setDisabled.
        selection->clearSelection();
        for (int row = 0; row < tree->topLevelItemCount(); ++row) {
            tree->setRowHidden(row, QModelIndex(), false);
            tree->topLevelItem(row)->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        }
        tree->setColumnHidden(0, false);
        c.make();
        EXPECT_EQ(list.GetSelectedCount(), static_cast<UINT>(tree->selectedItems().size())) << c.what;
        EXPECT_EQ(list.GetSelectedCount(), c.count) << c.what;
    }
}

// A parent that answers the label-edit notifications of its list and tree.
class LabelParent : public CWndT<QWidget>
{
public:
    // The control reads its answer from result, which starts at 0 so that codes without a case of
    // their own answer 0. Non-zero refuses the start of an edit, but accepts the text at its end.
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override
    {
        const auto* header = reinterpret_cast<NMHDR*>(lParam);
        *result = 0;
        switch (header->code) {
        case TVN_BEGINLABELEDIT:
        case LVN_BEGINLABELEDIT:
            *result = refuseBegin;
            break;
        case TVN_ENDLABELEDIT: {
            const auto* record = reinterpret_cast<NMTVDISPINFO*>(lParam);
            // A null text is a cancelled edit and is stored as nullopt, apart from an empty
            // string. The text is copied because the pointer belongs to the sender.
            ended.push_back(record->item.pszText ? std::optional<std::u16string>(record->item.pszText) : std::nullopt);
            // For a tree this is the item's own data; the list case below stores the row number
            // instead, so the test expects 77 or 0.
            data.push_back(record->item.lParam);
            *result = keep;
            break;
        }
        case LVN_ENDLABELEDIT: {
            const auto* record = reinterpret_cast<NMLVDISPINFO*>(lParam);
            ended.push_back(record->item.pszText ? std::optional<std::u16string>(record->item.pszText) : std::nullopt);
            data.push_back(record->item.iItem);
            *result = keep;
            break;
        }
        case TVN_KEYDOWN:
        case LVN_KEYDOWN:
            // One cast serves both codes, since NMTVKEYDOWN is another name for the same record.
            keys.push_back({header->code, reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey});
            break;
        }
        return TRUE;
    }
    // Set by the test before it starts an edit; the handler just returns them.
    LRESULT refuseBegin = 0;
    LRESULT keep = 1;
    // Grows in step with data, by one entry for an edit that ended.
    std::vector<std::optional<std::u16string>> ended;
    std::vector<LPARAM> data;
    std::vector<std::pair<UINT, WORD>> keys;
};

// The cases run in order on the same two items. The "Songs" accepted by the first is what the
// refused and the cancelled edit have to leave behind, and "b.txt" plays that part for the list.
TEST(Controls, LabelEditsTellTheParentTheNewTextAndKeepItOnlyWhenTheParentAgrees)
{
    LabelParent parent;
    parent.resize(300, 200);
    parent.show();
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(kVisible, kRect, &parent, 21));
    HTREEITEM folder = tree.InsertItem(u"Music");
    tree.SetItemData(folder, 77);
    CListCtrl list;
    ASSERT_TRUE(list.Create(kVisible, RECT{0, 70, 200, 160}, &parent, 22));
    list.InsertColumn(0, u"Name", 0, 100);
    list.InsertItem(0, u"a.txt");

    const struct
    {
        const char* what;
        bool inList;
        const char* typed;
        int key;
        LRESULT keep;
        std::optional<std::u16string> told;
        std::u16string after;
    } cases[] = {
        {"tree: accepted", false, "Songs", Qt::Key_Return, 1, u"Songs", u"Songs"},
        {"tree: refused by the parent", false, "Bad", Qt::Key_Return, 0, u"Bad", u"Songs"},
        {"tree: cancelled", false, "Lost", Qt::Key_Escape, 1, std::nullopt, u"Songs"},
        {"list: accepted", true, "b.txt", Qt::Key_Return, 1, u"b.txt", u"b.txt"},
        {"list: cancelled", true, "c.txt", Qt::Key_Escape, 1, std::nullopt, u"b.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        parent.ended.clear();
        parent.data.clear();
        parent.keep = c.keep;
        QTreeWidget* view = c.inList ? list.control() : tree.control();
        ASSERT_TRUE(c.inList ? list.EditLabel(0) : tree.EditLabel(folder));
        // The editor sits in the view as the widget of cell 0,0, which is the folder in the tree
        // and the sole row in the list. Null means that no edit was opened.
        auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->model()->index(0, 0)));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(
            editor->text(), QString::fromStdU16String(c.inList ? list.GetItemText(0, 0) : tree.GetItemText(folder)))
            << "the edit starts with the item's text";
        editor->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(editor, static_cast<Qt::Key>(c.key));
        // Gives queued work of the closing editor a chance to run before the parent's record is
        // read.
        verdigo::test::pumpUntilIdle();
        ASSERT_EQ(parent.ended.size(), 1u);
        EXPECT_EQ(parent.ended[0], c.told);
        EXPECT_EQ(parent.data[0], c.inList ? 0 : 77);
        EXPECT_EQ(c.inList ? list.GetItemText(0, 0) : tree.GetItemText(folder), c.after);
    }

    // Moving the current item ends the edit with what was typed.
    HTREEITEM other = tree.InsertItem(u"Other");
    parent.ended.clear();
    ASSERT_TRUE(tree.EditLabel(folder));
    auto* editor = qobject_cast<QLineEdit*>(tree.control()->indexWidget(tree.control()->model()->index(0, 0)));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Moved"));
    // No key ends this edit; moving the selection does. keep is still 1 from the last case, so the
    // typed text is taken over.
    tree.SelectItem(other);
    verdigo::test::pumpUntilIdle();
    ASSERT_EQ(parent.ended.size(), 1u);
    EXPECT_EQ(parent.ended[0], std::optional<std::u16string>(u"Moved"));
    EXPECT_EQ(tree.GetItemText(folder), u"Moved");
    EXPECT_TRUE(tree.EditLabel(other)) << "the ended edit leaves room for the next";
    // Closes the edit opened one line above, so that it cannot mix with the next part.
    QTest::keyClick(tree.control()->focusWidget(), Qt::Key_Escape);
    verdigo::test::pumpUntilIdle();

    // An item taken away while it is edited ends the edit as cancelled.
    HTREEITEM doomed = tree.InsertItem(u"Doomed");
    tree.SetItemData(doomed, 99);
    parent.ended.clear();
    parent.data.clear();
    ASSERT_TRUE(tree.EditLabel(doomed));
    // The handle is dead after this call and must not be used again.
    tree.DeleteItem(doomed);
    verdigo::test::pumpUntilIdle();
    ASSERT_EQ(parent.ended.size(), 1u);
    EXPECT_EQ(parent.ended[0], std::nullopt);
    // The item is gone by now, so its data must have been taken before it was destroyed.
    EXPECT_EQ(parent.data[0], 99);
    list.EditLabel(0);
    list.DeleteAllItems();
    verdigo::test::pumpUntilIdle();
    // ended was not cleared in between: one entry is from the deleted tree item, the second from
    // the list.
    EXPECT_EQ(parent.ended.size(), 2u) << "a list emptied under its edit ends it too";
    list.InsertItem(0, u"again");
    EXPECT_TRUE(list.EditLabel(0)) << "and leaves room for the next";
    QTest::keyClick(list.control()->focusWidget(), Qt::Key_Escape);
    verdigo::test::pumpUntilIdle();

    parent.refuseBegin = 1;
    EXPECT_FALSE(tree.EditLabel(folder)) << "the parent may refuse the edit";
    EXPECT_FALSE(tree.EditLabel(reinterpret_cast<HTREEITEM>(&parent))) << "not an item of this tree";
    EXPECT_FALSE(list.EditLabel(5));

    QTest::keyClick(tree.control(), Qt::Key_Delete);
    QTest::keyClick(list.control(), Qt::Key_F2);
    QTest::keyClick(list.control(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(tree.control(), Qt::Key_F5);
    QTest::keyClick(list.control(), Qt::Key_Home);
    // Five keys are pressed and four are reported, as Home brings no notice, and Ctrl+A arrives as
    // a plain 'A'. keys was not cleared since the start, so this also shows that the Return and
    // Escape typed into the editors did not reach the parent.
    EXPECT_EQ(parent.keys,
        (std::vector<std::pair<UINT, WORD>>{
            {TVN_KEYDOWN, VK_DELETE}, {LVN_KEYDOWN, VK_F2}, {LVN_KEYDOWN, 'A'}, {TVN_KEYDOWN, VK_F5}}));
}

TEST(Controls, AddressFieldsMayBeBlank)
{
    Parent parent;
    CIPAddressCtrl address;
    ASSERT_TRUE(address.Create(kVisible, kRect, &parent, 30));
    EXPECT_TRUE(address.IsBlank());
    // The first field is the top byte: 0xC0 is 192, 0xA8 is 168, then 0 and 1, which makes
    // 192.168.0.1.
    address.SetAddress(0xC0A80001);
    DWORD value = 0;
    // Returns how many fields are filled; the address itself comes back through value.
    EXPECT_EQ(address.GetAddress(value), 4);
    EXPECT_EQ(value, 0xC0A80001u);
    struct Case
    {
        const char* typed;
        int filled;
        DWORD value;
    };
    // "10.0.0." fills three fields, and the blank fourth counts as 0 in the value: 0x0A000000. The
    // returned count is what tells a blank field from a typed 0.
    const Case cases[] = {{"10.0.0.", 3, 0x0A000000}, {"", 0, 0}, {"255.255.255.255", 4, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        address.ClearAddress();
        address.control()->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(address.GetAddress(value), c.filled);
        EXPECT_EQ(value, c.value);
    }
}

// The address shows as the digits of its fields and their dots, never with
// blanks inside a field; typing keeps each field to three digits up to 255.
TEST(Controls, AddressFieldShowsItsDigitsWithoutBlanks)
{
    Parent parent;
    CIPAddressCtrl address;
    ASSERT_TRUE(address.Create(kVisible, kRect, &parent, 30));
    struct Shown
    {
        DWORD value;
        const char* text;
    };
    // The last case matters most: address 0 is four filled fields and has to show four zeros, not
    // an empty box.
    for (const Shown& c : {Shown{0x7F000001, "127.0.0.1"}, Shown{0xC0A8010A, "192.168.1.10"}, Shown{0, "0.0.0.0"}}) {
        SCOPED_TRACE(c.text);
        address.SetAddress(c.value);
        EXPECT_EQ(address.control()->text(), QString::fromLatin1(c.text));
        // With an input mask displayText would hold fill characters that text leaves out, so both
        // are compared.
        EXPECT_EQ(address.control()->displayText(), QString::fromLatin1(c.text));
    }
    struct Typed
    {
        const char* keys;
        const char* text;
        int filled;
    };
    // In "19216801" the field adds the dots itself: 192, 168, then 01. For "256" the 6 is refused
    // and 25 stays. In "1.2.3.4.5" the fourth dot is dropped, so the 5 joins the 4 to make 45. The
    // letter and the blank of "1a2 .3" are skipped.
    const Typed typed[] = {
        {"127.0.0.1", "127.0.0.1", 4},
        {"19216801", "192.168.01", 3}, // a third digit moves on to the next field
        {"10.0.0.", "10.0.0.", 3},
        {"256", "25", 1}, // no field above 255
        {"1.2.3.4.5", "1.2.3.45", 4}, // no fifth field
        {"1a2 .3", "12.3", 2},
    };
    for (const Typed& c : typed) {
        SCOPED_TRACE(c.keys);
        address.ClearAddress();
        address.control()->setFocus();
        QTest::keyClicks(address.control(), QString::fromLatin1(c.keys));
        EXPECT_EQ(address.control()->text(), QString::fromLatin1(c.text));
        DWORD value = 0;
        EXPECT_EQ(address.GetAddress(value), c.filled);
    }
}

TEST(Controls, ProgressStaysInItsRange)
{
    Parent parent;
    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(kVisible, kRect, &parent, 40));
    progress.SetRange32(0, 50);
    EXPECT_EQ(progress.SetPos(20), 0);
    // SetPos returns the position before the call, here 20, while 80 is cut to the upper end, 50.
    EXPECT_EQ(progress.SetPos(80), 20);
    EXPECT_EQ(progress.GetPos(), 50);
    // 50 - 60 would be -10 and is cut to 0; the value returned is again the old position.
    EXPECT_EQ(progress.OffsetPos(-60), 50);
    EXPECT_EQ(progress.GetPos(), 0);
}

TEST(Controls, TrackPopupMenuPostsTheChosenCommand)
{
    Parent owner;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 4200, u"New");
    menu.AppendMenu(MF_STRING | MF_GRAYED, 4203, u"Edit");
    EXPECT_EQ(menu.GetMenuState(4203, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    // The menu call below does not return until the popup is closed, so the code that picks an
    // entry has to be in place before it.
    const auto modal = verdigo::test::whenModalShows([&](QWidget* shown) {
        auto* popup = qobject_cast<QMenu*>(shown);
        // A failed ASSERT leaves just this lambda, not the test.
        ASSERT_NE(popup, nullptr);
        verdigo::test::grab(popup, "popup");
        popup->setActiveAction(menu.findAction(4200));
        verdigo::test::pressKey(popup, Qt::Key_Return);
    });
    EXPECT_TRUE(menu.TrackPopupMenu(TPM_RIGHTBUTTON, 10, 10, &owner));
    EXPECT_TRUE(owner.got.empty()) << "posted, not sent";
    // The command reaches the owner once the queue is worked off.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !owner.got.empty(); }));
    // A menu command has 0 in the high word, hence the code 0.
    EXPECT_EQ(owner.got.front(), (Notice{WM_COMMAND, 4200, 0}));
}

TEST(Controls, MenusLoadByIdFromTheResourceChain)
{
    // A static, so the set is added once in a process even when the test is repeated; a second run
    // would otherwise add menu 30010 again.
    static const bool registered = [] {
        auto set = std::make_unique<compat::ResourceSet>("VerdigoUiMenus");
        compat::MenuTemplate menu;
        menu.id = 30010;
        compat::MenuItem popup{compat::MenuItem::Kind::Popup, 0, u"Edit", {}, {}};
        popup.children = {{compat::MenuItem::Kind::Command, 4200, u"New", {}, {}},
            {compat::MenuItem::Kind::Separator, 0, u"", {}, {}},
            {compat::MenuItem::Kind::Command, 4203, u"Edit", {"GRAYED"}, {}}};
        menu.items = {popup};
        set->addMenu(std::move(menu));
        // The chain takes the set over, and null would mean that it was not added.
        return compat::ResourceChain::process().add(std::move(set), compat::ResourceRole::Extension) != nullptr;
    }();
    ASSERT_TRUE(registered);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(30010));
    EXPECT_FALSE(CMenu().LoadMenu(30011)) << "no such menu";
    // A plain pointer that the test does not delete.
    CMenu* sub = menu.GetSubMenu(0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetMenuItemCount(), 3);
    EXPECT_EQ(sub->GetMenuItemID(0), 4200u);
    // Position 1 is the separator, which has no command and answers 0.
    EXPECT_EQ(sub->GetMenuItemID(1), 0u);
    // The template's flag is the word "GRAYED"; loading has to turn it into the menu bit.
    EXPECT_EQ(sub->GetMenuState(4203, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(sub->menu()->title(), QStringLiteral("Edit"));
}

// Accepts a drag that carries files and refuses others, and records what it was offered and how
// often it was dropped on or left.
class DropView : public CView
{
public:
    DROPEFFECT OnDragEnter(COleDataObject* data, DWORD, POINT) override
    {
        files = data->files();
        ownFormat = data->IsDataAvailable(RegisterClipboardFormat(u"VX Contact List")) != FALSE;
        return data->IsDataAvailable(CF_HDROP) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    BOOL OnDrop(COleDataObject*, DROPEFFECT, POINT) override
    {
        ++drops;
        return TRUE;
    }
    void OnDragLeave() override { ++leaves; }
    std::vector<std::u16string> files;
    // Starts as true, so that finding it false later proves that OnDragEnter ran and looked.
    bool ownFormat = true;
    int drops = 0;
    int leaves = 0;
};

TEST(Controls, DropsOfFilesAndOfTheSuitesOwnFormats)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("photo.jpg"));
    QMimeData mime;
    // One local file and one web address: just the first may be listed as a file. The file is not
    // created, so files() has to work from the address alone.
    mime.setUrls({QUrl::fromLocalFile(file), QUrl(QStringLiteral("https://example.org/x.jpg"))});
    const CLIPFORMAT contacts = RegisterClipboardFormat(u"VX Contact List");
    // Registering a name again gives the same number, so separate parts of a program can agree on
    // a format by its name.
    EXPECT_EQ(RegisterClipboardFormat(u"VX Contact List"), contacts);
    // The MIME type follows from the format's name in lower case with hyphens for blanks, behind
    // the suite's prefix.
    mime.setData(QStringLiteral("application/x-verdigo-vx-contact-list"), QByteArray("rows"));

    // The second argument says whether the drag began in this process. The data is the same in
    // both objects, so the differing answers come from that flag.
    COleDataObject local(&mime, true);
    EXPECT_TRUE(local.IsDataAvailable(contacts));
    EXPECT_EQ(local.data(contacts), QByteArray("rows"));
    COleDataObject foreign(&mime, false);
    EXPECT_FALSE(foreign.IsDataAvailable(contacts)) << "our formats only from this process";
    EXPECT_TRUE(foreign.data(contacts).isEmpty());
    EXPECT_EQ(foreign.files(), (std::vector<std::u16string>{compat::ui::fromQString(file)})) << "local files only";

    DropView view;
    COleDropTarget target;
    ASSERT_TRUE(target.Register(&view));
    // Sent straight to the view, without a real drag behind it.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(view.files.size(), 1u);
    EXPECT_FALSE(view.ownFormat) << "a synthetic drag has no source in this process";
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(view.drops, 1);

    // As OLE runs it: a drag the view refuses still enters (so its moves
    // are asked), and its drop is a leave, never a drop.
    QMimeData text;
    text.setText(QStringLiteral("words"));
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &refused);
    EXPECT_TRUE(refused.isAccepted());
    QDropEvent refusedDrop(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &refusedDrop);
    EXPECT_FALSE(refusedDrop.isAccepted());
    // Still the one drop from before.
    EXPECT_EQ(view.drops, 1);
    // The accepted drop brought no leave, so this one comes from the refused drop.
    EXPECT_EQ(view.leaves, 1);
}

} // namespace

namespace {

TEST(Controls, ImageListsCutStripsAndKeyMagenta)
{
    QTemporaryDir folder;
    // A strip of three 4 x 4 images: red, magenta, blue.
    QImage strip(12, 4, QImage::Format_RGB32);
    for (int i = 0; i < 3; ++i) {
        const QColor colour = i == 0 ? Qt::red : (i == 1 ? QColor(255, 0, 255) : Qt::blue);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                strip.setPixelColor(i * 4 + x, y, colour);
    }
    const QString path = folder.filePath(QStringLiteral("strip.png"));
    ASSERT_TRUE(strip.save(path));
    // Counts up over repeated runs in one process, so that a new run does not find the set of an
    // earlier one, whose folder is gone.
    static int next = 30100;
    const UINT id = static_cast<UINT>(next++);
    auto set = std::make_unique<compat::ResourceSet>("VerdigoUiImages" + std::to_string(id));
    compat::ImageEntry entry;
    entry.id = id;
    entry.name = std::to_string(id);
    entry.path = path.toStdString();
    entry.width = 12;
    entry.height = 4;
    ASSERT_TRUE(set->addImage(entry));
    compat::ResourceChain::process().add(std::move(set), compat::ResourceRole::Extension);

    CImageList images;
    // A strip 12 wide cut at 4 gives the three pieces. The last argument is the colour to make
    // transparent.
    ASSERT_TRUE(images.Create(id, 4, 1, RGB(255, 0, 255)));
    EXPECT_EQ(images.GetImageCount(), 3);
    EXPECT_EQ(images.imageSize(), QSize(4, 4));
    // Pixel 1,1 lies inside the piece, clear of its edges.
    EXPECT_EQ(images.pixmap(0).toImage().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(images.pixmap(1).toImage().pixelColor(1, 1).alpha(), 0) << "magenta keyed";
    EXPECT_EQ(images.pixmap(2).toImage().pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_FALSE(CImageList().Create(id + 1000, 4, 1, CLR_NONE)) << "no such bitmap";
    // x = 5 falls into the second picture, columns 4 to 7. The bitmap read directly still has its
    // magenta, so the keying belongs to the list.
    EXPECT_TRUE(compat::ui::loadImage(id).pixelColor(5, 1) == QColor(255, 0, 255)) << "unkeyed when not asked";
}

// Bitmaps added by id are counted from their recorded size and decoded when
// a piece is first asked for, so the pictures are the file's at that moment.
TEST(Controls, ImageListsDecodeBitmapsAddedByIdWhenFirstDrawn)
{
    QTemporaryDir folder;
    const auto strip = [](std::initializer_list<QColor> colours) {
        QImage image(4 * static_cast<int>(colours.size()), 4, QImage::Format_RGB32);
        int i = 0;
        for (const QColor& colour : colours) {
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    image.setPixelColor(i * 4 + x, y, colour);
            ++i;
        }
        return image;
    };
    // A range apart from the ids that the other image test counts up from 30100.
    static int next = 30300;
    // Records a size for a file that does not exist yet, so a list that wanted to open the file
    // when the id is added would fail here.
    const auto addBitmap = [&folder](const QString& file, int width) {
        const UINT id = static_cast<UINT>(next++);
        auto set = std::make_unique<compat::ResourceSet>("VerdigoUiLazyImages" + std::to_string(id));
        compat::ImageEntry entry;
        entry.id = id;
        entry.name = std::to_string(id);
        entry.path = folder.filePath(file).toStdString();
        entry.width = width;
        entry.height = 4;
        EXPECT_TRUE(set->addImage(entry));
        compat::ResourceChain::process().add(std::move(set), compat::ResourceRole::Extension);
        return id;
    };
    const UINT pair = addBitmap(QStringLiteral("pair.png"), 8);
    const UINT broken = addBitmap(QStringLiteral("broken.png"), 4);
    const UINT single = addBitmap(QStringLiteral("single.png"), 4);
    const UINT narrow = addBitmap(QStringLiteral("narrow.png"), 2);

    CImageList images;
    ASSERT_TRUE(images.Create(4, 4, 0, 4, 1));
    // Add returns the index of the first new piece. The pair is 8 wide and takes 0 and 1, so the
    // broken one gets 2 and the single one 3.
    EXPECT_EQ(images.Add(pair, RGB(255, 0, 255)), 0);
    EXPECT_EQ(images.Add(broken, RGB(255, 0, 255)), 2);
    EXPECT_EQ(images.Add(single, CLR_NONE), 3);
    // A width of 2 holds no whole piece of 4, so nothing is added and the count stays at 4.
    EXPECT_EQ(images.Add(narrow, CLR_NONE), -1) << "narrower than a piece";
    EXPECT_EQ(images.Add(static_cast<UINT>(next + 1000), CLR_NONE), -1) << "no such bitmap";
    EXPECT_EQ(images.GetImageCount(), 4);

    // The files come after the list took the ids; the broken one is no picture.
    ASSERT_TRUE(strip({Qt::red, QColor(255, 0, 255)}).save(folder.filePath(QStringLiteral("pair.png"))));
    ASSERT_TRUE(strip({Qt::blue}).save(folder.filePath(QStringLiteral("single.png"))));
    QFile junk(folder.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();

    // Taking a piece out before anything is drawn keeps the others in place.
    ASSERT_TRUE(images.Remove(0));
    const struct
    {
        int index;
        bool null;
        QColor colour;
    } cases[] = {
        {0, false, QColor(0, 0, 0, 0)}, // the pair's magenta half, keyed
        {1, true, {}}, // the broken bitmap keeps its place, empty
        {2, false, Qt::blue}, // the single bitmap, unkeyed
        {3, true, {}}, // past the end
    };
    for (const auto& c : cases) {
        const QPixmap picture = images.pixmap(c.index);
        EXPECT_EQ(picture.isNull(), c.null) << c.index;
        if (!c.null) {
            EXPECT_EQ(picture.size(), QSize(4, 4)) << c.index;
            // Compares the alpha as well, which tells the keyed pixel from plain black.
            EXPECT_EQ(picture.toImage().pixelColor(1, 1).rgba(), c.colour.rgba()) << c.index;
        }
    }
}

TEST(Controls, TreeItemsShowTheirPicturesFromTheImageList)
{
    Parent parent;
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(kVisible, kRect, &parent, 22));
    HTREEITEM root = tree.InsertItem(u"Phone");
    HTREEITEM music = tree.InsertItem(u"Music", root);
    // Numbers set before there is a list show once the list comes.
    ASSERT_TRUE(tree.SetItemImage(root, 0, 1));
    // The numbers are accepted without a list, but there is no picture to show yet.
    EXPECT_TRUE(tree.control()->topLevelItem(0)->icon(0).isNull());

    CImageList images;
    ASSERT_TRUE(images.Create(4, 4, 0, 3, 1));
    // Gives piece 0 red, piece 1 green and piece 2 blue, which the colours expected below rely on.
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        QImage one(4, 4, QImage::Format_RGB32);
        one.fill(colour);
        ASSERT_GE(images.Add(one), 0);
    }
    // Returns the list that was set before, which is none here.
    EXPECT_EQ(tree.SetImageList(&images), nullptr);
    EXPECT_EQ(tree.GetImageList(), &images);
    EXPECT_EQ(tree.control()->iconSize(), QSize(4, 4));
    ASSERT_TRUE(tree.SetItemImage(music, 2, 1));
    const struct
    {
        HTREEITEM item;
        int image, selected;
        QColor normalColour, selectedColour;
    } cases[] = {{root, 0, 1, Qt::red, Qt::green}, {music, 2, 1, Qt::blue, Qt::green}};
    // root got its numbers before the list was set and music afterwards; both ways have to end in
    // the same kind of icon.
    for (const auto& c : cases) {
        int image = -1, selected = -1;
        ASSERT_TRUE(tree.GetItemImage(c.item, image, selected));
        EXPECT_EQ(image, c.image);
        EXPECT_EQ(selected, c.selected);
        const QIcon icon = reinterpret_cast<QTreeWidgetItem*>(c.item)->icon(0);
        // The two image numbers of an item become the normal and the selected mode of one icon.
        EXPECT_EQ(icon.pixmap(QSize(4, 4), QIcon::Normal).toImage().pixelColor(1, 1), c.normalColour);
        EXPECT_EQ(icon.pixmap(QSize(4, 4), QIcon::Selected).toImage().pixelColor(1, 1), c.selectedColour);
    }
    // A number past the list's end shows nothing; a foreign handle is refused.
    ASSERT_TRUE(tree.SetItemImage(music, 9, 9));
    // Setting the numbers succeeds; it is the icon that stays empty.
    EXPECT_TRUE(reinterpret_cast<QTreeWidgetItem*>(music)->icon(0).isNull());
    int image = 0, selected = 0;
    EXPECT_FALSE(tree.GetItemImage(reinterpret_cast<HTREEITEM>(&parent), image, selected));
    EXPECT_FALSE(tree.SetItemImage(reinterpret_cast<HTREEITEM>(&parent), 0, 0));
    // Without a list the pictures go.
    EXPECT_EQ(tree.SetImageList(nullptr), &images);
    // The tree also lets go of the list here, before images, declared later than tree, is
    // destroyed ahead of it.
    EXPECT_TRUE(tree.control()->topLevelItem(0)->icon(0).isNull());
}

} // namespace

namespace {

TEST(Controls, SpinDateAndScrollBar)
{
    Parent parent;
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(kVisible, kRect, &parent, 50));
    CEdit buddy;
    ASSERT_TRUE(buddy.Create(u"", kVisible, kRect, &parent, 51));
    spin.SetRange32(0, 10);
    spin.SetBuddy(&buddy);
    spin.SetPos32(3);
    // Setting the position writes it into the buddy as text.
    EXPECT_EQ(buddy.GetWindowText(), u"3");
    parent.got.clear();
    spin.control()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_FALSE(parent.got.empty());
    // Compares just the first notice, so the step has to be announced before anything that follows
    // from it.
    EXPECT_EQ(parent.got.front(), (Notice{WM_NOTIFY, 50, UDN_DELTAPOS}));

    CDateTimeCtrl date;
    ASSERT_TRUE(date.Create(kVisible, kRect, &parent, 52));
    // The third field is the day of the week and the fourth the day, so this is 29 February 2024,
    // a leap day, with the weekday left at 0.
    const SYSTEMTIME when{2024, 2, 0, 29, 13, 45, 10, 0};
    EXPECT_TRUE(date.SetTime(&when));
    SYSTEMTIME back{};
    ASSERT_TRUE(date.GetTime(&back));
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wDay, 29);
    // Worked out from the date, with Sunday as 0, and not the 0 that was passed in.
    EXPECT_EQ(back.wDayOfWeek, 4) << "a Thursday";
    // February 2023 has 28 days, so the date has to be refused and not moved into March.
    const SYSTEMTIME impossible{2023, 2, 0, 30, 0, 0, 0, 0};
    EXPECT_FALSE(date.SetTime(&impossible));

    CScrollBar bar;
    ASSERT_TRUE(bar.Create(kVisible | 0x0001, kRect, &parent, 53));
    bar.SetScrollRange(0, 100);
    // Returns the old position, 0, and not the new one.
    EXPECT_EQ(bar.SetScrollPos(40), 0);
    EXPECT_EQ(bar.GetScrollPos(), 40);
    parent.got.clear();
    bar.control()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(parent.got, (std::vector<Notice>{{WM_VSCROLL, 0, SB_PAGEDOWN}}));
}

} // namespace

TEST(ControlClasses, EachKindIsDescribedOnceForItsTextAndTyping)
{
    QWidget parent;
    auto* editable = new QComboBox(&parent);
    editable->setEditable(true);
    auto* dropList = new QComboBox(&parent);
    dropList->addItems({QStringLiteral("one"), QStringLiteral("two")});
    auto* report = new QTreeWidget(&parent);
    // A report list and a tree are the same Qt class; this property is what tells them apart.
    report->setProperty("verdigo.listview", true);
    struct Case
    {
        const char* what;
        QWidget* widget;
        const char* kind; // null: no kind
        const char* textAfterSet; // the control's text after "Hello" was set
        bool typable;
    };
    // The widgets belong to parent, which deletes them at the end of the test.
    const Case cases[] = {
        {"push button", new QPushButton(&parent), "Button", "Hello", false},
        {"check box", new QCheckBox(&parent), "Button", "Hello", false},
        {"group box", new QGroupBox(&parent), "GroupBox", "Hello", false},
        {"label", new QLabel(&parent), "Static", "Hello", false},
        {"edit", new QLineEdit(&parent), "Edit", "Hello", true},
        {"multi-line edit", new QPlainTextEdit(&parent), "Edit", "Hello", true},
        {"rich edit", new QTextEdit(&parent), "RichEdit", "Hello", true},
        {"editable combo box", editable, "ComboBox", "Hello", true},
        // A drop list keeps its rows: the text goes to the window title.
        {"drop list", dropList, "ComboBox", "one", true},
        {"list box", new QListWidget(&parent), "ListBox", "Hello", false},
        {"report list", report, "SysListView32", "Hello", false},
        {"tree", new QTreeWidget(&parent), "SysTreeView32", "Hello", false},
        {"scroll bar", new QScrollBar(&parent), "ScrollBar", "Hello", false},
        {"date and time", new QDateTimeEdit(&parent), "SysDateTimePick32", "Hello", false},
        {"progress bar", new QProgressBar(&parent), nullptr, "Hello", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const compat::ui::ControlClass* kind = compat::ui::controlClassOf(c.widget);
        ASSERT_EQ(kind != nullptr, c.kind != nullptr);
        if (kind) {
            EXPECT_STREQ(kind->name, c.kind);
        }
        // A control whose kind has no text of its own, or that has no kind, keeps the text as its
        // window title, where controlWindowText finds it again.
        compat::ui::setControlWindowText(c.widget, QStringLiteral("Hello"));
        EXPECT_EQ(compat::ui::controlWindowText(c.widget), QString::fromLatin1(c.textAfterSet));
        // True when the kind can both read and set its text and the control really took it. The
        // drop list still reads "one", so this is false for it and its title is expected to be
        // filled.
        const bool ownText = kind && kind->text && std::string_view(c.textAfterSet) == "Hello" && kind->setText;
        EXPECT_EQ(c.widget->windowTitle().isEmpty(), ownText) << "the title takes the text only when the kind does not";
        EXPECT_EQ(kind && kind->type, c.typable);
        if (kind && kind->type) {
            // Typing replaces the old text. For the drop list it picks the row "two", which is why
            // that list was given such a row.
            EXPECT_EQ(kind->type(c.widget, QStringLiteral("two")), "ok\n");
            EXPECT_EQ(compat::ui::controlWindowText(c.widget), QStringLiteral("two"));
        }
    }
    // A read-only edit and a missing row refuse the typing.
    auto* readOnly = new QLineEdit(&parent);
    readOnly->setReadOnly(true);
    EXPECT_EQ(
        compat::ui::controlClassOf(readOnly)->type(readOnly, QStringLiteral("x")), "error the edit box takes no text");
    // The drop list holds "one" and "two"; a text without a row is answered with an error that
    // names it.
    EXPECT_EQ(compat::ui::controlClassOf(dropList)->type(dropList, QStringLiteral("three")), "error no row \"three\"");
}
