// The restore wizard's first page in its wizard, offscreen: the backups of a
// folder (damaged, read-only and misnamed files among them), choosing one and
// its modules, Start following the phone, Start's checks, deleting a
// backup, the folder typed or browsed, and what the page hands on. Grabs
// under $VERDIGO_ARTIFACTS.
#include "backup/file/CBackupFile.h"
#include "backup/format/BackupFormat.h"
#include "backup/wizard/CRestoreWizSelModulePage.h"
#include "backup/wizard/CSafekeep.h"
#include "backup/wizard/SafekeepSettings.h"
#include "backup/wizard/WizardSelection.h"
#include "compat/commonry/CommonryState.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace safekeep;
using verdigo::test::FakeMessageBox;
namespace fs = std::filesystem;

namespace {

// Fixture for the select page, run inside a real wizard. A test first writes backup files into a
// temporary folder with backup(), then calls open(), which starts the wizard on that folder and
// fills in page. After that it works the page through select() and press() and reads the result
// back from the page. The helpers below open() use page or wizard, so they need open() to have
// run.
class SafekeepRestoreSelectPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The handle is global and stays loaded, so the first test of the process loads the module
        // and later ones reuse it.
        if (!g_hSkinInstance)
            g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr) << moduleLoadError();
        // With status 3 Start can come on; StartFollowsThePhone shows that 1 and 2 keep it off.
        // The value is global, so TearDown puts it back to 0 for whatever test runs next.
        g_nEngineStatus = 3;
        fs::create_directories(folder());
    }

    void TearDown() override
    {
        wizard.reset();
        g_nEngineStatus = 0;
    }

    fs::path folder() const { return root.path() / "backups"; }

    // Writes a backup file that declares the modules in mask, and returns its path. An empty in
    // means folder(). A failed write is reported with EXPECT, because ASSERT cannot be used in a
    // function that returns a value.
    fs::path backup(const char* name, std::uint32_t mask, const char16_t* note, std::uint32_t time = 1700000000,
        const fs::path& in = {})
    {
        CBackupFile file;
        file.Info().mask = mask;
        file.Info().note = note;
        file.Info().time = time;
        const fs::path path = (in.empty() ? folder() : in) / name;
        std::string why;
        EXPECT_TRUE(file.Write(path, &why)) << why;
        return path;
    }

    void open()
    {
        // The page opens on the folder of the last backup, so this is written before the wizard is
        // built. Just the folder part matters here: earlier.mbk is never created and does not show
        // up in the lists.
        WriteLastBackupFile((folder() / "earlier.mbk").u16string());
        wizard = std::make_unique<CSafekeep>(RunKind::Restore);
        // A QWizard has no current page until it has been started, so this must come before
        // currentPage() is asked for.
        wizard->restart();
        wizard->show();
        page = dynamic_cast<CRestoreWizSelModulePage*>(wizard->currentPage());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    }

    // Column 0 of the list from top to bottom, so comparing the result checks the sorting as well
    // as the contents.
    std::vector<std::u16string> names()
    {
        std::vector<std::u16string> out;
        for (int i = 0; i < page->list().GetItemCount(); ++i)
            out.push_back(page->list().GetItemText(i, 0));
        return out;
    }

    void select(const std::u16string& name)
    {
        for (int i = 0; i < page->list().GetItemCount(); ++i)
            if (page->list().GetItemText(i, 0) == name) {
                // Index -1 addresses all rows. Clearing them first leaves exactly one row
                // selected, whatever was selected before.
                page->list().SetItemState(-1, 0, LVIS_SELECTED);
                page->list().SetItemState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                // The page takes up the new selection while events run, so callers can check it as
                // soon as select() returns.
                verdigo::test::pumpUntilIdle();
                return;
            }
        ADD_FAILURE() << "no row " << fs::path(name).string();
    }

    // The bits come in the order of moduleRows(), not in the order a test names them, so expected
    // vectors must follow that order.
    std::vector<std::uint32_t> rowsShown()
    {
        std::vector<std::uint32_t> out;
        for (const ModuleRow& row : moduleRows())
            if (page->moduleRowShown(row.bit))
                out.push_back(row.bit);
        return out;
    }

    void press(UINT id) { verdigo::test::click(verdigo::test::control(page, int(id))); }
    // The toggles have consecutive ids in the order of moduleRows(): the module at index 2 has
    // kIdContacts + 2. A bit without a row gives 0.
    UINT toggleOf(std::uint32_t bit)
    {
        const auto& rows = moduleRows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].bit == bit)
                return CRestoreWizSelModulePage::kIdContacts + UINT(i);
        return 0;
    }
    bool startEnabled() { return wizard->button(QWizard::NextButton)->isEnabled(); }
    // Tells that the wizard has left the select page, without looking at which page it is on now.
    bool onProcessPage() { return wizard->currentPage() != page; }

    // Members are destroyed in reverse order, so the folder outlives a wizard that still shows it.
    // The wizard owns page, which must not be used after the wizard is reset.
    verdigo::test::TestRoot root;
    std::unique_ptr<CSafekeep> wizard;
    CRestoreWizSelModulePage* page = nullptr;
};

} // namespace

TEST_F(SafekeepRestoreSelectPage, OnlyReadableBackupsOfTheFolderAreListed)
{
    backup("a.mbk", kModuleContacts, u"");
    backup("B.MBK", kModuleMessages, u"");
    backup("c.mbk.old", kModuleCalendar, u"", 0xFFFFFFFFu);
    fs::create_directories(folder() / "d.mbk");
    const fs::path damaged = backup("e.mbk", kModuleContacts, u"");
    // Cutting the last two bytes leaves a file that still begins like a backup but is incomplete,
    // unlike f.mbk, which is no backup from its first byte.
    fs::resize_file(damaged, fs::file_size(damaged) - 2);
    std::ofstream(folder() / "f.mbk") << "not a backup at all";
    backup("g.txt", kModuleContacts, u"");
    const fs::path locked = backup("h.mbk", kModuleFiles, u"");
    fs::permissions(locked, fs::perms::owner_read);
    open();

    // Four of the eight entries remain. The extension matches in either case and may be followed
    // by more, as in c.mbk.old, while g.txt is left out although its content is a good backup.
    // B.MBK comes before a.mbk because capitals sort ahead of small letters.
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"B.MBK", u"a.mbk", u"c.mbk.old", u"h.mbk"}));
    EXPECT_EQ(page->list().GetItemText(2, 1), u"") << "a backup without a time has no date";
    EXPECT_FALSE(page->list().GetItemText(0, 1).empty());
    EXPECT_EQ(page->fileMask(), 0u);
    EXPECT_TRUE(rowsShown().empty());
    EXPECT_FALSE(page->noteShown());
    EXPECT_FALSE(startEnabled());
    EXPECT_EQ(wizard->button(QWizard::NextButton)->text(), QStringLiteral("Start"));
    EXPECT_EQ(verdigo::test::control<QLineEdit>(page, CRestoreWizSelModulePage::kIdFolder)->text().toStdString(),
        folder().string());

    // The list and the note share the room between the folder and the rows.
    const int bottom = page->height() - 144;
    EXPECT_EQ(page->listFrame().top(), 134);
    // With a page 500 high, bottom is 356 and the room is 222: the list gets 155, rounded down,
    // and covers 134 to 288. The note then starts at 299 and ends at 355. bottom() is the last
    // line inside a frame, hence the + 1.
    EXPECT_EQ(page->listFrame().height(), (bottom - 134) * 70 / 100);
    EXPECT_EQ(page->noteFrame().top(), page->listFrame().bottom() + 1 + 10);
    EXPECT_EQ(page->noteFrame().bottom() + 1, bottom);
    EXPECT_EQ(page->listFrame().left(), (page->width() - 368) / 2);
}

TEST_F(SafekeepRestoreSelectPage, ABackupShowsItsNoteAndOnlyItsModules)
{
    backup("trip.mbk", kModuleContacts | kModuleFiles, u"Before the trip");
    backup("plain.mbk", kModuleMessages | kModuleCalendar | kModuleBookmarks, u"");
    open();
    select(u"trip.mbk");
    EXPECT_EQ(page->fileMask(), kModuleContacts | kModuleFiles);
    EXPECT_EQ(page->selectionMask(), kModuleContacts | kModuleFiles);
    EXPECT_EQ(rowsShown(), (std::vector<std::uint32_t>{kModuleContacts, kModuleFiles}));
    EXPECT_EQ(page->moduleImage(kModuleContacts), 10637u);
    EXPECT_EQ(page->moduleImage(kModuleFiles), 10637u);
    EXPECT_TRUE(page->noteShown());
    EXPECT_EQ(page->noteText(), u"Before the trip");
    EXPECT_EQ(page->pathText(), (folder() / "trip.mbk").u16string());
    EXPECT_TRUE(startEnabled());
    // Sorted by name, plain.mbk is row 0 and trip.mbk row 1; entries() uses the same index as the
    // list.
    EXPECT_EQ(page->entries()[1]->selected, 1u);
    EXPECT_EQ(page->list().GetItemImage(1), 1) << "the row's image is drawn from the entry's mark";
    // The rows sit under their label, 24 pixels apart.
    const int bottom = page->height() - 144;
    EXPECT_EQ(page->rowBand(0).drawRect().top(), bottom + 24);
    // Hidden rows take no room. Band 4 is the second one shown, so it sits at 48, where keeping a
    // place for the bands between would put it at 24 + 4 * 24 = 120.
    EXPECT_EQ(page->rowBand(4).drawRect().top(), bottom + 48);
    verdigo::test::grab(wizard.get(), "chosen");

    // A module the file does not hold cannot be chosen.
    press(toggleOf(kModuleMessages));
    EXPECT_EQ(page->selectionMask(), kModuleContacts | kModuleFiles);
    press(toggleOf(kModuleContacts));
    EXPECT_EQ(page->selectionMask(), kModuleFiles);
    EXPECT_EQ(page->moduleImage(kModuleContacts), 10638u);
    // Taking off the last chosen module empties the mask, and that alone turns Start off although
    // the backup is still selected.
    press(toggleOf(kModuleFiles));
    EXPECT_EQ(page->selectionMask(), 0u);
    EXPECT_FALSE(startEnabled());
    press(toggleOf(kModuleFiles));
    EXPECT_TRUE(startEnabled());

    // Another backup: its modules, all chosen; no note to show.
    select(u"plain.mbk");
    EXPECT_EQ(rowsShown(), (std::vector<std::uint32_t>{kModuleMessages, kModuleCalendar, kModuleBookmarks}));
    EXPECT_FALSE(page->noteShown());
    EXPECT_EQ(page->entries()[1]->selected, 0u);

    // Nothing selected: nothing to start.
    page->list().SetItemState(-1, 0, LVIS_SELECTED);
    verdigo::test::pumpUntilIdle();
    EXPECT_EQ(page->fileMask(), 0u);
    EXPECT_TRUE(rowsShown().empty());
    EXPECT_FALSE(startEnabled());
    EXPECT_EQ(page->pathText(), u"");
}

TEST_F(SafekeepRestoreSelectPage, StartFollowsThePhone)
{
    backup("one.mbk", kModuleContacts, u"");
    g_nEngineStatus = 1;
    open();
    select(u"one.mbk");
    EXPECT_FALSE(startEnabled()) << "no phone";
    g_nEngineStatus = 3;
    // Sending the timer message runs the check at once, so the result can be read without waiting
    // for the timer.
    page->SendMessage(WM_TIMER, CRestoreWizSelModulePage::kTimerConnection, 0);
    EXPECT_TRUE(startEnabled());
    g_nEngineStatus = 2;
    page->SendMessage(WM_TIMER, CRestoreWizSelModulePage::kTimerConnection, 0);
    EXPECT_FALSE(startEnabled());
    g_nEngineStatus = 4;
    // The page's own timer sees it within its half second.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return startEnabled(); }, std::chrono::seconds(5)));
}

TEST_F(SafekeepRestoreSelectPage, StartHandsOnTheFileAndItsChosenModules)
{
    // 31 sets the five module bits, so the two toggled off below leave contacts, calendar and
    // bookmarks.
    const fs::path file = backup("full.mbk", 31, u"");
    backup("gone.mbk", kModuleContacts, u"");
    open();
    {
        FakeMessageBox boxes({IDOK});
        // Start is disabled while nothing is selected, so next() is called directly to reach the
        // page's own check.
        wizard->next();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"No item(s) are selected!");
        // The mask 0xF0 picks the icon out of the message box style and ignores the buttons.
        EXPECT_EQ(boxes.shown[0].style & 0xF0, MB_ICONINFORMATION);
    }
    // The file went away after it was listed.
    select(u"gone.mbk");
    fs::remove(folder() / "gone.mbk");
    {
        FakeMessageBox boxes({IDOK});
        wizard->next();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"The file " + (folder() / "gone.mbk").u16string() + u" does not exist.");
        EXPECT_EQ(boxes.shown[0].style & 0xF0, MB_ICONEXCLAMATION);
        EXPECT_FALSE(onProcessPage());
    }
    select(u"full.mbk");
    press(toggleOf(kModuleMessages));
    press(toggleOf(kModuleFiles));
    wizard->next();
    ASSERT_TRUE(onProcessPage());
    const RestoreSelection chosen = restoreSelectionOf(wizard.get());
    EXPECT_EQ(chosen.path, file.u16string());
    EXPECT_EQ(chosen.modules, kModuleContacts | kModuleCalendar | kModuleBookmarks);
}

TEST_F(SafekeepRestoreSelectPage, DeletingABackupNamesItAndForgetsIt)
{
    backup("keep.mbk", kModuleContacts, u"");
    const fs::path doomed = backup("old.mbk", kModuleContacts | kModuleFiles, u"Old note");
    open();
    select(u"old.mbk");
    {
        FakeMessageBox boxes({IDNO});
        // The key goes to the list control itself, so it needs the focus before Delete is pressed.
        page->list().control()->setFocus();
        verdigo::test::pressKey(page->list().control(), Qt::Key_Delete);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !boxes.shown.empty(); }));
        EXPECT_EQ(boxes.shown[0].text, u"Do you want to delete selected file(s)?\nold.mbk");
        EXPECT_EQ(boxes.shown[0].style & 0xFF, UINT(MB_YESNO | MB_ICONQUESTION));
    }
    EXPECT_TRUE(fs::exists(doomed));
    EXPECT_EQ(page->fileMask(), kModuleContacts | kModuleFiles);
    {
        FakeMessageBox boxes({IDYES});
        // The message asks for the same deletion as the key but is handled before SendMessage
        // returns, so nothing has to be pumped before the checks.
        page->SendMessage(WM_BACKUP_LIST_DELETE, 0, 0);
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
    EXPECT_FALSE(fs::exists(doomed));
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"keep.mbk"}));
    EXPECT_EQ(page->fileMask(), 0u);
    EXPECT_TRUE(rowsShown().empty());
    EXPECT_FALSE(page->noteShown());
    EXPECT_FALSE(startEnabled());

    // A backup that cannot be deleted stays, with a message: here a folder
    // with something in it took the file's name after the listing.
    select(u"keep.mbk");
    fs::remove(folder() / "keep.mbk");
    fs::create_directories(folder() / "keep.mbk" / "inside");
    {
        // The answers are used in order: yes to the question, then OK to the error that follows.
        FakeMessageBox boxes({IDYES, IDOK});
        page->SendMessage(WM_BACKUP_LIST_DELETE, 0, 0);
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].text, u"Fail to delete file!");
        EXPECT_EQ(boxes.shown[1].style & 0xF0, MB_ICONERROR);
    }
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"keep.mbk"}));
}

TEST_F(SafekeepRestoreSelectPage, AnotherFolderIsListedWhenTypedOrBrowsed)
{
    backup("here.mbk", kModuleContacts, u"");
    const fs::path other = root.path() / "other";
    fs::create_directories(other);
    backup("there.mbk", kModuleCalendar, u"", 1700000000, other);
    open();
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"here.mbk"}));
    auto* edit = verdigo::test::control<QLineEdit>(page, CRestoreWizSelModulePage::kIdFolder);
    verdigo::test::typeText(edit, QString::fromStdString(other.string()));
    // The new folder is listed some time after the text changes, so the test waits for the names
    // instead of checking them at once.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return names() == std::vector<std::u16string>{u"there.mbk"}; }));
    verdigo::test::typeText(edit, QString::fromStdString((root.path() / "nowhere").string()));
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return names().empty(); }));

    verdigo::test::FakeFileDialog dialogs({folder().u16string()});
    press(CRestoreWizSelModulePage::kIdBrowse);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, u"Please select a folder:");
    EXPECT_EQ(dialogs.asked[0].kind, compat::ui::FileDialogRequest::Kind::Folder);
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return names() == std::vector<std::u16string>{u"here.mbk"}; }));

    // Cancelled: the row that had the focus is selected again.
    select(u"here.mbk");
    // The mask names LVIS_SELECTED alone, so the row loses its selection but keeps LVIS_FOCUSED,
    // by which it is found again after the cancelled dialog.
    page->list().SetItemState(-1, 0, LVIS_SELECTED);
    verdigo::test::pumpUntilIdle();
    // An answer of nullopt stands for a dialog closed without a choice.
    verdigo::test::FakeFileDialog cancelled({std::nullopt});
    press(CRestoreWizSelModulePage::kIdBrowse);
    verdigo::test::pumpUntilIdle();
    EXPECT_EQ(page->fileMask(), kModuleContacts);
    EXPECT_EQ(page->pathText(), (folder() / "here.mbk").u16string());
}
