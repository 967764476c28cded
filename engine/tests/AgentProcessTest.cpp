// The engine's phone object against the real verdigo-agent on loopback
// addresses: USB path, pairing, discovery, device information, every
// contact of a sample phone, writes, and each misbehaviour of the agent.
#include "AgentLauncher.h"
#include "AgentStore.h"
#include "TestFiles.h"
#include "UsbPhone.h"

#include "engine/C_AndroidME.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

using namespace engine;
using enginetest::agentContacts;
using enginetest::root;
using enginetest::Row;
using enginetest::slurp;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kAgentTestEngineAddress = 0x7F000002; // 127.0.0.2
constexpr std::uint32_t kAgentTestAgentAddress = 0x7F000003; // 127.0.0.3

CxRegSDK agentSettings()
{
    return CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE");
}

// The agent on address with discovery on a free port; 50 contacts unless told.
class Agent : public enginetest::AgentLauncher
{
public:
    Agent(const std::string& address, std::vector<std::string> extra, int sample = 50)
        : AgentLauncher({.sample = sample, .extra = std::move(extra), .address = address, .discoveryPort = 0})
    { }
};

// The agent's contact as the engine is to read it.
void expectSame(const PhoneContact& read, const std::vector<Row>& rows)
{
    std::size_t field = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "data id " << row.id << " type " << row.type);
        std::u16string value, label;
        SplitContactText(
            std::span(reinterpret_cast<const std::uint8_t*>(row.data.data()), row.data.size()), value, label);
        if (row.type == kTypeName) {
            EXPECT_EQ(read.displayName(), value);
            for (const auto& f : read.fields) {
                if (f.type == kTypeName) {
                    EXPECT_EQ(f.dataId, row.id);
                }
            }
            continue;
        }
        while (field < read.fields.size() && read.fields[field].type == kTypeName)
            ++field;
        ASSERT_LT(field, read.fields.size());
        const ContactField& f = read.fields[field++];
        EXPECT_EQ(f.type, row.type);
        EXPECT_EQ(f.dataId, row.id);
        if (row.type == kTypePhoto) {
            EXPECT_EQ(slurp(fs::path(f.value)), row.data);
            continue;
        }
        EXPECT_EQ(f.value, value);
        EXPECT_EQ(f.label, label);
        EXPECT_EQ(f.preferred, (row.flags & 0x0100) != 0);
    }
}

class NetworkPhone
{
public:
    // The engine at 127.0.0.2, so the agent treats it as a network peer.
    NetworkPhone(const Agent& agent, std::uint32_t lastAddress, const std::string& token)
    {
        auto reg = agentSettings();
        reg.WriteProfileInt(u"Agent", u"LastAddr", int(lastAddress));
        reg.WriteProfileInt(u"Agent", u"UseAutoDisc", lastAddress == 0 ? 1 : 0);
        PhoneOptions options;
        options.manager = std::make_shared<CDroidManager>();
        options.manager->StorePairingToken(token);
        options.agentPort = agent.port();
        options.discoveryPort = agent.discoveryPort();
        options.localAddress = kAgentTestEngineAddress;
        compat::net::Interface pair;
        pair.address = kAgentTestEngineAddress;
        pair.netmask = 0xFFFFFFFE; // its broadcast address is the agent's
        pair.up = pair.broadcastCapable = true;
        options.interfaces = std::vector{pair};
        phone = std::make_unique<C_AndroidME>(options);
    }
    std::unique_ptr<C_AndroidME> phone;
};

// The engine over the USB port forward, with a stand-in ADB that notes its
// arguments.
class UsbPhone
{
public:
    explicit UsbPhone(const Agent& agent)
    {
        adbLog = root() / "adb.log";
        phone = enginetest::usbPhone(agent.port(), enginetest::scriptedAdb(adbLog));
        connected = phone->Connect(u"USB Port", 192);
    }
    fs::path adbLog;
    std::unique_ptr<C_AndroidME> phone;
    int connected = 0;
};

} // namespace

TEST(AgentProcess, UsbPathReadsTheDevice)
{
    Agent agent("127.0.0.1", {});
    ASSERT_NE(agent.port(), 0);
    UsbPhone usb(agent);
    ASSERT_EQ(usb.connected, 1) << "last error " << usb.phone->GetLastError();
    const std::string forward = "tcp:" + std::to_string(agent.port());
    EXPECT_EQ(slurp(usb.adbLog), "forward " + forward + " " + forward + "\n");
    EXPECT_EQ(g_EngineConnCap.dwWords[1], 0x10001u);
    EXPECT_EQ(agentSettings().GetProfileIntW(u"Agent", u"LastAddr", 0), int(kLoopbackAddress));

    C_AndroidME& phone = *usb.phone;
    const AdDeviceInfoEx& info = phone.DeviceInfo();
    EXPECT_FALSE(info.m_sPhoneModelName.empty());
    EXPECT_FALSE(info.m_sPhoneDeviceId.empty());
    EXPECT_EQ(info.m_nVersionNumber, 14u); // the sample agent is as new as the newest known
    EXPECT_EQ(info.m_nVersionCode, 14u);
    EXPECT_FALSE(info.m_sSysBuildNum.empty()); // from command 7
    EXPECT_EQ(phone.CameraFolder(), u"/DCIM/Camera");
    EXPECT_EQ(phone.MusicFolder(), u"/Music");

    EXPECT_EQ(phone.GetBattery(), -2); // answered
    EXPECT_LE(phone.batteryLevel(), 100u);
    const int signal = phone.GetSignal();
    EXPECT_LE(signal, -1);
    EXPECT_NE(signal, -2);

    DeviceStatistics stats;
    ASSERT_EQ(phone.GetDeviceStats(stats), 1) << "last error " << phone.GetLastError();
    EXPECT_EQ(stats.m_sPhoneModelName, info.m_sPhoneModelName);
    EXPECT_EQ(stats.m_sSysBuildNum, info.m_sSysBuildNum);
    std::uint64_t internalTotal = 0;
    for (int i = 7; i >= 0; --i)
        internalTotal = (internalTotal << 8) | stats.m_intStorage[16 + static_cast<std::size_t>(i)];
    EXPECT_GT(internalTotal, 0u);

    EXPECT_EQ(phone.Disconnect(), 1);
    EXPECT_EQ(phone.GetSignal(), -2);
}

TEST(AgentProcess, ReadsEveryContactAsTheAgentHoldsIt)
{
    Agent agent("127.0.0.1", {});
    UsbPhone usb(agent);
    ASSERT_EQ(usb.connected, 1);
    C_AndroidME& phone = *usb.phone;
    const auto expected = agentContacts(agent.database());
    ASSERT_EQ(expected.size(), 50u);

    ContactsStatus status{};
    ASSERT_EQ(phone.OpenPbSession(0, status), 1);
    EXPECT_EQ(status[20], 50); // word 5: contacts in the phone's memory

    std::vector<PhoneAccount> accounts;
    ASSERT_EQ(phone.ReadAccounts(accounts), 1);
    EXPECT_EQ(accounts.size(), 3u);
    std::vector<PhoneGroup> groups;
    ASSERT_EQ(phone.ReadGroups(groups), 1);
    EXPECT_EQ(groups.size(), 5u);

    std::map<std::uint32_t, PhoneContact> read;
    PhoneContact c;
    for (int ok = phone.ReadFirstContact(c); ok; ok = phone.ReadNextContact(c.handle, c))
        read[c.handle] = c;
    EXPECT_EQ(phone.GetLastError(), 51);
    ASSERT_EQ(read.size(), expected.size());
    for (const auto& [handle, rows] : expected) {
        SCOPED_TRACE(testing::Message() << "contact " << handle);
        ASSERT_TRUE(read.count(handle));
        expectSame(read[handle], rows);
    }
    EXPECT_EQ(phone.ClosePbSession(), 1);
}

TEST(AgentProcess, AddModifyDelete)
{
    Agent agent("127.0.0.1", {}, 3);
    UsbPhone usb(agent);
    ASSERT_EQ(usb.connected, 1);
    C_AndroidME& phone = *usb.phone;
    const auto picture = root() / "face.jpg";
    std::ofstream(picture, std::ios::binary) << std::string("\xFF\xD8 picture \xFF\xD9", 13);

    PhoneContact c;
    c.fields.push_back({kTypeName, u"Zoe Quinn", u"", 0, false});
    c.fields.push_back({0x0B02, u"+44 20 7946 0000", u"Office", 0, true});
    c.fields.push_back({0x0C0F, u"line one\r\nline two", u"", 0, false});
    c.fields.push_back({kTypePhoto, picture.u16string(), u"", 0, false});
    ASSERT_EQ(phone.AddContact(c), 1) << "last error " << phone.GetLastError();
    auto stored = agentContacts(agent.database());
    ASSERT_TRUE(stored.count(c.handle));
    expectSame(c, stored[c.handle]);
    EXPECT_EQ(c.fields[1].label, u"Office");
    EXPECT_EQ(c.fields[2].value, u"line one\r\nline two");

    // Change the number, drop the picture.
    c.fields[1].value = u"+44 20 7946 0999";
    std::erase_if(c.fields, [](const ContactField& f) { return f.type == kTypePhoto; });
    c.flags = kContactPhotoChanged;
    ASSERT_EQ(phone.ModifyContact(c), 1) << "last error " << phone.GetLastError();
    stored = agentContacts(agent.database());
    expectSame(c, stored[c.handle]);
    for (const auto& row : stored[c.handle])
        EXPECT_NE(row.type, kTypePhoto);

    ASSERT_EQ(phone.DeleteContact(c.handle), 1);
    EXPECT_FALSE(agentContacts(agent.database()).count(c.handle));
    EXPECT_EQ(phone.DeleteContact(c.handle), 0); // already gone
    EXPECT_EQ(phone.GetLastError(), 22);
}

TEST(AgentProcess, PairingFromAnotherAddress)
{
    const auto tokenFile = root() / "token";
    std::ofstream(tokenFile) << "24 68 13\n";
    Agent agent("127.0.0.3", {"--token-file", tokenFile.string()});
    ASSERT_NE(agent.port(), 0);

    struct Case
    {
        const char* token;
        int connected;
        int lastError;
        std::uint32_t link;
    };
    const Case cases[] = {{"24 68 13", 1, 0, 0x20000}, {"24 68 14", 0, 87, 0}, {"", 0, 87, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        NetworkPhone net(agent, kAgentTestAgentAddress, c.token);
        EXPECT_EQ(net.phone->Connect(u"USB Port", 192), c.connected);
        EXPECT_EQ(net.phone->GetLastError(), c.lastError);
        EXPECT_EQ(g_EngineConnCap.dwWords[1], c.link);
        if (c.connected) {
            EXPECT_EQ(net.phone->GetBattery(), -2);
            EXPECT_EQ(agentSettings().GetProfileIntW(u"Agent", u"LastAddr", 0), int(kAgentTestAgentAddress));
        }
    }
}

TEST(AgentProcess, DiscoveryFindsTheAgentAndStoresItsAddress)
{
    const auto tokenFile = root() / "token";
    std::ofstream(tokenFile) << "9999\n";
    Agent agent("127.0.0.3", {"--token-file", tokenFile.string()});
    ASSERT_NE(agent.discoveryPort(), 0);
    NetworkPhone net(agent, 0, "9999");
    ASSERT_EQ(net.phone->Connect(u"USB Port", 192), 1) << "last error " << net.phone->GetLastError();
    EXPECT_EQ(g_EngineConnCap.dwWords[1], 0x20000u);
    EXPECT_EQ(agentSettings().GetProfileIntW(u"Agent", u"LastAddr", 0), int(kAgentTestAgentAddress));

    // A wrong token gets no discovery answer at all.
    NetworkPhone wrong(agent, 0, "1111");
    EXPECT_EQ(wrong.phone->Connect(u"USB Port", 192), 0);
    EXPECT_EQ(wrong.phone->GetLastError(), 97);
}

TEST(AgentProcess, EachFaultFailsCleanlyAndTheNextRequestSucceeds)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> faults;
        // Runs the faulty request; returns its result.
        int (*faulty)(C_AndroidME&, std::uint32_t handle);
        int result;
        int lastError; // -1: not looked at
    };
    const Case cases[] = {
        {"busy battery, answered after a reconnect", {"--fault", "busy:3@1"},
            [](C_AndroidME& p, std::uint32_t) { return p.GetBattery(); }, -2, -1},
        {"busy delete within its retries", {"--fault", "busy:2@116"},
            [](C_AndroidME& p, std::uint32_t h) { return p.DeleteContact(h); }, 1, -1},
        {"list not ready twice", {"--fault", "retry:2@112"},
            [](C_AndroidME& p, std::uint32_t h) {
                PhoneContact c;
                return p.ReadNextContact(h, c);
            },
            1, -1},
        {"list never ready", {"--fault", "retry:25@112"},
            [](C_AndroidME& p, std::uint32_t h) {
                PhoneContact c;
                return p.ReadNextContact(h, c);
            },
            0, 20},
        {"reply under another command", {"--fault", "bad-header@113"},
            [](C_AndroidME& p, std::uint32_t h) {
                PhoneContact c;
                return p.ReadContact(h, c);
            },
            0, 21},
        {"link dropped mid-reply", {"--fault", "drop-mid-reply@112"},
            [](C_AndroidME& p, std::uint32_t h) {
                PhoneContact c;
                return p.ReadNextContact(h, c);
            },
            0, 20},
        {"reply held past the idle time", {"--fault", "stall@2", "--stall-ms", "4000"},
            [](C_AndroidME& p, std::uint32_t) {
                CAdTransaction t;
                t.request.Set(2, nullptr, 0);
                t.SetTimeouts(20000, 500, 0);
                return p.Channel()->Transact(t);
            },
            kErrReceive, -1},
        // Each byte comes inside the idle limit; the reply as a whole takes
        // several seconds, far past the total limit of one.
        {"reply dribbled a byte at a time", {"--fault", "dribble@2", "--dribble-ms", "300"},
            [](C_AndroidME& p, std::uint32_t) {
                CAdTransaction t;
                t.request.Set(2, nullptr, 0);
                t.SetTimeouts(1000, 2000, 0);
                return p.Channel()->Transact(t);
            },
            kErrTimeout, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Agent agent("127.0.0.1", c.faults, 5);
        UsbPhone usb(agent);
        ASSERT_EQ(usb.connected, 1);
        C_AndroidME& phone = *usb.phone;
        PhoneContact first;
        ASSERT_EQ(phone.ReadFirstContact(first), 1);

        EXPECT_EQ(c.faulty(phone, first.handle), c.result);
        if (c.lastError != -1) {
            EXPECT_EQ(phone.GetLastError(), c.lastError);
        }

        // The link is rebuilt where needed and the next requests are served.
        PhoneContact again;
        EXPECT_EQ(phone.ReadFirstContact(again), 1) << "last error " << phone.GetLastError();
        EXPECT_EQ(phone.ReadContact(again.handle, again), 1) << "last error " << phone.GetLastError();
        EXPECT_EQ(phone.GetBattery(), -2);
    }
}
