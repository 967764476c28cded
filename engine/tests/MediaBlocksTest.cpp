// The media and application blocks end to end: verdigo-agent with a sample
// phone, the Veyor program, and this test as the panel and the host's relay,
// with command-block packages through the system queues.
#include "compat/commonry/Commonry.h"
#include "compat/win/NamedObjects.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "datamodel/CPersonalInfo.h"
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
    std::u16string Text(const char16_t* key) const
    {
        CUnpackageBlk up(const_cast<unsigned char*>(bytes.data()), DWORD(bytes.size()));
        void* data = nullptr;
        DWORD length = 0;
        if (!up.GetData(key, data, length))
            return u"<none>";
        return std::u16string(static_cast<const char16_t*>(data), length / 2 ? length / 2 - 1 : 0);
    }
    int result() const { return Int(u"m_nResult"); }
    int lastError() const { return Int(u"m_nLastError"); }
};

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

CPackageBlk request(const char16_t* block, const char16_t* command)
{
    CPackageBlk p(0);
    p.Add(u"[*VxPackageCommand*]", block);
    p.Add(u"[*VxCommandType*]", command);
    return p;
}

} // namespace

TEST(MediaBlocks, PicturesApplicationsMusicAndRingtonesThroughTheQueues)
{
    Agent agent(3);
    ASSERT_NE(agent.port(), 0);
    Engine engine(agent.port());
    // The engine's cable type asks for video pages after connecting; the
    // picture BEGIN of session 4 reads the picture folders itself.
    ASSERT_TRUE(engine.connected());

    {
        CPackageBlk begin = request(u"CMDBLK_LOGO", u"CMD_LOGO_BEGIN");
        begin.Add(u"m_nSessionType", 4u);
        begin.Add(u"m_nOperType", 1u);
        const std::uint8_t status[16] = {};
        begin.Add(u"m_picSt", status, 16);
        const Reply r = engine.exchangeWhenUp(begin);
        ASSERT_TRUE(r.received);
        EXPECT_EQ(r.result(), 1);
        EXPECT_EQ(r.lastError(), 0);
    }
    struct Step
    {
        const char16_t* command;
        int result;
        int lastError;
        const char16_t* name;
    };
    const Step walk[] = {
        {u"CMD_LOGO_GETFIRST", 1, 0, u"/DCIM/Camera"},
        {u"CMD_LOGO_GETNEXT", 1, 55, u"/Pictures"},
        {u"CMD_LOGO_GETNEXT", 1, 51, u"/Pictures"},
        {u"CMD_LOGO_SET_WALLPAPER", 0, 50, u"/Pictures"},
        {u"CMD_LOGO_NO_SUCH_COMMAND", 0, 50, u"<none>"},
    };
    std::u16string name = u"";
    for (const auto& s : walk) {
        SCOPED_TRACE(compat::utf16ToUtf8(s.command));
        CPackageBlk p = request(u"CMDBLK_LOGO", s.command);
        p.Add(u"nLogoType", 0x1010u);
        p.Add(u"szName", name.c_str());
        const Reply r = engine.exchange(p);
        ASSERT_TRUE(r.received);
        EXPECT_EQ(r.result(), s.result);
        EXPECT_EQ(r.lastError(), s.lastError);
        EXPECT_EQ(r.Text(u"szName"), s.name);
        if (r.Text(u"szName") != u"<none>")
            name = r.Text(u"szName");
    }

    {
        CPackageBlk list = request(u"CMDBLK_APPMGR", u"CMD_APPMGR_GETHANDLES");
        const Reply r = engine.exchange(list);
        ASSERT_TRUE(r.received);
        EXPECT_EQ(r.Int(u"CAppMgrCmdBlk::m_nResult"), 1);
        EXPECT_EQ(r.Int(u"CAppMgrCmdBlk::m_objnHandleCount"), 4);
        EXPECT_EQ(r.Text(u"CAppMgrCmdBlk::m_obj[Handle1]"), u"[com.verdant.notes](2)");

        CPackageBlk uninstall = request(u"CMDBLK_APPMGR", u"CMD_APPMGR_UNINSTALL");
        uninstall.Add(u"CAppMgrCmdBlk::m_objszPackageName", u"com.verdant.notes");
        const Reply gone = engine.exchange(uninstall);
        EXPECT_EQ(gone.result(), 1);
        const Reply again = engine.exchange(uninstall);
        EXPECT_EQ(again.result(), 0);
        EXPECT_EQ(again.lastError(), 59);
    }

    {
        CPackageBlk root = request(u"CMDBLK_AUDIO", u"CMD_AUDIO_GETDIR");
        const Reply r = engine.exchange(root);
        ASSERT_TRUE(r.received);
        EXPECT_EQ(r.Int(u"CAudioCmdBlk::m_nResult"), 1);
        EXPECT_EQ(r.Int(u"CAudioCmdBlk::m_nLastError"), 0);

        CPackageBlk modify = request(u"CMDBLK_AUDIO", u"CMD_AUDIO_MODIFYDATA");
        const Reply no = engine.exchange(modify);
        EXPECT_EQ(no.result(), 0);
        EXPECT_EQ(no.lastError(), 50);
    }

    {
        CPackageBlk first = request(u"CMDBLK_RINGTONE", u"CMD_MELODY_GETFIRST");
        first.Add(u"strNotation", std::u16string(1500, u'n').c_str());
        const Reply r = engine.exchange(first);
        ASSERT_TRUE(r.received);
        EXPECT_EQ(r.result(), 1);
        EXPECT_EQ(r.lastError(), 51);
        EXPECT_EQ(r.Text(u"strNotation").size(), 1023u);

        CPackageBlk rename = request(u"CMDBLK_VIDEO", u"CMD_VIDEO_RENAME");
        rename.Add(u"szName", u"clip.mp4");
        const Reply v = engine.exchange(rename);
        EXPECT_EQ(v.result(), 0);
        EXPECT_EQ(v.lastError(), 50);
        EXPECT_EQ(v.Text(u"szName"), u"clip.mp4");
    }

    EXPECT_EQ(engine.stop(), 0);
}
