// The engine program end to end: verdigo-agent with a sample phone, Veyor
// started with a start string as the panel builds it, and this test as the
// panel and the host's relay: command-block packages through the system
// queues, the shared state, faults of the agent, and the orderly stop.
#include "AgentLauncher.h"
#include "AgentStore.h"
#include "EngineLauncher.h"
#include "TestFiles.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "datamodel/CAccounts.h"
#include "datamodel/CGroups.h"
#include "datamodel/CPersonalInfo.h"
#include "engine/AgentReplies.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxRegSDK.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace engine;
using enginetest::agentContacts;
using enginetest::AgentLauncher;
using enginetest::EngineLauncher;
using enginetest::Reply;
using enginetest::Row;
using enginetest::slurp;
using verdigo::harness::pbRequest;
using verdigo::harness::waitUntil;
namespace fs = std::filesystem;

namespace {

// A value the agent reports about the device; 0 when missing.
int agentDeviceValue(const fs::path& db, const char* key)
{
    return std::atoi(enginetest::scalar(db, std::string("SELECT value FROM device WHERE key = '") + key + "'").c_str());
}

// The contact as the engine handed it to the client, against the agent's rows.
void expectSame(const CPersonalInfo& read, const std::vector<Row>& rows)
{
    // Counts the rows compared so far against the contact's info list. A name row is checked
    // through GetName() and skipped without advancing it, because the name is not an entry of that
    // list. For a name, a phone and a note, the phone is entry 0, the note entry 1, and field ends
    // at 2.
    int field = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "data id " << row.id << " type " << row.type);
        std::u16string value, label;
        SplitContactText(
            std::span(reinterpret_cast<const std::uint8_t*>(row.data.data()), row.data.size()), value, label);
        if (row.type == 0x0700) {
            EXPECT_EQ(std::u16string(read.GetName()), value);
            continue;
        }
        // Guards the indexed read below. A failed ASSERT leaves only this helper, so the calling
        // test goes on to its next step.
        ASSERT_LT(field, read.GetContactInfoCount());
        const CContactInfo& f = read.GetContactInfo(field++);
        EXPECT_EQ(f.GetType(), row.type);
        EXPECT_EQ(f.GetDataId(), row.id);
        // For this type the info string is a file path, not the value itself: the bytes of that
        // file must equal the row's data, so the file has to exist when the contact is compared.
        if (row.type == 0xFE50) {
            EXPECT_EQ(slurp(fs::path(f.GetInfoString())), row.data);
            continue;
        }
        EXPECT_EQ(std::u16string(f.GetInfoString()), value);
        EXPECT_EQ(std::u16string(f.GetLabelName()), label);
        EXPECT_EQ((f.GetFlags() & 0x100) != 0, (row.flags & 0x0100) != 0);
    }
    // The loop finds rows the contact lacks; this finds entries the contact has beyond the agent's
    // rows.
    EXPECT_EQ(field, read.GetContactInfoCount());
}

CPackageBlk devInfoRequest()
{
    return verdigo::harness::routedRequest(u"CMDBLK_DEVINFO", u"CMD_DEVIFO_GETSTATS");
}

// Oldest status first, the present one last: right after connecting it is 1, 2, 4, 3, where 3 is
// the value connected() waits for. Only the n entries the call reports as filled are returned.
std::vector<int> statusHistory()
{
    int statuses[commonry::kStatusHistory];
    const int n = GetEngineStatusHistory(statuses, commonry::kStatusHistory);
    return std::vector<int>(statuses, statuses + n);
}

} // namespace

TEST(EngineProcess, DownloadsEveryContactAndWritesChangesBack)
{
    // The size of the sample is repeated in the figures below: the expected contact count, the
    // status reply and the count after the final delete. Change them together.
    AgentLauncher agent({.sample = 5000});
    ASSERT_NE(agent.port(), 0);
    // The agent comes first because its port goes into the engine's settings before Veyor starts.
    // Declared in this order, the engine is also destroyed before the agent it talks to.
    EngineLauncher engine(agent.port());
    ASSERT_TRUE(engine.connected());
    // An exact match, so it must come before the first exchange: each request adds a 4 and a 3 to
    // the history.
    EXPECT_EQ(statusHistory(), (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(g_EngineConnCap.dwWords[1], 0x10001u);
    EXPECT_EQ(std::u16string(g_cap.szModel).empty(), false);

    // The battery as the agent reports it; the signal is not asked for, as
    // the agent phone's capability record says it does not report one.
    ASSERT_TRUE(waitUntil([&] { return g_nBattery == agentDeviceValue(agent.database(), "battery_level"); }));
    EXPECT_EQ(g_cap.nSignalSupport, 0u);
    EXPECT_EQ(g_nRSSI, 0);

    // Taken before the write session, so the contacts read through the engine are compared with
    // the untouched sample.
    const auto expected = agentContacts(agent.database());
    ASSERT_EQ(expected.size(), 5000u);

    CPackageBlk open = pbRequest(4, 0);
    Reply r = engine.exchange(open);
    ASSERT_TRUE(r.received);
    EXPECT_EQ(r.result(), 1);
    EXPECT_EQ(r.lastError(), 0);
    // The fourth value is what remains of the 99999 limit with the sample stored: 99999 - 5000 =
    // 94999. The sixth is the 5000 in use.
    EXPECT_EQ(r.status(), (std::array<std::uint32_t, 8>{0, 99999, 0, 99999 - 5000, 0, 5000, 0, 0}));
    EXPECT_EQ(r.Int(u"CPbCmdBlk::m_nResult"), 1);

    CPackageBlk accounts = pbRequest(11);
    r = engine.exchange(accounts);
    ASSERT_EQ(r.result(), 1);
    {
        CUnpackageBlk up(r.bytes.data(), DWORD(r.bytes.size()));
        Pim::CAccounts list;
        list.UnpackData(u"CPbCmdBlk::m_Accounts", up);
        EXPECT_EQ(list.GetCount(), 3);
    }
    CPackageBlk groups = pbRequest(12);
    r = engine.exchange(groups);
    ASSERT_EQ(r.result(), 1);
    {
        CUnpackageBlk up(r.bytes.data(), DWORD(r.bytes.size()));
        Pim::CGroups list;
        list.UnpackData(u"CPbCmdBlk::m_Groups", up);
        EXPECT_EQ(list.GetCount(), 5);
    }

    std::map<std::uint32_t, CPersonalInfo> read;
    // Operation 6 gives the first contact and operation 7 the one after the handle passed in.
    // Reading 5000 contacts therefore takes one 6 and 5000 requests of 7, the last of which finds
    // nothing more and answers result 0 with error 51.
    CPackageBlk first = pbRequest(6);
    r = engine.exchange(first);
    while (r.received && r.result() == 1) {
        const CPersonalInfo c = r.contact();
        // Keyed by handle, and emplace keeps the first entry, so the map's size counts distinct
        // contacts.
        read.emplace(c.GetHandle(), c);
        CPackageBlk next = pbRequest(7, 0, c.GetHandle());
        r = engine.exchange(next);
    }
    // The loop also ends when no reply came before the deadline; this tells that apart from the
    // regular end of the list.
    ASSERT_TRUE(r.received);
    EXPECT_EQ(r.result(), 0);
    EXPECT_EQ(r.lastError(), 51);
    ASSERT_EQ(read.size(), expected.size());
    for (const auto& [handle, rows] : expected) {
        SCOPED_TRACE(testing::Message() << "contact " << handle);
        ASSERT_TRUE(read.count(handle));
        expectSame(read.at(handle), rows);
    }
    CPackageBlk close = pbRequest(5);
    r = engine.exchange(close);
    EXPECT_EQ(r.result(), 1);

    // Writes: open a write session, add, modify, delete.
    CPackageBlk openWrite = pbRequest(4, 1);
    ASSERT_EQ(engine.exchange(openWrite).result(), 1);
    CPersonalInfo zoe;
    zoe.SetName(u"Zoe Quinn");
    zoe.AddPhone(0x0B02, u"+44 20 7946 0000", u"Office", nullptr, 0, 1);
    zoe.Add(0x0A00, u"line one\r\nline two", nullptr, 0, 0);
    CPackageBlk add = pbRequest(8, 0, 0, &zoe);
    r = engine.exchange(add);
    ASSERT_EQ(r.result(), 1) << "last error " << r.lastError();
    // zoe was sent without a handle. The contact in the reply carries the handle and data ids the
    // agent stored it under, so the modify and delete below work on this one.
    CPersonalInfo added = r.contact();
    auto stored = agentContacts(agent.database());
    ASSERT_TRUE(stored.count(added.GetHandle()));
    expectSame(added, stored[added.GetHandle()]);
    EXPECT_EQ(std::u16string(added.GetName()), u"Zoe Quinn");

    // Points into added, so the new number set through it is part of the contact the modify
    // request sends.
    CContactInfo* number = added.FindContactInfoAddr(0x0B02);
    ASSERT_NE(number, nullptr);
    number->SetInfoString(u"+44 20 7946 0999");
    CPackageBlk modify = pbRequest(9, 0, 0, &added);
    r = engine.exchange(modify);
    ASSERT_EQ(r.result(), 1) << "last error " << r.lastError();
    stored = agentContacts(agent.database());
    expectSame(r.contact(), stored[added.GetHandle()]);
    EXPECT_EQ(std::u16string(r.contact().GetName()), u"Zoe Quinn");

    // The handle argument stays 0; the contact to delete is named by the one packed into the
    // request.
    CPackageBlk remove = pbRequest(10, 0, 0, &added);
    r = engine.exchange(remove);
    EXPECT_EQ(r.result(), 1);
    EXPECT_FALSE(agentContacts(agent.database()).count(added.GetHandle()));
    EXPECT_EQ(agentContacts(agent.database()).size(), 5000u);

    // Every request moved the status to 4 and back to 3.
    const auto history = statusHistory();
    // Keeps size() - 2 from wrapping below zero. Only the last two entries are checked, since the
    // history read is limited to kStatusHistory entries and thousands of requests came before.
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[history.size() - 2], 4);
    EXPECT_EQ(history.back(), 3);
}

TEST(EngineProcess, AnswersEveryKindOfRequest)
{
    AgentLauncher agent;
    EngineLauncher engine(agent.port());
    ASSERT_TRUE(engine.connected());

    CPackageBlk stats = devInfoRequest();
    Reply r = engine.exchange(stats, u"DEVINFO_VD");
    ASSERT_TRUE(r.received);
    EXPECT_EQ(r.result(), 1);
    EXPECT_EQ(r.Int(u"CDevInfoCmdBlk::m_nResult"), 1);
    EXPECT_TRUE(r.has(u"CDevInfoCmdBlk::m_devStatm_sPhoneModelName"));
    EXPECT_TRUE(r.has(u"CDevInfoCmdBlk::m_devStatm_intStorage"));

    struct Case
    {
        const char* name;
        const char16_t* block;
        const char16_t* command;
        int cmd; // m_nCmd of a contacts package, or -1
        int result;
        int lastError;
    };
    const Case cases[] = {
        {"contacts operation 1 has none", u"CMDBLK_PBOOK", u"ALL", 1, 0, 50},
        {"contacts operation 13 is unknown", u"CMDBLK_PBOOK", u"ALL", 13, 0, 50},
        {"unknown device-information command", u"CMDBLK_DEVINFO", u"CMD_DEVIFO_OTHER", -1, 0, 50},
        {"a block without a server here", u"CMDBLK_CAL", u"ALL", -1, 0, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows with a command number use the contacts request builder. Those with -1 start from an
        // empty package and get their block and command names directly, which lets them name other
        // blocks.
        CPackageBlk p = c.cmd >= 0 ? pbRequest(c.cmd) : CPackageBlk(0);
        if (c.cmd < 0) {
            p.Add(u"[*VxPackageCommand*]", c.block);
            p.Add(u"[*VxCommandType*]", c.command);
        }
        r = engine.exchange(p);
        ASSERT_TRUE(r.received);
        EXPECT_EQ(r.result(), c.result);
        EXPECT_EQ(r.lastError(), c.lastError);
    }

    // A contacts package that names another record kind never reaches an executor.
    CPackageBlk wrongKind = pbRequest(6, 0, 0, nullptr, 0x55BC);
    r = engine.exchange(wrongKind);
    ASSERT_TRUE(r.received);
    EXPECT_EQ(r.lastError(), 50);

    // While the link restarts every request is answered at once with 54.
    g_bLaunchUIFunction = 0;
    g_bRestartPhone = 1;
    CPackageBlk during = pbRequest(6);
    r = engine.exchange(during);
    ASSERT_TRUE(r.received);
    EXPECT_EQ(r.result(), 0);
    EXPECT_EQ(r.lastError(), 54);
    EXPECT_FALSE(r.has(u"CPbCmdBlk::m_nCmd"));

    // Asked again, the engine connects anew and serves.
    g_bLaunchUIFunction = 1;
    CPackageBlk after = pbRequest(6);
    // A plain exchange could still meet the restart and return 54; this one waits for status 3 and
    // repeats the request while the answer is 54.
    r = engine.exchangeWhenUp(after);
    EXPECT_EQ(r.result(), 1);
}

TEST(EngineProcess, StopsInOrderAndLeavesNoNamedObjects)
{
    AgentLauncher agent({.sample = 2});
    const fs::path objects = compat::objectLockFolder();
    auto held = [&objects] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(objects))
            names.push_back(e.path().filename().string());
        return names;
    };
    std::vector<std::string> before;
    {
        EngineLauncher engine(agent.port());
        ASSERT_TRUE(engine.connected());
        before = held();
        // Shows that the running engine does hold named objects, so finding them gone after the
        // stop means something.
        EXPECT_GT(before.size(), 3u);
        // Stopped here to get the exit code. The launcher's destructor then finds the process
        // ended, does not stop it again, and only lowers the shutdown flag.
        const auto code = engine.stop();
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, 0);
    }
    EXPECT_EQ(g_nEngineStatus, 1);
    EXPECT_EQ(g_bRestartPhone, 1);
    // Only the shared state this test holds is left.
    for (const auto& name : held()) {
        SCOPED_TRACE(name);
        EXPECT_NE(name.find("VX_COMMONRY_SHARED_STATE"), std::string::npos);
    }
    // Nor the socket of the engine's windows (slot lock files are kept for reuse).
    const fs::path windows = compat::runtimeFolder() / "windows";
    // Iterating over a folder that does not exist would throw.
    if (fs::exists(windows)) {
        for (const auto& e : fs::directory_iterator(windows))
            EXPECT_FALSE(e.is_socket()) << e.path();
    }
}

struct FaultCase
{
    const char* name;
    std::vector<std::string> faults;
    int cmd; // contacts operation, or 0 for device information
    int result;
    int lastError; // -1: not looked at (a success)
};

class EngineFault : public testing::TestWithParam<FaultCase>
{ };

TEST_P(EngineFault, GivesTheResultAndTheNextRequestSucceeds)
{
    const FaultCase& c = GetParam();
    AgentLauncher agent({.sample = 5, .extra = c.faults});
    EngineLauncher engine(agent.port());
    ASSERT_TRUE(engine.connected());
    // The faults are set from the agent's start, yet this read must succeed to supply a handle and
    // contact. A new row in kFaults must therefore not use a fault that operation 6 runs into.
    CPackageBlk first = pbRequest(6);
    Reply r = engine.exchange(first);
    ASSERT_EQ(r.result(), 1);
    const std::uint32_t handle = r.contact().GetHandle();
    const CPersonalInfo contact = r.contact();

    // Both the handle and the contact are passed whatever the operation: reading on (7) goes by
    // the handle, while delete (10) takes the contact.
    CPackageBlk faulty = c.cmd == 0 ? devInfoRequest() : pbRequest(c.cmd, 0, handle, &contact);
    r = engine.exchange(faulty, c.cmd == 0 ? u"DEVINFO_VD" : u"PHONEBK_VD");
    ASSERT_TRUE(r.received);
    EXPECT_EQ(r.result(), c.result);
    if (c.lastError >= 0) {
        EXPECT_EQ(r.lastError(), c.lastError);
    }

    // The engine rebuilds the link where it broke; the next request is served.
    CPackageBlk again = pbRequest(6);
    r = engine.exchangeWhenUp(again);
    ASSERT_TRUE(r.received);
    EXPECT_EQ(r.result(), 1) << "last error " << r.lastError();
    // Both kinds of request are tried after the fault, whichever kind it hit.
    CPackageBlk stats = devInfoRequest();
    r = engine.exchangeWhenUp(stats, u"DEVINFO_VD");
    EXPECT_EQ(r.result(), 1) << "last error " << r.lastError();
    EXPECT_EQ(engine.stop(), std::optional<int>(0));
}

// The number after @ goes with the operation: 112 for 7, 116 for 10 and 616 for device
// information. Two busy answers to a delete are still overcome and give result 1, while a single
// one to a list read ends in error 20; two "retry" answers to the same read do not.
const FaultCase kFaults[] = {
    {"BusyDeleteWithinItsRetries", {"--fault", "busy:2@116"}, 10, 1, -1},
    {"BusyListRead", {"--fault", "busy:1@112"}, 7, 0, 20},
    {"ListNotReadyTwice", {"--fault", "retry:2@112"}, 7, 1, -1},
    {"ReplyUnderAnotherCommand", {"--fault", "bad-header@112"}, 7, 0, 20},
    {"LinkDroppedMidReply", {"--fault", "drop-mid-reply@112"}, 7, 0, 20},
    {"StorageReplyHeldPastTheIdleTime", {"--fault", "stall@616", "--stall-ms", "12000"}, 0, 0, 70},
};

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores, unlike the free text in the Case tables.
INSTANTIATE_TEST_SUITE_P(Agent, EngineFault, testing::ValuesIn(kFaults),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(EngineProcess, InitCapPublishesTheDefaultCapabilityAndAnEmptyLineEndsAtOnce)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        bool publishes;
    };
    const Case cases[] = {
        {"no argument", {}, false},
        {"/INIT_CAP", {"/INIT_CAP"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The capability is shared state that outlives a run. Cleared before each case, a model of
        // "Android" afterwards can only come from the process just started.
        commonry::state().cap.store(ME_CAPABILITY{});
        auto process = compat::Process::start(verdigo::test::programFolder() / "Veyor", c.arguments);
        ASSERT_TRUE(process);
        EXPECT_EQ(process->wait(60000), std::optional<int>(0));
        EXPECT_EQ(std::u16string(g_cap.szModel) == u"Android", c.publishes);
        EXPECT_EQ(g_cap.nLimits[0], c.publishes ? 99999u : 0u);
        EXPECT_EQ(g_cap.nBatterySupport, c.publishes ? 1u : 0u);
        // The settings of the exit step are written in every run.
        CxRegSDK reg(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo");
        // The fallbacks here and below, an empty text and -1, differ from the expected values, so
        // a setting that was not written fails the check.
        EXPECT_EQ(std::u16string(reg.GetProfileStringW(u"GUI", u"TLModel", u"")), u"AndroidME");
        EXPECT_EQ(reg.GetProfileIntW(u"GUI", u"CableType", -1), 4);
        EXPECT_EQ(std::u16string(reg.GetProfileStringW(u"USB Type-AndroidME", u"ComPort", u"")), u"/dev/ttyS3");
        // No queue, window or gate is left.
        for (const auto& e : fs::directory_iterator(compat::objectLockFolder())) {
            EXPECT_NE(e.path().filename().string().find("VX_COMMONRY_SHARED_STATE"), std::string::npos) << e.path();
        }
    }
}
