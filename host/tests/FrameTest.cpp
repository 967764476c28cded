#include "host/tests/HostFixture.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/HostServices.h"
#include "compat/mfc/DocTemplateLink.h"
#include "compat/mfc/ResourceSet.h"
#include "compat/trellis/CCoolDialogBar.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CView.h"
#include "compat/ui/MdiClient.h"
#include "compat/win/Modules.h"
#include "datamodel/CFunDLLInfo.h"
#include "datamodel/SundrixGlobals.h"
#include "host/CFuncDialog.h"
#include "host/CHostApp.h"
#include "host/CMainFrame.h"
#include "host/CSkinBarDialog.h"
#include "host/CSkinCoolBar.h"
#include "host/CStatusBarDialog.h"
#include "host/CToolBarDialog.h"
#include "host/HostGlobals.h"
#include "host/HostMessages.h"
#include "host/SkinConstants.h"
#include "host/WebLinks.h"
#include "host/panes/CBarTreePane.h"
#include "host/tests/fixtures/FakeModule.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using verdigo::test::pumpUntil;
using verdigo::test::pumpUntilIdle;

namespace {

class FrameTest : public hosttest::ShownFrameTest
{
protected:
    FakeModuleRecord* fakeModule()
    {
        auto get = reinterpret_cast<FakeModuleRecordFn>(
            GetProcAddress(LoadLibraryW(u"KeystoneFakeModule"), "FakeModuleRecordOf"));
        return get ? get() : nullptr;
    }
};

QStringList topLevelTexts(CBarTree* tree)
{
    QStringList texts;
    for (HTREEITEM item = tree->GetRootItem(); item; item = tree->GetNextSiblingItem(item))
        texts << QString::fromStdU16String(tree->GetItemText(item));
    return texts;
}

HTREEITEM topLevelItem(CBarTree* tree, int index)
{
    HTREEITEM item = tree->GetRootItem();
    for (int i = 0; item && i < index; ++i)
        item = tree->GetNextSiblingItem(item);
    return item;
}

void choose(CFuncDialog* sidebar, int index)
{
    CBarTree* tree = sidebar->tree(0);
    tree->SelectItem(topLevelItem(tree, index));
}

// A pane's title carries words: dark text pixels in its title rows.
bool titled(const QImage& pane)
{
    int ink = 0;
    for (int y = 4; y < std::min(26, pane.height()); ++y)
        for (int x = 32; x < pane.width(); ++x)
            ink += qGray(pane.pixel(x, y)) < 100;
    return ink > 20;
}

bool enabledFor(CMainFrame* frame, UINT id)
{
    CCmdUI ui(id);
    frame->SendMessage(host::WM_QUERY_CMD_UI, id, reinterpret_cast<LPARAM>(&ui));
    return ui.enabled.value_or(false);
}

} // namespace

TEST_F(FrameTest, OpensAtItsMinimumSizeWithTheModulesInTheTablesOrder)
{
    EXPECT_EQ(frame->size(), QSize(790, 562));
    EXPECT_EQ(frame->minimumSize(), QSize(790, 562));
    EXPECT_EQ(frame->pos(), QPoint(50, 50));
    EXPECT_TRUE(frame->windowFlags() & Qt::FramelessWindowHint);

    CFuncDialog* sidebar = frame->sidebar();
    EXPECT_EQ(topLevelTexts(sidebar->tree(0)),
        (QStringList{QStringLiteral("Online Space"), QStringLiteral("Fake Contacts"), QStringLiteral("Sync")}));
    CBarTree* tree = sidebar->tree(0);
    EXPECT_EQ(tree->GetItemText(tree->GetChildItem(topLevelItem(tree, 1))), u"Fake Group");
    // Cloudlet's stand-in only says online space is not available: the first
    // module of list A after it is active and its item chosen.
    ASSERT_NE(frame->m_pActiveDLLInfo, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(frame->m_pActiveDLLInfo->GetFunName())), u"Fake");
    EXPECT_EQ(tree->GetSelectedItem(), topLevelItem(tree, 1));
    EXPECT_EQ(sidebar->activeModule(), frame->m_pActiveDLLInfo);
    EXPECT_FALSE(sidebar->handsetPaneOpen());
    EXPECT_NE(frame->relay(), nullptr);
    verdigo::test::grab(frame, "keystone");
}

// The sidebar as a person sees it: each pane titled in words over the trees'
// colour, which fills each tree to its bottom; the logo whole, on the same
// colour, with no box of another grey around it.
TEST_F(FrameTest, TheSidebarShowsTitledPanesAndTheWholeLogoOnOneColour)
{
    CFuncDialog* sidebar = frame->sidebar();
    QApplication::processEvents();
    const QImage shot = sidebar->grab().toImage();
    verdigo::test::grab(sidebar, "sidebar");
    const QRgb trees = qRgb(0xF0, 0xF0, 0xF0);

    CBarTreePane* pc = sidebar->treePair().GetPane(0);
    EXPECT_TRUE(titled(pc->grab().toImage()));
    // Below the last item the tree shows the trees' colour, not white.
    QWidget* viewport = sidebar->tree(0)->control()->viewport();
    const QImage tree = viewport->grab().toImage();
    ASSERT_GT(tree.height(), 40);
    for (int x : {2, tree.width() / 2, tree.width() - 3})
        EXPECT_EQ(tree.pixel(x, tree.height() - 3), trees) << x;

    // The logo area: the bottom 50 rows less its top line.
    const int top = shot.height() - 49;
    QRect mark;
    for (int y = top; y < shot.height(); ++y) {
        for (int x = 1; x < shot.width(); ++x) {
            if (shot.pixel(x, y) != trees)
                mark |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(mark.isEmpty()) << "no logo";
    EXPECT_GT(mark.top(), top + 1) << "the logo touches the area's top";
    EXPECT_LT(mark.bottom(), shot.height() - 3) << "the logo is cut off at the bottom";
    EXPECT_GT(mark.left(), 20);
    EXPECT_LT(mark.right(), shot.width() - 20);
    EXPECT_LT(mark.width(), 60) << "a box of another colour around the logo";
}

// The bars hang in docking bars on the frame's sides, docked top, bottom,
// left edge and sidebar in that order; each dialog fills its docking bar.
TEST_F(FrameTest, TheBarsSitInTheirDockingBarsInDockingOrder)
{
    const host::SkinConstants& s = host::hostSkin();
    CCoolDialogBar* top = frame->topBar();
    CCoolDialogBar* bottom = frame->bottomBar();
    CCoolDialogBar* edge = frame->leftEdgeBar();
    ASSERT_TRUE(top && bottom && edge && frame->sidebarBar());
    EXPECT_EQ(frame->bars(), (std::vector<QWidget*>{top, bottom, edge, frame->sidebarBar()}));
    const int w = frame->width();
    const int h = frame->height();
    const auto inFrame = [&](QWidget* widget) { return QRect(widget->mapTo(frame, QPoint(0, 0)), widget->size()); };
    const struct
    {
        const char* name;
        CCoolDialogBar* bar;
        QWidget* dialog;
        std::u16string title;
        QRect place;
    } cases[] = {
        {"top", top, frame->toolBar(), u"CtrlDlgBarTop", QRect(0, 0, w, s.MainTopBg_H)},
        {"bottom", bottom, frame->statusBar(), u"CtrlDlgBarBottom", QRect(0, h - s.MainBtmBg_H, w, s.MainBtmBg_H)},
        {"left edge", edge, nullptr, u"CtrlDlgBarLeft", QRect(0, s.MainTopBg_H, 1, h - s.MainTopBg_H - s.MainBtmBg_H)},
        {"sidebar", frame->sidebarBar(), frame->sidebar(), u"CtrlDlgBarLeft",
            QRect(1, s.MainTopBg_H, frame->sidebarBar()->width(), h - s.MainTopBg_H - s.MainBtmBg_H)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bar->GetWindowText(), c.title);
        EXPECT_EQ(inFrame(c.bar), c.place);
        ASSERT_NE(c.bar->GetDialog(), nullptr);
        QWidget* dialog = c.bar->GetDialog()->widget();
        EXPECT_EQ(dialog->parentWidget(), c.bar);
        if (c.dialog) {
            EXPECT_EQ(dialog, c.dialog);
        }
        // The dialog takes the bar less the bar's own insets across it.
        const int insets = c.bar->GetInsetNear() + c.bar->GetInsetFar();
        EXPECT_EQ(dialog->size(),
            c.bar->IsHorz() ? QSize(c.place.width(), c.place.height() - insets)
                            : QSize(c.place.width() - insets, c.place.height()));
    }
    // The tool bar's system buttons follow the bar's right end.
    frame->resize(1000, 600);
    ASSERT_TRUE(pumpUntil([&] { return top->width() == 1000; }));
    EXPECT_EQ(frame->toolBar()->width(), 1000);
    ASSERT_TRUE(pumpUntil(
        [&] { return frame->toolBar()->button(CToolBarDialog::IDC_CLOSE)->widget()->x() == 1000 - s.SysBtn_X; }));
    EXPECT_EQ(inFrame(bottom).top(), 600 - s.MainBtmBg_H);
    verdigo::test::grab(frame, "keystone-1000x600");
}

TEST_F(FrameTest, ChoosingAnItemActivatesItsModule)
{
    choose(frame->sidebar(), 2);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(frame->m_pActiveDLLInfo->GetFunName())), u"Sync");
    choose(frame->sidebar(), 1);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(frame->m_pActiveDLLInfo->GetFunName())), u"Fake");
    // An entry the sidebar does not hold changes nothing.
    SIDEBAR_ENTRY stranger;
    const LRESULT answer = frame->SendMessage(host::WM_SET_ACTIVE_DLLINFO, 1, reinterpret_cast<LPARAM>(&stranger));
    EXPECT_EQ(reinterpret_cast<CFunDLLInfo*>(answer), frame->m_pActiveDLLInfo);
    verdigo::test::grab(frame, "fake-module");
}

// The first frame is drawn with the active module's page alone; the other
// modules' pages open right after that frame, behind the active page, and
// change nothing shown. A module chosen before they open finds them open,
// each with its one page.
class FirstFrameTest : public ::testing::TestWithParam<bool>
{ };

TEST_P(FirstFrameTest, PagesOfLaterModulesOpenAfterTheFirstFrame)
{
    const bool chooseAtOnce = GetParam();
    const auto app = hosttest::startStandardHost();
    ASSERT_NE(app, nullptr);
    CMainFrame* frame = app->frame();

    struct AtFirstPaint : QObject
    {
        CMainFrame* frame = nullptr;
        bool chooseAtOnce = false;
        int pages = -1;
        bool syncWaiting = false;
        QImage area;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() != QEvent::Paint || pages >= 0)
                return false;
            pages = frame->mdiClient()->count();
            syncWaiting = frame->modules().unopened[9] != nullptr;
            // Queued before the frame queues the opening.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    area = frame->mdiClient()->grab().toImage();
                    if (chooseAtOnce)
                        choose(frame->sidebar(), 2);
                },
                Qt::QueuedConnection);
            return false;
        }
    } watch;
    watch.frame = frame;
    watch.chooseAtOnce = chooseAtOnce;
    frame->installEventFilter(&watch);
    ASSERT_TRUE(pumpUntil([&] { return !watch.area.isNull() && hosttest::allModulesOpen(*frame); }));
    frame->removeEventFilter(&watch);

    EXPECT_EQ(watch.pages, 1) << "the fake module's";
    EXPECT_TRUE(watch.syncWaiting);
    EXPECT_EQ(frame->mdiClient()->count(), 3) << "one page per module";
    CFunDLLInfo* sync = frame->modules().listA[9];
    ASSERT_NE(sync, nullptr);
    EXPECT_NE(static_cast<compat::DocTemplateLink*>(sync->m_Templates.GetHead())->FirstView(), nullptr);
    const std::u16string active(static_cast<const char16_t*>(frame->m_pActiveDLLInfo->GetFunName()));
    EXPECT_EQ(active, chooseAtOnce ? u"Sync" : u"Fake");
    if (!chooseAtOnce) {
        ASSERT_TRUE(pumpUntilIdle());
        EXPECT_EQ(frame->mdiClient()->grab().toImage(), watch.area);
    }
    verdigo::test::grab(frame, chooseAtOnce ? "first-frame-sync-chosen" : "first-frame-then-pages");
}

INSTANTIATE_TEST_SUITE_P(Choice, FirstFrameTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "ChosenBeforeTheyOpen" : "LeftAlone"; });

// A close that comes before the first frame still opens every module's
// page first, so each closes as when all opened at the start.
TEST(FirstFrameCloseTest, ACloseBeforeTheFirstFrameOpensTheOtherPagesFirst)
{
    const auto app = hosttest::startStandardHost();
    ASSERT_NE(app, nullptr);
    CMainFrame* frame = app->frame();
    struct Painted : QObject
    {
        bool seen = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            seen = seen || event->type() == QEvent::Paint;
            return false;
        }
    } painted;
    frame->installEventFilter(&painted);
    // Behind the start's own message, ahead of the first paint.
    ASSERT_TRUE(frame->PostMessage(WM_CLOSE, 0, 0));
    ASSERT_TRUE(pumpUntil([&] { return host::g_bFrameClosing; }));
    frame->removeEventFilter(&painted);
    EXPECT_FALSE(painted.seen);
    ASSERT_NE(frame->modules().listA[9], nullptr);
    for (CFunDLLInfo* info : frame->modules().unopened)
        EXPECT_EQ(info, nullptr);
}

// Each module's page is the one shown after its item is chosen, whichever
// was shown before; once with the fake module, once with the real contacts
// module, whose template reaches the host through its own link.
class ModulePageTest : public ::testing::TestWithParam<const char16_t*>
{ };

TEST_P(ModulePageTest, ChoosingAnItemShowsItsModulesPage)
{
    SetEngineStatus(host::kEngineNoPhone);
    hosttest::NameMap libraries = hosttest::standardLibraries();
    libraries[u"Rolodeck"] = GetParam();
    CHostApp app(std::vector<std::u16string>{u"1A2B3C4D"}, hosttest::loaderFor(libraries));
    ASSERT_TRUE(hosttest::runUntilShown(app));
    CMainFrame* frame = app.frame();
    CBarTree* tree = frame->sidebar()->tree(0);
    for (const int index : {1, 0, 2, 1, 2, 0, 1}) {
        SCOPED_TRACE(index);
        choose(frame->sidebar(), index);
        ASSERT_EQ(tree->GetSelectedItem(), topLevelItem(tree, index));
        CFunDLLInfo* module = frame->m_pActiveDLLInfo;
        ASSERT_NE(module, nullptr);
        ASSERT_FALSE(module->m_Templates.IsEmpty());
        const HWND view = static_cast<compat::DocTemplateLink*>(module->m_Templates.GetHead())->FirstView();
        ASSERT_NE(view, nullptr);
        CMDIChildWnd* child = frame->MDIGetActive();
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(frame->mdiClient()->currentWidget(), child);
        ASSERT_NE(child->GetActiveView(), nullptr);
        EXPECT_EQ(child->GetActiveView()->GetSafeHwnd(), view);
    }
    // The views post their status texts on activation; they are delivered
    // (and freed) before the frame goes once a text posted after them shows.
    const QString marker = QStringLiteral("pages checked");
    ASSERT_TRUE(
        frame->PostMessage(host::WM_SET_STATUS_TEXT, 0, reinterpret_cast<LPARAM>(new CxString(u"pages checked"))));
    EXPECT_TRUE(pumpUntil([&] { return frame->statusBar()->statusText() == marker; }));
    verdigo::test::grab(frame, GetParam() == std::u16string(u"Rolodeck") ? "module-page-rolodeck" : "module-page-fake");
}

INSTANTIATE_TEST_SUITE_P(Modules, ModulePageTest, ::testing::Values(u"KeystoneFakeModule", u"Rolodeck"),
    [](const ::testing::TestParamInfo<const char16_t*>& info) {
        return std::u16string(info.param) == u"Rolodeck" ? std::string("Rolodeck") : std::string("Fake");
    });

// The video module, loaded by its own name, gets its sidebar item and its
// page shows when the item is chosen.
TEST(VideoModulePage, ChoosingVideosShowsTheVideoPage)
{
    SetEngineStatus(host::kEngineNoPhone);
    hosttest::NameMap libraries = hosttest::standardLibraries();
    libraries[u"Reelhouse"] = u"Reelhouse";
    CHostApp app(std::vector<std::u16string>{u"1A2B3C4D"}, hosttest::loaderFor(libraries));
    ASSERT_TRUE(hosttest::runUntilShown(app));
    CMainFrame* frame = app.frame();
    CBarTree* tree = frame->sidebar()->tree(0);
    const int index = static_cast<int>(topLevelTexts(tree).indexOf(QStringLiteral("Videos")));
    ASSERT_GE(index, 0) << topLevelTexts(tree).join(u',').toStdString();
    choose(frame->sidebar(), index);
    CFunDLLInfo* module = frame->m_pActiveDLLInfo;
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->m_strLibrary, CxString(u"Reelhouse"));
    const HWND view = static_cast<compat::DocTemplateLink*>(module->m_Templates.GetHead())->FirstView();
    ASSERT_NE(view, nullptr);
    CMDIChildWnd* child = frame->MDIGetActive();
    ASSERT_NE(child, nullptr);
    ASSERT_NE(child->GetActiveView(), nullptr);
    EXPECT_EQ(child->GetActiveView()->GetSafeHwnd(), view);
    verdigo::test::grab(frame, "module-page-reelhouse");
}

TEST_F(FrameTest, TheOutlineFollowsTheSkinsNonBlackCornerPixels)
{
    const host::SkinConstants& skin = host::hostSkin();
    const QImage& picture = frame->skinPicture();
    ASSERT_FALSE(picture.isNull());
    const QRegion& outline = frame->outline();
    ASSERT_FALSE(outline.isEmpty());
    const auto nonBlack = [&](int x, int y) { return (picture.pixel(x, y) & 0xFFFFFF) != 0; };
    int blackSeen = 0;
    // The top left corner picture lands one pixel up and left of the window.
    for (int y = 0; y < skin.Resize_H - 1; ++y) {
        for (int x = 0; x < skin.Resize_W - 1; ++x) {
            ASSERT_EQ(outline.contains(QPoint(x, y)), nonBlack(x + 1, y + 1)) << x << "," << y;
            blackSeen += nonBlack(x + 1, y + 1) ? 0 : 1;
        }
    }
    EXPECT_GT(blackSeen, 0); // the skin's corners are rounded
    // The bottom right corner, from the picture's bottom right, lands at
    // x = width - (0 - 1) - Resize_W + 2 and y = (height + 1) - Resize_H: a
    // few pixels of it fall outside the window.
    const int w = frame->width();
    const int h = frame->height();
    const int left = w - skin.Resize_W + 3;
    const int top = h - skin.Resize_H + 1;
    for (int y = top; y < h; ++y) {
        for (int x = left; x < w; ++x) {
            const int sx = picture.width() - skin.Resize_W + (x - left);
            const int sy = picture.height() - skin.Resize_H + (y - top);
            ASSERT_EQ(outline.contains(QPoint(x, y)), nonBlack(sx, sy)) << x << "," << y;
        }
    }
    EXPECT_TRUE(outline.contains(QPoint(w / 2, h / 2)));

    frame->showMaximized();
    ASSERT_TRUE(pumpUntil([&] { return frame->outline().isEmpty(); }));
    frame->showNormal();
    ASSERT_TRUE(pumpUntil([&] { return !frame->outline().isEmpty(); }));
}

// The panel picture is drawn from the skin library's own bytes, not from a
// decoded copy, and holds what Qt's BMP reader makes of the same file.
TEST_F(FrameTest, TheSkinPictureIsDrawnFromTheSkinLibrarysBytes)
{
    const QImage& picture = frame->skinPicture();
    ASSERT_FALSE(picture.isNull());
    ASSERT_NE(g_hSkinInstance, nullptr);
    ASSERT_NE(g_hSkinInstance->resources, nullptr);
    const compat::ResourceSet& set = *g_hSkinInstance->resources;
    const uchar* first = picture.constBits();
    EXPECT_GE(first, set.imageData());
    EXPECT_LE(first + picture.sizeInBytes(), set.imageData() + set.imageDataSize());

    const compat::ImageEntry* entry = set.findImage(std::string_view("PANEL_BMP"));
    ASSERT_NE(entry, nullptr);
    QImageReader reader(QString::fromStdString(entry->path), "bmp");
    const QImage decoded = reader.read();
    ASSERT_FALSE(decoded.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(picture.format(), QImage::Format_RGB32);
    EXPECT_EQ(picture, decoded.convertToFormat(QImage::Format_RGB32));

    // A caller that changes the picture gets its own copy; the library's
    // bytes stay as they are.
    QImage changed = picture;
    changed.setPixel(377, 278, qRgb(1, 2, 3));
    EXPECT_NE(changed.constBits(), first);
    EXPECT_EQ(picture, decoded.convertToFormat(QImage::Format_RGB32));
}

TEST_F(FrameTest, BarBackgroundsCoverEveryPixelAtAnySize)
{
    const host::SkinConstants& s = host::hostSkin();
    const QImage& picture = frame->skinPicture();
    ASSERT_FALSE(picture.isNull());
    const struct
    {
        const char* bar;
        int x, y, w, h, rx, ry, rw, rh;
        QSize client;
    } cases[] = {
        {"top", s.MainTopBg_X, s.MainTopBg_Y, s.MainTopBg_W - 1, s.MainTopBg_H, s.MainTopBg_RX, s.MainTopBg_Y,
            s.MainTopBg_RW, 0, QSize(790, s.MainTopBg_H)},
        {"top wide", s.MainTopBg_X, s.MainTopBg_Y, s.MainTopBg_W - 1, s.MainTopBg_H, s.MainTopBg_RX, s.MainTopBg_Y,
            s.MainTopBg_RW, 0, QSize(1921, s.MainTopBg_H)},
        {"bottom", s.MainBtmBg_X, s.MainBtmBg_Y, s.MainBtmBg_W - 1, s.MainBtmBg_H, s.MainBtmBg_RX, s.MainBtmBg_Y,
            s.MainBtmBg_RW, 0, QSize(1000, s.MainBtmBg_H)},
        {"sidebar", s.MainLftBg_X, s.MainLftBg_Y, s.MainLftBg_W, s.MainLftBg_H, s.MainLftBg_X, s.MainLftBg_RY, 0,
            s.MainLftBg_RH, QSize(192, 534)},
        {"sidebar tall", s.MainLftBg_X, s.MainLftBg_Y, s.MainLftBg_W, s.MainLftBg_H, s.MainLftBg_X, s.MainLftBg_RY, 0,
            s.MainLftBg_RH, QSize(192, 1033)},
        {"right border", CMainFrame::rightBorderPixel().x(), CMainFrame::rightBorderPixel().y(), 1, 1,
            CMainFrame::rightBorderPixel().x(), CMainFrame::rightBorderPixel().y(), 0, 1, QSize(1, 700)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bar);
        CSkinBarDialog bar;
        bar.SetBkImage(&picture, c.x, c.y, c.w, c.h, c.rx, c.ry, c.rw, c.rh);
        QImage drawn(c.client, QImage::Format_RGB32);
        drawn.fill(QColor(255, 0, 255));
        {
            QPainter painter(&drawn);
            bar.paintBackground(painter, c.client);
        }
        int uncovered = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                uncovered += drawn.pixelColor(x, y) == QColor(255, 0, 255) ? 1 : 0;
        EXPECT_EQ(uncovered, 0);
    }
}

// The right border: the last column between the bars, all of it the colour
// of the picture's pixel below the top strip at the bottom strip's last
// column. A second creation keeps the bars that are there.
TEST_F(FrameTest, TheRightBorderTakesTheColourOfOnePixel)
{
    const host::SkinConstants& s = host::hostSkin();
    const QImage& picture = frame->skinPicture();
    ASSERT_FALSE(picture.isNull());
    const QPoint pixel = CMainFrame::rightBorderPixel();
    EXPECT_EQ(pixel, QPoint(s.MainBtmBg_W - 1, s.MainTopBg_H + 5));
    ASSERT_TRUE(picture.valid(pixel));
    for (const QSize size : {QSize(790, 562), QSize(1100, 800)}) {
        SCOPED_TRACE(size.width());
        frame->resize(size);
        verdigo::test::pumpUntilIdle();
        CSkinBarDialog* edge = frame->rightEdge();
        EXPECT_EQ(
            edge->geometry(), QRect(size.width() - 1, s.MainTopBg_H, 1, size.height() - s.MainTopBg_H - s.MainBtmBg_H));
        const QImage drawn = edge->grab().toImage();
        ASSERT_EQ(drawn.height(), edge->height());
        int other = 0;
        for (int y = 0; y < drawn.height(); ++y)
            other += drawn.pixel(0, y) != picture.pixel(pixel) ? 1 : 0;
        EXPECT_EQ(other, 0);
    }
    CToolBarDialog* toolBar = frame->toolBar();
    EXPECT_TRUE(frame->OnCreate());
    EXPECT_EQ(frame->toolBar(), toolBar);
}

TEST_F(FrameTest, TheStatusPictureFollowsTheEngineStatus)
{
    CStatusBarDialog* status = frame->statusBar();
    const struct
    {
        int engine;
        int picture;
    } steps[] = {{host::kEngineNoPhone, 786}, {host::kEngineConnecting, 785}, {host::kEngineConnected, 784},
        {host::kEngineBusy, 783}, {host::kEngineNoPhone, 786}};
    QWidget* picture = verdigo::test::control(status->widget(), CStatusBarDialog::IDC_STATUS);
    ASSERT_NE(picture, nullptr);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.engine);
        SetEngineStatus(step.engine);
        ASSERT_TRUE(pumpUntil([&] { return status->shownStatus() == step.engine; }));
        EXPECT_EQ(status->shownPicture(), static_cast<UINT>(step.picture));
        EXPECT_GT(status->statusButton().animationFrameCount(), 0);
        EXPECT_TRUE(picture->isVisible());
    }
}

TEST_F(FrameTest, PhoneOnlyCommandsNeedAConnectedPhone)
{
    const struct
    {
        int engine;
        bool phoneCommands;
    } cases[] = {{host::kEngineNoPhone, false}, {host::kEngineConnecting, false}, {host::kEngineConnected, true},
        {host::kEngineBusy, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine);
        SetEngineStatus(c.engine);
        for (UINT id : {host::ID_PHONE_FIRST, host::ID_BACKUP, host::ID_RESTORE, host::ID_FIRMWARE_UPGRADE})
            EXPECT_EQ(enabledFor(frame, id), c.phoneCommands) << id;
        EXPECT_TRUE(enabledFor(frame, host::ID_CONNECTION));
        EXPECT_TRUE(enabledFor(frame, host::ID_ENABLE_AUTOSYNC));
    }
}

TEST_F(FrameTest, TheActiveModuleDecidesTheStatusBarButtons)
{
    choose(frame->sidebar(), 1); // the fake module enables only "add"
    frame->statusBar()->UpdateButtons();
    EXPECT_TRUE(frame->statusBar()->button(CStatusBarDialog::IDC_ADD)->IsWindowEnabled());
    EXPECT_FALSE(frame->statusBar()->button(CStatusBarDialog::IDC_DELETE)->IsWindowEnabled());
    choose(frame->sidebar(), 0);
    frame->statusBar()->UpdateButtons();
    EXPECT_FALSE(frame->statusBar()->button(CStatusBarDialog::IDC_ADD)->IsWindowEnabled());
}

// The file manager's storage hint (total and free space in turn, its text
// kept by the module until its next post) shows in the status bar; a post
// of another kind is not read; a module's own text and a change of page
// both take the hint's place.
TEST_F(FrameTest, TheStorageHintShowsInTheStatusBarUntilTheTextOrPageChanges)
{
    choose(frame->sidebar(), 1);
    CStatusBarDialog* status = frame->statusBar();
    static const std::u16string total = u"Total Space:7.42  (GB)";
    static const std::u16string free = u"Free Space:3.05 (GB)";
    for (const std::u16string* hint : {&total, &free}) {
        frame->PostMessage(host::WM_STATUS_HINT, host::kHintStorageSpace, reinterpret_cast<LPARAM>(hint->c_str()));
        ASSERT_TRUE(pumpUntil([&] { return status->statusText() == QString::fromStdU16String(*hint); }));
        if (hint == &total)
            verdigo::test::grab(frame, "status-hint");
    }
    static const std::u16string other = u"not a hint";
    frame->SendMessage(host::WM_STATUS_HINT, 0, reinterpret_cast<LPARAM>(other.c_str()));
    frame->SendMessage(host::WM_STATUS_HINT, host::kHintStorageSpace, 0);
    EXPECT_EQ(status->statusText(), QString::fromStdU16String(free));

    frame->SendMessage(host::WM_SET_STATUS_TEXT, 0, reinterpret_cast<LPARAM>(new CxString(u"3 items")));
    EXPECT_EQ(status->statusText(), QStringLiteral("3 items"));

    frame->SendMessage(host::WM_STATUS_HINT, host::kHintStorageSpace, reinterpret_cast<LPARAM>(total.c_str()));
    choose(frame->sidebar(), 0);
    EXPECT_TRUE(pumpUntil([&] { return status->statusText() != QString::fromStdU16String(total); }));
}

TEST_F(FrameTest, ThePhoneComingAndGoingOpensAndClosesTheHandsetPane)
{
    CFuncDialog* sidebar = frame->sidebar();
    choose(sidebar, 1);
    FakeModuleRecord* record = fakeModule();
    ASSERT_NE(record, nullptr);
    SetEngineStatus(host::kEngineConnected);
    // No module loaded here has a handset item: the pane stays shut rather
    // than open empty.
    ASSERT_TRUE(pumpUntil([&] { return host::g_bLinkReady; }));
    // The sidebar's next tick, which opens the pane for a handset item.
    sidebar->SendMessage(WM_TIMER, CFuncDialog::kSideBarTimer, 0);
    ASSERT_TRUE(pumpUntilIdle());
    EXPECT_FALSE(sidebar->handsetPaneOpen());
    EXPECT_EQ(sidebar->tree(1)->GetCount(), 0u);
    // A handset item opens it at the next tick.
    ASSERT_NE(sidebar->treePair().InsertItem(1, u"Phone storage", 0, 1, nullptr, nullptr, nullptr, 0), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return sidebar->handsetPaneOpen(); }));
    // Open, the handset pane shows its title over the trees' colour.
    CBarTreePane* handset = sidebar->treePair().GetPane(1);
    ASSERT_TRUE(pumpUntil([&] { return handset->height() > 100; }));
    QApplication::processEvents();
    EXPECT_TRUE(titled(handset->grab().toImage()));
    verdigo::test::grab(sidebar, "sidebar-handset-open");
    // The relay itself tells the frame once at its start.
    const int up = record->engineConnectUp;
    frame->SendMessage(host::WM_ENGINE_CONNECT, 1, 0);
    EXPECT_GT(record->engineConnectUp, up);
    const int down = record->engineConnectDown;
    SetEngineStatus(host::kEngineNoPhone);
    ASSERT_TRUE(pumpUntil([&] { return !sidebar->handsetPaneOpen(); }));
    // The active module's item is on the PC side: its view hears of it.
    EXPECT_GT(record->engineConnectDown, down);
}

// A module may answer the link notice of a switch with a wait in which the
// relay's own notice comes (the file manager refreshing the phone's cache).
// The frame then still shows the page being left; the notice belongs to the
// page entered, which needs it to open the phone.
TEST_F(FrameTest, ALinkNoticeDuringASwitchReachesTheModuleEntered)
{
    CFuncDialog* sidebar = frame->sidebar();
    FakeModuleRecord* record = fakeModule();
    ASSERT_NE(record, nullptr);
    choose(sidebar, 2);
    frame->SendMessage(host::WM_ENGINE_CONNECT, 1, 0); // kept for the fake module
    ASSERT_TRUE(pumpUntilIdle());
    const int up = record->engineConnectUp;
    record->refreshesOnConnect = 1;
    choose(sidebar, 1);
    ASSERT_TRUE(pumpUntilIdle());
    EXPECT_EQ(record->refreshesOnConnect, 0);
    EXPECT_EQ(record->engineConnectUp, up + 2) << "the switch's notice, then the relay's after the refresh";
    // Told once, the module is not told again at its next entry.
    choose(sidebar, 2);
    choose(sidebar, 1);
    ASSERT_TRUE(pumpUntilIdle());
    EXPECT_EQ(record->engineConnectUp, up + 2);
}

TEST_F(FrameTest, TheActiveViewHearsOfTheProgramLosingAndGainingTheFocus)
{
    choose(frame->sidebar(), 1);
    FakeModuleRecord* record = fakeModule();
    ASSERT_NE(record, nullptr);
    frame->activateWindow();
    ASSERT_TRUE(pumpUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    const int on = record->appActivated;
    const int off = record->appDeactivated;
    // Another program takes the focus, then the host gets it back.
    QWindowSystemInterface::handleWindowActivated(nullptr, Qt::ActiveWindowFocusReason);
    ASSERT_TRUE(pumpUntil([&] { return record->appDeactivated == off + 1; }));
    QWindowSystemInterface::handleWindowActivated(frame->windowHandle(), Qt::ActiveWindowFocusReason);
    ASSERT_TRUE(pumpUntil([&] { return record->appActivated == on + 1; }));
    EXPECT_EQ(record->appDeactivated, off + 1);
}

TEST_F(FrameTest, TypingIntoTheSearchBoxSendsOneSearchAfterThePause)
{
    choose(frame->sidebar(), 1);
    FakeModuleRecord* record = fakeModule();
    ASSERT_NE(record, nullptr);
    CxFindEdit& box = frame->statusBar()->searchBox();
    box.SetWindowText(u"ab-cd");
    ASSERT_TRUE(pumpUntil([&] { return record->searches == 1; }));
    box.SetWindowText(u"ab cd"); // the same text once cleaned
    // Once the pause is over the change is settled, and it sends nothing.
    const keystone::SearchDebounce& debounce = frame->statusBar()->debounce();
    ASSERT_TRUE(pumpUntil([&] { return debounce.Pending(); }));
    ASSERT_TRUE(pumpUntil([&] { return !debounce.Pending(); }));
    ASSERT_TRUE(pumpUntilIdle());
    EXPECT_EQ(record->searches, 1);
}

// Collects the widgets of one window that paint, by object name.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* window)
        : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == m_window) {
                ++m_roundPaints;
                painted.insert(widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                              : widget->objectName());
            }
        }
        return false;
    }

    // Event-loop rounds until one paints nothing; false when none of
    // `limit` rounds was quiet.
    bool settle(int limit)
    {
        for (int round = 0; round < limit; ++round) {
            m_roundPaints = 0;
            QCoreApplication::processEvents();
            if (m_roundPaints == 0)
                return true;
        }
        return false;
    }

    std::string names() const { return QStringList(painted.values()).join(u' ').toStdString(); }

    QSet<QString> painted;

private:
    QWidget* m_window;
    int m_roundPaints = 0;
};

TEST_F(FrameTest, TheConnectedFrameAtRestPaintsNothingButItsAnimations)
{
    CStatusBarDialog* status = frame->statusBar();
    SetEngineStatus(host::kEngineConnected);
    ASSERT_TRUE(pumpUntil([&] { return status->shownStatus() == host::kEngineConnected; }));
    // The start-up repaints of the status bar end, and their timer with them.
    ASSERT_TRUE(pumpUntil([&] { return status->pendingRepaints() == 0; }));

    // The pulsing status picture and the sidebar logo animate on purpose:
    // held still, nothing at all may paint, round after round.
    CxSkinButton& picture = status->statusButton();
    CxSkinButton& logo = frame->sidebar()->logoButton();
    picture.EnableAnimation(FALSE);
    logo.EnableAnimation(FALSE);
    PaintCounter counter(frame);
    ASSERT_TRUE(counter.settle(200)) << "painting without end: " << counter.names();
    counter.painted.clear();
    for (int round = 0; round < 100; ++round)
        QCoreApplication::processEvents();
    EXPECT_TRUE(counter.painted.isEmpty()) << counter.names();

    // Animating, a frame step repaints its own button only: the pictures
    // cover their buttons, so neither the bars below nor the rest of the
    // window are drawn again.
    picture.EnableAnimation(TRUE);
    logo.EnableAnimation(TRUE);
    ASSERT_GT(picture.animationFrameCount(), 1);
    ASSERT_TRUE(counter.settle(200));
    counter.painted.clear();
    for (int step = 0; step < 2; ++step) {
        const int shown = picture.animationFrame();
        ASSERT_TRUE(pumpUntil([&] { return picture.animationFrame() != shown; }));
    }
    ASSERT_TRUE(counter.settle(200));
    const QString pictureName = picture.widget()->objectName();
    EXPECT_TRUE(counter.painted.contains(pictureName)) << counter.names();
    EXPECT_TRUE((counter.painted - QSet<QString>{pictureName, logo.widget()->objectName()}).isEmpty())
        << counter.names();
}

// The panel's hand-over of a web link: the flag and the line in the shared
// state; the sidebar's next tick has the frame pass it to every view.
TEST_F(FrameTest, AHandedOverWebLinkReachesTheViewsOnceAndIsCleared)
{
    choose(frame->sidebar(), 1);
    FakeModuleRecord* record = fakeModule();
    ASSERT_NE(record, nullptr);
    const int before = record->webInstalls;
    ASSERT_TRUE(SetWebInstallData(u"VXVD-MUSIC:http://example.com/song.mp3"));
    g_bEnableWebInstall = 1;
    ASSERT_TRUE(pumpUntil([&] { return record->webInstalls == before + 1; }));
    EXPECT_EQ(std::u16string(record->webInstallLine), u"VXVD-MUSIC:http://example.com/song.mp3");
    // Taken once: the flag is down and the line gone for every program.
    EXPECT_EQ(g_bEnableWebInstall, 0);
    EXPECT_EQ(std::u16string(g_szWebInstallCmdLine), u"");
}

TEST(WebLinkTest, OnlyHttpAndHttpsAddressesAreOpened)
{
    const struct
    {
        const char16_t* text;
        bool web;
    } cases[] = {
        {u"https://example.org/", true},
        {u"HTTP://example.org/a?b=c", true},
        {u"http://", false},
        {u"file:///etc/passwd", false},
        {u"/usr/bin/xterm", false},
        {u"javascript:alert(1)", false},
        {u"https://exa mple.org", false},
        {u"ftp://example.org", false},
        {u"", false},
        {u"https:///x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.text).toStdString());
        EXPECT_EQ(host::isWebAddress(c.text), c.web);
    }
    verdigo::test::FakeOpener opener;
    EXPECT_FALSE(host::openWebLink(u"file:///etc/passwd", u"also-not-web", nullptr));
    EXPECT_TRUE(host::openWebLink(u"file:///etc/passwd", u"https://home.example/", nullptr));
    EXPECT_TRUE(host::openWebLink(u"", u"https://home.example/", nullptr));
    EXPECT_TRUE(host::openWebLink(u"https://link.example/", u"https://home.example/", nullptr));
    EXPECT_EQ(opener.opened,
        (std::vector<std::u16string>{u"https://home.example/", u"https://home.example/", u"https://link.example/"}));
}
