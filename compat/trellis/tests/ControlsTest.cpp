/*
 * Drives Win32-style control wrappers on live Qt widgets: a test creates wrappers, usually under a
 * test parent, sets them through MFC-like calls, then checks returned values, grabbed pixels, or
 * the commands and notifications that reached the parent. The label, control and menu tests run on
 * a fixture with a grey parent window, while the tooltip tests work mostly through an owner that
 * answers text requests and records them. Hover, leave and tooltip requests are Qt events sent
 * straight to the widget, so they need no real pointer. What depends on timers or on a window
 * appearing is awaited by pumping the event loop. Named grabs are taken beside the assertions.
 */
#include "compat/trellis/BCMenu.h"
#include "compat/trellis/CLabel.h"
#include "compat/trellis/CxButton.h"
#include "compat/trellis/CxComboBox.h"
#include "compat/trellis/CxEdit.h"
#include "compat/trellis/CxStatic.h"
#include "compat/trellis/CxToolTip.h"
#include "compat/trellis/tests/TrellisTestSupport.h"
#include "compat/ui/CTreeCtrl.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using verdigo::test::TestParent;

namespace {

// COLORREF holds red in its low byte while QRgb holds blue there, so the channels are picked out
// one by one: 0x92CEFD becomes red 0xFD, green 0xCE, blue 0x92. qRgb also sets full alpha, which
// lets the result be compared with an opaque grabbed pixel.
QRgb rgbOf(COLORREF c)
{
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// Grabs a control in each state it can show.
void grabStates(QWidget* control, const std::string& name, bool pressable, bool checkable)
{
    // Returns the control to idle between grabs, so that one state does not show up in the next
    // picture. For widgets that are not buttons only the leave event and the enabling apply.
    const auto reset = [&] {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(control, &leave);
        control->setEnabled(true);
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            button->setDown(false);
            button->setChecked(false);
        }
    };
    reset();
    verdigo::test::grab(control, name + "-normal");
    // Hover is set in two ways: the event reaches a control that tracks the pointer itself, and
    // WA_UnderMouse serves drawing that asks underMouse(). The attribute is taken back by hand
    // before the reset.
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QCoreApplication::sendEvent(control, &enter);
    control->setAttribute(Qt::WA_UnderMouse, true);
    verdigo::test::grab(control, name + "-hover");
    control->setAttribute(Qt::WA_UnderMouse, false);
    reset();
    // The cast gives null for an edit or a combo box, so those skip this step whatever the flag
    // says.
    if (auto* button = qobject_cast<QAbstractButton*>(control); button && pressable) {
        button->setDown(true);
        verdigo::test::grab(control, name + "-pressed");
        reset();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control); button && checkable) {
        // Qt ignores setChecked(true) on a button that is not checkable, so this must come first.
        // The reset clears the check but leaves the button checkable.
        button->setCheckable(true);
        button->setChecked(true);
        verdigo::test::grab(control, name + "-checked");
        reset();
    }
    control->setEnabled(false);
    verdigo::test::grab(control, name + "-disabled");
    reset();
}

// Each test gets a fresh fixture, hence its own parent. Wrappers are locals of the test body and
// are destroyed before the parent they were created under.
class ControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent.resize(320, 200);
        parent.setAutoFillBackground(true);
        // Gives the parent a known colour, which the transparent label test expects to read
        // through the label.
        QPalette palette = parent.palette();
        palette.setColor(QPalette::Window, QColor(0xF2, 0xF2, 0xF2));
        parent.setPalette(palette);
        parent.show();
    }
    TestParent parent;
};

TEST_F(ControlsTest, LabelDrawsItsSettings)
{
    CLabel label;
    ASSERT_TRUE(label.Create(u"Ada Lovelace", verdigo::test::kChildVisible, RECT{10, 10, 210, 40}, &parent, 4211));
    label.SetFontName(u"Arial").SetFontSize(12).SetFontBold(FALSE).SetTextColor(0x303030);
    // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels. The sign is the LOGFONT
    // convention for character height as opposed to cell height; the Qt fonts below carry the
    // plain 16.
    EXPECT_EQ(label.logFont().lfHeight, -16);
    EXPECT_EQ(label.textFont().pixelSize(), 16);
    EXPECT_EQ(label.widget()->font().pixelSize(), 16);

    label.SetBkColor(0x92CEFD);
    QImage shot = label.widget()->grab().toImage();
    // The rectangle's right and bottom edges are exclusive, so the label is 200 by 30 and this is
    // its last pixel, well away from the text.
    EXPECT_EQ(shot.pixel(199, 29), rgbOf(0x92CEFD)) << "background filled";
    verdigo::test::grab(label.widget(), "label-background");

    label.SetTransparent(TRUE);
    // Grabbed from the parent over the label's area, so the picture holds the parent's background
    // with the label painted on top.
    shot = parent.grab(QRect(10, 10, 200, 30)).toImage();
    EXPECT_EQ(shot.pixel(199, 29), qRgb(0xF2, 0xF2, 0xF2)) << "the parent shows through";
    verdigo::test::grab(label.widget(), "label-transparent");

    label.SetTransparent(FALSE);
    label.SetBkColor(0xF5F7E8, 0x8F9D2A, CLabel::Gradient);
    shot = label.widget()->grab().toImage();
    // The first and last columns must carry the two given colours exactly; row 1 keeps the probes
    // above the text.
    EXPECT_EQ(shot.pixel(0, 1), rgbOf(0xF5F7E8));
    EXPECT_EQ(shot.pixel(199, 1), rgbOf(0x8F9D2A));
    label.SetFont3D(TRUE, CLabel::Sunken).SetText3DHiliteColor(0xFFFFFF);
    verdigo::test::grab(label.widget(), "label-gradient-3d");

    label.SetFont3D(FALSE).SetBkColor(0xFFFFFF).FlashText(TRUE);
    EXPECT_EQ(label.flashType(), CLabel::Text);
    // The flash changes phase only while events are processed, so the loop is pumped until the off
    // phase comes. With a white background set beforehand, one middle row that is white throughout
    // shows that no text was drawn.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !label.flashOn(); }));
    shot = label.widget()->grab().toImage();
    for (int x = 0; x < shot.width(); ++x)
        ASSERT_EQ(shot.pixel(x, 15), qRgb(255, 255, 255)) << "the text vanishes in the off state, x " << x;
    // Stopping must bring the text back even though the flash was caught in its off phase.
    label.FlashText(FALSE);
    EXPECT_TRUE(label.flashOn());
    label.EnableWindow(FALSE);
    verdigo::test::grab(label.widget(), "label-disabled");
}

TEST_F(ControlsTest, GradientBands)
{
    // 100 pixels in 5 bands make each band 20 wide, and band i takes start + (end - start) * i /
    // 4, so the last band reaches the end colour in full. Column 20 opens band 1 with (50, 25, 0),
    // and column 60 opens band 3 with (150, 75, 0). Columns 19 and 20 pin the edge between two
    // bands.
    QImage canvas(100, 4, QImage::Format_RGB32);
    QPainter painter(&canvas);
    CLabel::DrawGradientFill(painter, canvas.rect(), RGB(0, 0, 0), RGB(200, 100, 0), 5);
    painter.end();
    const std::pair<int, QRgb> probes[] = {{0, qRgb(0, 0, 0)}, {19, qRgb(0, 0, 0)}, {20, qRgb(50, 25, 0)},
        {60, qRgb(150, 75, 0)}, {99, qRgb(200, 100, 0)}};
    for (const auto& [x, colour] : probes) {
        SCOPED_TRACE(x);
        EXPECT_EQ(canvas.pixel(x, 2), colour);
    }
}

TEST_F(ControlsTest, PlainSkinnedControls)
{
    CxStatic text;
    ASSERT_TRUE(text.Create(u"Zoom:", verdigo::test::kChildVisible, RECT{10, 10, 110, 30}, &parent, 9223));
    text.SetBkColor(0xF0F0F0);
    text.SetTextColor(0x303030);
    LOGFONT font;
    font.lfHeight = -16;
    font.lfWeight = FW_BOLD;
    text.SetTextFont(font);
    EXPECT_EQ(text.widget()->font().pixelSize(), 16);
    EXPECT_TRUE(text.widget()->font().bold());
    // The static is 100 by 20, so this probe sits one pixel in from the bottom right corner, clear
    // of the short text.
    EXPECT_EQ(text.widget()->grab().toImage().pixel(98, 18), qRgb(0xF0, 0xF0, 0xF0));

    CxEdit edit;
    ASSERT_TRUE(edit.Create(u"", verdigo::test::kChildVisible, RECT{10, 40, 110, 62}, &parent, 1210));
    // Surrounding blanks are accepted, while empty text, trailing letters and a number too large
    // for a 32-bit int all fail and give back the default of 5 passed to GetValue.
    const std::tuple<std::u16string, int, bool> cases[]
        = {{u"42", 42, true}, {u" -7 ", -7, true}, {u"", 5, false}, {u"12a", 5, false}, {u"99999999999", 5, false}};
    for (const auto& [input, want, valid] : cases) {
        SCOPED_TRACE(std::string(input.begin(), input.end()));
        edit.SetWindowText(input);
        // Starts as the opposite of the expected answer, so the check passes only if GetValue
        // writes the flag.
        bool ok = !valid;
        EXPECT_EQ(edit.GetValue(5, &ok), want);
        EXPECT_EQ(ok, valid);
    }
    edit.SetValue(128);
    EXPECT_EQ(edit.GetWindowText(), u"128");

    CxComboBox combo;
    ASSERT_TRUE(combo.Create(verdigo::test::kChildVisible | 3, RECT{10, 70, 160, 92}, &parent, 1201));
    combo.AddString(u"from the template");
    // FALSE replaces what is there, so the entry added before is gone and the count is 2. TRUE
    // appends, giving 3. The return value is the total in the list, not the number just added.
    EXPECT_EQ(combo.FillStringList({u"Holidays", u"Family"}, FALSE), 2);
    EXPECT_EQ(combo.FillStringList({u"Work"}, TRUE), 3);
    std::u16string first;
    combo.GetLBText(0, first);
    EXPECT_EQ(first, u"Holidays");

    CxButton button;
    ASSERT_TRUE(button.Create(u"Rename", verdigo::test::kChildVisible, RECT{10, 100, 110, 126}, &parent, 595));
    button.SetTextColor(0x303030);
    // Emptied so that the count below covers the click alone.
    parent.commands.clear();
    verdigo::test::click(button.widget());
    ASSERT_EQ(parent.commands.size(), 1u);
    EXPECT_EQ(parent.commands[0], (std::pair<UINT, UINT>{595, 0})); // BN_CLICKED

    CxButton check;
    ASSERT_TRUE(check.Create(
        u"Save as a new file name", verdigo::test::kChildVisible | 3, RECT{10, 130, 200, 150}, &parent, 598));

    grabStates(text.widget(), "cxstatic", false, false);
    grabStates(edit.widget(), "cxedit", false, false);
    grabStates(combo.widget(), "cxcombobox", false, false);
    grabStates(button.widget(), "cxbutton", true, false);
    grabStates(check.widget(), "cxbutton-check", true, true);
}

TEST_F(ControlsTest, MenuItemsAndLook)
{
    BCMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 32791, u"Backup");
    menu.AppendMenu(MF_STRING, 32792, u"Restore");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, 32793, u"Firmware Upgrade");
    BCMenu popup;
    popup.CreatePopupMenu();
    popup.AppendMenu(MF_STRING, 25028, u"Name Order Setting");
    popup.AppendMenu(MF_STRING, 25025, u"Launch at Windows startup");
    // The id argument carries the address of the pop-up's BCMenu object here, not a command id.
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&popup), u"&Settings");
    EXPECT_TRUE(BCMenu::IsMenu(&menu));
    CMenu plain;
    EXPECT_FALSE(BCMenu::IsMenu(&plain));
    EXPECT_FALSE(BCMenu::IsMenu(nullptr));

    std::u16string text;
    // The return value is the text's length, and 0 means that no item has the id. A search by
    // command also goes down into pop-ups, which is how 25025 is found from the top menu.
    EXPECT_EQ(menu.GetMenuText(32792, text, MF_BYCOMMAND), 7);
    EXPECT_EQ(text, u"Restore");
    EXPECT_EQ(menu.GetMenuText(25025, text, MF_BYCOMMAND), 25) << "found inside the pop-up";
    EXPECT_EQ(menu.GetMenuText(99, text, MF_BYCOMMAND), 0);

    // As the host trims its backup menu: the separator by position, then
    // the upgrade item by command.
    ASSERT_TRUE(menu.DeleteMenu(static_cast<UINT>(menu.GetMenuItemCount() - 3), MF_BYPOSITION));
    // The separator is gone by now: with five top-level items, 5 - 3 = 2 was its position, just
    // after Restore.
    ASSERT_TRUE(menu.DeleteMenu(32793, MF_BYCOMMAND));
    // Removal by command reaches into the pop-up as well, leaving it one item.
    ASSERT_TRUE(menu.RemoveMenu(25028, MF_BYCOMMAND));
    // An id already deleted and a position past the end both return FALSE.
    EXPECT_FALSE(menu.DeleteMenu(32793, MF_BYCOMMAND));
    EXPECT_FALSE(menu.DeleteMenu(40, MF_BYPOSITION));
    EXPECT_EQ(verdigo::test::menuItems(menu.menu()),
        (std::vector<std::string>{"Backup #32791", "Restore #32792", "> &Settings"}));
    // Settings was fifth; with the separator and the upgrade item deleted it is at position 2.
    EXPECT_EQ(verdigo::test::menuItems(menu.GetSubMenu(2)->menu()),
        (std::vector<std::string>{"Launch at Windows startup #25025"}));
    EXPECT_EQ(BCMenu::FindKeyboardShortcut('B', 0, &menu), 0);

    BCMenu::UpdateMenu(&menu);
    // QMenu::popup returns at once, unlike exec, so the test has to wait until the menu is visible
    // before it grabs it.
    menu.menu()->popup(QPoint(0, 0));
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return menu.menu()->isVisible(); }));
    // Making the action at index 1 active stands in for the pointer resting on Restore.
    menu.menu()->setActiveAction(menu.menu()->actions().at(1));
    verdigo::test::grab(menu.menu(), "bcmenu-hover-restore");
    menu.menu()->close();
}

// The grey icon column shows only in a menu that has an icon: a menu of
// texts is face-coloured from its border to its texts, so no item shows an
// empty square.
TEST_F(ControlsTest, OnlyAMenuWithIconsHasTheIconColumn)
{
    const QColor face(0xF2, 0xF2, 0xF2), gutter(0xE6, 0xE6, 0xE6);
    for (const bool withIcon : {false, true}) {
        SCOPED_TRACE(withIcon ? "an item with an icon" : "texts only");
        BCMenu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        menu.AppendMenu(MF_STRING, 32788, u"&Connection");
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING, 32789, u"Enable &AutoSync");
        if (withIcon) {
            QPixmap picture(16, 16);
            picture.fill(Qt::darkGreen);
            // Only the first item gets the icon while the probe below looks at the last one, so
            // the test shows that a single icon brings the column to the whole menu.
            menu.menu()->actions().front()->setIcon(QIcon(picture));
        }
        BCMenu::UpdateMenu(&menu);
        menu.menu()->popup(QPoint(0, 0));
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return menu.menu()->isVisible(); }));
        verdigo::test::grab(menu.menu(), withIcon ? "bcmenu-with-icon" : "bcmenu-texts");
        const QImage shot = menu.menu()->grab().toImage();
        const QRect item = menu.menu()->actionGeometry(menu.menu()->actions().back());
        // Left of the text, inside the item: where the column would be.
        const QColor seen = shot.pixelColor(item.left() + 10, item.center().y());
        EXPECT_EQ(seen, withIcon ? gutter : face) << seen.name().toStdString();
        menu.menu()->close();
    }
}

// An owner that fills tip texts as the modules do.
class TipOwner : public TestParent
{
public:
    // Answers only the tooltip's display request and returns FALSE for other codes, before
    // touching any field beyond the header. The text depends on where the pointer is: x below 20
    // gives a card, anything further right an empty text.
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override
    {
        auto* display = reinterpret_cast<CxToolTip::NM_TOOLTIP_DISPLAY*>(lParam);
        if (display->hdr.code != CxToolTip::kDisplayCode)
            return FALSE;
        asked.push_back({display->hdr.idFrom, display->pt.x});
        display->text = display->pt.x < 20 ? u"<b>Photo.jpg</b><br>640x480" : u"";
        *result = 0;
        return TRUE;
    }
    // Tool id and pointer x of each request, in order. Tests compare the whole list, so a surplus
    // request fails as surely as a wrong one.
    std::vector<std::pair<UINT_PTR, int>> asked;
};

TEST(ToolTip, AsksTheOwnerForTheText)
{
    TipOwner owner;
    owner.resize(200, 100);
    CxStatic tool;
    ASSERT_TRUE(tool.Create(u"tile", verdigo::test::kChildVisible, RECT{0, 0, 100, 40}, &owner, 1204));
    CxToolTip tip;
    EXPECT_FALSE(tip.AddTool(&tool, u"fixed")) << "needs Create first";
    ASSERT_TRUE(tip.Create(&owner));
    ASSERT_TRUE(tip.AddTool(&tool, u"fixed"));
    EXPECT_EQ(tip.tipFor(tool.widget(), QPoint(5, 5)), u"fixed");

    // From here the owner's answer takes the place of the fixed text given to AddTool.
    tip.SetNotify(TRUE);
    EXPECT_EQ(tip.tipFor(tool.widget(), QPoint(5, 5)), u"<b>Photo.jpg</b><br>640x480");
    EXPECT_EQ(tip.tipFor(tool.widget(), QPoint(50, 5)), u"") << "an empty text shows no tip";
    // Two entries only: the earlier lookup of the fixed text did not ask the owner.
    EXPECT_EQ(owner.asked, (std::vector<std::pair<UINT_PTR, int>>{{1204, 5}, {1204, 50}}));

    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), owner.mapToGlobal(QPoint(5, 5)));
    EXPECT_TRUE(QCoreApplication::sendEvent(tool.widget(), &help));
    // Once removed, the tool has no text, although notifying is still on.
    tip.RemoveTool(&tool);
    EXPECT_EQ(tip.tipFor(tool.widget(), QPoint(5, 5)), u"");
}

TEST(ToolTip, TheSuitesMarkupBecomesRichText)
{
    // Each case pairs tooltip markup with the exact HTML expected. A colour tag closes the font
    // before it, and an alignment tag closes the font and the div, then reopens the font inside
    // the new div so the tags nest. Colour digits are carried over in the order written, without a
    // COLORREF swap. The cti tag leaves no output, tt becomes two hard spaces, and a colour with
    // bad hex digits stays as literal text.
    const struct
    {
        const char16_t* markup;
        const char* rich;
    } cases[] = {
        {u"<b>plain</b><br>&lt;x&gt;", "<qt><b>plain</b><br>&lt;x&gt;</qt>"},
        {u"<ct=0xFF0000><al_c><b>Phone</b>",
            "<qt><div align=\"center\"><font color=\"#FF0000\"><b>Phone</b></font></div></qt>"},
        // A title over a rule, then a path: the colour goes on into the next block.
        {u"<ct=0x0000FF><al_c>Title<br><ct=0x008000><hr=100%><br><cti=17><al_l>/a/b<al_r>x",
            "<qt><div align=\"center\"><font color=\"#0000FF\">Title<br></font><font color=\"#008000\"><hr><br></font>"
            "</div><div align=\"left\"><font color=\"#008000\">/a/b</font></div><div align=\"right\">"
            "<font color=\"#008000\">x</font></div></qt>"},
        {u"<ct=0x8F8F8F>a<ct=0x008000>b", "<qt><font color=\"#8F8F8F\">a</font><font color=\"#008000\">b</font></qt>"},
        {u"x<hr=100%><cti=17>y<tt>(3)", "<qt>x<hr>y&nbsp;&nbsp;(3)</qt>"},
        {u"<ct=0xZZ0000>", "<qt><ct=0xZZ0000></qt>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CxToolTip::RichText(c.markup).toStdString(), c.rich);
    // As Qt lays it out: the title centred, the lines after it from the left.
    QTextDocument shown;
    shown.setHtml(CxToolTip::RichText(u"<ct=0x0000FF><al_c>Title<br><ct=0x008000><hr=100%><br><cti=17><al_l>/a/b"));
    // Qt keeps a br inside the same block as the line separator U+2028, so the first block is the
    // title plus that character; the path ends up in a block of its own.
    EXPECT_EQ(shown.begin().text(), QStringLiteral("Title\u2028"));
    // AlignAbsolute is masked out because it only modifies left and right, and the test is about
    // the side itself.
    EXPECT_EQ(shown.begin().blockFormat().alignment() & ~Qt::AlignAbsolute, Qt::AlignHCenter);
    EXPECT_EQ(shown.lastBlock().text(), QStringLiteral("/a/b"));
    EXPECT_EQ(shown.lastBlock().blockFormat().alignment() & ~Qt::AlignAbsolute, Qt::AlignLeft);
}

TEST(ToolTip, AnItemViewsTipIsAskedForItsViewport)
{
    TipOwner owner;
    owner.resize(200, 100);
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(verdigo::test::kChildVisible, RECT{0, 0, 100, 80}, &owner, 1205));
    tree.InsertItem(u"Music");
    owner.show();
    CxToolTip tip;
    ASSERT_TRUE(tip.Create(&owner));
    ASSERT_TRUE(tip.AddTool(&tree));
    tip.SetNotify(TRUE);
    // Qt sends an item view's tooltip events to its viewport, not to the view, so the tip has to
    // listen there while still reporting the tree's id, 1205.
    QWidget* viewport = tree.control()->viewport();
    QHelpEvent help(QEvent::ToolTip, QPoint(7, 5), viewport->mapToGlobal(QPoint(7, 5)));
    EXPECT_TRUE(QCoreApplication::sendEvent(viewport, &help)) << "the tip took the viewport's event";
    EXPECT_EQ(owner.asked, (std::vector<std::pair<UINT_PTR, int>>{{1205, 7}}));
    tip.RemoveTool(&tree);
    // The same event is sent again after removal; the list staying empty shows that the tip no
    // longer listens to the viewport. The result of the send is left open, since the view may
    // handle the event itself.
    owner.asked.clear();
    QCoreApplication::sendEvent(viewport, &help);
    EXPECT_TRUE(owner.asked.empty());
}

// A tip with the owner's look: its own window, the three gradient colours
// from top to bottom and the owner's font; shown once the delay is over,
// gone when the pointer leaves; an empty text shows nothing.
TEST(ToolTip, TheOwnersLookShowsAfterTheDelayAndLeavesWithThePointer)
{
    TipOwner owner;
    owner.resize(200, 100);
    CxStatic tool;
    ASSERT_TRUE(tool.Create(u"tile", verdigo::test::kChildVisible, RECT{0, 0, 100, 40}, &owner, 1206));
    owner.show();
    CxToolTip tip;
    ASSERT_TRUE(tip.Create(&owner));
    ASSERT_TRUE(tip.AddTool(&tool, u"<b>Card</b><br>free 12 MB"));
    tip.SetEffectBk(6, 2);
    tip.SetGradientColors(0x0000FF, 0xFFFFFF, 0xFF0000); // red, white, blue
    tip.SetFont(u"MS Sans Serif", 10);
    // Plays the pointer coming to rest on the tool. The tip must take the event whether it shows
    // at once, waits for its delay or has nothing to show.
    const auto rest = [&] {
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), tool.widget()->mapToGlobal(QPoint(5, 5)));
        EXPECT_TRUE(QCoreApplication::sendEvent(tool.widget(), &help));
    };

    tip.SetDelayTime(0); // Qt's own wait before the event is already longer
    rest();
    QWidget* shown = tip.TipWindow();
    ASSERT_NE(shown, nullptr);
    // The requested family is replaced by Liberation Sans, and 10 * 96 / 72 = 13.3 comes down to
    // 13 pixels.
    EXPECT_EQ(shown->font().family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(shown->font().pixelSize(), 13) << "10 points at 96 dots per inch";
    const QImage picture = shown->grab().toImage();
    // Sampled just inside the top and bottom edges and near the left side, away from the text. The
    // gradient has already moved a little off its end colours on those rows, hence limits instead
    // of exact values.
    const QColor top = picture.pixelColor(2, 1), middle = picture.pixelColor(2, picture.height() / 2),
                 bottom = picture.pixelColor(2, picture.height() - 2);
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 80);
    EXPECT_GT(middle.lightness(), 230);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 80);
    verdigo::test::grab(shown, "tooltip-gradient");

    // Leaving takes the tip down during the send itself: TipWindow is null straight after, with no
    // pumping.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tool.widget(), &leave);
    EXPECT_EQ(tip.TipWindow(), nullptr);

    // A minute is far longer than the test runs, so the delay cannot end by itself. ShowTip below
    // then shows the tip directly, without waiting for it.
    tip.SetDelayTime(60000);
    rest();
    EXPECT_EQ(tip.TipWindow(), nullptr) << "not before the delay";
    tip.ShowTip(tool.widget(), QPoint(5, 5), tool.widget()->mapToGlobal(QPoint(5, 5)));
    EXPECT_NE(tip.TipWindow(), nullptr);

    // The window opened by ShowTip was still up before this step, so a null at the end means that
    // it was taken down, not merely that no new one appeared.
    tip.UpdateTipText(u"", &tool);
    tip.SetDelayTime(0);
    rest();
    EXPECT_EQ(tip.TipWindow(), nullptr) << "an empty text hides the tip";
}

} // namespace
