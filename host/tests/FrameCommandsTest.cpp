// The frame's commands and its remaining skin pieces: About, Connection,
// the logo's web link, the new-agent notice, the sidebar's docking bar and
// the manual resize.
#include "host/tests/HostFixture.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/CFrameWnd.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/IdleHub.h"
#include "datamodel/SundrixGlobals.h"
#include "host/CFuncDialog.h"
#include "host/CHostApp.h"
#include "host/CMainFrame.h"
#include "host/CSkinBarDialog.h"
#include "host/CSkinCoolBar.h"
#include "host/CToolBarDialog.h"
#include "host/HostGlobals.h"
#include "host/HostMessages.h"
#include "host/HostSettings.h"
#include "host/WebLinks.h"
#include "sdk/CxRegSDK.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWizard>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

using verdigo::test::pumpUntil;

namespace {

// Drives the shown main frame through its command messages, skin widgets and popup menus, and
// checks what comes back: dialog texts, boxes, opened pages, sizes and pixels. Commands that open
// a modal window go through runCommand, whose driver works on the window while the command is
// still running. Menu tests install a popup capture, press a title bar button and clear the
// capture again, because the capture writes to locals of the test. The agent version and engine
// status outlive a single test, so the tests that set them put them back at their end. The two
// plain TEST cases need no shown frame.
class FrameCommandsTest : public hosttest::ShownFrameTest
{
protected:
    // Runs a command of the frame and hands the modal window it opens to
    // driver, which must close it.
    void runCommand(UINT id, const std::function<void(QWidget*)>& driver)
    {
        bool seen = false;
        // The watcher has to be in place before the command is sent: SendMessage returns only when
        // the command is done, so the modal window lives and ends inside that call.
        const auto modal = verdigo::test::whenModalShows([&](QWidget* modal) {
            seen = true;
            driver(modal);
        });
        frame->SendMessage(WM_COMMAND, id, 0);
        // A command that opens nothing would skip the driver and all its checks unnoticed; this
        // makes it fail.
        EXPECT_TRUE(seen) << "no modal window for command " << id;
    }
};

// Reads the text through Qt's property system, so the caller need not know the widget's class. A
// missing control or one without a text property gives an empty string, which fails the caller's
// comparison instead of crashing.
QString textOf(QWidget* root, int id)
{
    QWidget* w = verdigo::test::control(root, id);
    if (!w)
        return {};
    return w->property("text").toString();
}

} // namespace

TEST_F(FrameCommandsTest, AboutShowsTheVersionAndProductLine)
{
    // The texts are copied out while the dialog exists; the checks run after OK has closed it.
    QString version;
    QString product;
    runCommand(host::ID_APP_ABOUT, [&](QWidget* modal) {
        version = textOf(modal, 925);
        product = textOf(modal, 926);
        verdigo::test::grab(modal, "about");
        verdigo::test::click(verdigo::test::control(modal, IDOK));
    });
    EXPECT_TRUE(version.contains(QStringLiteral(" Build "))) << version.toStdString();
    // The day is padded to two places, hence the two blanks before the 3.
    EXPECT_TRUE(version.endsWith(QStringLiteral("(Mar  3 2011)"))) << version.toStdString();
    EXPECT_TRUE(product.startsWith(QStringLiteral("Verdigo"))) << product.toStdString();
}

TEST_F(FrameCommandsTest, ConnectionOpensTheSettingsDialogAndCancelWritesNothing)
{
    runCommand(host::ID_CONNECTION, [&](QWidget* modal) {
        EXPECT_NE(verdigo::test::control(modal, 929), nullptr);
        EXPECT_NE(verdigo::test::control(modal, 930), nullptr);
        EXPECT_NE(verdigo::test::control(modal, 935), nullptr);
        // Something is typed before Cancel, so a dialog that stored its fields regardless of the
        // button would be caught below.
        if (auto* pin = verdigo::test::control<QLineEdit>(modal, 929))
            verdigo::test::typeText(pin, QStringLiteral("1234"));
        verdigo::test::click(verdigo::test::control(modal, IDCANCEL));
    });
    const std::u16string root = static_cast<const char16_t*>(g_szRegRootPath);
    CxRegSDK engine(HKEY_CURRENT_USER, (root + u"\\ENGINE").c_str());
    // The default of 12345 comes back only when no other number is stored under LastAddr, which
    // shows that Cancel left the setting alone.
    EXPECT_EQ(engine.GetProfileIntW(u"Agent", u"LastAddr", 12345), 12345);
}

TEST_F(FrameCommandsTest, BackupAndRestoreRunTheWizard)
{
    for (UINT id : {host::ID_BACKUP, host::ID_RESTORE}) {
        SCOPED_TRACE(id);
        // No answers are queued, as neither command may raise a message box; boxes.shown is
        // checked for that afterwards.
        verdigo::test::FakeMessageBox boxes({});
        QString caption;
        bool running = false;
        runCommand(id, [&](QWidget* modal) {
            caption = modal->windowTitle();
            // The flag is read while the wizard is up. It must be true here and false once the
            // command has returned, so a look afterwards alone would not show that it was ever
            // set.
            running = host::g_bSafekeepExecFlag;
            if (auto* wizard = qobject_cast<QWizard*>(modal))
                verdigo::test::click(wizard->button(QWizard::CancelButton));
            else
                modal->close();
        });
        EXPECT_EQ(caption, QStringLiteral("Safekeep"));
        EXPECT_TRUE(running);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_FALSE(host::g_bSafekeepExecFlag);
    }
}

namespace {

// A web page opened by open(): with a browser it opens quietly; without one
// the host says so in a box that names the page.
void expectOpenedOrToldWhy(const std::u16string& page, const std::function<void()>& open)
{
    for (const bool browser : {true, false}) {
        SCOPED_TRACE(browser);
        verdigo::test::FakeOpener opener;
        opener.answer = browser;
        // One OK is queued for the round without a browser, where one box is expected; the round
        // with a browser expects none.
        verdigo::test::FakeMessageBox boxes(browser ? std::deque<int>{} : std::deque<int>{IDOK});
        open();
        // The page must be tried exactly once in both rounds: the box follows a failed attempt and
        // does not replace it.
        EXPECT_EQ(opener.opened, (std::vector<std::u16string>{page}));
        if (browser) {
            EXPECT_TRUE(boxes.shown.empty());
            continue;
        }
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].text.find(u"no web browser"), std::u16string::npos);
        EXPECT_NE(boxes.shown[0].text.find(page), std::u16string::npos) << "the box names the page";
        // The mask 0xF0 keeps the icon bits of the box style and drops the button bits below them.
        EXPECT_EQ(boxes.shown[0].style & 0xF0u, MB_ICONINFORMATION);
    }
}

} // namespace

TEST_F(FrameCommandsTest, HelpTopicsOpensTheTutorialOrSaysWhyItCannot)
{
    // This goes through the frame's command, while the logo test passes a real widget click to the
    // same helper.
    expectOpenedOrToldWhy(host::tutorialSetting(), [&] { frame->SendMessage(WM_COMMAND, host::ID_HELP_FINDER, 0); });
}

// Without a browser the desktop says nothing: the click gets its answer
// from the host.
TEST_F(FrameCommandsTest, TheLogoOpensTheHomePageOrSaysWhyItCannot)
{
    CxGifWebButton& logo = frame->sidebar()->logoButton();
    EXPECT_TRUE(logo.IsWindowEnabled());
    EXPECT_GT(logo.animationFrameCount(), 0);
    expectOpenedOrToldWhy(host::homePageSetting(), [&] { verdigo::test::click(logo.widget()); });
}

TEST_F(FrameCommandsTest, TheLogoShowsEveryFrameOfTheSkinsGifInOrder)
{
    CxGifWebButton& logo = frame->sidebar()->logoButton();
    ASSERT_TRUE(logo.IsAnimating());
    const int count = logo.animationFrameCount();
    ASSERT_EQ(count, 12);
    // Frames are made as they are first shown, so during the first round the number made is the
    // current index plus one; at frame 2 it is 3.
    EXPECT_EQ(logo.animationFramesMade(), logo.animationFrame() + 1);
    QWidget* w = logo.widget();
    // One slot per frame, stacked from top to bottom, so frame 3 begins at three times the
    // button's height.
    QImage strip(w->width(), w->height() * count, QImage::Format_ARGB32);
    strip.fill(Qt::black);
    // The list starts with whatever frame is up now, which need not be 0.
    std::vector<int> seen{logo.animationFrame()};
    std::vector<bool> grabbed(static_cast<std::size_t>(count), false);
    // Draws the shown frame into its slot once; a frame that comes round again is skipped.
    const auto take = [&] {
        const int shown = logo.animationFrame();
        if (grabbed[static_cast<std::size_t>(shown)])
            return;
        grabbed[static_cast<std::size_t>(shown)] = true;
        QPainter painter(&strip);
        painter.drawImage(0, shown * w->height(), w->grab().toImage());
    };
    take();
    ASSERT_TRUE(pumpUntil(
        [&] {
            // The condition is polled while events are pumped, so a step is noted only when the
            // index differs from the last one noted. A frame that passed between two polls would
            // show up as a gap in the order check below.
            if (logo.animationFrame() != seen.back()) {
                seen.push_back(logo.animationFrame());
                // Made up to the furthest frame shown, no further.
                EXPECT_EQ(logo.animationFramesMade(), *std::max_element(seen.begin(), seen.end()) + 1);
                take();
            }
            // One entry more than the frame count means a full round and the step back to the
            // starting frame: 13 entries for 12 frames.
            return seen.size() > static_cast<std::size_t>(count);
        },
        std::chrono::seconds(30)));
    // The remainder covers the wrap: after frame 11 comes (11 + 1) % 12 = 0.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], (seen[i - 1] + 1) % count) << "step " << i;
    EXPECT_EQ(logo.animationFramesMade(), count);
    // The strip is kept as a picture to look at; no check depends on it.
    strip.save(QString::fromStdString((verdigo::test::artifactFolder() / "FrameCommandsTest.LogoFrames.png").string()));
}

// The logo's hand cursor is the skin's picture, given when the mouse first
// comes over the button (it is not read before the window shows).
TEST_F(FrameCommandsTest, TheLogoShowsTheSkinsHandCursorUnderTheMouse)
{
    QWidget* logo = frame->sidebar()->logoButton().widget();
    EXPECT_FALSE(logo->testAttribute(Qt::WA_SetCursor));
    // The second round shows that a repeated visit still gives the button a valid picture with the
    // same hot spot.
    for (int round = 0; round < 2; ++round) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), logo->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(logo, &enter);
        ASSERT_TRUE(logo->testAttribute(Qt::WA_SetCursor));
        EXPECT_EQ(logo->cursor().shape(), Qt::BitmapCursor);
        EXPECT_FALSE(logo->cursor().pixmap().isNull());
        EXPECT_EQ(logo->cursor().hotSpot(), QPoint(13, 4));
    }

    // The sidebar's logo area around the button shows the same cursor; the
    // file is read once, so every visit shows the very same picture.
    CFuncDialog* sidebar = frame->sidebar();
    // Sends the move straight to the sidebar with no button held, so the real pointer stays where
    // it is.
    const auto moveTo = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, sidebar->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(sidebar, &move);
    };
    // Half the logo's height up from the sidebar's bottom edge lies in the middle of the logo
    // area.
    const QPoint overLogo(5, sidebar->height() - CFuncDialog::kLogoHeight / 2);
    moveTo(overLogo);
    ASSERT_TRUE(sidebar->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(sidebar->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(sidebar->cursor().hotSpot(), QPoint(13, 4));
    // Copies of one pixmap share their cache key, while a picture loaded anew gets another.
    // Comparing keys therefore tells a reused picture from an equal one that was read again.
    const qint64 picture = sidebar->cursor().pixmap().cacheKey();
    moveTo(QPoint(5, 5));
    EXPECT_FALSE(sidebar->testAttribute(Qt::WA_SetCursor)) << "above the logo area";
    moveTo(overLogo);
    ASSERT_TRUE(sidebar->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(sidebar->cursor().pixmap().cacheKey(), picture);
}

TEST(AgentNoticeTest, DueOnlyForAnOlderRunningAgentOncePerRun)
{
    // The notice is due when the running version is known (not 0), is lower than the newest and
    // has not been told yet. Equal versions (5, 5) and a newer running one (6, 5) give none.
    const struct
    {
        std::uint32_t running, newest;
        bool shown, due;
    } cases[] = {
        {0, 5, false, false}, // no agent version known
        {3, 5, false, true},
        {3, 5, true, false},
        {5, 5, false, false},
        {6, 5, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.running << " " << c.newest << " " << c.shown);
        EXPECT_EQ(CMainFrame::AgentNoticeDue(c.running, c.newest, c.shown), c.due);
    }
}

TEST_F(FrameCommandsTest, AnOlderAgentIsToldOnceHoweverOftenTheLinkComesUp)
{
    // The flag is global and may be left set by an earlier test, which would suppress the notice
    // expected here.
    host::g_bAgentNoticeShown = false;
    commonry::state().cap.update([&](ME_CAPABILITY& cap) { cap.nAgentVersionNumber = 3; });
    commonry::state().cap.update([&](ME_CAPABILITY& cap) { cap.nAgentVersionCode = 5; });
    verdigo::test::FakeMessageBox boxes({IDOK});
    frame->SendMessage(host::WM_ENGINE_CONNECT, 1, 0);
    ASSERT_TRUE(pumpUntil([&] { return boxes.shown.size() == 1; }));
    EXPECT_EQ(boxes.shown[0].text,
        u"A new version of Agent is available for download now at the Verdigo website and Android Market.");
    EXPECT_TRUE(boxes.shown[0].style & MB_ICONEXCLAMATION);
    // The link goes down and up again and the check is also asked for directly; none of the three
    // may add a second box.
    frame->SendMessage(host::WM_ENGINE_CONNECT, 0, 0);
    frame->SendMessage(host::WM_ENGINE_CONNECT, 1, 0);
    frame->SendMessage(host::WM_CHECK_AGENT_VERSION, 0, 0);
    EXPECT_EQ(boxes.shown.size(), 1u);
    // Zero means that no version is known, so later tests on the same state do not get the notice.
    commonry::state().cap.update([&](ME_CAPABILITY& cap) { cap.nAgentVersionNumber = 0; });
    commonry::state().cap.update([&](ME_CAPABILITY& cap) { cap.nAgentVersionCode = 0; });
}

TEST_F(FrameCommandsTest, TheSidebarsBarPaintsItsBorderAndKeepsItsWidthAfterADrag)
{
    CSkinCoolBar* bar = frame->sidebarBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->m_nTitleW, 192);
    const QImage picture = bar->widget()->grab().toImage();
    // Samples the right border at half height. In a picture 192 wide, the columns looked at are
    // 188 (white), 189 (grey) and 191 (white).
    const int y = picture.height() / 2;
    const int x = picture.width() - 4;
    EXPECT_EQ(picture.pixelColor(x, y), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(x + 1, y), QColor(0xA8, 0xA8, 0xA8));
    EXPECT_EQ(picture.pixelColor(x + 3, y), QColor(Qt::white));
    // A drag to 600 pixels leaves the frame its 550.
    bar->m_bTracking = TRUE;
    // Setting the tracking flag by hand stands for a drag in progress; the button release then
    // applies the limits. In a frame 790 wide, 600 would be cut to 240.
    bar->SetDockedSize(600);
    bar->SendMessage(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(bar->GetDockedSize(), frame->width() - 550);
    EXPECT_EQ(bar->widget()->width(), frame->width() - 550);
    verdigo::test::grab(frame, "wide-sidebar");
}

TEST(SkinCoolBarTest, TheDockedWidthAfterADragFollowsTheLimits)
{
    // The dragged width is first cut to the frame's width less 550, then raised to at least 150.
    // For 1200 and 700 that gives 650; for 650 and 400 the cut gives 100, which the minimum raises
    // to 150.
    const struct
    {
        int frameWidth;
        int dragged;
        int kept;
    } cases[] = {
        {790, 200, 200}, {790, 300, 240}, // the frame keeps 550
        {790, 100, 150}, // never narrower than 150
        {1200, 600, 600}, {1200, 700, 650}, {650, 400, 150}, // a narrow frame: the minimum wins
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frameWidth << " " << c.dragged);
        CFrameWnd frame;
        frame.widget()->resize(c.frameWidth, 500);
        auto* dialog = new CSkinBarDialog;
        CSkinCoolBar bar;
        ASSERT_TRUE(bar.Create(&frame, dialog, 1, CBRS_ALIGN_LEFT | CBRS_SIZE_DYNAMIC, 200));
        bar.m_nMinOther = 550;
        bar.m_nMinSize = 150;
        // The flag marks the release as the end of a drag. The release clears it, so the second
        // release further down must leave even a width outside the limits as it is.
        bar.m_bTracking = TRUE;
        bar.SetDockedSize(c.dragged);
        bar.SendMessage(WM_LBUTTONUP, 0, 0);
        EXPECT_FALSE(bar.IsTracking());
        EXPECT_EQ(bar.GetDockedSize(), c.kept);
        // Without a drag the release changes nothing.
        bar.SetDockedSize(c.dragged);
        bar.SendMessage(WM_LBUTTONUP, 0, 0);
        EXPECT_EQ(bar.GetDockedSize(), c.dragged);
    }
}

TEST_F(FrameCommandsTest, TheSizeGripResizesByHandWithoutAWindowManager)
{
    const QSize before = frame->size();
    frame->SendMessage(host::WM_NCLBUTTONDOWN, host::HTBOTTOMRIGHT, 0);
    ASSERT_TRUE(frame->manualResizing());
    // The offsets below count from the pointer's position when the grip was pressed, so it is
    // taken before the first move is sent.
    const QPoint start = QCursor::pos();
    // Qt reports the buttons still held after the event, so a release carries the left button as
    // its cause but none as held.
    const auto send = [&](QEvent::Type type, QPoint global) {
        QMouseEvent event(type, frame->mapFromGlobal(QPointF(global)), QPointF(global), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &event);
    };
    // Narrower than the minimum: the width stays, the height follows.
    send(QEvent::MouseMove, start + QPoint(-300, 60));
    EXPECT_EQ(frame->size(), QSize(before.width(), before.height() + 60));
    // Both moves are measured from the starting point, not from each other: the height stays 60
    // above the original and does not grow to 120.
    send(QEvent::MouseMove, start + QPoint(100, 60));
    EXPECT_EQ(frame->size(), QSize(before.width() + 100, before.height() + 60));
    send(QEvent::MouseButtonRelease, start + QPoint(100, 60));
    EXPECT_FALSE(frame->manualResizing());
    // Pulling the bottom right corner must leave the top left one in place.
    EXPECT_EQ(frame->pos(), QPoint(50, 50));
}

namespace {

// The texts, popups and enabled lists run in step, one entry per menu item with separators
// included, so one index serves all three. The subCommands list is flat: it holds the commands of
// the submenus in order.
struct CapturedMenu
{
    QStringList texts; // "-" for a separator
    std::vector<bool> popups;
    std::vector<bool> enabled;
    std::vector<UINT> subCommands;
};

// Copies plain values out of the menu while it is being shown, so the result can be checked after
// the menu itself is gone.
CapturedMenu capture(CMenu& menu)
{
    CapturedMenu seen;
    for (QAction* action : menu.menu()->actions()) {
        seen.texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        seen.popups.push_back(action->menu() != nullptr);
        seen.enabled.push_back(action->isEnabled());
        if (action->menu()) {
            for (QAction* item : action->menu()->actions())
                seen.subCommands.push_back(CMenu::commandOf(item));
        }
    }
    return seen;
}

} // namespace

TEST_F(FrameCommandsTest, TheFileMenuEndsWithBackupAndRestoreBeforeItsLastItem)
{
    CBarTree* tree = frame->sidebar()->tree(0);
    tree->SelectItem(tree->GetNextSiblingItem(tree->GetRootItem())); // the fake module
    // The same menu is opened without a phone and with one; only the latter turns the Backup entry
    // into a submenu.
    const struct
    {
        int engine;
        bool popup;
    } cases[] = {{host::kEngineNoPhone, false}, {host::kEngineConnected, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine);
        SetEngineStatus(c.engine);
        std::optional<CapturedMenu> seen;
        // The capture refers to a local of this round, so it is cleared as soon as the button call
        // has returned.
        CMenu::setPopupCapture([&](CMenu& menu, CWnd*) { seen = capture(menu); });
        frame->toolBar()->OnButton(CToolBarDialog::IDC_FILE);
        CMenu::setPopupCapture({});
        ASSERT_TRUE(seen.has_value());
        // Stops the test on a different count, because the checks below index into the lists.
        ASSERT_EQ(seen->texts.size(), 6);
        EXPECT_EQ(seen->texts[0], QStringLiteral("Import..."));
        EXPECT_EQ(seen->texts[2], QStringLiteral("-"));
        EXPECT_TRUE(seen->texts[3].contains(QStringLiteral("Backup"))) << seen->texts[3].toStdString();
        EXPECT_EQ(seen->texts[4], QStringLiteral("-"));
        EXPECT_EQ(seen->texts[5], QStringLiteral("E&xit"));
        EXPECT_EQ(seen->popups[3], c.popup);
        if (c.popup)
            EXPECT_EQ(seen->subCommands, (std::vector<UINT>{host::ID_BACKUP, host::ID_RESTORE}));
        else
            EXPECT_FALSE(seen->enabled[3]); // grayed without a phone
        // The File button must not stay pressed once its menu is done.
        EXPECT_EQ(frame->toolBar()->button(CToolBarDialog::IDC_FILE)->GetCheck(), 0);
    }
    // The status is set back to no phone, so later tests do not run with a connected engine.
    SetEngineStatus(host::kEngineNoPhone);
}

TEST_F(FrameCommandsTest, TheSettingsMenuShowsWhetherAutoSyncIsOn)
{
    for (const int on : {0, 1}) {
        SCOPED_TRACE(on);
        host::writeAutoSync(on);
        // Reading the setting back first makes sure that a wrong check mark below is the menu's
        // doing and not a failed write.
        ASSERT_EQ(host::readAutoSync(), on);
        // Stays empty when the item is not in the menu, which keeps a missing item apart from an
        // unchecked one.
        std::optional<bool> checked;
        CMenu::setPopupCapture([&](CMenu& menu, CWnd*) {
            if (QAction* autoSync = menu.findAction(host::ID_ENABLE_AUTOSYNC))
                checked = autoSync->isChecked();
        });
        frame->toolBar()->OnButton(CToolBarDialog::IDC_SETTINGS);
        CMenu::setPopupCapture({});
        ASSERT_TRUE(checked.has_value());
        EXPECT_EQ(*checked, on != 0);
    }
}

TEST_F(FrameCommandsTest, TheTitleBarsButtonsAndTheLogoAnswerClicksAfterIdleRounds)
{
    CBarTree* tree = frame->sidebar()->tree(0);
    tree->SelectItem(tree->GetNextSiblingItem(tree->GetRootItem())); // the fake module, which has a File menu
    // A window that has idled a while, as a person finds it.
    for (int round = 0; round < 3; ++round)
        compat::ui::IdleHub::instance().runIdle();
    // A button that the idle rounds had disabled would be caught here, before any click is tried.
    for (const int id : {CToolBarDialog::IDC_FILE, CToolBarDialog::IDC_SETTINGS, CToolBarDialog::IDC_HELP,
             CToolBarDialog::IDC_MINIMIZE, CToolBarDialog::IDC_MAXIMIZE, CToolBarDialog::IDC_CLOSE}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(frame->toolBar()->button(id)->IsWindowEnabled());
    }
    EXPECT_TRUE(frame->sidebar()->logoButton().IsWindowEnabled());
    // A click on the button itself opens the module's File menu.
    bool opened = false;
    CMenu::setPopupCapture([&](CMenu&, CWnd*) { opened = true; });
    // The click goes to the button's widget, whereas the menu tests above call OnButton directly;
    // this also covers the way from the mouse to the handler.
    verdigo::test::click(frame->toolBar()->button(CToolBarDialog::IDC_FILE)->widget());
    CMenu::setPopupCapture({});
    EXPECT_TRUE(opened);
    verdigo::test::grab(frame, "after-idle");
}
