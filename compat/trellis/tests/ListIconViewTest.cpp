/*
 * Drives a list control whose rows can be shown as a report, as large tiles or as a small-icon
 * list, and checks what it draws, selects and tells its parent in those forms. The fixture creates
 * the list with seven named rows but no pictures; a test that needs them calls useTiles() first,
 * because adding a picture before the icon list is set fails. Geometry is read back through
 * itemRect(), colours through centre() or the pixels of a grab. The last test checks row icons on
 * a CiList, with a parent of its own.
 */
#include "compat/trellis/CiList.h"
#include "compat/trellis/CxFileListCtrl.h"
#include "compat/trellis/ListIconSet.h"
#include "compat/trellis/tests/ViewsTestSupport.h"

#include "compat/win/Modules.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QCoreApplication>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using trellis_test::Recorder;

namespace {

constexpr UINT kIconListId = 9203;

// A tile as the modules compose one: a coloured picture with a darker frame.
QImage tile(QColor colour, QSize size = QSize(64, 64))
{
    // The frame takes three pixels on each side, so in a 64 by 64 picture the plain colour fills
    // 58 by 58 around the middle. That is why pictures can be told apart by their centre pixel,
    // even when scaled to 16 by 16.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour.darker(140));
    QPainter p(&image);
    p.fillRect(image.rect().adjusted(3, 3, -3, -3), colour);
    return image;
}

QColor centre(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    return image.isNull() ? QColor() : QColor(image.pixel(image.width() / 2, image.height() / 2));
}

class ListIconViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_parent.resize(420, 320);
        ASSERT_TRUE(m_list.Create(trellis_test::kChildVisible, RECT{0, 0, 420, 320}, &m_parent, kIconListId));
        m_list.InsertColumn(0, u"Name", 0, 200);
        for (const char16_t* name : {u"beach.mp4", u"birthday party in the garden.mp4", u"city.mp4", u"dog.mp4",
                 u"evening.mp4", u"forest walk.mp4", u"garden.mp4"})
            m_list.InsertItem(m_list.GetItemCount(), name);
    }

    // The first picture given is the default and the second its selected form. Rows that get no
    // image here show it. The red picture has no selected form, which exercises the fallback to
    // the normal one.
    void useTiles()
    {
        ASSERT_TRUE(
            m_list.SetIconList(tile(QColor(0xE8, 0xF7, 0xF5)), tile(QColor(0xFD, 0xCE, 0x92)), 16, 16, 64, 64, 24));
        m_blue = m_list.AddIcon(tile(QColor(0x40, 0x80, 0xD0)), tile(QColor(0x20, 0x50, 0xA0)));
        m_red = m_list.AddIcon(tile(QColor(0xD0, 0x40, 0x40)), QImage());
        m_list.SetItem(0, 0, LVIF_IMAGE, nullptr, m_blue, 0, 0, 0);
        m_list.SetItem(2, 0, LVIF_IMAGE, nullptr, m_red, 0, 0, 0);
    }

    QListView* iconView() const { return qobject_cast<QListView*>(m_list.itemView()); }

    QRect itemRect(int row) const
    {
        RECT r{};
        EXPECT_TRUE(m_list.GetItemRect(row, &r));
        // RECT leaves out its right and bottom edge while a QRect made from two points includes
        // both, hence the -1: left 0 and right 100 become a QRect of width 100.
        return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    }

    Recorder m_parent;
    CxFileListCtrl m_list;
    int m_blue = -1;
    int m_red = -1;
};

TEST_F(ListIconViewTest, RowsShowTheirOwnIconOrTheDefault)
{
    EXPECT_EQ(m_list.AddIcon(tile(Qt::red), QImage()), -1) << "no icon set yet";
    EXPECT_TRUE(m_list.rowIcon(0, true, false).isNull());
    useTiles();
    ASSERT_EQ(m_blue, 1);
    ASSERT_EQ(m_red, 2);
    m_list.SetItem(3, 0, LVIF_IMAGE, nullptr, 9, 0, 0, 0);

    struct Case
    {
        int row;
        bool large;
        bool selected;
        QColor expected;
        QSize size;
    };
    const Case cases[] = {
        {0, true, false, QColor(0x40, 0x80, 0xD0), QSize(64, 64)},
        {0, true, true, QColor(0x20, 0x50, 0xA0), QSize(64, 64)},
        {0, false, false, QColor(0x40, 0x80, 0xD0), QSize(16, 16)},
        {2, true, true, QColor(0xD0, 0x40, 0x40), QSize(64, 64)}, // no selected picture: the normal one
        {1, true, false, QColor(0xE8, 0xF7, 0xF5), QSize(64, 64)}, // no image: the default
        {1, true, true, QColor(0xFD, 0xCE, 0x92), QSize(64, 64)},
        {3, false, false, QColor(0xE8, 0xF7, 0xF5), QSize(16, 16)}, // an index past the set: the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << (c.large ? " large" : " small")
                                        << (c.selected ? " selected" : ""));
        const QPixmap icon = m_list.rowIcon(c.row, c.large, c.selected);
        EXPECT_EQ(icon.size(), c.size);
        EXPECT_EQ(centre(icon), c.expected);
    }

    EXPECT_TRUE(m_list.ReplaceIcon(m_blue, tile(Qt::green), QImage()));
    EXPECT_EQ(centre(m_list.rowIcon(0, true, false)), QColor(Qt::green));
    EXPECT_FALSE(m_list.ReplaceIcon(7, tile(Qt::green), QImage()));
    EXPECT_FALSE(m_list.ReplaceIcon(-1, tile(Qt::green), QImage()));
    // A small width of 0 is refused. The set from useTiles() must survive the refusal, since the
    // next AddIcon and large() still work with it.
    EXPECT_FALSE(m_list.SetIconList(tile(Qt::red), QImage(), 0, 16, 64, 64, 24));
    // A picture larger than the tile is fitted, keeping its proportions.
    const int wide = m_list.AddIcon(tile(Qt::blue, QSize(256, 128)), QImage());
    // The limit is 64 by 64: the width of 256 needs a division by 4, and the height follows from
    // 128 to 32.
    EXPECT_EQ(m_list.iconSet().large(wide, false).size(), QSize(64, 32));
}

TEST_F(ListIconViewTest, TheIconViewLaysTilesOutOnTheIconSpacing)
{
    useTiles();
    m_list.SetIconSpacing(100, 110);
    m_parent.show();
    EXPECT_EQ(m_list.itemView(), m_list.control()) << "a list starts as a report";
    // The view types are values inside LVS_TYPEMASK, not separate bits, and LVS_ICON is 0. The
    // whole mask therefore has to be removed; adding LVS_ICON alone would leave the report style
    // in place.
    EXPECT_TRUE(m_list.ModifyStyle(LVS_TYPEMASK, LVS_ICON));
    EXPECT_EQ(m_list.GetStyle() & LVS_TYPEMASK, LVS_ICON);
    ASSERT_NE(iconView(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(iconView()->isVisible());
    EXPECT_EQ(iconView()->viewMode(), QListView::IconMode);
    EXPECT_EQ(iconView()->geometry(), m_list.control()->rect());

    // Four 100-pixel cells fit in 420 pixels; the fifth row starts the next line.
    const QRect first = itemRect(0);
    // Positions are compared with row 0 and not with fixed numbers, so a margin around the whole
    // grid does not matter; only the steps of 100 and 110 must be exact.
    EXPECT_EQ(itemRect(1).left() - first.left(), 100);
    EXPECT_EQ(itemRect(1).top(), first.top());
    EXPECT_EQ(itemRect(4).left(), first.left());
    EXPECT_EQ(itemRect(4).top() - first.top(), 110);
    EXPECT_LE(first.width(), 100);
    EXPECT_GE(first.width(), 64);

    // The list follows its window's size.
    m_list.MoveWindow(0, 0, 220, 320);
    QCoreApplication::processEvents();
    EXPECT_EQ(iconView()->geometry(), m_list.control()->rect());
    // 220 pixels hold two cells of 100, so rows 0 and 1 fill the first line and row 2 starts the
    // second.
    EXPECT_EQ(itemRect(2).left(), first.left()) << "two cells a line now";

    m_list.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    // Back in report form, itemView() is the control itself, which is no QListView, so the cast in
    // iconView() gives null.
    EXPECT_FALSE(iconView());
    EXPECT_EQ(m_list.itemView(), m_list.control());
}

TEST_F(ListIconViewTest, TheIconViewSharesRowsSelectionAndNotifications)
{
    useTiles();
    m_list.SetIconSpacing(100, 110);
    m_list.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
    m_parent.show();
    QCoreApplication::processEvents();
    QListView* view = iconView();
    ASSERT_NE(view, nullptr);

    // The record is emptied before each action, so the messages counted afterwards belong to that
    // action alone.
    m_parent.received.clear();
    // itemRect() is measured from the control's corner, but mouseClick expects a point within the
    // viewport; taking away the viewport's position converts one to the other.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, itemRect(2).center() - view->viewport()->pos());
    EXPECT_EQ(m_list.GetItemState(2, LVIS_SELECTED), static_cast<UINT>(LVIS_SELECTED));
    EXPECT_EQ(m_list.GetSelCount(), 1);
    ASSERT_FALSE(m_parent.of(WM_CXLIST_SELCHANGED).empty());
    EXPECT_EQ(m_parent.of(WM_CXLIST_SELCHANGED).back().wParam, kIconListId);

    m_list.SetCurSel(5);
    EXPECT_TRUE(view->selectionModel()->isSelected(view->model()->index(5, 0)));

    m_parent.received.clear();
    emit view->doubleClicked(view->model()->index(1, 0));
    EXPECT_EQ(m_parent.of(WM_CXLIST_DBLCLK).size(), 1u);

    m_parent.received.clear();
    emit view->customContextMenuRequested(itemRect(3).center());
    ASSERT_EQ(m_parent.of(WM_CXLIST_RCLICK).size(), 1u);

    // Rows added or sorted show up in the icon view at once.
    m_list.InsertItem(0, u"aardvark.mp4");
    EXPECT_EQ(view->model()->rowCount(), 8);
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QStringLiteral("aardvark.mp4"));
}

// Typing in the icon view finds rows by the texts they show, as the report does.
TEST_F(ListIconViewTest, TypingInTheIconViewFindsTheShownTexts)
{
    // Rows without texts of their own, named from elsewhere.
    class NamedElsewhere : public CxListCtrl
    {
    public:
        // The rows are inserted with empty texts, so a search over stored texts finds nothing;
        // typing can match only if it asks this override. Rows outside 0 to 3 give an empty
        // string.
        std::u16string ShownText(int row, int) const override
        {
            static const char16_t* names[] = {u"beach", u"birthday", u"city", u"dog"};
            return row >= 0 && row < 4 ? names[row] : u"";
        }
    } list;
    ASSERT_TRUE(list.Create(trellis_test::kChildVisible, RECT{0, 0, 420, 320}, &m_parent, kIconListId + 1));
    list.InsertColumn(0, u"Name", 0, 200);
    for (int row = 0; row < 4; ++row)
        list.InsertItem(row, u"");
    list.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
    m_parent.show();
    auto* view = qobject_cast<QListView*>(list.itemView());
    ASSERT_NE(view, nullptr);
    view->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClicks(view, QStringLiteral("d"));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 3);
    EXPECT_EQ(list.GetSelCount(), 1);
}

TEST_F(ListIconViewTest, FileNamesFindTheirRowAndSortIgnoringCase)
{
    const char16_t* names[] = {u"b.jpg", u"C.jpg", u"a.jpg"};
    m_list.RemoveAllContent();
    std::vector<std::u16string> paths;
    for (const char16_t* n : names)
        paths.push_back(std::u16string(u"/pics/") + n);
    m_list.UpdateContent(paths, 1, nullptr, nullptr);
    // The data ties each row to its file: b.jpg has 100, C.jpg 101 and a.jpg 102. After sorting,
    // 102 in row 0 proves that the data moved with the name.
    for (int row = 0; row < 3; ++row)
        m_list.SetItemData(row, static_cast<DWORD_PTR>(100 + row));

    // Ignoring case, the order is a, b, C. A comparison by character code would put C.jpg first,
    // since capitals come before small letters.
    m_list.ReSortAllItems();
    EXPECT_EQ(m_list.GetItemFileName(0), u"a.jpg");
    EXPECT_EQ(m_list.GetItemFileName(2), u"C.jpg");
    EXPECT_EQ(m_list.GetItemData(0), 102u) << "rows keep their data";
    m_list.ModifyStyle(0, LVS_SORTDESCENDING);
    m_list.ReSortAllItems();
    EXPECT_EQ(m_list.GetItemFileName(0), u"C.jpg");
    EXPECT_EQ(m_list.GetItemData(0), 101u);

    // Descending order is now C, b, a, so b.jpg is row 1 and is found despite the capitals; a.jpg,
    // looked up next, is row 2.
    EXPECT_TRUE(m_list.SetCurSelFile(u"B.JPG", TRUE));
    EXPECT_EQ(m_list.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_TRUE(m_list.SetCurSelFile(u"a.jpg", TRUE));
    EXPECT_EQ(m_list.GetSelCount(), 1) << "the file alone is selected";
    EXPECT_EQ(m_list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_FALSE(m_list.SetCurSelFile(u"gone.jpg", TRUE));
    EXPECT_FALSE(m_list.SetCurSelFile(nullptr, TRUE));
}

// Grabs for review: tiles (normal, selected, disabled), a report with row
// icons, the small-icon list.
TEST_F(ListIconViewTest, GrabsOfTheIconViewAndOfIconsInRows)
{
    useTiles();
    m_list.SetTextColor(0x303030);
    m_list.SetIconSpacing(100, 110);
    m_list.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
    m_parent.show();
    QCoreApplication::processEvents();
    verdigo::test::grab(&m_parent, "icon-view");
    m_list.SetCurSel(0);
    // The pixel check below expects row 0 in its selected picture, so this second call has to add
    // row 1 to the selection and not replace row 0.
    m_list.SetCurSel(1);
    verdigo::test::grab(&m_parent, "icon-view-selected");
    // The selected tile shows its selected picture.
    const QImage shot = m_list.control()->grab().toImage();
    const QRect first = itemRect(0);
    // 34 pixels below the item's top lies well inside the 64-pixel tile, whose frame is only 3
    // pixels wide.
    EXPECT_EQ(QColor(shot.pixel(first.center().x(), first.top() + 34)), QColor(0x20, 0x50, 0xA0));
    m_list.EnableWindow(FALSE);
    verdigo::test::grab(&m_parent, "icon-view-disabled");
    EXPECT_NE(m_list.control()->grab().toImage(), shot) << "a disabled view draws differently";
    m_list.EnableWindow(TRUE);

    m_list.ModifyStyle(LVS_TYPEMASK, LVS_LIST);
    QCoreApplication::processEvents();
    verdigo::test::grab(&m_parent, "small-icon-list");

    m_list.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    m_list.InsertColumn(1, u"Size", LVCFMT_RIGHT, 80);
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        m_list.SetItemText(row, 1, u"12 MB");
    QCoreApplication::processEvents();
    verdigo::test::grab(&m_parent, "report-with-icons");
}

TEST(CiListIconsTest, ReportRowsDrawTheirIconFromTheIconSet)
{
    Recorder parent;
    parent.resize(300, 200);
    CiList list;
    ASSERT_TRUE(list.Create(trellis_test::kChildVisible, RECT{0, 0, 300, 200}, &parent, 8221));
    list.SetItemHeight(24);
    list.InsertColumn(0, u"", LVCFMT_IMAGE, 24);
    list.InsertColumn(1, u"Title", LVCFMT_LEFT, 200);
    list.SetIconList(tile(QColor(0xE8, 0xF7, 0xF5), QSize(16, 16)), QImage(), 16, 16, 32, 32, 24);
    const int playing = list.AddIcon(tile(QColor(0x16, 0x8A, 0x80), QSize(16, 16)), QImage());
    for (const char16_t* title : {u"Morning", u"Noon", u"Night"})
        list.SetItemText(list.InsertItem(list.GetItemCount(), u"", -1), 1, title);
    list.SetItem(1, 0, LVIF_IMAGE, nullptr, playing, 0, 0, 0);
    parent.show();
    QCoreApplication::processEvents();
    // visualRect() answers in viewport coordinates, so the viewport is grabbed and not the whole
    // control; with the header included, the pixels would be shifted.
    const QImage shot = list.control()->viewport()->grab().toImage();
    QTreeWidget* tree = list.control();
    const QRect cell = tree->visualRect(tree->model()->index(1, 0));
    EXPECT_EQ(QColor(shot.pixel(cell.center())), QColor(0x16, 0x8A, 0x80));
    const QRect other = tree->visualRect(tree->model()->index(0, 0));
    EXPECT_EQ(QColor(shot.pixel(other.center())), QColor(0xE8, 0xF7, 0xF5)) << "the default icon";
    verdigo::test::grab(&parent, "cilist-row-icons");
}

} // namespace
