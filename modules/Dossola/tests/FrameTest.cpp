// The module as the host sees it: the descriptor the entry returns, and the
// page it opens in the host's MDI client: shut while the phone is away,
// sliding the handset row open when the engine reports it, shut again on a
// disconnect, split in half on a resize, and a divider dragged only inside
// its band. The PC pane above is the page's active view and passes the
// host's connect reports on. Offscreen against the fake relay; the PC
// tree's home is a folder inside the test's root.
#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"
#include "compat/ui/CMDIFrameWnd.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/MdiClient.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/CDossolaFunDLLInfo.h"
#include "modules/Dossola/pc/CDossolaView.h"
#include "modules/Dossola/tests/support/FakeRelay.h"
#include "modules/Dossola/view/CChildFrame.h"
#include "modules/Dossola/view/CHandSetView.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

extern "C" CFunDLLInfo* InitFunDLLModule(HINSTANCE module);

using namespace dossola;
using namespace dossola::test;
using verdigo::test::pumpUntil;
namespace fs = std::filesystem;

namespace {

// Points a variable into the test's root for the fixture's life, so the PC
// tree's user places never reach the real home.
class FrameEnvInRoot
{
public:
    FrameEnvInRoot(const char* name, const fs::path& folder)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_previous = old;
        fs::create_directories(folder);
        setenv(name, folder.c_str(), 1);
    }
    ~FrameEnvInRoot()
    {
        if (m_previous)
            setenv(m_name, m_previous->c_str(), 1);
        else
            unsetenv(m_name);
    }
    FrameEnvInRoot(const FrameEnvInRoot&) = delete;
    FrameEnvInRoot& operator=(const FrameEnvInRoot&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_previous;
};

fs::path frameTestRoot()
{
    const char* root = std::getenv("VERDIGO_ROOT");
    return root ? fs::path(root) : fs::temp_directory_path();
}

TEST(DossolaDescriptor, EntryFillsTheDescriptorAndTheSidebarItem)
{
    std::unique_ptr<CFunDLLInfo> info(InitFunDLLModule(nullptr));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_strLibrary, CxString(u"Dossola"));
    EXPECT_EQ(info->m_strFunName, CxString(u"FileMgr"));
    EXPECT_EQ(info->m_nResID, 16);
    EXPECT_EQ(info->m_Templates.GetCount(), 1);
    EXPECT_EQ(info->GetFileMenuID(), 6021u);
    EXPECT_EQ(info->GetEditMenuID(), 0u) << "no Edit button";
    EXPECT_EQ(info->GetOptionMenuID(), 0u) << "no Option button";
    EXPECT_EQ(info->GetFuncBtns(), 0x40000u);
    const CFunItemInfo& root = *info->GetPCItemInfo();
    EXPECT_EQ(root.m_strName, CxString(u"Files"));
    EXPECT_EQ(root.m_dwFlags, 1u);
    EXPECT_EQ(root.m_nKind, 2);
    EXPECT_EQ(root.m_nImage, 10);
    EXPECT_EQ(root.m_nSelImage, 11);
}

class DossolaFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ME_CAPABILITY cap{};
        cap.nMaxFileSize = 1 << 20;
        commonry::publishCapability(cap, {});
        SetCacheModify(false);
        StorageNode& phone = storage.root.addFolder(u"Phone");
        phone.addFile(u"holiday.jpg", std::string(2048, 'j'));
        phone.addFile(u"notes.txt", std::string(1023, 'n'));
        storage.root.addFolder(u"Card");
        storage.root.addFile(u"readme.txt", "hi");
        fs::create_directories(home / "Projects");
        std::ofstream(home / "Projects" / "plan.txt") << "plan";
        std::ofstream(home / "letter.txt") << std::string(3000, 'l');

        app.m_pMainWnd = &main;
        main.resize(900, 720);
        main.show();
        info.reset(InitFunDLLModule(nullptr));
        info->OpenDocumentFile();
        frame = dynamic_cast<CChildFrame*>(main.MDIGetActive());
        ASSERT_NE(frame, nullptr);
        verdigo::test::pumpUntilIdle();
        H = main.mdiClient()->height();
    }

    int topRow() const { return frame->PcPane()->isVisible() ? frame->PcPane()->height() : 0; }
    int handsetRow() const
    {
        QWidget* handset = frame->HandSetView();
        return handset->isVisible() ? handset->height() : 0;
    }
    // What the host does when the engine reports the phone: the module's
    // first view is told.
    void report(bool connected) { info->SendMsgToView(modmsg::WM_ENGINE_CONNECT, connected ? 1 : 0, 0); }
    bool slideEnded()
    {
        return frame->m_slide.Connected() && frame->m_slide.StepsLeft() == 0 && topRow() == H - (H / 2 - 12);
    }

    void mouse(QEvent::Type type, int y)
    {
        CSplitterWnd& splitter = frame->m_wndSplitter;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(40, y), splitter.mapToGlobal(QPointF(40, y)), button, held, Qt::NoModifier);
        QApplication::sendEvent(&splitter, &event);
    }

    const fs::path home = frameTestRoot() / "home";
    FrameEnvInRoot homeVariable{"HOME", home};
    FrameEnvInRoot configVariable{"XDG_CONFIG_HOME", frameTestRoot() / "xdg-config"};
    ScriptedPhone scriptedPhone;
    ScriptedStorage& storage = scriptedPhone.storage;
    FakeRelay relay{scriptedPhone};
    CWinApp app;
    CMDIFrameWnd main;
    std::unique_ptr<CFunDLLInfo> info;
    CChildFrame* frame = nullptr;
    int H = 0;
};

TEST_F(DossolaFrameTest, ThePageHoldsThePcRowAboveAndTheHandsetRowShutUntilThePhoneComes)
{
    EXPECT_EQ(frame->GetWindowText(), u"");
    ASSERT_NE(frame->PcPane(), nullptr);
    ASSERT_NE(frame->HandSetView(), nullptr);
    auto* doc = dynamic_cast<CDossolaDoc*>(frame->GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_pHandSetView, frame->HandSetView()) << "the handset view had its first update";
    EXPECT_EQ(handsetRow(), 0);
    EXPECT_EQ(topRow(), frame->m_wndSplitter.height());
    // Whatever the size, the handset row stays shut.
    for (const QSize size : {QSize(700, 500), QSize(1100, 860)}) {
        main.resize(size);
        verdigo::test::pumpUntilIdle();
        EXPECT_EQ(handsetRow(), 0) << size.height();
    }
    verdigo::test::grab(&main, "shut");
}

TEST_F(DossolaFrameTest, ThePcViewSitsAboveAsTheActiveViewAndPassesTheConnectOnToTheHandsetRow)
{
    CDossolaView* pc = frame->PcView();
    ASSERT_NE(pc, nullptr) << "the upper row is the PC view, not a stand-in";
    EXPECT_EQ(static_cast<QWidget*>(pc), frame->PcPane());
    auto* doc = dynamic_cast<CDossolaDoc*>(frame->GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(pc->Document(), doc);
    EXPECT_EQ(doc->m_pPCView, pc) << "the PC view had its first update";
    ASSERT_FALSE(doc->views().empty());
    EXPECT_EQ(doc->views().front(), pc) << "the host's reports go to the document's first view";
    EXPECT_EQ(frame->GetActiveView(), pc);

    // The tree shows the user's places, and home is the test's own.
    ASSERT_TRUE(pumpUntil([&] { return !pc->m_wndFolderTree.IsLoading(); }));
    QTreeWidget* tree = pc->m_wndFolderTree.control();
    ASSERT_NE(tree, nullptr);
    ASSERT_GT(tree->topLevelItemCount(), 0);
    EXPECT_EQ(pc->m_wndFolderTree.ItemKey(reinterpret_cast<HTREEITEM>(tree->topLevelItem(0))), home.u16string());
    tree->setCurrentItem(tree->topLevelItem(0));
    tree->topLevelItem(0)->setExpanded(true);
    ASSERT_TRUE(pumpUntil([&] { return !pc->m_wndFolderTree.IsLoading(); }));
    EXPECT_EQ(pc->m_strCurFolder, home.u16string() + u"/");
    ASSERT_EQ(pc->m_wndFileList.GetItemCount(), 1);
    EXPECT_EQ(pc->m_wndFileList.GetItemText(0, 0), u"letter.txt");

    report(true);
    ASSERT_TRUE(pumpUntil([&] { return slideEnded(); }));
    ASSERT_TRUE(pumpUntil([&] { return frame->HandSetView()->Pane().m_pRootFolder != nullptr; }))
        << "the handset view heard of the phone";
    EXPECT_EQ(frame->GetActiveView(), pc) << "the slide leaves the PC view active";
    const QRect pcPlace = pc->geometry();
    const QRect handsetPlace = frame->HandSetView()->geometry();
    EXPECT_EQ(pcPlace.top(), 0);
    EXPECT_EQ(pcPlace.height(), topRow());
    EXPECT_GT(handsetPlace.top(), pcPlace.bottom()) << "the PC pane is above the handset pane";
    EXPECT_TRUE(pc->isVisible());
    EXPECT_TRUE(frame->HandSetView()->isVisible());
    verdigo::test::pumpUntilIdle();
    verdigo::test::grab(&main, "both-panes");

    report(false);
    verdigo::test::pumpUntilIdle();
    EXPECT_EQ(handsetRow(), 0);
    EXPECT_EQ(topRow(), frame->m_wndSplitter.height());
    EXPECT_EQ(frame->GetActiveView(), pc);
}

TEST_F(DossolaFrameTest, TheHandsetRowSlidesOpenToHalfThePageAndShutsOnADisconnect)
{
    report(true);
    ASSERT_TRUE(pumpUntil([&] { return handsetRow() > 0; }));
    const int firstStep = topRow();
    EXPECT_EQ(firstStep, H - (H / 2 - 12) + (H / 2 - 12) / 2) << "the first step opens half the way";
    ASSERT_TRUE(pumpUntil([&] { return slideEnded(); }));
    EXPECT_EQ(handsetRow(), frame->m_wndSplitter.height() - topRow() - 1);
    ASSERT_TRUE(pumpUntil([&] { return frame->HandSetView()->Pane().m_pRootFolder != nullptr; }));
    verdigo::test::pumpUntilIdle();
    verdigo::test::grab(&main, "open");
    const QImage picture = frame->m_wndSplitter.grab().toImage();
    EXPECT_EQ(picture.pixel(300, topRow()), qRgb(0xA8, 0xA8, 0xA8)) << "the grey bar between the rows";

    // After the slide a resize splits the page in half (not half plus 12).
    main.resize(900, 820);
    verdigo::test::pumpUntilIdle();
    EXPECT_EQ(topRow(), frame->height() / 2);

    report(false);
    verdigo::test::pumpUntilIdle();
    EXPECT_EQ(handsetRow(), 0);
}

// The host reports the link up when it starts, phone or not: the row
// opens only once the phone answered, and stays shut while it does not.
TEST_F(DossolaFrameTest, ALinkReportThatNoPhoneAnswersLeavesTheRowShut)
{
    storage.absent = true;
    // A phone that is not there refuses the listing, and the pane says so.
    verdigo::test::FakeMessageBox boxes({IDOK});
    report(true);
    // The refusal has come and what it set off has run.
    ASSERT_TRUE(pumpUntil([&] { return !boxes.shown.empty(); }));
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    EXPECT_EQ(handsetRow(), 0) << "no phone answered";
    EXPECT_FALSE(frame->m_slide.Connected());
    EXPECT_EQ(boxes.shown.size(), 1u);
    verdigo::test::grab(&main, "no-answer");

    // The phone comes: the next report opens the row.
    storage.absent = false;
    report(false);
    report(true);
    ASSERT_TRUE(pumpUntil([&] { return slideEnded(); }));
    // A second report while the phone is open does not slide it again.
    const int open = topRow();
    report(true);
    verdigo::test::pumpUntilIdle();
    EXPECT_EQ(frame->m_slide.StepsLeft(), 0);
    EXPECT_EQ(topRow(), open);
}

TEST_F(DossolaFrameTest, ADisconnectDuringTheSlideLeavesTheRowShutAndAReconnectSlidesAgain)
{
    report(true);
    ASSERT_TRUE(pumpUntil([&] { return handsetRow() > 0; }));
    report(false);
    verdigo::test::pumpUntilIdle();
    EXPECT_EQ(handsetRow(), 0);
    // A tick that was already on its way reopens nothing.
    frame->SendMessage(WM_TIMER, HandsetRowSlide::kTimerId, 0);
    EXPECT_EQ(handsetRow(), 0);

    report(true);
    ASSERT_TRUE(pumpUntil([&] { return slideEnded(); }));
}

TEST_F(DossolaFrameTest, TheDividerFollowsADragOnlyInsideItsBand)
{
    report(true);
    ASSERT_TRUE(pumpUntil([&] { return slideEnded(); }));
    const int bar = topRow();
    const int bandTop = HandsetRowSlide::kBandTop;
    const int bandBottom = H - HandsetRowSlide::kBandBottomMargin;
    const struct
    {
        const char* what;
        int to; // pointer y in the splitter
        int expected; // the top row's height afterwards
    } drags[] = {
        {"inside the band", 300, 300},
        {"above the band: the last place inside it", bandTop - 40, bandTop + 10},
        {"below the band: the last place inside it", bandBottom + 30, bandBottom - 10},
        {"to the band's edge", bandTop, bandTop},
    };
    int at = bar;
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.what);
        mouse(QEvent::MouseButtonPress, at);
        ASSERT_EQ(frame->m_wndSplitter.TrackPosition(), at);
        EXPECT_EQ(frame->m_wndSplitter.m_bDragging, 1);
        // The step before the last is inside the band, 10 pixels from it.
        const int before = drag.to < bandTop ? bandTop + 10 : drag.to > bandBottom ? bandBottom - 10 : drag.to;
        mouse(QEvent::MouseMove, before);
        mouse(QEvent::MouseMove, drag.to);
        mouse(QEvent::MouseButtonRelease, drag.to);
        EXPECT_EQ(frame->m_wndSplitter.m_bDragging, 0);
        EXPECT_EQ(topRow(), drag.expected);
        at = topRow();
    }
}

} // namespace
