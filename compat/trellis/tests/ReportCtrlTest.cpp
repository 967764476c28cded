/*
 * Checks a report grid in which each cell can carry an image and a text colour, both given as
 * indexes into tables set up beforehand. The fixture fills those tables and adds three columns and
 * three empty rows; the tests then change cells through the grid and read the result back from the
 * QTreeWidget underneath. Clicks and the saved header layout are checked the same way, between the
 * Qt widget and the grid's own interface.
 */
#include "compat/trellis/CReportCtrl.h"
#include "compat/trellis/tests/ViewsTestSupport.h"

#include "compat/ui/CImageList.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using trellis_test::Recorder;

namespace {

constexpr UINT kGridId = 4301;

class ReportCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_parent.resize(420, 260);
        ASSERT_TRUE(m_grid.Create(trellis_test::kChildVisible, RECT{10, 10, 410, 250}, &m_parent, kGridId));
        m_images.Create(16, 16, 0, 0, 1);
        // The order fixes the indexes: red is 0, green 1 and blue 2.
        for (QColor colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
            QImage piece(16, 16, QImage::Format_RGB32);
            piece.fill(colour);
            m_images.Add(piece);
        }
        m_grid.SetImageList(&m_images, LVSIL_SMALL);
        m_grid.SetColor(3, 0x804000);
        m_grid.SetColor(5, 0xFF0000);
        m_grid.InsertColumn(0, u"Sync", 0x011D0800, 40);
        m_grid.InsertColumn(1, u"Name", 0x04084800, 150);
        m_grid.InsertColumn(2, u"Remark", 0x04084800, 150);
        for (int row = 0; row < 3; ++row)
            m_grid.InsertItem(row, u"");
    }

    QTreeWidget* tree() const { return qobject_cast<QTreeWidget*>(m_grid.widget()); }

    Recorder m_parent;
    CReportCtrl m_grid;
    CImageList m_images;
};

TEST_F(ReportCtrlTest, EveryCellKeepsItsImageAndColour)
{
    ASSERT_EQ(m_grid.GetColumnCount(), 3);
    EXPECT_TRUE(m_grid.SetItemImage(1, 0, 2));
    EXPECT_TRUE(m_grid.SetItemText(1, 1, u"Ann Lee"));
    EXPECT_TRUE(m_grid.SetItemTextColor(1, 1, 5));
    EXPECT_TRUE(m_grid.SetItemTextColor(1, 2, 3));
    EXPECT_FALSE(m_grid.SetItemImage(7, 0, 1)); // no such row
    EXPECT_FALSE(m_grid.SetItemTextColor(1, 9, 1)); // no such column

    EXPECT_EQ(m_grid.GetItemImage(1, 0), 2);
    EXPECT_EQ(m_grid.GetItemImage(0, 0), -1);
    EXPECT_EQ(m_grid.GetItemTextColor(1, 1), 5);
    QTreeWidgetItem* item = tree()->topLevelItem(1);
    // COLORREF is blue-green-red.
    EXPECT_EQ(item->foreground(1).color(), QColor(0x00, 0x00, 0xFF));
    // 0x804000 splits into blue 0x80, green 0x40 and red 0x00, which is QColor(0x00, 0x40, 0x80).
    EXPECT_EQ(item->foreground(2).color(), QColor(0x00, 0x40, 0x80));
    EXPECT_EQ(item->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::blue));
    // An index without a colour draws the list's own.
    m_grid.SetItemTextColor(1, 1, 6);
    // The fixture gives no colour to index 6. The blue set earlier must be removed from the cell,
    // not merely left unchanged.
    EXPECT_FALSE(item->data(1, Qt::ForegroundRole).isValid());
}

TEST_F(ReportCtrlTest, AClickNamesItsRowAndColumn)
{
    m_parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_parent));
    const QRect cell = tree()->visualItemRect(tree()->topLevelItem(2));
    // Column 0 is 40 wide, so this is 50 pixels from the left, inside column 1.
    const int x = tree()->header()->sectionPosition(1) + 10;
    struct Seen
    {
        int row = -1;
        int column = -1;
    } seen;
    m_parent.received.clear();
    QObject::connect(tree(), &QTreeWidget::itemClicked, tree(), [&](QTreeWidgetItem* item, int column) {
        seen = {tree()->indexOfTopLevelItem(item), column};
    });
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, QPoint(x, cell.center().y()));
    const auto notes = m_parent.of(WM_NOTIFY);
    ASSERT_FALSE(notes.empty());
    bool found = false;
    for (const auto& note : notes)
        found = found || note.notifyCode == CReportCtrl::kCellClick;
    EXPECT_TRUE(found);
    EXPECT_EQ(seen.row, 2);
    EXPECT_EQ(seen.column, 1);
}

TEST_F(ReportCtrlTest, TheHeaderLayoutIsKeptAsTextAndOnlySoundTextIsTakenBack)
{
    CFlatHeaderCtrl& header = m_grid.GetFlatHeader();
    tree()->header()->moveSection(2, 0);
    tree()->header()->resizeSection(1, 77);
    // The text is the column count, then the index and width of each column in the order shown:
    // column 2 was moved to the front, and column 1 is now 77 wide.
    const std::u16string kept = header.SaveLayout();
    EXPECT_EQ(kept, u"3:2,150;0,40;1,77;");
    // Disturbs the order first, so that a restore that does nothing would be noticed.
    tree()->header()->moveSection(0, 2);
    ASSERT_TRUE(header.RestoreLayout(kept));
    EXPECT_EQ(header.SaveLayout(), kept);

    // In turn: empty, a count other than 3, column 0 twice, a column 9 that does not exist, a
    // negative width, text after the last entry, and a letter where a width belongs. Each must be
    // refused whole, leaving the layout as it was.
    for (std::u16string bad : {u"", u"2:0,1;1,1;", u"3:0,1;0,1;1,1;", u"3:0,1;1,1;9,1;", u"3:0,1;1,1;2,-4;",
             u"3:0,1;1,1;2,1;x", u"3:0,1;1,1;2,\u00e9;"}) {
        SCOPED_TRACE(std::string(bad.begin(), bad.end()));
        EXPECT_FALSE(header.RestoreLayout(bad));
        EXPECT_EQ(header.SaveLayout(), kept);
    }
    EXPECT_TRUE(header.SetHeaderProperty(CFlatHeaderCtrl::kSortPicture, 13228));
    EXPECT_EQ(header.GetHeaderProperty(CFlatHeaderCtrl::kSortPicture), 13228);
    EXPECT_EQ(header.GetHeaderProperty(99), 0);
}

} // namespace
