#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CDocument.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CMDIFrameWnd.h"
#include "compat/ui/CView.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/tests/support/GuiTest.h"

#include <QLabel>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Counts
{
    int documents = 0;
    int newDocuments = 0;
    int frames = 0;
    int views = 0;
    int initialUpdates = 0;
    std::vector<std::string> events;
};
Counts g_counts;
bool g_failNew = false;

class CountingDoc : public CDocument
{
public:
    CountingDoc() { ++g_counts.documents; }
    BOOL OnNewDocument() override
    {
        ++g_counts.newDocuments;
        return g_failNew ? FALSE : CDocument::OnNewDocument();
    }
};

class CountingFrame : public CMDIChildWnd
{
public:
    CountingFrame() { ++g_counts.frames; }
};

class CountingView : public CView
{
public:
    CountingView() { ++g_counts.views; }
    void OnInitialUpdate() override
    {
        ++g_counts.initialUpdates;
        CView::OnInitialUpdate();
    }
    void OnUpdate(CView*, LPARAM hint, void*) override { lastHint = hint; }
    void OnActivateView(BOOL activate, CView*, CView*) override
    {
        g_counts.events.push_back((activate ? "+" : "-") + name);
    }
    LPARAM lastHint = -1;
    std::string name;
};

struct DocView : testing::Test
{
    DocView()
    {
        g_counts = {};
        g_failNew = false;
        app.m_pMainWnd = &frame;
    }
    CMultiDocTemplate* addTemplate()
    {
        auto* t = new CMultiDocTemplate(4001, compat::ui::makeFactory<CountingDoc>(),
            compat::ui::makeFactory<CountingFrame>(), compat::ui::makeFactory<CountingView>());
        app.AddDocTemplate(t);
        return t;
    }
    CMDIFrameWnd frame;
    CWinApp app;
};

TEST_F(DocView, OpeningOnDemandMakesDocumentFrameAndViewOnce)
{
    CMultiDocTemplate* contacts = addTemplate();
    CDocument* document = contacts->OpenDocumentFile(nullptr);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(g_counts.documents, 1);
    EXPECT_EQ(g_counts.newDocuments, 1);
    EXPECT_EQ(g_counts.frames, 1);
    EXPECT_EQ(g_counts.views, 1);
    EXPECT_EQ(g_counts.initialUpdates, 1);
    EXPECT_EQ(frame.mdiClient()->count(), 1);
    ASSERT_NE(frame.MDIGetActive(), nullptr);
    auto* view = static_cast<CountingView*>(frame.MDIGetActive()->GetActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDocument(), document);
    EXPECT_EQ(document->views().size(), 1u);
    EXPECT_EQ(document->GetDocTemplate(), contacts);
    EXPECT_EQ(frame.GetActiveDocument(), document);
    EXPECT_EQ(contacts->documents().size(), 1u);
}

TEST_F(DocView, ActivationSwitchesThePageAndTellsBothViews)
{
    CMultiDocTemplate* first = addTemplate();
    CMultiDocTemplate* second = addTemplate();
    first->OpenDocumentFile(nullptr);
    auto* a = static_cast<CountingView*>(frame.MDIGetActive()->GetActiveView());
    a->name = "a";
    CMDIChildWnd* pageA = frame.MDIGetActive();
    second->OpenDocumentFile(nullptr);
    auto* b = static_cast<CountingView*>(frame.MDIGetActive()->GetActiveView());
    b->name = "b";
    CMDIChildWnd* pageB = frame.MDIGetActive();
    EXPECT_EQ(frame.mdiClient()->count(), 2);
    EXPECT_EQ(frame.mdiClient()->currentWidget(), pageB);

    g_counts.events.clear();
    pageA->MDIActivate();
    EXPECT_EQ(frame.mdiClient()->currentWidget(), pageA);
    EXPECT_EQ(g_counts.events, (std::vector<std::string>{"-b", "+a"}));
    pageA->MDIActivate();
    EXPECT_EQ(g_counts.events.size(), 2u) << "activating the active page changes nothing";
}

TEST_F(DocView, FailedNewDocumentLeavesNothing)
{
    CMultiDocTemplate* t = addTemplate();
    g_failNew = true;
    EXPECT_EQ(t->OpenDocumentFile(nullptr), nullptr);
    EXPECT_EQ(frame.mdiClient()->count(), 0);
    EXPECT_EQ(frame.MDIGetActive(), nullptr);
    EXPECT_TRUE(t->documents().empty());
    EXPECT_EQ(g_counts.initialUpdates, 0);
}

TEST_F(DocView, UpdateAllViewsSkipsTheSender)
{
    CMultiDocTemplate* t = addTemplate();
    CDocument* document = t->OpenDocumentFile(nullptr);
    auto* first = static_cast<CountingView*>(frame.MDIGetActive()->GetActiveView());
    auto* second = new CountingView;
    document->AddView(second);
    first->lastHint = -1;
    document->UpdateAllViews(first, 2);
    EXPECT_EQ(first->lastHint, -1);
    EXPECT_EQ(second->lastHint, 2);
    delete second;
    EXPECT_EQ(document->views().size(), 1u) << "a view that dies leaves its document";
}

} // namespace

namespace {

TEST(FrameBars, FirstBarOfASideIsTheOutermost)
{
    CMDIFrameWnd frame;
    auto bar = [](const char* name, const char* colour) {
        auto* label = new QLabel(QString::fromLatin1(name));
        label->setStyleSheet(QStringLiteral("background:%1").arg(QString::fromLatin1(colour)));
        label->setMinimumSize(60, 24);
        return label;
    };
    QWidget* top1 = bar("top 1", "#FDCE92");
    QWidget* top2 = bar("top 2", "#E8F7F5");
    QWidget* bottom1 = bar("bottom 1", "#FDCE92");
    QWidget* bottom2 = bar("bottom 2", "#E8F7F5");
    QWidget* left1 = bar("left 1", "#A8A8A8");
    QWidget* left2 = bar("left 2", "#F0F0F0");
    frame.AddBar(top1, CFrameWnd::BarSide::Top);
    frame.AddBar(bottom1, CFrameWnd::BarSide::Bottom);
    frame.AddBar(left1, CFrameWnd::BarSide::Left);
    frame.AddBar(top2, CFrameWnd::BarSide::Top);
    frame.AddBar(bottom2, CFrameWnd::BarSide::Bottom);
    frame.AddBar(left2, CFrameWnd::BarSide::Left);
    frame.resize(600, 400);
    frame.show();
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return frame.mdiClient()->width() > 0; }));
    auto at = [&](QWidget* w) { return w->mapTo(&frame, QPoint(0, 0)); };
    EXPECT_LT(at(top1).y(), at(top2).y());
    EXPECT_GT(at(bottom1).y(), at(bottom2).y());
    EXPECT_LT(at(left1).x(), at(left2).x());
    EXPECT_GT(at(frame.mdiClient()).x(), at(left2).x());
    EXPECT_GT(at(frame.mdiClient()).y(), at(top2).y());
    EXPECT_LT(at(frame.mdiClient()).y() + frame.mdiClient()->height(), at(bottom2).y() + 1);
    verdigo::test::grab(&frame, "bars");
}

} // namespace
