// The engine program end to end: verdigo-agent with a sample phone, Veyor
// started with a start string as the panel builds it, and this test as the
// panel and the host's relay: command-block packages through the system
// queues, the shared state, faults of the agent, and the orderly stop.
#include "compat/commonry/Commonry.h"
#include "compat/win/NamedObjects.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "datamodel/CAccounts.h"
#include "datamodel/CGroups.h"
#include "datamodel/CPersonalInfo.h"
#include "engine/AgentReplies.h"
#include "engine/StartString.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxRegSDK.h"
#include "sdk/CxSysIDMsgQueue.h"
#include "sdk/MSGQUEUE_INFO.h"
#include "sdk/ResourceInfo.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr int kStartWaitMs = 180000;
// Every wait of the test has a deadline, so a fault shows as a failure, never a hang.
constexpr auto kDeadline = std::chrono::seconds(120);
constexpr std::uint32_t kLoopback = 0x7F000001;

fs::path root()
{
    return fs::path(std::getenv("VERDIGO_ROOT"));
}

std::string slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

template<class Condition>
bool waitUntil(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// verdigo-agent on 127.0.0.1 (the address it treats as the USB forward).
class Agent
{
public:
    Agent(int sample, std::vector<std::string> extra = {})
    {
        // The agent writes a sample phone one synced transaction per contact;
        // on a memory file system a large one is made in seconds.
        std::string shm = "/dev/shm/verdigo-agent-XXXXXX";
        if (sample > 100 && fs::is_directory("/dev/shm") && ::mkdtemp(shm.data()))
            m_shm = shm;
        m_image = m_shm.empty() ? root() / "image" : m_shm;
        fs::create_directories(m_image);
        std::vector<std::string> args = {(verdigo::test::programFolder() / "verdigo-agent").string(), "--image",
            m_image.string(), "--sample", std::to_string(sample), "--port", "0", "--discovery-port", "-1"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string log = (m_image / "agent.log").string();
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(out[1], 1);
            const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0)
                ::dup2(err, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        char c;
        while (text.empty() || text.back() != '\n') {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, kStartWaitMs) <= 0 || ::read(out[0], &c, 1) != 1)
                break;
            text += c;
        }
        ::close(out[0]);
        std::sscanf(text.c_str(), "PORT %d", &m_port);
    }

    ~Agent()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        std::error_code ec;
        if (!m_shm.empty())
            fs::remove_all(m_shm, ec);
    }

    int port() const { return m_port; }
    fs::path database() const { return m_image / "phone.db"; }

private:
    fs::path m_shm;
    fs::path m_image;
    pid_t m_pid = -1;
    int m_port = 0;
};

// Rows of the agent's own store, read with SQLite directly.
struct Row
{
    std::uint32_t id;
    std::uint16_t type;
    std::uint16_t flags;
    std::string data;
};

std::map<std::uint32_t, std::vector<Row>> agentContacts(const fs::path& db)
{
    std::map<std::uint32_t, std::vector<Row>> out;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return out;
    }
    sqlite3_busy_timeout(handle, 5000);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(handle,
        "SELECT c.id, d.id, d.type, d.flags, d.data FROM contacts c LEFT JOIN contact_data d ON d.contact_id = c.id "
        "ORDER BY c.id, d.seq, d.id",
        -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto& rows = out[static_cast<std::uint32_t>(sqlite3_column_int64(st, 0))];
        if (sqlite3_column_type(st, 1) == SQLITE_NULL)
            continue;
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(st, 4));
        rows.push_back({static_cast<std::uint32_t>(sqlite3_column_int64(st, 1)),
            static_cast<std::uint16_t>(sqlite3_column_int(st, 2)),
            static_cast<std::uint16_t>(sqlite3_column_int(st, 3)),
            std::string(blob ? blob : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 4)))});
    }
    sqlite3_finalize(st);
    sqlite3_close(handle);
    return out;
}

int agentDeviceValue(const fs::path& db, const char* key)
{
    sqlite3* handle = nullptr;
    int value = 0;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(handle, "SELECT value FROM device WHERE key = ?1", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_ROW)
            value = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(handle);
    return value;
}

// The contact as the engine handed it to the client, against the agent's rows.
void expectSame(const CPersonalInfo& read, const std::vector<Row>& rows)
{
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
        ASSERT_LT(field, read.GetContactInfoCount());
        const CContactInfo& f = read.GetContactInfo(field++);
        EXPECT_EQ(f.GetType(), row.type);
        EXPECT_EQ(f.GetDataId(), row.id);
        if (row.type == 0xFE50) {
            EXPECT_EQ(slurp(fs::path(f.GetInfoString())), row.data);
            continue;
        }
        EXPECT_EQ(std::u16string(f.GetInfoString()), value);
        EXPECT_EQ(std::u16string(f.GetLabelName()), label);
        EXPECT_EQ((f.GetFlags() & 0x100) != 0, (row.flags & 0x0100) != 0);
    }
    EXPECT_EQ(field, read.GetContactInfoCount());
}

struct Reply
{
    bool received = false;
    std::vector<unsigned char> bytes;

    int Int(const char16_t* key) const
    {
        CUnpackageBlk up(const_cast<unsigned char*>(bytes.data()), DWORD(bytes.size()));
        void* data = nullptr;
        DWORD length = 0;
        std::int32_t v = -12345;
        if (up.GetData(key, data, length) && length == 4)
            std::memcpy(&v, data, 4);
        return v;
    }
    int result() const { return Int(u"m_nResult"); }
    int lastError() const { return Int(u"m_nLastError"); }
    bool has(const char16_t* key) const
    {
        CUnpackageBlk up(const_cast<unsigned char*>(bytes.data()), DWORD(bytes.size()));
        void* data = nullptr;
        DWORD length = 0;
        return up.GetData(key, data, length);
    }
    CPersonalInfo contact() const
    {
        CUnpackageBlk up(const_cast<unsigned char*>(bytes.data()), DWORD(bytes.size()));
        CPersonalInfo info;
        info.UnpackData(CxString(u"CPbCmdBlk::m_PInfo"), up);
        return info;
    }
    std::array<std::uint32_t, 8> status() const
    {
        CUnpackageBlk up(const_cast<unsigned char*>(bytes.data()), DWORD(bytes.size()));
        std::array<std::uint32_t, 8> words{};
        void* data = nullptr;
        DWORD length = 0;
        if (up.GetData(u"CPbCmdBlk::m_PInfoSt", data, length) && length == 32)
            std::memcpy(words.data(), data, 32);
        return words;
    }
};

CPackageBlk pbRequest(
    int cmd, int session = 0, std::uint32_t handle = 0, const CPersonalInfo* contact = nullptr, unsigned kind = 0x55AA)
{
    CPackageBlk p(0);
    p.Add(u"CPbCmdBlk::m_nCmdType", kind);
    p.Add(u"CPbCmdBlk::m_nCmd", cmd);
    p.Add(u"CPbCmdBlk::m_nSessionType", session);
    const std::uint8_t status[32] = {};
    p.Add(u"CPbCmdBlk::m_PInfoSt", status, 32);
    p.Add(u"CPbCmdBlk::m_hHandle", handle);
    if (contact)
        contact->PackData(CxString(u"CPbCmdBlk::m_PInfo"), p);
    p.Add(u"[*VxPackageCommand*]", u"CMDBLK_PBOOK");
    p.Add(u"[*VxCommandType*]", u"ALL");
    return p;
}

CPackageBlk devInfoRequest()
{
    CPackageBlk p(0);
    p.Add(u"[*VxPackageCommand*]", u"CMDBLK_DEVINFO");
    p.Add(u"[*VxCommandType*]", u"CMD_DEVIFO_GETSTATS");
    return p;
}

std::uint16_t suiteVersionNumber()
{
    int a = 0, b = 0, c = 0, d = 0;
    const std::u16string veyor = (verdigo::test::programFolder() / "Veyor").u16string();
    GetVersionFromResource(VERTYPE_FILE, veyor.c_str(), &a, &b, &c, &d);
    return PanelVersionNumber(a, b, c, d);
}

// The engine as the panel starts it, with this test as panel and relay.
class Engine
{
public:
    explicit Engine(int agentPort)
    {
        CxRegSDK reg(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE");
        reg.WriteProfileInt(u"Agent", u"LastAddr", int(kLoopback));
        reg.WriteProfileInt(u"Agent", u"AgentPort", agentPort);
        reg.WriteProfileInt(u"Agent", u"UseAutoDisc", 0);
        reg.WriteProfileStringW(u"Agent", u"AdbPath", u"/bin/true");

        SetSystemExistFlag(true);
        g_bLaunchUIFunction = 1;

        // The panel's queue base name and session key, and the start string.
        char base[64];
        std::snprintf(base, sizeof base, "VERDIGO_SYSMSGQUEUE_[%X]", unsigned(::getpid()));
        const std::string key = "1F2E3D4C";
        std::u16string startString;
        {
            auto gate = [](const char* kind) {
                char name[96];
                std::snprintf(name, sizeof name, "CX_IDKEY_FMT_%s_%d", kind, int(::getpid()));
                return compat::NamedMutex::openOrCreate(std::u16string(name, name + std::strlen(name)));
            };
            compat::NamedMutex encodeGate = gate("CX_METHOD_TYPE+");
            startString = BuildEngineStartString(base, key, suiteVersionNumber()).value_or(u"");
        }
        queueName = EngineQueueName(base, suiteVersionNumber());
        m_cmd = std::make_unique<CxSysIDMsgQueue>((queueName + u"-[C->S]").c_str(), 2048, 0, 0);
        m_reply = std::make_unique<CxSysIDMsgQueue>((queueName + u"-[S->C]").c_str(), 2048, 0, 0);

        std::string error;
        m_process = compat::Process::start(
            verdigo::test::programFolder() / "Veyor", {compat::utf16ToUtf8(startString)}, {}, &error);
        EXPECT_TRUE(m_process) << error;
    }

    ~Engine()
    {
        if (m_process && m_process->running()) {
            g_bTerminateThread = 1;
            if (!m_process->wait(60000))
                m_process->signal(SIGKILL);
        }
    }

    bool connected()
    {
        return waitUntil([] { return g_nEngineStatus == 3; });
    }

    Reply exchange(CPackageBlk& package, const char16_t* client = u"PHONEBK_VD")
    {
        CUnpackageBlk sent(const_cast<unsigned char*>(package.GetPackagePtr()), package.GetPackageSize());
        void* data = nullptr;
        DWORD length = 0;
        sent.GetData(u"[*VxPackageCommand*]", data, length);
        const std::u16string block(static_cast<const char16_t*>(data));
        sent.GetData(u"[*VxCommandType*]", data, length);
        const std::u16string command(static_cast<const char16_t*>(data));

        while (void* stale = m_reply->GetMessageW(client, 0, nullptr, 1))
            std::free(stale);
        Reply reply;
        if (m_cmd->InsertMessage(
                client, const_cast<unsigned char*>(package.GetPackagePtr()), package.GetPackageSize(), 0, nullptr)
            < 0)
            return reply;
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < end) {
            MSGQUEUE_INFO info;
            void* got = m_reply->GetMessageW(client, 2000, &info, 1);
            if (!got)
                continue;
            CUnpackageBlk up(static_cast<unsigned char*>(got), info.nLength);
            const bool same = up.GetData(u"[*VxPackageCommand*]", data, length)
                && block == static_cast<const char16_t*>(data) && up.GetData(u"[*VxCommandType*]", data, length)
                && command == static_cast<const char16_t*>(data);
            if (same) {
                const auto* bytes = static_cast<unsigned char*>(got);
                reply.bytes.assign(bytes, bytes + info.nLength);
                reply.received = true;
            }
            std::free(got);
            if (same)
                break;
        }
        return reply;
    }

    // A request the link may meet while it is being rebuilt: a 54 answer
    // is tried again once the engine is connected.
    Reply exchangeWhenUp(CPackageBlk& package, const char16_t* client = u"PHONEBK_VD")
    {
        Reply reply;
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (!connected())
                return reply;
            reply = exchange(package, client);
            if (!reply.received || reply.lastError() != 54)
                break;
        }
        return reply;
    }

    // Closes this side's queues, sets the shutdown flag and waits for the end.
    std::optional<int> stop()
    {
        m_cmd.reset();
        m_reply.reset();
        g_bTerminateThread = 1;
        return m_process ? m_process->wait(60000) : std::nullopt;
    }

    std::u16string queueName;

private:
    std::unique_ptr<CxSysIDMsgQueue> m_cmd;
    std::unique_ptr<CxSysIDMsgQueue> m_reply;
    std::unique_ptr<compat::Process> m_process;
};

std::vector<int> statusHistory()
{
    int statuses[commonry::kStatusHistory];
    const int n = GetEngineStatusHistory(statuses, commonry::kStatusHistory);
    return std::vector<int>(statuses, statuses + n);
}

} // namespace

TEST(EngineProcess, DownloadsEveryContactAndWritesChangesBack)
{
    Agent agent(5000);
    ASSERT_NE(agent.port(), 0);
    Engine engine(agent.port());
    ASSERT_TRUE(engine.connected());
    EXPECT_EQ(statusHistory(), (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(g_EngineConnCap.dwWords[1], 0x10001u);
    EXPECT_EQ(std::u16string(g_cap.szModel).empty(), false);

    // Signal and battery as the agent reports them.
    const int dbm = agentDeviceValue(agent.database(), "signal_dbm");
    ASSERT_TRUE(waitUntil([&] { return g_nBattery == agentDeviceValue(agent.database(), "battery_level"); }));
    EXPECT_EQ(g_nRSSI, int((std::clamp(dbm, -113, -51) + 114) * 100.0 / 63.0));

    const auto expected = agentContacts(agent.database());
    ASSERT_EQ(expected.size(), 5000u);

    CPackageBlk open = pbRequest(4, 0);
    Reply r = engine.exchange(open);
    ASSERT_TRUE(r.received);
    EXPECT_EQ(r.result(), 1);
    EXPECT_EQ(r.lastError(), 0);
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
    CPackageBlk first = pbRequest(6);
    r = engine.exchange(first);
    while (r.received && r.result() == 1) {
        const CPersonalInfo c = r.contact();
        read.emplace(c.GetHandle(), c);
        CPackageBlk next = pbRequest(7, 0, c.GetHandle());
        r = engine.exchange(next);
    }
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
    CPersonalInfo added = r.contact();
    auto stored = agentContacts(agent.database());
    ASSERT_TRUE(stored.count(added.GetHandle()));
    expectSame(added, stored[added.GetHandle()]);
    EXPECT_EQ(std::u16string(added.GetName()), u"Zoe Quinn");

    CContactInfo* number = added.FindContactInfoAddr(0x0B02);
    ASSERT_NE(number, nullptr);
    number->SetInfoString(u"+44 20 7946 0999");
    CPackageBlk modify = pbRequest(9, 0, 0, &added);
    r = engine.exchange(modify);
    ASSERT_EQ(r.result(), 1) << "last error " << r.lastError();
    stored = agentContacts(agent.database());
    expectSame(r.contact(), stored[added.GetHandle()]);
    EXPECT_EQ(std::u16string(r.contact().GetName()), u"Zoe Quinn");

    CPackageBlk remove = pbRequest(10, 0, 0, &added);
    r = engine.exchange(remove);
    EXPECT_EQ(r.result(), 1);
    EXPECT_FALSE(agentContacts(agent.database()).count(added.GetHandle()));
    EXPECT_EQ(agentContacts(agent.database()).size(), 5000u);

    // Every request moved the status to 4 and back to 3.
    const auto history = statusHistory();
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[history.size() - 2], 4);
    EXPECT_EQ(history.back(), 3);
}

TEST(EngineProcess, AnswersEveryKindOfRequest)
{
    Agent agent(3);
    Engine engine(agent.port());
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
    r = engine.exchangeWhenUp(after);
    EXPECT_EQ(r.result(), 1);
}

TEST(EngineProcess, StopsInOrderAndLeavesNoNamedObjects)
{
    Agent agent(2);
    const fs::path objects = compat::objectLockFolder();
    auto held = [&objects] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(objects))
            names.push_back(e.path().filename().string());
        return names;
    };
    std::vector<std::string> before;
    {
        Engine engine(agent.port());
        ASSERT_TRUE(engine.connected());
        before = held();
        EXPECT_GT(before.size(), 3u);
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
    Agent agent(5, c.faults);
    Engine engine(agent.port());
    ASSERT_TRUE(engine.connected());
    CPackageBlk first = pbRequest(6);
    Reply r = engine.exchange(first);
    ASSERT_EQ(r.result(), 1);
    const std::uint32_t handle = r.contact().GetHandle();
    const CPersonalInfo contact = r.contact();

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
    CPackageBlk stats = devInfoRequest();
    r = engine.exchangeWhenUp(stats, u"DEVINFO_VD");
    EXPECT_EQ(r.result(), 1) << "last error " << r.lastError();
    EXPECT_EQ(engine.stop(), std::optional<int>(0));
}

const FaultCase kFaults[] = {
    {"BusyDeleteWithinItsRetries", {"--fault", "busy:2@116"}, 10, 1, -1},
    {"BusyListRead", {"--fault", "busy:1@112"}, 7, 0, 20},
    {"ListNotReadyTwice", {"--fault", "retry:2@112"}, 7, 1, -1},
    {"ReplyUnderAnotherCommand", {"--fault", "bad-header@112"}, 7, 0, 20},
    {"LinkDroppedMidReply", {"--fault", "drop-mid-reply@112"}, 7, 0, 20},
    {"StorageReplyHeldPastTheIdleTime", {"--fault", "stall@616", "--stall-ms", "12000"}, 0, 0, 70},
};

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
        std::memset(&g_cap, 0, sizeof g_cap);
        auto process = compat::Process::start(verdigo::test::programFolder() / "Veyor", c.arguments);
        ASSERT_TRUE(process);
        EXPECT_EQ(process->wait(60000), std::optional<int>(0));
        EXPECT_EQ(std::u16string(g_cap.szModel) == u"Android", c.publishes);
        EXPECT_EQ(g_cap.nLimits[0], c.publishes ? 99999u : 0u);
        EXPECT_EQ(g_cap.nBatterySupport, c.publishes ? 1u : 0u);
        // The settings of the exit step are written in every run.
        CxRegSDK reg(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo");
        EXPECT_EQ(std::u16string(reg.GetProfileStringW(u"GUI", u"TLModel", u"")), u"AndroidME");
        EXPECT_EQ(reg.GetProfileIntW(u"GUI", u"CableType", -1), 4);
        EXPECT_EQ(std::u16string(reg.GetProfileStringW(u"USB Type-AndroidME", u"ComPort", u"")), u"COM4");
        // No queue, window or gate is left.
        for (const auto& e : fs::directory_iterator(compat::objectLockFolder())) {
            EXPECT_NE(e.path().filename().string().find("VX_COMMONRY_SHARED_STATE"), std::string::npos) << e.path();
        }
    }
}
