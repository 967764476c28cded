/*
 * Checks the vertical splitter at two levels. The table tests call the pure functions that limit
 * the bar and place a pane from plain rectangles. The fixture tests then bind a CxDlgVerSplitter
 * to labels in an 800 pixel wide dialog and drag the bar with mouse events. Binding must come
 * before attaching panes, and each pane follows the bar's near edge at its own offset, either
 * stretching or moving whole.
 */
#include "compat/trellis/CxDlgVerSplitter.h"
#include "compat/trellis/SplitterLimits.h"

#include "sdk/tests/support/gui/GuiTest.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using compat::trellis::clampSplitterLeft;
using compat::trellis::placeLeftPane;
using compat::trellis::placeRightPane;

// The allowed range runs from minLeft to client - bar - minRight. When the window is too narrow
// the range turns inside out: with a client of 400 the right limit is 400 - 4 - 300 = 96, below
// the left minimum of 120, and 120 is the answer.
TEST(SplitterLimits, TheBarStaysWithinBothPanesMinimumWidths)
{
    struct Case
    {
        int proposed, bar, client, minLeft, minRight, expected;
    };
    const Case cases[] = {
        {300, 4, 800, 120, 300, 300}, // inside both limits
        {50, 4, 800, 120, 300, 120}, // left pane too narrow
        {600, 4, 800, 120, 300, 496}, // right pane too narrow: 800 - 4 - 300
        {496, 4, 800, 120, 300, 496}, // exactly at the right limit
        {497, 4, 800, 120, 300, 496}, {120, 4, 800, 120, 300, 120}, // exactly at the left limit
        {300, 4, 400, 120, 300, 120}, // too narrow for both: the left minimum wins
        {-40, 4, 800, 0, 0, 0}, // never left of the window
        {900, 4, 800, 0, 0, 796}, // never past its right edge
        {200, 4, 800, 200, 200, 200}, // a quarter each, as the file manager sets them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "proposed " << c.proposed << " client " << c.client);
        EXPECT_EQ(clampSplitterLeft(c.proposed, c.bar, c.client, c.minLeft, c.minRight), c.expected);
    }
}

// A left pane's right edge goes to bar.left - offset, a right pane's left edge to bar.right +
// offset. With stretch the far edge stays; without it the width stays. For the arrow, 300 - 5 =
// 295 is the right edge and its width of 16 puts the left at 279. In the last case the left edge
// becomes 304 + 16 = 320, past the old right edge of 200, so the pane collapses to zero width.
TEST(SplitterLimits, PanesFollowTheBarByTheirOffsetAndStretchFlag)
{
    const RECT bar{300, 0, 304, 400};
    struct Case
    {
        bool left;
        RECT pane;
        int offset;
        bool stretch;
        RECT expected;
    };
    const Case cases[] = {
        {true, {0, 10, 250, 390}, 0, true, {0, 10, 300, 390}}, // the list grows to the bar
        {true, {200, 5, 216, 21}, 5, false, {279, 5, 295, 21}}, // an arrow moves along
        {true, {10, 5, 200, 21}, 21, true, {10, 5, 279, 21}},
        {false, {260, 10, 700, 30}, 150, true, {454, 10, 700, 30}}, // a field keeps its right edge
        {false, {260, 10, 400, 30}, 10, false, {314, 10, 454, 30}}, // a label moves whole
        {false, {100, 10, 200, 30}, 16, true, {320, 10, 320, 30}}, // never inside out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.left ? "left" : "right") << " pane at " << c.pane.left);
        // The offset is measured from the side of the bar that faces the pane, so each side has
        // its own function.
        const RECT got = c.left ? placeLeftPane(c.pane, bar, c.offset, c.stretch)
                                : placeRightPane(c.pane, bar, c.offset, c.stretch);
        EXPECT_EQ(got.left, c.expected.left);
        EXPECT_EQ(got.top, c.expected.top);
        EXPECT_EQ(got.right, c.expected.right);
        EXPECT_EQ(got.bottom, c.expected.bottom);
    }
}

class Pane : public CWndT<QWidget>
{
public:
    explicit Pane(QWidget* parent = nullptr)
        : CWndT<QWidget>(parent)
    { }
};

class SplitterTest : public ::testing::Test
{
protected:
    // The controls already sit where the offsets in bindLikeMessages put them. The bar ends at
    // 284, so the right panes start at 294, 434 and 300 for offsets 10, 150 and 16. The first
    // layout therefore moves nothing.
    void SetUp() override
    {
        m_dialog.resize(800, 300);
        m_dialog.setStyleSheet(QStringLiteral("QLabel { background: white; border: 1px solid #c0c0c0; }"));
        add(11202, QRect(0, 0, 280, 300), QStringLiteral("list"));
        add(11225, QRect(280, 0, 4, 300), QString());
        add(11205, QRect(294, 10, 60, 20), QStringLiteral("To:"));
        add(11231, QRect(434, 10, 356, 20), QStringLiteral("recipients"));
        add(11232, QRect(300, 40, 490, 250), QStringLiteral("conversation"));
    }

    // The dialog owns the label as its Qt parent. The control id is what the splitter and item()
    // later find it by.
    QLabel* add(int id, QRect at, const QString& text)
    {
        auto* w = new QLabel(text, &m_dialog);
        compat::ui::setControlId(w, id);
        w->setGeometry(at);
        return w;
    }

    QWidget* item(int id) { return compat::ui::findControl(&m_dialog, id); }

    void bindLikeMessages()
    {
        ASSERT_TRUE(m_splitter.BindWithControl(&m_dialog, 11225));
        EXPECT_TRUE(m_splitter.AttachAsRightPane(11205, 10, 0));
        EXPECT_TRUE(m_splitter.AttachAsRightPane(11231, 150, 1));
        EXPECT_TRUE(m_splitter.AttachAsRightPane(11232, 16, 1));
        EXPECT_TRUE(m_splitter.AttachAsLeftPane(11202, 0, 1));
        // A failed attach must leave the binding and the panes attached before it working, since
        // the drags that follow depend on them.
        EXPECT_FALSE(m_splitter.AttachAsLeftPane(99999, 0, 1)) << "no such control";
        m_splitter.SetMinWidth(120, 300);
        m_splitter.RecalcLayout();
        m_splitter.SetWndBkColor(0xA8A8A8);
    }

    // Only the difference between the two x values matters: the press is at (2, 150) in the bar's
    // own coordinates, the middle of its 4 x 300 area. fromX should be the bar's current position
    // for toX to be its target.
    void drag(int fromX, int toX)
    {
        QWidget* bar = item(11225);
        const QPoint start(2, 150);
        QTest::mousePress(bar, Qt::LeftButton, {}, start);
        // Built by hand so that the event states the left button as held during the move, with
        // matching local and global positions.
        QMouseEvent move(QEvent::MouseMove, QPointF(start.x() + (toX - fromX), start.y()),
            bar->mapToGlobal(QPointF(start.x() + (toX - fromX), start.y())), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(start.x() + (toX - fromX), start.y()));
    }

    Pane m_dialog;
    // Declared after the dialog, so it is destroyed while the dialog and its controls still exist.
    CxDlgVerSplitter m_splitter;
};

TEST_F(SplitterTest, DraggingTheBarMovesThePanesWithinTheLimits)
{
    bindLikeMessages();
    m_dialog.show();
    EXPECT_EQ(item(11225)->x(), 280);
    EXPECT_EQ(item(11202)->geometry(), QRect(0, 0, 280, 300));
    EXPECT_EQ(item(11205)->geometry(), QRect(294, 10, 60, 20));
    EXPECT_EQ(item(11231)->geometry(), QRect(434, 10, 356, 20));
    verdigo::test::grab(&m_dialog, "normal");

    // The bar now ends at 384. The stretched field starts at 384 + 150 = 534 and keeps its right
    // edge at 790, leaving a width of 256, while the label keeps its 60 pixels and moves to 394.
    drag(280, 380);
    EXPECT_EQ(item(11225)->x(), 380);
    EXPECT_EQ(item(11202)->geometry(), QRect(0, 0, 380, 300));
    EXPECT_EQ(item(11205)->geometry(), QRect(394, 10, 60, 20));
    EXPECT_EQ(item(11231)->geometry(), QRect(534, 10, 256, 20));
    EXPECT_EQ(item(11232)->geometry(), QRect(400, 40, 390, 250));
    verdigo::test::grab(&m_dialog, "dragged");

    drag(380, 780); // the right side keeps 300 pixels
    EXPECT_EQ(item(11225)->x(), 800 - 4 - 300);
    drag(496, 10); // the left side keeps 120
    EXPECT_EQ(item(11225)->x(), 120);
    EXPECT_EQ(item(11202)->width(), 120);
}

TEST_F(SplitterTest, UnbindingLeavesTheControlsWhereTheyAre)
{
    bindLikeMessages();
    m_splitter.Unbind();
    EXPECT_EQ(m_splitter.widget(), nullptr);
    // The same drag that moves the bar when bound must now do nothing.
    drag(280, 380);
    EXPECT_EQ(item(11225)->x(), 280);
    EXPECT_FALSE(m_splitter.AttachAsLeftPane(11202, 0, 1)) << "not bound";
    // A bind needs both an existing parent and a control with that id; each is left out in turn.
    CxDlgVerSplitter other;
    EXPECT_FALSE(other.BindWithControl(&m_dialog, 4242)) << "no such control";
    EXPECT_FALSE(other.BindWithControl(nullptr, 11225));
}

} // namespace
