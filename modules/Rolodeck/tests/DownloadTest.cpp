// Download against the fake relay: the requests in order, the progress bars,
// each error text, the end of the list, the system groups, and the merge,
// photos and save that follow.
#include "compat/commonry/Commonry.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "modules/Rolodeck/CRolodeckDoc.h"
#include "modules/Rolodeck/store/ContactStore.h"
#include "modules/Rolodeck/store/ContactThumbnails.h"
#include "modules/Rolodeck/tests/RolodeckTestData.h"
#include "modules/Rolodeck/tests/support/FakeRelay.h"
#include "modules/Rolodeck/view/CContactFieldList.h"
#include "modules/Rolodeck/view/CDownloadContactsDlg.h"
#include "rolodeck_ids.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/gui/RefusingQueue.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace fs = std::filesystem;
using namespace rolodeck;
using rolodeck::test::FakeRelay;
using rolodeck::test::ScriptedPhone;
using verdigo::test::FakeMessageBox;

namespace {

// Runs the download dialog, alone or through the document, against a scripted phone behind a fake
// relay, and checks the relay's log, the message boxes and the resulting lists. A full run opens
// the session, asks for accounts and groups, reads the first contact, reads on from handle to
// handle until the phone has no more, and closes: 4, 11, 12, 6, then 7s, and 5. The cancel mark,
// the progress record and a remembered answer outlive a dialog, so tests reset the first two, and
// the test that stores an answer comes last.
const std::u16string kFailed
    = u"\"Failed to download Contacts. Please check the interface setup between PC and the handset.\"";

// Gives each test a phone with three contacts, Phone 1 to Phone 3. The relay is declared after the
// phone it serves, so it is destroyed first.
class DownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // As the engine leaves it between transfers.
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& r) { r.nCurMemory = -1; });
        for (int i = 1; i <= 3; ++i)
            phone.book.Add(test::MakeContact(
                u"Phone " + QString::number(i).toStdU16String(), u"0700" + QString::number(i).toStdU16String()));
    }

    // Runs the dialog to its end and then stops the relay, so a test can read the log without a
    // request still arriving.
    int run(CDownloadContactsDlg& dialog, const std::function<void(CDialog&)>& driver = {})
    {
        const int result = verdigo::test::runModal(dialog, driver);
        relay.Stop();
        return result;
    }

    QProgressBar* bar(CDialog& dialog, int id) { return verdigo::test::control<QProgressBar>(dialog.widget(), id); }

    ScriptedPhone phone;
    FakeRelay relay{phone};
    AccountList accounts;
    GroupList groups;
};

using C = CPbCmdBlk;

} // namespace

TEST_F(DownloadTest, RequestSequencesAndMessages)
{
    struct Case
    {
        const char* name;
        std::function<void(ScriptedPhone&)> script;
        std::deque<int> answers;
        int result;
        std::vector<int> commands;
        std::vector<std::u16string> texts;
        std::size_t downloaded;
    };
    // Asked after a failed read. If reads keep failing, Yes is accepted twice; the third failure
    // brings a text without a choice, and the run ends as cancelled with the one contact that the
    // first read gave.
    const std::u16string question = kFailed + u"\n\nDo you want to continue?";
    // The first read already returns a contact, so for three contacts the third 7 is the one that
    // finds the end. A failed 7 is repeated from the same place: one failure gives four 7s and
    // still three contacts. A failed open ends the run at once, though with a close, while failed
    // accounts and groups neither stop it nor show a box.
    const std::vector<Case> cases = {
        {"three contacts", {}, {IDOK}, IDOK, {4, 11, 12, 6, 7, 7, 7, 5}, {u"Contacts is downloaded successfully."}, 3},
        {"empty phone", [](ScriptedPhone& p) { p.book.contacts.clear(); }, {IDOK}, IDOK, {4, 11, 12, 6, 5},
            {u"Contacts is downloaded successfully."}, 0},
        {"phone gone", [](ScriptedPhone& p) { p.book.absent = true; }, {IDOK}, IDCANCEL, {4, 5}, {kFailed}, 0},
        {"accounts and groups fail",
            [](ScriptedPhone& p) {
                // The second argument picks which request of that kind fails, counted from 1; the
                // 0 used further down makes every one fail.
                p.book.FailOn(11, 1, 50);
                p.book.FailOn(12, 1, 50);
            },
            {IDOK}, IDOK, {4, 11, 12, 6, 7, 7, 7, 5}, {u"Contacts is downloaded successfully."}, 3},
        {"read fails once, go on", [](ScriptedPhone& p) { p.book.FailOn(7, 2, 60); }, {IDYES, IDOK}, IDOK,
            {4, 11, 12, 6, 7, 7, 7, 7, 5}, {question, u"Contacts is downloaded successfully."}, 3},
        {"read fails, stop", [](ScriptedPhone& p) { p.book.FailOn(7, 1, 60); }, {IDNO}, IDCANCEL, {4, 11, 12, 6, 7, 5},
            {question}, 1},
        {"read keeps failing", [](ScriptedPhone& p) { p.book.FailOn(7, 0, 60); }, {IDYES, IDYES, IDOK}, IDCANCEL,
            {4, 11, 12, 6, 7, 7, 7, 5},
            {question, question,
                kFailed + u"\n\nThe handset kept failing to give the next contact, so the download was stopped."},
            1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a phone of its own, scripted before the relay is built on it, so a planned
        // failure cannot reach the next case.
        ScriptedPhone scripted;
        for (const auto& contact : phone.book.contacts)
            scripted.book.Add(contact);
        if (c.script)
            c.script(scripted);
        FakeRelay caseRelay(scripted);
        FakeMessageBox boxes(c.answers);
        CDownloadContactsDlg dialog(&accounts, &groups);
        EXPECT_EQ(verdigo::test::runModal(dialog), c.result);
        // A close after a failure is not waited for, so the dialog can return before the relay has
        // logged it. Stopping the relay first settles the log.
        caseRelay.Stop();
        EXPECT_EQ(caseRelay.Commands(), c.commands);
        ASSERT_EQ(boxes.shown.size(), c.texts.size());
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(boxes.shown[i].text, c.texts[i]);
            EXPECT_EQ(boxes.shown[i].caption, u"Verdigo");
        }
        EXPECT_EQ(dialog.m_listDownloaded.size(), c.downloaded);
        const auto requests = caseRelay.Requests();
        // A close after a failure or cancel is sent without a reply window.
        EXPECT_EQ(requests.back().answered, c.result == IDOK);
        // The run that fails to open has only two requests, hence the size check. The first read
        // has no earlier contact to name and carries a fixed handle instead.
        if (requests.size() > 3 && requests[3].command == C::kReadFirst) {
            EXPECT_EQ(requests[3].handle, C::kFirstHandle);
        }
    }
}

// A request the full queue refuses comes back failed, as the phone's own
// failures do: the dialog says so and goes on or ends, never waiting.
TEST_F(DownloadTest, ARequestTheFullQueueRefusesFailsLikeAnyOther)
{
    struct Case
    {
        const char* name;
        int refused; // the insert: 1 the open, 2 accounts, 3 groups, 4 the first read
        std::deque<int> answers;
        int result;
        std::vector<int> commands;
        std::vector<std::u16string> texts;
        std::size_t downloaded;
    };
    // The relay never sees a refused request. Refusing the first insert leaves only the close, 5.
    // Refusing the fifth, which is the first read-next, loses one 7, and the read repeated after
    // Yes brings the log back to that of an undisturbed run.
    const std::vector<Case> cases = {
        {"the open", 1, {IDOK}, IDCANCEL, {5}, {kFailed}, 0},
        {"a read, go on", 5, {IDYES, IDOK}, IDOK, {4, 11, 12, 6, 7, 7, 7, 5},
            {kFailed + u"\n\nDo you want to continue?", u"Contacts is downloaded successfully."}, 3},
    };
    relay.Stop();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPhone scripted;
        for (const auto& contact : phone.book.contacts)
            scripted.book.Add(contact);
        FakeRelay caseRelay(scripted);
        verdigo::test::RefusingQueue queue({c.refused});
        FakeMessageBox boxes(c.answers);
        CDownloadContactsDlg dialog(&accounts, &groups);
        EXPECT_EQ(verdigo::test::runModal(dialog), c.result);
        caseRelay.Stop();
        EXPECT_EQ(caseRelay.Commands(), c.commands);
        ASSERT_EQ(boxes.shown.size(), c.texts.size());
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(boxes.shown[i].text, c.texts[i]);
        EXPECT_EQ(dialog.m_listDownloaded.size(), c.downloaded);
    }
}

// The progress window is gone when the success box shows: the box does not
// stand over a progress that has ended.
TEST_F(DownloadTest, TheProgressWindowGoesBeforeTheSuccessBox)
{
    struct WatchingBox : FakeMessageBox
    {
        using FakeMessageBox::FakeMessageBox;
        int show(const compat::ui::MessageBoxRequest& request) override
        {
            // Without the pointer this records false, the very value the test expects, so the
            // dialog has to be set before the run.
            progressShown.push_back(dialog && dialog->widget()->isVisible());
            return FakeMessageBox::show(request);
        }
        CDialog* dialog = nullptr;
        std::vector<bool> progressShown;
    };
    // The window's show is caught as it happens: a download can end before
    // a poll would see the window.
    struct ShowWatch : QObject
    {
        // The filter sits on the application and asks for the dialog's widget at each show event,
        // so the window need not exist yet when the filter is installed. It returns false so that
        // the event still goes on to its receiver.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && dialog && watched == dialog->widget())
                shown = true;
            return false;
        }
        CDialog* dialog = nullptr;
        bool shown = false;
    };
    WatchingBox boxes({IDOK});
    CDownloadContactsDlg dialog(&accounts, &groups);
    boxes.dialog = &dialog;
    ShowWatch watch;
    watch.dialog = &dialog;
    qApp->installEventFilter(&watch);
    const int result = run(dialog);
    qApp->removeEventFilter(&watch);
    const bool shownWhileRunning = watch.shown;
    ASSERT_EQ(result, IDOK);
    // Shows that the window was up at all; without this, a window that never appeared would pass
    // the check of progressShown below.
    EXPECT_TRUE(shownWhileRunning);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Contacts is downloaded successfully.");
    EXPECT_EQ(boxes.progressShown, std::vector<bool>{false});
    EXPECT_EQ(dialog.m_listDownloaded.size(), 3u);
}

TEST_F(DownloadTest, ReadNextCarriesTheLastHandle)
{
    FakeMessageBox boxes({IDOK});
    CDownloadContactsDlg dialog(&accounts, &groups);
    ASSERT_EQ(run(dialog), IDOK);
    const auto requests = relay.Requests();
    ASSERT_EQ(requests.size(), 8u);
    // Request 4 is the first read-next and carries the handle of contact 0, request 5 that of
    // contact 1 and request 6 that of contact 2, which is answered by the end of the list. Request
    // 7 is the close.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(requests[std::size_t(4 + i)].handle, phone.book.contacts[std::size_t(i)].GetHandle());
    auto it = dialog.m_listDownloaded.begin();
    for (const auto& contact : phone.book.contacts) {
        EXPECT_EQ(*it, contact);
        EXPECT_EQ(it->GetFlag(), kFlagClean);
        ++it;
    }
}

TEST_F(DownloadTest, SystemGroupMyContactsIsDroppedOthersKept)
{
    Pim::CAccount account(u"Me", u"com.google");
    account.SetHandle(u"a");
    phone.book.accounts.push_back(account);
    // Only the exact name is dropped: the last entry ends in a blank and stays.
    for (const char16_t* name :
        {u"System Group: My Contacts", u"System Group: Friends", u"Coworkers", u"System Group: My Contacts "}) {
        Pim::CGroup group(name, 0);
        group.SetHandle(name);
        phone.book.groups.push_back(group);
    }
    // An account from before the run, to show that the download replaces the list instead of
    // adding to it.
    accounts.push_back(Pim::CAccount(u"stale", u"x"));
    FakeMessageBox boxes({IDOK});
    CDownloadContactsDlg dialog(&accounts, &groups);
    ASSERT_EQ(run(dialog), IDOK);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(std::u16string(accounts.front().GetName()), u"Me");
    std::vector<std::u16string> names;
    for (const auto& group : groups)
        names.emplace_back(group.GetName());
    EXPECT_EQ(
        names, (std::vector<std::u16string>{u"System Group: Friends", u"Coworkers", u"System Group: My Contacts "}));
}

TEST_F(DownloadTest, EmptyContactIsCountedButNotKept)
{
    CPersonalInfo empty;
    empty.SetMemory(1);
    phone.book.Add(empty);
    FakeMessageBox boxes({IDOK});
    CDownloadContactsDlg dialog(&accounts, &groups);
    ASSERT_EQ(run(dialog), IDOK);
    EXPECT_EQ(dialog.m_listDownloaded.size(), 3u);
    // The bar counts the contacts the phone gave and reaches 4, while the list keeps only the
    // three with content.
    EXPECT_EQ(bar(dialog, rolodeck::ids::kPhoneBar)->value(), 4);
}

TEST_F(DownloadTest, ProgressBarsFollowTheReadsAndTheEngine)
{
    phone.book.Add(test::MakeContact(u"Phone 4", u"07004"));
    // When the second read-next is held, the first read and the first read-next have been
    // answered, so the bar rests at 2 of 4 for as long as the driver looks at it.
    relay.HoldAt(C::kReadNext, 2);
    FakeMessageBox boxes({IDOK});
    CDownloadContactsDlg dialog(&accounts, &groups);
    const int result = run(dialog, [&](CDialog& d) {
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding() && bar(d, 4229)->value() == 2; }));
        EXPECT_EQ(bar(d, rolodeck::ids::kPhoneBar)->maximum(), 4);
        EXPECT_FALSE(bar(d, rolodeck::ids::kSimBar)->isVisible()) << "no SIM contacts on this phone";
        EXPECT_TRUE(bar(d, rolodeck::ids::kPhoneBar)->isEnabled());
        // The handset and the PC at either end, at the size of their controls.
        for (const int icon : {4042, 4237})
            EXPECT_GE(verdigo::test::control<QLabel>(d.widget(), icon)->pixmap().width(), 30) << icon;
        verdigo::test::grab(d.widget(), "reading");
        // The engine's own progress takes the bars over from the replies.
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& r) {
            // 30 of 40 is out of reach for a phone with four contacts, so the bars can have these
            // numbers only from this record.
            r.nCurMemory = 1;
            r.nItemTotal = 40;
            r.nItemCount = 30;
        });
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return bar(d, 4229)->maximum() == 40; }));
        EXPECT_EQ(bar(d, rolodeck::ids::kPhoneBar)->value(), 30);
        verdigo::test::grab(d.widget(), "engine-progress");
        // Released last, so that the remaining replies come after the record has taken over. The
        // 30 checked after the run shows that they no longer move the bar.
        relay.Release();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(bar(dialog, rolodeck::ids::kPhoneBar)->value(), 30) << "replies leave the bars alone now";
    // The record outlives the dialog, so it goes back to the value that SetUp gives it too.
    g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& r) { r.nCurMemory = -1; });
}

TEST_F(DownloadTest, CancelWhileReadingClosesUnansweredAndLeavesTheBookAlone)
{
    CRolodeckDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_listContacts = test::MakeBook(2, 0x9000);
    ASSERT_TRUE(doc.SaveContacts());
    const auto storeBefore = fs::last_write_time(compat::dataFolder() / "Contacts" / "Contacts.pbf");
    relay.HoldAt(C::kReadNext, 1);
    // Set up before the call below, which returns only when the dialog has ended. The read is held
    // until Cancel is clicked, so the cancel falls between a request and its answer.
    const auto modal = verdigo::test::whenModalShows([&](QWidget* dialog) {
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
        verdigo::test::click(verdigo::test::control(dialog, 2));
        relay.Release();
    });
    EXPECT_FALSE(doc.DownloadContacts());
    relay.Stop();
    EXPECT_EQ(relay.Commands(), (std::vector<int>{4, 11, 12, 6, 7, 5}));
    EXPECT_FALSE(relay.Requests().back().answered);
    EXPECT_EQ(g_pCommunicationInfo->load().bCancel, 1);
    // One contact had been read by the time of the cancel, but the document takes nothing over
    // from a cancelled run, neither here nor in the phone list.
    EXPECT_EQ(doc.m_listContacts.size(), 2u);
    EXPECT_TRUE(doc.m_listPhone.empty());
    EXPECT_EQ(fs::last_write_time(compat::dataFolder() / "Contacts" / "Contacts.pbf"), storeBefore);
    // The mark stays set in the shared record after a cancel, so it is cleared for the tests that
    // follow.
    g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& r) { r.bCancel = 0; });
}

TEST_F(DownloadTest, MergeKeepsPcChangesAndCopiesPhotosIntoThePhonesFolder)
{
    // A photo the engine wrote for the first phone contact.
    const fs::path photo = compat::dataFolder() / "engine-photo.jpg";
    fs::create_directories(photo.parent_path());
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(photo.string()), "JPEG"));
    // The phone's data id of the photo row, which the copy must keep.
    constexpr DWORD kPhotoDataId = 0x2A;
    phone.book.contacts[0].Add(kPhotoField, compat::utf8ToUtf16(photo.string()).c_str(), nullptr, kPhotoDataId);
    phone.book.contacts[2].Add(kPhotoField, u"/nonexistent/photo.jpg");

    CRolodeckDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    // Read as a path, this would climb two folders up, which is why the parent of the photo folder
    // is checked below.
    doc.m_phoneIdentity = u"../../35-209900-176148-1";
    const DWORD h1 = phone.book.contacts[0].GetHandle(), h2 = phone.book.contacts[1].GetHandle(),
                h3 = phone.book.contacts[2].GetHandle();
    // One contact for each way to meet the phone: a clean one gives way to the phone's version, a
    // changed and a deleted one keep what the PC has, and one whose handle the phone does not know
    // stays as it is.
    doc.m_listContacts.push_back(test::MakeContact(u"Clean old", u"1", h1, kFlagClean));
    doc.m_listContacts.push_back(test::MakeContact(u"Changed on PC", u"2", h2, kFlagChanged));
    doc.m_listContacts.push_back(test::MakeContact(u"Deleted on PC", u"3", h3, kFlagDeleted));
    doc.m_listContacts.push_back(test::MakeContact(u"Gone from phone", u"4", 0x7777, kFlagClean));

    FakeMessageBox boxes({IDOK});
    ASSERT_TRUE(doc.DownloadContacts());
    relay.Stop();

    std::vector<std::u16string> names;
    std::vector<DWORD> flags;
    for (const auto& contact : doc.m_listContacts) {
        names.emplace_back(contact.GetName());
        flags.push_back(contact.GetFlag());
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Phone 1", u"Changed on PC", u"Deleted on PC", u"Gone from phone"}));
    EXPECT_EQ(flags, (std::vector<DWORD>{kFlagClean, kFlagChanged, kFlagDeleted, kFlagClean}));
    ASSERT_EQ(doc.m_listPhone.size(), 3u);

    // The identity is not a safe name: its hash names the folder, inside Thumb.
    const fs::path folder = ContactThumbnails::ThumbFolder() / ContactThumbnails::SafeFolderName(*doc.m_phoneIdentity);
    EXPECT_EQ(folder.parent_path(), ContactThumbnails::ThumbFolder());
    // The file is named by the handle in eight hex digits: 0x9000 would give 00009000.jpg. With
    // the ending and the final zero that is 13 characters, so 16 are enough.
    char name[16];
    std::snprintf(name, sizeof name, "%08x.jpg", unsigned(h1));
    const char16_t* copied = doc.m_listContacts.front().FindContactInfo(kPhotoField);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(fs::path(compat::utf16ToUtf8(copied)), folder / name);
    EXPECT_TRUE(fs::is_regular_file(folder / name));
    // The path now names the copy, but the row must keep its data id, in the merged list as well
    // as in the phone list.
    EXPECT_EQ(doc.m_listContacts.front().FindContactInfoAddr(kPhotoField)->GetDataId(), kPhotoDataId);
    EXPECT_EQ(doc.m_listPhone.front().FindContactInfoAddr(kPhotoField)->GetDataId(), kPhotoDataId);
    EXPECT_EQ(doc.m_listPhone.back().FindContactInfo(kPhotoField), nullptr) << "a photo that cannot be copied goes";

    // Saved: a fresh document reads the merged book.
    CRolodeckDoc again;
    // OnNewDocument loads the stored book, so these contacts come from the file that the download
    // wrote.
    ASSERT_TRUE(again.OnNewDocument());
    EXPECT_EQ(again.m_listContacts.size(), 4u);
    const CContactInfo* saved = again.m_listContacts.front().FindContactInfoAddr(kPhotoField);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->GetDataId(), kPhotoDataId) << "the store keeps the phone's data id of the photo";
}

TEST_F(DownloadTest, AReloadedContactShowsThePhonesRowsAndGainsANameRow)
{
    // As the engine hands a phone contact over: the whole name is the
    // record's name, not a field.
    CPersonalInfo anna;
    anna.SetName(u"Anna Adler");
    anna.SetMemory(1);
    anna.Add(0x0B03, u"+44 7700 900001", nullptr, 0, 1);
    anna.Add(0x0B02, u"0113 496 0001");
    anna.Add(0x0800, u"adler0@example.com", nullptr, 0, 1);
    anna.Add(0x0913, u"1 Mill Lane", nullptr, 3);
    anna.Add(0x0914, u"Leeds", nullptr, 3);
    anna.Add(0xFE10, u"Harbour Works", nullptr, 5);
    anna.Add(0xFE11, u"Pilot", nullptr, 5);
    anna.Add(0x0A00, u"Met at the spring fair.");
    anna.SetAccountHandle(CxString(u"acc"));
    const DWORD handle = phone.book.Add(anna).GetHandle();

    CRolodeckDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    FakeMessageBox boxes({IDOK});
    ASSERT_TRUE(doc.DownloadContacts());
    relay.Stop();
    CRolodeckDoc reloaded;
    ASSERT_TRUE(reloaded.OnNewDocument());

    // Returns a pointer into the given list, valid while that element stays in it, or null when
    // the handle is not there. Both results are asserted before they are used.
    const auto find = [handle](ContactList& list) -> CPersonalInfo* {
        const auto it = std::find_if(
            list.begin(), list.end(), [handle](const CPersonalInfo& c) { return c.GetHandle() == handle; });
        return it == list.end() ? nullptr : &*it;
    };
    CPersonalInfo* downloaded = find(doc.m_listContacts);
    CPersonalInfo* loaded = find(reloaded.m_listContacts);
    ASSERT_NE(downloaded, nullptr);
    ASSERT_NE(loaded, nullptr);

    // Loading a store gives a contact without a given name one that holds
    // its name; every other field comes back as the download kept it.
    EXPECT_EQ(downloaded->FindContactInfo(0x0701), nullptr);
    ASSERT_NE(loaded->FindContactInfo(0x0701), nullptr);
    EXPECT_EQ(std::u16string(loaded->FindContactInfo(0x0701)), u"Anna Adler");
    // Takes the name field added on load out again, so that everything else can be compared with
    // the downloaded contact in one step.
    const CPersonalInfo withoutFix = ContactStore::WithoutNameFix(*loaded);
    EXPECT_EQ(withoutFix, *downloaded);
    EXPECT_EQ(loaded->GetFlag(), downloaded->GetFlag());

    CWndT<QWidget> parent;
    parent.resize(420, 300);
    CContactFieldList list;
    ASSERT_TRUE(list.Create(0x50000000, RECT{0, 0, 420, 300}, &parent, 4208));
    list.Setup(nullptr, &doc.m_listAccounts, &doc.m_listGroups, 0xF2F2F2, TRUE);
    using Rows = std::vector<std::pair<std::u16string, std::u16string>>;
    // Both contacts go through the same widget in the same mode, so a difference between two
    // results can come only from the contacts.
    const auto rows = [&list](const CPersonalInfo& contact) {
        list.ShowContact(&contact, 0);
        Rows out;
        for (int row = 0; row < list.GetItemCount(); ++row)
            out.emplace_back(list.GetItemText(row, 0), list.GetItemText(row, 1));
        return out;
    };
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        list.SetMode(mode);
        const Rows before = rows(*downloaded);
        Rows after = rows(*loaded);
        // Straight after the download the name is in the title only; the
        // Name row comes with the given name the load adds, and is the only
        // row that differs.
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.front(), (std::pair<std::u16string, std::u16string>(u"Name", u"Anna Adler")));
        after.erase(after.begin());
        EXPECT_EQ(after, before);
        // Keeps the comparison from passing on two nearly empty lists. In mode 1 the two numbers,
        // the mail, one Home row, one Work row and the note make six; mode 0 splits the job in two
        // and has seven.
        EXPECT_GE(before.size(), 6u);
    }
}

TEST_F(DownloadTest, ReadAnsweredWhileTheEndedDialogGoesIsFreed)
{
    // Cancel ends the dialog with a read in flight, and the relay answers it
    // while the dialog is torn down. Either the dialog frees the answer or
    // the relay does, because the window is gone: nothing may stay queued
    // for the dead window, where the next message loop would drop it unread.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // The hold is armed anew in each round. The answer races with the teardown, so the run is
        // repeated to give either order a chance to come up.
        relay.HoldAt(C::kReadNext, 1);
        // Kept beyond the dialog's life, because the queue is searched for this window after the
        // dialog has been destroyed.
        HWND window = nullptr;
        {
            CDownloadContactsDlg dialog(&accounts, &groups);
            EXPECT_EQ(verdigo::test::runModal(dialog,
                          [&](CDialog& d) {
                              ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
                              window = d.m_hWnd;
                              verdigo::test::click(verdigo::test::control(d.widget(), 2));
                              // Let go only after the click, so that the answer meets a dialog
                              // that is already ending.
                              relay.Release();
                          }),
                IDCANCEL);
        }
        // The relay logs the close only after it has posted or freed the read.
        // No message loop may run meanwhile: it would drop what this looks for.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const auto closes = [&] { return std::ranges::count(relay.Commands(), int(C::kCloseSession)); };
        // The log grows over the rounds, so round 0 waits for one close and round 11 for twelve.
        // Yielding instead of pumping leaves the queue untouched, and the deadline keeps a missing
        // close from hanging the test.
        while (closes() < round + 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_EQ(closes(), round + 1);
        MSG msg;
        int lost = 0;
        while (PeekMessage(&msg, window, WM_PBOOK_REPLY, WM_PBOOK_REPLY, PM_REMOVE)) {
            // A reply carries an allocated block in lParam, and whoever takes the message out has
            // to delete it.
            delete reinterpret_cast<CPbCmdBlk*>(msg.lParam);
            ++lost;
        }
        EXPECT_EQ(lost, 0) << "a reply was left queued for the destroyed dialog";
    }
    relay.Stop();
    g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& r) { r.bCancel = 0; });
}

// Last of the download tests: the answer stays remembered for the process.
TEST_F(DownloadTest, ARememberedYesSkipsFailedContactsWithinTheBound)
{
    const std::u16string question = kFailed + u"\n\nDo you want to continue?";
    {
        ScriptedPhone scripted;
        for (const auto& contact : phone.book.contacts)
            scripted.book.Add(contact);
        scripted.book.FailOn(7, 0, 60);
        FakeRelay caseRelay(scripted);
        // The real boxes, answered as a person would: Yes with the box ticked,
        // then OK to the end of the download.
        compat::ui::MessageBoxService* strict = &compat::ui::MessageBoxService::current();
        // With null installed the dialog raises real message boxes. The service in use before is
        // kept in strict and put back after the run, so later boxes are not left to the real ones.
        compat::ui::MessageBoxService::install(nullptr);
        struct Shown
        {
            std::u16string text;
            std::u16string check;
            QStringList buttons;
        };
        std::vector<Shown> shown;
        // Keeps a box from being handled twice while it closes. A QPointer turns null when its
        // object dies, so a later box at the same address still counts as new.
        QPointer<QMessageBox> answered;
        QTimer poll;
        poll.setInterval(5);
        // The run blocks in a modal loop, so the boxes are answered from a timer which that loop
        // serves. The click comes last because it closes the box whose text and buttons are read
        // before it.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box == answered)
                return;
            answered = box;
            Shown seen{box->text().toStdU16String(), {}, {}};
            for (QAbstractButton* button : box->buttons())
                seen.buttons.push_back(button->text());
            if (box->checkBox()) {
                seen.check = box->checkBox()->text().toStdU16String();
                box->checkBox()->setChecked(true);
            }
            shown.push_back(seen);
            verdigo::test::grab(box, shown.size() == 1 ? "remembered-question" : "download-ended");
            box->buttons().front()->click(); // Yes, then OK
        });
        poll.start();
        CDownloadContactsDlg dialog(&accounts, &groups);
        EXPECT_EQ(verdigo::test::runModal(dialog), IDCANCEL);
        poll.stop();
        compat::ui::MessageBoxService::install(strict);
        caseRelay.Stop();
        // Asked once; the second failure is answered by the remembered Yes;
        // the third ends the download all the same.
        EXPECT_EQ(caseRelay.Commands(), (std::vector<int>{4, 11, 12, 6, 7, 7, 7, 5}));
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].text, question);
        EXPECT_EQ(shown[0].buttons, (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}));
        EXPECT_EQ(shown[0].check, u"Don't show this message again.");
        EXPECT_TRUE(shown[1].check.empty());
    }
    // A later download skips a failed contact without a box.
    ScriptedPhone scripted;
    for (const auto& contact : phone.book.contacts)
        scripted.book.Add(contact);
    // Only the first read-next fails this time. The remembered Yes repeats it without asking,
    // hence four 7s and all three contacts, and the end of the download brings the one box shown.
    scripted.book.FailOn(7, 1, 60);
    FakeRelay caseRelay(scripted);
    FakeMessageBox boxes({IDOK});
    CDownloadContactsDlg dialog(&accounts, &groups);
    EXPECT_EQ(verdigo::test::runModal(dialog), IDOK);
    caseRelay.Stop();
    EXPECT_EQ(caseRelay.Commands(), (std::vector<int>{4, 11, 12, 6, 7, 7, 7, 7, 5}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Contacts is downloaded successfully.");
    EXPECT_EQ(dialog.m_listDownloaded.size(), 3u);
}
