// The dialogs against the shared scripted phone behind the contacts
// module's fake relay, and a PC store in memory: download, confirm, update
// and the whole synchronisation dialog, with the progress words posted.
#include "bookmesh_ids.h"
#include "compat/commonry/Commonry.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/win/Paths.h"
#include "modules/Rolodeck/tests/support/FakeRelay.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sync/Bookmesh/dialogs/CDLPBDlg.h"
#include "sync/Bookmesh/dialogs/CPbConfirmDlg.h"
#include "sync/Bookmesh/dialogs/CPbSyncDlg.h"
#include "sync/Bookmesh/dialogs/CUpdatePBDlg.h"
#include "sync/Bookmesh/tests/support/EngineFixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

namespace ids = bookmesh::ids;
using namespace bookmesh;
using namespace bookmesh::test;
using rolodeck::test::FakeRelay;
using verdigo::test::FakeMessageBox;
using verdigo::test::ScriptedPhone;

// The caller's window: keeps every progress word it gets.
class ProgressWindow : public CWndT<QWidget>
{
public:
    // Keeps the raw parameter, whose low byte is the stage and whose higher bits are the
    // percentage. The message still goes on to the base class.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kSyncProgressMessage)
            words.push_back({unsigned(wParam), HWND(lParam)});
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // Drops the percentages and joins neighbouring words of one stage: download, download, update
    // gives download, update. A stage that comes back later is listed again.
    std::vector<unsigned> stages() const
    {
        std::vector<unsigned> out;
        for (const auto& word : words)
            if (out.empty() || out.back() != (word.first & 0xFF))
                out.push_back(word.first & 0xFF);
        return out;
    }
    std::vector<std::pair<unsigned, HWND>> words;
};

// Acts once on the first shown window of a caption, from whatever modal loop
// runs then.
class WhenShown
{
public:
    // Has to be created before the modal run starts, since the test's own code is blocked while
    // that runs. The timer looks every 5 ms and fires in nested modal loops as well.
    WhenShown(QString caption, std::function<void(QWidget*)> action)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, caption, action] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible() && window->windowTitle() == caption) {
                    // The timer stops before the action, which may itself pump events and would
                    // otherwise be entered a second time. For the same reason done() tells that
                    // the action has begun, not that it has finished.
                    m_timer.stop();
                    m_done = true;
                    action(window);
                    return;
                }
        });
        m_timer.start();
    }
    bool done() const { return m_done; }

private:
    QTimer m_timer;
    bool m_done = false;
};

// Joins the scripted phone, the store in memory and a SyncRun that refers to both, so a dialog
// built from the run works on objects the test can change beforehand and inspect afterwards.
class BookmeshDialogs : public ::testing::Test, public EngineFixture
{
protected:
    BookmeshDialogs()
        : EngineFixture(1)
    { }

    // The run points at members of this fixture: progress words go to the notify window, and
    // oldBook is the phone book of the caller. A test that needs other settings changes the run
    // before it builds its dialog.
    void SetUp() override
    {
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& r) { r.nCurMemory = -1; });
        run.settings = settings;
        run.settings.syncTarget = 1;
        run.model = u"Model";
        run.notify = notify.GetSafeHwnd();
        run.syncDir = conversion.syncDir;
        run.thumbDir = conversion.thumbDir;
        run.mappingFile = conversion.syncDir / "V95OL-Model-35-0000.pb";
        std::filesystem::create_directories(run.syncDir);
        run.capFlags = 0x01;
        run.phoneBook = &oldBook;
        run.fieldMap = [] { return FieldMap(1, CommonMapping()); };
        // Each call makes a new view over the same store. The dialog may destroy its view when it
        // ends, and the entries stay there for the test to check.
        run.openStore = [this]() -> std::unique_ptr<PcStore> { return std::make_unique<StoreView>(store); };
    }

    // The fixture's store behind the dialog's own pointer.
    class StoreView : public PcStore
    {
    public:
        explicit StoreView(FakePcStore& store)
            : m_store(store)
        { }
        bool Open() override { return m_store.Open(); }
        void Close() override { m_store.Close(); }
        int GetPcEntryCount() override { return m_store.GetPcEntryCount(); }
        std::u16string GetPcEntry(int i, CPcFieldArray& f) override { return m_store.GetPcEntry(i, f); }
        std::u16string GetListedPcEntryId(int i) override { return m_store.GetListedPcEntryId(i); }
        bool ReadPcEntry(std::u16string_view id, CPcFieldArray& f) override { return m_store.ReadPcEntry(id, f); }
        std::u16string AddPcEntry(const CPcFieldArray& f, int m) override { return m_store.AddPcEntry(f, m); }
        bool UpdatePcEntry(std::u16string_view id, const CPcFieldArray& f, int m) override
        {
            return m_store.UpdatePcEntry(id, f, m);
        }
        bool DeletePcEntry(std::u16string_view id) override { return m_store.DeletePcEntry(id); }

    private:
        FakePcStore& m_store;
    };

    // All ones stands for a contact without a handle yet. Tests that need the stored contact later
    // copy it from the returned reference before they add more.
    CPersonalInfo& onPhone(const std::u16string& first, const std::u16string& last, const std::u16string& mobile)
    {
        return phoneSide.book.Add(PhoneContact(0xFFFFFFFF, first, last, mobile));
    }

    ProgressWindow notify;
    ScriptedPhone phoneSide;
    // Built from phoneSide and so declared after it: members are constructed in this order and
    // destroyed in reverse.
    FakeRelay relay{phoneSide};
    SyncRun run;
    ContactList oldBook;
};

TEST_F(BookmeshDialogs, DownloadReadsEveryContactAndPostsItsShare)
{
    onPhone(u"Ann", u"Lee", u"1");
    onPhone(u"Bob", u"Ray", u"2");
    CDLPBDlg download(run);
    AccountList accounts;
    download.m_pAccounts = &accounts;
    // Held on the second contact, as a person sees it half way.
    relay.HoldAt(CPbCmdBlk::kReadNext, 1);
    ASSERT_EQ(verdigo::test::runModal(download,
                  [&](CDialog&) {
                      // The picture of the half-finished download is taken only once the relay
                      // really holds the request. Without the release the answer would stay out
                      // and the dialog could not reach its end.
                      ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
                      verdigo::test::grab(download.widget(), "downloading");
                      relay.Release();
                  }),
        IDOK);
    ASSERT_EQ(download.m_lstContacts.size(), 2u);
    for (const int frame : {13221, 13222, 13223}) {
        auto* picture = download.widget()->findChild<QLabel*>(QStringLiteral("c%1").arg(frame));
        ASSERT_NE(picture, nullptr);
        EXPECT_FALSE(picture->pixmap().isNull()) << frame;
    }
    EXPECT_EQ(download.m_lstContacts.front().GetFlag(), 0u);
    // Progress words are posted, not sent, so some may still be in the queue when the dialog has
    // closed.
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    ASSERT_EQ(notify.words.size(), 2u);
    EXPECT_EQ(notify.words[0].first & 0xFF, kStageDownload);
    // Integer division makes this 66, so the share stays below 100 even in the last word the
    // download posts.
    EXPECT_EQ(notify.words[1].first, ProgressParam(2 * 100 / 3, kStageDownload));
    // Compares the whole log, so a request that is missing, repeated or out of order fails the
    // test.
    EXPECT_EQ(relay.Commands(), (std::vector<int>{4, 11, 6, 7, 7, 5}));
}

TEST_F(BookmeshDialogs, DownloadEndsCleanlyOnEmptyPhonesRefusalsAndTheCallersCancel)
{
    enum class Case { Empty, Refused, ReadFails, CallerCancels };
    for (Case c : {Case::Empty, Case::Refused, Case::ReadFails, Case::CallerCancels}) {
        SCOPED_TRACE(int(c));
        // The phone is used by all four cases. A new book drops the contacts and also the failure
        // an earlier case had planted. The zero is only there because WithPhone hands back what
        // its callback returns.
        relay.WithPhone([&](ScriptedPhone& phone) {
            phone.book.contacts.clear();
            phone.book = verdigo::test::PhoneBook();
            if (c != Case::Empty)
                phone.book.Add(PhoneContact(0xFFFFFFFF, u"Ann", u"Lee", u"1"));
            if (c == Case::Refused)
                phone.book.FailOn(CPbCmdBlk::kOpenSession, 1, 54);
            if (c == Case::ReadFails)
                phone.book.FailOn(CPbCmdBlk::kReadFirst, 1, 54);
            return 0;
        });
        // Commands() and Requests() below must show this case alone.
        relay.ClearLog();
        // Only the two failing cases expect a box. The others check that none was shown.
        FakeMessageBox boxes;
        if (c == Case::Refused || c == Case::ReadFails)
            boxes.expect(IDOK);
        CDLPBDlg download(run);
        AccountList accounts;
        download.m_pAccounts = &accounts;
        if (c == Case::CallerCancels)
            relay.HoldAt(CPbCmdBlk::kReadFirst, 1);
        std::function<void(CDialog&)> driver;
        if (c == Case::CallerCancels)
            driver = [&](CDialog& dialog) {
                // In a normal download the third command is the first read, so three logged
                // commands mean that the read is out and held. The cancel is handled before the
                // release, which makes the read's answer arrive too late to matter.
                ASSERT_TRUE(
                    verdigo::test::pumpUntil([&] { return relay.Served() > 0 && relay.Commands().size() >= 3; }));
                ::PostMessage(dialog.GetSafeHwnd(), kSyncProgressMessage, kStageCancelled, 0);
                verdigo::test::pumpUntilIdle();
                relay.Release();
            };
        // The driver stays empty except for the caller's cancel, since the other cases bring the
        // dialog to its end by themselves.
        const int result = verdigo::test::runModal(download, driver);
        switch (c) {
        case Case::Empty:
            EXPECT_EQ(result, IDOK);
            EXPECT_TRUE(download.m_lstContacts.empty());
            EXPECT_TRUE(boxes.shown.empty());
            break;
        case Case::Refused:
        case Case::ReadFails:
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text,
                u"Failed to download Contacts. Please check the interface setup between PC and the handset.");
            break;
        case Case::CallerCancels:
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_TRUE(boxes.shown.empty());
            break;
        }
        if (c != Case::Empty) {
            // The session is closed either way, without waiting for its answer.
            ASSERT_TRUE(verdigo::test::pumpUntil([&] {
                const auto requests = relay.Requests();
                return !requests.empty() && requests.back().command == CPbCmdBlk::kCloseSession;
            }));
            EXPECT_FALSE(relay.Requests().back().answered);
        }
    }
}

TEST_F(BookmeshDialogs, ChangesAreSentSimFirstAndDeletesFirst)
{
    ContactList oldList;
    ContactList newList;
    auto contact = [](DWORD handle, LONG memory, const char16_t* name) {
        CPersonalInfo made = PhoneContact(handle, name, u"", u"1");
        made.SetMemory(memory);
        return made;
    };
    // Memory 0 is the SIM and 1 the handset. Two old contacts share handle 5 but only one new
    // contact has it, so one of them finds its partner and "twin two" is left over as a delete.
    oldList = {contact(1, 1, u"kept"), contact(2, 1, u"changed"), contact(3, 0, u"sim gone"),
        contact(4, 1, u"handset gone"), contact(5, 1, u"twin"), contact(5, 1, u"twin two")};
    newList = {contact(1, 1, u"kept"), contact(2, 1, u"changed now"), contact(0xFFFFFFFF, 0, u"sim new"),
        contact(0xFFFFFFFF, 1, u"handset new"), contact(5, 1, u"twin")};
    // The flag is cleared on both sides of "kept", because a flagged contact counts as modified
    // even when nothing in it differs.
    newList.front().SetFlag(0);
    std::next(newList.begin(), 4)->SetFlag(0x01); // rewritten by the sync: modified even when equal
    oldList.front().SetFlag(0);
    const ChangePlan plan = PlanChanges(oldList, newList);
    std::vector<std::pair<int, std::u16string>> order;
    for (const PB_CHANGE& change : plan.changes)
        order.emplace_back(change.kind, change.node->GetName());
    // The SIM's changes come first, then the handset's, and within each memory deletes go before
    // adds, so room is freed before it is needed. The names end in a space because the last name
    // is empty.
    const std::vector<std::pair<int, std::u16string>> expected = {
        {PB_CHANGE::kDelete, u"sim gone "},
        {PB_CHANGE::kAdd, u"sim new "},
        {PB_CHANGE::kDelete, u"handset gone "},
        {PB_CHANGE::kDelete, u"twin two "},
        {PB_CHANGE::kModify, u"changed now "},
        {PB_CHANGE::kModify, u"twin "},
        {PB_CHANGE::kAdd, u"handset new "},
    };
    EXPECT_EQ(order, expected);
    EXPECT_EQ(plan.unchanged, 1);
    EXPECT_EQ(plan.added, 2);
    EXPECT_EQ(plan.modified, 2);
    EXPECT_EQ(plan.removed, 3);
    EXPECT_EQ(plan.newSim, 1);
    // Counts handles 1, 2, 4 and both contacts with handle 5. The contact with handle 3 is on the
    // SIM and stays out.
    EXPECT_EQ(plan.oldHandset, 5);
}

TEST_F(BookmeshDialogs, ConfirmClosesItselfOnIdenticalListsAndAsksAboutCapacity)
{
    ContactList same = {PhoneContact(1, u"Ann", u"Lee", u"1")};
    same.front().SetFlag(0);
    ContactList copy = same;
    {
        // No driver is passed: with an empty plan there is nothing to confirm, and a dialog that
        // waited for a click would not end here.
        CPbConfirmDlg confirm(run, same, copy);
        EXPECT_EQ(verdigo::test::runModal(confirm), IDOK);
        EXPECT_TRUE(confirm.m_plan.changes.empty());
    }
    // One contact fits, and the new list below holds two, which brings up the capacity question.
    run.handsetCapacity = 1;
    copy.push_back(PhoneContact(0xFFFFFFFF, u"Bob", u"Ray", u"2"));
    // Cancel in the box ends the confirmation at once. OK only accepts the shortage and leaves the
    // dialog open, so in that round the driver has to post an OK of its own.
    for (int answer : {IDCANCEL, IDOK}) {
        FakeMessageBox boxes({answer});
        CPbConfirmDlg confirm(run, same, copy);
        std::function<void(CDialog&)> driver;
        if (answer == IDOK)
            driver = [](CDialog& dialog) { dialog.PostMessage(WM_COMMAND, IDOK, 0); };
        const int result = verdigo::test::runModal(confirm, driver);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text,
            u"Maximum storage capacity of the handset is exceeded, \nsome contact items will not be written to your "
            u"handset.");
        EXPECT_EQ(result, answer);
    }
}

TEST_F(BookmeshDialogs, SyncDialogPairsAppliesAndWritesThePhone)
{
    // Ann is the same on both sides; Bob changed on both (a conflict); Cat is
    // new on the phone, Dee on the PC.
    store.add(u"ann", PcEntry(u"Ann", u"Lee", u"100"));
    store.add(u"bob", PcEntry(u"Bob", u"Ray", u"200"));
    store.add(u"dee", PcEntry(u"Dee", u"Pc", u"400"));
    const CPersonalInfo ann = onPhone(u"Ann", u"Lee", u"100");
    const CPersonalInfo bob = onPhone(u"Bob", u"Ray", u"200");
    onPhone(u"Cat", u"New", u"300");
    Remember(u"ann", ann);
    Remember(u"bob", bob);
    // The dialog is not given the fixture's table. It learns of the known pairs from this file, so
    // they must be saved before it runs.
    ASSERT_TRUE(table.Save(run.mappingFile));
    // Changed after the pair was remembered. With the phone's change to the same contact below,
    // both sides differ from the record, and that makes the conflict.
    store.find(u"bob")->fields = PcEntry(u"Bob", u"Ray", u"201");
    relay.WithPhone([](ScriptedPhone& phone) {
        // Index 1 is Bob, the second contact put on the phone.
        phone.book.contacts[1].AddPhone(0x0B02, u"999", nullptr, nullptr);
        return 0;
    });

    FakeMessageBox boxes({IDOK});
    CPbSyncDlg dialog(run);
    // Dee's add is held, which keeps the update window open long enough to read the counts in the
    // dialog behind it.
    relay.HoldAt(CPbCmdBlk::kAdd, 1);
    // Both watchers are set up before the modal run. The windows they wait for open inside it, one
    // after the other, where the driver no longer has control.
    WhenShown confirm(QStringLiteral("Confirm Updates in Contacts"), [&](QWidget* window) {
        verdigo::test::grab(window, "confirm-updates");
        auto* ok = window->findChild<QPushButton*>(QStringLiteral("c1"));
        ASSERT_NE(ok, nullptr);
        ok->click();
    });
    WhenShown updating(QStringLiteral("Updating Contacts..."), [&](QWidget* window) {
        // Waits for the confirmation to be over and for the phone to have answered at least once,
        // so the picture shows an update under way.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return confirm.done() && relay.Served() > 0; }));
        verdigo::test::grab(window, "updating");
        // The applied rows still count as what was done to them.
        EXPECT_EQ(dialog.GetDlgItemText(bookmesh::ids::kPcAdded), u"1");
        EXPECT_EQ(dialog.GetDlgItemText(bookmesh::ids::kPcModified), u"0");
        EXPECT_EQ(dialog.GetDlgItemText(bookmesh::ids::kPhoneAdded), u"1");
        EXPECT_EQ(dialog.GetDlgItemText(bookmesh::ids::kPhoneModified), u"0");
        auto* busy = window->findChild<QLabel*>(QStringLiteral("c13221"));
        ASSERT_NE(busy, nullptr);
        EXPECT_FALSE(busy->pixmap().isNull());
        // Lets the held add through. Until then the update cannot finish, nor can the dialog that
        // started it.
        relay.Release();
    });
    const int result = verdigo::test::runModal(dialog, [&](CDialog&) {
        // Step 1 is reached when the rows are ready. If that fails, the text of the first message
        // box is printed, which tells more than a plain timeout.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return dialog.Step() == 1; }))
            << "first box: "
            << (boxes.shown.empty() ? std::string() : QString::fromStdU16String(boxes.shown[0].text).toStdString());
        QTreeWidget* list = qobject_cast<QTreeWidget*>(dialog.Report().widget());
        // The store's entries come first in their order, then the contacts only the phone has:
        // Ann, Bob, Dee, Cat. Row 2 is therefore Dee and row 3 Cat.
        ASSERT_EQ(list->topLevelItemCount(), 4);
        EXPECT_EQ(list->topLevelItem(1)->text(4), QStringLiteral("Conflict"));
        EXPECT_EQ(list->topLevelItem(2)->text(4), QStringLiteral("Write to Handset"));
        EXPECT_EQ(list->topLevelItem(3)->text(4), QStringLiteral("Write to Outlook"));
        EXPECT_EQ(dialog.GetDlgItemText(bookmesh::ids::kPcAdded), u"1");
        EXPECT_EQ(dialog.GetDlgItemText(bookmesh::ids::kPhoneAdded), u"1");
        verdigo::test::grab(dialog.widget(), "rows-and-a-conflict");
        // Posted, so the driver can return first and the dialog's own loop handles the command
        // along with the windows it opens.
        dialog.PostMessage(WM_COMMAND, bookmesh::ids::kNext, 0);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(confirm.done());
    EXPECT_TRUE(updating.done());

    // Cat went to the PC and Dee to the phone; the conflict stayed as it was
    // on both sides.
    ASSERT_EQ(store.entries.size(), 4u);
    // A new entry goes to the end, so index 3, after the three stored at the start, is Cat.
    EXPECT_EQ(*FindPcField(store.entries[3].fields, 3), u"Cat New");
    const bool deeOnPhone = relay.WithPhone([](ScriptedPhone& phone) {
        for (const CPersonalInfo& contact : phone.book.contacts)
            if (std::u16string_view(contact.GetName()) == u"Dee Pc")
                return true;
        return false;
    });
    EXPECT_TRUE(deeOnPhone);
    EXPECT_EQ(*FindPcField(store.find(u"bob")->fields, 30), u"201");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Synchronizing handset Contacts with Outlook Contacts is completed.");
    // The mapping file pairs Cat now.
    CPbMappingTable saved;
    ASSERT_TRUE(saved.Load(run.mappingFile));
    EXPECT_NE(saved.FindById(store.entries[3].id), nullptr);
    // Dee's record now holds the handle the phone gave it.
    const CPbMappingTable::Node dee = saved.FindById(u"dee");
    ASSERT_NE(dee, nullptr);
    EXPECT_NE(dee->phoneHandle, -1);
    // The caller's phone book, reached through run.phoneBook, now has Ann, Bob, Cat and Dee.
    EXPECT_EQ(oldBook.size(), 4u);
    EXPECT_EQ(notify.stages(), (std::vector<unsigned>{kStageDialog, kStageDownload, kStageUpdate}));
}

// Cancelled while the apply writes the PC: what it wrote there is paired in
// the mapping file, so the next run finds the pair, not a new contact on
// each side to copy across.
TEST_F(BookmeshDialogs, ACancelDuringTheApplyKeepsThePairsItWrote)
{
    store.add(u"dee", PcEntry(u"Dee", u"Pc", u"400")); // new on the PC
    onPhone(u"Cat", u"New", u"300"); // new on the phone
    ASSERT_TRUE(CPbMappingTable().Save(run.mappingFile)); // not a first run

    // The cancel comes while Cat's entry is being added to the PC.
    class CancelOnAdd : public StoreView
    {
    public:
        CancelOnAdd(FakePcStore& store, CDialog*& dialog)
            : StoreView(store)
            , m_dialog(dialog)
        { }
        std::u16string AddPcEntry(const CPcFieldArray& f, int m) override
        {
            // Posted, so the cancel waits for the message loop and this add still completes. That
            // leaves an entry on the PC whose pair must not get lost.
            m_dialog->PostMessage(WM_COMMAND, IDCANCEL, 0);
            return StoreView::AddPcEntry(f, m);
        }

    private:
        // A reference to the pointer, because the store's factory is set before the dialog exists.
        // The test fills the pointer in afterwards, and it is read only when an entry is added.
        CDialog*& m_dialog;
    };
    CDialog* running = nullptr;
    run.openStore = [&]() -> std::unique_ptr<PcStore> { return std::make_unique<CancelOnAdd>(store, running); };
    FakeMessageBox boxes; // none expected
    CPbSyncDlg dialog(run);
    // Has to be set before the modal run, since the first add goes through this pointer.
    running = &dialog;
    const int result = verdigo::test::runModal(dialog, [&](CDialog&) {
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return dialog.Step() == 1; }));
        dialog.PostMessage(WM_COMMAND, bookmesh::ids::kNext, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(boxes.shown.empty());
    ASSERT_EQ(store.entries.size(), 2u); // Cat reached the PC

    // The next run, against the phone as it is now.
    ASSERT_TRUE(table.Load(run.mappingFile));
    phone.clear();
    for (CPersonalInfo contact : relay.WithPhone([](ScriptedPhone& p) { return p.book.contacts; })) {
        // Cleared as after a fresh download, whose contacts have flag 0. A mark left over from the
        // earlier run must not influence the pairing.
        contact.SetFlag(0);
        phone.push_back(contact);
    }
    std::vector<std::pair<std::u16string, int>> rows;
    for (const PB_SYNC_ITEM& row : Pair())
        rows.emplace_back(row.pcName.empty() ? std::u16string(row.phone->GetName()) : row.pcName, row.state);
    // Dee never reached the phone and is still to be written there; Cat is
    // one pair, the same on both sides.
    const std::vector<std::pair<std::u16string, int>> expected = {{u"Dee Pc", kPcToPhone}, {u"Cat New", kIdentical}};
    EXPECT_EQ(rows, expected);
    // One change is left over, Dee's copy to the phone. A lost pair would show up here as further
    // additions for Cat.
    EXPECT_EQ(Engine().CountChanges(), (ChangeCounts{0, 0, 0, 0, 1, 0}));
}

TEST_F(BookmeshDialogs, TwoThousandRows)
{
    // The environment variable changes the size of the run. A text that is not a number gives 0
    // rows, as atoi does.
    const int kRows = std::getenv("BOOKMESH_ROWS") ? std::atoi(std::getenv("BOOKMESH_ROWS")) : 2000;
    for (int i = 0; i < kRows; ++i) {
        const std::u16string n = u"Contact " + QString::number(i).toStdU16String();
        // The index goes into the id, the name and the number, so no two entries are alike.
        store.add(u"id" + QString::number(i).toStdU16String(),
            PcEntry(n, u"Pc", u"0700" + QString::number(i).toStdU16String()));
    }
    FakeMessageBox boxes; // none expected: one would show up here, not hang the run
    CPbSyncDlg dialog(run);
    // The wait inside gets 60 seconds and the modal run 90. A load that is too slow thus fails at
    // the wait, where the state of the dialog is printed.
    const int result = verdigo::test::runModal(
        dialog,
        [&](CDialog&) {
            ASSERT_TRUE(verdigo::test::pumpUntil([&] { return dialog.Step() == 1; }, std::chrono::seconds(60)))
                << "boxes shown: " << boxes.shown.size() << ", rows: " << dialog.Report().GetItemCount()
                << ", requests: " <<
                [&] {
                    // Runs only when the wait has failed. It lists the commands in order with +
                    // for answered and - for open, so a stuck request stands out, as in "4+ 11-".
                    std::string text;
                    for (const auto& request : relay.Requests())
                        text += std::to_string(request.command) + (request.answered ? "+ " : "- ");
                    return text;
                }()
                << ", step " << dialog.Step() << " "
                << (boxes.shown.empty() ? std::string() : QString::fromStdU16String(boxes.shown[0].text).toStdString());
            EXPECT_EQ(dialog.Report().GetItemCount(), kRows);
            // The phone is empty, so every entry is a contact to add there.
            EXPECT_EQ(dialog.GetDlgItemText(bookmesh::ids::kPhoneAdded), QString::number(kRows).toStdU16String());
            dialog.Report().EnsureVisible(1000, FALSE);
            verdigo::test::grab(dialog.widget(), "two-thousand-rows");
            dialog.PostMessage(WM_COMMAND, IDCANCEL, 0);
        },
        std::chrono::seconds(90));
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(dialog.Cancelled());
}

// The phone book as the phone had it and as the synchronisation left it:
// Ann rewritten, Bob deleted, Cat new from the PC entry "pc-cat"; the
// mapping file pairs Ann and holds Cat's record without a handle yet.
class BookmeshUpdate : public BookmeshDialogs
{
protected:
    // The base has to come first, since it creates the sync folder the mapping file is saved in.
    // Compared with the old list, the new one gives one change of each kind: Bob is missing, Ann
    // is different and Cat has no handle.
    void SetUp() override
    {
        BookmeshDialogs::SetUp();
        run.settings.quickSync = true; // the confirmation closes by itself
        const CPersonalInfo ann = onPhone(u"Ann", u"Lee", u"1");
        const CPersonalInfo bob = onPhone(u"Bob", u"Ray", u"2");
        // Copies of what the phone returned, so they carry the handles that changes and records
        // refer to.
        oldBook = {ann, bob};
        for (CPersonalInfo& contact : oldBook)
            contact.SetFlag(0);
        CPersonalInfo annNow = oldBook.front();
        annNow.AddPhone(0x0B02, u"11", nullptr, nullptr);
        annNow.SetFlag(0x55);
        annNow.SetOutlookHandle(u"pc-ann");
        CPersonalInfo cat = PhoneContact(0xFFFFFFFF, u"Cat", u"New", u"3");
        cat.SetOutlookHandle(u"pc-cat");
        // A recognisable value in the place where the PC checksum travels. The update has to copy
        // it into Cat's record.
        cat.SetUserData(0xC0FFEE);
        newBook = {annNow, cat};
        PB_LINK_RECORD annRecord;
        annRecord.SetEntryId(u"pc-ann");
        annRecord.phoneHandle = std::int32_t(ann.GetHandle());
        annRecord.include = 1;
        PB_LINK_RECORD catRecord;
        catRecord.SetEntryId(u"pc-cat");
        catRecord.include = 1;
        CPbMappingTable file;
        file.Add(annRecord);
        file.Add(catRecord);
        ASSERT_TRUE(file.Save(run.mappingFile));
    }

    ContactList newBook;
};

TEST_F(BookmeshUpdate, EachChangeIsSentAndItsPairStoredInPlace)
{
    CUpdatePBDlg update(run, oldBook, newBook);
    ASSERT_EQ(verdigo::test::runModal(update), IDOK);
    // Between opening and closing come Bob's delete, Ann's modify and Cat's add, the order the
    // plan lays down for one memory.
    EXPECT_EQ(relay.Commands(), (std::vector<int>{4, 10, 9, 8, 5}));
    CPbMappingTable file;
    ASSERT_TRUE(file.Load(run.mappingFile));
    ASSERT_EQ(file.Count(), 2u); // written in place: no record added
    const CPbMappingTable::Node cat = file.FindById(u"pc-cat");
    ASSERT_NE(cat, nullptr);
    EXPECT_NE(cat->phoneHandle, -1);
    EXPECT_EQ(cat->pcChecksum, 0xC0FFEEu);
    EXPECT_EQ(cat->phoneChecksum, newBook.back().GetCheckSum());
    // The handle the phone assigned must be in the record and in the list the caller passed in, or
    // the next comparison would take Cat for new again.
    EXPECT_EQ(newBook.back().GetHandle(), DWORD(cat->phoneHandle));
    // The entry id was only needed to find the record, and it is cleared once the pair is stored.
    EXPECT_EQ(std::u16string_view(newBook.back().GetOutlookHandle()), u"");
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    // One progress word per reply: 100 x counter / (3 changes + 1), never
    // more than 100 (the close reply would make it 125).
    std::vector<unsigned> percents;
    for (const auto& word : notify.words)
        if ((word.first & 0xFF) == kStageUpdate)
            percents.push_back(word.first >> 8);
    EXPECT_EQ(percents, (std::vector<unsigned>{25, 50, 75, 100, 100}));
}

// Nothing to write on the phone: the session is opened and closed, and the
// progress the caller shows reads 100 at most (not 200, nor a count that
// ran past 255 and wrapped).
TEST_F(BookmeshUpdate, WithNothingToWriteTheProgressStaysAtAHundred)
{
    // The same list on both sides gives an empty plan.
    CUpdatePBDlg update(run, oldBook, oldBook);
    ASSERT_EQ(verdigo::test::runModal(update), IDOK);
    EXPECT_EQ(relay.Commands(), (std::vector<int>{4, 5}));
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    std::vector<unsigned> percents;
    for (const auto& word : notify.words)
        if ((word.first & 0xFF) == kStageUpdate)
            percents.push_back(word.first >> 8);
    // Without changes the divisor is 1: the reply to the open gives 100 and the one to the close
    // 200, which is held at 100.
    EXPECT_EQ(percents, (std::vector<unsigned>{100, 100}));
}

TEST_F(BookmeshUpdate, ErasingFullPhonesAndCancelsEndWithoutWritingFurther)
{
    const std::vector<CPersonalInfo> initial
        = relay.WithPhone([](ScriptedPhone& phone) { return phone.book.contacts; });
    enum class Case { EraseRefused, EraseAccepted, PhoneFull, CallerCancels, StopAnsweredNo };
    for (Case c :
        {Case::CallerCancels, Case::StopAnsweredNo, Case::EraseRefused, Case::EraseAccepted, Case::PhoneFull}) {
        SCOPED_TRACE(int(c));
        relay.ClearLog();
        // A copy for each case, because an update writes handles into the list and clears entry
        // ids.
        ContactList fresh = newBook;
        if (c == Case::EraseRefused || c == Case::EraseAccepted)
            fresh.clear();
        relay.WithPhone([&](ScriptedPhone& phone) {
            phone.book.contacts = initial; // each case starts from the same phone
            // Set in every case, so a full phone is planted for PhoneFull and for no other.
            phone.book.FailOn(CPbCmdBlk::kAdd, 0, c == Case::PhoneFull ? CPbCmdBlk::kStoreFull : 0);
            return 0;
        });
        FakeMessageBox boxes;
        if (c == Case::EraseRefused)
            boxes.expect(IDCANCEL);
        if (c == Case::EraseAccepted || c == Case::PhoneFull)
            boxes.expect(IDOK);
        // Both cases have to act while the modify is still unanswered, which the hold makes
        // certain.
        if (c == Case::CallerCancels || c == Case::StopAnsweredNo)
            relay.HoldAt(CPbCmdBlk::kModify, 1);
        // Stop pressed while the modify is out: the question stays open while
        // the phone answers, and No carries on with the answer parked.
        class StopQuestion : public compat::ui::MessageBoxService
        {
        public:
            explicit StopQuestion(FakeRelay& relay)
                : m_relay(relay)
                , m_previous(&compat::ui::MessageBoxService::current())
            {
                install(this);
            }
            ~StopQuestion() override { install(nullptr); }
            int show(const compat::ui::MessageBoxRequest& request) override
            {
                texts.push_back(request.text);
                // Read before the release, as the answer may come right after it. The count then
                // has to rise while the question is open, and pumping until idle lets that answer
                // reach the dialog before No is returned.
                const std::size_t before = m_relay.Served();
                m_relay.Release();
                verdigo::test::pumpUntil([&] { return m_relay.Served() > before; });
                verdigo::test::pumpUntilIdle();
                return IDNO;
            }
            std::vector<std::u16string> texts;

        private:
            FakeRelay& m_relay;
            compat::ui::MessageBoxService* m_previous;
        };
        std::unique_ptr<StopQuestion> stop;
        CUpdatePBDlg update(run, oldBook, fresh);
        // Acts once the modify, sent from the delete's answer, is held.
        QTimer held;
        held.setInterval(5);
        // Polls from inside the modal loop, where the test's own code cannot run. It stops itself
        // before acting, because both branches handle messages and could fire it again.
        QObject::connect(&held, &QTimer::timeout, [&] {
            if (!relay.Holding())
                return;
            held.stop();
            if (c == Case::CallerCancels) {
                // Handled at once, before the modify's answer arrives.
                ::SendMessage(update.GetSafeHwnd(), kSyncProgressMessage, kStageCancelled, 0);
                relay.Release();
            } else {
                // Installed only now, so it answers just the question raised by the click on Stop,
                // and the box answers prepared for the case are not used up.
                stop = std::make_unique<StopQuestion>(relay);
                verdigo::test::click(verdigo::test::control<QPushButton>(update.widget(), ids::kStopButton));
            }
        });
        if (c == Case::CallerCancels || c == Case::StopAnsweredNo)
            held.start();
        const int result = verdigo::test::runModal(update);
        // The dialog ends when it has sent the close; the relay may still be
        // taking it to the phone.
        const auto closed = [&] {
            const auto logged = relay.Commands();
            return !logged.empty() && logged.back() == CPbCmdBlk::kCloseSession;
        };
        // A refused erase never opens a session, so there is no close to wait for.
        if (c != Case::EraseRefused)
            EXPECT_TRUE(verdigo::test::pumpUntil(closed));
        // A copy taken once the close is logged. In the other cases the list would otherwise
        // depend on how far the relay had got.
        const std::vector<int> commands = relay.Commands();
        switch (c) {
        case Case::EraseRefused:
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_TRUE(commands.empty());
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text,
                u"Warning! Updating the empty Contacts to your handset will erase all of "
                u"the contact entries in the handset.");
            break;
        case Case::EraseAccepted:
            EXPECT_EQ(result, IDOK);
            // An empty list deletes both contacts on the phone, Ann and Bob, and sends nothing
            // else.
            EXPECT_EQ(commands, (std::vector<int>{4, 10, 10, 5}));
            break;
        case Case::PhoneFull:
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text,
                u"Failed to write the contact entry to handset Contacts.\nName: Cat New\nPhone "
                u"No.: 3 \n\nCAUSE: Your handset Contacts is full!");
            // A failed add still ends the session properly. Only the last command is compared
            // here, not the full list.
            EXPECT_EQ(commands.back(), CPbCmdBlk::kCloseSession);
            break;
        case Case::CallerCancels:
            EXPECT_EQ(result, IDCANCEL);
            // The modify's answer came after the cancel: nothing more is sent.
            EXPECT_EQ(commands, (std::vector<int>{4, 10, 9, 5}));
            break;
        case Case::StopAnsweredNo:
            EXPECT_EQ(result, IDOK);
            ASSERT_NE(stop, nullptr);
            ASSERT_EQ(stop->texts.size(), 1u);
            // The same list as in an undisturbed update: the parked answer was neither lost nor
            // handled twice.
            EXPECT_EQ(commands, (std::vector<int>{4, 10, 9, 8, 5}));
            break;
        }
        // The question gives up the message boxes before the next case prepares its own, and the
        // release below lets go of a request that might still be held.
        stop.reset();
        relay.Release();
        // Every case ends with the session closed: the next starts clean.
        if (c != Case::EraseRefused)
            EXPECT_TRUE(verdigo::test::pumpUntil(closed));
    }
}

} // namespace
