// The calendar, message, bookmark and cache refresh blocks through the real
// command-block server: packages in as the host's relay sends them, records
// executed on a phone linked to the real agent by a stand-in connection
// thread, replies read from the reply queue.
#include "AgentLauncher.h"
#include "AgentStore.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "compat/win/TextCodec.h"
#include "engine/BookmarkCmdBlk.h"
#include "engine/CalCmdBlk.h"
#include "engine/CmdBlockServer.h"
#include "engine/EmsCmdBlk.h"
#include "engine/EngineContext.h"
#include "engine/ReflashCmdBlk.h"
#include "sdk/CxSysIDMsgQueue.h"
#include "sdk/MSGQUEUE_INFO.h"
#include "sdk/tests/support/BookmarkFileBytes.h"
#include "sdk/tests/support/ProgressRecord.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

using namespace engine;
using enginetest::AgentLauncher;
using enginetest::LinkedPhone;
using enginetest::scalar;
using verdigo::harness::Reply;
namespace fs = std::filesystem;

namespace {

// The IPC side (the real server) and a stand-in connection thread that runs
// the blocks' executors on a phone linked to the agent.
class Blocks
{
public:
    // The process-wide flags are set first, then the context, the server and the reply queue, and
    // the thread comes last, because run() uses the phone and the context as soon as it starts.
    explicit Blocks(AgentLauncher& agent)
        : phone(LinkedPhone(agent))
    {
        SetSystemExistFlag(true);
        g_bRestartPhone = 0;
        // The process id keeps test runs in parallel apart, and the counter keeps successive
        // fixtures in one process apart, so a fixture cannot pick up replies left in another one's
        // queue.
        static int next = 0;
        const std::u16string name = u"PIM_BLOCKS_" + compat::utf8ToUtf16(std::to_string(compat::currentProcessId()))
            + u"_" + compat::utf8ToUtf16(std::to_string(next++));
        m_context.connectionAlive.store(true);
        m_server = std::make_unique<CmdBlockServer>(m_context, CxString(name.c_str()));
        // The name has to be the server's own name plus this suffix, since the answers to Dispatch
        // are read from this queue.
        m_replies = std::make_unique<CxSysIDMsgQueue>((name + u"-[S->C]").c_str(), 2048, 0, 0);
        m_thread = std::thread([this] { run(); });
    }

    // Stops the loop and joins before the members go. The thread uses them until it ends, and
    // destroying a std::thread that is still joinable terminates the program.
    ~Blocks()
    {
        m_stop = true;
        m_thread.join();
    }

    // Plays one round trip: hands the package to the server, then waits for the message addressed
    // to the same client name. If nothing comes in time, the reply stays empty with received
    // false, so a caller can tell silence from a refusal.
    Reply exchange(CPackageBlk& package, const char16_t* client = u"PIM_VD")
    {
        // Dispatch gets a malloc copy that is not freed here. The caller's package stays intact,
        // which lets tests send the same one twice.
        auto* copy = static_cast<unsigned char*>(std::malloc(package.GetPackageSize()));
        std::memcpy(copy, package.GetPackagePtr(), package.GetPackageSize());
        m_server->Dispatch(CxString(client), copy, package.GetPackageSize());
        Reply reply;
        MSGQUEUE_INFO info;
        // The message comes back as a malloc block of info.nLength bytes. It is copied into the
        // reply and freed here.
        if (void* got = m_replies->GetMessageW(client, 5000, &info, 1)) {
            const auto* bytes = static_cast<unsigned char*>(got);
            reply.bytes.assign(bytes, bytes + info.nLength);
            reply.received = true;
            std::free(got);
        }
        return reply;
    }

    // Counts the records the connection thread began to execute, whatever their result. Tests
    // compare it to prove that a request was answered without going to the phone.
    int executed() const { return m_executed.load(); }

    // Public so that tests can look at the phone's own state. The connection thread works on it
    // too, so read it only after exchange() has returned the reply.
    std::unique_ptr<C_AndroidME> phone;

private:
    // Stands in for the connection thread: takes a record, claims it, runs the executor that fits
    // its type and passes the finished record back for its client.
    void run()
    {
        while (!m_stop) {
            CxString client;
            // The bounded wait brings the loop back to m_stop even when no requests come, so the
            // destructor's join can finish. The client name is filled in here because Complete
            // needs it.
            RecordRef record = m_context.TakeRecord(100, &client);
            // An empty take and a record that refuses to begin are both skipped, and neither is
            // counted.
            if (!record || !record->BeginExecute())
                continue;
            ++m_executed;
            bool complete = false;
            // The record's dynamic type picks the executor. A type outside these four leaves
            // complete false, so it is finished but not answered from here.
            if (auto* cal = dynamic_cast<CCalCmdBlk*>(record.get()))
                complete = ExecuteCalCmdBlk(phone.get(), *cal);
            else if (auto* ems = dynamic_cast<CEmsCmdBlk*>(record.get()))
                complete = ExecuteEmsCmdBlk(phone.get(), *ems);
            else if (auto* bm = dynamic_cast<CBookmarkCmdBlk*>(record.get()))
                complete = ExecuteBookmarkCmdBlk(phone.get(), *bm);
            else if (auto* rf = dynamic_cast<CReflashCmdBlk*>(record.get()))
                complete = ExecuteReflashCmdBlk(phone.get(), *rf);
            // Has to come before Complete, which takes the record by move and leaves nothing to
            // call this on.
            record->FinishExecute();
            if (complete)
                m_context.Complete(client, std::move(record));
        }
    }

    // Declared before the server, which is constructed from it, so that it is destroyed after the
    // server.
    EngineContext m_context;
    std::unique_ptr<CmdBlockServer> m_server;
    std::unique_ptr<CxSysIDMsgQueue> m_replies;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_executed{0};
    std::thread m_thread;
};

// Builds a request with just the two routing keys: the block that should handle it and the command
// within that block. Callers add the command's own fields afterwards, and sending it bare is how
// the tests provoke a missing key.
CPackageBlk routed(const char16_t* block, const char16_t* command)
{
    CPackageBlk p(0);
    p.Add(u"[*VxPackageCommand*]", block);
    p.Add(u"[*VxCommandType*]", command);
    return p;
}

// Calendar requests carry their operation as a number in m_nCmd and route with the fixed command
// ALL. The tests use 1 to open, 2 to close, 3 and 4 to read the first and next event, 5 to add, 7
// to delete, 8 for accounts and 9 for calendars. A null event leaves out the m_Cal fields, and
// kind can be changed to provoke a refusal.
CPackageBlk calRequest(int cmd, std::uint32_t handle = 0, const CCalendarInfo* event = nullptr, unsigned kind = 0x55AB,
    const char16_t* calendar = u"")
{
    CPackageBlk p(0);
    p.Add(u"CCalCmdBlk::m_nCmdType", kind);
    p.Add(u"CCalCmdBlk::m_nCmd", cmd);
    p.Add(u"CCalCmdBlk::m_nSessionType", 0);
    // Sixteen zero bytes, the same size as the four 32-bit words read back from the reply to the
    // open request.
    const std::uint8_t status[16] = {};
    p.Add(u"CCalCmdBlk::m_CalSt", status, 16);
    p.Add(u"CCalCmdBlk::m_hHandle", handle);
    p.Add(u"CCalCmdBlk::m_hCalendar", calendar);
    p.Add(u"CCalCmdBlk::m_tStartTime", 0u);
    p.Add(u"CCalCmdBlk::m_tEndTime", 0u);
    if (event)
        event->PackData(CxString(u"CCalCmdBlk::m_Cal"), p);
    p.Add(u"[*VxPackageCommand*]", u"CMDBLK_CAL");
    p.Add(u"[*VxCommandType*]", u"ALL");
    return p;
}

std::unique_ptr<CCalendarInfo> replyEvent(const Reply& r)
{
    auto e = std::make_unique<CCalendarInfo>();
    auto up = r.unpack();
    e->UnpackData(CxString(u"CCalCmdBlk::m_Cal"), up);
    return e;
}

} // namespace

// Runs one calendar session from open to close. The steps build on each other: the added event
// must be deleted again for the count to return to the sample's 12.
TEST(PimBlocks, CalendarThroughTheServer)
{
    AgentLauncher agent;
    Blocks blocks(agent);
    // Created before the session opens, so that the counts written while events are read can be
    // checked afterwards.
    ScopedProgressRecord progress;

    CPackageBlk open = calRequest(1);
    Reply r = blocks.exchange(open);
    ASSERT_TRUE(r.received);
    EXPECT_EQ(r.result(), 1);
    EXPECT_EQ(r.Int(u"CCalCmdBlk::m_nResult"), 1);
    // The words agree with each other: 99999 less the 12 stored events is 99987. The loop below
    // reads the same 12 events.
    EXPECT_EQ(r.words<4>(u"CCalCmdBlk::m_CalSt"), (std::array<std::uint32_t, 4>{99999, 99987, 12, 0}));
    EXPECT_EQ(r.Int(u"CCalCmdBlk::m_nCmd"), 1);

    int events = 0;
    CPackageBlk first = calRequest(3);
    r = blocks.exchange(first);
    // Operation 3 gives the first event, and operation 4 gives the one after the handle it is
    // sent. The loop ends on a result other than 1 or on a missing reply, and the check for 51
    // then confirms that it ended because the events ran out.
    while (r.received && r.result() == 1) {
        ++events;
        const auto e = replyEvent(r);
        EXPECT_NE(e->m_szSubject[0], 0);
        CPackageBlk next = calRequest(4, e->GetHandle());
        r = blocks.exchange(next);
    }
    EXPECT_EQ(r.lastError(), 51);
    EXPECT_EQ(events, 12);
    // The reading session counted its events where a client follows them.
    EXPECT_EQ(progress->load().nCurMemory, 1);
    EXPECT_EQ(progress->load().nItemTotal, 12);
    EXPECT_EQ(progress->load().nItemCount, 12);

    CPackageBlk accounts = calRequest(8);
    r = blocks.exchange(accounts);
    EXPECT_EQ(r.result(), 1);
    Pim::CAccounts accountList;
    auto up = r.unpack();
    accountList.UnpackData(u"CCalCmdBlk::m_Accounts", up);
    EXPECT_EQ(accountList.GetCount(), 3);
    CPackageBlk calendars = calRequest(9);
    r = blocks.exchange(calendars);
    Calendar::CCalendars calendarList;
    auto calendarPackage = r.unpack();
    calendarList.UnpackData(u"CCalCmdBlk::m_Calendars", calendarPackage);
    // An assert, because GetItem(1) on the next line needs a second entry to exist.
    ASSERT_EQ(calendarList.GetCount(), 2);
    EXPECT_EQ(std::u16string(calendarList.GetItem(1)->GetName()), u"Work");

    auto event = std::make_unique<CCalendarInfo>();
    event->m_hCalendar = u"2";
    event->m_Start = ME_CAL_DATE(2026, 8, 3, 10, 0, 0);
    event->m_End = ME_CAL_DATE(2026, 8, 3, 11, 0, 0);
    // Eleven characters plus the terminating zero make 12.
    std::copy_n(u"From the PC", 12, event->m_szSubject);
    CPackageBlk add = calRequest(5, 0, event.get());
    r = blocks.exchange(add);
    ASSERT_EQ(r.result(), 1) << "last error " << r.lastError();
    // The request went out with handle 0, so the new event's handle has to come from the reply. It
    // is also the row's id in the store.
    const std::uint32_t handle = replyEvent(r)->GetHandle();
    EXPECT_EQ(
        scalar(agent.database(), "SELECT subject FROM events WHERE id = " + std::to_string(handle)), "From the PC");
    CPackageBlk remove = calRequest(7, handle);
    r = blocks.exchange(remove);
    EXPECT_EQ(r.result(), 1);
    EXPECT_EQ(scalar(agent.database(), "SELECT COUNT(*) FROM events"), "12");
    // The same package again: its row is gone by now, so the delete fails with 36 instead of
    // succeeding quietly.
    r = blocks.exchange(remove);
    EXPECT_EQ(r.result(), 0);
    EXPECT_EQ(r.lastError(), 36);

    struct Case
    {
        const char* name;
        CPackageBlk package;
        int lastError;
    };
    // Both requests are refused with 50, one for its operation number and the other for its record
    // kind, although its operation 3 is valid.
    Case refused[] = {{"operation 10 is unknown", calRequest(10), 50},
        {"another record kind never reaches an executor", calRequest(3, 0, nullptr, 0x55B3), 50}};
    for (auto& c : refused) {
        SCOPED_TRACE(c.name);
        r = blocks.exchange(c.package);
        EXPECT_EQ(r.result(), 0);
        EXPECT_EQ(r.lastError(), c.lastError);
        // The error is reported twice, in the reply's general field and in the block's own member,
        // and the two must agree.
        EXPECT_EQ(r.Int(u"CCalCmdBlk::m_nLastError"), c.lastError);
    }
    CPackageBlk close = calRequest(2);
    r = blocks.exchange(close);
    EXPECT_EQ(r.result(), 1);
    EXPECT_EQ(r.lastError(), 0);
    // Closing the session moves this value from 1 to -1.
    EXPECT_EQ(progress->load().nCurMemory, -1);
}

// Refusals come first, while the executed count is still zero, and then a full message session
// follows: read, save, mark, remove, sign and send.
TEST(PimBlocks, MessagesThroughTheServer)
{
    AgentLauncher agent;
    Blocks blocks(agent);

    // The command is a known one, so the 54 comes from the absent fields. The same command
    // succeeds below once the session type and time stamp are added.
    CPackageBlk bare = routed(u"CMDBLK_EMS", u"CMD_EMS_BEGIN");
    Reply r = blocks.exchange(bare);
    EXPECT_EQ(r.result(), 0);
    EXPECT_EQ(r.lastError(), 54) << "a required key is missing";
    CPackageBlk unknown = routed(u"CMDBLK_EMS", u"CMD_EMS_OTHER");
    r = blocks.exchange(unknown);
    EXPECT_EQ(r.lastError(), 50);
    CPackageBlk noHandle = routed(u"CMDBLK_EMS", u"CMD_EMS_GETNEXT");
    r = blocks.exchange(noHandle);
    EXPECT_EQ(r.lastError(), 54);
    EXPECT_EQ(blocks.executed(), 0) << "none of them reached the phone";

    CPackageBlk begin = routed(u"CMDBLK_EMS", u"CMD_EMS_BEGIN");
    begin.Add(u"CEmsCmdBlk::m_nSessionType", 0);
    begin.Add(u"CEmsCmdBlk::m_tTimeStamp", 0u);
    r = blocks.exchange(begin);
    EXPECT_EQ(r.result(), 1);
    // The same three numbers as in the calendar's status, here in every second word: 99999, 99987
    // and 12.
    EXPECT_EQ(r.words<8>(u"CEmsCmdBlk::m_smSt"), (std::array<std::uint32_t, 8>{0, 99999, 0, 99987, 0, 12, 0, 0}));

    int read = 0;
    CPackageBlk first = routed(u"CMDBLK_EMS", u"CMD_EMS_GETFIRST");
    r = blocks.exchange(first);
    while (r.received && r.result() == 1) {
        ++read;
        CSmContext m;
        auto up = r.unpack();
        m.UnpackData(CxString(u"CEmsCmdBlk::m_ems"), up);
        // The handle is sent both as its own member and inside the message. The next request
        // relies on it, so the two must match.
        EXPECT_EQ(std::uint32_t(r.Int(u"CEmsCmdBlk::m_hHandle")), m.GetHandle());
        CPackageBlk next = routed(u"CMDBLK_EMS", u"CMD_EMS_GETNEXT");
        next.Add(u"CEmsCmdBlk::m_hHandle", static_cast<unsigned>(m.GetHandle()));
        r = blocks.exchange(next);
    }
    EXPECT_EQ(r.lastError(), 51);
    EXPECT_FALSE(r.has(u"CEmsCmdBlk::m_hHandle")) << "members only with a result";
    EXPECT_EQ(read, 12);

    CSmContext draft;
    draft.SetStoreType(MSG_STORE_DRAFTS);
    draft.SetPartyPhones(CxString(u"+447700900999"), u",");
    draft.ConstructContent(nullptr, u"Kept as a draft");
    CPackageBlk save = routed(u"CMDBLK_EMS", u"CMD_EMS_SAVE");
    save.Add(u"CEmsCmdBlk::m_Recipient", u"+447700900999");
    draft.PackData(CxString(u"CEmsCmdBlk::m_ems"), save);
    r = blocks.exchange(save);
    ASSERT_EQ(r.result(), 1) << "last error " << r.lastError();
    EXPECT_EQ(r.text(u"CEmsCmdBlk::m_Recipient"), u"+447700900999");
    CSmContext saved;
    auto up = r.unpack();
    saved.UnpackData(CxString(u"CEmsCmdBlk::m_ems"), up);
    // The id comes from the message in the reply, since the draft packed above had not been stored
    // yet.
    const std::string id = std::to_string(saved.GetHandle());
    EXPECT_EQ(scalar(agent.database(), "SELECT body FROM messages WHERE id = " + id), "Kept as a draft");

    CPackageBlk readState = routed(u"CMDBLK_EMS", u"CMD_EMS_SET_READSTATE");
    // Packs the message as it came back from the save, so the request carries the handle of the
    // stored row.
    saved.PackData(CxString(u"CEmsCmdBlk::m_ems"), readState);
    r = blocks.exchange(readState);
    EXPECT_EQ(r.result(), 1);
    EXPECT_EQ(scalar(agent.database(), "SELECT flags FROM messages WHERE id = " + id), "1") << "drafts read as read";

    CPackageBlk removal = routed(u"CMDBLK_EMS", u"CMD_EMS_REMOVE");
    removal.Add(u"CEmsCmdBlk::m_hHandle", static_cast<unsigned>(saved.GetHandle()));
    r = blocks.exchange(removal);
    EXPECT_EQ(r.result(), 1);
    EXPECT_EQ(scalar(agent.database(), "SELECT COUNT(*) FROM messages WHERE id = " + id), "0");

    CPackageBlk signature = routed(u"CMDBLK_EMS", u"CMD_EMS_SETTING");
    signature.Add(u"CEmsCmdBlk::m_szSignature", std::u16string(200, u'q').c_str());
    r = blocks.exchange(signature);
    EXPECT_EQ(r.result(), 1);
    // The 200 characters sent are cut to 160 without an error, so the result alone would not show
    // it and the phone itself is asked.
    EXPECT_EQ(blocks.phone->messageSignature(), std::u16string(160, u'q'));

    CPackageBlk send = routed(u"CMDBLK_EMS", u"CMD_EMS_SEND");
    // The recipient travels in this key alone, as the outgoing message is given no party of its
    // own.
    send.Add(u"CEmsCmdBlk::m_Recipient", u"+15550199");
    CSmContext outgoing;
    outgoing.ConstructContent(nullptr, u"On my way");
    outgoing.PackData(CxString(u"CEmsCmdBlk::m_ems"), send);
    r = blocks.exchange(send);
    EXPECT_EQ(r.result(), 1);
    EXPECT_EQ(scalar(agent.database(), "SELECT body FROM transmitted WHERE recipient = '+15550199'"), "On my way");
    // The sent folder's copy is the client's to save.
    EXPECT_EQ(scalar(agent.database(), "SELECT COUNT(*) FROM messages WHERE parties = '+15550199'"), "0");

    CPackageBlk end = routed(u"CMDBLK_EMS", u"CMD_EMS_END");
    r = blocks.exchange(end);
    EXPECT_EQ(r.result(), 1);
}

// Bookmarks travel as files named in the packages, and the cache refresh is judged by a flag. The
// restart check comes last because it sends requests that have already succeeded.
TEST(PimBlocks, BookmarksAndCacheRefreshThroughTheServer)
{
    AgentLauncher agent;
    Blocks blocks(agent);

    CPackageBlk getAll = routed(u"CMDBLK_BOOKMARK", u"CMD_BOOKMARK_GETALL");
    Reply r = blocks.exchange(getAll);
    ASSERT_EQ(r.result(), 1);
    EXPECT_EQ(r.Int(u"CBookmarkCmdBlk::m_nResult"), 1);
    // The reply holds a path and not the bookmarks, so the test opens the file it names.
    const fs::path file(r.text(u"CBookmarkCmdBlk::strfilename"));
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. Stream buffer
    // iterators keep whitespace bytes, which formatted reading would skip.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto read = verdigo::test::ParseBookmarkFile(bytes);
    ASSERT_TRUE(read);
    ASSERT_FALSE(read->empty());
    EXPECT_EQ(read->front(), (verdigo::test::Bookmark{"https://www.example.com/", "Example home", 1, {}}));

    const fs::path mine = fs::path(std::getenv("VERDIGO_ROOT")) / "restore.bmk";
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the request names it.
    std::ofstream(mine, std::ios::binary) << verdigo::test::BookmarkFileOf({{"https://restored.example/", "Restored"}});
    CPackageBlk update = routed(u"CMDBLK_BOOKMARK", u"CMD_BOOKMARK_UPDATEALL");
    // These two request keys are longer than the strfilename key in the reply and must keep this
    // exact spelling. The stored title checked below comes from the file, not from the seven bytes
    // sent as data.
    update.Add(u"CBookmarkCmdBlk::strfilenameszBookmarkFilename", mine.u16string().c_str());
    update.Add(u"CBookmarkCmdBlk::strfilenamepFileData", "ignored", 7);
    r = blocks.exchange(update);
    ASSERT_EQ(r.result(), 1) << "last error " << r.lastError();
    EXPECT_EQ(r.text(u"CBookmarkCmdBlk::strfilename"), mine.u16string());
    // Joining the titles of the whole table gives just this one, so the update replaced the
    // earlier bookmarks and did not add to them.
    EXPECT_EQ(scalar(agent.database(), "SELECT group_concat(title) FROM bookmarks"), "Restored");

    CPackageBlk other = routed(u"CMDBLK_BOOKMARK", u"CMD_BOOKMARK_OTHER");
    r = blocks.exchange(other);
    EXPECT_EQ(r.result(), 0);
    EXPECT_EQ(r.Int(u"CBookmarkCmdBlk::m_nLastError"), 50);
    EXPECT_EQ(r.text(u"CBookmarkCmdBlk::strfilename"), u"");

    // Raised first so that both outcomes can be seen: an unknown command leaves it at 1, and the
    // real refresh takes it to 0.
    SetCacheModify(true);
    CPackageBlk wrong = routed(u"CMDBLK_REFLASH", u"REFLASH_OTHER");
    r = blocks.exchange(wrong);
    EXPECT_EQ(r.lastError(), 50);
    EXPECT_EQ(GetCacheModify(), 1);
    CPackageBlk refresh = routed(u"CMDBLK_REFLASH", u"REFLASH_ALLMEDIA");
    r = blocks.exchange(refresh);
    EXPECT_EQ(r.result(), 1);
    EXPECT_EQ(r.lastError(), 0);
    EXPECT_EQ(GetCacheModify(), 0);

    // While the link restarts every block answers 54 at once, leaving the flag.
    SetCacheModify(true);
    g_bRestartPhone = 1;
    const int before = blocks.executed();
    // Both packages succeeded earlier in this test, so the restart flag is what makes the
    // difference now.
    for (CPackageBlk* p : {&refresh, &getAll}) {
        r = blocks.exchange(*p);
        EXPECT_EQ(r.result(), 0);
        EXPECT_EQ(r.lastError(), 54);
    }
    CPackageBlk open = calRequest(1);
    r = blocks.exchange(open);
    EXPECT_EQ(r.lastError(), 54);
    // Unlike a refusal for an unknown operation, this answer comes without the block's members.
    EXPECT_FALSE(r.has(u"CCalCmdBlk::m_nCmd"));
    // The flag is global to the process, so it is lowered again before the test ends.
    g_bRestartPhone = 0;
    EXPECT_EQ(blocks.executed(), before);
    EXPECT_EQ(GetCacheModify(), 1);
}

// Calls the executors directly, with no server or thread. False means the record was not answered,
// and true means it was, even if the answer is an error.
TEST(PimBlocks, ExecutorsWithoutAPhone)
{
    // Records the engine builds have no reply window: they are left to their
    // server, whose wait ends on the restart flag with the preset 54.
    CCalCmdBlk cal;
    cal.m_nCmd = 3;
    EXPECT_FALSE(ExecuteCalCmdBlk(nullptr, cal));
    CEmsCmdBlk ems;
    EXPECT_FALSE(ExecuteEmsCmdBlk(nullptr, ems));
    CBookmarkCmdBlk bookmark;
    EXPECT_FALSE(ExecuteBookmarkCmdBlk(nullptr, bookmark));
    CReflashCmdBlk refresh;
    refresh.m_nCmd = 1;
    SetCacheModify(true);
    EXPECT_FALSE(ExecuteReflashCmdBlk(nullptr, refresh));
    EXPECT_EQ(GetCacheModify(), 1);
    // The result and error are still the presets, so the executors left the records untouched.
    for (const CmdRecord* r : std::initializer_list<const CmdRecord*>{&cal, &ems, &bookmark, &refresh}) {
        EXPECT_EQ(r->m_nResult, 0);
        EXPECT_EQ(r->m_nLastError, 54);
    }

    // With a phone, codes outside the block's table do nothing.
    CMobileEquipment base;
    // The records are used again with 54 still in them, so reading 50 afterwards shows that the
    // executor wrote it.
    cal.m_nCmd = 0;
    EXPECT_TRUE(ExecuteCalCmdBlk(&base, cal));
    EXPECT_EQ(cal.m_nLastError, 50);
    cal.m_nCmd = 3; // the base phone has no calendar
    EXPECT_TRUE(ExecuteCalCmdBlk(&base, cal));
    EXPECT_EQ(cal.m_nResult, 0);
    EXPECT_EQ(cal.m_nLastError, 50);
    bookmark.m_nCmd = 5;
    EXPECT_TRUE(ExecuteBookmarkCmdBlk(&base, bookmark));
    EXPECT_EQ(bookmark.m_nLastError, 50);
    refresh.m_nCmd = 2;
    EXPECT_TRUE(ExecuteReflashCmdBlk(&base, refresh));
    EXPECT_EQ(refresh.m_nLastError, 50);
    // Still raised from the null phone check above, as the unknown code 2 did not clear it.
    EXPECT_EQ(GetCacheModify(), 1);
}
