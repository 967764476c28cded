// The messages road end to end: verdigo-agent with a sample phone, Dashlet,
// Veyor and Keystone as real processes, driven through Keystone's test
// probe. The messages module is opened, its agent reads every message of the
// phone into the store, one message is written and sent to two recipients,
// and the agent's image and the store are compared.
#include "agent/PhoneImage.h"
#include "agent/PimSql.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "modules/Postwise/store/MessageStore.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/gui/ProbeClient.h"
#include "sdk/tests/support/suite/SuiteRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <tuple>

namespace fs = std::filesystem;
using namespace verdigo::test;

namespace {

constexpr int kSample = 20;
constexpr const char* kMain = "Verdigo";
constexpr const char* kAddRecipient = "11207";
constexpr const char* kAddDialog = "Add Recipient";
constexpr const char* kCompose = "11233";
constexpr int kChosen = 11248;
constexpr const char* kSend = "11209";
constexpr const char* kList = "11202";
constexpr const char* kText = "Meet at the <b>station</b> & bring \"tea\"";
constexpr const char* kFirst = "+447700900111";
constexpr const char* kSecond = "01614960222";
constexpr int kBoxSent = 2;

// One message as both sides can tell it: first party, text.
using Seen = std::tuple<std::string, std::string>;

struct PhoneMessage
{
    int box = 0;
    std::string party;
    std::string body;
};

std::vector<PhoneMessage> readPhoneMessages(const fs::path& image)
{
    std::vector<PhoneMessage> out;
    std::string error;
    auto phone = agent::PhoneImage::open(image, error);
    if (!phone) {
        ADD_FAILURE() << "the phone image cannot be read: " << error;
        return out;
    }
    agent::Sql q(phone->database(), "SELECT box, parties, body FROM messages ORDER BY id");
    while (q.step() == SQLITE_ROW) {
        // The PC keys a message by its first party.
        std::string parties = q.text(1);
        out.push_back({int(q.integer(0)), parties.substr(0, parties.find(',')), q.text(2)});
    }
    return out;
}

postwise::MessageList readStore()
{
    std::ifstream in(compat::dataFolder() / "Message" / "MessageU.mgf", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    postwise::MessageList list;
    postwise::MessageStore::ReadStore(bytes, list, nullptr);
    return list;
}

std::multiset<Seen> storeSeen(const postwise::MessageList& list)
{
    std::multiset<Seen> seen;
    for (const auto& e : list)
        seen.emplace(compat::utf16ToUtf8(e.FirstParty()), compat::utf16ToUtf8(e.FullText()));
    return seen;
}

// The sample phone made and its messages read, then the agent started again
// on it (with extra options) and the suite connected to it.
void startOnSamplePhone(SuiteRun& suite, std::vector<PhoneMessage>& before, const std::vector<std::string>& extra = {})
{
    suite.startAgent(kSample);
    ASSERT_NE(suite.agent().port(), 0) << "see " << suite.agent().log();
    ASSERT_EQ(suite.agent().stop(30000).value_or(-1), 0);
    before = readPhoneMessages(suite.phoneImage());
    ASSERT_FALSE(before.empty()) << "the sample phone has no messages";
    suite.startAgent(0, 0, extra);
    ASSERT_NE(suite.agent().port(), 0) << "see " << suite.agent().log();
    suite.pointEngineAtAgent();
    ASSERT_TRUE(suite.startSuiteAndConnect(true));
}

} // namespace

TEST(MessagesThroughSuite, ReadEveryMessageThenSendToTwoRecipients)
{
    SuiteRun suite;
    std::vector<PhoneMessage> before;
    ASSERT_NO_FATAL_FAILURE(startOnSamplePhone(suite, before));
    ProbeClient host(suite.hostProcess());

    const auto opened = host.askUntilOk({"item", kMain, "0", "Messages"});
    ASSERT_TRUE(opened.ok) << opened.error;
    ASSERT_TRUE(host.askUntilOk({"items", kMain, kList}).ok) << "the dialogue list does not show";

    // The agent's ticks read every message of the phone into the store.
    std::multiset<Seen> expected;
    for (const auto& m : before)
        expected.emplace(m.party, m.body);
    EXPECT_TRUE(pumpUntil([&] { return storeSeen(readStore()) == expected; }, std::chrono::seconds(120)))
        << "the store holds " << readStore().size() << " of " << before.size() << " messages";
    EXPECT_TRUE(pumpUntil([&] { return !host.ask({"items", kMain, kList}).rows.empty(); }));

    // One message to two recipients.
    // The recipients are typed into the add-recipient dialog. The probe types
    // at once but plays a click after its answer: the next number is typed
    // only once this one's Add has landed (it is among the chosen), or that
    // Add would take the next number and the first would be lost.
    ASSERT_TRUE(host.askUntilOk({"click", kMain, kAddRecipient}).ok);
    for (const char* number : {kFirst, kSecond}) {
        ASSERT_TRUE(host.askUntilOk({"type", kAddDialog, "11245", number}).ok) << "the dialog does not show";
        ASSERT_TRUE(host.askUntilOk({"click", kAddDialog, "11230"}).ok);
        const auto chosen = [&] {
            const auto row = host.control(kAddDialog, kChosen);
            return row && row->size() > 2 && (*row)[2].find(number) != std::string::npos;
        };
        ASSERT_TRUE(pumpUntil(chosen, std::chrono::seconds(60))) << number << " is not among the chosen";
    }
    ASSERT_TRUE(host.askUntilOk({"click", kAddDialog, "1"}).ok);
    ASSERT_TRUE(pumpUntil([&] { return !host.windowShows(kAddDialog); }));
    ASSERT_TRUE(host.askUntilOk({"type", kMain, kCompose, kText}).ok);
    ASSERT_TRUE(host.askUntilOk({"click", kMain, kSend}).ok);

    // The write session saved the store: each recipient's copy is there, sent.
    EXPECT_TRUE(pumpUntil(
        [&] {
            int sent = 0;
            for (const auto& e : readStore())
                if (e.GetStoreType() == MSG_STORE_SENT && compat::utf16ToUtf8(e.FullText()) == kText
                    && e.GetListFlags() == 0 && e.GetHandle() != 0xFFFFFFFF)
                    ++sent;
            return sent == 2;
        },
        std::chrono::seconds(120)));
    // The phone sent it once to each, and its sent folder holds the one copy
    // the module saved there: a second one would come back as a new message.
    const auto onPhone = [&](const std::string& sql) {
        std::multiset<std::string> to;
        std::string error;
        if (auto phone = agent::PhoneImage::open(suite.phoneImage(), error)) {
            agent::Sql q(phone->database(), sql.c_str());
            q.bind(1, kText);
            while (q.step() == SQLITE_ROW)
                to.insert(q.text(0));
        }
        return to;
    };
    const std::multiset<std::string> each{kFirst, kSecond};
    EXPECT_EQ(onPhone("SELECT recipient FROM transmitted WHERE body = ?1"), each);
    EXPECT_EQ(onPhone("SELECT parties FROM messages WHERE box = " + std::to_string(kBoxSent) + " AND body = ?1"), each);

    const auto shot = host.ask({"grab", kMain, "messages-after-send"});
    if (shot.ok && !shot.rows.empty() && !shot.rows[0].empty()) {
        std::error_code error;
        fs::create_directories(artifactFolder(), error);
        fs::copy_file(shot.rows[0][0], artifactFolder() / "MessagesThroughSuite-after-send.png",
            fs::copy_options::overwrite_existing, error);
    }

    suite.stopSuiteWithNothingLeft();
    ASSERT_EQ(suite.agent().stop(30000).value_or(-1), 0);

    // Every message of the phone is in the store, none lost on either side.
    const auto after = readPhoneMessages(suite.phoneImage());
    const auto stored = storeSeen(readStore());
    for (const auto& m : after)
        EXPECT_EQ(stored.count({m.party, m.body}) > 0, true) << "not in the store: " << m.party << " " << m.body;
    for (const auto& m : before)
        EXPECT_EQ(std::count_if(after.begin(), after.end(),
                      [&](const PhoneMessage& a) { return a.party == m.party && a.body == m.body; })
                > 0,
            true)
            << "left the phone: " << m.party;
}

// A phone that cuts its replies short (the link drops in the middle of a
// message, as when the phone goes) and one that stalls past the engine's
// patience: the module reads the messages again on the next link, and the
// store ends up with every message, readable, none twice.
TEST(MessagesThroughSuite, RepliesCutShortOrStalledAreReadAgainAndNothingIsLostOrDoubled)
{
    SuiteRun suite;
    std::vector<PhoneMessage> before;
    ASSERT_NO_FATAL_FAILURE(startOnSamplePhone(
        suite, before, {"--fault", "drop-mid-reply@306+3", "--fault", "stall@306+5", "--stall-ms", "12000"}));
    ProbeClient host(suite.hostProcess());
    ASSERT_TRUE(host.askUntilOk({"item", kMain, "0", "Messages"}).ok);

    std::multiset<Seen> expected;
    for (const auto& m : before)
        expected.emplace(m.party, m.body);
    EXPECT_TRUE(pumpUntil([&] { return storeSeen(readStore()) == expected; }, std::chrono::seconds(240)))
        << "the store holds " << readStore().size() << " of " << before.size() << " messages; see "
        << suite.agent().log();
    suite.stopSuiteWithNothingLeft();
    ASSERT_EQ(suite.agent().stop(30000).value_or(-1), 0);
    // Whole and readable after the run, with nothing left beside it.
    std::ifstream in(compat::dataFolder() / "Message" / "MessageU.mgf", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    postwise::MessageList list;
    EXPECT_EQ(postwise::MessageStore::ReadStore(bytes, list, nullptr), postwise::MessageStore::Result::Ok);
    EXPECT_EQ(storeSeen(list), expected);
    for (const auto& entry : fs::directory_iterator(compat::dataFolder() / "Message"))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".new")) << entry.path();
}
