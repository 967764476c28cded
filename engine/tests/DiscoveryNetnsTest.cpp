// The agent found over a network: the engine and verdigo-agent each in a
// network namespace of the test's own, joined by a veth pair, so the
// discovery broadcast can only go out of the veth and reach nothing else.
// Needs root (or CAP_NET_ADMIN) and iproute2's ip; skipped without them.
#include "compat/commonry/Commonry.h"
#include "compat/net/ChildProgram.h"
#include "compat/testing/ProcessTools.h"
#include "compat/win/Messages.h"
#include "engine/AgentReplies.h"
#include "engine/CDroidManager.h"
#include "engine/C_AndroidME.h"
#include "engine/EngineLog.h"
#include "engine/tests/AgentStore.h"
#include "engine/tests/TestFiles.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/engine/EngineHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <set>

using namespace engine;
using namespace verdigo::harness;
using enginetest::root;
using enginetest::slurp;

namespace {

// Addresses of the pair: a /30 that exists only inside the two namespaces.
[[maybe_unused]] constexpr std::uint32_t kEngineAddress = 0x0AD50001; // 10.213.0.1
// The same address is written as text in NamespacePair and agentSetup(); the three must be changed
// together.
constexpr std::uint32_t kAgentAddress = 0x0AD50002; // 10.213.0.2
constexpr const char* kRightToken = "4711-kiwi";
constexpr const char* kWrongToken = "0000-pear";

// Returns the first of the usual places that exists. An empty path means none does, which
// NamespacePair turns into a reason to skip.
fs::path ipProgram()
{
    for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (fs::exists(p))
            return p;
    return {};
}

// Two namespaces joined by a veth pair; everything is removed again by the
// destructor, whatever state the set-up reached.
class NamespacePair
{
public:
    // Never fails the test itself: on trouble it leaves ready false and puts the reason in why,
    // for SKIP_WITHOUT_NAMESPACES to report.
    NamespacePair()
    {
        static std::atomic<int> serial{0};
        // Process id and counter keep names apart between parallel runs and between pairs in one
        // run. Linux allows 15 characters for an interface name, which is why the prefixes are
        // short: "vde4194303x0" has 12.
        const std::string tag = std::to_string(compat::currentProcessId()) + "x" + std::to_string(serial++);
        engineNs = "vdg-e" + tag;
        agentNs = "vdg-a" + tag;
        m_engineLink = "vde" + tag;
        m_agentLink = "vda" + tag;
        m_ip = ipProgram();
        if (m_ip.empty()) {
            why = "iproute2's ip is not installed";
            return;
        }
        if (!ip({"netns", "add", engineNs})) {
            why = "network namespaces cannot be made here (needs root or CAP_NET_ADMIN)";
            return;
        }
        // Noted as soon as the namespace exists, so the destructor removes it even if a later step
        // fails. The next two flags do the same for the other namespace and the link.
        m_madeEngine = true;
        m_madeAgent = ip({"netns", "add", agentNs});
        m_madeLink = m_madeAgent && ip({"link", "add", m_engineLink, "type", "veth", "peer", "name", m_agentLink});
        // The order matters. An end must be moved before "-n" can find it in its namespace, and a
        // move drops addresses given earlier. "brd +" derives the broadcast address from the
        // prefix: in this /30 the hosts are .1 and .2, and the broadcast is 10.213.0.3.
        ready = m_madeLink && ip({"link", "set", m_engineLink, "netns", engineNs})
            && ip({"link", "set", m_agentLink, "netns", agentNs})
            && ip({"-n", engineNs, "addr", "add", "10.213.0.1/30", "brd", "+", "dev", m_engineLink})
            && ip({"-n", agentNs, "addr", "add", "10.213.0.2/30", "brd", "+", "dev", m_agentLink})
            && ip({"-n", engineNs, "link", "set", "lo", "up"}) && ip({"-n", agentNs, "link", "set", "lo", "up"})
            && ip({"-n", engineNs, "link", "set", m_engineLink, "up"})
            && ip({"-n", agentNs, "link", "set", m_agentLink, "up"});
        if (!ready)
            why = "the veth pair could not be set up";
    }

    // Deleting the link by name matters when the set-up stopped before the engine's end was moved.
    // After the move the name is no longer found here, that failure is ignored, and the namespaces
    // take the link with them.
    ~NamespacePair()
    {
        // Deleting a namespace deletes the veth end inside it, and with it the pair.
        if (m_madeLink)
            ip({"link", "del", m_engineLink});
        if (m_madeAgent)
            ip({"netns", "del", agentNs});
        if (m_madeEngine)
            ip({"netns", "del", engineNs});
    }
    // A copy would delete the namespaces when it goes, while the other object still uses them.
    NamespacePair(const NamespacePair&) = delete;
    NamespacePair& operator=(const NamespacePair&) = delete;

    bool ready = false;
    std::string why;
    std::string engineNs;
    std::string agentNs;

private:
    // True only for a result of 0, which lets the set-up chain its steps with && and stop at the
    // first failure.
    bool ip(const std::vector<std::string>& args) { return compat::net::runProgram(m_ip, args, 30000) == 0; }

    fs::path m_ip;
    std::string m_engineLink;
    std::string m_agentLink;
    bool m_madeEngine = false;
    bool m_madeAgent = false;
    bool m_madeLink = false;
};

// The agent on its veth address with discovery on, paired by the right token.
AgentSetup agentSetup(const NamespacePair& pair, int sample)
{
    AgentSetup setup;
    setup.program = verdigo::test::programFolder() / "verdigo-agent";
    setup.image = root() / "image";
    setup.sample = sample;
    setup.address = "10.213.0.2";
    // The fixed ports are needed here, since a broadcast from the engine reaches the agent only on
    // the port where it listens.
    setup.port = kAgentPort;
    setup.discoveryPort = kDiscoveryPort;
    setup.netns = pair.agentNs;
    fs::create_directories(setup.image);
    setup.tokenFile = root() / "token";
    std::ofstream(setup.tokenFile) << kRightToken << "\n";
    fs::permissions(setup.tokenFile, fs::perms::owner_read | fs::perms::owner_write);
    return setup;
}

// Stores what the engine and the phone object read when they connect, so call it before starting
// or restarting a link. An address of 0 stands for no earlier agent. The ASSERT leaves only this
// helper; the calling test goes on.
void writeAgentSettings(const std::string& token, std::uint32_t lastAddress, bool discovery)
{
    CDroidManager manager;
    ASSERT_TRUE(manager.StorePairingToken(token));
    manager.StoreLastAddress(lastAddress);
    CxRegSDK reg(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE");
    reg.WriteProfileInt(u"Agent", u"UseAutoDisc", discovery ? 1 : 0);
    // A program that does nothing and succeeds, so no real ADB is started.
    reg.WriteProfileStringW(u"Agent", u"AdbPath", u"/bin/true");
}

// Reads the names straight from the agent's database, as the expected side of the comparison with
// what travelled through the engine. The result is keyed by contact id; type 1792 is 0x0700.
std::map<std::uint32_t, std::u16string> agentNames(const fs::path& db)
{
    std::map<std::uint32_t, std::u16string> out;
    enginetest::forEachRow(db, "SELECT contact_id, data FROM contact_data WHERE type = 1792", [&](sqlite3_stmt* st) {
        const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, 1));
        std::u16string value, label;
        // SQLite returns a null pointer for an empty blob, so the length is forced to 0 in that
        // case.
        SplitContactText(
            std::span(blob, blob ? static_cast<std::size_t>(sqlite3_column_bytes(st, 1)) : 0u), value, label);
        out[static_cast<std::uint32_t>(sqlite3_column_int64(st, 0))] = value;
    });
    return out;
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would run on.
#define SKIP_WITHOUT_NAMESPACES(pair)                                                                                  \
    if (!(pair).ready) {                                                                                               \
        GTEST_SKIP() << "discovery over a veth pair not tested: " << (pair).why;                                       \
    }

} // namespace

TEST(DiscoveryNetns, TheEngineFindsTheAgentByBroadcastPairsAndReadsContacts)
{
    // Declared before the agent, so it is destroyed after it: the namespaces go only when the
    // agent using them has gone.
    NamespacePair pair;
    SKIP_WITHOUT_NAMESPACES(pair);
    AgentProcess agent(agentSetup(pair, 25));
    ASSERT_EQ(agent.port(), kAgentPort) << slurp(agent.log());
    // With no stored address and discovery on, the broadcast is the only way left over the
    // network.
    writeAgentSettings(kRightToken, 0, true);

    g_bLaunchUIFunction = 1;
    // Cleared first, since a 3 left by an earlier link would end the wait below at once.
    g_nEngineStatus = 0;
    {
        EngineSession engine(verdigo::test::programFolder(), root() / "engine.log", pair.engineNs);
        ASSERT_TRUE(engine.started());
        ASSERT_TRUE(waitUntil([] { return g_nEngineStatus == 3; })) << slurp(agent.log());
        // Connected over the network, and the address kept for the next time.
        EXPECT_EQ(g_EngineConnCap.dwWords[1], 0x20000u);
        std::uint32_t stored = 0;
        CDroidManager manager;
        ASSERT_TRUE(manager.GetLastAddress(stored));
        EXPECT_EQ(stored, kAgentAddress);

        Reply failure;
        const auto contacts = engine.readAllContacts(&failure);
        ASSERT_TRUE(contacts) << "result " << failure.result() << " last error " << failure.lastError();
        const auto expected = agentNames(root() / "image" / "phone.db");
        ASSERT_EQ(contacts->size(), expected.size());
        // The fixed count keeps two empty lists from passing as equal.
        ASSERT_EQ(expected.size(), 25u);
        for (const auto& c : *contacts) {
            SCOPED_TRACE(c.GetHandle());
            ASSERT_TRUE(expected.count(c.GetHandle()));
            EXPECT_EQ(std::u16string(c.GetName()), expected.at(c.GetHandle()));
        }

        // The host's dialog stores another token: the agent refuses the stored
        // address's link and does not answer the broadcast, so the engine stays
        // without a phone and answers requests with 54.
        writeAgentSettings(kWrongToken, kAgentAddress, true);
        // Raised only after the new settings are stored, because the link rebuilt by the restart
        // is the one that must use them.
        g_bRestartPhone = 1;
        ASSERT_TRUE(waitUntil([&] { return slurp(agent.log()).find("pairing refused") != std::string::npos; }));
        ASSERT_TRUE(waitUntil(
            [&] { return slurp(agent.log()).find("token does not match, not answered") != std::string::npos; }));
        // Word 1 was 0x20000 while the network link stood; 0 shows that this link is gone and no
        // other has taken its place.
        ASSERT_TRUE(waitUntil([] { return g_EngineConnCap.dwWords[1] == 0; }));
        EXPECT_NE(g_nEngineStatus, 3);
        CPackageBlk first = pbRequest(6);
        const Reply refused = engine.exchange(first);
        ASSERT_TRUE(refused.received);
        EXPECT_EQ(refused.result(), 0);
        EXPECT_EQ(refused.lastError(), 54);
    }
    // Neither token ever reaches the engine's log.
    const std::string log = slurp(EngineLogFile());
    // In an empty log the searches below would find nothing and prove nothing.
    EXPECT_FALSE(log.empty());
    for (const std::string token : {kRightToken, kWrongToken}) {
        std::string wide;
        // Builds the token as UTF-16 with the low byte first, so "47" becomes 34 00 37 00 in hex.
        // The log is searched for this form and for the plain one.
        for (char ch : token)
            wide += {ch, '\0'};
        EXPECT_EQ(log.find(wide), std::string::npos) << token;
        EXPECT_EQ(log.find(token), std::string::npos) << token;
    }
}

TEST(DiscoveryNetns, PairingResultsOfThePhoneObject)
{
    NamespacePair pair;
    SKIP_WITHOUT_NAMESPACES(pair);
    AgentProcess agent(agentSetup(pair, 3));
    ASSERT_EQ(agent.port(), kAgentPort) << slurp(agent.log());

    struct Case
    {
        const char* name;
        const char* token;
        std::uint32_t lastAddress;
        bool discovery;
        int connected;
        int lastError;
        std::uint32_t linkWord; // word 1 of the connection capability
    };
    // With discovery off, a refusal at the stored address gives 87. With it on, the unanswered
    // broadcast is the last step and its 97 is what remains, even when the stored address was
    // refused before.
    const Case cases[] = {
        {"found by broadcast", kRightToken, 0, true, 1, 0, 0x20000},
        {"at the stored address", kRightToken, kAgentAddress, false, 1, 0, 0x20000},
        {"wrong token at the stored address", kWrongToken, kAgentAddress, false, 0, 87, 0},
        {"wrong token by broadcast: no agent answers", kWrongToken, 0, true, 0, 97, 0},
        {"stored address refused, broadcast unanswered", kWrongToken, kAgentAddress, true, 0, 97, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeAgentSettings(c.token, c.lastAddress, c.discovery);
        // The phone object runs on a thread that lives in the engine's namespace.
        auto outcome = std::async(std::launch::async, [&] {
            // Entering a network namespace affects only the calling thread, so the test's own
            // thread stays outside. std::launch::async is needed for that: a deferred call would
            // run on the test's thread. The pair of -1 cannot be mistaken for a Connect result of
            // 0 or 1.
            if (!verdigo::test::enterNetworkNamespace(pair.engineNs))
                return std::array<int, 2>{-1, -1};
            PhoneOptions options;
            options.manager = std::make_shared<CDroidManager>();
            C_AndroidME phone(options);
            const int connected = phone.Connect(u"USB Port", 0);
            // The error is taken before Disconnect, so it belongs to the Connect above.
            const std::array<int, 2> result{connected, phone.GetLastError()};
            phone.Disconnect();
            return result;
        });
        // If this fails, the future's destructor still waits for the thread, so the references it
        // captured stay valid until it ends.
        ASSERT_EQ(outcome.wait_for(kDeadline), std::future_status::ready);
        const auto [connected, lastError] = outcome.get();
        ASSERT_NE(connected, -1) << "cannot enter the namespace";
        EXPECT_EQ(connected, c.connected);
        EXPECT_EQ(lastError, c.lastError);
        // Checked after Disconnect has run: the word must still tell how the attempt went.
        EXPECT_EQ(g_EngineConnCap.dwWords[1], c.linkWord);
    }
}
