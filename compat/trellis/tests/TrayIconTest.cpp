/*
 * Follows a CxTrayIcon from creation to menu, command and animation, once against a FakeTray and
 * once against the window used when there is no tray. Clicks reach the owner as a notify message,
 * and on a right click the owner builds and tracks a menu, whose items are then read back as text.
 * A FakeTray has to exist before the icon is created, and is declared first so that it outlives
 * the icon.
 */
#include "compat/trellis/BCMenu.h"
#include "compat/trellis/CxTrayIcon.h"
#include "compat/trellis/tests/TrellisTestSupport.h"
#include "compat/ui/CMenu.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using verdigo::test::FakeTray;
using verdigo::test::menuItems;

namespace {

// An owner that answers the tray as the panel does: a left click is noted,
// a right click tracks a menu built from its state at that moment.
class TrayOwner : public CWndT<QWidget>
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == CxTrayIcon::kNotifyMessage) {
            // For this message lParam carries the mouse message, so both kinds of click are
            // recorded before the right click gets its menu.
            clicks.push_back(static_cast<UINT>(lParam));
            if (lParam == WM_RBUTTONUP) {
                BCMenu menu;
                menu.CreatePopupMenu();
                menu.AppendMenu(MF_STRING, 202, u"Verdigo");
                menu.AppendMenu(MF_SEPARATOR);
                if (withSync) {
                    menu.AppendMenu(MF_STRING, 25024, u"Enable &AutoSync");
                    // Found by command id rather than position. The tick shows up as [x] in the
                    // expected list.
                    menu.CheckMenuItem(25024, MF_BYCOMMAND | MF_CHECKED);
                    menu.AppendMenu(MF_SEPARATOR);
                }
                menu.AppendMenu(MF_STRING, 203, u"E&xit");
                // The BCMenu lives only in this block, yet its items are read after it has gone,
                // so tracking must leave them in the tray icon's own menu.
                menu.TrackPopupMenu(TPM_RIGHTBUTTON, 0, 0, this);
            }
            return 0;
        }
        // The low word is the command id; the message still goes on to the base class.
        if (message == WM_COMMAND)
            commands.push_back(LOWORD(wParam));
        return CWndT<QWidget>::WindowProc(message, wParam, lParam);
    }

    bool withSync = true;
    std::vector<UINT> clicks;
    std::vector<UINT> commands;
};

// A plain square of one colour. QColor::fromRgb ignores the alpha byte, so the icon is opaque.
QIcon colourIcon(QRgb colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor::fromRgb(colour));
    return QIcon(pixmap);
}

// Written in the form menuItems produces: text, id, then the tick and default marks, with a dash
// for each separator.
const std::vector<std::string> kWithSync{
    "Verdigo #202 (default)", "-", "Enable &AutoSync #25024 [x]", "-", "E&xit #203"};
const std::vector<std::string> kWithoutSync{"Verdigo #202 (default)", "-", "E&xit #203"};

TEST(TrayIcon, FakeTrayShowsTheOwnersMenuRebuiltEachTime)
{
    FakeTray tray;
    TrayOwner owner;
    CxTrayIcon icon;
    ASSERT_TRUE(icon.Create(&owner, nullptr, u"Verdigo", 0));
    ASSERT_EQ(tray.icons.size(), 1u);
    EXPECT_TRUE(tray.icons[0]->shown);
    EXPECT_EQ(tray.icons[0]->toolTip, QStringLiteral("Verdigo"));
    icon.SetNotificationWnd(&owner);
    // TRUE means by position, so 0 is the first item, the one with id 202. It is set before any
    // menu exists and must be applied at each rebuild: both expected lists carry the default mark.
    icon.SetMenuDefaultItem(0, TRUE);

    EXPECT_EQ(tray.icons[0]->openMenu(), kWithSync);
    owner.withSync = false;
    EXPECT_EQ(tray.icons[0]->openMenu(), kWithoutSync) << "built again when it opens";
    EXPECT_EQ(owner.clicks, (std::vector<UINT>{WM_RBUTTONUP, WM_RBUTTONUP}));

    // Choosing an item posts its command to the window that tracked the menu.
    tray.icons[0]->menu->actions().back()->trigger();
    // The command is posted, not sent, so nothing is recorded until the event loop has run.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !owner.commands.empty(); }));
    EXPECT_EQ(owner.commands, std::vector<UINT>{203});

    tray.icons[0]->leftClick();
    EXPECT_EQ(owner.clicks.back(), WM_LBUTTONUP);
}

TEST(TrayIcon, StandInWindowOpensTheSameMenuAsTheTray)
{
    // The owner outlives both icons, so one click record and one menu state serve the two runs.
    TrayOwner owner;
    std::vector<std::string> fromTray;
    {
        // Leaving this block destroys the icon and then the FakeTray, whose destructor uninstalls
        // it. Without that the second icon would land in the fake too and have no window.
        FakeTray tray;
        CxTrayIcon icon;
        ASSERT_TRUE(icon.Create(&owner, nullptr, u"Verdigo", 0));
        icon.SetMenuDefaultItem(202, FALSE);
        fromTray = tray.icons[0]->openMenu();
    }

    // The offscreen desktop has no tray: the icon gets its stand-in window.
    CxTrayIcon icon;
    ASSERT_TRUE(icon.Create(&owner, nullptr, u"Verdigo", 0));
    icon.SetIcon(colourIcon(0xFF2A9D8F));
    // FALSE means by command id. It picks the same item as position 0 does, so the default mark
    // matches kWithSync.
    icon.SetMenuDefaultItem(202, FALSE);
    QWidget* window = icon.presence()->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->toolTip(), QStringLiteral("Verdigo"));

    QTest::mouseClick(window, Qt::RightButton, {}, QPoint(20, 20));
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return icon.menu()->isVisible(); }));
    EXPECT_EQ(menuItems(icon.menu()), fromTray);
    EXPECT_EQ(fromTray, kWithSync);
    verdigo::test::grab(window, "tray-stand-in");
    verdigo::test::grab(icon.menu(), "tray-stand-in-menu");
    icon.menu()->close();

    // The owner has already recorded right clicks from both runs, so the check is on the growth:
    // one left click adds exactly one message.
    const std::size_t before = owner.clicks.size();
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(owner.clicks.size(), before + 1);
    EXPECT_EQ(owner.clicks.back(), WM_LBUTTONUP);
}

TEST(TrayIcon, AnimationCyclesAndStopsOnTheSetIcon)
{
    FakeTray tray;
    TrayOwner owner;
    CxTrayIcon icon;
    ASSERT_TRUE(icon.Create(&owner, nullptr, u"Verdigo", 0));
    const QIcon still = colourIcon(0xFF303030);
    icon.SetIcon(still);
    const std::vector<QIcon> frames{colourIcon(0xFFFF0000), colourIcon(0xFF00FF00), colourIcon(0xFF0000FF)};
    ASSERT_TRUE(icon.SetAnimateIconList(frames));
    EXPECT_TRUE(icon.IsAnimating());
    // Copies of a QIcon share a cache key, so equal keys show that the very icon passed in reached
    // the tray.
    EXPECT_EQ(tray.icons[0]->icon.cacheKey(), frames[0].cacheKey());
    // The predicate notes a frame only when it differs from the last one noted. Four entries are
    // awaited because three frames need a fourth step to show the wrap back to 0.
    std::vector<int> seen{icon.animationFrame()};
    ASSERT_TRUE(verdigo::test::pumpUntil([&] {
        if (icon.animationFrame() != seen.back())
            seen.push_back(icon.animationFrame());
        return seen.size() >= 4;
    }));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0}));
    icon.StopAnimation();
    EXPECT_FALSE(icon.IsAnimating());
    EXPECT_EQ(tray.icons[0]->icon.cacheKey(), still.cacheKey());
    // The panel stops it on every status tick: a still icon is not set again.
    const int sets = tray.icons[0]->iconSets;
    for (int tick = 0; tick < 3; ++tick)
        icon.StopAnimation();
    EXPECT_EQ(tray.icons[0]->iconSets, sets);
}

TEST(TrayIcon, RefusesWithoutOwnerAndEmptyLists)
{
    FakeTray tray;
    CxTrayIcon icon;
    EXPECT_FALSE(icon.Create(nullptr, nullptr, u"Verdigo", 0));
    EXPECT_FALSE(icon.SetIcon(QIcon()));
    EXPECT_FALSE(icon.SetAnimateIconList(std::vector<QIcon>{}));
    TrayOwner owner;
    // The refusals above must not spoil the object: the same icon can still be created, and a null
    // tooltip is accepted.
    ASSERT_TRUE(icon.Create(&owner, nullptr, nullptr, 0));
    EXPECT_FALSE(icon.Create(&owner, nullptr, nullptr, 0)) << "one icon per object";
    // A count without an array is refused, like the empty list.
    EXPECT_FALSE(icon.SetAnimateIconList(nullptr, 3));
}

} // namespace
