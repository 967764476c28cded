/*
 * Runs the task window and the selection window against a small disc folder that the fixture
 * writes for each test, with shell scripts in place of the driver setup and the package program. A
 * test first sets what those programs will do, then calls load() to write the ini files and build
 * the configuration and task list that the dialogs refer to. FakeMessageBox must exist before the
 * dialog runs: it supplies the answers in order and keeps the requests, so the number and order of
 * boxes can be checked. Hooks for the system version, process windows and address opener are
 * shared by the process and are put back after use.
 */
#include "setup/cdinstall/ui/CSelectDlg.h"
#include "setup/cdinstall/ui/CTaskDlg.h"

#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "setup/cdinstall/SystemChecks.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

using namespace setup;
namespace fs = std::filesystem;

namespace {

// Replaces the file if it already exists, which lets a test swap a script or scenario that SetUp
// wrote. With program set, the mode becomes owner read, write and execute.
void writeTaskFile(const fs::path& file, const std::string& text, bool program = false)
{
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement. Linux refuses to execute a file that is still open for writing.
    std::ofstream(file, std::ios::binary) << text;
    if (program)
        fs::permissions(file, fs::perms::owner_all);
}

// The pictures a distribution brings: a pale ground with the brand's band.
void writePicture(const fs::path& file, QColor band)
{
    // The band starts at 680 and is 88 high, so it ends exactly at the bottom edge, 768.
    QImage image(1024, 768, QImage::Format_RGB32);
    image.fill(QColor(0xF2, 0xF2, 0xF2));
    QPainter painter(&image);
    painter.fillRect(0, 680, 1024, 88, band);
    // Painting has to end before the image is saved, while the painter still exists.
    painter.end();
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "BMP"));
}

// Requests hold UTF-16 text; the conversion lets tests compare it with plain UTF-8 literals.
std::string boxText(const compat::ui::MessageBoxRequest& request)
{
    return compat::utf16ToUtf8(request.text);
}

class TaskDlg : public testing::Test
{
protected:
    void SetUp() override
    {
        m_disc = *compat::suiteRoot() / "disc";
        // A fixed distribution keeps the outcome independent of the machine that runs the tests.
        OsVersion linux;
        linux.distribution = "debian";
        SetOsVersionSource([linux] { return linux; });
        // The script hands over to the fake driver with the scenario file as first argument and
        // the caller's arguments after it. Since the path is fixed, scenario() can change the
        // driver's behaviour without touching the script, and exec keeps the process ID the same.
        writeTaskFile(m_disc / "driver" / "setup",
            "#!/bin/sh\nexec '" FAKE_DRIVER_SETUP "' '" + (m_disc / "driver" / "scenario").string() + "' \"$@\"\n",
            true);
        // The exit code comes from install.code beside the script. Without that file the program
        // ends with 0, that is, successfully.
        writeTaskFile(m_disc / "pkgsetup",
            "#!/bin/sh\nexit $(cat \"$(dirname \"$0\")/install.code\" 2>/dev/null || echo 0)\n", true);
        writeTaskFile(m_disc / "app.zip", "a package");
        writePicture(m_disc / "install.bmp", QColor(0x1F, 0x8A, 0x83));
        writePicture(m_disc / "complete.bmp", QColor(0x30, 0x30, 0x30));
        scenario("exit=0\nreboot=0\n");
    }
    void TearDown() override
    {
        // Both sources outlive a test unless cleared, and a window source may hold references to a
        // test's local variables.
        SetOsVersionSource(nullptr);
        SetProcessWindowSource({});
    }

    void scenario(const std::string& text)
    {
        // Each call replaces the whole scenario, so the supported handset is written again in
        // front of the new text. It must match the handset that load() selects.
        writeTaskFile(m_disc / "driver" / "scenario", "supported=Brand Brand X\n" + text);
    }
    // The extra text lands after the [Layout] keys of Install.ini and so starts with a section
    // header of its own; interfaceKeys continue the handset's section in Models.ini. Each call
    // replaces the configuration and the task list, so a dialog made earlier must not be used
    // afterwards.
    void load(const std::string& extra = "", const std::string& interfaceKeys = "")
    {
        writeTaskFile(m_disc / "Install.ini",
            "[Tellurio Driver]\nEXE Path=driver/setup\nSource Dir=driver\n"
            "[Tellurio Application]\nEXE Path=pkgsetup\nSource Dir=.\n"
            "[Layout]\nInstall Background Bitmap=install.bmp\nComplete Background Bitmap=complete.bmp\n"
                + extra);
        writeTaskFile(m_disc / "Models.ini", "[Brand Brand X]\nInterface 0=1, 4, USB_Cable, app.zip\n" + interfaceKeys);
        writeTaskFile(m_disc / "Strings.ini", "[Default]\nIDS_CDINST_TITLE=Verdigo Installation\n");
        m_config = std::make_unique<CInstallConfig>(m_disc.string(), StringList{}, 0x0409);
        // The order matters: the list is built from the loaded configuration, and the selection
        // must be made before it is applied to the tasks.
        m_config->Load();
        m_tasks = std::make_unique<CTaskList>();
        m_tasks->Build(InstallTaskFactory(*m_config));
        m_tasks->AdaptCatalogue(*m_config, 0);
        HANDSET_INFO* handset = m_config->FindHandset("Brand Brand X");
        // A failed assertion leaves load() only. The test body would go on with no selection
        // applied.
        ASSERT_TRUE(handset);
        ASSERT_FALSE(handset->interfaces.empty());
        m_config->Select(handset, &handset->interfaces[0]);
        m_tasks->ApplySelection(*m_config);
    }

    fs::path m_disc;
    std::unique_ptr<CInstallConfig> m_config;
    std::unique_ptr<CTaskList> m_tasks;
};

} // namespace

TEST_F(TaskDlg, RunsTheTasksAndEndsWithTheCompletion)
{
    load();
    // One answer is enough because a run without trouble shows just the completion box.
    verdigo::test::FakeMessageBox boxes({IDOK});
    CTaskDlg dialog(*m_config, *m_tasks);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(dialog.finished());
    EXPECT_EQ(m_tasks->Find(kDriverSection)->GetStatus(), kTaskInstalled);
    EXPECT_EQ(m_tasks->Find(kAppSection)->GetStatus(), kTaskInstalled);
    // Samples: no package anywhere; runtimes: never needed.
    EXPECT_EQ(m_tasks->Find(kSamplesSection)->GetStatus(), kTaskFailed);
    EXPECT_EQ(m_tasks->Find(kMiscSection)->GetStatus(), kTaskNoNeed);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxText(boxes.shown[0]), "Installation complete.");
    verdigo::test::grab(&dialog, "complete");
}

TEST_F(TaskDlg, TheWindowOfARunningTasksProgramIsKeptInFront)
{
    // The package program stays until a window of its process has been raised.
    const fs::path raisedMark = m_disc / "raised";
    // Padding the arguments with spaces lets /s match in any position. Only that call waits, at
    // most 1200 times 0.1 seconds, or about two minutes; it then ends with 0 as well, so an
    // installed status alone does not prove that the window was raised.
    writeTaskFile(m_disc / "pkgsetup",
        "#!/bin/sh\ncase \" $* \" in *' /s '*)\n  i=0\n  while [ ! -e '" + raisedMark.string()
            + "' ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done;;\nesac\nexit 0\n",
        true);
    load();
    struct Asked
    {
        long processId;
        bool titled;
        bool running; // the process of a task that runs now
    };
    std::vector<Asked> asked;
    std::vector<ProcessWindow> raised;
    // Gives each process its own window value. Linux process IDs do not exceed 0x400000, so they
    // never touch the bits of 0x5000000, and two processes cannot share a value.
    auto windowOf = [](long processId) { return ProcessWindow(0x5000000 | processId); };
    SetProcessWindowSource({
        .find =
            [&](long processId, bool titled) {
                // Whether the process belongs to a running task is recorded at the moment of the
                // question, because the tasks forget their process IDs once the programs end.
                bool running = false;
                for (int i = 0; i < m_tasks->Count(); ++i)
                    running = running || m_tasks->At(i)->RunningProcessId() == processId;
                asked.push_back({processId, titled, running});
                return windowOf(processId);
            },
        .raise =
            [&](ProcessWindow window) {
                raised.push_back(window);
                // Writing the mark releases the waiting package script, which lets the run finish.
                writeTaskFile(raisedMark, "");
                return true;
            },
    });
    verdigo::test::FakeMessageBox boxes({IDOK});
    CTaskDlg dialog(*m_config, *m_tasks);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(fs::exists(raisedMark)) << "the package program's window was never raised";
    EXPECT_EQ(m_tasks->Find(kAppSection)->GetStatus(), kTaskInstalled);
    // Without this check the loop below would pass when no window had been looked for at all.
    ASSERT_FALSE(asked.empty());
    for (const Asked& a : asked) {
        EXPECT_TRUE(a.titled);
        EXPECT_TRUE(a.running) << a.processId;
        // Each process that was asked about must also have had its window raised.
        EXPECT_NE(std::find(raised.begin(), raised.end(), windowOf(a.processId)), raised.end()) << a.processId;
    }
    // Once their programs have ended no task names a process.
    for (int i = 0; i < m_tasks->Count(); ++i)
        EXPECT_EQ(m_tasks->At(i)->RunningProcessId(), 0) << m_tasks->At(i)->DisplayName();
}

TEST_F(TaskDlg, AQuestionBetweenTasksComesFromTheWindowsThread)
{
    scenario("exit=1\nreboot=0\n");
    load();
    // The driver was canceled: go on? No: the rest is canceled without running.
    verdigo::test::FakeMessageBox boxes({IDNO, IDOK});
    CTaskDlg dialog(*m_config, *m_tasks);
    // The dialog ends as accepted even though its tasks were canceled; the outcome is in the task
    // statuses.
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_NE(boxText(boxes.shown[0]).find("Do you want to continue the installation?"), std::string::npos);
    EXPECT_EQ(m_tasks->Find(kAppSection)->GetStatus(), kTaskCanceled);
    // This task ends as not needed in an undisturbed run, so canceled here shows that the answer
    // reached the whole rest of the list.
    EXPECT_EQ(m_tasks->Find(kMiscSection)->GetStatus(), kTaskCanceled);
    verdigo::test::grab(&dialog, "canceled");
}

TEST_F(TaskDlg, TheLastQuestionIsAnsweredBeforeTheWindowEnds)
{
    // The modem program ends with 3 where the other programs of this test end with 0.
    writeTaskFile(m_disc / "modem", "#!/bin/sh\nexit 3\n", true);
    // The modem task is included while the samples are ignored and the misc task is disabled,
    // which leaves the closing question and the completion as the only boxes.
    load("[Misc]\nDisabled by Default=1\n",
        "Interface 0 Modem Setup EXE=modem\nInterface 0 Modem Setup Arguments=-q\n"
        "Interface 0 Included Tasks=Tellurio Modem\nInterface 0 Ignored Tasks=Tellurio Samples\n");
    int restarts = 0;
    verdigo::test::FakeMessageBox boxes({IDYES, IDOK});
    CTaskDlg dialog(*m_config, *m_tasks);
    // The request is only counted here, so answering Yes restarts nothing.
    dialog.setRestartRequest([&] { ++restarts; });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_NE(boxText(boxes.shown[0]).find("log out and log in again"), std::string::npos);
    // The completion comes second: the question has been answered by then.
    EXPECT_EQ(boxText(boxes.shown[1]), "Installation complete.");
    EXPECT_EQ(restarts, 1);
}

TEST_F(TaskDlg, TitleLineFollowsItsKind)
{
    struct Case
    {
        const char* name;
        std::string layout;
        std::string description;
        QString title;
    };
    // The key "Brand Brand X" is made of the vendor "Brand" and the handset "Brand X", which is
    // why "Brand" stands twice in the full title and once where the vendor is left out.
    const Case cases[] = {
        {"vendor, handset and interface", "", "", QStringLiteral("Brand Brand X USB_Cable")},
        {"none", "Show Status Title=0\n", "", QString()},
        {"handset and interface", "Show Status Title=2\n", "", QStringLiteral("Brand X USB_Cable")},
        {"interface", "Show Status Title=3\n", "", QStringLiteral("USB_Cable")},
        {"handset", "Show Status Title=4\n", "", QStringLiteral("Brand X")},
        {"description wins, also over none", "Show Status Title=0\n", "Interface 0 Description=Over the cable\n",
            QStringLiteral("Over the cable")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load("[Layout]\n" + c.layout, c.description);
        // The dialog lives for one round only, so it is gone before the next load() replaces what
        // it refers to.
        CTaskDlg dialog(*m_config, *m_tasks);
        EXPECT_EQ(dialog.titleLine(), c.title);
    }
}

TEST_F(TaskDlg, StatusWordsColoursAndTheCheckColumn)
{
    load();
    CTaskDlg dialog(*m_config, *m_tasks);
    EXPECT_EQ(CTaskDlg::StatusWord(kTaskNotStarted), QString());
    EXPECT_EQ(CTaskDlg::StatusWord(kTaskInstalled), QStringLiteral("OK"));
    EXPECT_EQ(CTaskDlg::StatusWord(kTaskFailed), QStringLiteral("Failed"));
    EXPECT_EQ(CTaskDlg::StatusWord(kTaskPackageNewer), QStringLiteral("Already Installed"));
    EXPECT_EQ(CTaskDlg::StatusWord(kTaskNoNeed), QStringLiteral("No Need to Install"));
    // A value without a word of its own gives empty text, just as a task that has not started
    // does.
    EXPECT_EQ(CTaskDlg::StatusWord(12), QString());
    // The name and the status word are coloured separately, so a red name and a red word need not
    // be the same red.
    EXPECT_EQ(dialog.nameColour(kTaskNotStarted), QColor(96, 96, 96));
    EXPECT_EQ(dialog.nameColour(kTaskChecking), QColor(0, 0, 255));
    EXPECT_EQ(dialog.nameColour(kTaskCanceled), QColor(255, 0, 0));
    EXPECT_EQ(dialog.wordColour(kTaskFailed), QColor(224, 0, 0));
    EXPECT_EQ(dialog.wordColour(kTaskAlreadyInstalled), QColor(0, 128, 0));
    // Widths depend on the font in use, so the test compares two windows instead of expecting a
    // number of pixels.
    const int withCheck = dialog.numberColumnWidth();
    load("[Layout]\nStatus Check Symbol=0\n");
    CTaskDlg narrow(*m_config, *m_tasks);
    EXPECT_LT(narrow.numberColumnWidth(), withCheck);
    EXPECT_GT(narrow.rowHeight(), 0);
}

TEST_F(TaskDlg, DamagedFontScalesStillMakeTheWindow)
{
    load();
    // Row height without any scale, taken from a temporary dialog that is gone before the next
    // load().
    const int usual = CTaskDlg(*m_config, *m_tasks).rowHeight();
    struct Case
    {
        const char* scale;
        bool usualSize; // read as no scale at all
    } cases[] = {
        {"nan", true},
        {"inf, nan", true},
        {"-inf", true},
        {"1e300, -1e300", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        load(std::string("[Layout]\nFont Size Times=") + c.scale + "\n");
        CTaskDlg dialog(*m_config, *m_tasks);
        EXPECT_GT(dialog.rowHeight(), 0);
        if (c.usualSize)
            EXPECT_EQ(dialog.rowHeight(), usual);
    }
}

TEST_F(TaskDlg, PicturesOfEachState)
{
    load("[Layout]\nTask Status Point=60, 60\n");
    CTaskDlg dialog(*m_config, *m_tasks);
    // Must come before the first grab, so that the tasks do not run and the statuses set by hand
    // stay as they are.
    dialog.setAutoStart(false);
    // The same size as the background pictures that the fixture writes.
    dialog.resize(1024, 768);
    verdigo::test::grab(&dialog, "not-started");
    m_tasks->Find(kDriverSection)->SetStatus(kTaskInstalled);
    m_tasks->Find(kAppSection)->SetStatus(kTaskChecking);
    // With no run going on, the current task has to be named by hand for the picture.
    dialog.setCurrentForPicture(m_tasks->Find(kAppSection));
    verdigo::test::grab(&dialog, "checking");
    m_tasks->Find(kAppSection)->SetStatus(kTaskInstalling);
    verdigo::test::grab(&dialog, "installing");
    m_tasks->Find(kAppSection)->SetStatus(kTaskAlreadyInstalled);
    m_tasks->Find(kSamplesSection)->SetStatus(kTaskFailed);
    m_tasks->Find(kMiscSection)->SetStatus(kTaskNoNeed);
    // After a run no task is current.
    dialog.setCurrentForPicture(nullptr);
    verdigo::test::grab(&dialog, "finished");
}

TEST_F(TaskDlg, SelectionOkAsksTheTasks)
{
    // The driver warns first; Cancel keeps the choice open, OK takes it.
    scenario("warning=Close the phone's own PC program first.\n");
    load();
    // One answer for each click on OK: the first refuses the warning, the second accepts it.
    verdigo::test::FakeMessageBox boxes({IDCANCEL, IDOK});
    CSelectDlg dialog(*m_config, m_tasks.get());
    // Shown without exec(), so the test keeps control and can look at the window between the
    // clicks.
    dialog.show();
    QPushButton* ok = verdigo::test::control<QPushButton>(&dialog, CSelectDlg::kOk);
    ASSERT_TRUE(ok && ok->isEnabled());
    verdigo::test::click(ok);
    EXPECT_TRUE(dialog.isVisible());
    verdigo::test::click(ok);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxText(boxes.shown[0]), "Close the phone's own PC program first.");
}

TEST_F(TaskDlg, SelectionOkOnTheUnlistedEntryOffersThePage)
{
    load("[Not Listed Task]\nHandset List Item=My phone is not listed\nURL=https://example.org/phones\n"
         "[Tellurio Samples]\nDisabled by Default=1\n");
    // The vendor's one handset has a name of its own: the vendor gets the extra entry.
    ASSERT_EQ(m_config->handsets.size(), 2u);
    HANDSET_INFO& entry = m_config->handsets[1];
    ASSERT_EQ(entry.key, "My phone is not listed");
    // Replaces the selection that load() made with the extra entry, before the dialog is created.
    m_config->Select(&entry, &entry.interfaces[0]);
    std::vector<std::string> opened;
    // Records the address and reports success, so no browser is started.
    SetAddressOpener([&](const std::string& address) {
        opened.push_back(address);
        return true;
    });
    verdigo::test::FakeMessageBox boxes({IDOK});
    CSelectDlg dialog(*m_config, m_tasks.get());
    dialog.show();
    verdigo::test::click(verdigo::test::control<QPushButton>(&dialog, CSelectDlg::kOk));
    // The entry leads to a page and not to an installation, so OK leaves the window open for
    // another choice.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/phones"});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxText(boxes.shown[0]).find("https://example.org/phones"), std::string::npos);
    // TearDown does not clear this hook, and the opener refers to the local list of addresses.
    SetAddressOpener(nullptr);
}
