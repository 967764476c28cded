/*
 * Creates the wizard's controls on a real Qt dialog, drives them with synthetic mouse, key and
 * window messages, and checks their state, their pixels and what they report to the page.
 * SafekeepControls loads the skin and owns the page, whose WindowProc records the controls'
 * notifications before normal dispatch; the check-tree and backup-list fixtures build on it with a
 * filled control. Tests clear the record before an action, pump the event loop where a message or
 * repaint may still be queued, and then count. Drawing is checked by comparing grabbed or painted
 * images with known ground colours.
 */
#include "backup/controls/CBackupFileList.h"
#include "backup/controls/CCheckTreeCtrl.h"
#include "backup/controls/CNoteRichEdit.h"
#include "backup/controls/CPathEdit.h"
#include "backup/controls/CRichEditLib.h"
#include "backup/controls/CTransparentBitmap.h"
#include "compat/ui/MessageMap.h"
#include "compat/ui/ResourceImages.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <vector>

using namespace safekeep;

namespace {

// WS_CHILD (0x40000000) and WS_VISIBLE (0x10000000) together, the styles given to each control
// created here.
constexpr DWORD kChildVisible = 0x50000000;
// A tool-bar button of the skin: a glyph on a magenta ground.
constexpr UINT kMagentaKeyedBitmap = 14099;

// A page that counts what the controls tell it.
class PageWindow : public CWndT<QDialog>
{
public:
    // Messages in order of arrival. Nothing empties this by itself, so a test that counts one
    // action must clear it first.
    std::vector<UINT> received;

    // How often the message arrived since the last clear; 0 if it did not.
    int count(UINT message) const
    {
        int n = 0;
        for (UINT m : received)
            n += m == message ? 1 : 0;
        return n;
    }

    // Records before passing on, so a message is counted whatever the base class does with it, and
    // its normal handling still takes place.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Just these notifications are kept; paint, focus and similar traffic would otherwise fill
        // the record. A test for another notification has to add it here, or its count stays 0.
        if (message == WM_PATH_EDIT_ENTER || message == WM_BACKUP_LIST_DELETE || message == WM_BACKUP_LIST_REFIT
            || message == WM_LIST_ITEM_CHANGED || message == WM_LIST_COLUMN_CLICK)
            received.push_back(message);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Base for all the tests here. The page belongs to this class, so controls held by derived
// fixtures or as locals of a test are destroyed before the window they were created on.
class SafekeepControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skin handle is global and outlives a test: the first fixture of the process loads it
        // and later ones reuse it.
        if (!g_hSkinInstance)
            g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr) << moduleLoadError();
        m_page.resize(420, 460);
    }

    verdigo::test::TestRoot m_root;
    PageWindow m_page;
};

} // namespace

TEST_F(SafekeepControls, RowPictureIsCentredInItsRowAndShowsTheGroundThroughMagenta)
{
    // The size comes from the bitmap itself, so the cases below hold whatever its dimensions are.
    const QSize size = compat::ui::loadModuleBitmap(g_hSkinInstance, kMagentaKeyedBitmap).size();
    ASSERT_FALSE(size.isEmpty());
    struct Case
    {
        QRect rect;
        QPoint at;
    };
    // The bitmap keeps the rectangle's left edge; its top is the row's top plus half the spare
    // height. Ten spare pixels give 20 + 5 = 25, three give 0 + 1, and a row four pixels too low
    // gives 10 - 2 = 8, so the bitmap then sticks out equally above and below.
    const Case cases[] = {
        {QRect(10, 20, 368, size.height() + 10), QPoint(10, 25)},
        {QRect(10, 20, 368, size.height()), QPoint(10, 20)},
        // Odd room: the extra pixel goes below.
        {QRect(0, 0, 100, size.height() + 3), QPoint(0, 1)},
        {QRect(0, 10, 100, size.height() - 4), QPoint(0, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row height " << c.rect.height());
        EXPECT_EQ(CTransparentBitmap::placeIn(c.rect, size), c.at);
    }

    // A colour unlike magenta, so that a pixel equal to it can only be page left showing, not the
    // bitmap's key colour painted by mistake.
    const QColor ground(0x20, 0xA0, 0x20);
    QImage page(400, 80, QImage::Format_RGB32);
    page.fill(ground);
    CTransparentBitmap row;
    row.SetBitmaps(kMagentaKeyedBitmap, kMagentaKeyedBitmap);
    row.SetResourceInstance(g_hSkinInstance);
    row.SetDrawRect(QRect(10, 10, 368, 60));
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&page);
        row.Draw(&painter);
    }
    // The whole page is compared, not a sample, so a stray pixel anywhere fails. The row has its
    // bitmaps, module and rectangle by now; being shown is all it lacks.
    EXPECT_EQ(page, [&] {
        QImage plain(400, 80, QImage::Format_RGB32);
        plain.fill(ground);
        return plain;
    }()) << "a row that is not shown draws nothing";

    row.SetShown(true);
    {
        QPainter painter(&page);
        row.Draw(&painter);
        // A null painter must be accepted as nothing to do.
        row.Draw(nullptr);
    }
    const QPoint at = CTransparentBitmap::placeIn(row.drawRect(), size);
    // The ground's corner is magenta in the bitmap: the page shows through;
    // the glyph in the middle is drawn.
    EXPECT_EQ(page.pixelColor(at), ground);
    // Counts the pixels of the bitmap's area that are no longer ground. More than 20 means a glyph
    // was painted, not a few stray points.
    int drawn = 0;
    for (int y = at.y(); y < at.y() + size.height(); ++y)
        for (int x = at.x(); x < at.x() + size.width(); ++x)
            drawn += page.pixelColor(x, y) != ground ? 1 : 0;
    EXPECT_GT(drawn, 20);
    EXPECT_EQ(page.pixelColor(at.x() - 1, at.y() + size.height() / 2), ground) << "nothing left of the rectangle";

    // Shown and placed like the row above, but with bitmap ids expected to yield no picture:
    // drawing must then leave the page as it was, here checked in the middle of the rectangle.
    CTransparentBitmap missing;
    missing.SetBitmaps(1, 1);
    missing.SetResourceInstance(g_hSkinInstance);
    missing.SetDrawRect(QRect(0, 0, 10, 10));
    missing.SetShown(true);
    QImage untouched(20, 20, QImage::Format_RGB32);
    untouched.fill(ground);
    QPainter painter(&untouched);
    missing.Draw(&painter);
    painter.end();
    EXPECT_EQ(untouched.pixelColor(5, 5), ground);
}

TEST_F(SafekeepControls, EnterInThePathEditAsksThePageOnceAndNeverPressesTheDefaultButton)
{
    // In a QDialog an Enter key that the focused edit lets through clicks the default button. This
    // button is there to catch such a key; the page owns and deletes it.
    auto* button = new QPushButton(QStringLiteral("Start"), &m_page);
    button->setDefault(true);
    button->setGeometry(300, 10, 80, 24);
    int pressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
    CPathEdit edit;
    ASSERT_TRUE(edit.Create(u"", kChildVisible, RECT{10, 10, 290, 30}, &m_page, 12211));
    m_page.show();
    QLineEdit* line = edit.control();
    ASSERT_NE(line, nullptr);
    line->setFocus();

    // Qt tells the main Return key from the keypad's Enter, and both must behave alike. The record
    // is cleared in each round, so the expected 1 is for that key alone.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        m_page.received.clear();
        QTest::keyClick(line, Qt::Key(key));
        // Pumping before the count lets a queued second notification or button click show up too.
        EXPECT_TRUE(verdigo::test::pumpUntilIdle());
        EXPECT_EQ(m_page.count(WM_PATH_EDIT_ENTER), 1);
        EXPECT_EQ(pressed, 0);
        EXPECT_TRUE(m_page.isVisible()) << "the dialog was not ended by its default button";
    }

    // Other keys are a plain edit's.
    m_page.received.clear();
    QTest::keyClicks(line, QStringLiteral("D:\\b"));
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClick(line, Qt::Key_Tab);
    EXPECT_TRUE(verdigo::test::pumpUntilIdle());
    // The typed D:\b loses its last letter to Backspace, and Tab adds no character.
    EXPECT_EQ(line->text(), QStringLiteral("D:\\"));
    EXPECT_EQ(m_page.count(WM_PATH_EDIT_ENTER), 0);
    EXPECT_EQ(pressed, 0);

    // A key the page sends itself takes the same way.
    edit.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(verdigo::test::pumpUntilIdle());
    // The record was last cleared before the plain keys, which left the count at 0, so this one
    // notification comes from the sent message.
    EXPECT_EQ(m_page.count(WM_PATH_EDIT_ENTER), 1);
}

TEST_F(SafekeepControls, NoteBoxesStartTheRichEditOncePerLoad)
{
    // The library object is shared by the process, so an earlier test may already have started it:
    // 0 or 1 is right here, depending on which tests ran before.
    const int before = CRichEditLib::instance().starts();
    EXPECT_LE(before, 1);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // The page is declared before the note and so is destroyed after it. Both go at the end of
        // each round, which makes the second round a new control on a library already started.
        PageWindow page;
        CNoteRichEdit note;
        ASSERT_TRUE(note.Create(kChildVisible, RECT{0, 0, 200, 60}, &page, 12244));
        ASSERT_NE(note.control(), nullptr);
        note.control()->setPlainText(QStringLiteral("before the trip"));
        EXPECT_EQ(note.control()->toPlainText(), QStringLiteral("before the trip"));
    }
    EXPECT_TRUE(CRichEditLib::instance().loaded());
    EXPECT_EQ(CRichEditLib::instance().starts(), 1);
    // Loading again reports success without another start.
    EXPECT_EQ(CRichEditLib::instance().Load(), TRUE);
    EXPECT_EQ(CRichEditLib::instance().starts(), 1);
}

namespace {

// A tree of three levels below its top item: Handset holds Music and Pictures, Music holds Rock
// and Jazz, and Jazz holds Live. It gives a leaf, a nested folder and a sibling that must stay out
// of Music's changes.
class SafekeepCheckTree : public SafekeepControls
{
protected:
    void SetUp() override
    {
        SafekeepControls::SetUp();
        ASSERT_TRUE(m_tree.Create(kChildVisible, RECT{10, 10, 400, 400}, &m_page, 12210));
        m_root = m_tree.InsertItem(u"Handset");
        m_a = m_tree.InsertItem(u"Music", m_root);
        m_a1 = m_tree.InsertItem(u"Rock", m_a);
        m_a2 = m_tree.InsertItem(u"Jazz", m_a);
        m_a2a = m_tree.InsertItem(u"Live", m_a2);
        m_b = m_tree.InsertItem(u"Pictures", m_root);
        // An item under a closed parent has no rectangle on screen, so the folders are opened for
        // hit tests and clicks to reach their children.
        m_tree.Expand(m_root, TVE_EXPAND);
        m_tree.Expand(m_a, TVE_EXPAND);
        m_tree.Expand(m_a2, TVE_EXPAND);
        m_page.show();
        verdigo::test::pumpUntilIdle();
    }

    // The check states from top to bottom as the tree shows them: Handset, Music, Rock, Jazz,
    // Live, Pictures. The expected vectors in the tests use this order.
    std::vector<BOOL> checks() const
    {
        std::vector<BOOL> out;
        for (HTREEITEM item : {m_root, m_a, m_a1, m_a2, m_a2a, m_b})
            out.push_back(m_tree.GetCheck(item));
        return out;
    }

    // Clicks the middle of an item's box, after making sure by hit test that the point belongs to
    // this item's box and not to its label or expander. The rectangle is in viewport coordinates,
    // hence the click on the viewport.
    void clickBox(HTREEITEM item)
    {
        const QRect box = m_tree.CheckBoxRect(item);
        ASSERT_FALSE(box.isEmpty());
        UINT flags = 0;
        EXPECT_EQ(m_tree.HitTest(box.center(), &flags), item);
        EXPECT_EQ(flags, TVHT_ONITEMSTATEICON);
        QTest::mouseClick(m_tree.control()->viewport(), Qt::LeftButton, {}, box.center());
    }

    CCheckTreeCtrl m_tree;
    // m_root here hides the base fixture's member of the same name: in these tests it is the top
    // tree item, not the test root.
    HTREEITEM m_root = nullptr, m_a = nullptr, m_a1 = nullptr, m_a2 = nullptr, m_a2a = nullptr, m_b = nullptr;
};

} // namespace

TEST_F(SafekeepCheckTree, NewItemsComeUncheckedAndTheStateIsTheStateImage)
{
    EXPECT_EQ(checks(), (std::vector<BOOL>{FALSE, FALSE, FALSE, FALSE, FALSE, FALSE}));
    // The check lives in the state-image bits of the item's state, so reading it through either
    // interface must agree.
    EXPECT_EQ(m_tree.GetItemState(m_a, TVIS_STATEIMAGEMASK), kStateUnchecked);
    EXPECT_TRUE(m_tree.SetCheck(m_a));
    EXPECT_EQ(m_tree.GetItemState(m_a, TVIS_STATEIMAGEMASK), kStateChecked);
    // The mask filters the answer: these bits lie outside the state image, so a checked item still
    // gives 0.
    EXPECT_EQ(m_tree.GetItemState(m_a, 0x0F00), 0u);
    // 0x2000 is state image 2 in bits 12 to 15. Setting it directly must count as a check, both
    // for GetCheck and, as the next lines show for Music, in Qt's own item.
    EXPECT_TRUE(m_tree.SetItemState(m_a1, 0x2000, TVIS_STATEIMAGEMASK));
    EXPECT_TRUE(m_tree.GetCheck(m_a1));
    EXPECT_EQ(m_tree.control()->topLevelItem(0)->child(0)->checkState(0), Qt::Checked);
    EXPECT_TRUE(m_tree.SetCheck(m_a, FALSE));
    EXPECT_FALSE(m_tree.GetCheck(m_a));
    // Handles that name no item of the tree.
    const HTREEITEM stray = reinterpret_cast<HTREEITEM>(&m_tree);
    // The stray handle is the address of the control, so it must be refused by looking it up,
    // before it is used as an item.
    EXPECT_FALSE(m_tree.SetCheck(stray));
    EXPECT_FALSE(m_tree.GetCheck(stray));
    EXPECT_FALSE(m_tree.GetCheck(nullptr));
}

TEST_F(SafekeepCheckTree, ABoxClickSetsTheWholeSubtreeAndLeavesParentsAndSelection)
{
    // Selects an item that is not clicked, so that a selection moved by a box click would show at
    // the end.
    m_tree.SelectItem(m_b);
    // A checked folder with checked and unchecked descendants: all cleared.
    m_tree.SetCheck(m_a);
    // Jazz is left unchecked on purpose. The clicked item's new state is written to its whole
    // subtree; if each item were flipped instead, Jazz would come out checked.
    m_tree.SetCheck(m_a1);
    m_tree.SetCheck(m_a2a);
    clickBox(m_a);
    EXPECT_EQ(checks(), (std::vector<BOOL>{FALSE, FALSE, FALSE, FALSE, FALSE, FALSE}));
    // Unchecked: the subtree becomes checked, the parent stays clear.
    clickBox(m_a);
    EXPECT_EQ(checks(), (std::vector<BOOL>{FALSE, TRUE, TRUE, TRUE, TRUE, FALSE}));
    // A leaf toggles alone; its parent stays checked.
    clickBox(m_a1);
    EXPECT_EQ(checks(), (std::vector<BOOL>{FALSE, TRUE, FALSE, TRUE, TRUE, FALSE}));
    clickBox(m_a1);
    EXPECT_EQ(checks(), (std::vector<BOOL>{FALSE, TRUE, TRUE, TRUE, TRUE, FALSE}));
    // A box click is spent there: no selection moved.
    EXPECT_EQ(m_tree.GetSelectedItem(), m_b);
    verdigo::test::grab(&m_page, "tree");
}

TEST_F(SafekeepCheckTree, LabelAndExpanderClicksAreAPlainTreesAndLeaveTheBoxes)
{
    m_tree.SetCheck(m_a1);
    const std::vector<BOOL> before = checks();
    QTreeWidget* tree = m_tree.control();

    // A tree handle is the QTreeWidgetItem pointer in another type, which lets the test ask Qt for
    // the item's rectangle.
    const QRect label = tree->visualItemRect(reinterpret_cast<QTreeWidgetItem*>(m_b));
    // Four pixels in from the right end, well away from the box at the left of the row.
    const QPoint onText(label.right() - 4, label.center().y());
    UINT flags = 0;
    EXPECT_EQ(m_tree.HitTest(onText, &flags), m_b);
    EXPECT_EQ(flags, TVHT_ONITEMLABEL);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, onText);
    EXPECT_EQ(m_tree.GetSelectedItem(), m_b);
    EXPECT_EQ(checks(), before);

    // The expander of an open folder closes it.
    const QRect music = tree->visualItemRect(reinterpret_cast<QTreeWidgetItem*>(m_a));
    // The item's rectangle begins after its indentation, so the expander is half an indentation to
    // the left of it.
    const QPoint expander(music.left() - tree->indentation() / 2, music.center().y());
    EXPECT_EQ(m_tree.HitTest(expander, &flags), m_a);
    EXPECT_EQ(flags, TVHT_ONITEMBUTTON);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, expander);
    EXPECT_FALSE(reinterpret_cast<QTreeWidgetItem*>(m_a)->isExpanded());
    EXPECT_EQ(checks(), before);

    // Space flips the current item alone.
    m_tree.SelectItem(m_a);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Space);
    // Music was clear, Rock checked and Jazz clear. With such mixed children, both a spread of the
    // new state and a clearing would be noticed.
    EXPECT_TRUE(m_tree.GetCheck(m_a));
    EXPECT_TRUE(m_tree.GetCheck(m_a1));
    EXPECT_FALSE(m_tree.GetCheck(m_a2));
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_FALSE(m_tree.GetCheck(m_a));

    // Two pixels above the viewport's bottom, below the last row: no item, and the flags must be
    // overwritten with nowhere.
    EXPECT_EQ(m_tree.HitTest(QPoint(5, tree->viewport()->height() - 2), &flags), nullptr);
    EXPECT_EQ(flags, TVHT_NOWHERE);
}

namespace {

// A list of four entries whose order differs by insertion, by time, by bare file name and by path,
// so a sort on the wrong key gives a visibly wrong order.
class SafekeepBackupList : public SafekeepControls
{
protected:
    void SetUp() override
    {
        SafekeepControls::SetUp();
        struct Row
        {
            const char16_t* path;
            // 0xFFFFFFFF marks an entry without a time. As a signed 32-bit value it is -1, which
            // has an empty date text and sorts before real times; compared unsigned it would come
            // last.
            std::uint32_t time;
        };
        // Whole paths and file names sort apart: "zz" lies in folder "a".
        const Row rows[] = {
            {u"/backups/b/Zeta.mbk", 1700000300},
            {u"/backups/a/zz.mbk", 1700000100},
            {u"/backups/B/beta.mbk", 1700000200},
            {u"/backups/c/none.mbk", 0xFFFFFFFFu},
        };
        for (const Row& row : rows) {
            auto entry = std::make_unique<CBackupListEntry>();
            entry->path = row.path;
            entry->info.time = row.time;
            m_entries.push_back(std::move(entry));
        }
        ASSERT_TRUE(m_list.Create(kChildVisible, RECT{10, 10, 378, 200}, &m_page, 12218));
        // The list is given the address of the fixture's vector, so a test can change an entry and
        // call FillList to show the change.
        m_list.InitList(&m_page, &m_entries);
        m_list.FillList();
        m_page.show();
        verdigo::test::pumpUntilIdle();
    }

    std::vector<std::u16string> names() const
    {
        std::vector<std::u16string> out;
        for (int i = 0; i < m_list.GetItemCount(); ++i)
            out.push_back(m_list.GetItemText(i, 0));
        return out;
    }

    // Clicks the middle of a header section, since a press near its edge would start a column
    // resize instead of a sort.
    void clickHeader(int column)
    {
        QHeaderView* header = m_list.control()->header();
        const QRect section(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height());
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section.center());
    }

    // Declared before the list, so the entries outlive the control that refers to them.
    BackupEntries m_entries;
    CBackupFileList m_list;
};

} // namespace

TEST_F(SafekeepBackupList, RowsShowNameDateAndTheChosenMark)
{
    ASSERT_EQ(m_list.GetItemCount(), 4);
    // Before any sort the rows keep the order of the entries.
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"Zeta.mbk", u"zz.mbk", u"beta.mbk", u"none.mbk"}));
    EXPECT_EQ(m_list.EntryAt(1), m_entries[1].get());
    EXPECT_EQ(m_list.GetItemText(3, 1), u"") << "no time, no date";
    // The date reads back as the entry's time in local time.
    const QDateTime shown = QDateTime::fromString(
        QString::fromStdU16String(m_list.GetItemText(0, 1)), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(shown.isValid()) << m_list.GetItemText(0, 1).size();
    EXPECT_EQ(shown.toSecsSinceEpoch(), 1700000300);
    EXPECT_EQ(CBackupFileList::FormatEntryTime(-1), u"");
    // The image index runs opposite to the flag: 1 is the picture for an entry not chosen, 0 for a
    // chosen one.
    EXPECT_EQ(m_list.GetItemImage(0), 1) << "not chosen";
    m_entries[2]->selected = 1;
    m_list.FillList();
    EXPECT_EQ(m_list.GetItemImage(2), 0) << "chosen";

    // Headers from the string table, the Date column filling the list.
    QTreeWidget* tree = m_list.control();
    EXPECT_EQ(tree->headerItem()->text(0), QStringLiteral("Filename"));
    EXPECT_EQ(tree->headerItem()->text(1), QStringLiteral("Date"));
    EXPECT_EQ(tree->columnWidth(0), 150);
    // A new size asks the page to fit the Date column again.
    m_page.received.clear();
    m_list.MoveWindow(10, 10, 320, 190);
    EXPECT_TRUE(verdigo::test::pumpUntil([&] { return m_page.count(WM_BACKUP_LIST_REFIT) > 0; }));
    // The test page merely records the request to refit, so the test does the page's part itself.
    m_list.FitDateColumn();
    EXPECT_EQ(tree->columnWidth(1), tree->contentsRect().width() - 150 - CBackupFileList::kScrollBarWidth - 1);
    // A first column one pixel wider than the contents would leave the Date column minus the
    // scroll bar's width minus 2, a negative width, so the fit must change nothing.
    tree->setColumnWidth(0, tree->contentsRect().width() + 1);
    const int date = tree->columnWidth(1);
    m_list.FitDateColumn();
    EXPECT_EQ(tree->columnWidth(1), date) << "a first column wider than the list leaves the date alone";
    tree->setColumnWidth(0, 150);
    m_list.FitDateColumn();
    verdigo::test::grab(&m_page, "list");
}

TEST_F(SafekeepBackupList, HeaderClicksSortByTimeOrWholePathInTheListsDirection)
{
    // 0 means not sorted yet; after a sort the direction is 1 for ascending.
    EXPECT_EQ(m_list.m_nSortOrder, 0);
    struct Step
    {
        int column;
        std::vector<std::u16string> expected;
    };
    const Step steps[] = {
        // A list never sorted sorts ascending; an entry without a time first.
        {1, {u"none.mbk", u"zz.mbk", u"beta.mbk", u"Zeta.mbk"}},
        {1, {u"Zeta.mbk", u"beta.mbk", u"zz.mbk", u"none.mbk"}},
        // By the whole path, without regard to case: folders a, B, b, c.
        {0, {u"zz.mbk", u"beta.mbk", u"Zeta.mbk", u"none.mbk"}},
        {0, {u"none.mbk", u"Zeta.mbk", u"beta.mbk", u"zz.mbk"}},
    };
    int step = 0;
    // The steps share one list and build on each other: the second click on a column reverses what
    // the first one did, so their order matters.
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "click " << ++step);
        clickHeader(s.column);
        EXPECT_EQ(m_list.m_nSortColumn, s.column);
        EXPECT_EQ(names(), s.expected);
    }
    // A direction kept at 0 by the list still sorts ascending.
    m_list.m_nSortOrder = 0;
    // Sent straight to the list with the column in the first parameter, as a header click would
    // report it, and handled before the call returns.
    m_list.SendMessage(WM_LIST_COLUMN_CLICK, 1, 0);
    EXPECT_EQ(m_list.m_nSortOrder, 1);
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"none.mbk", u"zz.mbk", u"beta.mbk", u"Zeta.mbk"}));
}

TEST_F(SafekeepBackupList, TheDeleteKeyGoesToThePage)
{
    m_list.control()->setFocus();
    m_page.received.clear();
    QTest::keyClick(m_list.control(), Qt::Key_Delete);
    EXPECT_TRUE(verdigo::test::pumpUntil([&] { return m_page.count(WM_BACKUP_LIST_DELETE) > 0; }));
    // A letter and an arrow key must add nothing: the count stays at the 1 from Delete.
    QTest::keyClick(m_list.control(), Qt::Key_A);
    QTest::keyClick(m_list.control(), Qt::Key_Down);
    EXPECT_TRUE(verdigo::test::pumpUntilIdle());
    EXPECT_EQ(m_page.count(WM_BACKUP_LIST_DELETE), 1);
}

TEST_F(SafekeepBackupList, ANarrowDateColumnShowsOnlyTheMark)
{
    QTreeWidget* tree = m_list.control();
    // Counts dark pixels in an area, as a sign of text. QRect's bottom and right are the last
    // pixels inside, so both loops include them.
    const auto inkIn = [&](const QRect& area) {
        const QImage shot = tree->viewport()->grab().toImage();
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                dark += qGray(shot.pixel(x, y)) < 110 ? 1 : 0;
        return dark;
    };
    const auto dateCell = [&] { return tree->visualRect(tree->model()->index(0, 1)); };
    QRect cell = dateCell();
    // The last 35 pixels are left out, so the mark cannot be taken for the date.
    EXPECT_GT(inkIn(cell.adjusted(0, 0, -35, 0)), 0) << "a wide column shows the date";
    // 44 pixels leave 12 beside the 32 kept for the mark, too few for a date; even a clipped piece
    // of it must not be drawn there.
    tree->setColumnWidth(1, 44);
    verdigo::test::pumpUntilIdle();
    cell = dateCell();
    EXPECT_EQ(inkIn(QRect(cell.left(), cell.top(), cell.width() - 32, cell.height())), 0);
    // The mark sits at the right end of the cell.
    const QImage shot = tree->viewport()->grab().toImage();
    // The mark is found by difference from the cell's own background near its top left corner, not
    // by darkness, so a light picture counts too.
    int marked = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.right() - 31; x <= cell.right(); ++x)
            marked += shot.pixelColor(x, y) != shot.pixelColor(cell.left() + 1, cell.top() + 1) ? 1 : 0;
    EXPECT_GT(marked, 30);
    verdigo::test::grab(&m_page, "narrow");
}

// Lines and column pictures that the list's settings turn on: column lines
// at each cell's edges and on to the bottom, row lines along each row's
// last pixel row and on below the last row one row height apart, and a
// column's picture under its cells.
TEST_F(SafekeepBackupList, BordersRulingAndColumnPictures)
{
    QTreeWidget* tree = m_list.control();
    // The same values are passed to SetCellBorderColor below, column lines first and row lines
    // second; they differ so that swapped arguments would fail.
    const QColor columns(0x11, 0x22, 0x33);
    const QColor rows(0x44, 0x55, 0x66);
    // Pumps first, so that the grab shows the settings just made.
    const auto shot = [&] {
        verdigo::test::pumpUntilIdle();
        return tree->viewport()->grab().toImage();
    };
    // Off, as the restore page leaves them: no line anywhere.
    const QImage plain = shot();
    const QRect first = tree->visualRect(tree->model()->index(0, 0));
    const QRect last = tree->visualRect(tree->model()->index(3, 1));
    // The checks below the last row need room for at least one further rule and the gap after it.
    ASSERT_LT(last.bottom() + 2 * m_list.GetItemHeight(), tree->viewport()->height()) << "room below the rows";
    EXPECT_NE(plain.pixelColor(first.left() + 60, first.bottom()), rows);
    EXPECT_NE(plain.pixelColor(first.right(), first.top() + 3), columns);

    m_list.SetCellBorderColor(RGB(0x11, 0x22, 0x33), RGB(0x44, 0x55, 0x66));
    m_list.SetCellBorderVisible(true, true);
    const QImage lined = shot();
    EXPECT_EQ(lined.pixelColor(first.left() + 60, first.bottom()), rows) << "the row's last pixel row";
    EXPECT_EQ(lined.pixelColor(first.right(), first.top() + 3), columns) << "the first column's right edge";
    EXPECT_EQ(lined.pixelColor(last.left(), last.top() + 3), columns) << "the second column's left edge";
    // Checked just where the viewport reaches beyond the last column.
    if (last.right() + 5 < tree->viewport()->width())
        EXPECT_EQ(lined.pixelColor(last.right() + 3, first.bottom()), rows) << "past the last column";
    // Below the last row: rules one row height apart, column lines on down.
    const int below = last.bottom() + m_list.GetItemHeight();
    EXPECT_EQ(lined.pixelColor(first.left() + 60, below), rows);
    EXPECT_NE(lined.pixelColor(first.left() + 60, below - 3), rows);
    EXPECT_EQ(lined.pixelColor(first.right(), below - 3), columns);
    EXPECT_EQ(lined.pixelColor(first.right(), tree->viewport()->height() - 1), columns);
    verdigo::test::grab(&m_page, "lined");

    // The selected-row band's picture under every cell of the Date column.
    m_list.SetCellBorderVisible(false, false);
    m_list.SetColCellColor(1, kBitmapSelectedRow);
    const QImage band = compat::ui::loadImage(kBitmapSelectedRow);
    ASSERT_FALSE(band.isNull());
    const QImage pictured = shot();
    const QRect date = tree->visualRect(tree->model()->index(1, 1));
    // Past the date's text and before the mark; the picture's first 10
    // pixels stay at the cell's start, the rest is stretched.
    const int dx = date.width() - 40;
    // Maps the cell's pixel back to the picture. With a cell 200 wide and a picture 110 wide, dx
    // is 160 and sx is 10 + 150 * 100 / 190 = 88. The height is scaled as a whole.
    const int sx = 10 + (dx - 10) * (band.width() - 10) / (date.width() - 10);
    const int dy = date.height() / 2;
    const QColor expected = band.pixelColor(std::min(sx, band.width() - 1), dy * band.height() / date.height());
    const QColor seen = pictured.pixelColor(date.left() + dx, date.top() + dy);
    // The three channels together may differ by 24, since stretching can blend neighbouring
    // pixels.
    EXPECT_LE(std::abs(seen.red() - expected.red()) + std::abs(seen.green() - expected.green())
            + std::abs(seen.blue() - expected.blue()),
        24)
        << "the picture under the cell";
    EXPECT_EQ(pictured.pixelColor(first.left() + 60, first.center().y()),
        plain.pixelColor(first.left() + 60, first.center().y()))
        << "the Filename column keeps its row colour";
    verdigo::test::grab(&m_page, "column-picture");
}
