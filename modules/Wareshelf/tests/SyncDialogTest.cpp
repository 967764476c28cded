// The sync dialog against the shared scripted phone: a run that fetches,
// installs and uninstalls and checks each; an install that shows up under
// another package name; failures of the phone and the phone gone; a package
// whose bytes were lost on the way; Cancel during a check; a marked package
// without a row; the view's Sync command.
#include "compat/commonry/AppDB.h"
#include "compat/commonry/CommonryState.h"
#include "compat/win/Messages.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Wareshelf/CWareshelfDoc.h"
#include "modules/Wareshelf/store/PackageFolders.h"
#include "modules/Wareshelf/sync/CAppSyncDlg.h"
#include "modules/Wareshelf/tests/support/ApkMaker.h"
#include "modules/Wareshelf/view/CAppMgrViewBase.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/phone/PhoneRelay.h"

#include <QApplication>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

using namespace wareshelf;
using namespace wareshelf::test;
using verdigo::test::FakeMessageBox;
using verdigo::test::PhoneApps;
using verdigo::test::PhoneRelay;
using verdigo::test::ScriptedPhone;
namespace fs = std::filesystem;

namespace {

// Nine digits, so SetUp copies ten units to take the terminator along. The sync tables that
// setStates writes and phoneTable reads are keyed by the same id.
constexpr const char16_t* kPhoneId = u"356000222";

// The relay with a hand in the replies: each answer of the scripted phone
// goes through change before it is posted, as damage on the way would.
class ChangingRelay final : public verdigo::test::QueueRelay
{
public:
    // The phone is held by reference and must outlive the relay; the tests declare it first.
    // change is owned by the relay, but whatever it captures by reference must live as long.
    ChangingRelay(ScriptedPhone& phone, std::function<void(relay::CAppMgrCmdBlk&)> change)
        : m_phone(phone)
        , m_change(std::move(change))
    {
        // Start comes last, when m_phone and m_change are set, because Serve uses both.
        Start();
    }
    // Stopping has to happen here and not in the base's destructor: by then m_phone, m_change and
    // this class's Serve would be gone.
    ~ChangingRelay() override { Stop(); }

private:
    // Takes over the raw record: the scripted phone fills it, change alters it in place, and the
    // reply message carries it to the waiting window. The receiver thus sees the altered reply and
    // not the phone's own.
    void Serve(void* raw) override
    {
        auto* record = static_cast<relay::CAppMgrCmdBlk*>(raw);
        {
            // The lock covers the phone and the change together and is released before the reply
            // is posted.
            std::lock_guard lock(m_mutex);
            m_phone.Serve(raw);
            m_change(*record);
        }
        // From here the message owns the record; it must not be touched after this line.
        compat::postOwned(record->m_hReplyWnd, record->m_nReplyMsg, 0, std::unique_ptr<relay::CAppMgrCmdBlk>(record));
    }
    // A record that is dropped gets no reply, so it is deleted here. The cast is needed because a
    // void pointer would not run the record's destructor.
    void Discard(void* raw) override { delete static_cast<relay::CAppMgrCmdBlk*>(raw); }

    ScriptedPhone& m_phone;
    std::function<void(relay::CAppMgrCmdBlk&)> m_change;
};

// A file that can't be opened also gives an empty string, so a caller that compares contents must
// first check that there were any.
std::string libraryFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A test first fills the library with addRecord and the phone's table with setStates, then starts
// a phone and its relay, calls open(), marks rows, builds the sync list from the view and runs
// CAppSyncDlg over it. The results are read back from the store, the view and the scripted phone,
// not from the dialog alone.
class WareshelfSync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr);
        // VERDIGO_ROOT must be set in the environment before the tests start, since a path can't
        // be made from a null pointer.
        m_root = fs::path(std::getenv("VERDIGO_ROOT"));
        // TearDown leaves the module folder in place, so records and files of the test before are
        // cleared here.
        fs::remove_all(CWareshelfDoc::ModuleFolder());
        ASSERT_TRUE(GetAppDB()->Init((m_root / "appdb-sync").u16string().c_str()));
        // A copy of the global capability with only the device id replaced becomes the current
        // phone's; g_cap itself stays as it was.
        ME_CAPABILITY cap = g_cap;
        // The count is the nine digits of kPhoneId plus its terminator. An id of another length
        // needs another count.
        std::char_traits<char16_t>::copy(cap.szDeviceId, kPhoneId, 10);
        commonry::state().cap.store(cap);
    }
    void TearDown() override
    {
        // The view goes before the document it was added to, and both go before the database is
        // closed and its folder removed.
        view.reset();
        doc.reset();
        GetAppDB()->Cleanup();
        fs::remove_all(m_root / "appdb-sync");
    }

    // A library record whose APK file is fileName in the package's folder.
    void addRecord(const std::u16string& package, const std::u16string& version, const std::u16string& fileName)
    {
        // A store of its own, so that records can be written before open() has made a document.
        CAppRecordStore store;
        ASSERT_TRUE(store.Open(CWareshelfDoc::ModuleFolder()));
        const fs::path folder = CWareshelfDoc::ModuleFolder() / "apk" / fs::path(package);
        fs::create_directories(folder);
        // The APK gets the same package and version as the record, so file and record agree even
        // where fileName names something else.
        WriteSimpleApk(folder / fs::path(fileName), package, version);
        CAppRecord record;
        record.m_strPackage = package;
        record.m_strLabel = package;
        record.m_strVersionName = version;
        record.m_strApkPath = (folder / fs::path(fileName)).u16string();
        ASSERT_TRUE(store.AddRecord(record));
    }

    // Writes the table an earlier run would have left for this phone. For example
    // {com.sample.remove, 1.0, 1} says that version 1.0 was installed when the phone was last
    // synchronised.
    void setStates(std::initializer_list<std::tuple<const char16_t*, const char16_t*, int>> states)
    {
        CAppRecordStore store;
        CSyncTable table;
        for (const auto& [package, version, state] : states) {
            auto entry = std::make_unique<CSyncTableEntry>();
            entry->m_strPackage = package;
            entry->m_strVersionName = version;
            entry->m_nState = state;
            table.Add(std::move(entry));
        }
        ASSERT_TRUE(store.WriteSyncTable(kPhoneId, table));
    }

    // The label differs from the package on purpose: a fetched file is named after the label, so
    // com.phone.only arrives as "Phone com.phone.only.apk".
    static PhoneApps::App phoneApp(const std::u16string& package, const std::u16string& version)
    {
        PhoneApps::App app;
        app.packageName = package;
        app.label = u"Phone " + package;
        app.versionName = version;
        app.icon = {0x89, 'P', 'N', 'G'};
        // Five bytes; the fetch test checks this size on disk, and the damage test cuts the data
        // to the first two.
        app.package = {'P', 'K', 0x03, 0x04, 'x'};
        return app;
    }

    void open()
    {
        doc = std::make_unique<CWareshelfDoc>();
        ASSERT_TRUE(doc->OnNewDocument());
        view = std::make_unique<CAppMgrViewBase>();
        // The document gets a plain pointer; the fixture keeps ownership of the view.
        doc->AddView(view.get());
        view->resize(900, 600);
        view->show();
        view->OnInitialUpdate();
        // All applications are listed, so mark() finds a row whether or not the package is
        // installed.
        view->SwitchMode(kModeAll);
        QApplication::processEvents();
    }

    // Marks a row the way a user does, by selecting it and marking the selection. A failed
    // assertion leaves only this helper and not the calling test.
    void mark(const std::u16string& package, int value)
    {
        const int row = view->FindAppItem(package);
        ASSERT_GE(row, 0);
        view->list().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        // The flag knows two directions, so any value other than kStateToInstall asks for an
        // uninstall; the check below catches a value that is neither.
        view->MarkSelection(value == kStateToInstall);
        // Without this the row would stay selected and the next mark() would change it as well.
        view->list().SetItemState(row, 0, LVIS_SELECTED);
        ASSERT_EQ(view->itemAt(row)->mark, value);
    }

    // Runs the dialog over the view's list; waitMs between checks. A
    // finished run is grabbed (when name is given) and closed with OK.
    int run(CAppSyncDlg& dialog, const std::string& grabName = {})
    {
        // The driver waits 30 seconds, less than the 40 of the modal loop, so its own wait runs
        // out first. It presses OK only on a finished run; one that closed itself keeps its own
        // result code.
        return verdigo::test::runModal(
            dialog,
            [&](CDialog& d) {
                // A run that ends early closes itself: the caller checks the code.
                if (!verdigo::test::pumpUntil(
                        [&] { return dialog.finished() || dialog.closed(); }, std::chrono::seconds(30))
                    || !dialog.finished())
                    return;
                if (!grabName.empty())
                    verdigo::test::grab(d.widget(), grabName);
                verdigo::test::click(verdigo::test::control(d.widget(), IDOK));
            },
            std::chrono::seconds(40));
    }

    // Reads the table from the store, so a test sees what the run saved and not what the dialog
    // holds in memory. Needs open() first.
    CSyncTable phoneTable()
    {
        CSyncTable table;
        doc->Store().ReadSyncTable(kPhoneId, table);
        return table;
    }

    static int stateOf(const CSyncTable& table, const std::u16string& package)
    {
        const CSyncTableEntry* entry = table.Find(package);
        // -9 stands for no entry. It has to differ from 0 and -1, which are states an entry can
        // hold.
        return entry ? entry->m_nState : -9;
    }

    static bool onPhone(PhoneRelay& relay, const std::u16string& package)
    {
        // The phone is reached through the relay because the relay works on the same object while
        // it serves requests.
        return relay.WithPhone([&](ScriptedPhone& phone) {
            return std::any_of(phone.apps.apps.begin(), phone.apps.apps.end(),
                [&](const PhoneApps::App& a) { return a.packageName == package; });
        });
    }

    fs::path m_root;
    // Declared before view, so that the view is destroyed first here too, as in TearDown.
    std::unique_ptr<CWareshelfDoc> doc;
    std::unique_ptr<CAppMgrViewBase> view;
};

// Four packages take four paths: com.sample.add is only in the library and is installed,
// com.sample.remove is on both sides and marked for removal, com.sample.same has version 2.0 on
// both and needs no transfer, and com.phone.only is fetched.
TEST_F(WareshelfSync, FetchesInstallsAndUninstallsCheckingEach)
{
    addRecord(u"com.sample.add", u"1.0", u"com.sample.add.apk");
    addRecord(u"com.sample.remove", u"1.0", u"com.sample.remove.apk");
    addRecord(u"com.sample.same", u"2.0", u"com.sample.same.apk");
    // com.sample.same is left out of the table, so its state 1 at the end must come from this run.
    setStates({{u"com.sample.remove", u"1.0", 1}});
    ScriptedPhone phone;
    phone.apps.Add(phoneApp(u"com.phone.only", u"3.1"));
    phone.apps.Add(phoneApp(u"com.sample.remove", u"1.0"));
    phone.apps.Add(phoneApp(u"com.sample.same", u"2.0"));
    PhoneRelay relay(phone);
    open();
    mark(u"com.sample.add", kStateToInstall);
    mark(u"com.sample.remove", kStateToUninstall);

    // No answers are queued, as a run that succeeds is to show no message.
    FakeMessageBox boxes;
    CSyncTable list;
    view->BuildSyncList(list);
    CAppSyncDlg dialog(doc->Store(), list, *view);
    dialog.m_nCheckWaitMs = 5;
    // Held at the download: the text and the counter of the second phase.
    relay.HoldAt(PhoneRelay::Key(relay::kKindAppMgr, PhoneApps::kReadPackage), 1);
    // Uses its own driver instead of run(), because the dialog has to be examined while the relay
    // holds the download.
    const int result = verdigo::test::runModal(dialog, [&](CDialog& d) {
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
        // Lets the pending messages reach the controls before their texts are read.
        verdigo::test::pumpUntilIdle();
        EXPECT_EQ(d.GetDlgItemText(7213), u"Downloading application(s) to PC...");
        // The phone's phase: a download (3 units) and an uninstall (2), counted
        // in units of the last one; the install comes with the library's.
        EXPECT_EQ(d.GetDlgItemText(7214), u"0/2");
        EXPECT_FALSE(verdigo::test::control(d.widget(), IDOK)->isVisible());
        verdigo::test::grab(d.widget(), "wareshelf-sync-running");
        // The texts must be read before this; the wait below could not end while the download is
        // held.
        relay.Release();
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return dialog.finished() || dialog.closed(); }));
        verdigo::test::grab(d.widget(), "wareshelf-sync-finished");
        verdigo::test::click(verdigo::test::control(d.widget(), IDOK));
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(dialog.installsDone(), 1);
    EXPECT_EQ(dialog.uninstallsDone(), 1);
    EXPECT_NE(
        dialog.GetDlgItemText(7213).find(u"1 application(s) installed, and 1 uninstalled."), std::u16string::npos);

    EXPECT_TRUE(onPhone(relay, u"com.sample.add"));
    EXPECT_FALSE(onPhone(relay, u"com.sample.remove"));
    const CSyncTable table = phoneTable();
    EXPECT_EQ(stateOf(table, u"com.sample.add"), 1);
    // The removed package keeps its entry with state 0; a dropped entry would give -9.
    EXPECT_EQ(stateOf(table, u"com.sample.remove"), 0);
    EXPECT_EQ(stateOf(table, u"com.sample.same"), 1) << "same version: settled without a transfer";
    EXPECT_EQ(stateOf(table, u"com.phone.only"), 1);
    EXPECT_EQ(list.GetCount(), 0u) << "every entry settled";

    // The fetched package is in the library, its file under its own folder.
    CAppRecord fetched;
    // The package name is the key; LoadRecord fills in the rest of the record.
    fetched.m_strPackage = u"com.phone.only";
    ASSERT_TRUE(doc->Store().LoadRecord(fetched));
    EXPECT_EQ(fetched.m_strVersionName, u"3.1");
    const std::optional<fs::path> file = FindStoredFile(fetched.m_strApkPath);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->parent_path().filename(), "com.phone.only");
    EXPECT_EQ(file->filename(), "Phone com.phone.only.apk");
    // The five bytes that phoneApp gave the package.
    EXPECT_EQ(fs::file_size(*file), 5u);
    const int fetchedRow = view->FindAppItem(u"com.phone.only");
    ASSERT_GE(fetchedRow, 0) << "the fetched package has its row";
    EXPECT_EQ(view->itemAt(fetchedRow)->icon, (std::vector<unsigned char>{0x89, 'P', 'N', 'G'}));
    const int row = view->FindAppItem(u"com.sample.add");
    ASSERT_GE(row, 0);
    EXPECT_EQ(view->itemAt(row)->installed, 1);
    EXPECT_EQ(view->itemAt(row)->mark, -1) << "a settled row loses its mark";
    // The mark must be gone from the document as well, or the next sync list would ask for the
    // uninstall again.
    EXPECT_EQ(doc->GetPendingMark(u"com.sample.remove"), -1);
}

TEST_F(WareshelfSync, AnInstallUnderAnotherNameReKeysTheRecord)
{
    // The phone names what it installs after the file: another package.
    addRecord(u"com.sample.pc", u"1.0", u"com.sample.phone.apk");
    ScriptedPhone phone;
    PhoneRelay relay(phone);
    open();
    mark(u"com.sample.pc", kStateToInstall);
    CSyncTable list;
    view->BuildSyncList(list);
    CAppSyncDlg dialog(doc->Store(), list, *view);
    dialog.m_nCheckWaitMs = 1;
    ASSERT_EQ(run(dialog), IDOK);
    EXPECT_EQ(dialog.installsDone(), 1);
    CAppRecord moved;
    moved.m_strPackage = u"com.sample.phone";
    EXPECT_TRUE(doc->Store().LoadRecord(moved));
    // The record moves to the new name and is not copied: the old key must no longer load.
    CAppRecord old;
    old.m_strPackage = u"com.sample.pc";
    EXPECT_FALSE(doc->Store().LoadRecord(old));
    EXPECT_EQ(stateOf(phoneTable(), u"com.sample.phone"), 1);
}

// One way for the phone to fail: the command that fails, the error it returns and the message the
// user must see.
struct FailureCase
{
    const char* name;
    int command;
    int error;
    const char16_t* text; // nullptr: no message
};

// Each case builds library, phone, document and view afresh, because a failed run must not
// influence the next. The two phone applications give every run both a download and an uninstall,
// so a failure can be placed at either.
TEST_F(WareshelfSync, FailuresEndTheRunWithTheirMessage)
{
    const FailureCase cases[] = {
        {"property fails", PhoneApps::kReadProperty, 100,
            u"Failed to synchronise (100).\r\nFailed to execute the command!"},
        {"handles fail", PhoneApps::kReadHandles, 89, u"Failed to synchronise (89).\r\nThe file name is invalid."},
        {"memory full", PhoneApps::kReadPackage, 52, u"Memory is full. Please free up some handset memory space."},
        {"uninstall fails", PhoneApps::kUninstall, 102, u"Failed to uninstall com.sample.keep."},
        {"phone gone", PhoneApps::kReadProperty, 54, nullptr},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        addRecord(u"com.sample.keep", u"1.0", u"com.sample.keep.apk");
        // State 1 makes the package one that the phone is known to have, which the uninstall mark
        // then applies to.
        setStates({{u"com.sample.keep", u"1.0", 1}});
        ScriptedPhone phone;
        phone.apps.Add(phoneApp(u"com.phone.only", u"1.0"));
        phone.apps.Add(phoneApp(u"com.sample.keep", u"1.0"));
        // The failing command decides how far the run gets: kReadProperty stops it while the phone
        // is being read, kReadPackage at the fetch of com.phone.only, kUninstall at
        // com.sample.keep.
        phone.apps.FailOn(c.command, 1, c.error);
        PhoneRelay relay(phone);
        open();
        mark(u"com.sample.keep", kStateToUninstall);
        FakeMessageBox boxes;
        // With the phone gone no answer is queued, since no message may appear.
        if (c.text)
            boxes.expect(IDOK);
        CSyncTable list;
        view->BuildSyncList(list);
        CAppSyncDlg dialog(doc->Store(), list, *view);
        dialog.m_nCheckWaitMs = 1;
        // The dialog closes itself, so run() presses nothing and the code is the dialog's own.
        EXPECT_EQ(run(dialog), IDCANCEL);
        if (c.text) {
            // Must hold before shown[0] is read.
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, c.text);
        } else {
            EXPECT_TRUE(boxes.shown.empty());
        }
        EXPECT_TRUE(onPhone(relay, u"com.sample.keep")) << "nothing removed by a failed run";
        // The steps of TearDown and SetUp in between cases: the fixture runs them only once per
        // test, and the next addRecord needs an empty library and an open database.
        view.reset();
        doc.reset();
        GetAppDB()->Cleanup();
        fs::remove_all(CWareshelfDoc::ModuleFolder());
        fs::remove_all(m_root / "appdb-sync");
        ASSERT_TRUE(GetAppDB()->Init((m_root / "appdb-sync").u16string().c_str()));
    }
}

TEST_F(WareshelfSync, APackageThatLostItsBytesOnTheWayIsNoDownload)
{
    // The phone's version is newer: the run fetches it over the library's,
    // whose file has the name the fetch would write.
    struct Case
    {
        const char* what;
        // Applied to the phone's good reply before the dialog gets it.
        std::function<void(relay::CAppMgrCmdBlk&)> change;
    };
    const Case cases[] = {
        {"bytes gone, size kept", [](relay::CAppMgrCmdBlk& r) { r.m_obj.pPackageData.reset(); }},
        {"bytes cut short",
            [](relay::CAppMgrCmdBlk& r) {
                // The copy is made before the old bytes are released by the assignment. Two of
                // five bytes remain while the reported size is unchanged.
                r.m_obj.pPackageData = relay::HeapBytes::copyOf(r.m_obj.pPackageData.data(), 2);
            }},
        {"an empty package",
            [](relay::CAppMgrCmdBlk& r) {
                r.m_obj.pPackageData.reset();
                r.m_obj.nPackageSize = 0;
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is named after the phone's label, so a fetch that wrote before checking the
        // data would overwrite exactly this file.
        addRecord(u"com.sample.old", u"1.0", u"Phone com.sample.old.apk");
        const fs::path file = CWareshelfDoc::ModuleFolder() / "apk" / "com.sample.old" / "Phone com.sample.old.apk";
        const std::string before = libraryFileBytes(file);
        ASSERT_FALSE(before.empty());
        ScriptedPhone phone;
        phone.apps.Add(phoneApp(u"com.sample.old", u"2.0"));
        // Only a successful package reply is damaged; the listing of the phone passes unchanged,
        // so the run does get as far as the fetch.
        ChangingRelay relay(phone, [&c](relay::CAppMgrCmdBlk& r) {
            if (r.m_nCmd == PhoneApps::kReadPackage && r.m_nResult == 1)
                c.change(r);
        });
        open();
        FakeMessageBox boxes({IDOK});
        CSyncTable list;
        view->BuildSyncList(list);
        // The check wait is left alone: this run has nothing to install or uninstall, only a fetch
        // of 2.0 over 1.0.
        CAppSyncDlg dialog(doc->Store(), list, *view);
        EXPECT_EQ(run(dialog), IDCANCEL);
        // A plain expectation, so that the library's file and record are still checked when the
        // message is missing.
        EXPECT_EQ(boxes.shown.size(), 1u);
        if (!boxes.shown.empty())
            EXPECT_EQ(boxes.shown[0].text, u"Failed to import Phone com.sample.old.");
        EXPECT_EQ(libraryFileBytes(file), before) << "the library's file stays whole";
        CAppRecord kept;
        kept.m_strPackage = u"com.sample.old";
        ASSERT_TRUE(doc->Store().LoadRecord(kept));
        EXPECT_EQ(kept.m_strVersionName, u"1.0");
        // Without an entry the next run compares the versions again and can repeat the fetch.
        EXPECT_EQ(stateOf(phoneTable(), u"com.sample.old"), -9) << "nothing settled";
        view.reset();
        doc.reset();
        GetAppDB()->Cleanup();
        fs::remove_all(CWareshelfDoc::ModuleFolder());
        fs::remove_all(m_root / "appdb-sync");
        ASSERT_TRUE(GetAppDB()->Init((m_root / "appdb-sync").u16string().c_str()));
    }
}

// An install already sent can't be taken back, so Cancel has to wait for its check; the second
// install shows whether the run really stops there.
TEST_F(WareshelfSync, CancelDuringACheckEndsAfterTheCheck)
{
    addRecord(u"com.sample.add", u"1.0", u"com.sample.add.apk");
    addRecord(u"com.sample.more", u"1.0", u"com.sample.more.apk");
    ScriptedPhone phone;
    PhoneRelay relay(phone);
    open();
    mark(u"com.sample.add", kStateToInstall);
    mark(u"com.sample.more", kStateToInstall);
    CSyncTable list;
    view->BuildSyncList(list);
    CAppSyncDlg dialog(doc->Store(), list, *view);
    // Long enough for the click on Cancel to arrive while the check is still waiting.
    dialog.m_nCheckWaitMs = 300;
    const int result = verdigo::test::runModal(dialog, [&](CDialog& d) {
        // The first install went out: its check waits now.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return dialog.checking(); }));
        verdigo::test::click(verdigo::test::control(d.widget(), IDCANCEL));
        // The disabled button shows that the request was taken, while the dialog stays open until
        // the check is through.
        EXPECT_FALSE(verdigo::test::control(d.widget(), IDCANCEL)->isEnabled());
    });
    EXPECT_EQ(result, IDCANCEL);
    // The check after the rest still went out, and nothing after it.
    std::vector<int> commands;
    // The begin and end commands are left out, so the list ends with the last real work of the
    // run.
    for (const auto& request : relay.Requests())
        if (request.command != PhoneApps::kBegin && request.command != PhoneApps::kEnd)
            commands.push_back(request.command);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), PhoneApps::kReadProperty);
    // Reading properties is also how a run starts. The install just before shows that the last
    // read is the check of com.sample.add and not the first listing.
    EXPECT_EQ(commands.end()[-2], PhoneApps::kInstall);
    EXPECT_TRUE(onPhone(relay, u"com.sample.add"));
    EXPECT_FALSE(onPhone(relay, u"com.sample.more"));
    // No entry at all, because the package was neither sent nor settled.
    EXPECT_EQ(stateOf(phoneTable(), u"com.sample.more"), -9);
}

TEST_F(WareshelfSync, AMarkedPackageWithoutARowIsSkipped)
{
    // The table says installed, the PC has a newer version: an install,
    // but the search hides the row.
    addRecord(u"com.sample.hidden", u"2.0", u"com.sample.hidden.apk");
    addRecord(u"com.sample.add", u"1.0", u"com.sample.add.apk");
    // The table has 1.0 and the library 2.0. Without a row the list takes state 1 from the table,
    // and an installed package that is newer on the PC becomes an install.
    setStates({{u"com.sample.hidden", u"1.0", 1}});
    ScriptedPhone phone;
    phone.apps.Add(phoneApp(u"com.sample.hidden", u"1.0"));
    PhoneRelay relay(phone);
    open();
    // The mark has to be set before the search; the row of com.sample.add still matches "add"
    // afterwards.
    mark(u"com.sample.add", kStateToInstall);
    view->Search(u"add");
    ASSERT_EQ(view->list().GetItemCount(), 1);
    FakeMessageBox boxes({IDOK});
    CSyncTable list;
    view->BuildSyncList(list);
    CAppSyncDlg dialog(doc->Store(), list, *view);
    dialog.m_nCheckWaitMs = 1;
    // Unlike the failures of the phone above, a package without a row costs one message and the
    // run still finishes with OK.
    ASSERT_EQ(run(dialog), IDOK);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Failed to install com.sample.hidden. ");
    EXPECT_TRUE(onPhone(relay, u"com.sample.add")) << "the run went on";
    // Only com.sample.add counts; the skipped package is not an install.
    EXPECT_EQ(dialog.installsDone(), 1);
}

TEST_F(WareshelfSync, TheSyncCommandRunsTheDialogAndRefreshes)
{
    addRecord(u"com.sample.add", u"1.0", u"com.sample.add.apk");
    ScriptedPhone phone;
    PhoneRelay relay(phone);
    open();
    ASSERT_NE(view->syncButton().widget(), nullptr);
    EXPECT_TRUE(view->syncButton().IsWindowVisible());
    // In this mode an installed package leaves the list, so an empty list later proves that the
    // view was refreshed after the dialog.
    view->SwitchMode(kModeNotInstalled);
    mark(u"com.sample.add", kStateToInstall);
    // Set up before the click, because the command runs a modal dialog and the test can't act on
    // it from the lines below.
    auto watch = verdigo::test::whenModalShows([](QWidget* dialog) {
        // One install: the 2 s rest before its check, then the summary.
        ASSERT_TRUE(verdigo::test::pumpUntil(
            [dialog] { return verdigo::test::control(dialog, IDOK)->isVisible(); }, std::chrono::seconds(20)));
        verdigo::test::click(verdigo::test::control(dialog, IDOK));
    });
    verdigo::test::click(view->syncButton().widget());
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->list().GetItemCount() == 0; }, std::chrono::seconds(25)));
    EXPECT_TRUE(onPhone(relay, u"com.sample.add"));
    // Sync belongs to the library's modes; the online mode hides its button.
    view->SwitchMode(kModeOnline);
    EXPECT_FALSE(view->syncButton().IsWindowVisible());
}

} // namespace
