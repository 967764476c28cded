/*
 * Checks CiList the way a subclass uses it: sorting, selection, column clicks, notifications,
 * keys, painting and header pictures. ContactLikeList overrides the drawing of rows and takes two
 * messages through its own message map. The fixture puts one on a Recorder window, which keeps the
 * messages it receives so that a test can ask for them by code. setUpLikeContacts gives the list
 * its columns and look, and fill adds five rows whose item data point into m_rows. Colours handed
 * to the list are COLORREFs with red in the low byte, while the pixel checks use QColor with red
 * first.
 */
#include "compat/trellis/CiList.h"
#include "compat/trellis/tests/ViewsTestSupport.h"

#include "compat/ui/CImageList.h"
#include "compat/win/Modules.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using trellis_test::LogCatcher;
using trellis_test::Recorder;

namespace {

constexpr UINT kListId = 4201;

// A list as the contacts module sets one up: red text for flagged rows, a
// column click that sorts by the clicked column, keys recorded.
class ContactLikeList : public CiList
{
public:
    struct Row
    {
        // Index into the image list, and the value column 0 is sorted by.
        int icon;
        const char16_t* name;
        // Bit 0x01 makes DrawItem paint the row's text red.
        int flag;
    };

    // Receives the item data of two rows, which must point to Rows, and the list as third
    // argument, from which it reads the sort column and order. Names compare by UTF-16 code unit,
    // so capitals come before small letters: Dora stands ahead of anna. For a column other than 0
    // and 1 the result stays 0 in either order, and a stable sort then moves nothing.
    static int Compare(LPARAM a, LPARAM b, LPARAM self)
    {
        const auto* list = reinterpret_cast<const ContactLikeList*>(self);
        const auto* ra = reinterpret_cast<const Row*>(a);
        const auto* rb = reinterpret_cast<const Row*>(b);
        int result = 0;
        if (list->m_nSortColumn == 0)
            result = ra->icon < rb->icon ? -1 : ra->icon > rb->icon ? 1 : 0;
        else if (list->m_nSortColumn == 1)
            result = std::u16string_view(ra->name).compare(rb->name) < 0 ? -1
                : std::u16string_view(ra->name) == rb->name              ? 0
                                                                         : 1;
        // An order of -1 reverses; other values, 0 included, sort ascending.
        return list->m_nSortOrder == -1 ? -result : result;
    }

    // The first call falls back to the name column. Once m_bSorted is set, m_nSortColumn is taken
    // as it stands, which is why OnListColumnClick sets the flag before it calls this: otherwise a
    // first click on column 0 would sort by column 1.
    void Sort()
    {
        if (!m_bSorted) {
            m_bSorted = TRUE;
            m_nSortColumn = 1;
        }
        SortItems(&ContactLikeList::Compare, reinterpret_cast<DWORD_PTR>(this));
    }

    // The base class takes the text colours from the members, so they are changed for this one row
    // and put back straight after; left alone, they would turn the rows drawn next red as well.
    // 0x0000FF is red in a COLORREF. The item data is followed as a pointer, so a row must have a
    // Row set before it is painted.
    void DrawItem(CiListDrawItem& item) override
    {
        const COLORREF text = m_crText;
        const COLORREF sel = m_crSelText;
        if (reinterpret_cast<const Row*>(item.itemData)->flag & 0x01)
            m_crText = m_crSelText = 0x0000FF;
        CiList::DrawItem(item);
        m_crText = text;
        m_crSelText = sel;
    }

    // Virtual key codes in the order they arrive, noted before CiList handles them.
    std::vector<WPARAM> keys;
    int columnClicks = 0;

    DECLARE_MESSAGE_MAP()

protected:
    // The base handler runs before the new column is stored, so during that call m_nSortColumn
    // still names the column sorted last. This method does not touch m_nSortOrder: the change of
    // direction that the tests see comes from CiList.
    LRESULT OnListColumnClick(WPARAM column, LPARAM lParam)
    {
        ++columnClicks;
        const LRESULT result = CiList::OnColumnClick(column, lParam);
        m_bSorted = TRUE;
        m_nSortColumn = static_cast<int>(column);
        Sort();
        return result;
    }

    LRESULT OnListKeyDown(WPARAM key, LPARAM lParam)
    {
        keys.push_back(key);
        return CiList::OnKeyDown(key, lParam);
    }
};

BEGIN_MESSAGE_MAP(ContactLikeList, CiList)
ON_MESSAGE(WM_LIST_COLUMN_CLICK, &ContactLikeList::OnListColumnClick)
ON_MESSAGE(WM_KEYDOWN, &ContactLikeList::OnListKeyDown)
END_MESSAGE_MAP()

class CiListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(LoadLibraryW(u"TrellisViewsFixture"), nullptr) << moduleLoadError();
        m_parent.resize(320, 260);
        m_parent.setStyleSheet(QString());
        ASSERT_TRUE(m_list.Create(trellis_test::kChildVisible, RECT{10, 10, 310, 250}, &m_parent, kListId));
        m_images.Create(16, 16, 0, 0, 1);
        // The list starts empty, so 4075 becomes index 0 and 4078 index 1, the two values
        // Row::icon takes.
        m_images.Add(4075, 0xFFFFFF);
        m_images.Add(4078, 0xFFFFFF);
    }

    // The contacts list's look, in its order of set-up.
    void setUpLikeContacts()
    {
        m_list.SetHeaderColor(0xEFEFEF, 0xE7E7E7, 0xE7E7E7);
        m_list.SetSortImage(4044, 4047);
        m_list.SetBorderVisible(false, false, false, false);
        m_list.SetCellBorderVisible(false, true);
        m_list.SetRowCellColor(0xFFFFFF, 0xFFFFFF);
        m_list.SetCellBorderColor(0xD3D3D3, 0xE1E1E1);
        m_list.SetImageList(&m_images, LVSIL_SMALL);
        // From here the parent is also the message window, so it receives the WM_LIST_ messages
        // along with the notifications a parent gets.
        m_list.SetMsgWnd(&m_parent);
        m_list.InsertColumn(0, u"", LVCFMT_IMAGE, 20);
        m_list.InsertColumn(1, u"Name", LVCFMT_LEFT, 100);
        // Comes after both InsertColumn calls, because InitColumn refuses an order that names a
        // column the list does not have.
        const int order[] = {0, 1};
        m_list.InitColumn(order, 2);
        m_list.SetSelRowBkImage(4074);
        m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
        m_list.SetItemHeight(24);
    }

    void fill()
    {
        // The loop goes by reference because the row's address becomes the item data. m_rows is
        // const and cannot reallocate, so the addresses hold for the whole test.
        for (const auto& row : m_rows) {
            const int at = m_list.InsertItem(m_list.GetItemCount(), u"", row.icon);
            m_list.SetItemText(at, 1, row.name);
            m_list.SetItemData(at, reinterpret_cast<DWORD_PTR>(&row));
        }
    }

    std::vector<std::u16string> names() const
    {
        std::vector<std::u16string> out;
        for (int i = 0; i < m_list.GetItemCount(); ++i)
            out.push_back(m_list.GetItemText(i, 1));
        return out;
    }

    QTreeWidget* tree() const { return m_list.control(); }

    QPoint rowCentre(int row, int column = 1) const
    {
        return tree()->visualRect(tree()->model()->index(row, column)).center();
    }

    // Shows the window and lets pending events run, so the layout is done before the grab. The
    // image begins at the viewport's corner; at a pixel ratio of 1, positions from visualRect can
    // therefore be used on it directly.
    QImage render()
    {
        m_parent.show();
        QCoreApplication::processEvents();
        return tree()->viewport()->grab().toImage();
    }

    Recorder m_parent;
    ContactLikeList m_list;
    CImageList m_images;
    // Has both anna and Anna, to show that case counts in the sort, and Bert as the one flagged
    // row.
    const std::vector<ContactLikeList::Row> m_rows{
        {1, u"Carla", 0}, {0, u"anna", 0}, {1, u"Bert", 1}, {0, u"Dora", 0}, {0, u"Anna", 0}};
};

TEST_F(CiListTest, SortsByTheColumnAndOrderItsComparatorReads)
{
    setUpLikeContacts();
    fill();
    m_list.Sort();
    EXPECT_EQ(m_list.m_nSortColumn, 1);

    struct Case
    {
        int column;
        int order;
        std::vector<std::u16string> expected;
    };
    // The cases build on one another. Column 0 ascending starts from anna, Dora, Carla, Bert, Anna
    // and brings the three names with icon 0 to the front in that order. Compare does not know
    // column 7, so the last case repeats the result of the one before.
    const Case cases[] = {
        {1, 1, {u"Anna", u"Bert", u"Carla", u"Dora", u"anna"}},
        {1, -1, {u"anna", u"Dora", u"Carla", u"Bert", u"Anna"}},
        // Equal icons keep the order the rows had: the sort is stable.
        {0, 1, {u"anna", u"Dora", u"Anna", u"Carla", u"Bert"}},
        {0, -1, {u"Carla", u"Bert", u"anna", u"Dora", u"Anna"}},
        {7, 1, {u"Carla", u"Bert", u"anna", u"Dora", u"Anna"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " order " << c.order);
        m_list.m_nSortColumn = c.column;
        m_list.m_nSortOrder = c.order;
        m_list.Sort();
        EXPECT_EQ(names(), c.expected);
    }
}

TEST_F(CiListTest, SelectionAndFocusRideAlongWhenRowsAreSorted)
{
    setUpLikeContacts();
    fill();
    m_list.SetCurSel(2); // Bert
    // Selecting Bert sent messages of its own; they are dropped so that what is found afterwards
    // comes from the sort.
    m_parent.received.clear();
    m_list.m_nSortOrder = 1;
    m_list.Sort();
    const int bert = 1; // Anna, Bert, ...
    EXPECT_EQ(m_list.GetItemText(bert, 1), u"Bert");
    EXPECT_EQ(m_list.GetItemState(bert, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(m_list.GetSelectedCount(), 1u);
    EXPECT_TRUE(m_parent.of(WM_LIST_ITEM_CHANGED).empty()) << "a sort is not a selection change";

    // Several selected rows, apart before and together after, and back.
    m_list.SetItemState(-1, 0, LVIS_SELECTED);
    for (const int row : {0, 2, 4}) // Anna, Carla, anna
        m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    m_parent.received.clear();
    m_list.m_nSortOrder = -1;
    m_list.Sort(); // anna, Dora, Carla, Bert, Anna
    std::vector<std::u16string> selected;
    // GetNextItem looks below the row it is given, so starting at -1 and feeding back each hit
    // lists the selected rows from top to bottom. The reversal puts the three at rows 0, 2 and 4
    // again, so it takes their names to show that they moved along.
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_list.GetNextItem(row, LVNI_SELECTED))
        selected.push_back(m_list.GetItemText(row, 1));
    EXPECT_EQ(selected, (std::vector<std::u16string>{u"anna", u"Carla", u"Anna"}));
    EXPECT_EQ(m_list.GetSelectedCount(), 3u);
    // The focus is still Bert's, because the calls above changed LVIS_SELECTED alone, with row -1
    // standing for all rows.
    EXPECT_EQ(m_list.GetItemText(m_list.GetNextItem(-1, LVNI_FOCUSED), 1), u"Bert");
    EXPECT_TRUE(m_parent.of(WM_LIST_ITEM_CHANGED).empty());
}

TEST_F(CiListTest, ColumnClicksKeepTheSortState)
{
    setUpLikeContacts();
    fill();
    struct Step
    {
        int column;
        int sortColumn;
        int order;
    };
    // A new column sorts ascending; the same column again reverses.
    const Step steps[] = {{1, 1, 1}, {1, 1, -1}, {1, 1, 1}, {0, 0, 1}, {0, 0, -1}, {1, 1, 1}};
    int clicks = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "click " << clicks << " on column " << s.column);
        const QRect section(tree()->header()->sectionViewportPosition(s.column), 0,
            tree()->header()->sectionSize(s.column), tree()->header()->height());
        m_parent.show();
        QTest::mouseClick(tree()->header()->viewport(), Qt::LeftButton, {}, section.center());
        ++clicks;
        EXPECT_EQ(m_list.columnClicks, clicks);
        // No column has the index -5, so a GetSortStatus that left the variable alone would fail
        // the check. These columns have no type and are told by their index.
        int column = -5;
        EXPECT_EQ(m_list.GetSortStatus(&column), s.order);
        EXPECT_EQ(column, s.sortColumn);
    }
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"Anna", u"Bert", u"Carla", u"Dora", u"anna"}));
    // The parent heard LVN_COLUMNCLICK and the message window the click.
    int notified = 0;
    // WM_NOTIFY carries other codes as well, so just the column clicks are counted.
    for (const auto& r : m_parent.of(WM_NOTIFY))
        notified += r.notifyCode == LVN_COLUMNCLICK ? 1 : 0;
    EXPECT_EQ(notified, clicks);
    ASSERT_EQ(m_parent.of(WM_LIST_COLUMN_CLICK).size(), static_cast<std::size_t>(clicks));
    EXPECT_EQ(m_parent.of(WM_LIST_COLUMN_CLICK).back().wParam, 1u);
}

// m_parent is the list's parent and its message window at once, so both kinds of message land in
// one recorder. The end of the test takes the message window away, and of the two selection
// messages WM_CXLIST_SELCHANGED alone is still expected.
TEST_F(CiListTest, NotifiesItsMessageWindowAndParentWithTheirCodes)
{
    setUpLikeContacts();
    fill();
    m_parent.show();
    // The records hold the handle as a DWORD, so a 64-bit handle is cut to its low 32 bits before
    // it is compared.
    const DWORD handle = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(m_list.GetSafeHwnd()));

    m_parent.received.clear();
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, rowCentre(3));
    auto changed = m_parent.of(WM_LIST_ITEM_CHANGED);
    ASSERT_FALSE(changed.empty());
    // One click may send several changes, so the last message is the one that tells the final
    // state.
    EXPECT_EQ(changed.back().wParam, kListId);
    EXPECT_EQ(changed.back().info.hwndList, handle);
    EXPECT_EQ(changed.back().info.iItem, 3);
    EXPECT_EQ(changed.back().info.uNewState & 1u, 1u);
    ASSERT_FALSE(m_parent.of(WM_CXLIST_SELCHANGED).empty());
    EXPECT_EQ(m_parent.of(WM_CXLIST_SELCHANGED).back().wParam, kListId);

    m_parent.received.clear();
    // Emitting the signal directly makes the row depend on the item passed and not on a mouse
    // position.
    emit tree()->itemDoubleClicked(tree()->topLevelItem(1), 1);
    ASSERT_EQ(m_parent.of(WM_LIST_DBLCLK).size(), 1u);
    EXPECT_EQ(m_parent.of(WM_LIST_DBLCLK).front().info.iItem, 1);
    EXPECT_EQ(m_parent.of(WM_CXLIST_DBLCLK).size(), 1u);

    m_parent.received.clear();
    const QPoint at = rowCentre(4);
    emit tree()->customContextMenuRequested(at);
    ASSERT_EQ(m_parent.of(WM_LIST_RCLICK).size(), 1u);
    const LISTMSGINFO r = m_parent.of(WM_LIST_RCLICK).front().info;
    EXPECT_EQ(r.iItem, 4);
    // The signal carries a viewport position while the record holds screen coordinates, hence the
    // conversion.
    const QPoint screen = tree()->viewport()->mapToGlobal(at);
    EXPECT_EQ(QPoint(r.x, r.y), screen);
    EXPECT_EQ(m_parent.of(WM_CXLIST_RCLICK).size(), 1u);

    // Nothing selected: no row and state 0.
    m_parent.received.clear();
    tree()->clearSelection();
    changed = m_parent.of(WM_LIST_ITEM_CHANGED);
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed.back().info.iItem, -1);
    EXPECT_EQ(changed.back().info.uNewState, 0u);

    // Without a message window only the parent's own notifications go out.
    m_list.SetMsgWnd(nullptr);
    m_parent.received.clear();
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, rowCentre(0));
    EXPECT_TRUE(m_parent.of(WM_LIST_ITEM_CHANGED).empty());
    EXPECT_FALSE(m_parent.of(WM_CXLIST_SELCHANGED).empty());
}

TEST_F(CiListTest, KeysReachTheListsMessageMapAsVirtualKeys)
{
    setUpLikeContacts();
    fill();
    m_parent.show();
    tree()->setFocus();
    // The three calls make four presses, since Ctrl goes down by itself ahead of A, and releases
    // add no entry. 0x2E is the virtual key code of Delete and 0x11 that of Ctrl.
    QTest::keyClick(tree(), Qt::Key_Delete);
    QTest::keyClick(tree(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyPress(tree(), Qt::Key_Control);
    // Ctrl+A arrives as Ctrl, then A, as the contacts list expects.
    EXPECT_EQ(m_list.keys, (std::vector<WPARAM>{0x2E, 0x11, 'A', 0x11}));
}

TEST_F(CiListTest, DrawsRowColoursLinesAndTheSelectedRowPicture)
{
    m_list.SetRowCellColor(0xF2F2F2, 0xFFFFFF);
    m_list.SetCellBorderVisible(true, true);
    m_list.SetCellBorderColor(0x0000FF, 0x00FF00); // red column lines, green row lines, easy to find
    m_list.SetSelRowBkImage(4074);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_list.SetItemHeight(24);
    m_list.InsertColumn(0, u"", LVCFMT_IMAGE, 20);
    m_list.InsertColumn(1, u"Name", LVCFMT_LEFT, 150);
    fill();
    m_list.SetCurSel(2);
    const QImage image = render();
    const int x = tree()->header()->sectionViewportPosition(1) + 130; // right of any text
    auto rowY = [&](int row) { return tree()->visualRect(tree()->model()->index(row, 1)).top(); };

    EXPECT_EQ(QColor(image.pixel(x, rowY(0) + 5)), QColor(0xF2, 0xF2, 0xF2)) << "even row";
    EXPECT_EQ(QColor(image.pixel(x, rowY(1) + 5)), QColor(0xFF, 0xFF, 0xFF)) << "odd row";
    // At a height of 24 the row line lies on the last pixel line, offset 23. In the same way the
    // column line of the 20 pixel wide column 0 lies at offset 19.
    EXPECT_EQ(QColor(image.pixel(x, rowY(0) + 23)), QColor(0x00, 0xFF, 0x00)) << "row line";
    const int columnEnd = tree()->header()->sectionViewportPosition(0) + 19;
    EXPECT_EQ(QColor(image.pixel(columnEnd, rowY(1) + 5)), QColor(0xFF, 0x00, 0x00)) << "column line";
    // The selected row shows its picture: its top line, then its blue body.
    EXPECT_EQ(QColor(image.pixel(x, rowY(2))), QColor(0x7F, 0xB6, 0xE6));
    const QColor body(image.pixel(x, rowY(2) + 12));
    EXPECT_GT(body.blue(), body.red() + 20);

    // A flagged row's text is red, selected or not.
    auto hasRed = [&](int row) {
        // Scans the Name column from its left edge to x. The red column lines stay outside that
        // range: one is the last pixel of column 0, the other lies at offset 149, beyond the 130
        // where the scan ends. The limits are wider than pure red because the edges of letters
        // blend with the background.
        for (int px = tree()->header()->sectionViewportPosition(1); px < x; ++px)
            for (int py = rowY(row) + 2; py < rowY(row) + 22; ++py) {
                const QColor c(image.pixel(px, py));
                if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(hasRed(2)) << "Bert is flagged and selected";
    EXPECT_FALSE(hasRed(3));
}

TEST_F(CiListTest, AMissingPictureIsLoggedOnceAndTheListDrawsPlainly)
{
    LogCatcher log;
    m_list.SetSelRowBkImage(64011);
    m_list.SetSortImage(64012, 64013);
    m_list.SetHeaderColCellColor(1, 64014, 64014, 64014);
    m_list.InsertColumn(0, u"Name", LVCFMT_LEFT, 150);
    fill();
    m_list.SetCurSel(0);
    // An ascending sort by column 0 gives the header a reason to draw the first sort picture,
    // 64012, whose log line is counted below.
    m_list.m_nSortColumn = 0;
    m_list.m_nSortOrder = 1;
    // Each round paints the rows at least twice, so a picture logged at every repaint would push
    // the counts past 1.
    for (int i = 0; i < 3; ++i) {
        const QImage image = render();
        tree()->viewport()->repaint();
        // The selection falls back to the suite's selection colour.
        const int y = tree()->visualRect(tree()->model()->index(0, 0)).center().y();
        EXPECT_EQ(QColor(image.pixel(140, y)), QColor(0x92, 0xCE, 0xFD));
    }
    // render grabs the rows alone, so the header is painted here by itself before the line for its
    // sort picture is counted.
    tree()->header()->viewport()->grab();
    EXPECT_EQ(log.count(QStringLiteral("64011")), 1);
    EXPECT_EQ(log.count(QStringLiteral("64012")), 1);
}

TEST_F(CiListTest, BadColumnOrdersAndRowsAreRefused)
{
    m_list.InsertColumn(0, u"A", LVCFMT_LEFT, 50);
    m_list.InsertColumn(1, u"B", LVCFMT_LEFT, 50);
    // With two columns the highest index is 1, so the 2 makes the whole order invalid.
    const int tooFar[] = {0, 2};
    EXPECT_FALSE(m_list.InitColumn(tooFar, 2));
    EXPECT_FALSE(m_list.InitColumn(nullptr, 2));
    const int swapped[] = {1, 0};
    EXPECT_TRUE(m_list.InitColumn(swapped, 2));
    EXPECT_EQ(tree()->header()->visualIndex(1), 0);
    // The list has no rows yet, so row 5 does not exist: setting it fails and its image reads -1.
    EXPECT_FALSE(m_list.SetItem(5, 0, LVIF_TEXT, u"x", 0, 0, 0, 0));
    EXPECT_EQ(m_list.GetItemImage(5), -1);
    EXPECT_FALSE(m_list.SortItems(nullptr, 0));
    // An order that is not each row once moves nothing.
    fill();
    const auto before = names();
    // Against five rows these are one entry short, 3 twice with 4 absent, 5 out of range, -1 out
    // of range, and one entry too many.
    for (const std::vector<int>& order : std::vector<std::vector<int>>{
             {0, 1, 2, 3}, {0, 1, 2, 3, 3}, {0, 1, 2, 3, 5}, {-1, 1, 2, 3, 4}, {4, 3, 2, 1, 0, 5}}) {
        EXPECT_FALSE(m_list.ArrangeItems(order));
        EXPECT_EQ(names(), before);
    }
    EXPECT_TRUE(m_list.ArrangeItems({4, 3, 2, 1, 0}));
    EXPECT_EQ(names(), (std::vector<std::u16string>(before.rbegin(), before.rend())));
}

// A header picture stays with its column when a column is inserted before
// it, and -1 takes it away.
TEST_F(CiListTest, HeaderPicturesMoveWithTheirColumns)
{
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.InsertColumn(0, u"Name", LVCFMT_LEFT, 120);
    m_list.InsertColumn(1, u"Phone", LVCFMT_LEFT, 120);
    m_list.SetColumnImage(0, 1);
    m_list.SetColumnImage(1, 0);
    m_list.InsertColumn(1, u"Type", LVCFMT_LEFT, 80);
    m_list.InsertColumn(0, u"", LVCFMT_LEFT, 20);
    // The two inserts leave the columns as blank, Name, Type, Phone. Name's picture 1 is now found
    // at index 1 and Phone's picture 0 at index 3, while the two new columns read -1 for none.
    EXPECT_EQ(m_list.GetColumnImage(0), -1);
    EXPECT_EQ(m_list.GetColumnImage(1), 1);
    EXPECT_EQ(m_list.GetColumnImage(2), -1);
    EXPECT_EQ(m_list.GetColumnImage(3), 0);
    m_list.SetColumnImage(3, -1);
    EXPECT_EQ(m_list.GetColumnImage(3), -1);
    m_parent.show();
    verdigo::test::grab(&m_parent, "header-picture");
}

// Grabs for review: normal, hover, pressed header, selected, disabled,
// check boxes and column pictures.
TEST_F(CiListTest, GrabsOfEachState)
{
    setUpLikeContacts();
    fill();
    m_list.Sort();
    m_parent.show();
    verdigo::test::grab(&m_parent, "normal");
    // Taken in memory for the comparisons below, beside the named grabs meant for looking at.
    const auto shot = [&] { return m_parent.grab().toImage(); };
    // A row's strip across the list, in the parent's pixels.
    const auto rowStrip = [&](int row) {
        const QRect r = tree()->visualRect(tree()->model()->index(row, 1));
        return QRect(
            tree()->viewport()->mapTo(&m_parent, QPoint(0, r.top())), QSize(tree()->viewport()->width(), r.height()));
    };
    const QImage normal = shot();

    m_list.SetCurSel(1);
    verdigo::test::grab(&m_parent, "selected");
    const QImage selected = shot();
    EXPECT_NE(normal.copy(rowStrip(1)), selected.copy(rowStrip(1))) << "the selected row is marked";
    EXPECT_EQ(normal.copy(rowStrip(2)), selected.copy(rowStrip(2))) << "and only that one";

    QTest::mouseMove(tree()->viewport(), rowCentre(3));
    // The simulated move may not bring a hover event on its own, so one is sent by hand too.
    QHoverEvent hover(QEvent::HoverEnter, rowCentre(3), rowCentre(3), QPoint());
    QCoreApplication::sendEvent(tree()->viewport(), &hover);
    verdigo::test::grab(&m_parent, "hover");
    EXPECT_NE(selected.copy(rowStrip(3)), shot().copy(rowStrip(3))) << "the row under the mouse is lit";

    QHeaderView* header = tree()->header();
    const QPoint onName(header->sectionViewportPosition(1) + 30, header->height() / 2);
    // Press and release are sent apart so that the header can be grabbed while the button is down;
    // a simulated click would let go at once.
    QMouseEvent press(
        QEvent::MouseButtonPress, onName, header->viewport()->mapToGlobal(onName), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(header->viewport(), &press);
    verdigo::test::grab(&m_parent, "header-pressed");
    const QRect headerArea(header->mapTo(&m_parent, QPoint(0, 0)), header->size());
    EXPECT_NE(selected.copy(headerArea), shot().copy(headerArea)) << "the pressed section is drawn pressed";
    QMouseEvent release(
        QEvent::MouseButtonRelease, onName, header->viewport()->mapToGlobal(onName), Qt::LeftButton, {}, {});
    QCoreApplication::sendEvent(header->viewport(), &release);

    m_list.EnableWindow(FALSE);
    verdigo::test::grab(&m_parent, "disabled");
    EXPECT_FALSE(tree()->isEnabled());
    EXPECT_NE(shot().copy(rowStrip(1)), selected.copy(rowStrip(1))) << "a disabled list draws its selection greyed";
    m_list.EnableWindow(TRUE);
}

TEST_F(CiListTest, GrabOfADetailListWithColumnPicturesAndCheckBoxes)
{
    m_list.SetHeaderColor(0xEFEFEF, 0xE7E7E7, 0xE7E7E7);
    m_list.SetBorderVisible(true, true, true, true);
    m_list.SetCellBorderVisible(true, true);
    m_list.SetRowCellColor(0xF2F2F2, 0xF2F2F2);
    m_list.SetCellBorderColor(0xD3D3D3, 0xE1E1E1);
    m_list.SetHeaderColCellColor(0, 4122, 4123, 4123);
    m_list.SetColCellColor(0, 4121);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    m_list.SetItemHeight(24);
    m_list.InsertColumn(0, u"Type", LVCFMT_LEFT, 100);
    m_list.InsertColumn(1, u"Content", LVCFMT_LEFT, 180);
    const char16_t* rows[][2]
        = {{u"Name", u"Anna Berg"}, {u"Mobile", u"+49 170 555 0101"}, {u"Email", u"anna@example.org"}};
    for (const auto& r : rows) {
        const int at = m_list.InsertItem(m_list.GetItemCount(), r[0]);
        m_list.SetItemText(at, 1, r[1]);
        // DrawItem follows the item data, so these rows need a Row as well. The first one is not
        // flagged, so their text keeps its normal colour.
        m_list.SetItemData(at, reinterpret_cast<DWORD_PTR>(&m_rows[0]));
    }
    m_list.SetCheck(1, TRUE);
    EXPECT_TRUE(m_list.GetCheck(1));
    EXPECT_FALSE(m_list.GetCheck(0));
    m_parent.show();
    // A click on a check box turns it.
    const QRect first = tree()->visualRect(tree()->model()->index(0, 0));
    // The point lies 8 pixels in from the cell's left edge, inside the box. Row 0 was found
    // unchecked above, so the tick seen next comes from this click.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, QPoint(first.left() + 8, first.center().y()));
    EXPECT_TRUE(m_list.GetCheck(0));
    verdigo::test::grab(&m_parent, "detail");
}

} // namespace
