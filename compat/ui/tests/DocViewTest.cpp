/*
 * Checks how a document template opens a document, its page and its view together in an MDI frame,
 * and how pages are then activated, laid out and removed. The counting subclasses note what
 * happens to them in shared globals, because the template's factories build the objects and a test
 * gets hold of them only after the open. The DocView fixture clears those globals and names its
 * frame as the application's main window before a test opens anything. Tests outside the fixture
 * cover creation on first show, templates adopted with and without an application, the empty
 * area's colour and the order of bars.
 */
#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CDocument.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CMDIFrameWnd.h"
#include "compat/ui/CView.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/MdiClient.h"
#include "compat/ui/MessageMap.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The numbers count constructions and calls and never go down, so an object that a failed open has
// discarded still shows. The events keep their order across frames and views, which is what the
// tests on order compare.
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
// Both switches are read at the moment of the call, so a test can open one document normally, set
// the switch and have the next open fail.
bool g_failNew = false;
bool g_refuseViewCreate = false;

class CountingDoc : public CDocument
{
public:
    CountingDoc() { ++g_counts.documents; }
    BOOL OnNewDocument() override
    {
        // Counted before the switch is looked at, so a refused call counts too.
        ++g_counts.newDocuments;
        return g_failNew ? FALSE : CDocument::OnNewDocument();
    }
};

class CountingFrame : public CMDIChildWnd
{
public:
    CountingFrame() { ++g_counts.frames; }
    // Not an override: the ON_WM_CREATE entry in the message map below is what leads the creation
    // here.
    int OnCreate(LPCREATESTRUCT)
    {
        g_counts.events.push_back("create frame");
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CountingFrame, CMDIChildWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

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
    int OnCreate(LPCREATESTRUCT)
    {
        g_counts.events.push_back("create view");
        // By the MFC convention -1 refuses the creation and 0 lets it go on. The event is logged
        // first, so a refused view leaves its "create view" as well.
        return g_refuseViewCreate ? -1 : 0;
    }
    void OnActivateView(BOOL activate, CView*, CView*) override
    {
        // The name is empty until a test sets it, so the activation during the open is logged as a
        // bare "+"; once named "b", the same view logs "-b" when it loses its turn.
        g_counts.events.push_back((activate ? "+" : "-") + name);
    }
    // No test sends -1 as a hint, so it stands for "not told since the last reset".
    LPARAM lastHint = -1;
    std::string name;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CountingView, CView)
ON_WM_CREATE()
END_MESSAGE_MAP()

struct DocView : testing::Test
{
    DocView()
    {
        // The globals outlive each test; without this, one test's counts and refusals would leak
        // into the next.
        g_counts = {};
        g_failNew = false;
        g_refuseViewCreate = false;
        app.m_pMainWnd = &frame;
    }
    // The application takes the template over, so tests never delete it. All templates made here
    // share the id 4001, and a test with two of them tells them apart by pointer.
    CMultiDocTemplate* addTemplate()
    {
        auto* t = new CMultiDocTemplate(4001, compat::ui::makeFactory<CountingDoc>(),
            compat::ui::makeFactory<CountingFrame>(), compat::ui::makeFactory<CountingView>());
        app.AddDocTemplate(t);
        return t;
    }
    // Declared before the application, which points to it through m_pMainWnd, so it is destroyed
    // after it.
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
    // The cast holds because addTemplate gave the template a factory for this very view class.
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

    // Drops what the two opens logged, so that the list holds just the switch: the view in front
    // is told it is leaving before the other is told it arrives.
    g_counts.events.clear();
    pageA->MDIActivate();
    EXPECT_EQ(frame.mdiClient()->currentWidget(), pageA);
    EXPECT_EQ(g_counts.events, (std::vector<std::string>{"-b", "+a"}));
    pageA->MDIActivate();
    EXPECT_EQ(g_counts.events.size(), 2u) << "activating the active page changes nothing";
}

TEST_F(DocView, TheDescriptorsLinkOpensFindsAndActivatesThroughTheTemplate)
{
    CMultiDocTemplate* contactsTemplate = addTemplate();
    CMultiDocTemplate* otherTemplate = addTemplate();
    compat::DocTemplateLink& contacts = *contactsTemplate;
    EXPECT_FALSE(contacts.HasOpenDocument());
    EXPECT_EQ(contacts.FirstView(), nullptr);

    ASSERT_TRUE(contacts.OpenNewDocument());
    EXPECT_TRUE(contacts.HasOpenDocument());
    CMDIChildWnd* contactsPage = frame.MDIGetActive();
    const HWND view = contacts.FirstView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view, contactsPage->GetActiveView()->GetSafeHwnd());

    // Puts another page in front; otherwise the activation below would have nothing to change.
    otherTemplate->OpenDocumentFile(nullptr);
    ASSERT_NE(frame.MDIGetActive(), contactsPage);
    contacts.ActivateFrameOf(view);
    EXPECT_EQ(frame.MDIGetActive(), contactsPage);
    EXPECT_EQ(frame.mdiClient()->currentWidget(), contactsPage);
    contacts.ActivateFrameOf(nullptr); // a window that is gone changes nothing
    EXPECT_EQ(frame.MDIGetActive(), contactsPage);

    g_failNew = true;
    EXPECT_FALSE(otherTemplate->OpenNewDocument());
}

TEST_F(DocView, TheDerivedTablesSeeTheirCreationFrameFirstAndARefusalUndoesTheOpen)
{
    CMultiDocTemplate* t = addTemplate();
    ASSERT_NE(t->OpenDocumentFile(nullptr), nullptr);
    EXPECT_EQ(g_counts.events, (std::vector<std::string>{"create frame", "create view", "+"}));
    auto* view = static_cast<CountingView*>(frame.MDIGetActive()->GetActiveView());
    // The call reports success although OnCreate is not run again, which the count of "create
    // view" events confirms.
    EXPECT_TRUE(view->SendCreate()) << "sent once: a second call changes nothing";
    EXPECT_EQ(std::count(g_counts.events.begin(), g_counts.events.end(), "create view"), 1);

    // The first document stays open, so a complete undo leaves exactly one document and one page,
    // not none.
    g_refuseViewCreate = true;
    EXPECT_EQ(t->OpenDocumentFile(nullptr), nullptr);
    EXPECT_EQ(t->documents().size(), 1u);
    EXPECT_EQ(frame.mdiClient()->count(), 1);
}

// Keeps what the creation structure carried, to show that it is filled from the window's state at
// the time of showing.
class ShownWindow : public CWndT<QWidget>
{
public:
    int OnCreate(LPCREATESTRUCT create)
    {
        title = create->lpszName;
        width = create->cx;
        ++created;
        return 0;
    }
    std::u16string title;
    int width = 0;
    int created = 0;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ShownWindow, CWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

TEST(Creation, AWindowNobodyCreatedGetsItsCreationWhenFirstShown)
{
    ShownWindow window;
    window.SetWindowText(u"Shown");
    window.resize(120, 40);
    // Neither construction nor setting the text or size sends the creation. The hide and second
    // show below check that it is not repeated.
    EXPECT_EQ(window.created, 0);
    window.show();
    window.hide();
    window.show();
    EXPECT_EQ(window.created, 1);
    EXPECT_EQ(window.title, u"Shown");
    EXPECT_EQ(window.width, 120);
}

TEST_F(DocView, FailedNewDocumentLeavesNothing)
{
    CMultiDocTemplate* t = addTemplate();
    g_failNew = true;
    // The refusal comes from OnNewDocument, so no page may remain and no view may get its initial
    // update.
    EXPECT_EQ(t->OpenDocumentFile(nullptr), nullptr);
    EXPECT_EQ(frame.mdiClient()->count(), 0);
    EXPECT_EQ(frame.MDIGetActive(), nullptr);
    EXPECT_TRUE(t->documents().empty());
    EXPECT_EQ(g_counts.initialUpdates, 0);
}

TEST(DocTemplates, AModulesTemplateGoesToTheApplicationOrIsKeptWithoutOne)
{
    // Two modules loaded alone: each keeps its template.
    auto* first = new CMultiDocTemplate(4201, compat::ui::makeFactory<CountingDoc>(),
        compat::ui::makeFactory<CountingFrame>(), compat::ui::makeFactory<CountingView>());
    auto* second = new CMultiDocTemplate(4202, compat::ui::makeFactory<CountingDoc>(),
        compat::ui::makeFactory<CountingFrame>(), compat::ui::makeFactory<CountingView>());
    compat::ui::adoptTemplate(first);
    compat::ui::adoptTemplate(second);
    EXPECT_EQ(first->m_nIDResource, 4201u) << "the first is still there after the second";
    EXPECT_EQ(second->m_nIDResource, 4202u);

    // From here on an application exists and receives what is adopted. The two earlier templates
    // are not moved to it, hence the count of one below.
    CWinApp app;
    auto* owned = new CMultiDocTemplate(4203, compat::ui::makeFactory<CountingDoc>(),
        compat::ui::makeFactory<CountingFrame>(), compat::ui::makeFactory<CountingView>());
    compat::ui::adoptTemplate(owned);
    ASSERT_EQ(app.templates().size(), 1u);
    EXPECT_EQ(app.templates().front().get(), owned);
}

TEST_F(DocView, UpdateAllViewsSkipsTheSender)
{
    CMultiDocTemplate* t = addTemplate();
    CDocument* document = t->OpenDocumentFile(nullptr);
    auto* first = static_cast<CountingView*>(frame.MDIGetActive()->GetActiveView());
    // Added by hand with no page around it, so the test deletes it itself; that takes the document
    // from two views back to one.
    auto* second = new CountingView;
    document->AddView(second);
    // Opening the document may already have written a hint, so the mark is set again before the
    // update.
    first->lastHint = -1;
    document->UpdateAllViews(first, 2);
    EXPECT_EQ(first->lastHint, -1);
    EXPECT_EQ(second->lastHint, 2);
    delete second;
    EXPECT_EQ(document->views().size(), 1u) << "a view that dies leaves its document";
}

// A view whose one child counts how often a layout asked for its size: the
// sign that the page was laid out.
class MeasuredView : public CView
{
public:
    MeasuredView()
    {
        auto* layout = new QVBoxLayout(this);
        // The pointer passed here is for counting alone; the layout makes the child a widget of
        // this view when it is added.
        layout->addWidget(new Measured(this));
    }
    int measured = 0;

private:
    struct Measured : QWidget
    {
        explicit Measured(MeasuredView* view)
            : view(view)
        { }
        QSize sizeHint() const override
        {
            // sizeHint is const, so the count is kept in the view. A layout may ask several times,
            // so tests compare it with zero and not with an exact number.
            ++view->measured;
            return {80, 20};
        }
        MeasuredView* view;
    };
};

MeasuredView* viewOf(CMDIChildWnd* page)
{
    // Valid just for pages whose template was given the MeasuredView factory, and the page must
    // not be null.
    return static_cast<MeasuredView*>(page->GetActiveView());
}

TEST_F(DocView, PagesOpenedBehindAHiddenWindowAreLaidOutWhenTheyFirstComeToTheFront)
{
    std::vector<CMDIChildWnd*> pages;
    for (UINT id : {4301u, 4302u, 4303u}) {
        auto* t = new CMultiDocTemplate(id, compat::ui::makeFactory<CountingDoc>(),
            compat::ui::makeFactory<CountingFrame>(), compat::ui::makeFactory<MeasuredView>());
        app.AddDocTemplate(t);
        ASSERT_NE(t->OpenDocumentFile(nullptr), nullptr);
        pages.push_back(frame.MDIGetActive());
    }
    // Each open brought its page to the front, so the third is there now; this makes the first the
    // one that is showing when the window appears.
    pages[0]->MDIActivate();
    compat::ui::MdiClient* client = frame.mdiClient();
    EXPECT_EQ(client->count(), 3);
    EXPECT_EQ(client->currentWidget(), pages[0]);
    for (CMDIChildWnd* page : pages)
        EXPECT_EQ(viewOf(page)->measured, 0) << "nothing is laid out while the window is hidden";

    frame.resize(600, 400);
    frame.show();
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return pages[0]->isVisible() && pages[0]->width() > 0; }));
    EXPECT_EQ(pages[0]->geometry(), client->rect());
    EXPECT_GT(viewOf(pages[0])->measured, 0);
    for (CMDIChildWnd* page : {pages[1], pages[2]}) {
        EXPECT_FALSE(page->isVisible());
        EXPECT_EQ(viewOf(page)->measured, 0) << "a page behind waits for its turn";
    }

    pages[2]->MDIActivate();
    // No events are pumped between the activation and these checks: the page must be visible,
    // sized and laid out by the time MDIActivate returns.
    EXPECT_TRUE(pages[2]->isVisible());
    EXPECT_FALSE(pages[0]->isVisible());
    EXPECT_EQ(pages[2]->geometry(), client->rect());
    EXPECT_GT(viewOf(pages[2])->measured, 0);
    EXPECT_EQ(viewOf(pages[1])->measured, 0);

    // The window grows: the page in front follows, the one behind at its turn.
    frame.resize(700, 460);
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return pages[2]->size() == client->size(); }));
    // This page was behind during the resize and takes the new size on activation, again without
    // pumping.
    pages[0]->MDIActivate();
    EXPECT_EQ(pages[0]->geometry(), client->rect());

    // A page that goes: the frame brings its last child to the front; the
    // area alone brings the next in order, or the last.
    delete pages[0];
    // With the first page gone, the next in order would be pages[1]; that pages[2] is in front
    // shows that the frame's choice prevails.
    EXPECT_EQ(client->count(), 2);
    EXPECT_EQ(client->currentWidget(), pages[2]);
    EXPECT_EQ(frame.MDIGetActive(), pages[2]);
    EXPECT_TRUE(pages[2]->isVisible());
    EXPECT_EQ(pages[2]->geometry(), client->rect());
    // Removing a page from the area hides it but does not delete it, so pages[2] can still be
    // asked below.
    client->removeWidget(pages[2]);
    EXPECT_EQ(client->count(), 1);
    EXPECT_EQ(client->currentWidget(), pages[1]);
    EXPECT_FALSE(pages[2]->isVisible());
}

TEST(MdiClient, TheAreaWithoutPagesShowsItsColour)
{
    CMDIFrameWnd frame;
    frame.mdiClient()->setBackgroundColour(QColor(0xF2, 0xF2, 0xF2));
    frame.resize(300, 200);
    frame.show();
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return frame.mdiClient()->width() > 0; }));
    // The pixel is taken from the middle of the picture, away from any edge.
    const QImage picture = frame.mdiClient()->grab().toImage();
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(0xF2, 0xF2, 0xF2));
}

} // namespace

namespace {

TEST(FrameBars, FirstBarOfASideIsTheOutermost)
{
    CMDIFrameWnd frame;
    auto bar = [](const char* name, const char* colour) {
        auto* label = new QLabel(QString::fromLatin1(name));
        label->setStyleSheet(QStringLiteral("background:%1").arg(QString::fromLatin1(colour)));
        // Gives each bar a real extent; with bars of no size, neighbours could share a position
        // and the strict comparisons would fail.
        label->setMinimumSize(60, 24);
        return label;
    };
    QWidget* top1 = bar("top 1", "#FDCE92");
    QWidget* top2 = bar("top 2", "#E8F7F5");
    QWidget* bottom1 = bar("bottom 1", "#FDCE92");
    QWidget* bottom2 = bar("bottom 2", "#E8F7F5");
    QWidget* left1 = bar("left 1", "#A8A8A8");
    QWidget* left2 = bar("left 2", "#F0F0F0");
    // The sides are added in turn, so the order that counts is the one within a side.
    frame.AddBar(top1, CFrameWnd::BarSide::Top);
    frame.AddBar(bottom1, CFrameWnd::BarSide::Bottom);
    frame.AddBar(left1, CFrameWnd::BarSide::Left);
    frame.AddBar(top2, CFrameWnd::BarSide::Top);
    frame.AddBar(bottom2, CFrameWnd::BarSide::Bottom);
    frame.AddBar(left2, CFrameWnd::BarSide::Left);
    frame.resize(600, 400);
    frame.show();
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return frame.mdiClient()->width() > 0; }));
    // Positions are converted to the frame's coordinates, so they can be compared whatever parent
    // a bar has.
    auto at = [&](QWidget* w) { return w->mapTo(&frame, QPoint(0, 0)); };
    EXPECT_LT(at(top1).y(), at(top2).y());
    EXPECT_GT(at(bottom1).y(), at(bottom2).y());
    EXPECT_LT(at(left1).x(), at(left2).x());
    EXPECT_GT(at(frame.mdiClient()).x(), at(left2).x());
    EXPECT_GT(at(frame.mdiClient()).y(), at(top2).y());
    // The added 1 allows the area to touch the bar: an area from 48 with height 304 ends at 352,
    // and a bar starting at 352 passes as 352 < 353.
    EXPECT_LT(at(frame.mdiClient()).y() + frame.mdiClient()->height(), at(bottom2).y() + 1);
    verdigo::test::grab(&frame, "bars");
}

} // namespace
