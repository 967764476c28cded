/*
 * Checks how the installer's ini texts and arguments become a CInstallConfig. Each test writes its
 * texts through the fixture's load and compares fields of the configuration it gets back. Layout
 * values are tested from a table in which each case brings its own check, and separate tests cover
 * screen scaling, the choice of help file, the handset catalogue and the command line. Many cases
 * feed short, damaged or oversized input, because the defaults they expect are part of the
 * contract.
 */
#include "setup/cdinstall/tests/InstallFixture.h"

#include <climits>
#include <functional>

using namespace setup;
using namespace setup::test;
namespace fs = std::filesystem;

namespace {

// Adds nothing to the fixture; the type gives these tests their suite name.
class InstallConfig : public InstallFixture
{ };

} // namespace

TEST_F(InstallConfig, InstallValuesFollowTheirForms)
{
    // The text is a std::string because some cases are joined from pieces, one of them with a NUL
    // inside. The check is a function so that each case compares only the fields it is about.
    struct Case
    {
        const char* name;
        std::string install;
        std::function<void(const CInstallConfig&)> check;
    };
    const Case cases[] = {
        {"no layout: OK and Cancel on top of each other, Help of no size", "[Main]\n",
            [](const CInstallConfig& c) {
                // Rectangles hold left, top, right and bottom, so the default button is 75 wide
                // and 21 high.
                EXPECT_EQ(c.okButton, (InstallRect{519, 587, 594, 608}));
                EXPECT_EQ(c.cancelButton, c.okButton);
                EXPECT_EQ(c.helpButton, (InstallRect{0, 0, 0, 0}));
                EXPECT_EQ(c.taskListPoint, (InstallPoint{20, 20}));
                EXPECT_EQ(c.selectionGroupPoint, (InstallPoint{-1, -1}));
                EXPECT_DOUBLE_EQ(c.fontScaleX, 1.0);
                // The vertical scale defaults to 1.2 times the horizontal one.
                EXPECT_DOUBLE_EQ(c.fontScaleY, 1.2);
                EXPECT_TRUE(c.checkSymbol);
                EXPECT_EQ(c.titleKind, 1);
                // Colours keep red in the lowest byte and blue in the third, so 0xFF0000 is blue.
                EXPECT_EQ(c.colorStatusTitle, 0xFF0000u);
                EXPECT_EQ(c.colorInstallInit, 0x606060u);
                EXPECT_EQ(c.colorStatusNormal, 0x008000u);
                EXPECT_EQ(c.colorStatusError, 0x0000E0u);
                EXPECT_EQ(c.tipInitialDelay, -1);
                EXPECT_EQ(c.logFolder, (compat::dataFolder() / "Log").string());
                EXPECT_EQ(c.setupProgram, "");
                EXPECT_FALSE(c.hideVendorSelection);
            }},
        {"font scale 0", "[Layout]\nFont Size Times=0\n",
            [](const CInstallConfig& c) {
                // A scale of 0 counts as not given and leaves both defaults.
                EXPECT_DOUBLE_EQ(c.fontScaleX, 1.0);
                EXPECT_DOUBLE_EQ(c.fontScaleY, 1.2);
            }},
        {"font scale 2", "[Layout]\nFont Size Times = 2\n",
            [](const CInstallConfig& c) {
                // One number sets the horizontal scale, and the vertical one follows: 2 times 1.2
                // is 2.4.
                EXPECT_DOUBLE_EQ(c.fontScaleX, 2.0);
                EXPECT_DOUBLE_EQ(c.fontScaleY, 2.4);
            }},
        {"font scale pair", "[Layout]\nFont Size Times=1.5, 1.0\n",
            [](const CInstallConfig& c) {
                // With two numbers each scale is taken as written, without the factor 1.2.
                EXPECT_DOUBLE_EQ(c.fontScaleX, 1.5);
                EXPECT_DOUBLE_EQ(c.fontScaleY, 1.0);
            }},
        {"colours: one number is red, extra numbers dropped",
            "[Layout]\nColor Install Error=255\nColor Install Done=\t1  2 3 4\nColor Status Title=300 -1 x\n",
            [](const CInstallConfig& c) {
                // Numbers fill the bytes from red upwards, and missing ones are 0: 255 alone gives
                // 0x0000FF.
                EXPECT_EQ(c.colorInstallError, 0x0000FFu);
                // 1, 2 and 3 become red, green and blue, so the value reads 0x030201; the 4 has no
                // place. Tabs and double blanks separate like one blank.
                EXPECT_EQ(c.colorInstallDone, 0x030201u);
                // Each number is cut to its low byte: 300 gives 0x2C and -1 gives 0xFF, while x
                // reads as 0. Together that is 0x00FF2C.
                EXPECT_EQ(c.colorStatusTitle, 0x00FF2Cu);
            }},
        {"points and rectangles need their items",
            "[Layout]\nSetting Group Point=5\nTask Status Point=\"7\", 8\nOk Button=1,2,3\nHelp Button=10, 20, 30, "
            "40\n",
            [](const CInstallConfig& c) {
                // A single number is no point, so the default stays.
                EXPECT_EQ(c.selectionGroupPoint, (InstallPoint{-1, -1}));
                // The quotes remain in the item, and a text that begins with a quote reads as 0;
                // the 8 after it is taken normally.
                EXPECT_EQ(c.taskListPoint, (InstallPoint{0, 8}));
                EXPECT_EQ(c.okButton, (InstallRect{519, 587, 594, 608}));
                // The file gives left, top, width and height, while the field holds edges: 10 + 30
                // gives right 40, and 20 + 40 gives bottom 60.
                EXPECT_EQ(c.helpButton, (InstallRect{10, 20, 40, 60}));
            }},
        {"rectangles whose sizes run past the largest number stop there",
            "[Layout]\nOk Button=587, -5, 2147483647, -2147483647\nHelp Button=-3, 4, 99999999999, 6\n",
            [](const CInstallConfig& c) {
                // 587 + 2147483647 would pass INT_MAX and -5 - 2147483647 would pass INT_MIN, so
                // each edge stops at its limit and does not wrap.
                EXPECT_EQ(c.okButton, (InstallRect{587, -5, INT_MAX, INT_MIN}));
                EXPECT_EQ(c.helpButton.left, -3);
                // An oversized width must not disturb the other edges: bottom is still 4 + 6.
                EXPECT_EQ(c.helpButton.bottom, 10);
            }},
        {"check symbol and title", "[Layout]\nStatus Check Symbol=0, 1\nShow Status Title=3\n",
            [](const CInstallConfig& c) {
                EXPECT_FALSE(c.checkSymbol);
                EXPECT_EQ(c.titleKind, 3);
            }},
        {"an empty check symbol keeps the mark", "[Layout]\nStatus Check Symbol=\n",
            [](const CInstallConfig& c) { EXPECT_TRUE(c.checkSymbol); }},
        {"names without case, blanks around the equals sign",
            "[main]\n  HIDE MFG SELECTION   =   1  \ntip init time=250\nUnsupported OS = XP, debian:11\n",
            [](const CInstallConfig& c) {
                // Section and key names match in either case, and blanks around key and value are
                // dropped.
                EXPECT_TRUE(c.hideVendorSelection);
                EXPECT_EQ(c.tipInitialDelay, 250);
                EXPECT_EQ(c.unsupportedOS, "XP, debian:11");
            }},
        {"values end at 1023 bytes", "[Main]\nUnsupported OS String=" + std::string(3000, 'x') + "\n",
            [](const CInstallConfig& c) { EXPECT_EQ(c.unsupportedOSText, std::string(1023, 'x')); }},
        {"a setup program that is no executable file is none", "[Main]\nSETUP.EXE Path=Install.ini\n",
            [](const CInstallConfig& c) { EXPECT_EQ(c.setupProgram, ""); }},
        {"sorting sections keep their names in file order",
            "[Overrided Sorting - Begin]\nSONY X1=1\nbare line\nACME A\n[Overrided Sorting - End]\nZ=\n",
            [](const CInstallConfig& c) {
                // Only the names matter in these sections: a value after the equals sign is
                // dropped, and a line without one is a name as a whole.
                EXPECT_EQ(c.leadingKeys, (StringList{"SONY X1", "bare line", "ACME A"}));
                EXPECT_EQ(c.trailingKeys, (StringList{"Z"}));
            }},
        {"damaged file: binary bytes give the defaults",
            std::string("[Layout]\n\xFF\xFE[\x01]\n==\nOk Button=1,2\n\x80\x81=2\n[Layout\nFont Size Times=abc\n")
                + std::string(1, '\0') + "Help Button=1,2,3,4\n",
            [](const CInstallConfig& c) {
                // The two numbers for the button are too few and "abc" gives no scale, so both
                // keep their defaults. The NUL is added as a separate string because it would end
                // a literal converted from a char pointer.
                EXPECT_EQ(c.okButton, (InstallRect{519, 587, 594, 608}));
                EXPECT_DOUBLE_EQ(c.fontScaleY, 1.2);
            }},
    };
    // Each case loads a configuration of its own, so no value carries over, and the trace names
    // the case in a failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = load(c.install, "");
        c.check(*config);
    }
}

TEST_F(InstallConfig, TheTaskListPointScalesWithTheScreen)
{
    // Reports a screen of 1280 by 1024. The expected values fit a base of 1024 by 768: 40 times
    // 1.25 is 50, and 30 times 4/3 is 40.
    SetScreenSizeSource([](int& width, int& height) {
        width = 1280;
        height = 1024;
        return true;
    });
    auto config = load("[Layout]\nTask Status Point=40, 30\nSetting Group Point=40, 30\n", "");
    EXPECT_EQ(config->taskListPoint, (InstallPoint{50, 40}));
    // Written with the same numbers as the task list point, but this point is not scaled.
    EXPECT_EQ(config->selectionGroupPoint, (InstallPoint{40, 30}));
    EXPECT_EQ(config->screenWidth, 1280);
}

TEST_F(InstallConfig, TheHelpFileOfTheLanguageComesFirst)
{
    // Only the plain file exists at first, so English falls back to it. Once the German file is
    // there, the German load must prefer it although the plain one remains.
    WriteFile(m_disc / "Manual" / "TrekkoHelp.chm", "plain");
    auto english = load("[Main]\n", "", "", {}, 0x0409);
    EXPECT_EQ(english->helpFile, (m_disc / "Manual" / "TrekkoHelp.chm").string());
    WriteFile(m_disc / "Manual" / "TrekkoHelp(German).chm", "de");
    auto german = load("[Main]\n", "", "", {}, 0x0407);
    EXPECT_EQ(german->helpFile, (m_disc / "Manual" / "TrekkoHelp(German).chm").string());
    WriteFile(m_disc / "Docs" / "Guide(Chinese (Traditional)).html", "zh");
    // The [Manual] section replaces folder, prefix and extension. The language name has
    // parentheses of its own, which is why they are nested in the file name.
    auto chinese = load("[Manual]\nManual Path=Docs\nPrefix=Guide\nExt Name=html\n", "", "", {}, 0x0404);
    EXPECT_EQ(chinese->helpFile, (m_disc / "Docs" / "Guide(Chinese (Traditional)).html").string());
}

TEST_F(InstallConfig, TheCatalogueGroupsHandsetsByVendor)
{
    // The modem program is accepted only as an executable file. Interface 1 names Install.ini
    // instead and must end up with no program.
    WriteFile(m_disc / "modem" / "setup", "#!/bin/sh\n");
    fs::permissions(m_disc / "modem" / "setup", fs::perms::owner_all);
    const std::string install = "[Main]\nDisc 1=cd1.tag, Disc {IDS_APPNAME} one\nDisc 2=\"cd2,tag\"\nDisc 3=cd3.tag\n";
    const std::string models = "[SONY X1]\n"
                               "Tip=IDS_TIP_X1\n"
                               "Interface 0=1, 4, USB_Cable, app.zip\n"
                               "Interface 0 Description={IDS_APPNAME} over USB\n"
                               "Interface 0 Modem Setup EXE=modem/setup\n"
                               "Interface 0 Modem Setup INI=lang.ini\n"
                               "Interface 0 Modem Setup Arguments=-q\n"
                               "Interface 0 Ignored Tasks=Misc, ,Tellurio Modem\n"
                               "Interface 0 Samples MSI=\n"
                               "Interface 1=3, 2, Bluetooth, app.zip\n"
                               "Interface 1 Disc=2\n"
                               "Interface 1 Modem Setup EXE=Install.ini\n"
                               "Interface 1 Match VX Driver=1\n"
                               "Interface 2=2, 2, IR, app.zip\n"
                               "Interface 2 Disc=7\n"
                               "[Sony Y_2]\n"
                               "Interface 0=1, 1, USB\n"
                               "Interface 1=1, 1, USB, app.zip\n"
                               "Interface 1 OS=XP, debian:12+\n"
                               "Interface 2=1, 1, USB, app.zip\n"
                               "Interface 2 OS=XP\n"
                               "[ACME Z9]\n"
                               "Interface 1=1, 1, USB, app.zip\n"
                               "[NoBlank]\n"
                               "Interface 0=1, 1, USB, app.zip\n";
    const std::string strings = "[Default]\nIDS_APPNAME=Install\nIDS_TIP_X1=Tip of {IDS_APPNAME}\n";
    auto c = load(install, models, strings);

    ASSERT_EQ(c->discs.size(), 3u);
    // The first comma parts tag from prompt, and {IDS_APPNAME} in the prompt is replaced from the
    // strings.
    EXPECT_EQ(c->discs[0].tag, "cd1.tag");
    EXPECT_EQ(c->discs[0].prompt, "Disc Install one");
    // A comma inside quotes does not split, and the quotes stay part of the tag. With no prompt
    // given, the tag serves as one.
    EXPECT_EQ(c->discs[1].tag, "\"cd2,tag\"");
    EXPECT_EQ(c->discs[1].prompt, c->discs[1].tag);

    // "SONY" and "Sony" are one vendor, and the first spelling is used for the later key as well.
    // [NoBlank] has no blank to part vendor from model, so it yields neither vendor nor handset.
    ASSERT_EQ(c->vendors.size(), 2u);
    EXPECT_EQ(c->vendors[0].name, "SONY");
    EXPECT_EQ(c->vendors[0].handsetKeys, (StringList{"SONY X1", "SONY Y_2"}));
    EXPECT_EQ(c->vendors[1].name, "ACME");
    ASSERT_EQ(c->handsets.size(), 3u);

    const HANDSET_INFO& x1 = c->handsets[0];
    // The tip names a string whose own text holds another name, so the replacement has to work
    // through both levels.
    EXPECT_EQ(x1.tip, "Tip of Install");
    ASSERT_EQ(x1.interfaces.size(), 3u);
    const INTERFACE_INFO& usb = x1.interfaces[0];
    // The items of an interface line are, in order, kind, driver number, name and package.
    EXPECT_EQ(usb.kind, 1);
    EXPECT_EQ(usb.driverNumber, 4);
    EXPECT_EQ(usb.name, "USB_Cable");
    EXPECT_EQ(usb.package, "app.zip");
    EXPECT_EQ(usb.description, "Install over USB");
    EXPECT_EQ(usb.modemProgram, (m_disc / "modem" / "setup").string());
    // The language file is looked for beside the modem program, not in the root of the disc.
    EXPECT_EQ(usb.modemLanguageFile, (m_disc / "modem" / "lang.ini").string());
    EXPECT_EQ(usb.modemArguments, "-q");
    // The blank item between the commas is dropped.
    EXPECT_EQ(usb.ignoredTasks, (StringList{"Misc", "Tellurio Modem"}));
    EXPECT_EQ(usb.samplesPackage, "");
    // Task names match without case, and the entry "all" matches every task.
    EXPECT_TRUE(CInstallConfig::ListNamesTask(usb.ignoredTasks, "tellurio modem", ""));
    EXPECT_FALSE(CInstallConfig::ListNamesTask(usb.ignoredTasks, "Tellurio Driver", ""));
    EXPECT_TRUE(CInstallConfig::ListNamesTask({"all"}, "x", ""));
    const INTERFACE_INFO& bt = x1.interfaces[1];
    // The number 2 was replaced by the tag of that disc. For 7 there is no disc, so the number
    // stays as text and DiscIndexOf gives -1.
    EXPECT_EQ(bt.disc, "\"cd2,tag\"");
    EXPECT_EQ(bt.modemProgram, "");
    EXPECT_TRUE(bt.matchOwnDriver);
    EXPECT_EQ(x1.interfaces[2].disc, "7");
    // An interface without a Disc line belongs to the first disc.
    EXPECT_EQ(c->DiscIndexOf(usb), 0);
    EXPECT_EQ(c->DiscIndexOf(bt), 1);
    EXPECT_EQ(c->DiscIndexOf(x1.interfaces[2]), -1);

    // Too few items skip a number; the OS list drops what this system is not.
    const HANDSET_INFO& y2 = c->handsets[1];
    EXPECT_EQ(y2.key, "SONY Y_2");
    EXPECT_EQ(y2.displayName, "Y 2");
    // Interface 0 has only three items and is skipped, yet the reading goes on; interface 2 falls
    // to its OS list. The one left keeps its number from the file, so number and position in the
    // vector can differ.
    ASSERT_EQ(y2.interfaces.size(), 1u);
    EXPECT_EQ(y2.interfaces[0].number, 1);
    // A missing Interface 0 ends the list: the handset stays, with none.
    EXPECT_TRUE(c->handsets[2].interfaces.empty());
    EXPECT_EQ(c->FindHandset("acme z9"), &c->handsets[2]);

    // Indexes count from 0. Only the first tag exists on the disc, and an index past the list
    // gives false.
    WriteFile(m_disc / "cd1.tag", "");
    EXPECT_TRUE(c->IsDiscPresent(0, ""));
    EXPECT_FALSE(c->IsDiscPresent(2, ""));
    EXPECT_FALSE(c->IsDiscPresent(9, ""));
}

TEST_F(InstallConfig, WithOneDiscNoDiscIsEverAskedFor)
{
    auto c = load("[Main]\nDisc 1=cd1.tag\nDisc 3=cd3.tag\n", "[A B]\nInterface 0=1,1,USB,p\nInterface 0 Disc=1\n");
    // Disc numbers are read up to the first gap, so without a Disc 2 the third is not seen.
    ASSERT_EQ(c->discs.size(), 1u);
    EXPECT_EQ(c->handsets[0].interfaces[0].disc, "cd1.tag");
    // The interface does know its disc, but with a single disc there is nothing to change to, and
    // the index is -1.
    EXPECT_EQ(c->DiscIndexOf(c->handsets[0].interfaces[0]), -1);
}

TEST_F(InstallConfig, TheCommandLineSelectsAHandsetAndInterface)
{
    // Number 2 is missing, which ends the list before interface 3. The case that asks for 3 relies
    // on this.
    const std::string models = "[SONY X1]\nInterface 0=1,1,USB,p\nInterface 1=3,1,BT,p\nInterface 3=2,1,IR,p\n";
    struct Case
    {
        const char* name;
        StringList arguments;
        bool child;
        bool show;
        bool complete;
        int kind;
    } cases[] = {
        {"key and interface", {"sony x1", "1"}, false, false, true, 3},
        {"switches first", {"-s", "-c", "-x", "-", "SONY X1", "0"}, true, true, true, 1},
        {"an interface the handset lacks", {"SONY X1", "3"}, false, false, false, 0},
        {"no interface", {"SONY X1"}, false, false, false, 0},
        {"unknown handset", {"ACME", "0"}, false, false, false, 0},
        {"a switch after the key is the interface", {"SONY X1", "-s"}, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = load("[Main]\n", models, "", c.arguments);
        // The switches are already read by load, while the choice is made only by
        // SelectFromArguments. Switches count only before the handset key, and unknown ones are
        // passed over.
        EXPECT_EQ(config->discChangeChild, c.child);
        EXPECT_EQ(config->showSelection, c.show);
        config->SelectFromArguments();
        EXPECT_EQ(config->SelectionComplete(), c.complete);
        // The kind is the first item of the chosen interface line, and 0 while the selection is
        // incomplete.
        EXPECT_EQ(config->selectedInterfaceKind, c.kind);
        if (c.complete) {
            // The key is the last argument but one. It keeps the spelling of the command line, so
            // "sony x1" stays in lower case although the handset was found.
            EXPECT_EQ(config->selectedHandsetKey, c.arguments[c.arguments.size() - 2]);
            EXPECT_EQ(config->SelectedVendor(), &config->vendors[0]);
        }
    }
}
