// The backup wizard's first page in its wizard, offscreen, against the
// scripted phone: the choices a first run proposes and those the settings
// give, the module and files buttons, the phone's folder tree on connect,
// selection and disconnect, the path checks and Start's messages, and what
// the page hands on. Grabs of the page under $VERDIGO_ARTIFACTS.
#include "backup/format/BackupFormat.h"
#include "backup/wizard/CBackupWizSelModulePage.h"
#include "backup/wizard/CSafekeep.h"
#include "backup/wizard/FmgrRequests.h"
#include "backup/wizard/SafekeepSettings.h"
#include "backup/wizard/WizardSelection.h"
#include "backup/wizard/WizardShared.h"
#include "compat/commonry/CommonryState.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/phone/PhoneRelay.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace safekeep;
using verdigo::test::FakeMessageBox;
using verdigo::test::PhoneRelay;
using verdigo::test::PhoneStorage;
using verdigo::test::ScriptedPhone;
namespace fs = std::filesystem;

namespace {

constexpr int kFmgr = 0x55B0;

// Runs the wizard's first page against a scripted phone. SetUp fills the phone's storage, open()
// puts a relay over it and shows the wizard, and connect() then plays the phone coming or going.
// Settings a test wants the page to start from have to be written before open(). page is a bare
// pointer to a page of the wizard, so it is good from open() until TearDown resets the wizard.
class SafekeepBackupSelectPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skin is loaded by the first test that finds none and stays in the global for later
        // ones; TearDown leaves it alone.
        if (!g_hSkinInstance)
            g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr) << moduleLoadError();
        g_nEngineStatus = 0;
        // The phone: a system folder that is not shown, the storage folder
        // with music (two levels), pictures and a folder that is hidden.
        auto& storage = phone.storage;
        // The folders given 0x1E, system and .secret, are the ones the tests expect to be missing
        // from the tree.
        storage.root.addFolder(u"system", 0x1E);
        auto& card = storage.root.addFolder(u"sdcard");
        auto& music = card.addFolder(u"Music");
        music.addFolder(u"Rock").addFile(u"song.mp3", "ID3");
        music.addFolder(u"Jazz");
        auto& camera = card.addFolder(u"DCIM");
        // Gives DCIM a picture of its own, which the tree test compares with FolderImage(1).
        camera.dirModule = 1;
        camera.addFolder(u"Camera");
        card.addFolder(u".secret", 0x1E);
        card.addFolder(u"@$@,12,@$@");
        card.addFile(u"notes.txt", "hello");
    }

    void TearDown() override
    {
        // The wizard goes first, while the relay that takes its page's requests still exists. The
        // status returns to 0 so that the next test starts without a phone.
        wizard.reset();
        relay.reset();
        g_nEngineStatus = 0;
    }

    void open()
    {
        relay = std::make_unique<PhoneRelay>(phone);
        wizard = std::make_unique<CSafekeep>(RunKind::Backup);
        // restart() goes to the wizard's first page, so that currentPage() has one for the cast
        // below.
        wizard->restart();
        wizard->show();
        page = dynamic_cast<CBackupWizSelModulePage*>(wizard->currentPage());
        ASSERT_NE(page, nullptr);
        verdigo::test::pumpUntilIdle();
    }

    // The phone comes (or goes) and the page has seen it.
    void connect(bool connected)
    {
        // 3 is a status the page takes for a connected phone, 1 one it does not. The timer message
        // is sent by hand, so the page looks at the status now and not at its next tick.
        g_nEngineStatus = connected ? 3 : 1;
        page->SendMessage(WM_TIMER, CBackupWizSelModulePage::kTimerConnection, 0);
        if (connected) {
            // sdcard comes with the root listing and Music with the storage folder's, so waiting
            // for both means that the two listings have arrived.
            ASSERT_TRUE(verdigo::test::pumpUntil([&] { return child(u"sdcard") && child(u"sdcard", u"Music"); }));
        } else {
            ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !page->tree().GetChildItem(page->rootItem()); }));
        }
    }

    // The item of a path of names below the root item; null when missing.
    HTREEITEM child(std::initializer_list<const char16_t*> names)
    {
        // An empty list gives the root item itself. A name missing at one level ends the walk with
        // null, which lets the tests use the result as a condition to wait for.
        HTREEITEM at = page->rootItem();
        for (const char16_t* name : names) {
            HTREEITEM found = nullptr;
            for (HTREEITEM c = page->tree().GetChildItem(at); c; c = page->tree().GetNextSiblingItem(c))
                if (page->tree().GetItemText(c) == name)
                    found = c;
            if (!found)
                return nullptr;
            at = found;
        }
        return at;
    }
    // Lets a path be written as plain arguments. The braces in the call pick the overload above,
    // because a braced list cannot be deduced for this parameter pack, so the template does not
    // call itself.
    template<class... Names>
    HTREEITEM child(Names... names)
    {
        return child({names...});
    }

    std::vector<std::u16string> childNames(HTREEITEM item)
    {
        std::vector<std::u16string> out;
        for (HTREEITEM c = page->tree().GetChildItem(item); c; c = page->tree().GetNextSiblingItem(c))
            out.push_back(page->tree().GetItemText(c));
        return out;
    }

    // The file manager's requests from the mark on.
    std::vector<int> fmgrCommands()
    {
        std::vector<int> out;
        for (const auto& request : relay->Requests())
            if (request.kind == kFmgr)
                out.push_back(request.command);
        // m_mark counts file manager commands alone, not the relay's other requests. std::min
        // keeps the erase within the list when it is shorter than the mark.
        out.erase(out.begin(), out.begin() + std::ptrdiff_t(std::min(m_mark, out.size())));
        return out;
    }
    void markRequests()
    {
        // The mark goes to 0 first because fmgrCommands() drops what lies before it: with four
        // commands and an old mark of 2 it would return two, and the new mark would be 2 again
        // instead of 4.
        m_mark = 0;
        m_mark = fmgrCommands().size();
    }
    std::size_t m_mark = 0;

    QLineEdit* pathEdit() { return verdigo::test::control<QLineEdit>(page, CBackupWizSelModulePage::kIdPath); }
    // Types the path as a user would, so the page's own reaction to changed text decides whether
    // Start is enabled.
    void setPath(const fs::path& path) { verdigo::test::typeText(pathEdit(), QString::fromStdString(path.string())); }
    bool startEnabled() { return wizard->button(QWizard::NextButton)->isEnabled(); }
    void press(UINT id) { verdigo::test::click(verdigo::test::control(page, int(id))); }
    bool onProcessPage() { return wizard->currentPage() != page; }

    verdigo::test::TestRoot root;
    // Declared before the relay that is built on it, so it is destroyed after it.
    ScriptedPhone phone;
    std::unique_ptr<PhoneRelay> relay;
    std::unique_ptr<CSafekeep> wizard;
    CBackupWizSelModulePage* page = nullptr;
};

} // namespace

TEST_F(SafekeepBackupSelectPage, NamesAndPathsFollowTheirRules)
{
    // The seconds do not show: 9:05:41 on 7 March 2026 gives 20260307-0905. The folder's own kind
    // of separator is used, a trailing one is not doubled, and an empty folder gives an empty path
    // instead of a bare file name.
    const QDateTime at(QDate(2026, 3, 7), QTime(9, 5, 41));
    struct PathCase
    {
        std::u16string folder;
        std::u16string path;
    };
    const PathCase paths[] = {
        {u"/home/u/Backups", u"/home/u/Backups/20260307-0905.mbk"},
        {u"/home/u/Backups/", u"/home/u/Backups/20260307-0905.mbk"},
        {u"D:\\Backups", u"D:\\Backups\\20260307-0905.mbk"},
        {u"/", u"/20260307-0905.mbk"},
        {u"", u""},
    };
    for (const PathCase& c : paths)
        EXPECT_EQ(CBackupWizSelModulePage::MakeBackupPath(c.folder, at), c.path) << fs::path(c.folder).string();

    struct SyntaxCase
    {
        std::u16string path;
        bool accepted;
    };
    // A path has to start at a root, and the file name needs something before .mbk, which may be
    // in capitals. Wildcards are refused in folder and file names alike.
    const SyntaxCase syntax[] = {
        {u"/backup", true}, // a file in a root folder needs no ".mbk"
        {u"D:\\backup", true},
        {u"/folder/backup", false},
        {u"D:\\folder\\backup", false},
        {u"/folder/b.mbk", true},
        {u"/folder/B.MBK", true},
        {u"/folder/.mbk", false},
        {u"b.mbk", false},
        {u"folder/b.mbk", false},
        {u"/fol*der/b.mbk", false},
        {u"/folder/b?.mbk", false},
        {u"", false},
    };
    for (const SyntaxCase& c : syntax)
        EXPECT_EQ(CBackupWizSelModulePage::IsBackupPathSyntax(c.path), c.accepted) << fs::path(c.path).string();

    // Reminder names show their reminder text, or the raw name without one.
    EXPECT_EQ(CBackupWizSelModulePage::DisplayName(u"Music"), u"Music");
    EXPECT_EQ(CBackupWizSelModulePage::DisplayName(u"@$@,12,@$@"), u"@$@,12,@$@");
    EXPECT_EQ(CBackupWizSelModulePage::DisplayName(u"@$@"), u"@$@");

    // The results are even because the number after each is the picture of the same folder when
    // selected, as the tree test checks for DCIM. The unknown 42 falls back to 0.
    EXPECT_EQ(CBackupWizSelModulePage::FolderImage(9), 0);
    EXPECT_EQ(CBackupWizSelModulePage::FolderImage(2), 2);
    EXPECT_EQ(CBackupWizSelModulePage::FolderImage(8), 10);
    EXPECT_EQ(CBackupWizSelModulePage::FolderImage(0), 18);
    EXPECT_EQ(CBackupWizSelModulePage::FolderImage(11), 24);
    EXPECT_EQ(CBackupWizSelModulePage::FolderImage(42), 0);
}

TEST_F(SafekeepBackupSelectPage, AFirstRunProposesContactsCalendarAndMessagesInTheDefaultFolder)
{
    open();
    EXPECT_EQ(page->moduleMask(), kModuleContacts | kModuleCalendar | kModuleMessages);
    const QString path = QString::fromStdU16String(page->pathText());
    const QString folder = QString::fromStdU16String(GetDefaultBackupFolder());
    EXPECT_TRUE(path.startsWith(folder + QLatin1Char('/'))) << path.toStdString();
    // The name follows the clock, which the test does not fix, so its shape is checked: eight
    // digits, a hyphen, four digits and the ending.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/\\d{8}-\\d{4}\\.mbk$")).match(path).hasMatch())
        << path.toStdString();
    EXPECT_EQ(pathEdit()->text(), path);
    struct Row
    {
        std::uint32_t bit;
        UINT image;
    };
    // 10637 is the picture of a chosen module and 10638 that of one left out.
    for (const Row row : {Row{kModuleContacts, 10637}, Row{kModuleMessages, 10637}, Row{kModuleCalendar, 10637},
             Row{kModuleBookmarks, 10638}, Row{kModuleFiles, 10638}})
        EXPECT_EQ(page->moduleImage(row.bit), row.image) << row.bit;
    EXPECT_FALSE(page->treeShown());
    EXPECT_FALSE(verdigo::test::control(page, CBackupWizSelModulePage::kIdTree)->isVisible());
    EXPECT_FALSE(startEnabled()) << "no phone yet";
    EXPECT_EQ(wizard->button(QWizard::NextButton)->text(), QStringLiteral("Start"));
    EXPECT_FALSE(wizard->button(QWizard::BackButton)->isVisible());
    // Rows in their order, 24 pixels apart, each with its picture.
    for (int row = 0; row < 5; ++row) {
        EXPECT_TRUE(page->rowBand(row).shown());
        EXPECT_EQ(page->rowBand(row).drawRect().top(), 120 + 24 * row);
        EXPECT_EQ(page->rowBand(row).drawRect().width(), 368);
    }
    verdigo::test::grab(wizard.get(), "first-run");
}

TEST_F(SafekeepBackupSelectPage, TheLastBackupGivesTheModulesAndTheFolder)
{
    const fs::path folder = root.path() / "old backups";
    fs::create_directories(folder);
    // The settings are written before open(), because the page takes its choices from them as it
    // opens. The old backup file itself is not created: its path is enough to give the folder.
    WriteLastBackupFile((folder / "20250101-1200.mbk").u16string());
    WriteLastBackupOption(kModuleContacts | kModuleFiles | kModuleBookmarks);
    open();
    EXPECT_EQ(page->moduleMask(), kModuleContacts | kModuleFiles | kModuleBookmarks);
    EXPECT_EQ(fs::path(page->pathText()).parent_path(), folder);
    EXPECT_TRUE(page->filesChosen());
    EXPECT_TRUE(page->treeShown());
    EXPECT_TRUE(verdigo::test::control(page, CBackupWizSelModulePage::kIdTree)->isVisible());

    // The tree takes 96 pixels and pushes the path below it.
    const int pathTopShown = verdigo::test::control(page, CBackupWizSelModulePage::kIdPath)->y();
    press(CBackupWizSelModulePage::kIdExpander);
    EXPECT_FALSE(page->treeShown());
    // With the tree hidden the path moves up by the tree's 96 pixels and the height of one edit
    // control.
    EXPECT_EQ(
        pathTopShown - verdigo::test::control(page, CBackupWizSelModulePage::kIdPath)->y(), 96 + pathEdit()->height());
    press(CBackupWizSelModulePage::kIdExpander);
    EXPECT_TRUE(page->treeShown());

    // The files button takes files out, with the tree; the expander then
    // does nothing.
    press(CBackupWizSelModulePage::kIdFiles);
    EXPECT_FALSE(page->filesChosen());
    EXPECT_FALSE(page->treeShown());
    EXPECT_EQ(page->moduleImage(kModuleFiles), 10638u);
    press(CBackupWizSelModulePage::kIdExpander);
    EXPECT_FALSE(page->treeShown());
    press(CBackupWizSelModulePage::kIdMessages);
    press(CBackupWizSelModulePage::kIdBookmarks);
    // Files are already out, messages were off and bookmarks on, so one press on each of the last
    // two leaves contacts and messages.
    EXPECT_EQ(page->moduleMask(), kModuleContacts | kModuleMessages);
    EXPECT_EQ(page->moduleImage(kModuleMessages), 10637u);
    EXPECT_EQ(page->moduleImage(kModuleBookmarks), 10638u);
}

TEST_F(SafekeepBackupSelectPage, TheFolderTreeFollowsThePhone)
{
    open();
    press(CBackupWizSelModulePage::kIdFiles);
    connect(true);
    EXPECT_TRUE(page->connected());
    EXPECT_TRUE(startEnabled());
    // The root listing, then the storage folder's, each once.
    EXPECT_EQ(fmgrCommands(), (std::vector<int>{CMD_FMGR_GETCACHE, CMD_FMGR_GET}));
    EXPECT_EQ(page->storageRoot(), u"/sdcard");
    EXPECT_EQ(childNames(page->rootItem()), (std::vector<std::u16string>{u"sdcard"}));
    // Hidden folders and files are not shown; a reminder name without its
    // text shows raw.
    EXPECT_EQ(childNames(child(u"sdcard")), (std::vector<std::u16string>{u"Music", u"DCIM", u"@$@,12,@$@"}));
    EXPECT_EQ(page->tree().GetSelectedItem(), child(u"sdcard"));
    EXPECT_TRUE(page->folderListed(child(u"sdcard")));
    EXPECT_EQ(page->folderPath(child(u"sdcard", u"Music")), u"/sdcard/Music");
    int image = -1, selectedImage = -1;
    page->tree().GetItemImage(child(u"sdcard", u"DCIM"), image, selectedImage);
    EXPECT_EQ(image, CBackupWizSelModulePage::FolderImage(1));
    EXPECT_EQ(selectedImage, image + 1);

    // Opening a folder lists it once and ends the session.
    markRequests();
    page->tree().SelectItem(child(u"sdcard", u"Music"));
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return child(u"sdcard", u"Music", u"Rock") != nullptr; }));
    EXPECT_EQ(childNames(child(u"sdcard", u"Music")), (std::vector<std::u16string>{u"Rock", u"Jazz"}));
    // The subfolders can appear before the session's end has gone out, so the commands are waited
    // for separately.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return fmgrCommands().size() == 2; }));
    EXPECT_EQ(fmgrCommands(), (std::vector<int>{CMD_FMGR_GET, CMD_FMGR_END}));
    EXPECT_FALSE(relay->Requests().back().answered) << "the session's end names no window";

    // Back to a listed folder: nothing is asked; the next new one is.
    page->tree().SelectItem(child(u"sdcard"));
    page->tree().SelectItem(child(u"sdcard", u"Music"));
    page->tree().SelectItem(child(u"sdcard", u"Music", u"Jazz"));
    // Jazz has no subfolders to wait for, so the number of commands shows that it was listed: two
    // from before, then a GET and an END for Jazz. Going back to sdcard and Music adds none.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return fmgrCommands().size() == 4; }));
    EXPECT_EQ(fmgrCommands(), (std::vector<int>{CMD_FMGR_GET, CMD_FMGR_END, CMD_FMGR_GET, CMD_FMGR_END}));
    page->tree().SelectItem(child(u"sdcard", u"DCIM"));
    verdigo::test::grab(wizard.get(), "tree");

    // A folder the phone cannot list stays as it was and is not asked again.
    relay->WithPhone([](ScriptedPhone& p) { p.storage.unreadable.insert(u"/sdcard/Music/Rock"); });
    // Selecting DCIM above started a listing as well. Its two commands bring the count to 6 and
    // have to be through before Rock is opened, or the wait for 8 could mix the two folders.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return fmgrCommands().size() == 6; }));
    page->tree().SelectItem(child(u"sdcard", u"Music", u"Rock"));
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return fmgrCommands().size() == 8; }));
    EXPECT_TRUE(childNames(child(u"sdcard", u"Music", u"Rock")).empty());
    // A failed listing still marks the folder as listed, which is what keeps a later selection
    // from asking again.
    EXPECT_TRUE(page->folderListed(child(u"sdcard", u"Music", u"Rock")));

    // Unplugged: an empty tree and no Start; plugged again: listed anew.
    connect(false);
    EXPECT_FALSE(page->connected());
    EXPECT_FALSE(startEnabled());
    markRequests();
    connect(true);
    EXPECT_TRUE(startEnabled());
    EXPECT_EQ(fmgrCommands(), (std::vector<int>{CMD_FMGR_GETCACHE, CMD_FMGR_GET}));
    // The tree was built anew, so Music has lost its listed mark. Items found before the
    // disconnect no longer count; child() looks them up again by name.
    EXPECT_FALSE(page->folderListed(child(u"sdcard", u"Music")));
}

TEST_F(SafekeepBackupSelectPage, StartChecksTheChoiceAndHandsItOn)
{
    open();
    connect(true);
    // No module at all.
    press(CBackupWizSelModulePage::kIdContacts);
    // Contacts, messages and calendar were on from the first run's proposal, so one press on each
    // leaves the mask empty.
    press(CBackupWizSelModulePage::kIdMessages);
    press(CBackupWizSelModulePage::kIdCalendar);
    {
        // The fake answers from its list and records what was shown while it is in scope; the
        // braces give each step a record of its own.
        FakeMessageBox boxes({IDOK});
        wizard->next();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"No item(s) are selected!");
        // 0xF0 singles out the icon part of the style.
        EXPECT_EQ(boxes.shown[0].style & 0xF0, MB_ICONINFORMATION);
        EXPECT_FALSE(onProcessPage());
    }
    // Files without a checked folder, with a good path.
    press(CBackupWizSelModulePage::kIdContacts);
    press(CBackupWizSelModulePage::kIdFiles);
    const fs::path target = root.path() / "out" / "phone.mbk";
    fs::create_directories(target.parent_path());
    // The path is made good first, so that the missing choice of folders is what Start objects to.
    setPath(target);
    EXPECT_TRUE(startEnabled());
    {
        FakeMessageBox boxes({IDOK});
        wizard->next();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Please specify where to back up the file.");
        EXPECT_FALSE(onProcessPage());
    }
    // Music with its subfolders, but not Jazz; the DCIM folder.
    page->tree().SelectItem(child(u"sdcard", u"Music"));
    // Selecting Music lists it, which creates the items for Rock and Jazz; before that there is
    // nothing to check below it.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return child(u"sdcard", u"Music", u"Jazz") != nullptr; }));
    page->tree().SetCheck(child(u"sdcard", u"Music"));
    // Checking Music does not check Jazz along with it, so the subfolder that is wanted is checked
    // by itself.
    page->tree().SetCheck(child(u"sdcard", u"Music", u"Rock"));
    page->tree().SetCheck(child(u"sdcard", u"DCIM"));
    verdigo::test::control<QTextEdit>(page, CBackupWizSelModulePage::kIdNote)->setPlainText(QStringLiteral("Trip"));
    wizard->next();
    ASSERT_TRUE(onProcessPage());

    const BackupSelection chosen = backupSelectionOf(wizard.get());
    EXPECT_EQ(chosen.path, target.u16string());
    EXPECT_EQ(chosen.note, u"Trip");
    EXPECT_EQ(chosen.modules, kModuleContacts | kModuleFiles);
    EXPECT_EQ(chosen.storageRoot, u"/sdcard");
    std::vector<std::u16string> checked, unchecked;
    for (const SelectedFolder& f : chosen.checkedFolders)
        checked.push_back(f.folder.hHandle);
    for (const SelectedFolder& f : chosen.uncheckedFolders)
        unchecked.push_back(f.folder.hHandle);
    // Each folder after its own subfolders.
    EXPECT_EQ(checked, (std::vector<std::u16string>{u"/sdcard/Music/Rock", u"/sdcard/Music", u"/sdcard/DCIM"}));
    // DCIM was not opened, so its Camera folder has no item and is in neither list. The storage
    // folder comes last, after its subfolders, and has an empty parent path.
    EXPECT_EQ(unchecked, (std::vector<std::u16string>{u"/sdcard/Music/Jazz", u"/sdcard/@$@,12,@$@", u"/sdcard"}));
    EXPECT_EQ(chosen.checkedFolders[0].parentPath, u"/sdcard/Music");
    EXPECT_EQ(chosen.checkedFolders[0].folder.objType, kObjFolder);
    EXPECT_EQ(chosen.uncheckedFolders.back().parentPath, u"");
}

TEST_F(SafekeepBackupSelectPage, PathsAreCheckedBeforeTheBackupStarts)
{
    open();
    connect(true);
    const fs::path folder = root.path() / "target";
    fs::create_directories(folder);
    // Typing: Start only for a name that can be a backup.
    setPath(folder / "backup");
    EXPECT_FALSE(startEnabled());
    setPath(folder / "backup.MBK");
    EXPECT_TRUE(startEnabled());
    setPath(fs::path("backup.mbk"));
    EXPECT_FALSE(startEnabled());
    struct Case
    {
        std::string name;
        fs::path path;
        std::u16string message;
        bool goesOn;
    };
    const Case cases[] = {
        {"missing folder", folder / "none" / "b.mbk", (folder / "none").u16string() + u" does not exist!", false},
        {"no folder", fs::path("b.mbk"), u"Invalid filename or path name.", false},
        {"bad name", folder / "b|c.mbk", u"Invalid filename or path name.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPath(c.path);
        FakeMessageBox boxes({IDOK});
        // next() is called directly, so the page's own check runs even where the typed text has
        // left the Start button disabled, as a path without a folder does.
        wizard->next();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_EQ(onProcessPage(), c.goesOn);
    }

    // A name without ".mbk" gets it before the file is looked for.
    std::ofstream(folder / "taken.mbk") << "old";
    setPath(folder / "taken");
    {
        FakeMessageBox boxes({IDNO});
        wizard->next();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"The filename already exists! Do you want to overwrite it?");
        // 0xFF covers the button and icon parts of the style and leaves out the bits above them,
        // such as the default button.
        EXPECT_EQ(boxes.shown[0].style & 0xFF, UINT(MB_YESNO | MB_ICONQUESTION));
        EXPECT_FALSE(onProcessPage());
        // Answering No keeps the page, but the edit now shows the completed name and not the text
        // as typed.
        EXPECT_EQ(pathEdit()->text().toStdString(), (folder / "taken.mbk").string());
    }
    // Enter asks twice when the answer is Yes, then the backup starts.
    {
        FakeMessageBox boxes({IDYES, IDYES});
        pathEdit()->setFocus();
        verdigo::test::pressKey(pathEdit(), Qt::Key_Return);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return onProcessPage(); }));
        EXPECT_EQ(boxes.shown.size(), 2u);
    }
    EXPECT_EQ(backupSelectionOf(wizard.get()).path, (folder / "taken.mbk").u16string());
    // Three bytes are the word old written above: answering Yes does not touch the file yet.
    EXPECT_EQ(fs::file_size(folder / "taken.mbk"), 3u) << "the select page writes nothing";
}

TEST_F(SafekeepBackupSelectPage, TheBrowseButtonProposesANewNameInTheChosenFolder)
{
    open();
    const fs::path chosen = root.path() / "picked";
    fs::create_directories(chosen);
    // The list holds the answers the dialog gives; std::nullopt further down is a cancelled one.
    verdigo::test::FakeFileDialog dialogs({chosen.u16string()});
    press(CBackupWizSelModulePage::kIdBrowse);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, compat::ui::FileDialogRequest::Kind::Folder);
    EXPECT_EQ(dialogs.asked[0].title, u"Please select a folder:");
    // Nothing was typed yet, so the dialog starts in the default folder the page proposed.
    EXPECT_EQ(fs::path(dialogs.asked[0].folder), fs::path(GetDefaultBackupFolder()));
    EXPECT_EQ(fs::path(page->pathText()).parent_path(), chosen);
    EXPECT_EQ(pathEdit()->text().toStdU16String(), page->pathText());

    // Cancelled: a new name in the folder the path had.
    verdigo::test::FakeFileDialog cancelled({std::nullopt});
    setPath(chosen / "mine.mbk");
    press(CBackupWizSelModulePage::kIdBrowse);
    EXPECT_EQ(fs::path(page->pathText()).parent_path(), chosen);
    EXPECT_NE(fs::path(page->pathText()).filename(), "mine.mbk");
}

TEST_F(SafekeepBackupSelectPage, EachListingFillsTheFolderItWasAskedFor)
{
    open();
    // The page's own listings, without the wizard's folder dialog waiting on each.
    page->SetFolderLister(nullptr);
    press(CBackupWizSelModulePage::kIdFiles);
    connect(true);
    markRequests();
    // Two folders opened before either answer came.
    page->tree().SelectItem(child(u"sdcard", u"Music"));
    // Nothing is pumped between the two selections, so both requests are under way together. An
    // answer put under whatever item is selected would land Rock and Jazz in DCIM.
    page->tree().SelectItem(child(u"sdcard", u"DCIM"));
    ASSERT_TRUE(verdigo::test::pumpUntil(
        [&] { return child(u"sdcard", u"Music", u"Rock") && child(u"sdcard", u"DCIM", u"Camera"); }));
    EXPECT_EQ(childNames(child(u"sdcard", u"Music")), (std::vector<std::u16string>{u"Rock", u"Jazz"}));
    EXPECT_EQ(childNames(child(u"sdcard", u"DCIM")), (std::vector<std::u16string>{u"Camera"}));
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return fmgrCommands().size() == 4; }));
    // Both GETs go out before either END, unlike the pairs of GET and END when one folder is
    // opened after another.
    EXPECT_EQ(fmgrCommands(), (std::vector<int>{CMD_FMGR_GET, CMD_FMGR_GET, CMD_FMGR_END, CMD_FMGR_END}));
}

TEST_F(SafekeepBackupSelectPage, AListerThatWaitsForTheFolderFillsItAtOnce)
{
    open();
    press(CBackupWizSelModulePage::kIdFiles);
    connect(true);
    std::vector<std::u16string> asked;
    // This lister answers within the call: it names the folder in m_src, lets the phone's storage
    // fill in the reply and returns it. The request does not pass through the relay, so the
    // commands checked below hold the session's end and no GET.
    page->SetFolderLister([&](CWnd& owner, const relay::ME_FMOBJ& folder) {
        EXPECT_EQ(&owner, static_cast<CWnd*>(page));
        asked.push_back(folder.hHandle);
        auto reply = MakeFmgrRecord(CMD_FMGR_GET, owner.m_hWnd);
        reply->m_src = folder;
        relay->WithPhone([&](ScriptedPhone& p) { p.storage.Serve(*reply); });
        return reply;
    });
    markRequests();
    page->tree().SelectItem(child(u"sdcard", u"Music"));
    EXPECT_EQ(asked, (std::vector<std::u16string>{u"/sdcard/Music"}));
    // There is no wait before this check: the subfolders have to be in the tree when SelectItem
    // returns.
    EXPECT_EQ(childNames(child(u"sdcard", u"Music")), (std::vector<std::u16string>{u"Rock", u"Jazz"}));
    // The session's end goes out after the listing.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return fmgrCommands().size() == 1; }));
    EXPECT_EQ(fmgrCommands(), (std::vector<int>{CMD_FMGR_END}));
    // Listed once: selecting it again asks nothing.
    page->tree().SelectItem(child(u"sdcard"));
    page->tree().SelectItem(child(u"sdcard", u"Music"));
    EXPECT_EQ(asked.size(), 1u);
}
