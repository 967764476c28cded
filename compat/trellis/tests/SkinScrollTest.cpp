/*
 * Drives a CxListCtrl through InitSkinScrollBar and checks the result in real Qt widgets: the bar
 * classes, geometry, scroll policies and the messages that reach the owner. The fixture fills a
 * list with more rows and a wider column than fit, so both bars are needed, and each case then
 * applies the skin itself. Skinning puts a wrapper widget between list and parent, which is why
 * several cases check that moves and notifications still cross that extra level. Grabs of each
 * visual state are taken along the way.
 */
#include "compat/trellis/CxListCtrl.h"
#include "compat/trellis/SkinScrollBar.h"
#include "compat/trellis/SkinWndScroll.h"
#include "compat/trellis/tests/ViewsTestSupport.h"

#include "compat/win/Modules.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Records what arrives from the list in arrival order. Notification codes, command values and the
// two list messages share one vector, so a single comparison checks both content and order.
class Parent : public CWndT<QWidget>
{
public:
    Parent() { resize(260, 220); }
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override
    {
        heard.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
        *result = 0;
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        // The whole wParam is kept, so a command with a zero notification code is heard as the
        // bare control id, such as 6027.
        heard.push_back(static_cast<UINT>(wParam));
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // These two are noted and still passed to the base class, so recording them does not
        // change how they are handled.
        if (message == WM_CXLIST_DBLCLK || message == WM_CXLIST_SELCHANGED)
            heard.push_back(message);
        return CWndT<QWidget>::WindowProc(message, wParam, lParam);
    }
    std::vector<UINT> heard;
};

class SkinScrollTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_skin = LoadLibraryW(u"Lacquer");
        ASSERT_NE(m_skin, nullptr) << moduleLoadError();
        // The rectangle gives a list of 200 x 180. The 300 pixel column and the 40 rows both
        // exceed it, which the bar visibility checks rely on.
        ASSERT_TRUE(m_list.Create(trellis_test::kChildVisible, RECT{10, 10, 210, 190}, &m_parent, 6027));
        m_list.InsertColumn(0, u"File", 0, 300);
        for (int i = 0; i < 40; ++i)
            m_list.InsertItem(i, QStringLiteral("file %1.jpg").arg(i).toStdU16String().c_str());
    }

    BOOL skin(HINSTANCE module)
    {
        // The nine pieces in the suite's order.
        return m_list.InitSkinScrollBar(module, 779, 789, 793, 790, 794, 791, 795, 788, 792);
    }

    SkinScrollBar* vertical() const { return dynamic_cast<SkinScrollBar*>(m_list.control()->verticalScrollBar()); }

    // Asks the bar's own style where a part lies, so clicks land on it whatever the skin's
    // measurements. initFrom only copies general widget state. The range, position and steps must
    // be filled in by hand, because the slider's rectangle is computed from them.
    QRect piece(QScrollBar* bar, QStyle::SubControl sc) const
    {
        QStyleOptionSlider opt;
        opt.initFrom(bar);
        opt.orientation = bar->orientation();
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = bar->sliderPosition();
        opt.sliderValue = bar->value();
        opt.pageStep = bar->pageStep();
        opt.singleStep = bar->singleStep();
        opt.subControls = QStyle::SC_All;
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, sc, bar);
    }

    HINSTANCE m_skin = nullptr;
    Parent m_parent;
    // Declared after the parent, so it is destroyed first, while the parent window still exists.
    CxListCtrl m_list;
};

TEST_F(SkinScrollTest, TheListMovesIntoAWrapperWithSkinnedBars)
{
    ASSERT_TRUE(skin(m_skin));
    // A second call must refuse, otherwise the list could be wrapped twice.
    EXPECT_FALSE(skin(m_skin)) << "once is enough";
    m_parent.show();
    QCoreApplication::processEvents();
    // vertical() yields null while the list still has a plain QScrollBar, so this proves the bar
    // was replaced before its properties are read.
    ASSERT_NE(vertical(), nullptr);
    EXPECT_TRUE(vertical()->skinned());
    EXPECT_EQ(vertical()->sizeHint().width(), 16) << "the arrow picture's width";
    EXPECT_TRUE(m_list.IsSkinScrollBarVisible(TRUE));
    EXPECT_TRUE(m_list.IsSkinScrollBarVisible(FALSE)) << "the column is wider than the list";

    QWidget* wrapper = m_list.widget()->parentWidget();
    ASSERT_NE(wrapper, &m_parent);
    EXPECT_EQ(wrapper->geometry(), QRect(10, 10, 200, 180));
    // The move is asked of the list but must land on the wrapper, in the parent's coordinates. The
    // list itself only takes the new size.
    m_list.MoveWindow(20, 30, 220, 150);
    QCoreApplication::processEvents();
    EXPECT_EQ(wrapper->geometry(), QRect(20, 30, 220, 150));
    EXPECT_EQ(m_list.widget()->size(), QSize(220, 150)) << "the list fills its wrapper";
}

// What the list tells the window it sits in (now the wrapper) reaches the
// window it was made in.
TEST_F(SkinScrollTest, TheListsNotificationsPassThroughTheWrapper)
{
    ASSERT_TRUE(skin(m_skin));
    CWnd* wrapper = m_list.GetParent();
    ASSERT_NE(wrapper, nullptr);
    ASSERT_NE(wrapper, static_cast<CWnd*>(&m_parent));
    // The messages go straight to the wrapper, so what the parent hears can only have been
    // forwarded. The notification is recorded by its code and the command by its id, in that
    // order.
    NMHDR header{m_list.GetSafeHwnd(), 6027, NM_CLICK};
    wrapper->SendMessage(WM_NOTIFY, 6027, reinterpret_cast<LPARAM>(&header));
    wrapper->SendMessage(WM_COMMAND, 6027, 0);
    EXPECT_EQ(m_parent.heard, (std::vector<UINT>{UINT(NM_CLICK), 6027u}));

    // The list's own messages: a real double click on a row.
    m_parent.heard.clear();
    m_parent.show();
    QTreeWidget* tree = m_list.control();
    QCoreApplication::processEvents();
    const QPoint row = tree->visualItemRect(tree->topLevelItem(0)).center();
    // The single click selects the row and so brings the selection message. The searches below
    // check presence only, since the number and order of messages from a click plus a double click
    // are not the point here.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, row);
    EXPECT_NE(std::find(m_parent.heard.begin(), m_parent.heard.end(), WM_CXLIST_SELCHANGED), m_parent.heard.end());
    EXPECT_NE(std::find(m_parent.heard.begin(), m_parent.heard.end(), WM_CXLIST_DBLCLK), m_parent.heard.end());
}

TEST_F(SkinScrollTest, GrabsOfEachState)
{
    ASSERT_TRUE(skin(m_skin));
    m_parent.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = vertical();
    ASSERT_NE(bar, nullptr);
    verdigo::test::grab(&m_parent, "normal");

    const QPoint thumb = piece(bar, QStyle::SC_ScrollBarSlider).center();
    QTest::mouseMove(bar, thumb);
    // The hover event is sent directly to the bar, so its hover handling runs before the grab
    // without waiting for the platform to produce one.
    QHoverEvent hover(QEvent::HoverMove, thumb, thumb, QPoint());
    QCoreApplication::sendEvent(bar, &hover);
    verdigo::test::grab(&m_parent, "hover");

    QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
    EXPECT_TRUE(bar->isSliderDown());
    verdigo::test::grab(&m_parent, "pressed");
    QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb);

    // The point comes from the style's geometry and the press goes through the bar's hit testing.
    // A rise in value therefore shows that the two agree on where the arrow is.
    const QPoint down = piece(bar, QStyle::SC_ScrollBarAddLine).center();
    const int before = bar->value();
    QTest::mousePress(bar, Qt::LeftButton, {}, down);
    verdigo::test::grab(&m_parent, "arrow-pressed");
    QTest::mouseRelease(bar, Qt::LeftButton, {}, down);
    EXPECT_GT(bar->value(), before) << "the down arrow is where it is drawn";

    m_list.EnableWindow(FALSE);
    verdigo::test::grab(&m_parent, "disabled");
}

TEST_F(SkinScrollTest, MissingPiecesLeaveThePlainBarsAndAreLoggedOnce)
{
    trellis_test::LogCatcher log;
    // A skin library without these pieces.
    ASSERT_TRUE(m_list.InitSkinScrollBar(m_skin, 65001, 65002, 65003, 65004, 65005, 65006, 65007, 65008, 65009));
    // Showing and grabbing make the bars paint with the pieces absent. The count of one below
    // means that repeated painting does not repeat the log line.
    m_parent.show();
    QCoreApplication::processEvents();
    ASSERT_NE(vertical(), nullptr);
    EXPECT_FALSE(vertical()->skinned());
    m_parent.grab();
    EXPECT_EQ(log.count(QStringLiteral("65001")), 1);
    CWnd nothing;
    // A CWnd without a window and a null pointer are both refused with a null result.
    EXPECT_EQ(SkinWndScroll(&nothing, m_skin, 779, 789, 793, 790, 794, 791, 795, 788, 792), nullptr);
    EXPECT_EQ(SkinWndScroll(nullptr, m_skin, 779, 789, 793, 790, 794, 791, 795, 788, 792), nullptr);
}

} // namespace

// The icon view covers the tree: it scrolls with the same skinned bars,
// whether it is made before or after the skin, and the tree's own bars stay
// off under it; back in the report the tree's bars are as they were.
TEST_F(SkinScrollTest, TheIconViewScrollsWithTheSkinsBarsAndTheTreesStayUnder)
{
    m_parent.resize(240, 220);
    m_parent.show();
    for (const bool iconsFirst : {true, false}) {
        SCOPED_TRACE(iconsFirst ? "icons, then the skin" : "the skin, then icons");
        // A fresh list for each order, since skinning works once per list. Its 60 rows and 400
        // pixel column overflow the 200 x 180 area.
        CxListCtrl list;
        ASSERT_TRUE(list.Create(trellis_test::kChildVisible, RECT{10, 10, 210, 190}, &m_parent, 6028));
        list.InsertColumn(0, u"File", 0, 400);
        for (int i = 0; i < 60; ++i)
            list.InsertItem(i, QStringLiteral("file %1.jpg").arg(i).toStdU16String().c_str());
        // Set to something other than the vertical bar's as-needed policy, so the checks at the
        // end show that each direction gets back its own earlier value, not a common default.
        list.control()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        if (iconsFirst)
            list.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
        ASSERT_TRUE(list.InitSkinScrollBar(m_skin, 779, 789, 793, 790, 794, 791, 795, 788, 792));
        if (!iconsFirst)
            list.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
        QCoreApplication::processEvents();
        QAbstractItemView* icons = list.itemView();
        ASSERT_NE(icons, list.control());
        auto* bar = dynamic_cast<SkinScrollBar*>(icons->verticalScrollBar());
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->skinned());
        EXPECT_EQ(list.control()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(list.control()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        icons->scrollToBottom();
        QCoreApplication::processEvents();
        // childAt returns the topmost visible child at the point. The bar's centre is mapped to
        // the parent so that anything lying over the bar, such as one of the tree's, would be
        // found instead.
        QWidget* shown = m_parent.childAt(bar->mapTo(&m_parent, QPoint(bar->width() / 2, bar->height() / 2)));
        EXPECT_EQ(shown, bar) << "the tiles' own bar shows";

        list.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
        EXPECT_EQ(list.control()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        EXPECT_EQ(list.control()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
}
