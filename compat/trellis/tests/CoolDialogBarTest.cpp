/*
 * Docks dialog bars on the slots of a frame window and checks their size, their insets and the
 * resizing of their edge. The fixture owns the frame, and a test creates its bars on it. dragEdge
 * sends the press, the move and, if asked, the release straight to a bar, so leaving out the
 * release keeps a drag open while its live width is read. LimitedBar takes the release through its
 * message map and clamps the size after tracking has stopped.
 */
#include "compat/trellis/CCoolDialogBar.h"
#include "compat/trellis/ListDefs.h"

#include "compat/ui/CDialog.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class Content : public CWndT<QWidget>
{
public:
    explicit Content(const QString& text)
    {
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(text);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        // A child widget does not paint its own background by default, so without this the palette
        // colour set below would not show in the grabs.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0xE8, 0xF7, 0xF5));
        setPalette(p);
    }
};

// A bar that keeps its size within limits at the end of a drag, as the
// host's sidebar bar does.
class LimitedBar : public CCoolDialogBar
{
public:
    // Width kept free for the rest of the frame: in a frame 900 wide the bar may end at 350 at
    // most.
    int minOther = 550;
    // Applied after the cap, so it wins when the two conflict: at an extent of 600 the cap gives
    // 50 and the bar ends at 150.
    int minSize = 150;
    int ends = 0;

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnBarButtonUp(WPARAM wParam, LPARAM lParam)
    {
        if (!m_bTracking)
            return CCoolDialogBar::OnLButtonUp(wParam, lParam);
        ++ends;
        // TRUE keeps the dragged size, which GetDockedSize then returns as the input of the clamp
        // below.
        StopTracking(TRUE);
        const int extent = GetDockSite()->width();
        const int size = std::min(extent - minOther, GetDockedSize());
        SetDockedSize(size >= minSize ? size : minSize);
        return 0;
    }
};

// WM_LBUTTONUP goes to the handler above; messages not listed go on to the map of CCoolDialogBar.
BEGIN_MESSAGE_MAP(LimitedBar, CCoolDialogBar)
ON_MESSAGE(WM_LBUTTONUP, &LimitedBar::OnBarButtonUp)
END_MESSAGE_MAP()

class CoolDialogBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_frame.resize(900, 500);
        m_frame.SetClient(new QLabel(QStringLiteral("client")));
    }

    // Drags the bar's edge by dx (dy for a horizontal bar).
    void dragEdge(CCoolDialogBar& bar, QPoint from, QPoint by, bool release = true)
    {
        QMouseEvent press(QEvent::MouseButtonPress, from, bar.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&bar, &press);
        const QPoint to = from + by;
        // A move names no changed button and gives the left one as held; the release does the
        // opposite, because the button is already up by then.
        QMouseEvent move(QEvent::MouseMove, to, bar.mapToGlobal(from) + by, Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&bar, &move);
        if (release) {
            QMouseEvent up(QEvent::MouseButtonRelease, to, bar.mapToGlobal(from) + by, Qt::LeftButton, {}, {});
            QCoreApplication::sendEvent(&bar, &up);
        }
    }

    CFrameWnd m_frame;
};

TEST_F(CoolDialogBarTest, DocksOnTheFramesSlotsWithTheDialogInsideItsInsets)
{
    auto* left = new LimitedBar;
    Content* sidebar = new Content(QStringLiteral("sidebar"));
    ASSERT_TRUE(left->Create(&m_frame, sidebar, 59420, CBRS_ALIGN_LEFT | CBRS_SIZE_DYNAMIC, 200));
    auto* top = new CCoolDialogBar;
    ASSERT_TRUE(top->Create(&m_frame, new Content(QStringLiteral("tool bar")), 59421, CBRS_ALIGN_TOP, 45));
    auto* bottom = new CCoolDialogBar;
    ASSERT_TRUE(bottom->Create(&m_frame, new Content(QStringLiteral("status bar")), 59422, CBRS_ALIGN_BOTTOM, 28));
    m_frame.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(m_frame.bars().size(), 3u);
    EXPECT_FALSE(left->IsHorz());
    EXPECT_TRUE(top->IsHorz());
    EXPECT_EQ(left->width(), 200);
    EXPECT_EQ(left->GetInsetNear() + left->GetInsetFar(), 4);
    // The 200 wide bar gives 4 pixels to its insets. The dialog starts at 0 and gets 196, so the
    // strip lies wholly at the right, where the edge is dragged.
    EXPECT_EQ(sidebar->geometry(), QRect(0, 0, 196, left->height()));
    EXPECT_EQ(top->height(), 45);
    EXPECT_EQ(top->GetInsetNear() + top->GetInsetFar(), 0);
    EXPECT_EQ(top->GetDialog()->widget()->height(), 45);
    EXPECT_EQ(bottom->height(), 28);
    // Top above the left bar, bottom below it.
    EXPECT_LT(top->mapTo(&m_frame, QPoint()).y(), left->mapTo(&m_frame, QPoint()).y());
    EXPECT_GT(bottom->mapTo(&m_frame, QPoint()).y(), left->mapTo(&m_frame, QPoint()).y());
    verdigo::test::grab(&m_frame, "docked");

    // Dragging the edge tracks until the button comes up.
    dragEdge(*left, QPoint(198, 100), QPoint(60, 0), false);
    EXPECT_TRUE(left->IsTracking());
    EXPECT_EQ(left->width(), 260);
    verdigo::test::grab(&m_frame, "tracking");
    QMouseEvent up(
        QEvent::MouseButtonRelease, QPoint(258, 100), left->mapToGlobal(QPoint(258, 100)), Qt::LeftButton, {}, {});
    QCoreApplication::sendEvent(left, &up);
    EXPECT_FALSE(left->IsTracking());
    EXPECT_EQ(left->ends, 1);
    EXPECT_EQ(left->GetDockedSize(), 260);
    EXPECT_EQ(sidebar->width(), 256);
}

TEST_F(CoolDialogBarTest, TheDerivedBarClampsTheSizeWhenTheDragEnds)
{
    auto* left = new LimitedBar;
    ASSERT_TRUE(left->Create(
        &m_frame, new Content(QStringLiteral("sidebar")), 59420, CBRS_ALIGN_LEFT | CBRS_SIZE_DYNAMIC, 200));
    m_frame.show();
    QCoreApplication::processEvents();
    struct Case
    {
        int by;
        int expected;
    };
    // The cases share one bar, so each starts at the width the last one left: 200 + 400 is capped
    // to 350, 350 - 300 is raised to 150, and 150 + 20 stays 170.
    const Case cases[] = {{400, 900 - 550}, {-300, 150}, {20, 170}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drag by " << c.by);
        const int edge = left->width() - 2;
        dragEdge(*left, QPoint(edge, 100), QPoint(c.by, 0));
        EXPECT_EQ(left->GetDockedSize(), c.expected);
        EXPECT_EQ(left->width(), c.expected);
    }
}

TEST_F(CoolDialogBarTest, StopTrackingWithoutAcceptingPutsTheSizeBack)
{
    auto* left = new CCoolDialogBar;
    ASSERT_TRUE(left->Create(
        &m_frame, new Content(QStringLiteral("sidebar")), 59420, CBRS_ALIGN_LEFT | CBRS_SIZE_DYNAMIC, 180));
    m_frame.show();
    dragEdge(*left, QPoint(178, 50), QPoint(40, 0), false);
    EXPECT_EQ(left->width(), 220);
    left->StopTracking(FALSE);
    EXPECT_FALSE(left->IsTracking());
    EXPECT_EQ(left->width(), 180);

    // A press away from the edge, or on a bar that is not resizable, tracks nothing.
    dragEdge(*left, QPoint(50, 50), QPoint(40, 0), false);
    EXPECT_FALSE(left->IsTracking());
    auto* top = new CCoolDialogBar;
    ASSERT_TRUE(top->Create(&m_frame, new Content(QStringLiteral("tool bar")), 59421, CBRS_ALIGN_TOP, 45));
    // The point is on the last row of the bar, where an edge would be; what is missing is
    // CBRS_SIZE_DYNAMIC in the style.
    dragEdge(*top, QPoint(100, 44), QPoint(0, 30), false);
    EXPECT_FALSE(top->IsTracking());
    EXPECT_EQ(top->height(), 45);
}

TEST_F(CoolDialogBarTest, CreateRefusesMissingPieces)
{
    CCoolDialogBar bar;
    Content content(QStringLiteral("x"));
    EXPECT_FALSE(bar.Create(nullptr, &content, 1, CBRS_ALIGN_LEFT, 100));
    EXPECT_FALSE(bar.Create(&m_frame, nullptr, 1, CBRS_ALIGN_LEFT, 100));
    CDialog noTemplate;
    // 64999 names no dialog resource, so there is nothing to dock even though a frame and a dialog
    // are both given.
    EXPECT_FALSE(bar.Create(&m_frame, &noTemplate, 1, CBRS_ALIGN_LEFT, 100, 64999)) << "no such dialog";
}

} // namespace
