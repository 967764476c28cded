// The engine program end to end for the calendar, message, bookmark and
// cache refresh blocks: the test as the host's relay, packages through the
// system queues to Veyor, executed on the real agent's sample phone.
#include "AgentLauncher.h"
#include "AgentStore.h"
#include "EngineLauncher.h"

#include "datamodel/CCalendarInfo.h"
#include "datamodel/CSmContext.h"

#include <fstream>

using enginetest::AgentLauncher;
using enginetest::EngineLauncher;
using enginetest::Reply;
namespace fs = std::filesystem;

namespace {

using verdigo::harness::routedRequest;

// Sends fewer fields than the block test's builder: no session type, status, calendar or times.
// The requests below are expected to succeed without them. A null event leaves out the m_Cal
// fields.
CPackageBlk calendar(int cmd, std::uint32_t handle = 0, const CCalendarInfo* event = nullptr)
{
    CPackageBlk p(0);
    p.Add(u"CCalCmdBlk::m_nCmdType", 0x55ABu);
    p.Add(u"CCalCmdBlk::m_nCmd", cmd);
    p.Add(u"CCalCmdBlk::m_hHandle", handle);
    if (event)
        event->PackData(CxString(u"CCalCmdBlk::m_Cal"), p);
    p.Add(u"[*VxPackageCommand*]", u"CMDBLK_CAL");
    p.Add(u"[*VxCommandType*]", u"ALL");
    return p;
}

// The rows of a table; -1 when the store cannot be read.
int count(const fs::path& db, const char* table)
{
    // An empty table gives the text 0, while a failed read gives an empty string, which std::stoi
    // would throw on. The -1 keeps the two apart in a failed check.
    const std::string n = enginetest::scalar(db, std::string("SELECT COUNT(*) FROM ") + table);
    return n.empty() ? -1 : std::stoi(n);
}

} // namespace

// One engine serves the three data blocks and the refresh in turn, each under its own client name.
// The calendar and message parts remove what they add, so their counts return to where they began.
TEST(PimEngine, CalendarMessagesAndBookmarksThroughTheQueues)
{
    AgentLauncher agent;
    // The engine is started with this port, so a zero has to stop the test before the launch.
    ASSERT_NE(agent.port(), 0);
    EngineLauncher engine(agent.port());
    ASSERT_TRUE(engine.connected());

    // Calendar: open, read every event, add one, delete it.
    CPackageBlk open = calendar(1);
    Reply r = engine.exchange(open, u"CAL_VD");
    ASSERT_TRUE(r.received);
    EXPECT_EQ(r.result(), 1);
    int events = 0;
    int lastError = 0;
    // The first pass asks for the first event with 3, and later passes ask for the next with 4.
    // The handle stays 0 throughout, so the place in the list has to be kept on the other side.
    for (int cmd = 3;; cmd = 4) {
        CPackageBlk read = calendar(cmd);
        Reply e = engine.exchange(read, u"CAL_VD");
        if (e.result() != 1) {
            lastError = e.lastError();
            break;
        }
        ++events;
    }
    EXPECT_EQ(lastError, 51);
    // Compared with the store's own row count and not a fixed number, so this holds for whatever
    // events the sample has.
    EXPECT_EQ(events, count(agent.database(), "events"));
    auto event = std::make_unique<CCalendarInfo>();
    event->m_hCalendar = u"1";
    event->m_Start = ME_CAL_DATE(2026, 9, 1, 8, 0, 0);
    event->m_End = ME_CAL_DATE(2026, 9, 1, 9, 0, 0);
    // Eighteen characters plus the terminating zero make 19.
    std::copy_n(u"Through the engine", 19, event->m_szSubject);
    CPackageBlk add = calendar(5, 0, event.get());
    Reply added = engine.exchange(add, u"CAL_VD");
    ASSERT_EQ(added.result(), 1) << "last error " << added.lastError();
    auto stored = std::make_unique<CCalendarInfo>();
    CUnpackageBlk addedPackage = added.unpack();
    stored->UnpackData(CxString(u"CCalCmdBlk::m_Cal"), addedPackage);
    EXPECT_EQ(std::u16string(stored->m_szSubject), u"Through the engine");
    EXPECT_EQ(count(agent.database(), "events"), events + 1);
    // The handle comes from the event in the add reply, because the request itself was sent with
    // 0.
    CPackageBlk remove = calendar(7, stored->GetHandle());
    EXPECT_EQ(engine.exchange(remove, u"CAL_VD").result(), 1);
    EXPECT_EQ(count(agent.database(), "events"), events);

    // Messages: open, read the first, save a draft, delete it.
    CPackageBlk begin = routedRequest(u"CMDBLK_EMS", u"CMD_EMS_BEGIN");
    // The session type is enough to begin, as the time stamp is left out here and the result is
    // still 1.
    begin.Add(u"CEmsCmdBlk::m_nSessionType", 0);
    EXPECT_EQ(engine.exchange(begin, u"EMS_VD").result(), 1);
    CPackageBlk getFirst = routedRequest(u"CMDBLK_EMS", u"CMD_EMS_GETFIRST");
    Reply m = engine.exchange(getFirst, u"EMS_VD");
    EXPECT_EQ(m.result(), 1);
    EXPECT_NE(m.Int(u"CEmsCmdBlk::m_hHandle"), -1);
    CSmContext draft;
    draft.SetStoreType(MSG_STORE_DRAFTS);
    // No recipient is set on the draft or in the request, and the save is still expected to
    // succeed.
    draft.ConstructContent(nullptr, u"Drafted through the engine");
    CPackageBlk save = routedRequest(u"CMDBLK_EMS", u"CMD_EMS_SAVE");
    draft.PackData(CxString(u"CEmsCmdBlk::m_ems"), save);
    Reply saved = engine.exchange(save, u"EMS_VD");
    ASSERT_EQ(saved.result(), 1) << "last error " << saved.lastError();
    CSmContext back;
    CUnpackageBlk savedPackage = saved.unpack();
    back.UnpackData(CxString(u"CEmsCmdBlk::m_ems"), savedPackage);
    // The 12 sample messages plus the draft. Removing it by the handle from the reply brings the
    // count back to 12.
    EXPECT_EQ(count(agent.database(), "messages"), 13);
    CPackageBlk removal = routedRequest(u"CMDBLK_EMS", u"CMD_EMS_REMOVE");
    removal.Add(u"CEmsCmdBlk::m_hHandle", static_cast<unsigned>(back.GetHandle()));
    EXPECT_EQ(engine.exchange(removal, u"EMS_VD").result(), 1);
    EXPECT_EQ(count(agent.database(), "messages"), 12);

    // Bookmarks: read into a file, written back from a file.
    CPackageBlk getAll = routedRequest(u"CMDBLK_BOOKMARK", u"CMD_BOOKMARK_GETALL");
    Reply marks = engine.exchange(getAll, u"BOOKMARK_VD");
    ASSERT_EQ(marks.result(), 1);
    const fs::path mine = fs::path(std::getenv("VERDIGO_ROOT")) / "marks.bmk";
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // engine is told to read it.
    std::ofstream(mine, std::ios::binary)
        << verdigo::test::BookmarkFileOf({{"https://one.example/", "One"}, {"https://two.example/", "Two"}});
    CPackageBlk update = routedRequest(u"CMDBLK_BOOKMARK", u"CMD_BOOKMARK_UPDATEALL");
    update.Add(u"CBookmarkCmdBlk::strfilenameszBookmarkFilename", mine.u16string().c_str());
    EXPECT_EQ(engine.exchange(update, u"BOOKMARK_VD").result(), 1);
    // Exactly the two bookmarks from the file remain, so the sample's own were replaced.
    EXPECT_EQ(count(agent.database(), "bookmarks"), 2);

    // Cache refresh, in order behind the commands before it.
    SetCacheModify(true);
    CPackageBlk refresh = routedRequest(u"CMDBLK_REFLASH", u"REFLASH_ALLMEDIA");
    EXPECT_EQ(engine.exchange(refresh, u"REFLASH_VD").result(), 1);
    EXPECT_EQ(GetCacheModify(), 0);
}
