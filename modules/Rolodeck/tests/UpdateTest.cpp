// Update against the fake relay: the requests for new, changed and deleted
// contacts, the bars, each error text, and what the lists hold afterwards
// however the update ended.
#include "modules/Rolodeck/CRolodeckDoc.h"
#include "modules/Rolodeck/editors/ContactEntryRows.h"
#include "modules/Rolodeck/tests/RolodeckTestData.h"
#include "modules/Rolodeck/tests/support/FakeRelay.h"
#include "modules/Rolodeck/view/CUpdateContactsDlg.h"
#include "rolodeck_ids.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/gui/RefusingQueue.h"

#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace rolodeck;
using rolodeck::test::FakeRelay;
using rolodeck::test::MakeContact;
using rolodeck::test::ScriptedPhone;
using verdigo::test::FakeMessageBox;
using C = CPbCmdBlk;

namespace {

class UpdateTest : public ::testing::Test
{
protected:
    // The phone and the document agree on contacts A, B and C.
    void SetUp() override
    {
        ASSERT_TRUE(doc.OnNewDocument());
        for (const char16_t* name : {u"A", u"B", u"C"}) {
            const auto& added = phone.book.Add(MakeContact(name, u"0101", kNoHandle, kFlagClean));
            doc.m_listPhone.push_back(added);
            doc.m_listContacts.push_back(added);
        }
    }

    CPersonalInfo& working(const char16_t* name)
    {
        for (auto& contact : doc.m_listContacts) {
            if (std::u16string_view(contact.GetName()) == name)
                return contact;
        }
        ADD_FAILURE() << "no working contact";
        return doc.m_listContacts.front();
    }

    // Another document and phone that agree on the fixture's phone book,
    // for a case of its own.
    void agreeOnTheBook(CRolodeckDoc& caseDoc, ScriptedPhone& casePhone) const
    {
        for (const auto& contact : phone.book.contacts) {
            casePhone.book.Add(contact);
            caseDoc.m_listPhone.push_back(contact);
            caseDoc.m_listContacts.push_back(contact);
        }
    }

    std::vector<std::u16string> workingNames() const
    {
        std::vector<std::u16string> names;
        for (const auto& contact : doc.m_listContacts)
            names.emplace_back(contact.GetName());
        return names;
    }

    std::vector<std::u16string> phoneNames() const
    {
        std::vector<std::u16string> names;
        for (const auto& contact : phone.book.contacts)
            names.emplace_back(contact.GetName());
        return names;
    }

    CRolodeckDoc doc;
    ScriptedPhone phone;
    FakeRelay relay{phone};
};

} // namespace

TEST_F(UpdateTest, NothingToDoSendsNothing)
{
    EXPECT_FALSE(doc.UpdateContacts());
    relay.Stop();
    EXPECT_TRUE(relay.Commands().empty());
}

TEST_F(UpdateTest, TwoNewAndOneDeletedWriteInOrder)
{
    doc.m_listContacts.push_back(MakeContact(u"New 1", u"111"));
    doc.m_listContacts.push_back(MakeContact(u"New 2", u"222"));
    working(u"B").SetFlag(kFlagDeleted);
    // Never on the phone: nothing to send, and it goes.
    doc.m_listContacts.push_back(MakeContact(u"Local only", u"333", kNoHandle, kFlagDeleted));

    relay.HoldAt(C::kDelete, 1);
    const auto modal = verdigo::test::whenModalShows([&](QWidget* dialog) {
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
        auto* update = verdigo::test::control<QProgressBar>(dialog, rolodeck::ids::kUpdateBar);
        auto* remove = verdigo::test::control<QProgressBar>(dialog, rolodeck::ids::kDeleteBar);
        EXPECT_EQ(update->maximum(), 2);
        EXPECT_EQ(update->value(), 2);
        EXPECT_EQ(remove->maximum(), 1);
        EXPECT_EQ(remove->value(), 1) << "the bars count requests sent";
        for (const int icon : {4237, 4043})
            EXPECT_GE(verdigo::test::control<QLabel>(dialog, icon)->pixmap().width(), 30) << icon;
        verdigo::test::grab(dialog, "deleting");
        relay.Release();
    });
    EXPECT_TRUE(doc.UpdateContacts());
    relay.Stop();

    const auto requests = relay.Requests();
    EXPECT_EQ(relay.Commands(), (std::vector<int>{4, 8, 8, 10, 5}));
    EXPECT_EQ(requests[1].name, u"New 1");
    EXPECT_EQ(requests[2].name, u"New 2");
    EXPECT_EQ(requests[3].name, u"B");
    EXPECT_EQ(workingNames(), (std::vector<std::u16string>{u"A", u"C", u"New 1", u"New 2"}));
    for (const auto& contact : doc.m_listContacts) {
        EXPECT_EQ(contact.GetFlag(), kFlagClean);
        EXPECT_NE(contact.GetHandle(), kNoHandle);
    }
    ASSERT_EQ(doc.m_listPhone.size(), 2u);
    EXPECT_EQ(std::u16string(doc.m_listPhone.front().GetName()), u"New 1");
    EXPECT_EQ(doc.m_listPhone.front().GetHandle(), working(u"New 1").GetHandle());
    EXPECT_EQ(phoneNames(), (std::vector<std::u16string>{u"A", u"C", u"New 1", u"New 2"}));
}

TEST_F(UpdateTest, ChangedContactIsModified)
{
    working(u"C").SetFlag(kFlagChanged);
    working(u"C").Add(0x0A00, u"a note");
    EXPECT_TRUE(doc.UpdateContacts());
    relay.Stop();
    EXPECT_EQ(relay.Commands(), (std::vector<int>{4, 9, 5}));
    EXPECT_EQ(std::u16string(phone.book.contacts[2].FindContactInfo(0x0A00)), u"a note");
}

// A phone contact without a given name gains one from the store's name fix
// when the store is loaded again. An update after the user changed another
// field must not write that given name to the phone (a family-name-only
// contact would then show "Smith Smith"); one the user entered is written.
// The phone must still get the contact's name: the full editor empties it
// (the name lives in the name fields), and the name fix is then the only
// name the contact has left.
TEST_F(UpdateTest, TheStoresNameFixIsNotSentUnlessTheUserEnteredIt)
{
    struct Case
    {
        const char* name;
        bool withFamily; // the phone holds a family name beside the whole name
        std::function<void(CPersonalInfo&)> edit;
        const char16_t* givenOnPhone; // null: the phone keeps no given name
        const char16_t* nameSent; // the whole name the phone gets
    };
    const auto rebuild = [](CPersonalInfo& contact) { contact = RebuildContact(contact, BuildEntryRows(contact)); };
    const Case cases[] = {
        {"another field changed", true, [](CPersonalInfo&) {}, nullptr, u"Smith"},
        {"the full editor's rebuild, name entry untouched", true, rebuild, nullptr, u"Smith"},
        {"the full editor's rebuild of a contact named only by its whole name", false, rebuild, nullptr, u"Smith"},
        {"the given name entered by the user", true,
            [](CPersonalInfo& contact) {
                contact.Del(0x0701);
                contact.Add(0x0701, u"John");
            },
            u"John", u"Smith"},
        {"the given name entered by the user in the full editor", false,
            [&rebuild](CPersonalInfo& contact) {
                rebuild(contact);
                contact.Del(0x0701);
                contact.Add(0x0701, u"John");
            },
            u"John", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPersonalInfo family;
        family.SetName(u"Smith");
        family.SetMemory(1);
        if (c.withFamily)
            family.Add(0x0702, u"Smith", nullptr, 7);
        family.Add(0x0B03, u"0202", nullptr, 8);
        const CPersonalInfo onPhone = phone.book.Add(family);

        // Downloaded and saved, then loaded by the next run of the host.
        doc.m_listContacts.push_back(onPhone);
        ASSERT_NE(doc.SaveContacts(), 0);
        CRolodeckDoc next;
        ASSERT_TRUE(next.OnNewDocument());
        next.m_listPhone = doc.m_listPhone;
        next.m_listPhone.push_back(onPhone);
        CPersonalInfo* loaded = nullptr;
        for (auto& contact : next.m_listContacts)
            if (contact.GetHandle() == onPhone.GetHandle())
                loaded = &contact;
        ASSERT_NE(loaded, nullptr);
        ASSERT_NE(loaded->FindContactInfo(0x0701), nullptr) << "the store's name fix";

        loaded->Add(0x0A00, u"a note");
        c.edit(*loaded);
        loaded->SetFlag(kFlagChanged);
        EXPECT_TRUE(next.UpdateContacts());

        auto& written = phone.book.contacts.back();
        EXPECT_EQ(std::u16string(written.FindContactInfo(0x0A00)), u"a note");
        EXPECT_EQ(std::u16string(written.GetName()), c.nameSent);
        if (c.withFamily) {
            EXPECT_EQ(std::u16string(written.FindContactInfo(0x0702)), u"Smith");
        }
        if (c.givenOnPhone)
            EXPECT_EQ(std::u16string(written.FindContactInfo(0x0701)), c.givenOnPhone);
        else
            EXPECT_EQ(written.FindContactInfo(0x0701), nullptr);
        doc.m_listContacts.remove_if([&](const CPersonalInfo& x) { return x.GetHandle() == onPhone.GetHandle(); });
    }
    relay.Stop();
    EXPECT_EQ(relay.Commands(), (std::vector<int>{4, 9, 5, 4, 9, 5, 4, 9, 5, 4, 9, 5, 4, 9, 5}));
}

TEST_F(UpdateTest, StopDuringTheSecondOfThreeAddsFinishesThatOneThenCloses)
{
    for (const char16_t* name : {u"N1", u"N2", u"N3"})
        doc.m_listContacts.push_back(MakeContact(name, u"9"));
    relay.HoldAt(C::kAdd, 2);
    const auto modal = verdigo::test::whenModalShows([&](QWidget* dialog) {
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
        verdigo::test::click(verdigo::test::control(dialog, rolodeck::ids::kStopButton));
        EXPECT_FALSE(verdigo::test::control(dialog, rolodeck::ids::kStopButton)->isEnabled());
        relay.Release();
    });
    EXPECT_FALSE(doc.UpdateContacts());
    relay.Stop();
    EXPECT_EQ(relay.Commands(), (std::vector<int>{4, 8, 8, 5}));
    EXPECT_EQ(working(u"N1").GetFlag(), kFlagClean);
    EXPECT_EQ(working(u"N2").GetFlag(), kFlagClean);
    EXPECT_EQ(working(u"N3").GetFlag(), kFlagChanged);
    EXPECT_EQ(working(u"N3").GetHandle(), kNoHandle);
}

TEST_F(UpdateTest, FailuresShowTheirTextCloseTheSessionAndRemoveOnlyConfirmedDeletes)
{
    struct Case
    {
        const char* name;
        std::function<void(CRolodeckDoc&, ScriptedPhone&)> script;
        std::vector<int> commands;
        std::u16string text;
        std::vector<std::u16string> workingAfter;
        std::vector<std::u16string> phoneAfter;
    };
    auto flag = [](CRolodeckDoc& d, const char16_t* name, DWORD value) {
        for (auto& contact : d.m_listContacts) {
            if (std::u16string_view(contact.GetName()) == name)
                contact.SetFlag(value);
        }
    };
    const std::vector<Case> cases = {
        {"phone full while adding",
            [&](CRolodeckDoc& d, ScriptedPhone& p) {
                d.m_listContacts.push_back(MakeContact(u"New", u"07123"));
                flag(d, u"B", kFlagDeleted);
                p.book.capacity = 3;
            },
            {4, 8, 5},
            u"Failed to write Name: New\nPhone No.: 07123 \nto the handset Contacts.\n\nCAUSE: Your handset Contacts "
            u"is full!",
            {u"A", u"B", u"C", u"New"}, {u"A", u"B", u"C"}},
        {"modify rejected",
            [&](CRolodeckDoc& d, ScriptedPhone& p) {
                flag(d, u"A", kFlagChanged);
                p.book.FailOn(C::kModify, 1, 50);
            },
            {4, 9, 5}, u"Failed to write Name: A\nPhone No.: 0101 \nto the handset Contacts.", {u"A", u"B", u"C"},
            {u"A", u"B", u"C"}},
        {"second delete fails",
            [&](CRolodeckDoc& d, ScriptedPhone& p) {
                flag(d, u"A", kFlagDeleted);
                flag(d, u"C", kFlagDeleted);
                p.book.FailOn(C::kDelete, 2, 50);
            },
            {4, 10, 10, 5}, u"Failed to update contact entries to handset.", {u"B", u"C"}, {u"B", u"C"}},
        {"phone gone",
            [&](CRolodeckDoc& d, ScriptedPhone& p) {
                flag(d, u"A", kFlagDeleted);
                p.book.absent = true;
            },
            {4}, u"Failed to update contact entries to handset.", {u"A", u"B", u"C"}, {u"A", u"B", u"C"}},
    };
    relay.Stop();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRolodeckDoc caseDoc;
        ScriptedPhone casePhone;
        agreeOnTheBook(caseDoc, casePhone);
        c.script(caseDoc, casePhone);
        FakeRelay caseRelay(casePhone);
        FakeMessageBox boxes({IDOK});
        EXPECT_FALSE(caseDoc.UpdateContacts());
        caseRelay.Stop();
        EXPECT_EQ(caseRelay.Commands(), c.commands);
        if (c.commands.size() > 1) {
            EXPECT_FALSE(caseRelay.Requests().back().answered) << "the open session is closed, unanswered";
        }
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.text);
        EXPECT_EQ(boxes.shown[0].caption, u"Verdigo");
        std::vector<std::u16string> names;
        for (const auto& contact : caseDoc.m_listContacts)
            names.emplace_back(contact.GetName());
        EXPECT_EQ(names, c.workingAfter);
        std::vector<std::u16string> onPhone;
        for (const auto& contact : casePhone.book.contacts)
            onPhone.emplace_back(contact.GetName());
        EXPECT_EQ(onPhone, c.phoneAfter);
    }
}

// A request the full queue refuses comes back failed: its failure is shown
// and the update ends as after the phone's own, never waiting.
TEST_F(UpdateTest, ARequestTheFullQueueRefusesFailsLikeAnyOther)
{
    struct Case
    {
        const char* name;
        int refused; // the insert: 1 the open, 2 the add
        std::vector<int> commands;
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {"the open", 1, {}, u"Failed to update contact entries to handset."},
        {"the add", 2, {4, 5}, u"Failed to write Name: New\nPhone No.: 07123 \nto the handset Contacts."},
    };
    relay.Stop();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRolodeckDoc caseDoc;
        ScriptedPhone casePhone;
        agreeOnTheBook(caseDoc, casePhone);
        caseDoc.m_listContacts.push_back(MakeContact(u"New", u"07123"));
        FakeRelay caseRelay(casePhone);
        verdigo::test::RefusingQueue queue({c.refused});
        FakeMessageBox boxes({IDOK});
        EXPECT_FALSE(caseDoc.UpdateContacts());
        caseRelay.Stop();
        EXPECT_EQ(caseRelay.Commands(), c.commands);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.text);
        EXPECT_EQ(casePhone.book.contacts.size(), 3u);
    }
}

// What the phone took before a failure is saved at once: the new
// contact's handle and the state of every other, so the next run (even
// after a restart) modifies the new contact rather than adding it twice.
TEST_F(UpdateTest, AFailedUpdateSavesWhatThePhoneTook)
{
    doc.m_listContacts.push_back(MakeContact(u"New", u"07123"));
    working(u"B").SetFlag(kFlagDeleted);
    phone.book.FailOn(C::kDelete, 1, 50);
    FakeMessageBox boxes({IDOK});
    EXPECT_FALSE(doc.UpdateContacts());
    relay.Stop();
    EXPECT_EQ(relay.Commands(), (std::vector<int>{4, 8, 10, 5}));
    ASSERT_EQ(boxes.shown.size(), 1u);

    CRolodeckDoc stored;
    ASSERT_TRUE(stored.OnNewDocument());
    std::vector<std::u16string> names;
    DWORD storedHandle = kNoHandle;
    for (const auto& contact : stored.m_listContacts) {
        names.emplace_back(contact.GetName());
        if (std::u16string_view(contact.GetName()) == u"New")
            storedHandle = contact.GetHandle();
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"B", u"C", u"New"}));
    ASSERT_EQ(phone.book.contacts.size(), 4u);
    EXPECT_EQ(storedHandle, phone.book.contacts.back().GetHandle());
}

// An add the phone stored while its answer was lost (the link went): the
// phone holds the new contact, the PC still has it as new. The next sync
// takes the phone's copy for it instead of writing it a second time.
TEST_F(UpdateTest, AnAddStoredWithoutAnAnswerIsNotWrittenAgain)
{
    doc.m_listContacts.push_back(MakeContact(u"New", u"07123"));
    phone.book.Add(MakeContact(u"New", u"07123", kNoHandle, kFlagClean));
    {
        FakeMessageBox boxes({IDOK});
        ASSERT_TRUE(doc.DownloadContacts());
    }
    EXPECT_FALSE(doc.UpdateContacts()) << "nothing was left to write";
    relay.Stop();
    EXPECT_EQ(phoneNames(), (std::vector<std::u16string>{u"A", u"B", u"C", u"New"}));
    EXPECT_EQ(workingNames(), (std::vector<std::u16string>{u"A", u"B", u"C", u"New"}));
    EXPECT_EQ(working(u"New").GetHandle(), phone.book.contacts.back().GetHandle());
}

// A read the user chose to skip during the download leaves the phone's
// contacts out of the snapshot although the phone still has them: the
// update must not write them again as new contacts, nor drop the PC's
// change or delete of them.
// A modify with the photo bit set and no photo asks the phone to remove the
// contact's picture. A phone picture the PC never got (too large to send,
// or not kept by the download) is not the user's to have removed: every
// edit in the full editor sets the bit.
TEST_F(UpdateTest, AnEditRemovesOnlyAPhotoThePcKnew)
{
    const std::u16string photo = u"/photos/b.jpg";
    struct Case
    {
        const char* name;
        bool snapshotPhoto;
        bool workingPhoto;
        DWORD sentFlag;
    };
    for (const Case& c : std::vector<Case>{
             {"a picture the PC never had stays on the phone", false, false, kFlagChanged},
             {"a picture the user cleared is removed", true, false, kFlagChangedPhoto},
             {"a picture the user set is sent", false, true, kFlagChangedPhoto},
         }) {
        SCOPED_TRACE(c.name);
        relay.ClearLog();
        for (auto& contact : doc.m_listPhone) {
            contact.Del(kPhotoField);
            if (c.snapshotPhoto && std::u16string_view(contact.GetName()) == u"B")
                contact.Add(kPhotoField, photo.c_str());
        }
        CPersonalInfo& edited = working(u"B");
        edited.Del(kPhotoField);
        if (c.workingPhoto)
            edited.Add(kPhotoField, photo.c_str());
        edited.SetFlag(kFlagChangedPhoto);
        EXPECT_TRUE(doc.UpdateContacts());
        const auto requests = relay.Requests();
        ASSERT_EQ(relay.Commands(), (std::vector<int>{4, 9, 5}));
        EXPECT_EQ(requests[1].name, u"B");
        EXPECT_EQ(requests[1].flag, c.sentFlag);
        // The update made the phone's copies the snapshot: back to A, B, C.
        doc.m_listPhone.clear();
        for (const auto& contact : phone.book.contacts)
            doc.m_listPhone.push_back(contact);
    }
    relay.Stop();
}

TEST_F(UpdateTest, ASyncWhoseDownloadSkippedContactsWritesNoCopies)
{
    working(u"B").SetFlag(kFlagChanged);
    working(u"B").Add(0x0A00, u"a note");
    working(u"C").SetFlag(kFlagDeleted);
    doc.m_listContacts.push_back(MakeContact(u"New", u"07123"));
    phone.book.FailOn(C::kReadFirst, 1, 60);
    {
        // Go on after the failed read; then the download's success box.
        FakeMessageBox boxes({IDYES, IDOK});
        ASSERT_TRUE(doc.DownloadContacts());
    }
    EXPECT_TRUE(doc.m_listPhone.size() < phone.book.contacts.size()) << "the download skipped nothing";
    EXPECT_TRUE(doc.UpdateContacts());
    relay.Stop();
    EXPECT_EQ(phoneNames(), (std::vector<std::u16string>{u"A", u"B", u"New"}));
    const char16_t* note = phone.book.contacts[1].FindContactInfo(0x0A00);
    ASSERT_NE(note, nullptr) << "the change of B was not written";
    EXPECT_EQ(std::u16string(note), u"a note");
    EXPECT_EQ(workingNames(), (std::vector<std::u16string>{u"A", u"B", u"New"}));
}

TEST_F(UpdateTest, PhoneSideDeleteComesBackAsANewContact)
{
    // The phone lost B; the next download keeps B in the working list and
    // the update writes it again, as the merge rules say.
    phone.book.contacts.erase(phone.book.contacts.begin() + 1);
    doc.m_listPhone.clear();
    for (const auto& contact : phone.book.contacts)
        doc.m_listPhone.push_back(contact);
    EXPECT_TRUE(doc.UpdateContacts());
    relay.Stop();
    EXPECT_EQ(relay.Commands(), (std::vector<int>{4, 8, 5}));
    EXPECT_EQ(phoneNames(), (std::vector<std::u16string>{u"A", u"C", u"B"}));
}
