// The phone book road end to end, as a user takes it: verdigo-agent with a
// sample phone, Dashlet, Veyor and Keystone as real processes, driven
// through Keystone's test probe. The contacts module is opened, the phone
// book downloaded, one contact edited, one deleted and one added in the
// module's own dialogs, and the changes written with Sync. The agent's
// image must then hold exactly those changes, the store file every contact
// as the agent holds it, and a further Sync must bring nothing new. The
// same road again with the agent killed while the update writes.
#include "compat/commonry/Commonry.h"
#include "compat/win/TextCodec.h"
#include "modules/Rolodeck/CRolodeckDoc.h"
#include "modules/Rolodeck/store/ContactStore.h"
#include "modules/Rolodeck/store/ContactStoreFile.h"
#include "modules/Rolodeck/store/ContactThumbnails.h"
#include "modules/Rolodeck/tests/PhoneBookCompare.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/gui/ProbeClient.h"
#include "sdk/tests/support/suite/SuiteRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

namespace fs = std::filesystem;
using namespace verdigo::test;
using namespace rolodeck::test;

namespace {

// The large sample phone of the download check, and the one scripts/run
// starts.
constexpr int kLargeSample = 500;
constexpr int kRunSample = 50;
constexpr const char* kMain = "Verdigo";
constexpr const char* kEditor = "Edit Contact Entry";
// The field dialogs are titled after the field they edit.
constexpr const char* kPhoneEntry = "Phone";
constexpr const char* kNameEntry = "Name";
constexpr const char* kContactList = "4201";
constexpr const char* kEntryList = "4219";
constexpr const char* kDetailList = "4208";
constexpr const char* kCmdEdit = "36005";
constexpr const char* kCmdNew = "36006";
constexpr const char* kCmdDelete = "36007";
constexpr const char* kCmdSync = "36010";
constexpr const char* kSyncButton = "4207";
constexpr std::size_t kNameCell = 3;
constexpr const char* kAddName = "36019";
constexpr const char* kAddPhone = "36012";
constexpr const char* kDownloaded = "Contacts is downloaded successfully.";
constexpr std::uint16_t kModifyContact = 115;
constexpr std::uint16_t kMobileElement = 0x0B03;

constexpr const char* kNewNumber = "+1 555 0100 77";
constexpr const char* kAddedGiven = "Zora";
constexpr const char* kAddedFamily = "Quillfeather";
constexpr const char* kAddedNumber = "555 0199";

bool isPhoneElement(const agent::ContactElement& element)
{
    return (element.type >> 8) == 0x0B;
}

std::string utf8(const std::u16string& text)
{
    return compat::utf16ToUtf8(text);
}

// type and value of each field, the label left out: what a change must
// keep or alter.
std::multiset<std::pair<std::uint16_t, std::string>> fieldTexts(const agent::Contact& contact)
{
    std::multiset<std::pair<std::uint16_t, std::string>> texts;
    for (const auto& element : contact.fields)
        texts.emplace(element.type, utf8(elementValue(element)));
    return texts;
}

std::string nameOf(const agent::Contact& contact)
{
    for (const auto& element : contact.fields)
        if (element.type == kNameElement)
            return utf8(elementValue(element));
    return {};
}

class PhoneBookThroughSuite : public ::testing::Test
{
protected:
    // The sample phone as the agent made it, read from its own image
    // with the agent stopped; then the suite connects to a new agent on it.
    void startWithSamplePhone(int sample, const std::vector<std::string>& agentFaults)
    {
        m_sample = sample;
        m_suite.startAgent(sample);
        ASSERT_NE(m_suite.agent().port(), 0) << "see " << m_suite.agent().log();
        ASSERT_EQ(m_suite.agent().stop(30000).value_or(-1), 0);
        m_before = readPhone(m_suite.phoneImage());
        ASSERT_EQ(m_before.size(), std::size_t(sample));
        m_suite.startAgent(0, 0, agentFaults);
        ASSERT_NE(m_suite.agent().port(), 0) << "see " << m_suite.agent().log();
        m_suite.pointEngineAtAgent();
        ASSERT_TRUE(m_suite.startSuiteAndConnect(true));
        m_host.emplace(m_suite.hostProcess());
    }

    ProbeClient& host() { return *m_host; }

    void expectOk(const std::vector<std::string>& request)
    {
        const auto answer = host().ask(request);
        EXPECT_TRUE(answer.ok) << request.front() << ": " << answer.error;
    }

    bool windowGone(const std::string& title)
    {
        return pumpUntil([&] { return !host().windowShows(title); }, std::chrono::seconds(30));
    }

    // The names in the module's contact list: a row is "item", selected,
    // then the cells; the first cell holds only the account icon.
    std::vector<std::string> listedNames()
    {
        std::vector<std::string> names;
        for (const auto& row : host().ask({"items", kMain, kContactList}).rows)
            if (row.size() > kNameCell)
                names.push_back(row[kNameCell]);
        return names;
    }

    // The sidebar's Contacts item shows the module's view.
    void openContacts()
    {
        const auto clicked = host().askUntilOk({"item", kMain, "0", "Contacts"});
        ASSERT_TRUE(clicked.ok) << clicked.error;
        ASSERT_TRUE(host().askUntilOk({"items", kMain, kContactList}).ok) << "the contact list does not show";
    }

    // Sync (download, then update) as the File menu runs it; returns once
    // it is done. The download says so in a box.
    void sync()
    {
        const std::size_t boxes = host().boxTexts().size();
        // The button follows the engine's status, while the view takes the
        // click only once the host has told it of the connection a moment
        // later: a click before that does nothing, so it is made again.
        const auto started
            = [&] { return host().windowShows("Downloading Contacts...") || host().boxTexts().size() > boxes; };
        ASSERT_TRUE(pumpUntil(
            [&] {
                return host().askUntilOk({"click", kMain, kSyncButton}).ok
                    && pumpUntil(started, std::chrono::seconds(5));
            },
            std::chrono::seconds(120)))
            << "Sync never started";
        EXPECT_TRUE(pumpUntil([&] { return host().boxTexts().size() > boxes; }, std::chrono::seconds(180)));
        EXPECT_TRUE(windowGone("Downloading Contacts...") && windowGone("Updating Contacts..."));
        const auto texts = host().boxTexts();
        ASSERT_EQ(texts.size(), boxes + 1) << "last box: " << (texts.empty() ? "" : texts.back());
        EXPECT_EQ(texts.back(), kDownloaded);
    }

    // Types into a dialog's control; on failure, says why and what shows.
    void typeInto(const char* window, const char* control, const std::string& text)
    {
        const auto typed = host().askUntilOk({"type", window, control, text});
        if (typed.ok)
            return;
        std::string shown;
        for (const auto& row : host().ask({"windows"}).rows)
            if (!row.empty() && row[0] == "window")
                shown += " \"" + (row.size() > 1 ? row[1] : std::string()) + "\"";
        FAIL() << window << " " << control << ": " << typed.error << "; windows:" << shown;
    }

    void selectContact(const std::string& name)
    {
        expectOk({"item", kMain, kContactList, name});
        EXPECT_TRUE(pumpUntil([&] {
            for (const auto& row : host().ask({"items", kMain, kContactList}).rows)
                if (row.size() > kNameCell && row[kNameCell] == name && row[1] == "1")
                    return true;
            return false;
        })) << name
            << " is not selected";
    }

    // The sample contact the view shows on its right side, told by its
    // mobile number: names repeat in a large sample, the numbers do not.
    std::optional<std::uint32_t> shownContact()
    {
        std::set<std::string> cells;
        for (const auto& row : host().ask({"items", kMain, kDetailList}).rows)
            for (std::size_t i = 2; i < row.size(); ++i)
                cells.insert(row[i]);
        for (const auto& [handle, contact] : m_before)
            for (const auto& element : contact.fields)
                if (element.type == kMobileElement && cells.count(utf8(elementValue(element))))
                    return handle;
        return std::nullopt;
    }

    // Selects the first row of that name and says which contact it is.
    std::optional<std::uint32_t> selectFirstOfName(const std::string& name)
    {
        selectContact(name);
        std::optional<std::uint32_t> shown;
        pumpUntil([&] { return (shown = shownContact()).has_value(); });
        return shown;
    }

    // Picks the contacts to change from the list the user sees: the first
    // row, to edit, and the first row of the next name, to delete (a click
    // on a name takes its first row).
    void chooseContacts()
    {
        const auto names = listedNames();
        ASSERT_EQ(names.size(), std::size_t(m_sample));
        const auto next = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n != names.front(); });
        ASSERT_NE(next, names.end());
        m_edited = selectFirstOfName(names.front());
        m_deleted = selectFirstOfName(*next);
        ASSERT_TRUE(m_edited && m_deleted && *m_edited != *m_deleted)
            << "the view does not show which contact is selected; listed first: \"" << names.front() << "\"";
        const auto& edited = m_before.at(*m_edited);
        m_oldNumber = utf8(elementValue(*std::find_if(edited.fields.begin(), edited.fields.end(), isPhoneElement)));
    }

    // The edited contact's first phone number becomes kNewNumber, through
    // the editor and its field dialog.
    void editContact()
    {
        ASSERT_EQ(selectFirstOfName(nameOf(m_before.at(*m_edited))), m_edited);
        expectOk({"command", kMain, kCmdEdit});
        ASSERT_TRUE(host().askUntilOk({"item", kEditor, kEntryList, m_oldNumber}).ok) << "no row " << m_oldNumber;
        ASSERT_TRUE(host().askUntilOk({"click", kEditor, "4220"}).ok) << "Modify stays disabled";
        typeInto(kPhoneEntry, "4224", kNewNumber);
        if (HasFatalFailure())
            return;
        expectOk({"click", kPhoneEntry, "1"});
        ASSERT_TRUE(windowGone(kPhoneEntry));
        expectOk({"click", kEditor, "1"});
        ASSERT_TRUE(windowGone(kEditor));
    }

    void deleteContact()
    {
        const std::string name = nameOf(m_before.at(*m_deleted));
        const auto listed = [&] {
            const auto names = listedNames();
            return std::make_pair(names.size(), std::count(names.begin(), names.end(), name));
        };
        const auto before = listed();
        ASSERT_EQ(selectFirstOfName(name), m_deleted) << "the first row of " << name << " is another contact";
        // The question is answered Yes, its default.
        expectOk({"command", kMain, kCmdDelete});
        EXPECT_TRUE(pumpUntil([&] { return listed() == std::make_pair(std::size_t(m_sample - 1), before.second - 1); }))
            << name << " is still listed";
    }

    // A new contact with a given and family name and one phone number.
    void addContact()
    {
        expectOk({"command", kMain, kCmdNew});
        ASSERT_TRUE(host().askUntilOk({"command", kEditor, kAddName}).ok);
        typeInto(kNameEntry, "4259", kAddedGiven);
        if (HasFatalFailure())
            return;
        expectOk({"type", kNameEntry, "4248", kAddedFamily});
        expectOk({"click", kNameEntry, "1"});
        ASSERT_TRUE(windowGone(kNameEntry));
        expectOk({"command", kEditor, kAddPhone});
        typeInto(kPhoneEntry, "4224", kAddedNumber);
        if (HasFatalFailure())
            return;
        expectOk({"click", kPhoneEntry, "1"});
        ASSERT_TRUE(windowGone(kPhoneEntry));
        expectOk({"click", kEditor, "1"});
        ASSERT_TRUE(windowGone(kEditor));
        EXPECT_TRUE(pumpUntil([&] { return listedNames().size() == std::size_t(m_sample); }));
    }

    // The road both cases share: the suite on a sample phone, the contacts
    // module opened, the phone book downloaded, and one contact edited, one
    // deleted and one added in the module's dialogs.
    void downloadAndChange(int sample, const std::vector<std::string>& agentFaults = {})
    {
        startWithSamplePhone(sample, agentFaults);
        using Step = void (PhoneBookThroughSuite::*)();
        for (Step step : {&PhoneBookThroughSuite::openContacts, &PhoneBookThroughSuite::sync,
                 &PhoneBookThroughSuite::chooseContacts, &PhoneBookThroughSuite::editContact,
                 &PhoneBookThroughSuite::deleteContact, &PhoneBookThroughSuite::addContact}) {
            if (HasFatalFailure())
                return;
            (this->*step)();
        }
    }

    // The phone holds the sample with exactly the three changes; the
    // added contact's handle.
    std::uint32_t expectPhoneHoldsTheChanges(const std::map<std::uint32_t, agent::Contact>& after)
    {
        EXPECT_EQ(after.size(), m_before.size());
        EXPECT_EQ(after.count(*m_deleted), 0u) << "the deleted contact is still on the phone";
        std::uint32_t added = 0;
        for (const auto& [handle, contact] : after) {
            SCOPED_TRACE(testing::Message() << "handle " << handle);
            const auto was = m_before.find(handle);
            if (was == m_before.end()) {
                EXPECT_EQ(added, 0u) << "a second new contact";
                added = handle;
                const auto texts = fieldTexts(contact);
                EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const auto& t) {
                    return t.second.find(kAddedGiven) != std::string::npos
                        && t.second.find(kAddedFamily) != std::string::npos;
                })) << "the new contact's name is missing";
                EXPECT_EQ(std::count_if(contact.fields.begin(), contact.fields.end(),
                              [](const auto& e) { return isPhoneElement(e) && utf8(elementValue(e)) == kAddedNumber; }),
                    1);
                continue;
            }
            auto expected = fieldTexts(was->second);
            if (handle == *m_edited) {
                const auto old = std::find_if(expected.begin(), expected.end(),
                    [&](const auto& t) { return (t.first >> 8) == 0x0B && t.second == m_oldNumber; });
                EXPECT_NE(old, expected.end());
                if (old != expected.end()) {
                    const auto type = old->first;
                    expected.erase(old);
                    expected.emplace(type, kNewNumber);
                }
            }
            EXPECT_EQ(fieldTexts(contact), expected);
        }
        EXPECT_NE(added, 0u) << "the new contact is not on the phone";
        return added;
    }

    // The store file, read by a fresh document once the suite has ended,
    // holds the phone's contacts.
    void expectStoreHolds(const std::map<std::uint32_t, agent::Contact>& phone)
    {
        CRolodeckDoc stored;
        ASSERT_TRUE(stored.OnNewDocument());
        std::map<DWORD, const CPersonalInfo*> byHandle;
        for (const auto& contact : stored.m_listContacts)
            EXPECT_TRUE(byHandle.emplace(contact.GetHandle(), &contact).second) << "two contacts with one handle";
        EXPECT_EQ(byHandle.size(), phone.size());
        const std::u16string identity(g_cap.szDeviceId, std::char_traits<char16_t>::length(g_cap.szDeviceId));
        const fs::path thumbs
            = rolodeck::ContactThumbnails::ThumbFolder() / rolodeck::ContactThumbnails::SafeFolderName(identity);
        for (const auto& [handle, contact] : phone) {
            const auto found = byHandle.find(handle);
            ASSERT_NE(found, byHandle.end()) << "contact " << handle << " is not in the store";
            expectSameContact(contact, *found->second, thumbs);
        }
    }

    // The store a failed update left: every contact of the sample is still
    // there, the deleted one still marked for the next update, the edited
    // one with its new number, and the added one.
    void expectStoreKeptEveryChange(const fs::path& store)
    {
        std::ifstream in(store, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        rolodeck::ContactList contacts;
        rolodeck::AccountList accounts;
        rolodeck::GroupList groups;
        ASSERT_EQ(
            rolodeck::ContactStore::ReadStore(bytes, contacts, accounts, groups), rolodeck::ContactStore::Result::Ok);
        std::map<DWORD, CPersonalInfo*> byHandle;
        CPersonalInfo* added = nullptr;
        for (auto& contact : contacts) {
            byHandle.emplace(contact.GetHandle(), &contact);
            const char16_t* family = contact.FindContactInfo(0x0702);
            if (family && utf8(family) == kAddedFamily)
                added = &contact;
        }
        for (const auto& [handle, contact] : m_before) {
            EXPECT_EQ(byHandle.count(handle), 1u) << "contact " << handle << " left the store";
        }
        if (const auto deleted = byHandle.find(*m_deleted); deleted != byHandle.end()) {
            EXPECT_EQ(deleted->second->GetFlag(), 32u) << "the deleted contact is no longer marked";
        }
        ASSERT_NE(added, nullptr) << "the new contact left the store";
        EXPECT_EQ(utf8(added->FindContactInfoEx(0x0701)), kAddedGiven);
        const auto edited = byHandle.find(*m_edited);
        ASSERT_NE(edited, byHandle.end());
        bool editedNumber = false;
        for (int i = 0; i < edited->second->GetContactInfoCount(); ++i) {
            const CContactInfo& field = edited->second->GetContactInfo(i);
            editedNumber = editedNumber
                || (field.IsPhoneType()
                    && field.GetInfoString() == asStoredPhone(field.GetType(), compat::utf8ToUtf16(kNewNumber)));
        }
        EXPECT_TRUE(editedNumber) << "the edited number is not in the store";
    }

    SuiteRun m_suite;
    std::optional<ProbeClient> m_host;
    int m_sample = 0;
    std::map<std::uint32_t, agent::Contact> m_before;
    std::optional<std::uint32_t> m_edited;
    std::optional<std::uint32_t> m_deleted;
    std::string m_oldNumber;
};

// The large sample: the store then shows the whole download of
// --sample 500 through the suite, every contact as the agent holds it.
TEST_F(PhoneBookThroughSuite, EditDeleteAndAddReachThePhoneAndTheStore)
{
    downloadAndChange(kLargeSample);
    if (HasFatalFailure())
        return;
    sync();
    // The next download brings nothing new: the phone and the store stay.
    sync();
    const auto shot = host().ask({"grab", kMain, "contacts-after-update"});
    if (shot.ok && !shot.rows.empty() && !shot.rows[0].empty()) {
        std::error_code error;
        fs::create_directories(artifactFolder(), error);
        fs::copy_file(shot.rows[0][0], artifactFolder() / "PhoneBookThroughSuite-contacts-after-update.png",
            fs::copy_options::overwrite_existing, error);
    }

    m_suite.stopSuiteWithNothingLeft();
    ASSERT_EQ(m_suite.agent().stop(30000).value_or(-1), 0);
    const auto after = readPhone(m_suite.phoneImage());
    expectPhoneHoldsTheChanges(after);
    expectStoreHolds(after);
}

TEST_F(PhoneBookThroughSuite, AnUpdateCutByTheAgentsDeathLosesNothingAndTheNextOneCompletesIt)
{
    // The first write of the update is held until the agent is killed.
    downloadAndChange(kRunSample, {"--fault", "stall@" + std::to_string(kModifyContact)});
    if (HasFatalFailure())
        return;
    const int port = m_suite.agent().port();

    const std::size_t boxes = host().boxTexts().size();
    expectOk({"command", kMain, kCmdSync});
    ASSERT_TRUE(pumpUntil([&] { return host().windowShows("Updating Contacts..."); }, std::chrono::seconds(120)))
        << "the update did not start";
    ASSERT_TRUE(m_suite.agent().kill(30000));

    // The user is told, and the update ends.
    ASSERT_TRUE(pumpUntil([&] { return host().boxTexts().size() > boxes + 1; }, std::chrono::seconds(120)))
        << "no message after the phone vanished";
    EXPECT_TRUE(windowGone("Updating Contacts..."));
    const auto texts = host().boxTexts();
    EXPECT_EQ(texts[boxes], kDownloaded);
    // "Failed to write Name: ..." or "Failed to update contact entries to handset."
    EXPECT_EQ(texts.back().rfind("Failed to ", 0), 0u) << texts.back();

    // Nothing lost on the phone: every contact of the sample but the
    // deleted one is still there.
    {
        const auto phone = readPhone(m_suite.phoneImage());
        for (const auto& [handle, contact] : m_before) {
            if (handle != *m_deleted) {
                EXPECT_EQ(phone.count(handle), 1u) << "contact " << handle << " left the phone";
            }
        }
    }
    // The store as the failed update left it, read once the suite has ended
    // (a contact record read here would keep the suite's shared phone
    // characters mapped past its end).
    std::error_code error;
    const fs::path storeCopy = fs::path(std::getenv("VERDIGO_ROOT")) / "store-after-the-failed-update.pbf";
    ASSERT_TRUE(fs::copy_file(rolodeck::ContactStoreFile(CRolodeckDoc().StoreFolder()).storePath(), storeCopy,
        fs::copy_options::overwrite_existing, error))
        << error.message();

    // The engine has seen the phone go.
    EXPECT_TRUE(pumpUntil([] { return g_nEngineStatus == SuiteRun::kNoPhone; }, std::chrono::seconds(60)));
    // A new agent on the same phone data; the next update completes it.
    // The status says the engine is back; the cable flag may already have
    // been taken by the panel's timer.
    m_suite.startAgent(0, port);
    ASSERT_EQ(m_suite.agent().port(), port) << "see " << m_suite.agent().log();
    ASSERT_TRUE(pumpUntil([] { return g_nEngineStatus == SuiteRun::kConnected; }, std::chrono::seconds(120)))
        << "the engine did not connect to the new agent: status " << g_nEngineStatus << ", see "
        << m_suite.agent().log();
    sync();
    sync();

    m_suite.stopSuiteWithNothingLeft();
    ASSERT_EQ(m_suite.agent().stop(30000).value_or(-1), 0);
    expectStoreKeptEveryChange(storeCopy);
    const auto after = readPhone(m_suite.phoneImage());
    expectPhoneHoldsTheChanges(after);
    expectStoreHolds(after);
}

} // namespace
