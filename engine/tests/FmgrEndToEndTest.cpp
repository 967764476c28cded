// The file-manager and file-transfer blocks end to end: this test plays the host's relay and
// sends "CMDBLK_FMGR" packages through the system queues to the real engine,
// which works on the real verdigo-agent: a folder made, a file uploaded,
// listed, downloaded and copied into a PC folder with identical bytes,
// sizes, deletes on both sides and the refused commands.
#include "compat/commonry/Commonry.h"
#include "compat/win/NamedObjects.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "engine/FileObject.h"
#include "engine/PcFileOps.h"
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
#include <sstream>
#include <thread>

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr int kStartWaitMs = 180000;
constexpr auto kDeadline = std::chrono::seconds(120);
constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr char16_t kClient[] = u"FILEMGR_VD";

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

class Agent
{
public:
    Agent()
    {
        m_image = root() / "fmgr-image";
        fs::create_directories(m_image);
        std::vector<std::string> args = {(verdigo::test::programFolder() / "verdigo-agent").string(), "--image",
            m_image.string(), "--sample", "2", "--port", "0", "--discovery-port", "-1"};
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
    }
    int port() const { return m_port; }
    fs::path storage() const { return m_image / "storage"; }

private:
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
    int result() const { return Int(u"m_nResult"); }
    int lastError() const { return Int(u"m_nLastError"); }
    std::u16string text(const char16_t* key) const
    {
        CUnpackageBlk up(const_cast<unsigned char*>(bytes.data()), DWORD(bytes.size()));
        void* data = nullptr;
        DWORD length = 0;
        if (!up.GetData(key, data, length))
            return u"(absent)";
        return std::u16string(static_cast<const char16_t*>(data));
    }
    ME_FMOBJ object(const char16_t* prefix, bool children = true) const
    {
        std::vector<unsigned char> copy(bytes);
        CUnpackageBlk up(copy.data(), DWORD(copy.size()));
        ME_FMOBJ o;
        o.UnpackData(prefix, up, children);
        return o;
    }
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
        char base[64];
        std::snprintf(base, sizeof base, "VERDIGO_SYSMSGQUEUE_[%X]", unsigned(::getpid()));
        std::u16string startString;
        {
            char name[96];
            std::snprintf(name, sizeof name, "CX_IDKEY_FMT_%s_%d", "CX_METHOD_TYPE+", int(::getpid()));
            compat::NamedMutex gate = compat::NamedMutex::openOrCreate(std::u16string(name, name + std::strlen(name)));
            startString = BuildEngineStartString(base, "1F2E3D4C", suiteVersionNumber()).value_or(u"");
        }
        const std::u16string queueName = EngineQueueName(base, suiteVersionNumber());
        m_cmd = std::make_unique<CxSysIDMsgQueue>((queueName + u"-[C->S]").c_str(), 2048, 0, 0);
        m_reply = std::make_unique<CxSysIDMsgQueue>((queueName + u"-[S->C]").c_str(), 2048, 0, 0);
        std::string error;
        m_process = compat::Process::start(
            verdigo::test::programFolder() / "Veyor", {compat::utf16ToUtf8(startString)}, {}, &error);
        EXPECT_TRUE(m_process) << error;
    }

    ~Engine()
    {
        m_cmd.reset();
        m_reply.reset();
        g_bTerminateThread = 1;
        if (m_process && !m_process->wait(60000))
            m_process->signal(SIGKILL);
        g_bTerminateThread = 0;
    }

    bool connected()
    {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (g_nEngineStatus != 3) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    Reply exchange(CPackageBlk& package, const char16_t* command, const char16_t* block = u"CMDBLK_FMGR")
    {
        package.Add(u"[*VxPackageCommand*]", block);
        package.Add(u"[*VxCommandType*]", command);
        while (void* stale = m_reply->GetMessageW(kClient, 0, nullptr, 1))
            std::free(stale);
        Reply reply;
        if (m_cmd->InsertMessage(
                kClient, const_cast<unsigned char*>(package.GetPackagePtr()), package.GetPackageSize(), 0, nullptr)
            < 0)
            return reply;
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < end) {
            MSGQUEUE_INFO info;
            void* got = m_reply->GetMessageW(kClient, 2000, &info, 1);
            if (!got)
                continue;
            const auto* bytes = static_cast<unsigned char*>(got);
            reply.bytes.assign(bytes, bytes + info.nLength);
            reply.received = true;
            std::free(got);
            break;
        }
        return reply;
    }

private:
    std::unique_ptr<CxSysIDMsgQueue> m_cmd;
    std::unique_ptr<CxSysIDMsgQueue> m_reply;
    std::unique_ptr<compat::Process> m_process;
};

CPackageBlk request(ME_FMOBJ* source, ME_FMOBJ* destination = nullptr)
{
    CPackageBlk p(0);
    if (source)
        source->PackData(u"Src_", p, true);
    if (destination)
        destination->PackData(u"Dest_", p, false);
    return p;
}

ME_FMOBJ object(int type, std::u16string handle, std::u16string name = {}, int module = kModulePhone)
{
    ME_FMOBJ o;
    o.objType = type;
    o.hHandle = std::move(handle);
    o.strName = std::move(name);
    o.dwDirModule = module;
    return o;
}

} // namespace

TEST(FmgrEndToEnd, FolderAndFileRoundTripThroughTheQueues)
{
    Agent agent;
    ASSERT_NE(agent.port(), 0);
    Engine engine(agent.port());
    ASSERT_TRUE(engine.connected());

    CPackageBlk begin(0);
    begin.Add(u"m_nSessionType", 1);
    begin.Add(u"m_nOperType", 0);
    Reply r = engine.exchange(begin, u"CMD_FMGR_BEGIN");
    ASSERT_TRUE(r.received);
    EXPECT_EQ(r.result(), 1);
    EXPECT_EQ(r.lastError(), 0);

    // A folder, then a PC file put into it.
    ME_FMOBJ folder = object(kObjFolder, u"", u"Holiday");
    ME_FMOBJ download = object(kObjFolder, u"/Download");
    CPackageBlk makeFolder = request(&folder, &download);
    r = engine.exchange(makeFolder, u"CMD_FMGR_SET");
    ASSERT_EQ(r.result(), 1) << r.lastError();
    EXPECT_EQ(r.object(u"Src_").hHandle, u"/Download/Holiday");
    EXPECT_TRUE(fs::is_directory(agent.storage() / "Download" / "Holiday"));

    const fs::path pcFile = root() / "beach.bin";
    {
        std::ofstream out(pcFile, std::ios::binary);
        for (int i = 0; i < 300000; ++i)
            out.put(static_cast<char>(i * 7 + i / 256));
    }
    ME_FMOBJ upload = object(kObjFile, u"", u"beach.bin");
    upload.sDataFilePath = compat::utf8ToUtf16(pcFile.string());
    ME_FMOBJ holiday = object(kObjFolder, u"/Download/Holiday");
    CPackageBlk put = request(&upload, &holiday);
    r = engine.exchange(put, u"CMD_FMGR_SET");
    ASSERT_EQ(r.result(), 1) << r.lastError();
    const ME_FMOBJ uploaded = r.object(u"Src_");
    EXPECT_EQ(uploaded.hHandle, u"/Download/Holiday/beach.bin");
    EXPECT_EQ(uploaded.dwPermission, 0x07u);
    EXPECT_GT(uploaded.tDate, 0);
    EXPECT_EQ(slurp(agent.storage() / "Download" / "Holiday" / "beach.bin"), slurp(pcFile));

    // The folder's listing comes back as children under "Src_DIR_" / "Src_FILE_".
    ME_FMOBJ listRequest = object(kObjFolder, u"/Download/Holiday");
    CPackageBlk list = request(&listRequest);
    r = engine.exchange(list, u"CMD_FMGR_GET");
    ASSERT_EQ(r.result(), 1) << r.lastError();
    const ME_FMOBJ listed = r.object(u"Src_");
    ASSERT_EQ(listed.files.size(), 1u);
    EXPECT_EQ(listed.files[0]->strName, u"beach.bin");
    EXPECT_EQ(listed.files[0]->nFileSize, 300000);

    // Download, then copy into a PC folder: the very same bytes.
    ME_FMOBJ fileRequest = *listed.files[0];
    CPackageBlk get = request(&fileRequest);
    r = engine.exchange(get, u"CMD_FMGR_GET");
    ASSERT_EQ(r.result(), 1) << r.lastError();
    ME_FMOBJ downloaded = r.object(u"Src_");
    EXPECT_EQ(slurp(PcPath(downloaded.sDataFilePath)), slurp(pcFile));
    const fs::path pcFolder = root() / "pc-copies";
    fs::create_directories(pcFolder);
    ME_FMOBJ pcDestination = object(kObjFolder, compat::utf8ToUtf16(pcFolder.string()), u"", kModulePcFolder);
    CPackageBlk copy = request(&downloaded, &pcDestination);
    r = engine.exchange(copy, u"CMD_FMGR_SET");
    ASSERT_EQ(r.result(), 1) << r.lastError();
    EXPECT_EQ(slurp(pcFolder / "beach.bin"), slurp(pcFile));
    EXPECT_EQ(r.object(u"Src_").dwDirModule, kModulePcFile);

    // Sizes of the phone storage; none for a PC object.
    ME_FMOBJ phoneRoot = object(kObjFolder, u"");
    CPackageBlk total = request(&phoneRoot);
    r = engine.exchange(total, u"CMD_FMGR_GETTOTALSPACE");
    ASSERT_EQ(r.result(), 1) << r.lastError();
    const std::uint64_t totalBytes = r.object(u"Src_").dwDiskSpace;
    EXPECT_GT(totalBytes, 0u);
    CPackageBlk free = request(&phoneRoot);
    r = engine.exchange(free, u"CMD_FMGR_GETFREESPACE");
    ASSERT_EQ(r.result(), 1);
    EXPECT_GT(r.object(u"Src_").dwDiskSpace, 0u);
    EXPECT_LT(r.object(u"Src_").dwDiskSpace, totalBytes);

    // Refusals: a phone rename, an unknown command.
    ME_FMOBJ renamed = object(kObjFile, u"/Download/Holiday/beach.bin", u"sea.bin");
    CPackageBlk rename = request(&renamed, &holiday);
    r = engine.exchange(rename, u"CMD_FMGR_RENAME");
    EXPECT_EQ(r.result(), 0);
    EXPECT_EQ(r.lastError(), 50);
    CPackageBlk unknown(0);
    r = engine.exchange(unknown, u"CMD_FMGR_SHRED");
    ASSERT_TRUE(r.received);
    EXPECT_EQ(r.result(), 0);
    EXPECT_EQ(r.lastError(), 50);

    // Deletes: the phone folder tree, then the PC copy.
    CPackageBlk removeTree = request(&holiday, &download);
    r = engine.exchange(removeTree, u"CMD_FMGR_REMOVE");
    ASSERT_EQ(r.result(), 1) << r.lastError();
    EXPECT_FALSE(fs::exists(agent.storage() / "Download" / "Holiday"));
    ME_FMOBJ pcCopy = object(kObjFile, compat::utf8ToUtf16((pcFolder / "beach.bin").string()), u"", kModulePcFile);
    CPackageBlk removePc = request(&pcCopy, &pcDestination);
    r = engine.exchange(removePc, u"CMD_FMGR_REMOVE_PC_FILE");
    EXPECT_EQ(r.result(), 1);
    EXPECT_FALSE(fs::exists(pcFolder / "beach.bin"));
    // A folder must be empty to go this way: the system's own error.
    std::ofstream(pcFolder / "stays.txt") << "x";
    ME_FMOBJ pcFolderObject = object(kObjFolder, compat::utf8ToUtf16(pcFolder.string()), u"", kModulePcFolder);
    CPackageBlk removeFull = request(&pcFolderObject, &pcDestination);
    r = engine.exchange(removeFull, u"CMD_FMGR_REMOVE_PC_FILE");
    EXPECT_EQ(r.result(), 0);
    EXPECT_EQ(r.lastError(), ENOTEMPTY);

    CPackageBlk end(0);
    r = engine.exchange(end, u"CMD_FMGR_END");
    EXPECT_EQ(r.result(), 1);
}

TEST(FmgrEndToEnd, FileTransferTextDoor)
{
    Agent agent;
    ASSERT_NE(agent.port(), 0);
    Engine engine(agent.port());
    ASSERT_TRUE(engine.connected());
    constexpr char16_t kBlock[] = u"CMDBLK_FILETRANS";
    const auto ask
        = [&](const char16_t* command, std::initializer_list<std::pair<const char16_t*, std::u16string>> keys) {
              CPackageBlk p(0);
              for (const auto& [key, value] : keys)
                  p.Add(key, value.c_str());
              return engine.exchange(p, command, kBlock);
          };

    Reply r = ask(u"CMD_FTRANS_GETENGINESTATUS", {});
    EXPECT_EQ(r.result(), 1);
    EXPECT_EQ(r.text(u"<FT_DESCRIPTION>"), u"CONNECTED_STATUS");
    r = ask(u"CMD_FTRANS_GETENGINEINFO", {});
    EXPECT_EQ(r.result(), 1);
    const std::u16string info = r.text(u"<FT_DESCRIPTION>");
    EXPECT_TRUE(info.starts_with(u"Version=")) << compat::utf16ToUtf8(info);
    EXPECT_NE(info.find(u"||TLModel=AndroidME||Interface="), std::u16string::npos) << compat::utf16ToUtf8(info);
    EXPECT_NE(info.find(u"||IMEI="), std::u16string::npos);
    EXPECT_NE(info.find(u"||RealModel="), std::u16string::npos);
    EXPECT_NE(info.find(u"||Name="), std::u16string::npos);
    r = ask(u"CMD_FTRANS_BEGIN", {{u"<FT_TARPATH>", u"READ"}});
    EXPECT_EQ(r.result(), 1);

    // A folder's contents: one line per child, then the folder's own line.
    r = ask(u"CMD_FTRANS_GET_DIRCONTENT",
        {{u"<FT_COMMAND>", u"<GET>"}, {u"<FT_DESCRIPTION>", u"DIR||Download||0||"}, {u"<FT_TARPATH>", u"/Download"}});
    ASSERT_EQ(r.result(), 1) << r.lastError();
    const std::u16string listing = r.text(u"<FT_DESCRIPTION>");
    EXPECT_NE(listing.find(u"<FILE||welcome.txt||29||RWD||\r/Download/welcome.txt\r||\rwelcome.txt\r>"),
        std::u16string::npos);
    EXPECT_NE(listing.find(u"<DIR||Download||0||"), std::u16string::npos);

    // A file named only by its path (wrapped in carriage returns) is found
    // among the listed objects; its bytes come back in a temporary file.
    r = ask(u"CMD_FTRANS_GET_FILE",
        {{u"<FT_COMMAND>", u"<GET>"}, {u"<FT_DESCRIPTION>", u"FILE||welcome.txt||||"},
            {u"<FT_TARPATH>", u"\r/Download/welcome.txt\r"}});
    ASSERT_EQ(r.result(), 1) << r.lastError();
    std::u16string path = r.text(u"<FT_DESCRIPTION>");
    ASSERT_GE(path.size(), 2u);
    path = path.substr(1, path.size() - 2);
    EXPECT_EQ(slurp(PcPath(path)), "Welcome to the sample phone.\n");

    // A put of a PC file answers the new object's line.
    const fs::path pcFile = root() / "note.txt";
    std::ofstream(pcFile) << "note";
    r = ask(u"CMD_FTRANS_SET_DATA",
        {{u"<FT_COMMAND>", u"<PUT>"}, {u"<FT_DESCRIPTION>", u"FILE||note.txt||4||"}, {u"<FT_TARPATH>", u"/Download"},
            {u"<FT_SRCFILE>", compat::utf8ToUtf16(pcFile.string())}});
    ASSERT_EQ(r.result(), 1) << r.lastError();
    EXPECT_EQ(r.text(u"<FT_DESCRIPTION>"), u"<FILE||note.txt||4||RWD||\r/Download/note.txt\r||\r[@mPt#Y]\r>");
    EXPECT_EQ(slurp(agent.storage() / "Download" / "note.txt"), "note");

    r = ask(u"CMD_FTRANS_RENAME",
        {{u"<FT_COMMAND>", u"<RENAME>"}, {u"<FT_DESCRIPTION>", u"FILE||note.txt||4||||/Download/note.txt"},
            {u"<FT_TARPATH>", u"renamed.txt"}});
    EXPECT_EQ(r.result(), 0);
    EXPECT_EQ(r.lastError(), 50);
    r = ask(u"CMD_FTRANS_REMOVE",
        {{u"<FT_COMMAND>", u"<REMOVE>"}, {u"<FT_DESCRIPTION>", u"FILE||note.txt||4||"},
            {u"<FT_TARPATH>", u"/Download/note.txt"}});
    EXPECT_EQ(r.result(), 1) << r.lastError();
    EXPECT_FALSE(fs::exists(agent.storage() / "Download" / "note.txt"));

    // No file-transfer capability: no space answers, no capability keys.
    r = ask(u"CMD_FTRANS_GET_TOTALSPACE", {{u"<FT_COMMAND>", u"<GET>"}});
    EXPECT_EQ(r.lastError(), 50);
    r = ask(u"CMD_FTRANS_GETCAPINFO", {});
    EXPECT_EQ(r.result(), 0);
    EXPECT_EQ(r.lastError(), 54);
    r = ask(u"CMD_FTRANS_PLBEGIN", {{u"<FT_SESSION>", u"READ"}});
    EXPECT_EQ(r.result(), 0);
    EXPECT_EQ(r.text(u"<FT_DESCRIPTION>"), u"(absent)");
    r = ask(u"CMD_FTRANS_BOGUS", {});
    EXPECT_EQ(r.lastError(), 50);
}
