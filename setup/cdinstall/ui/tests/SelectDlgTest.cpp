/*
 * Drives the selection dialog as a user would, against a small disc directory written for the
 * test. Each test writes a picture and three settings files, loads a configuration from them and
 * opens the dialog on it. Choices and clicks go through the real controls, with message boxes
 * answered by a fake, and the results are read from the controls, the configuration and the
 * recording tasks. The files must exist before the configuration loads, and configuration and
 * tasks must outlive the dialog, which keeps references to them.
 */
#include "setup/cdinstall/ui/CSelectDlg.h"

#include "compat/ui/DialogBuilder.h"
#include "compat/win/Paths.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "setup/cdinstall/SystemChecks.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace setup;
using verdigo::test::control;
namespace fs = std::filesystem;

namespace {

// A section name is the vendor, a space and the handset. SONY has two handsets, X1 with two
// interfaces and Alpha with one; ACME and Zeta have one of each, and Empty has a handset without
// interfaces. That covers lists with none, one and several entries.
constexpr const char* kModels = "[SONY X1]\n"
                                "Tip=IDS_TIP_X1\n"
                                "Interface 0=1, 4, USB_Cable, app.zip\n"
                                "Interface 0 Tip=IDS_TIP_USB\n"
                                "Interface 1=3, 2, Bluetooth, app.zip\n"
                                "[SONY Alpha]\n"
                                "Interface 0=1, 4, USB_Cable, app.zip\n"
                                "[ACME Z9]\n"
                                "Interface 0=1, 1, USB_Cable, app.zip\n"
                                "[Zeta One]\n"
                                "Interface 0=2, 1, Infrared, app.zip\n"
                                "[Empty E1]\n";
// The tip keys in kModels are looked up here, so the tests can tell a resolved text from a bare
// key.
constexpr const char* kStrings = "[Default]\nIDS_TIP_X1=The X1 of 2024\nIDS_TIP_USB=The cable in the box\n"
                                 "IDS_CDINST_TITLE=Verdigo Installation\n";

// Creates the folders and replaces an existing file. The stream is a temporary, closed at the end
// of the statement, so the text is on disk before a configuration reads it.
void writeFile(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A picture as a distribution would bring: a teal band over a pale ground.
void writeBackground(const fs::path& file, int width, int height)
{
    fs::create_directories(file.parent_path());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0xF2, 0xF2, 0xF2));
    QPainter painter(&image);
    // The band takes a quarter of the height: 120 pixels of a picture 480 high.
    painter.fillRect(0, 0, width, height / 4, QColor(0x1F, 0x8A, 0x83));
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Liberation Sans"), 20, QFont::Bold));
    painter.drawText(QRect(20, 0, width, height / 4), Qt::AlignVCenter, QStringLiteral("Verdigo"));
    // The painter must let go of the image before it is saved.
    painter.end();
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "BMP"));
}

class SelectDlg : public testing::Test
{
protected:
    void SetUp() override
    {
        m_disc = *compat::suiteRoot() / "disc";
        OsVersion linux;
        linux.distribution = "debian";
        linux.release = "12";
        // A fixed system version keeps the results independent of the machine that runs the tests.
        // The source is global, so TearDown must remove it again.
        SetOsVersionSource([linux] { return linux; });
    }
    void TearDown() override { SetOsVersionSource(nullptr); }

    // Rewrites the three settings files and loads them. The configuration lives on the heap, so
    // its address stays the same while a dialog holds a reference to it.
    std::unique_ptr<CInstallConfig> load(
        const std::string& install, const std::string& models, const StringList& arguments = {})
    {
        writeFile(m_disc / "Install.ini", install);
        writeFile(m_disc / "Models.ini", models);
        writeFile(m_disc / "Strings.ini", kStrings);
        auto config = std::make_unique<CInstallConfig>(m_disc.string(), arguments, 0x0409);
        config->Load();
        return config;
    }

    static QComboBox* list(const QWidget* dialog, int id) { return control<QComboBox>(dialog, id); }
    static QStringList entries(const QComboBox* box)
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the signal
    // is sent by hand. A failed ASSERT leaves just this helper; the test itself goes on.
    static void choose(QComboBox* box, const QString& text)
    {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    fs::path m_disc;
    // Opens its own section, so keys meant for [Main] must come before it in the joined text. The
    // numbers are left, top, width and height.
    const std::string m_layout = "[Layout]\nSetting Background Bitmap=back.bmp\nHelp Button=330, 440, 80, 24\n"
                                 "Ok Button=450, 440, 80, 24\nCancel Button=540, 440, 80, 24\n";
};

} // namespace

TEST_F(SelectDlg, OneVendorOneHandsetOneInterfaceOpenFullyChosen)
{
    writeBackground(m_disc / "back.bmp", 640, 480);
    auto config = load("[Main]\n" + m_layout, "[ACME Z9]\nInterface 0=1, 1, USB_Cable, app.zip\n");
    CSelectDlg dialog(*config);
    dialog.show();
    // The dialog takes the size of the 640 by 480 picture.
    EXPECT_EQ(dialog.size(), QSize(640, 480));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Verdigo Installation"));
    EXPECT_EQ(list(&dialog, 1001)->currentText(), QStringLiteral("ACME"));
    EXPECT_EQ(list(&dialog, 1003)->currentText(), QStringLiteral("Z9"));
    EXPECT_EQ(list(&dialog, 1005)->currentText(), QStringLiteral("USB_Cable"));
    // A list with a single handset or interface is filled and chosen, but disabled, as there is
    // nothing to decide.
    EXPECT_FALSE(list(&dialog, 1003)->isEnabled());
    EXPECT_FALSE(list(&dialog, 1005)->isEnabled());
    EXPECT_TRUE(control(&dialog, 1)->isEnabled());
    EXPECT_EQ(control(&dialog, 1)->geometry(), QRect(450, 440, 80, 24));
    EXPECT_TRUE(config->SelectionComplete());
    EXPECT_EQ(config->selectedVendorName, "ACME");
    verdigo::test::grab(&dialog, "one-vendor");
}

TEST_F(SelectDlg, ChoosingFillsTheNextListInDisplayOrder)
{
    writeBackground(m_disc / "back.bmp", 640, 480);
    // By name alone the order would be ACME, Empty, SONY, Zeta. The first section pulls Zeta to
    // the front and the second pushes ACME to the end, which leaves Zeta, Empty, SONY, ACME.
    auto config
        = load("[Main]\n" + m_layout + "[Overrided Sorting - Begin]\nZeta\n[Overrided Sorting - End]\nACME\n", kModels);
    CSelectDlg dialog(*config);
    dialog.show();
    // Sorted by name, Zeta to the front and ACME to the back; Empty has no handset with an interface, but is a vendor.
    EXPECT_EQ(entries(list(&dialog, 1001)),
        (QStringList{QStringLiteral("Zeta"), QStringLiteral("Empty"), QStringLiteral("SONY"), QStringLiteral("ACME")}));
    // With several vendors nothing is chosen in advance, so OK has to wait.
    EXPECT_EQ(list(&dialog, 1001)->currentIndex(), -1);
    EXPECT_FALSE(control(&dialog, 1)->isEnabled());

    choose(list(&dialog, 1001), QStringLiteral("SONY"));
    EXPECT_EQ(entries(list(&dialog, 1003)), (QStringList{QStringLiteral("Alpha"), QStringLiteral("X1")}));
    EXPECT_TRUE(list(&dialog, 1003)->isEnabled());
    // SONY has two handsets, so none is chosen yet and there are no interfaces to list.
    EXPECT_EQ(list(&dialog, 1005)->count(), 0);
    EXPECT_FALSE(control(&dialog, 1)->isEnabled());

    choose(list(&dialog, 1003), QStringLiteral("X1"));
    // Interfaces are not sorted by name as handsets are: USB_Cable, number 0, stays ahead of
    // Bluetooth, number 1.
    EXPECT_EQ(entries(list(&dialog, 1005)), (QStringList{QStringLiteral("USB_Cable"), QStringLiteral("Bluetooth")}));
    EXPECT_EQ(list(&dialog, 1003)->toolTip(), QStringLiteral("The X1 of 2024"));
    EXPECT_FALSE(control(&dialog, 1)->isEnabled());
    choose(list(&dialog, 1005), QStringLiteral("USB_Cable"));
    EXPECT_TRUE(control(&dialog, 1)->isEnabled());
    // The interface's tip is now the dialog's own; before, the handset's tip was on the handset
    // list.
    EXPECT_EQ(dialog.toolTip(), QStringLiteral("The cable in the box"));
    EXPECT_EQ(config->selectedHandsetKey, "SONY X1");
    // The kind is the first value of "Interface 0=1, 4, USB_Cable", not the interface's number.
    EXPECT_EQ(config->selectedInterfaceKind, 1);
    verdigo::test::grab(&dialog, "many-vendors");

    // A vendor with one handset of one interface chooses them; another vendor takes the choice back.
    choose(list(&dialog, 1001), QStringLiteral("ACME"));
    EXPECT_EQ(config->selectedHandsetKey, "ACME Z9");
    EXPECT_TRUE(control(&dialog, 1)->isEnabled());
    choose(list(&dialog, 1001), QStringLiteral("SONY"));
    EXPECT_EQ(list(&dialog, 1003)->currentIndex(), -1);
    EXPECT_FALSE(control(&dialog, 1)->isEnabled());
    // The configuration must drop the old interface together with the list, or OK could start with
    // ACME's choice.
    EXPECT_EQ(config->SelectedInterface(), nullptr);
    choose(list(&dialog, 1001), QStringLiteral("Empty"));
    EXPECT_EQ(list(&dialog, 1003)->count(), 0);
    EXPECT_FALSE(control(&dialog, 1)->isEnabled());
}

TEST_F(SelectDlg, AHiddenVendorListStillDecidesTheHandsets)
{
    writeBackground(m_disc / "back.bmp", 640, 480);
    // The one vendor is chosen although its list is hidden; otherwise the handset list would stay
    // empty with no way to fill it. The file names X1 first, so the expected order also shows the
    // sorting.
    auto config = load("[Main]\nHide Mfg Selection=1\n" + m_layout,
        "[SONY X1]\nInterface 0=1,4,USB_Cable,app.zip\n[SONY Alpha]\nInterface 0=1,4,USB_Cable,app.zip\n"
        "Interface 1=3,2,Bluetooth,app.zip\n");
    CSelectDlg dialog(*config);
    dialog.show();
    EXPECT_FALSE(list(&dialog, 1001)->isVisible());
    EXPECT_EQ(config->selectedVendorName, "SONY");
    EXPECT_EQ(entries(list(&dialog, 1003)), (QStringList{QStringLiteral("Alpha"), QStringLiteral("X1")}));
    choose(list(&dialog, 1003), QStringLiteral("Alpha"));
    // Alpha has two interfaces here, so OK waits for one of them.
    EXPECT_FALSE(control(&dialog, 1)->isEnabled());
    choose(list(&dialog, 1005), QStringLiteral("Bluetooth"));
    EXPECT_TRUE(control(&dialog, 1)->isEnabled());
    verdigo::test::grab(&dialog, "vendor-hidden");
}

TEST_F(SelectDlg, ASmallPictureKeepsTheTemplateSizeAndTheCommandLinePresets)
{
    writeBackground(m_disc / "small.bmp", 320, 240);
    // The handset matches without regard to case. The "1" is the interface's number, not its kind:
    // it selects "Interface 1", Bluetooth, although USB_Cable is the one of kind 1.
    auto config = load("[Main]\n[Layout]\nSetting Background Bitmap=small.bmp\nSetting Group Point=10, 20\n", kModels,
        {"sony x1", "1"});
    // Must come before the dialog is made, which takes over the selection it finds in the
    // configuration.
    config->SelectFromArguments();
    CSelectDlg dialog(*config);
    dialog.show();
    // A picture of 320 by 240 does not shrink the dialog below its template size.
    EXPECT_EQ(dialog.size(), compat::ui::dialogUnitsToPixels(0, 0, 365, 257).size());
    EXPECT_EQ(control(&dialog, 1000)->pos(), QPoint(10, 20));
    EXPECT_EQ(list(&dialog, 1001)->currentText(), QStringLiteral("SONY"));
    EXPECT_EQ(list(&dialog, 1003)->currentText(), QStringLiteral("X1"));
    EXPECT_EQ(list(&dialog, 1005)->currentText(), QStringLiteral("Bluetooth"));
    EXPECT_TRUE(control(&dialog, 1)->isEnabled());
    // Without a [Layout] rectangle OK and Cancel lie on one another and Help has no size.
    EXPECT_EQ(control(&dialog, 1)->geometry(), control(&dialog, 2)->geometry());
    EXPECT_FALSE(control(&dialog, 1006)->isVisible());
}

// Rectangles from the settings file whose edges lie as far as numbers go
// still make a dialog; the buttons stay where a screen could hold them.
TEST_F(SelectDlg, ButtonsAsFarOutAsNumbersGoStillMakeTheDialog)
{
    writeBackground(m_disc / "small.bmp", 320, 240);
    // Left plus width is 587 + 2147483647, beyond the range of a 32-bit int, and 99999999999 does
    // not even fit one on its own.
    auto config = load("[Main]\n[Layout]\nSetting Background Bitmap=small.bmp\n"
                       "Ok Button=587, -5, 2147483647, -2147483647\nHelp Button=-2147483647, 0, -9, 99999999999\n",
        kModels);
    CSelectDlg dialog(*config);
    dialog.show();
    const QRect ok = control(&dialog, 1)->geometry();
    EXPECT_EQ(ok.topLeft(), QPoint(587, -5));
    // The bound is 16777216. The top left corner stays exactly as configured, so the width is what
    // has to give.
    EXPECT_LE(ok.right(), 1 << 24);
    EXPECT_GE(control(&dialog, 1006)->geometry().left(), -(1 << 24));
}

TEST_F(SelectDlg, OkAsksForAMissingDiscAndStays)
{
    writeBackground(m_disc / "back.bmp", 640, 480);
    // The interface asks for disc 2, whose tag file is not there yet. The test does not write
    // disc1.tag either, yet the one message names disc two.
    auto config = load("[Main]\nDisc 1=disc1.tag, Disc one\nDisc 2=disc2.tag, Verdigo disc two\n" + m_layout,
        "[ACME Z9]\nInterface 0=1, 1, USB_Cable, app.zip\nInterface 0 Disc=2\n");
    CSelectDlg dialog(*config);
    dialog.show();
    verdigo::test::FakeMessageBox boxes({IDOK});
    verdigo::test::click(control(&dialog, 1));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find(u"Verdigo disc two"), std::u16string::npos);
    EXPECT_TRUE(dialog.isVisible());
    // An empty file is enough: the tag's presence counts, not its content. The same dialog then
    // accepts on the second click, so a missing disc leaves the choice intact.
    writeFile(m_disc / "disc2.tag", "");
    verdigo::test::click(control(&dialog, 1));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

namespace {

// A task that records its installs and may carry the driver's question.
class RecordingTask : public CInstallTask
{
public:
    RecordingTask(const CInstallConfig& config, const std::string& section)
        : CInstallTask(config, section, "", 0)
    { }
    // Counts the call and reports success without installing anything, so a test can tell whether
    // OK ran the task.
    int Install() override
    {
        ++installs;
        return kTaskInstalled;
    }
    std::string WarningText() const override { return warning; }
    int installs = 0;
    std::string warning;
};

} // namespace

TEST_F(SelectDlg, OkAppliesTheChoiceToTheTasks)
{
    writeBackground(m_disc / "back.bmp", 640, 480);
    // Z9 ignores all tasks but takes the unlisted-handset one back in, Z8 ignores all of them, and
    // Z7 ignores none, so the driver stays on.
    const std::string models = "[ACME Z9]\nInterface 0=1, 1, USB_Cable, app.zip\n"
                               "Interface 0 Ignored Tasks=All\nInterface 0 Included Tasks=Not Listed Task\n"
                               "[ACME Z8]\nInterface 0=1, 1, USB_Cable, app.zip\nInterface 0 Ignored Tasks=All\n"
                               "[ACME Z7]\nInterface 0=1, 1, USB_Cable, app.zip\n";
    auto config = load("[Main]\n" + m_layout + "[Tellurio Driver]\nSource Dir=.\n", models);
    CTaskList tasks;
    tasks.Build([&](const std::string& section) { return std::make_unique<RecordingTask>(*config, section); });
    // The casts hold because the factory above makes nothing but RecordingTask. The list owns the
    // tasks; these pointers are borrowed.
    auto* notListed = static_cast<RecordingTask*>(tasks.Find(kNotListedSection));
    auto* driver = static_cast<RecordingTask*>(tasks.DriverTask());
    CSelectDlg dialog(*config, &tasks);
    dialog.show();

    // Only the unlisted-handset offer is on: it runs, and the dialog stays.
    choose(list(&dialog, 1003), QStringLiteral("Z9"));
    verdigo::test::click(control(&dialog, 1));
    EXPECT_EQ(notListed->installs, 1);
    EXPECT_TRUE(dialog.isVisible());

    // No task at all: nothing happens.
    choose(list(&dialog, 1003), QStringLiteral("Z8"));
    verdigo::test::click(control(&dialog, 1));
    // Still 1 from the click before: with Z8 the offer is off and does not run again.
    EXPECT_EQ(notListed->installs, 1);
    EXPECT_TRUE(dialog.isVisible());

    // The driver's question: Cancel stays, OK goes on.
    choose(list(&dialog, 1003), QStringLiteral("Z7"));
    // The blanks at both ends check that the box shows the text trimmed.
    driver->warning = "  Replace the rules?  ";
    {
        // The inner scope ends this fake before the next one, with the other answer, takes over.
        verdigo::test::FakeMessageBox boxes({IDCANCEL});
        verdigo::test::click(control(&dialog, 1));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Replace the rules?");
        EXPECT_TRUE(dialog.isVisible());
    }
    verdigo::test::FakeMessageBox boxes({IDOK});
    verdigo::test::click(control(&dialog, 1));
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}
