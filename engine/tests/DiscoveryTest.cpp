// Discovery against scripted responders on loopback addresses: which
// replies are taken, how agents are listed.
#include "engine/AgentCrypto.h"
#include "engine/CDroidDiscovery.h"
#include "engine/DiscoveryCodec.h"

#include "compat/net/Socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace engine;

namespace {

// Each test points a CDroidDiscovery at a hand-made interface and checks the agents and result
// code it returns. identityPlain lays out an agent's identity, enciphered encrypts it and
// replyDatagram frames it, so a test can spoil one layer and leave the rest valid. A Responder
// sends these datagrams from its own thread once a request reaches its port. It must therefore
// exist before the discovery, which is given that port.
constexpr std::uint32_t kEngineAddress = 0x7F000002; // 127.0.0.2
constexpr std::uint32_t kAgentAddress = 0x7F000003; // 127.0.0.3: the "broadcast" of 127.0.0.2/31

struct Identity
{
    std::uint32_t address;
    std::string deviceId;
    bool withNumber2 = true;
};

Bytes identityPlain(const Identity& id)
{
    // The fields go out in the order the discovery reads them: the third text comes back as
    // m_sPhoneModelName and the trailing 7 as m_nNumber2.
    Bytes b;
    PutBeU32(b, id.address);
    for (const char* t : {"Brand", "Maker", "Model"})
        WriteAdString(b, t);
    WriteAdString(b, std::string_view("14"));
    WriteAdString(b, id.deviceId);
    if (id.withNumber2)
        PutBeU16(b, 7);
    return b;
}

Bytes replyDatagram(const Bytes& payload)
{
    PacketHeader h;
    h.magic0 = kDiscoveryMagic0;
    h.magic1 = kDiscoveryMagic1;
    h.command = kDiscoveryCommand | kReplyBit;
    // Counts the payload alone, not the header or the two check bytes.
    h.length = static_cast<std::uint32_t>(payload.size());
    const auto head = encodePacketHeader(h);
    Bytes out(head.begin(), head.end());
    out.insert(out.end(), payload.begin(), payload.end());
    // The check value is computed before it is appended, so it covers header and payload but not
    // itself.
    PutBeU16(out, CAgentCRC::Compute(out));
    return out;
}

Bytes enciphered(const Identity& id)
{
    const auto& key = CDroidManager::kDefaultDiscoveryKey;
    return replyDatagram(*EncipherBlock(key, CDroidManager::kDiscoveryIv, identityPlain(id)));
}

// Answers the first request it gets with the given datagrams, from its own
// address (or from another one when told to).
class Responder
{
public:
    Responder(std::vector<Bytes> answers, std::uint32_t from = kAgentAddress)
        : m_socket(compat::net::udpOpen(kAgentAddress, false))
        , m_port(compat::net::localPort(m_socket))
    {
        // Started in the constructor body, when all members already exist. The thread owns its
        // copy of the answers.
        m_thread = std::thread([this, answers = std::move(answers), from] {
            std::uint8_t buffer[600];
            std::uint32_t sender = 0;
            std::uint16_t senderPort = 0;
            long got = 0;
            // A zero result means nothing has come yet, so m_stop is looked at between short waits
            // and the destructor can join even if no request arrives. A negative result ends the
            // thread.
            while (!m_stop && got == 0)
                got = compat::net::udpReceiveFrom(m_socket, buffer, sizeof buffer, 50, sender, &senderPort);
            if (got <= 0)
                return;
            // Kept before the answers go out, so the request is already stored when one of them
            // arrives.
            m_request.assign(buffer, buffer + got);
            compat::net::Socket other;
            if (from != kAgentAddress)
                other = compat::net::udpOpen(from, false);
            // Binds to whichever socket is open; by default the answers leave from the address and
            // port the request was sent to.
            const compat::net::Socket& out = other.isOpen() ? other : m_socket;
            for (const auto& a : answers)
                compat::net::udpSendTo(out, sender, senderPort, a.data(), a.size());
        });
    }
    ~Responder()
    {
        m_stop = true;
        m_thread.join();
    }
    std::uint16_t port() const { return m_port; }
    const Bytes& request() const { return m_request; }

private:
    // Declared before m_port, whose initializer asks this socket for its port.
    compat::net::Socket m_socket;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    Bytes m_request;
    std::thread m_thread;
};

compat::net::Interface loopbackPair()
{
    compat::net::Interface i;
    i.address = kEngineAddress;
    i.netmask = 0xFFFFFFFE;
    i.broadcast = kAgentAddress;
    i.up = true;
    i.broadcastCapable = true;
    return i;
}

} // namespace

TEST(Discovery, TakesOnlyRepliesThatNameTheirSender)
{
    struct Case
    {
        const char* name;
        std::vector<Bytes> answers;
        std::uint32_t from;
        int result;
        std::vector<std::u16string> deviceIds;
        std::uint32_t address;
    };
    Bytes badCheck = enciphered({kAgentAddress, "A"});
    // Flips one bit in the low byte of the check value, so it cannot match the untouched header
    // and payload.
    badCheck.back() ^= 1;
    // An identity naming 0 or all ones is listed under the sender's address; any other address
    // must equal the sender's. The 0x42 payload has a correct check value, so its refusal comes
    // from deciphering, not framing.
    const Case cases[] = {
        {"names itself", {enciphered({kAgentAddress, "A"})}, kAgentAddress, 0, {u"A"}, kAgentAddress},
        {"names no address", {enciphered({0, "A"})}, kAgentAddress, 0, {u"A"}, kAgentAddress},
        {"names all ones", {enciphered({0xFFFFFFFF, "A"})}, kAgentAddress, 0, {u"A"}, kAgentAddress},
        {"names a third host", {enciphered({0x0A000001, "A"})}, kAgentAddress, -7, {}, 0},
        {"names the agent but comes from elsewhere", {enciphered({kAgentAddress, "A"})}, 0x7F000004, -7, {}, 0},
        {"bad check value", {badCheck}, kAgentAddress, -7, {}, 0},
        {"does not decipher", {replyDatagram(Bytes(16, 0x42))}, kAgentAddress, -7, {}, 0},
        {"bad answer then good one", {badCheck, enciphered({kAgentAddress, "B"})}, kAgentAddress, 0, {u"B"},
            kAgentAddress},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Responder responder(c.answers, c.from);
        CDroidManager manager;
        CDroidDiscovery discovery(manager, responder.port());
        discovery.SetInterfaces({loopbackPair()});
        std::vector<CAgentInfo> agents;
        // With a limit of one, the first accepted reply ends the search with 0. A refused reply
        // doesn't count, so the search goes on until a good one comes or time runs out with -7.
        EXPECT_EQ(discovery.Discover(agents, 1, 1000), c.result);
        std::vector<std::u16string> ids;
        for (const auto& a : agents)
            ids.push_back(a.m_sPhoneDeviceId);
        EXPECT_EQ(ids, c.deviceIds);
        if (!agents.empty()) {
            EXPECT_EQ(agents[0].address, c.address);
            EXPECT_EQ(agents[0].m_sPhoneModelName, u"Model");
            EXPECT_EQ(agents[0].m_nNumber2, 7u);
        }
        // The request carried the framed digest of the (empty) stored token.
        EXPECT_EQ(responder.request(), BuildDiscoveryRequest(""));
    }
}

TEST(Discovery, ListsAnAgentOnceAndKeepsNumber2WhenAbsent)
{
    Identity twice{kAgentAddress, "same", false};
    Responder responder({enciphered(twice), enciphered(twice), enciphered({kAgentAddress, "other"})});
    CDroidManager manager;
    CDroidDiscovery discovery(manager, responder.port());
    discovery.SetInterfaces({loopbackPair()});
    std::vector<CAgentInfo> agents;
    EXPECT_EQ(discovery.Discover(agents, -1, 700), -7); // no limit: waits out the time
    // Three replies give two entries, in order of arrival. The -7 above reports the elapsed time,
    // not an empty list.
    ASSERT_EQ(agents.size(), 2u);
    EXPECT_EQ(agents[0].m_sPhoneDeviceId, u"same");
    EXPECT_EQ(agents[0].m_nNumber2, 0u);
    EXPECT_EQ(agents[1].m_sPhoneDeviceId, u"other");
}

TEST(Discovery, SkipsInterfacesThatCannotBroadcastAndHonoursMaxZero)
{
    CDroidManager manager;
    // No Responder is started, since none of the three interfaces qualifies.
    CDroidDiscovery discovery(manager, 9);
    auto loop = loopbackPair();
    loop.loopback = true;
    auto down = loopbackPair();
    down.up = false;
    auto noBroadcast = loopbackPair();
    noBroadcast.broadcastCapable = false;
    discovery.SetInterfaces({loop, down, noBroadcast});
    // Starts with one entry to show that Discover empties the list even when it finds nobody.
    std::vector<CAgentInfo> agents(1);
    EXPECT_EQ(discovery.Discover(agents, 1, 100), -7);
    EXPECT_TRUE(agents.empty());
    // A limit of zero is already met with no agents, hence 0 and not -7.
    EXPECT_EQ(discovery.Discover(agents, 0, 100), 0);
}
