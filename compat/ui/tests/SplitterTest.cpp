// The static splitter: its row layout from ideal and minimum sizes, a frame
// that makes its client from several views through the template, and a drag
// of the bar.
#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CDocument.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CMDIFrameWnd.h"
#include "compat/ui/CSplitterWnd.h"
#include "compat/ui/CView.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/MdiClient.h"
#include "compat/ui/MessageMap.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Heights in pixels. A row whose room comes out below its minimum is hidden, so a minimum of 0
// keeps the row whatever its ideal.
struct Row
{
    int ideal, minimum;
};

struct LayoutCase
{
    const char* what;
    int height;
    std::vector<Row> rows;
    std::vector<int> expected; // laid-out heights; 0: hidden
};

// Gives the tests fixed metrics to count with and a record of the bars that get drawn, while
// layout, tracking and painting stay those of CSplitterWnd.
class RowSplitter : public CSplitterWnd
{
public:
    RowSplitter()
    {
        // The expected heights rest on these numbers: with no borders and a gap of 1, two rows in
        // 300 pixels share 299. Changing the gap or a border shifts the table of cases, the drag
        // positions and the bar's rectangle.
        m_cySplitter = 2;
        m_cySplitterGap = 1;
        m_cxBorder = m_cyBorder = 0;
        m_cxBorderShare = m_cyBorderShare = 0;
    }
    std::vector<ESplitType> drawn;
    std::vector<QRect> bars;

protected:
    void OnDrawSplitter(QPainter* dc, ESplitType type, const QRect* rect) override
    {
        drawn.push_back(type);
        // The rectangle may be null, so it is tested before it is copied. Other kinds of drawing
        // stay out of bars, which lets a test count the bars alone.
        if (type == splitBar && rect)
            bars.push_back(*rect);
        // The base class still has to paint, since the drag test reads a pixel of the bar from the
        // picture.
        CSplitterWnd::OnDrawSplitter(dc, type, rect);
    }
};

// Two panes, 120 and 100 pixels ideal, in a 300 by 400 window on screen.
void showTwoRows(QWidget& parent, RowSplitter& splitter, QWidget* top, QWidget* bottom)
{
    splitter.SetPane(0, 0, top, QSize(100, 120));
    splitter.SetPane(1, 0, bottom, QSize(100, 100));
    splitter.setGeometry(0, 0, 300, 400);
    parent.resize(300, 400);
    parent.show();
    // Laid out once the final size is set: the top pane covers y 0 to 119, the gap is y 120, and
    // the bottom pane starts at 121 and takes the remaining 279 pixels, not its ideal 100.
    splitter.RecalcLayout();
}

TEST(Splitter, RowsTakeTheirIdealSizeTheLastTheRestAndARowBelowItsMinimumHides)
{
    // Each visible row but the last is followed by the gap: 300 - 100 - 1 leaves 199, and 300 -
    // 100 - 1 - 50 - 1 leaves 148. A hidden first row still costs its gap, hence 299. With ideals
    // 250 and 100, the last row would get 300 - 250 - 1 = 49, below its minimum of 80, so it hides
    // and the first row grows to the full 300.
    const LayoutCase cases[] = {
        {"first row ideal, last the rest", 300, {{100, 0}, {0, 0}}, {100, 199}},
        {"a first row as tall as the window hides the second", 300, {{300, 300}, {0, 0}}, {300, 0}},
        {"a first row taller than the window is cut", 300, {{500, 500}, {0, 0}}, {300, 0}},
        {"an ideal below the minimum hides the row", 300, {{50, 100}, {0, 0}}, {0, 299}},
        {"a last row below its minimum gives its room back", 300, {{250, 100}, {100, 80}}, {300, 0}},
        {"three rows", 300, {{100, 0}, {50, 0}, {0, 0}}, {100, 50, 148}},
        {"the slide's shape: top ideal and minimum 100, bottom minimum 0", 400, {{238, 100}, {100, 0}}, {238, 161}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget parent;
        parent.resize(200, c.height);
        // CreateStatic wants a CWnd as parent, so the plain widget gets a companion window, which
        // goes when the widget does.
        CWnd* host = CWnd::ensureFor(&parent);
        // Declared after the parent and so destroyed before it: a QWidget deletes the children it
        // still has, and this one lives on the stack.
        RowSplitter splitter;
        ASSERT_TRUE(splitter.CreateStatic(host, static_cast<int>(c.rows.size()), 1));
        EXPECT_FALSE(splitter.CreateStatic(host, 2, 1)) << "a second creation is refused";
        std::vector<QLabel*> panes;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            panes.push_back(new QLabel(QStringLiteral("pane")));
            ASSERT_TRUE(splitter.SetPane(static_cast<int>(i), 0, panes.back(), QSize(100, 0)));
            // Follows SetPane, whose size carries an ideal height of 0, so that the case's own
            // ideal and minimum are what the layout sees.
            splitter.SetRowInfo(static_cast<int>(i), c.rows[i].ideal, c.rows[i].minimum);
        }
        splitter.setGeometry(0, 0, 200, c.height);
        parent.show();
        splitter.RecalcLayout();
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            // No laid-out height is -1, so a GetRowInfo that wrote nothing would fail the
            // comparison.
            int current = -1, minimum = -1;
            splitter.GetRowInfo(static_cast<int>(i), current, minimum);
            EXPECT_EQ(current, c.expected[i]) << "row " << i;
            EXPECT_EQ(panes[i]->isVisible(), c.expected[i] > 0) << "row " << i;
            // The height of a hidden pane's widget is left open; only its row's height of 0
            // counts.
            if (c.expected[i] > 0) {
                EXPECT_EQ(panes[i]->height(), c.expected[i]);
            }
        }
    }
}

TEST(Splitter, DraggingTheBarMovesATrackingLineAndSetsTheRowWhenTheButtonComesUp)
{
    QWidget parent;
    RowSplitter splitter;
    ASSERT_TRUE(splitter.CreateStatic(CWnd::ensureFor(&parent), 2, 1));
    auto* top = new QLabel(QStringLiteral("top"));
    auto* bottom = new QLabel(QStringLiteral("bottom"));
    showTwoRows(parent, splitter, top, bottom);
    ASSERT_EQ(top->height(), 120);
    EXPECT_EQ(bottom->y(), 121);

    // Sends straight to the splitter at x 50, bypassing the pane that would get a real click
    // there, so the splitter's own hit test decides. As Qt has it, a move names no button of its
    // own, and buttons holds the state after the event: the left button during a move, none on
    // release.
    const auto send = [&](QEvent::Type type, int y, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(50, y), splitter.mapToGlobal(QPointF(50, y)),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&splitter, &event);
    };
    send(QEvent::MouseButtonPress, 60, Qt::LeftButton);
    EXPECT_EQ(splitter.TrackPosition(), -1) << "a press on a pane's area starts nothing";
    send(QEvent::MouseButtonRelease, 60, Qt::NoButton);

    // With the top row 120 high, y 120 is the one pixel line of the gap.
    send(QEvent::MouseButtonPress, 120, Qt::LeftButton);
    EXPECT_EQ(splitter.TrackPosition(), 120);
    send(QEvent::MouseMove, 200, Qt::LeftButton);
    EXPECT_EQ(splitter.TrackPosition(), 200);
    EXPECT_EQ(top->height(), 120) << "the panes stay until the button comes up";
    verdigo::test::grab(&parent, "splitter-tracking");
    // Far past the end, the line stops at 400 - 1 = 399.
    send(QEvent::MouseMove, 5000, Qt::LeftButton);
    EXPECT_EQ(splitter.TrackPosition(), 399) << "the line stays inside the splitter";
    send(QEvent::MouseMove, 250, Qt::LeftButton);
    // The release turns the tracked position into the top row's height, and the bottom row gets
    // 400 - 250 - 1 = 149.
    send(QEvent::MouseButtonRelease, 250, Qt::NoButton);
    EXPECT_EQ(splitter.TrackPosition(), -1);
    EXPECT_EQ(top->height(), 250);
    EXPECT_EQ(bottom->height(), 149);

    // Earlier painting, such as the grab during the drag, has already recorded bars; only the next
    // one is to count.
    splitter.bars.clear();
    const QImage picture = splitter.grab().toImage();
    ASSERT_EQ(splitter.bars.size(), 1u);
    EXPECT_EQ(splitter.bars.front(), QRect(0, 250, 300, 1));
    EXPECT_EQ(picture.pixel(10, 250), splitter.palette().mid().color().rgb()) << "the bar is drawn in the gap";
}

// The split cursor belongs to the bar alone: the panes cover the splitter's
// face and would otherwise inherit it, so that the whole of every pane
// showed it; a pane's own cursor stays.
TEST(Splitter, OnlyTheBarShowsTheSplitCursorAndAPaneKeepsItsOwn)
{
    QWidget parent;
    RowSplitter splitter;
    ASSERT_TRUE(splitter.CreateStatic(CWnd::ensureFor(&parent), 2, 1));
    auto* top = new QWidget;
    auto* inTop = new QLabel(QStringLiteral("a list in the top pane"), top);
    auto* bottom = new QLabel(QStringLiteral("bottom"));
    // Set before the pane is handed over, so the check below shows that SetPane leaves an explicit
    // cursor alone.
    bottom->setCursor(Qt::PointingHandCursor);
    showTwoRows(parent, splitter, top, bottom);

    EXPECT_EQ(splitter.cursor().shape(), Qt::SplitVCursor) << "the bar, where no pane covers the splitter";
    EXPECT_EQ(top->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(inTop->cursor().shape(), Qt::ArrowCursor) << "a control inside a pane";
    EXPECT_EQ(bottom->cursor().shape(), Qt::PointingHandCursor);
}

// A frame whose client is a two-row splitter: the template's view above,
// a second kind of view below.
int g_bottomRefuses = 0;
// Grows in the order the views get their initial update, which makes that order testable.
std::vector<std::string> g_initialUpdates;

class TopView : public CView
{
public:
    void OnInitialUpdate() override { g_initialUpdates.push_back("top"); }
};

class BottomView : public CView
{
public:
    void OnInitialUpdate() override { g_initialUpdates.push_back("bottom"); }
    // Reached through the message map, not as an override. An answer of -1 to WM_CREATE refuses
    // the window, and CreateView then fails.
    int OnCreate(LPCREATESTRUCT) { return g_bottomRefuses ? -1 : 0; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BottomView, CView)
ON_WM_CREATE()
END_MESSAGE_MAP()

class SplitFrame : public CMDIChildWnd
{
public:
    BOOL OnCreateClient(CCreateContext* context) override
    {
        if (!m_splitter.CreateStatic(this, 2, 1))
            return FALSE;
        // The top view's class comes from the template, the bottom one's is fixed here. Both get
        // the same context, which ties them to the same document, and the order of the calls is
        // the order in the document's list of views. When the bottom view refuses, the top one
        // already exists, so the failed open has something to undo.
        if (!m_splitter.CreateView(0, 0, context->m_pNewViewClass, QSize(100, 200), context)
            || !m_splitter.CreateView(1, 0, compat::ui::makeFactory<BottomView>(), QSize(100, 0), context))
            return FALSE;
        SetClient(&m_splitter);
        SetActiveView(dynamic_cast<CView*>(CWnd::fromWidget(m_splitter.GetPane(0, 0))), FALSE);
        return TRUE;
    }
    CSplitterWnd m_splitter;
};

TEST(Splitter, AFrameMakesItsClientFromSeveralViewsAndARefusedViewUndoesTheOpen)
{
    CWinApp app;
    CMDIFrameWnd main;
    app.m_pMainWnd = &main;
    auto* splitTemplate = new CMultiDocTemplate(4100, compat::ui::makeFactory<CDocument>(),
        compat::ui::makeFactory<SplitFrame>(), compat::ui::makeFactory<TopView>());
    app.AddDocTemplate(splitTemplate);

    CDocument* document = splitTemplate->OpenDocumentFile(nullptr);
    ASSERT_NE(document, nullptr);
    auto* frame = dynamic_cast<SplitFrame*>(main.MDIGetActive());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetClient(), &frame->m_splitter);
    ASSERT_EQ(document->views().size(), 2u);
    EXPECT_NE(dynamic_cast<TopView*>(document->views()[0]), nullptr) << "the template's view first";
    EXPECT_NE(dynamic_cast<BottomView*>(document->views()[1]), nullptr);
    EXPECT_EQ(frame->GetActiveView(), document->views()[0]);
    EXPECT_EQ(main.GetActiveDocument(), document);
    EXPECT_EQ(g_initialUpdates, (std::vector<std::string>{"top", "bottom"})) << "every view, the active one first";

    // The second open fails halfway, in OnCreateClient; the counts of 1 below are the document and
    // frame of the first open, which must survive it.
    g_bottomRefuses = 1;
    EXPECT_EQ(splitTemplate->OpenDocumentFile(nullptr), nullptr);
    g_bottomRefuses = 0;
    EXPECT_EQ(splitTemplate->documents().size(), 1u);
    EXPECT_EQ(main.mdiClient()->count(), 1) << "no frame of the refused open stays";
}

} // namespace
