// The backup and restore process pages against the shared scripted phone:
// each module alone and all together, an empty phone, no bookmarks, pause
// and continue (also across a change of module), the exit question answered
// both ways, an error in each module, the phone vanishing, a full disk and a
// read-only target (no backup file, an older one kept), and a restore that
// merges into a changed phone, with its failures.
#include "backup/format/BackupFormat.h"
#include "backup/tests/FolderNames.h"
#include "backup/wizard/CBackupWizProcessPage.h"
#include "backup/wizard/CBackupWizSelModulePage.h"
#include "backup/wizard/CFolderDownloadDlg.h"
#include "backup/wizard/CRestoreWizProcessPage.h"
#include "backup/wizard/SafekeepSettings.h"
#include "compat/commonry/CommonryState.h"
#include "compat/testing/FileSizeLimit.h"
#include "compat/win/Modules.h"
#include "datamodel/ContactInfoTypes.h"
#include "datamodel/SundrixGlobals.h"
#include "sdk/tests/support/ProgressRecord.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/phone/PhoneRelay.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace safekeep;
using verdigo::test::FakeMessageBox;
using verdigo::test::PhoneRelay;
using verdigo::test::PhoneRequest;
using verdigo::test::PhoneStorage;
using verdigo::test::ScriptedPhone;
using verdigo::test::StorageNode;
namespace fs = std::filesystem;

namespace {

using safekeep::test::namesIn;

// The five lowest bits, one for each module: 16 + 8 + 4 + 2 + 1. A backup made with it is expected
// to hold all five sections.
constexpr std::uint32_t kAll = 31;

// The number makes the contact's one info entry. The picture test counts on this when it expects
// exactly one entry after a picture has been dropped.
CPersonalInfo person(const char16_t* name, const char16_t* number)
{
    CPersonalInfo c;
    c.SetName(name);
    c.SetMemory(1);
    c.AddPhone(0x0B03, number, u"", nullptr, 0, 0);
    return c;
}

// Lasts one hour and ends on the same day, so hour has to stay below 23. Titles are cut at 40
// characters.
CCalendarInfo appointment(const char16_t* title, int hour)
{
    CCalendarInfo e;
    e.m_dwState = 1;
    e.m_Start = ME_CAL_DATE(2026, 3, 1, hour, 0, 0);
    e.m_End = ME_CAL_DATE(2026, 3, 1, hour + 1, 0, 0);
    std::u16string(title).copy(e.m_szSubject, 40);
    return e;
}

// Reads in binary mode, so the bytes compare exactly. A file that cannot be opened gives an empty
// string rather than an error, so a comparison with known content also shows that the file exists.
std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test a fresh temporary folder and a filled phone. A test puts a PhoneRelay in front
// of a phone, runs a process page against it, and then looks at three things: the page's state,
// the requests the relay recorded, and what the phone or the backup file now holds. The phone
// outlives the relays, so a test can back it up, change it and restore into it.
class SafekeepProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skin module has to be loaded before a page is made, as the Pause button's face comes
        // from the skin. A failed ASSERT here keeps the test body from running at all.
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr);
        m_target = m_root.path() / "backups";
        m_spool = m_root.path() / "spool";
        fs::create_directories(m_target);
        fs::create_directories(m_spool);
        fillPhone(m_phone);
    }

    // Static, so that tests can fill phones of their own with the same content. The counts
    // expected below rest on it: two contacts, two messages, two events, two bookmarks, and three
    // files in the folders that stay checked.
    static void fillPhone(ScriptedPhone& phone)
    {
        phone.book.Add(person(u"Ada", u"555 0101"));
        phone.book.Add(person(u"Brian", u"555 0102"));
        phone.sms.Add(verdigo::test::MakeMessage(u"555 0101", u"See you at nine", 1765000000));
        phone.sms.Add(verdigo::test::MakeMessage(u"555 0102", u"Bring the map", 1765000100, MSG_STORE_SENT));
        phone.calendar.Add(appointment(u"Dentist", 9));
        phone.calendar.Add(appointment(u"Lunch", 12));
        phone.bookmarks.bookmarks
            = {{"https://example.org/", "Example", 1, {}}, {"https://news.example/", "News", 2, {}}};
        auto& sdcard = phone.storage.root.addFolder(u"sdcard");
        auto& dcim = sdcard.addFolder(u"DCIM");
        // The size is checked again after the backup and after the restore, so a picture that is
        // cut short shows.
        dcim.addFile(u"a.jpg", std::string(3000, 'j'));
        // Thumbs is the folder that selection() unchecks; its t.jpg must not reach a backup
        // although DCIM above it is checked.
        dcim.addFolder(u"Thumbs").addFile(u"t.jpg", "thumb");
        sdcard.addFolder(u"Music").addFile(u"song.mp3", "ID3 song");
        // A file of zero bytes tells "content that is empty" from "no content": its record must
        // have hasContent set and a size of 0.
        sdcard.addFile(u"empty.txt", "");
    }

    // The name is the path's last part: "/sdcard/DCIM" gives "DCIM". A path without a slash would
    // be taken whole, as rfind then gives npos and npos + 1 wraps to 0.
    static SelectedFolder folder(const std::u16string& path)
    {
        SelectedFolder f;
        f.folder.objType = 2;
        f.folder.hHandle = path;
        f.folder.strName = path.substr(path.rfind(u'/') + 1);
        f.folder.strHandsetName = f.folder.strName;
        f.folder.dwPermission = 0x1F;
        return f;
    }

    // The name is joined to the target folder and may hold folders itself, as "a/b/phone.mbk" does
    // in the test of the target that cannot be made.
    BackupSelection selection(std::uint32_t modules, const std::string& name = "phone.mbk")
    {
        BackupSelection s;
        s.path = (m_target / name).u16string();
        s.note = u"before the trip";
        s.modules = modules;
        s.storageRoot = u"/sdcard";
        if (modules & kModuleFiles) {
            // DCIM is listed both by itself and through its parent, so the run meets its files by
            // two ways and has to record them once.
            s.checkedFolders = {folder(u"/sdcard/DCIM"), folder(u"/sdcard")};
            s.uncheckedFolders = {folder(u"/sdcard/DCIM/Thumbs")};
        }
        return s;
    }

    // Runs a backup to its end (or its stop) and leaves the page for checks.
    std::unique_ptr<CBackupWizProcessPage> backup(const BackupSelection& s, PhoneRelay& relay)
    {
        auto page = std::make_unique<CBackupWizProcessPage>(1);
        page->setSelection(s);
        // Selection and spool folder are given before Start, since the run begins there. The spool
        // sits apart from the target so that tests can look for leftovers in either folder.
        page->setSpoolFolder(m_spool);
        page->resize(560, 360);
        page->show();
        page->Start();
        // The page's state alone is not enough: the relay works on its own thread and may still be
        // busy with a last request, and a caller would then read an unfinished request list.
        // EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(verdigo::test::pumpUntil([&] { return page->runState() == kFinished && relay.Settled(); }));
        verdigo::test::pumpUntilIdle();
        return page;
    }

    std::unique_ptr<CRestoreWizProcessPage> restore(const fs::path& file, std::uint32_t modules, PhoneRelay& relay)
    {
        auto page = std::make_unique<CRestoreWizProcessPage>(1);
        page->setSelection({file.u16string(), modules});
        page->resize(560, 360);
        page->show();
        page->Start();
        // A restore can end in three ways: finished, cancelled by a failure or a refusal, or still
        // not started because Start gave up on the file. Waiting for kFinished alone would run
        // into the time limit in the other two.
        EXPECT_TRUE(verdigo::test::pumpUntil([&] {
            return (page->runState() == kFinished || page->cancelled() || page->runState() == kNotStarted)
                && relay.Settled();
        }));
        verdigo::test::pumpUntilIdle();
        return page;
    }

    // A backup of the whole phone, made once per test that needs one.
    fs::path fullBackup()
    {
        // The relay ends with this function, so the one a test makes afterwards records the
        // restore's requests alone, with none from the backup.
        PhoneRelay relay(m_phone);
        auto page = backup(selection(kAll, "full.mbk"), relay);
        EXPECT_TRUE(page->written());
        return m_target / "full.mbk";
    }

    // Keeps the order in which the requests were made but drops those of other kinds, so a test
    // can compare one module's whole conversation without caring what the others sent.
    std::vector<int> commandsOf(const PhoneRelay& relay, std::uint32_t kind)
    {
        std::vector<int> commands;
        for (const PhoneRequest& r : relay.Requests())
            if (r.kind == kind)
                commands.push_back(r.command);
        return commands;
    }

    // Declared first and so destroyed last; the two folders below live inside it.
    verdigo::test::TestRoot m_root;
    // What the phone holds is kept from one relay to the next. Tests change it directly between
    // runs, while no request is under way.
    ScriptedPhone m_phone;
    fs::path m_target;
    // Expected to be empty again once a page is gone, after a finished run as well as after a
    // failed one.
    fs::path m_spool;
};

} // namespace

// Runs the same phone through six selections. Each single module must write its own section and
// leave the others out, and the last row shows that together they give the same counts: 2, 2, 2, 5
// and 2.
TEST_F(SafekeepProcess, EachModuleAloneAndAll)
{
    struct Case
    {
        const char* what;
        std::uint32_t modules;
        std::uint32_t sections; // module bits of the sections written
        std::size_t contacts, messages, events, files, bookmarks;
    };
    const Case cases[] = {
        {"contacts", kModuleContacts, kModuleContacts, 2, 0, 0, 0, 0},
        {"messages", kModuleMessages, kModuleMessages, 0, 2, 0, 0, 0},
        {"calendar", kModuleCalendar, kModuleCalendar, 0, 0, 2, 0, 0},
        {"bookmarks", kModuleBookmarks, kModuleBookmarks, 0, 0, 0, 0, 2},
        // DCIM and Music are described, the root is not; Thumbs is unchecked;
        // a.jpg is found once although DCIM is listed twice over.
        {"files", kModuleFiles, kModuleFiles, 0, 0, 0, 5, 0},
        {"everything", kAll, kAll, 2, 2, 2, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the previous row's backup together with its folder. The run makes this one
        // missing level again, whereas two missing levels make the write fail, as a later test
        // shows.
        fs::remove_all(m_target);
        PhoneRelay relay(m_phone);
        auto page = backup(selection(c.modules), relay);
        ASSERT_TRUE(page->written());
        EXPECT_TRUE(page->isComplete());
        EXPECT_FALSE(page->pauseButton()->isEnabled());
        EXPECT_EQ(page->status()->text(), QStringLiteral("Data backed up successfully."));
        // A successful backup also stores its path and chosen modules as the last ones used; both
        // are read back through the settings here.
        EXPECT_EQ(ReadLastBackupFile(), (m_target / "phone.mbk").u16string());
        EXPECT_EQ(ReadLastBackupOption(0), c.modules);

        CBackupFile file;
        // Verify alone has to fill in the information record: mask and note are checked before
        // Parse reads the sections.
        ASSERT_TRUE(file.Verify(m_target / "phone.mbk"));
        EXPECT_EQ(file.Info().mask, c.modules);
        EXPECT_EQ(file.Info().note, u"before the trip");
        ASSERT_EQ(file.Parse(m_target / "phone.mbk"), ParseResult::Complete);
        const ParsedBackup& parsed = file.Parsed();
        EXPECT_EQ(parsed.sections, c.sections);
        EXPECT_EQ(parsed.contacts.size(), c.contacts);
        EXPECT_EQ(parsed.messages.size(), c.messages);
        EXPECT_EQ(parsed.events.size(), c.events);
        EXPECT_EQ(parsed.files.size(), c.files);
        EXPECT_EQ(parsed.bookmarks.size(), c.bookmarks);
        if (c.modules & kModuleFiles) {
            std::vector<std::u16string> paths;
            for (const FileEntry& e : parsed.files)
                paths.push_back(e.path);
            // The order matters as well as the set: both folder records stand before the files, so
            // a restore that follows the list has a folder before something goes into it. The
            // checks on entries 2 and 3 rely on this order too.
            EXPECT_EQ(paths,
                (std::vector<std::u16string>{u"/sdcard/DCIM", u"/sdcard/Music", u"/sdcard/DCIM/a.jpg",
                    u"/sdcard/empty.txt", u"/sdcard/Music/song.mp3"}));
            EXPECT_EQ(parsed.files[2].content.size(), 3000u);
            EXPECT_TRUE(parsed.files[3].hasContent);
            EXPECT_EQ(parsed.files[3].content.size(), 0u);
        }
        if (c.modules & kModuleBookmarks)
            EXPECT_EQ(parsed.bookmarks[1].first, "https://news.example/");
        // Nothing of the run is left in the spool folder.
        page.reset();
        EXPECT_EQ(namesIn(m_spool), std::vector<std::string>{});
    }
}

// Pins the exact conversation of a contact backup. Open and close enclose the reads, and two
// contacts take three reads, since the last one finds the end: 4, 6, 7, 7, 5.
TEST_F(SafekeepProcess, ContactsAloneSendsTheReadSequence)
{
    PhoneRelay relay(m_phone);
    auto page = backup(selection(kModuleContacts), relay);
    EXPECT_EQ(commandsOf(relay, cmdblk::kKindPbook), (std::vector<int>{4, 6, 7, 7, 5}));
    // The bar must end full, whatever its maximum was.
    EXPECT_EQ(page->progress()->value(), page->progress()->maximum());
}

// A run that finds nothing is neither a success nor a failure: it shows a status text in place of
// a message box, is not complete and makes no file. The one folder on the phone is the storage
// root, which is not recorded itself.
TEST_F(SafekeepProcess, EmptyPhoneAndNoBookmarksWriteNothing)
{
    ScriptedPhone empty;
    empty.storage.root.addFolder(u"sdcard");
    PhoneRelay relay(empty);
    BackupSelection s = selection(kAll);
    // This phone has neither DCIM nor Thumbs, so the usual choice of folders is replaced by the
    // storage root, the one folder that exists.
    s.checkedFolders = {folder(u"/sdcard")};
    s.uncheckedFolders.clear();
    auto page = backup(s, relay);
    EXPECT_FALSE(page->written());
    EXPECT_FALSE(page->isComplete());
    EXPECT_EQ(page->status()->text(),
        QStringLiteral("The selected item contains empty data.\nNo backup data will be generated."));
    EXPECT_FALSE(fs::exists(m_target / "phone.mbk"));
    // No bookmark file on the phone: the step ends with its bar full.
    EXPECT_EQ(commandsOf(relay, cmdblk::kKindBookmark), std::vector<int>{3});
}

// Breaks one module at a time with all five chosen. Each row must show one message naming the
// module, leave the older backup byte for byte as it was and leave nothing in the spool folder.
TEST_F(SafekeepProcess, AFailureInEachModuleWritesNoBackup)
{
    struct Case
    {
        const char* what;
        // Selects both the part of the phone that is made to fail and the kind of request that may
        // still follow the failure.
        std::uint32_t kind;
        int command;
        int error;
        const char16_t* message;
    };
    const Case cases[] = {
        {"contacts open", cmdblk::kKindPbook, CPbCmdBlk::kOpenSession, 52, u"Failed to back up Contacts!"},
        {"a contact read", cmdblk::kKindPbook, CPbCmdBlk::kReadNext, 18, u"Failed to back up Contacts!"},
        {"messages begin", cmdblk::kKindEms, CEmsCmdBlk::kBegin, 18, u"Failed to back up Messages!"},
        {"a message read", cmdblk::kKindEms, CEmsCmdBlk::kGetNext, 18, u"Failed to back up Messages!"},
        {"calendar read", cmdblk::kKindCal, 4, 35, u"Failed to back up Calendar!"},
        {"bookmarks", cmdblk::kKindBookmark, 3, 62, u"Failed to back up Bookmarks!"},
        {"a folder listing", cmdblk::kKindFmgr, PhoneStorage::kGet, 45, u"Failed to back up Files!"},
        {"the phone gone while reading messages", cmdblk::kKindEms, CEmsCmdBlk::kGetNext, 54,
            u"Failed to back up Messages!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Planted anew for each row, so that a run which opens or truncates its target before it
        // has all the data shows up.
        std::ofstream(m_target / "phone.mbk") << "an older backup";
        // A phone of its own for each row keeps one row's scripted failure out of the next.
        ScriptedPhone phone;
        fillPhone(phone);
        switch (c.kind) {
        case cmdblk::kKindPbook:
            phone.book.FailOn(c.command, 1, c.error);
            break;
        case cmdblk::kKindEms:
            phone.sms.FailOn(c.command, 1, c.error);
            break;
        case cmdblk::kKindCal:
            phone.calendar.FailOn(c.command, 2, c.error);
            break;
        case cmdblk::kKindBookmark:
            phone.bookmarks.FailOn(c.command, 1, c.error);
            break;
        default:
            phone.storage.FailOn(c.command, 2, c.error);
            break;
        }
        FakeMessageBox boxes({IDOK});
        PhoneRelay relay(phone);
        auto page = backup(selection(kAll), relay);
        // ASSERT, because the next line reads the first box and there may be none.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_FALSE(page->written());
        EXPECT_FALSE(page->isComplete());
        EXPECT_TRUE(page->cancelled());
        EXPECT_FALSE(page->pauseButton()->isEnabled());
        // The run goes straight to its discard: no module after the failed one is read.
        const auto requests = relay.Requests();
        // From the first request with the failing command to the end of the list, all must belong
        // to the same module. Closing the module's own session is therefore allowed, while a first
        // request of the next module is not.
        const auto failed = std::find_if(requests.begin(), requests.end(),
            [&](const PhoneRequest& r) { return r.kind == c.kind && r.command == c.command; });
        for (auto it = failed; it != requests.end(); ++it)
            EXPECT_EQ(it->kind, c.kind) << "a later module was read";
        EXPECT_EQ(fileBytes(m_target / "phone.mbk"), "an older backup");
        page.reset();
        EXPECT_EQ(namesIn(m_spool), std::vector<std::string>{});
    }
}

// Makes the write fail in two ways, by a cap on file size and by a target folder that cannot be
// made. Both must end with the same message and an untouched older backup.
TEST_F(SafekeepProcess, AFullDiskOrAnUnwritableTargetKeepsTheOlderBackup)
{
    // The spool of the two contacts fits under the cap; the backup file does not.
    Bytes spooled;
    // Works out how many bytes the two contacts take when spooled. The flag is cleared on a copy,
    // so the phone's own contacts stay unchanged for the run.
    for (const CPersonalInfo& c : m_phone.book.contacts) {
        CPersonalInfo copy = c;
        copy.SetFlag(0);
        putContact(spooled, copy);
    }
    std::ofstream(m_target / "phone.mbk") << "an older backup";
    {
        FakeMessageBox boxes({IDOK});
        PhoneRelay relay(m_phone);
        // Eight bytes above the spool's size: the contacts can still be read and spooled, and the
        // limit is hit only when the backup file adds its own records around them. The cap ends
        // with this block, before the second half writes again.
        verdigo::test::FileSizeLimit cap(spooled.size() + 8);
        // Without a working limit the backup would succeed and the checks below would say nothing
        // about a full disk.
        ASSERT_TRUE(cap.active());
        auto page = backup(selection(kModuleContacts), relay);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Failed to write to the file.");
        EXPECT_FALSE(page->written());
        EXPECT_FALSE(page->isComplete());
    }
    EXPECT_EQ(fileBytes(m_target / "phone.mbk"), "an older backup");
    // The older backup must be the only name left, so a half-written file beside it would fail
    // here even though the older one is intact.
    EXPECT_EQ(namesIn(m_target), std::vector<std::string>{"phone.mbk"});

    // A target that cannot be made (two folder levels missing).
    {
        FakeMessageBox boxes({IDOK});
        PhoneRelay relay(m_phone);
        auto page = backup(selection(kModuleContacts, "a/b/phone.mbk"), relay);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Failed to write to the file.");
        EXPECT_FALSE(page->isComplete());
    }
    // Not even the first of the two missing levels may be left behind.
    EXPECT_FALSE(fs::exists(m_target / "a"));
    EXPECT_EQ(fileBytes(m_target / "phone.mbk"), "an older backup");
}

// Pauses twice, once between two reads of a module and once on the step from contacts to messages.
// In both cases the request under way is answered, the next is kept back by the page, and Continue
// sends it.
TEST_F(SafekeepProcess, PauseParksTheNextRequestAcrossAModuleChange)
{
    PhoneRelay relay(m_phone);
    // Paused while a contact read is in flight: the next read is parked.
    relay.HoldAt(PhoneRelay::Key(cmdblk::kKindPbook, CPbCmdBlk::kReadNext), 1);
    CBackupWizProcessPage page(1);
    page.setSelection(selection(kModuleContacts | kModuleMessages));
    page.setSpoolFolder(m_spool);
    page.Start();
    // From here the relay keeps a read unanswered, so the click below surely falls while a request
    // is under way and not between two.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
    verdigo::test::click(page.pauseButton());
    EXPECT_EQ(page.runState(), kPaused);
    EXPECT_EQ(page.pauseButton()->text(), QStringLiteral("Continue"));
    relay.Release();
    // Pausing does not stop the request already sent. Its reply comes in after the release, and
    // the request that would follow is parked.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return page.hasParked(); }));
    // The number of requests made so far is also the index of the next one. With 3 sent, entry 3
    // is the first to go out after Continue, and it must be the parked read.
    const std::size_t sent = relay.Requests().size();
    // Held before the run goes on: the last reads and the close can all be
    // answered while the next wait pumps.
    relay.HoldAt(PhoneRelay::Key(cmdblk::kKindPbook, CPbCmdBlk::kCloseSession), 1);
    verdigo::test::click(page.pauseButton());
    EXPECT_EQ(page.pauseButton()->text(), QStringLiteral("Pause"));
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Requests().size() > sent; }));
    EXPECT_EQ(relay.Requests()[sent].command, CPbCmdBlk::kReadNext);

    // Paused as the contacts close: the messages' first request waits, and
    // the page stays paused.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
    // The contacts are done once this close is answered, so the pause has to carry over to a
    // module that has not sent anything yet.
    verdigo::test::click(page.pauseButton());
    relay.Release();
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return page.hasParked(); }));
    // The page has already moved on to the messages although their first request is still parked;
    // the empty list below proves that it was not sent.
    EXPECT_EQ(page.currentModule(), std::uint32_t(kModuleMessages));
    EXPECT_EQ(page.runState(), kPaused);
    EXPECT_EQ(commandsOf(relay, cmdblk::kKindEms), std::vector<int>{});
    verdigo::test::click(page.pauseButton());
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return page.runState() == kFinished && relay.Settled(); }));
    EXPECT_TRUE(page.written());
    // The whole sequence shows that parking neither lost nor repeated a request: 2, 4, 5, 5, 3 is
    // begin and end around three reads for two messages.
    EXPECT_EQ(commandsOf(relay, cmdblk::kKindEms), (std::vector<int>{2, 4, 5, 5, 3}));
}

// While the engine counts the calendar it reads, the bar follows its count;
// the files after it are counted by the page again.
TEST_F(SafekeepProcess, TheEngineCountsTheCalendarAndThePageTheFiles)
{
    ScopedProgressRecord progress;
    // Minus one says that the engine is not counting, so the run starts on the page's own count.
    // The record is shared state outside the page, and the scoped object limits the change to this
    // test.
    progress->update([](COMMUNICATION_INFO_DATA& r) { r.nCurMemory = -1; });
    PhoneRelay relay(m_phone);
    relay.HoldAt(PhoneRelay::Key(cmdblk::kKindCal, 4), 1);
    CBackupWizProcessPage page(1);
    page.setSelection(selection(kModuleCalendar | kModuleFiles));
    page.setSpoolFolder(m_spool);
    page.Start();
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
    // Sets the engine's count by hand while the calendar read is held: 30 of 40, numbers that two
    // events could never give, so a bar showing them must have taken them from the record.
    progress->update([](COMMUNICATION_INFO_DATA& r) {
        r.nCurMemory = 1;
        r.nItemTotal = 40;
        r.nItemCount = 30;
    });
    // The page picks the record up from its event loop, so the bar is waited for and not read at
    // once.
    ASSERT_TRUE(
        verdigo::test::pumpUntil([&] { return page.progress()->maximum() == 40 && page.progress()->value() == 30; }));
    // The engine's session ends with the calendar's.
    progress->update([](COMMUNICATION_INFO_DATA& r) { r.nCurMemory = -1; });
    // Released only after the record is back at minus one. Otherwise the files would start while
    // the engine still seems to be counting, and the bar would stay on the engine's numbers.
    relay.Release();
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return page.runState() == kFinished && relay.Settled(); }));
    EXPECT_TRUE(page.written());
    // The files' own count: the files found, each fetched.
    EXPECT_GT(page.progress()->maximum(), 1);
    EXPECT_EQ(page.progress()->value(), page.progress()->maximum());
}

// Asks the exit question in the middle of a run. No must carry on to a written backup; Yes must
// let the wizard close, stop before the calendar and write no file.
TEST_F(SafekeepProcess, ExitQuestionAnsweredBothWays)
{
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDNO ? "no" : "yes");
        // The first round, answered No, leaves a backup behind. It has to go before the second
        // round checks that none exists.
        fs::remove_all(m_target);
        PhoneRelay relay(m_phone);
        relay.HoldAt(PhoneRelay::Key(cmdblk::kKindEms, CEmsCmdBlk::kGetNext), 1);
        FakeMessageBox boxes({answer});
        CBackupWizProcessPage page(1);
        page.setSelection(selection(kModuleMessages | kModuleCalendar));
        page.setSpoolFolder(m_spool);
        page.Start();
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
        // The reply that arrives during the question parks its request.
        relay.Release();
        // The reply may arrive while the question is open. The page must not send the next request
        // before the answer is known, and after No it must still send it, or the run would hang.
        const bool closes = page.OnQueryCancel();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(
            boxes.shown[0].text, u"Current operation is still in progress. Are you sure you want to exit the wizard?");
        EXPECT_EQ(closes, answer == IDYES);
        if (answer == IDNO) {
            ASSERT_TRUE(verdigo::test::pumpUntil([&] { return page.runState() == kFinished && relay.Settled(); }));
            EXPECT_TRUE(page.written());
        } else {
            // Yes does not end the run at once: the state is kStopping until the outstanding
            // request has been dealt with, hence the wait for the relay below.
            EXPECT_EQ(page.runState(), kStopping);
            EXPECT_TRUE(page.cancelled());
            ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Settled(); }));
            verdigo::test::pumpUntilIdle();
            // The calendar was chosen after the messages, so an empty list shows that the stop
            // came before the change of module.
            EXPECT_EQ(commandsOf(relay, cmdblk::kKindCal), std::vector<int>{});
            EXPECT_FALSE(fs::exists(m_target / "phone.mbk"));
        }
    }
}

// Restores everything into a phone that differs from the backup in each module, and checks that
// the restore adds or updates what is needed and deletes nothing.
TEST_F(SafekeepProcess, RestoreMergesIntoAChangedPhone)
{
    const fs::path file = fullBackup();
    // The phone changes: a contact renamed, one deleted, a message gone, an
    // event moved, bookmarks replaced, a file deleted.
    m_phone.book.contacts[0].SetName(u"Ada Lovelace");
    // Brian goes and the renamed Ada stays with her handle, which is what lets the merge see her
    // as changed and not as new.
    m_phone.book.contacts.erase(m_phone.book.contacts.begin() + 1);
    m_phone.sms.messages.erase(m_phone.sms.messages.begin());
    // Moving the dentist from 9 to 15 makes the backup's event different, so it is added as a new
    // one: two events on the phone become three.
    m_phone.calendar.events[0].m_Start = ME_CAL_DATE(2026, 3, 1, 15, 0, 0);
    m_phone.bookmarks.bookmarks = {{"https://other.example/", "Other", 9, {}}};
    m_phone.storage.Find(u"/sdcard/DCIM")->children.erase(m_phone.storage.Find(u"/sdcard/DCIM")->children.begin());

    PhoneRelay relay(m_phone);
    FakeMessageBox boxes;
    auto page = restore(file, kAll, relay);
    EXPECT_TRUE(page->restored());
    EXPECT_TRUE(page->isComplete());
    EXPECT_EQ(page->status()->text(), QStringLiteral("Data restored successfully."));
    EXPECT_EQ(page->storageRoot(), u"/sdcard");
    // Ada updated under her handle, Brian added again.
    ASSERT_EQ(m_phone.book.contacts.size(), 2u);
    EXPECT_EQ(std::u16string(m_phone.book.contacts[0].GetName()), u"Ada");
    EXPECT_EQ(std::u16string(m_phone.book.contacts[1].GetName()), u"Brian");
    // Two sessions: the first reads the phone's one contact with 4, 6, 7, 5, the second writes
    // with 4, 9, 8, 5. In it 9 updates Ada and 8 adds Brian, the same digits that the merge tests
    // show for the two actions.
    EXPECT_EQ(commandsOf(relay, cmdblk::kKindPbook), (std::vector<int>{4, 6, 7, 5, 4, 9, 8, 5}));
    // The lost message saved once; the moved event added beside the old one.
    EXPECT_EQ(m_phone.sms.messages.size(), 2u);
    EXPECT_EQ(m_phone.calendar.events.size(), 3u);
    // The phone's own bookmark stays; the backup's follow it.
    ASSERT_EQ(m_phone.bookmarks.bookmarks.size(), 3u);
    EXPECT_EQ(m_phone.bookmarks.bookmarks[0].url, "https://other.example/");
    EXPECT_EQ(m_phone.bookmarks.bookmarks[1].url, "https://example.org/");
    // The restored bookmark keeps the number it had in the backup.
    EXPECT_EQ(m_phone.bookmarks.bookmarks[2].number, 2u);
    ASSERT_NE(m_phone.storage.Find(u"/sdcard/DCIM/a.jpg"), nullptr);
    EXPECT_EQ(m_phone.storage.Find(u"/sdcard/DCIM/a.jpg")->data, std::string(3000, 'j'));
    EXPECT_EQ(ReadLastBackupFile(), file.u16string());
}

// Sends four messages through a backup and a restore and compares read mark, lock and store one by
// one, including a draft that was never read.
TEST_F(SafekeepProcess, RestoredMessagesComeBackReadOrUnreadAsTheyWereBackedUp)
{
    struct Case
    {
        // Also the key by which the message is found again after the restore, so each row needs a
        // text of its own.
        const char16_t* text;
        EMsgStoreType store;
        int read;
        bool locked;
    };
    const Case cases[] = {
        {u"Unread in the inbox", MSG_STORE_INBOX, 0, false},
        {u"Read in the inbox", MSG_STORE_INBOX, 1, false},
        {u"Unread and locked", MSG_STORE_INBOX, 0, true},
        {u"A draft never opened", MSG_STORE_DRAFTS, 0, false},
    };
    m_phone.sms.messages.clear();
    LONG time = 1766000000;
    for (const Case& c : cases) {
        // Each message is a minute later than the one before, starting at 1766000060, so that no
        // two share a time.
        CSmContext m = verdigo::test::MakeMessage(u"555 0199", c.text, time += 60, c.store);
        m.SetRead(c.read);
        m.SetLocked(c.locked ? 1 : 0);
        m_phone.sms.Add(m);
    }
    PhoneRelay backupRelay(m_phone);
    ASSERT_TRUE(backup(selection(kModuleMessages, "sms.mbk"), backupRelay)->written());

    // With the phone emptied, the merge finds no match and has to save each message anew from the
    // file.
    m_phone.sms.messages.clear();
    PhoneRelay relay(m_phone);
    FakeMessageBox boxes;
    EXPECT_TRUE(restore(m_target / "sms.mbk", kModuleMessages, relay)->restored());
    ASSERT_EQ(m_phone.sms.messages.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.text).toStdString());
        // Searched by text, so the test does not depend on the order in which the phone received
        // the messages.
        const auto it
            = std::find_if(m_phone.sms.messages.begin(), m_phone.sms.messages.end(), [&](const CSmContext& m) {
                  CSmText text;
                  return m.GetContent().GetFullText(&text) && std::u16string(text.GetText()) == c.text;
              });
        ASSERT_NE(it, m_phone.sms.messages.end());
        // The flag word's own read bit: an outgoing store reads as read anyway.
        EXPECT_EQ(it->HasFlags(1), c.read);
        EXPECT_EQ(it->IsLocked(), c.locked ? 1 : 0);
        EXPECT_EQ(it->GetStoreType(), c.store);
    }
}

// Backs up one repeating event, removes it and restores twice. The first run has to bring back the
// rule and the repeat value; the second has to recognise the event and add nothing.
TEST_F(SafekeepProcess, ARestoredEventKeepsItsRecurrenceRuleAndIsNotAddedTwice)
{
    CCalendarInfo club = appointment(u"Book club", 19);
    club.m_dwRepeat = 0x70000000;
    club.m_sRecurRule = u"FREQ=MONTHLY;BYDAY=2TH";
    m_phone.calendar.events.clear();
    m_phone.calendar.Add(club);
    PhoneRelay backupRelay(m_phone);
    ASSERT_TRUE(backup(selection(kModuleCalendar, "cal.mbk"), backupRelay)->written());

    // Cleared once, before the loop and not inside it: run 0 finds an empty calendar, run 1 finds
    // the event that run 0 restored, and both must end with one event.
    m_phone.calendar.events.clear();
    FakeMessageBox boxes;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        PhoneRelay relay(m_phone);
        EXPECT_TRUE(restore(m_target / "cal.mbk", kModuleCalendar, relay)->restored());
        ASSERT_EQ(m_phone.calendar.events.size(), 1u);
        EXPECT_EQ(std::u16string(static_cast<const char16_t*>(m_phone.calendar.events[0].m_sRecurRule)),
            u"FREQ=MONTHLY;BYDAY=2TH");
        EXPECT_EQ(m_phone.calendar.events[0].m_dwRepeat, 0x70000000u);
    }
}

// The restore's counterpart to the backup's pause and exit tests. It differs in that contacts use
// two sessions, one to read the phone and one to write to it.
TEST_F(SafekeepProcess, RestorePausesAcrossAModuleChangeAndAsksBeforeExit)
{
    const fs::path file = fullBackup();
    // The new name gives the restore something to write. Without a difference there would be no
    // write session, and the wait for the second close below would never end.
    m_phone.book.contacts[0].SetName(u"Ada Lovelace");
    {
        PhoneRelay relay(m_phone);
        // Paused while the first contact is read: the next read is parked.
        relay.HoldAt(PhoneRelay::Key(cmdblk::kKindPbook, CPbCmdBlk::kReadFirst), 1);
        CRestoreWizProcessPage page(1);
        page.setSelection({file.u16string(), kModuleContacts | kModuleMessages});
        page.Start();
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
        verdigo::test::click(page.pauseButton());
        EXPECT_EQ(page.runState(), kPaused);
        EXPECT_EQ(page.pauseButton()->text(), QStringLiteral("Continue"));
        relay.Release();
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return page.hasParked(); }));
        // Paused as the contacts' write session closes: the messages' first
        // request waits, and the page stays paused. The hold is set while
        // nothing runs, as the relay's thread can serve both closes before
        // the test gets to it once the run goes on.
        relay.HoldAt(PhoneRelay::Key(cmdblk::kKindPbook, CPbCmdBlk::kCloseSession), 2);
        // Taken while the run is paused, so no request can slip in between; entry number sent is
        // then the first one made after Continue.
        std::size_t sent = relay.Requests().size();
        verdigo::test::click(page.pauseButton());
        EXPECT_EQ(page.pauseButton()->text(), QStringLiteral("Pause"));
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Requests().size() > sent; }));
        EXPECT_EQ(relay.Requests()[sent].command, CPbCmdBlk::kReadNext);

        // The second close belongs to the write session, so at this point the contact has been
        // written and only the step to the messages is left.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
        verdigo::test::click(page.pauseButton());
        relay.Release();
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return page.hasParked(); }));
        // As in the backup, the page counts the messages as current before their first request
        // goes out.
        EXPECT_EQ(page.currentModule(), std::uint32_t(kModuleMessages));
        EXPECT_EQ(page.runState(), kPaused);
        EXPECT_EQ(commandsOf(relay, cmdblk::kKindEms), std::vector<int>{});
        verdigo::test::click(page.pauseButton());
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return page.runState() == kFinished && relay.Settled(); }));
        EXPECT_TRUE(page.restored());
        EXPECT_EQ(std::u16string(m_phone.book.contacts[0].GetName()), u"Ada");
        EXPECT_FALSE(commandsOf(relay, cmdblk::kKindEms).empty());
    }

    // The exit question while the messages are read: No goes on with the
    // reply that came during the question; Yes stops before the calendar.
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDNO ? "no" : "yes");
        // Emptied in each round, as the round answered No puts two events back. The round answered
        // Yes can then prove by an empty calendar that it never got that far.
        m_phone.calendar.events.clear();
        PhoneRelay relay(m_phone);
        relay.HoldAt(PhoneRelay::Key(cmdblk::kKindEms, CEmsCmdBlk::kGetFirst), 1);
        FakeMessageBox boxes({answer});
        CRestoreWizProcessPage page(1);
        page.setSelection({file.u16string(), kModuleMessages | kModuleCalendar});
        page.Start();
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
        relay.Release();
        const bool closes = page.OnQueryCancel();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(
            boxes.shown[0].text, u"Current operation is still in progress. Are you sure you want to exit the wizard?");
        EXPECT_EQ(closes, answer == IDYES);
        if (answer == IDNO) {
            ASSERT_TRUE(verdigo::test::pumpUntil([&] { return page.runState() == kFinished && relay.Settled(); }));
            EXPECT_TRUE(page.restored());
            EXPECT_EQ(m_phone.calendar.events.size(), 2u) << "the backup's events added";
        } else {
            // The reply still outstanding is waited for before the checks below, so a calendar
            // request sent late would be caught.
            EXPECT_EQ(page.runState(), kStopping);
            EXPECT_TRUE(page.cancelled());
            ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Settled(); }));
            verdigo::test::pumpUntilIdle();
            EXPECT_FALSE(page.restored());
            EXPECT_EQ(commandsOf(relay, cmdblk::kKindCal), std::vector<int>{});
            EXPECT_TRUE(m_phone.calendar.events.empty());
        }
    }
}

// Gives each row its own phone with one thing broken and compares the complete list of messages
// shown, so a missing box fails as well as an extra one.
TEST_F(SafekeepProcess, RestoreFailuresStopWithTheirMessage)
{
    const fs::path file = fullBackup();
    struct Case
    {
        const char* what;
        // Run on a freshly filled phone just before the restore. It may remove records, make a
        // command fail or limit the free space.
        std::function<void(ScriptedPhone&)> script;
        std::vector<std::u16string> messages;
        bool restored;
    };
    const Case cases[] = {
        {"a contact write refused",
            [](ScriptedPhone& p) {
                // The phone starts with the same contacts as the backup, so without the clearing
                // there would be nothing to add and the refused command would never be used.
                p.book.contacts.clear();
                p.book.FailOn(CPbCmdBlk::kAdd, 1, 52);
            },
            {u"Failed to restore Contacts!"}, false},
        {"a message save refused",
            [](ScriptedPhone& p) {
                // Emptied for the same reason: a message is saved only when the phone lacks it.
                p.sms.messages.clear();
                p.sms.FailOn(CEmsCmdBlk::kSave, 1, 18);
            },
            {u"Failed to restore Messages!"}, false},
        {"the calendar gone", [](ScriptedPhone& p) { p.calendar.absent = true; }, {u"Failed to restore Calendar!"},
            false},
        {"the bookmarks refused",
            [](ScriptedPhone& p) {
                // The write is command 4, which is sent only when the phone lacks a bookmark.
                p.bookmarks.bookmarks.clear();
                p.bookmarks.FailOn(4, 1, 65);
            },
            {u"Failed to restore Bookmarks!"}, false},
        // A file the phone holds under that name is skipped; the run goes on.
        {"a file already there", [](ScriptedPhone&) {}, {}, true},
        {"no upload folder", [](ScriptedPhone& p) { p.storage.FailOn(PhoneStorage::kSet, 1, 65); },
            {u"Failed to restore Files!"}, false},
        {"too little room", [](ScriptedPhone& p) { p.storage.freeSpace = 100; },
            {u"The remaining memory size is insufficient.\nPlease free up some space to increase its capacity."},
            false},
        {"the free space refused", [](ScriptedPhone& p) { p.storage.FailOn(PhoneStorage::kFreeSpace, 1, 54); },
            {u"Failed to restore !"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPhone phone;
        // Filled just like the phone that was backed up, so the modules a row does not touch have
        // nothing to merge and cannot add messages of their own.
        fillPhone(phone);
        c.script(phone);
        // One answer for each expected box; a row that should run through gets none.
        FakeMessageBox boxes(std::deque<int>(c.messages.size(), IDOK));
        PhoneRelay relay(phone);
        auto page = restore(file, kAll, relay);
        std::vector<std::u16string> shown;
        for (const auto& box : boxes.shown)
            shown.push_back(box.text);
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(page->restored(), c.restored);
        EXPECT_EQ(page->isComplete(), c.restored);
    }
}

// The phone takes bookmarks only as a whole file that replaces all it
// holds: a restore keeps those saved since the backup, adds only what the
// phone lacks, writes nothing when it lacks nothing, and never writes over
// bookmarks it could not read.
TEST_F(SafekeepProcess, RestoredBookmarksJoinThoseOfThePhone)
{
    using Bookmark = verdigo::test::Bookmark;
    const fs::path file = fullBackup();
    const Bookmark example{"https://example.org/", "Example", 1, {}};
    const Bookmark news{"https://news.example/", "News", 2, {}};
    const Bookmark later{"https://later.example/", "Saved since", 5, {}};
    struct Case
    {
        const char* what;
        std::vector<Bookmark> phone;
        // The error that the phone gives when its bookmarks are read; 0 means that the read
        // succeeds.
        int readFailure;
        std::vector<Bookmark> after;
        // Command 3 reads the phone's bookmarks and 4 writes the whole file back, so a lone 3
        // means that nothing was written.
        std::vector<int> commands;
        std::vector<std::u16string> messages;
    };
    // In the first row the phone lacks only Example, which is put after News and Saved since: the
    // phone's own order is kept and the addition comes last. In the last row the read fails, so
    // the write must not follow.
    const Case cases[] = {
        {"one lost, one saved since", {news, later}, 0, {news, later, example}, {3, 4}, {}},
        {"all there", {example, news}, 0, {example, news}, {3}, {}},
        {"none there", {}, 0, {example, news}, {3, 4}, {}},
        {"the phone's unreadable", {later}, 62, {later}, {3}, {u"Failed to restore Bookmarks!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the whole scripted part, so bookmarks and failures left by the previous row go
        // before the new ones are set.
        m_phone.bookmarks = {};
        m_phone.bookmarks.bookmarks = c.phone;
        if (c.readFailure)
            m_phone.bookmarks.FailOn(3, 1, c.readFailure);
        FakeMessageBox boxes(std::deque<int>(c.messages.size(), IDOK));
        {
            // This relay ends before the second restore makes its own, whose list then shows that
            // run alone.
            PhoneRelay relay(m_phone);
            auto page = restore(file, kModuleBookmarks, relay);
            EXPECT_EQ(page->restored(), c.messages.empty());
            EXPECT_EQ(commandsOf(relay, cmdblk::kKindBookmark), c.commands);
        }
        EXPECT_EQ(m_phone.bookmarks.bookmarks, c.after);
        std::vector<std::u16string> shown;
        for (const auto& box : boxes.shown)
            shown.push_back(box.text);
        EXPECT_EQ(shown, c.messages);
        // The repeat is meant for rows that ended well; here the phone's bookmarks could not be
        // read.
        if (c.readFailure)
            continue;
        // Again: nothing is added twice.
        PhoneRelay relay(m_phone);
        auto again = restore(file, kModuleBookmarks, relay);
        EXPECT_TRUE(again->restored());
        // The second restore reads, finds both of the backup's bookmarks and stops without a
        // write.
        EXPECT_EQ(commandsOf(relay, cmdblk::kKindBookmark), std::vector<int>{3});
        EXPECT_EQ(m_phone.bookmarks.bookmarks, c.after);
    }
}

// The select page lists every name with ".mbk" in it: the restore loads the
// file that was chosen, and never one whose name has ".mbk" added.
TEST_F(SafekeepProcess, RestoreLoadsTheChosenFileByItsOwnName)
{
    const fs::path chosen = m_target / "phone.mbk.old";
    {
        PhoneRelay relay(m_phone);
        ASSERT_TRUE(backup(selection(kModuleContacts, "phone.mbk"), relay)->written());
    }
    fs::rename(m_target / "phone.mbk", chosen);
    // Another phone's backup under the chosen name with ".mbk" added.
    {
        ScriptedPhone other;
        // Zed marks the wrong file: if the name with .mbk added were loaded, the phone would end
        // up with him and not with Ada and Brian.
        other.book.Add(person(u"Zed", u"555 0199"));
        PhoneRelay relay(other);
        ASSERT_TRUE(backup(selection(kModuleContacts, "phone.mbk.old.mbk"), relay)->written());
    }
    // The order of the two rounds counts: the second removes the neighbouring file, which is not
    // made again.
    for (const bool beside : {true, false}) {
        SCOPED_TRACE(beside ? "with a file of the name plus .mbk beside it" : "alone");
        if (!beside)
            fs::remove(m_target / "phone.mbk.old.mbk");
        // A new, empty phone for each round, so the two contacts found afterwards can only come
        // from this restore.
        ScriptedPhone phone;
        phone.storage.root.addFolder(u"sdcard");
        PhoneRelay relay(phone);
        FakeMessageBox boxes;
        auto page = restore(chosen, kModuleContacts, relay);
        EXPECT_TRUE(page->restored());
        ASSERT_EQ(phone.book.contacts.size(), 2u);
        EXPECT_EQ(std::u16string(phone.book.contacts[0].GetName()), u"Ada");
        EXPECT_EQ(std::u16string(phone.book.contacts[1].GetName()), u"Brian");
        // The path kept as the last one used must also be the chosen name, with nothing added.
        EXPECT_EQ(ReadLastBackupFile(), chosen.u16string());
    }
}

// A restored contact's picture is the backup's own bytes: a picture field
// that names a PC file and carries no bytes (a damaged or crafted backup)
// reaches the phone without it, as the engine would send that file along.
TEST_F(SafekeepProcess, RestoredPicturesComeOnlyFromTheBackupsBytes)
{
    const fs::path secret = m_root.path() / "secret.key";
    const fs::path face = m_root.path() / "face.jpg";
    // Ann's picture file exists before her record is made, so its bytes go into the backup. Eve's
    // file is written only after the backup.
    std::ofstream(face, std::ios::binary) << "JFIF face";
    CPersonalInfo eve = person(u"Eve", u"555 0666");
    eve.Add(cinfo::kPicture, secret.u16string().c_str(), u"");
    CPersonalInfo ann = person(u"Ann", u"555 0111");
    ann.Add(cinfo::kPicture, face.u16string().c_str(), u"");
    // The backup is put together by hand from a spool and the format class, because a record with
    // a picture path but no bytes is what the test needs.
    CSpoolFile spool(m_spool);
    ASSERT_TRUE(spool.Create());
    Bytes record;
    // Eve's field keeps its path and no bytes: the file is not there yet.
    putContact(record, eve, [](const std::u16string&) { return std::optional<Bytes>(); });
    // Without a reader passed in, putContact takes the picture's bytes from the file that the
    // field names.
    putContact(record, ann);
    ASSERT_TRUE(spool.Append(record));
    spool.Close();
    CBackupFile made;
    made.Info().mask = kModuleContacts;
    made.SetSpool(kTagContacts, spool);
    const fs::path file = m_target / "pictures.mbk";
    ASSERT_TRUE(made.Write(file));
    // Created only now: the path in Eve's field names an existing file by the time of the restore,
    // so a restore that passed the path on would be noticed.
    std::ofstream(secret, std::ios::binary) << "private key";

    ScriptedPhone phone;
    phone.storage.root.addFolder(u"sdcard");
    PhoneRelay relay(phone);
    FakeMessageBox boxes;
    auto page = restore(file, kModuleContacts, relay);
    EXPECT_TRUE(page->restored());
    ASSERT_EQ(phone.book.contacts.size(), 2u);
    const CPersonalInfo& restoredEve = phone.book.contacts[0];
    EXPECT_EQ(std::u16string(restoredEve.GetName()), u"Eve");
    // Minus one means that no such entry was found. The count below adds that her phone number is
    // still there, so the picture was dropped and not the whole contact.
    EXPECT_EQ(restoredEve.FindContactIndex(cinfo::kPicture), -1);
    EXPECT_EQ(restoredEve.GetContactInfoCount(), 1);
    const CPersonalInfo& restoredAnn = phone.book.contacts[1];
    const int picture = restoredAnn.FindContactIndex(cinfo::kPicture);
    ASSERT_GE(picture, 0);
    // Ann's picture reaches the phone as a path to a file; its content is compared, as the path
    // itself may differ from the one she was backed up with.
    EXPECT_EQ(fileBytes(fs::path(std::u16string(restoredAnn.GetContactInfo(picture).GetInfoString()))), "JFIF face");
}

// The engine hands a read contact back before it writes the contact's
// picture file, which is there by the next request: the backup still holds
// every picture's bytes, and a restore gives them back.
TEST_F(SafekeepProcess, PicturesWrittenAfterTheReplyAreBackedUp)
{
    const fs::path engineFolder = m_root.path() / "engine";
    fs::create_directories(engineFolder);
    ScriptedPhone phone;
    phone.storage.root.addFolder(u"sdcard");
    // Different bytes for each face, so pictures given to the wrong contact are noticed too.
    const std::vector<std::pair<std::u16string, std::string>> faces
        = {{u"Ada", "JFIF Ada's face"}, {u"Brian", "JFIF Brian's face"}};
    for (const auto& [name, bytes] : faces) {
        CPersonalInfo c = person(name.c_str(), u"555 0101");
        // Ada's picture becomes PBK-Ada.jpg in the engine's folder. The name is narrowed character
        // by character, which holds for plain ASCII names like these two.
        const std::u16string path
            = (engineFolder / ("PBK-" + std::string(name.begin(), name.end()) + ".jpg")).u16string();
        c.Add(cinfo::kPicture, path.c_str(), u"");
        phone.book.Add(c);
        // The contact already carries the path while no file is there. The scripted phone writes
        // these bytes after its reply, so a backup that read the picture at once would find
        // nothing.
        phone.book.picturesAfterTheReply[path] = bytes;
    }
    {
        PhoneRelay relay(phone);
        FakeMessageBox boxes;
        auto page = backup(selection(kModuleContacts, "faces.mbk"), relay);
        ASSERT_TRUE(page->written());
    }

    // A second phone without contacts, so both have to be written in full.
    ScriptedPhone empty;
    empty.storage.root.addFolder(u"sdcard");
    PhoneRelay relay(empty);
    FakeMessageBox boxes;
    auto page = restore(m_target / "faces.mbk", kModuleContacts, relay);
    EXPECT_TRUE(page->restored());
    ASSERT_EQ(empty.book.contacts.size(), faces.size());
    // Contacts are expected in the order of the backup, which lets the index pair each one with
    // its face.
    for (std::size_t k = 0; k < faces.size(); ++k) {
        const CPersonalInfo& restored = empty.book.contacts[k];
        EXPECT_EQ(std::u16string(restored.GetName()), faces[k].first);
        const int picture = restored.FindContactIndex(cinfo::kPicture);
        ASSERT_GE(picture, 0) << "no picture for contact " << k;
        EXPECT_EQ(
            fileBytes(fs::path(std::u16string(restored.GetContactInfo(picture).GetInfoString()))), faces[k].second);
    }
}

// The room a restore asks of the phone is what the chosen modules write:
// room for the contacts alone is enough for them, not for everything.
TEST_F(SafekeepProcess, TheRoomCheckCountsOnlyTheChosenModules)
{
    const fs::path file = fullBackup();
    struct Case
    {
        const char* what;
        std::uint32_t modules;
        bool restored;
    };
    const Case cases[] = {
        {"contacts", kModuleContacts, true},
        {"everything", kAll, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPhone phone;
        fillPhone(phone);
        phone.book.contacts.clear();
        // Chosen to lie between the two needs. The phone already holds everything but the
        // contacts, and the full restore is refused all the same, so the room counted for a module
        // is not reduced by what the phone has.
        phone.storage.freeSpace = 5000;
        FakeMessageBox boxes(std::deque<int>(c.restored ? 0 : 1, IDOK));
        PhoneRelay relay(phone);
        auto page = restore(file, c.modules, relay);
        EXPECT_EQ(page->restored(), c.restored);
        std::vector<std::u16string> shown;
        for (const auto& box : boxes.shown)
            shown.push_back(box.text);
        if (c.restored)
            EXPECT_EQ(shown, std::vector<std::u16string>{});
        else
            EXPECT_EQ(shown,
                std::vector<std::u16string>{u"The remaining memory size is insufficient.\nPlease free up "
                                            u"some space to increase its capacity."});
        // A refusal leaves the phone without contacts: the room is checked before the first module
        // writes.
        EXPECT_EQ(phone.book.contacts.size(), c.restored ? 2u : 0u);
    }
}

// Three backups in turn: one cut short, which is refused; one that is read-only, which is
// restored; and one with a path leading out of the storage, of which only the harmless record is
// written.
TEST_F(SafekeepProcess, RestoreRefusesDamagedAndEscapingBackups)
{
    const fs::path file = fullBackup();
    // Cut inside the information record: nothing usable.
    const std::string bytes = fileBytes(file);
    std::ofstream(m_target / "cut.mbk", std::ios::binary) << bytes.substr(0, 20);
    {
        ScriptedPhone phone;
        PhoneRelay relay(phone);
        FakeMessageBox boxes({IDOK});
        auto page = restore(m_target / "cut.mbk", kAll, relay);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Unable to load up the backup file.");
        EXPECT_TRUE(page->loadRefused());
        // The file is judged before the phone is asked for anything, so a refused one causes no
        // request at all.
        EXPECT_EQ(relay.Requests().size(), 0u);
    }
    // A read-only backup is restored as it is.
    fs::permissions(file, fs::perms::owner_read);
    {
        // Only the owner's right to read is left on the file, so a restore that opened it for
        // writing as well would be turned away.
        ScriptedPhone phone;
        phone.storage.root.addFolder(u"sdcard");
        PhoneRelay relay(phone);
        auto page = restore(file, kModuleContacts, relay);
        EXPECT_TRUE(page->restored());
        EXPECT_EQ(phone.book.contacts.size(), 2u);
    }
    // A file record that climbs out of the storage root is not written.
    {
        CSpoolFile none(m_spool);
        CBackupFile hostile;
        hostile.Info().mask = kModuleFiles;
        FileEntry out;
        out.objType = 2;
        // Resolved, this path would be "/etc", beside the storage root; the checks below look for
        // it there.
        out.path = u"/sdcard/../etc";
        out.name = u"etc";
        hostile.AddFileEntry(out);
        FileEntry fine = out;
        // An ordinary record in the same backup shows that the run drops the one entry and goes on
        // with the rest.
        fine.path = u"/sdcard/Notes";
        fine.name = u"Notes";
        hostile.AddFileEntry(fine);
        ASSERT_TRUE(hostile.Write(m_target / "hostile.mbk"));
        ScriptedPhone phone;
        phone.storage.root.addFolder(u"sdcard");
        PhoneRelay relay(phone);
        auto page = restore(m_target / "hostile.mbk", kModuleFiles, relay);
        EXPECT_TRUE(page->restored());
        EXPECT_NE(phone.storage.Find(u"/sdcard/Notes"), nullptr);
        EXPECT_EQ(phone.storage.Find(u"/etc"), nullptr);
        // The root must still hold sdcard alone, so nothing was placed there under another name
        // either.
        EXPECT_EQ(phone.storage.root.children.size(), 1u);
    }
}

// Cuts a good backup at two places. If a chosen section is whole, the user is asked and decides;
// if none of the chosen ones is, there is nothing to ask and the load fails.
TEST_F(SafekeepProcess, ADamagedBackupIsRestoredOnlyWhenTheUserAgrees)
{
    const std::string bytes = fileBytes(fullBackup());
    // Parses just the first length bytes, as if the file ended there. Its mask of whole sections
    // tells which of them survive a cut at that point.
    const auto parsedPrefix = [&](std::size_t length) {
        ParsedBackup parsed;
        parseBackup(ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.data()), length), parsed);
        return parsed;
    };
    // Cut inside the last section: the contacts before it are whole.
    std::ofstream(m_target / "short.mbk", std::ios::binary) << bytes.substr(0, bytes.size() - 4);
    // Cut right after the contacts: the messages are all past the damage.
    std::size_t afterContacts = 0;
    // Tries ever longer prefixes and stops at the shortest one in which the contacts are whole, so
    // the cut falls exactly at the end of their section without the test knowing the layout.
    for (std::size_t length = 1; length < bytes.size() && !afterContacts; ++length)
        if (parsedPrefix(length).whole & kModuleContacts)
            afterContacts = length;
    ASSERT_NE(afterContacts, 0u);
    // Makes sure that the cut really lies before the messages; otherwise the last row would have
    // something to restore.
    ASSERT_TRUE(parsedPrefix(afterContacts).messages.empty());
    std::ofstream(m_target / "contacts-only.mbk", std::ios::binary) << bytes.substr(0, afterContacts);

    struct Case
    {
        const char* what;
        const char* file;
        std::uint32_t modules;
        int answer;
        const char16_t* shown;
        bool restored;
        std::size_t contacts;
    };
    // The same file gives both answers in the first two rows. The third chooses only messages from
    // a file that ends after the contacts, so it gets the failure text in place of the question.
    const Case cases[] = {
        {"declined", "short.mbk", kModuleContacts, IDNO, kDamagedQuestionText, false, 0},
        {"agreed", "short.mbk", kModuleContacts, IDYES, kDamagedQuestionText, true, 2},
        {"nothing chosen before the damage", "contacts-only.mbk", kModuleMessages, IDOK, kLoadFailedText, false, 0},
    };
    for (const Case& c : cases) {
        ScriptedPhone phone;
        phone.storage.root.addFolder(u"sdcard");
        PhoneRelay relay(phone);
        FakeMessageBox boxes({c.answer});
        auto page = restore(m_target / c.file, c.modules, relay);
        ASSERT_EQ(boxes.shown.size(), 1u) << c.what;
        EXPECT_EQ(boxes.shown[0].text, c.shown) << c.what;
        EXPECT_EQ(page->restored(), c.restored) << c.what;
        EXPECT_EQ(page->loadRefused(), !c.restored) << c.what;
        // Requests are made exactly when the restore goes ahead, so the question comes before any
        // contact with the phone.
        EXPECT_EQ(relay.Requests().empty(), !c.restored) << c.what;
        EXPECT_EQ(phone.book.contacts.size(), c.contacts) << c.what;
        EXPECT_TRUE(phone.sms.messages.empty()) << c.what;
    }
}

TEST_F(SafekeepProcess, Grabs)
{
    PhoneRelay relay(m_phone);
    // Holds the run at a fixed point among the folder listings, so the picture shows a page at
    // work and not one already finished.
    relay.HoldAt(PhoneRelay::Key(cmdblk::kKindFmgr, PhoneStorage::kGet), 3);
    CBackupWizProcessPage page(1);
    page.setSelection(selection(kAll));
    page.setSpoolFolder(m_spool);
    page.resize(560, 360);
    page.show();
    page.Start();
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
    verdigo::test::grab(&page, "backup-process-running");
    relay.Release();
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return page.runState() == kFinished && relay.Settled(); }));
    verdigo::test::grab(&page, "backup-process-done");

    const fs::path file = m_target / "phone.mbk";
    // The restore gets a relay of its own; the phone still holds all that was backed up, so the
    // merge has little to do before the picture.
    PhoneRelay again(m_phone);
    auto restorePage = restore(file, kAll, again);
    verdigo::test::grab(restorePage.get(), "restore-process-done");
}

// The Pause button is the skin's face with its words written on it: on both
// pages, "Continue" fits the face at the page's font, and a paused run reads
// "Continue" on it.
TEST_F(SafekeepProcess, ThePauseButtonWritesItsWordsOnTheSkinsFace)
{
    CBackupWizProcessPage backupPage(1);
    CRestoreWizProcessPage restorePage(1);
    // The casts give both pages their common base type, which the braced list needs to be looped
    // over.
    for (CProcessPage* page : {static_cast<CProcessPage*>(&backupPage), static_cast<CProcessPage*>(&restorePage)}) {
        page->resize(560, 360);
        page->show();
        auto* button = verdigo::test::control<QPushButton>(page, CProcessPage::kPauseButton);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button, page->pauseButton());
        const CxSkinButton& skin = page->pauseSkinButton();
        EXPECT_TRUE(skin.GetDrawText());
        EXPECT_EQ(skin.GetBmpWidth(), 78);
        EXPECT_EQ(skin.GetBtnHeight(), 23);
        EXPECT_EQ(button->size(), QSize(78, 23));
        EXPECT_EQ(button->text(), QStringLiteral("Pause"));
        // Continue is the longer of the two words. The face is 78 wide, and eight pixels are kept
        // back for its edges, leaving 70 for the text.
        EXPECT_LE(button->fontMetrics().horizontalAdvance(QStringLiteral("Continue")), 78 - 8);
        // The face's corners are keyed: the page shows there, never magenta.
        const QImage shot = button->grab().toImage();
        // The mask removes the alpha byte, so only the colour is compared with the magenta key.
        EXPECT_NE(shot.pixel(0, 0) & 0xFFFFFF, 0xFF00FFu);
        EXPECT_NE(shot.pixel(39, 2), shot.pixel(0, 0)) << "no face drawn";
        // Something darker than the face sits in the middle: the word.
        int darkest = 255;
        // Row 11 is the middle of the 23 rows, and columns 20 to 57 are the middle of the 78. The
        // darkest point there is taken, as the letters' exact position depends on the font.
        for (int x = 20; x < 58; ++x)
            darkest = std::min(darkest, QColor(shot.pixel(x, 11)).lightness());
        EXPECT_LT(darkest, 110);
    }

    // The second part uses the backup page alone: it pauses a real run to see the word change to
    // Continue and back, and the button disabled at the end.
    PhoneRelay relay(m_phone);
    relay.HoldAt(PhoneRelay::Key(cmdblk::kKindPbook, CPbCmdBlk::kReadNext), 1);
    backupPage.setSelection(selection(kModuleContacts));
    backupPage.setSpoolFolder(m_spool);
    backupPage.Start();
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
    verdigo::test::click(backupPage.pauseButton());
    EXPECT_EQ(backupPage.runState(), kPaused);
    EXPECT_EQ(backupPage.pauseButton()->text(), QStringLiteral("Continue"));
    verdigo::test::grab(&backupPage, "backup-process-paused");
    verdigo::test::grab(backupPage.pauseButton(), "pause-button-continue");
    relay.Release();
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return backupPage.hasParked(); }));
    verdigo::test::click(backupPage.pauseButton());
    EXPECT_EQ(backupPage.pauseButton()->text(), QStringLiteral("Pause"));
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return backupPage.runState() == kFinished && relay.Settled(); }));
    EXPECT_FALSE(backupPage.pauseButton()->isEnabled());
    verdigo::test::grab(backupPage.pauseButton(), "pause-button-disabled");
}

// The dialog has to close by itself with IDOK both when the folder is listed and when the phone is
// gone; the caller learns the difference from the reply, not from the code.
TEST_F(SafekeepProcess, FolderDialogClosesOnTheListingWhateverItSays)
{
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "the phone gone" : "listed");
        ScriptedPhone phone;
        fillPhone(phone);
        phone.absent = gone;
        PhoneRelay relay(phone);
        // Keeps the listing back so that the dialog stays open long enough to be looked at.
        relay.HoldAt(PhoneRelay::Key(cmdblk::kKindFmgr, PhoneStorage::kGet), 1);
        CFolderDownloadDlg dialog;
        dialog.m_folder = folder(u"/sdcard").folder;
        bool looked = false;
        // The callback runs while the dialog is open. An ASSERT in it leaves only the callback,
        // and looked then stays false, which the check after the dialog reports.
        const INT_PTR code = verdigo::test::runModal(dialog, [&](CDialog& shown) {
            ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
            EXPECT_EQ(dialog.Showing(), CFolderDownloadDlg::kDownloadClip);
            EXPECT_EQ(shown.GetDlgItemText(12242), u"Downloading folder data...");
            // Nobody can close it: Esc does nothing.
            verdigo::test::pressKey(shown.widget(), Qt::Key_Escape);
            verdigo::test::pumpUntilIdle();
            EXPECT_TRUE(shown.widget()->isVisible());
            if (!gone)
                verdigo::test::grab(shown.widget(), "folder-dialog");
            looked = true;
            // The listing's reply is what closes the dialog, so runModal returns after this.
            relay.Release();
        });
        EXPECT_TRUE(looked);
        EXPECT_EQ(code, IDOK);
        // The reply is taken out of the dialog once it has closed; on failure there is still one,
        // with result 0 and the error in it.
        auto reply = dialog.TakeReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->m_nResult, gone ? 0 : 1);
        if (gone)
            EXPECT_EQ(reply->m_nLastError, cmdblk::kErrNotConnected);
        else
            EXPECT_EQ(reply->m_src.folders.size(), 2u);
        // Ending the folder session is a separate step after the dialog, and it is the second of
        // the two requests expected below.
        EXPECT_TRUE(CFolderDownloadDlg::EndFolderSession());
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Settled(); }));
        const auto requests = relay.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].command, PhoneStorage::kEnd);
        // The end is sent without an answer coming back, so waiting for one would be in vain.
        EXPECT_FALSE(requests[1].answered);
    }
}

TEST_F(SafekeepProcess, RestoreBelowARootThatListsTheStoragesFolders)
{
    // A phone whose root lists its storage's folders (no "/sdcard" above them).
    ScriptedPhone flat;
    flat.storage.root.addFolder(u"Download").addFile(u"welcome.txt", "Welcome!");
    flat.storage.root.addFolder(u"DCIM");
    // Filled in by hand, as selection() always names "/sdcard" as the storage root and this phone
    // has none.
    BackupSelection s;
    s.path = (m_target / "flat.mbk").u16string();
    s.modules = kModuleFiles;
    s.checkedFolders = {folder(u"/Download")};
    {
        PhoneRelay relay(flat);
        auto page = backup(s, relay);
        ASSERT_TRUE(page->written());
    }
    // The folder stays and only its file goes, so the restore has to find the existing folder and
    // put the file into it.
    flat.storage.Find(u"/Download")->children.clear();
    PhoneRelay relay(flat);
    auto page = restore(m_target / "flat.mbk", kModuleFiles, relay);
    EXPECT_TRUE(page->restored());
    // With no sdcard on the phone, the restore works from "/" and the path "/Download/welcome.txt"
    // is used as it is.
    EXPECT_EQ(page->storageRoot(), u"/");
    ASSERT_NE(flat.storage.Find(u"/Download/welcome.txt"), nullptr);
    EXPECT_EQ(flat.storage.Find(u"/Download/welcome.txt")->data, "Welcome!");
}

TEST_F(SafekeepProcess, RestoredFilesLandAtTheirPathWhateverNameTheRecordCarries)
{
    // The phone places an upload under its element's name: a record's name
    // that is not its path's last part (the display name the engine gives a
    // known top folder, or a crafted one) must not decide where it lands.
    struct Case
    {
        const char* what;
        bool flat; // the phone's root lists its storage's folders
        std::u16string folderPath, folderName, filePath, fileName;
    };
    // In each row the path is right and at least one name is not. The expected places are taken
    // from the paths alone.
    const Case cases[] = {
        {"a known top folder's display name", true, u"/Music", u"@$@Music,80,@$@", u"/Music/song.mp3", u"song.mp3"},
        {"a name that climbs", false, u"/sdcard/Notes", u"Notes", u"/sdcard/Notes/a.txt", u"../../a.txt"},
        {"a name with a slash", false, u"/sdcard/Notes", u"x/Notes", u"/sdcard/Notes/a.txt", u"Notes/b.txt"},
        {"an empty name", false, u"/sdcard/Notes", u"", u"/sdcard/Notes/a.txt", u""},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path content = m_spool / "content";
        std::ofstream(content, std::ios::binary) << "the bytes";
        CBackupFile made;
        made.Info().mask = kModuleFiles;
        FileEntry folderEntry;
        folderEntry.objType = 2;
        folderEntry.path = c.folderPath;
        folderEntry.name = c.folderName;
        made.AddFileEntry(folderEntry);
        FileEntry fileEntry;
        fileEntry.objType = 1;
        fileEntry.path = c.filePath;
        fileEntry.name = c.fileName;
        // The second argument names the file on the PC from which the entry's bytes are read.
        made.AddFileEntry(fileEntry, content);
        // A new name for each row, named1.mbk to named4.mbk, so no row can load the backup of
        // another.
        const fs::path file = m_target / ("named" + std::to_string(++n) + ".mbk");
        ASSERT_TRUE(made.Write(file)) << c.what;

        ScriptedPhone phone;
        // The flat phone starts with Download in its root and the others with sdcard. This decides
        // in which folder the new one is counted at the end.
        StorageNode& top = c.flat ? phone.storage.root.addFolder(u"Download") : phone.storage.root.addFolder(u"sdcard");
        PhoneRelay relay(phone);
        FakeMessageBox boxes;
        auto page = restore(file, kModuleFiles, relay);
        EXPECT_TRUE(page->restored()) << c.what;
        EXPECT_TRUE(boxes.shown.empty()) << c.what;
        const StorageNode* placed = phone.storage.Find(c.filePath);
        ASSERT_NE(placed, nullptr) << c.what;
        EXPECT_EQ(placed->data, "the bytes") << c.what;
        // Nothing beside what the records' paths name.
        const StorageNode* parent = phone.storage.Find(c.folderPath);
        ASSERT_NE(parent, nullptr) << c.what;
        EXPECT_EQ(parent->children.size(), 1u) << c.what;
        // On the flat phone, Music joins Download in the root, which makes 2. On the others, Notes
        // is the only folder in sdcard, which makes 1; more would mean that a name had been
        // followed.
        EXPECT_EQ((c.flat ? phone.storage.root : top).children.size(), c.flat ? 2u : 1u) << c.what;
    }
}

TEST_F(SafekeepProcess, TheWizardListsAnOpenedFolderWhileTheFolderDialogWaits)
{
    PhoneRelay relay(m_phone);
    CSafekeep wizard(RunKind::Backup);
    wizard.restart();
    wizard.show();
    auto* page = dynamic_cast<CBackupWizSelModulePage*>(wizard.currentPage());
    ASSERT_NE(page, nullptr);
    verdigo::test::pumpUntilIdle();
    verdigo::test::click(verdigo::test::control(page, int(CBackupWizSelModulePage::kIdFiles)));
    // A global that the page reads to learn the state of the connection; it is set back to 0 at
    // the end, or later tests would start out connected.
    g_nEngineStatus = 3;
    // Delivers the connection timer's message by hand, so the page looks at the new state without
    // waiting for the timer.
    page->SendMessage(WM_TIMER, CBackupWizSelModulePage::kTimerConnection, 0);
    // A folder below the storage, not listed yet.
    auto dcim = [&]() -> HTREEITEM {
        // Walks two levels of the tree anew on each call, so that it can serve as a wait condition
        // and no item is kept while listings change the tree.
        for (HTREEITEM c = page->tree().GetChildItem(page->rootItem()); c; c = page->tree().GetNextSiblingItem(c))
            if (page->tree().GetItemText(c) == u"sdcard")
                for (HTREEITEM d = page->tree().GetChildItem(c); d; d = page->tree().GetNextSiblingItem(d))
                    if (page->tree().GetItemText(d) == u"DCIM")
                        return d;
        return nullptr;
    };
    // The root's listing has ended.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return dcim() != nullptr && relay.Settled(); }));
    verdigo::test::pumpUntilIdle();
    // The listing waits until the dialog has been seen.
    relay.HoldAt(PhoneRelay::Key(cmdblk::kKindFmgr, PhoneStorage::kGet), 1);
    bool waited = false;
    // Set up before the folder is selected, because the selection brings up the dialog and the
    // test gets no other chance to look at it.
    auto watch = verdigo::test::whenModalShows([&](QWidget* shown) {
        auto* dialog = dynamic_cast<CFolderDownloadDlg*>(CWnd::fromWidget(shown));
        EXPECT_NE(dialog, nullptr) << "not the folder dialog";
        if (dialog)
            EXPECT_EQ(dialog->Showing(), CFolderDownloadDlg::kDownloadClip);
        waited = true;
        relay.Release();
    });
    // Selecting the unlisted folder starts its listing, which the relay holds until the watcher
    // has seen the dialog.
    page->tree().SelectItem(dcim());
    // Closed by itself with the listing, which fills the folder.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return waited && page->tree().GetChildItem(dcim()) != nullptr; }));
    g_nEngineStatus = 0;
    wizard.reject();
}
