// Each request kind's package as the engine receives it, and what comes
// back into the record, against the fake engine.
#include "RelayFixture.h"

#include "datamodel/CmdBlkRecords.h"

#include <functional>

using namespace relay;

namespace relaytest {
namespace {

// One row of the table: how to make a record, what the engine must receive for it and what the
// record must hold afterwards. The functions work on void*, so that records of different types fit
// into one vector.
struct KindCase
{
    const char* name;
    std::function<void*(HWND)> make;
    UINT replyMessage;
    // Empty: no package may reach the engine.
    std::u16string msgId, block, command;
    // Keys the package must and must not carry. The second list catches items of another command
    // slipping in; what is in neither list goes unchecked.
    std::vector<std::u16string> present;
    std::vector<std::u16string> absent;
    int result, lastError; // what the record holds when it comes back
    std::function<int(void*)> resultOf;
    std::function<int(void*)> lastErrorOf;
    std::function<void(void*)> destroy;
};

// Builds a row for one record type. The type is known only here: the lambdas keep it and cast the
// void* back, so a row's functions may be given only records from its own make.
template<class Record>
KindCase Case(const char* name, std::function<void(Record&)> configure, std::u16string msgId, std::u16string block,
    std::u16string command, std::vector<std::u16string> present, std::vector<std::u16string> absent, int result,
    int lastError)
{
    KindCase c;
    c.name = name;
    // A type whose constructor sets no reply message gets 0x8800, which lies above WM_USER, so the
    // fixture's window records it.
    c.replyMessage = Record().m_nReplyMsg ? Record().m_nReplyMsg : 0x8800;
    const UINT message = c.replyMessage;
    c.make = [configure, message](HWND window) {
        auto* r = new Record;
        r->m_hReplyWnd = window;
        r->m_nReplyMsg = message;
        // 7 is neither a success nor an error the relay writes in these cases, so it shows whether
        // the fields were touched: a code passed over comes back as 7 and 7, a refused one as 0
        // and 50.
        r->m_nResult = 7;
        r->m_nLastError = 7;
        // Runs last, so a case can override the values set above.
        configure(*r);
        return static_cast<void*>(r);
    };
    c.msgId = std::move(msgId);
    c.block = std::move(block);
    c.command = std::move(command);
    c.present = std::move(present);
    c.absent = std::move(absent);
    c.result = result;
    c.lastError = lastError;
    c.resultOf = [](void* r) { return static_cast<Record*>(r)->m_nResult; };
    c.lastErrorOf = [](void* r) { return static_cast<Record*>(r)->m_nLastError; };
    c.destroy = [](void* r) { delete static_cast<Record*>(r); };
    return c;
}

// The engine answers every request with result 1 and last error 0, under
// both the plain and (for the kinds that read them) the class-prefixed keys.
bool AnswerOk(const Request& request, CPackageBlk& reply)
{
    // ReplyTo supplies the plain pair; the loop adds the same values under the class prefixes.
    // Kinds without a prefix in the list, such as CLogoCmdBlk, have to get their result from the
    // plain pair.
    reply = ReplyTo(request, 1, 0);
    for (const char16_t* prefix : {u"CPbCmdBlk::", u"CCalCmdBlk::", u"CAppMgrCmdBlk::", u"CAudioCmdBlk::",
             u"CBookmarkCmdBlk::", u"CDevInfoCmdBlk::"}) {
        reply.Add((std::u16string(prefix) + u"m_nResult").c_str(), 1);
        reply.Add((std::u16string(prefix) + u"m_nLastError").c_str(), 0);
    }
    // True sends the reply; with false the request would stay unanswered until the relay's
    // deadline.
    return true;
}

// Start of the key under which the bookmark update carries pFileData; the full key closes with one
// more @.
const std::u16string kTemp = u"@pKgbLK@teMpfILe@";

std::vector<KindCase> Cases()
{
    std::vector<KindCase> cases;
    // The picture cases take several codes of one record type, because the code decides which
    // items are packed: m_picSt goes with begin but not with get first, m_nIndex with rename but
    // not with begin.
    cases.push_back(Case<CLogoCmdBlk>(
        "logo begin", [](CLogoCmdBlk& r) { r.m_nCmd = 1; }, u"LOGO_VD", u"CMDBLK_LOGO", u"CMD_LOGO_BEGIN",
        {u"m_nSessionType", u"m_nOperType", u"m_picSt"}, {u"hHandle", u"m_nIndex"}, 1, 0));
    cases.push_back(Case<CLogoCmdBlk>(
        "logo get first", [](CLogoCmdBlk& r) { r.m_nCmd = 3; }, u"LOGO_VD", u"CMDBLK_LOGO", u"CMD_LOGO_GETFIRST",
        {u"m_nOperType", u"hHandle", u"szOrgFilePathName", u"OTAnWidth"}, {u"m_nIndex", u"m_picSt"}, 1, 0));
    cases.push_back(Case<CLogoCmdBlk>(
        "logo rename", [](CLogoCmdBlk& r) { r.m_nCmd = 10; }, u"LOGO_VD", u"CMDBLK_LOGO", u"CMD_LOGO_RENAME",
        {u"m_nIndex", u"hHandle"}, {u"m_nOperType"}, 1, 0));
    // A code the relay does not support: no package goes out, and the record comes back with
    // result 0 and last error 50.
    cases.push_back(Case<CLogoCmdBlk>(
        "logo code 21", [](CLogoCmdBlk& r) { r.m_nCmd = 21; }, u"", u"", u"", {}, {}, 0, 50));
    cases.push_back(Case<CMelodyCmdBlk>(
        "ringtone set shutdown", [](CMelodyCmdBlk& r) { r.m_nCmd = 13; }, u"MELODY_VD", u"CMDBLK_RINGTONE",
        u"CMD_MELODY_SET_SHUTDOWN", {u"hHandle", u"strNotation", u"nSize"}, {u"m_nIndex", u"m_nOperType"}, 1, 0));
    cases.push_back(Case<CMelodyCmdBlk>(
        "ringtone begin", [](CMelodyCmdBlk& r) { r.m_nCmd = 1; }, u"MELODY_VD", u"CMDBLK_RINGTONE", u"CMD_MELODY_BEGIN",
        {u"m_toneSt", u"m_nSessionType"}, {u"hHandle"}, 1, 0));
    cases.push_back(Case<CVideoCmdBlk>(
        "video set current folder", [](CVideoCmdBlk& r) { r.m_nCmd = 12; }, u"VIDEO_VD", u"CMDBLK_VIDEO",
        u"CMD_VIDEO_SETCURDIR", {u"szFullPathName", u"nVideoType"}, {u"m_nIndex"}, 1, 0));
    cases.push_back(Case<CVideoCmdBlk>(
        "video code 13", [](CVideoCmdBlk& r) { r.m_nCmd = 13; }, u"", u"", u"", {}, {}, 0, 50));
    cases.push_back(Case<CFmgrCmdBlk>(
        "files begin", [](CFmgrCmdBlk& r) { r.m_nCmd = 1; }, u"FILEMGR_VD", u"CMDBLK_FMGR", u"CMD_FMGR_BEGIN",
        {u"m_nSessionType", u"m_nOperType"}, {u"Src_hHandle"}, 1, 0));
    cases.push_back(Case<CFmgrCmdBlk>(
        "files remove", [](CFmgrCmdBlk& r) { r.m_nCmd = 5; }, u"FILEMGR_VD", u"CMDBLK_FMGR", u"CMD_FMGR_REMOVE",
        {u"Src_hHandle", u"Src_DIR_COUNT", u"Dest_hHandle", u"Dest_sFilePath"}, {u"Dest_DIR_COUNT"}, 1, 0));
    // Unlike code 12 below, this one is not refused: the reply still comes, but result and last
    // error keep their 7.
    cases.push_back(Case<CFmgrCmdBlk>(
        "files code 7 passed over", [](CFmgrCmdBlk& r) { r.m_nCmd = 7; }, u"", u"", u"", {}, {}, 7, 7));
    cases.push_back(Case<CFmgrCmdBlk>(
        "files code 12", [](CFmgrCmdBlk& r) { r.m_nCmd = 12; }, u"", u"", u"", {}, {}, 0, 50));
    cases.push_back(Case<CAppMgrCmdBlk>(
        "applications get handles", [](CAppMgrCmdBlk& r) { r.m_nCmd = 3; }, u"APPMGR_VD", u"CMDBLK_APPMGR",
        u"CMD_APPMGR_GETHANDLES",
        {u"CAppMgrCmdBlk::m_nCmdType", u"CAppMgrCmdBlk::m_nResult", u"CAppMgrCmdBlk::m_objhHandle",
            u"CAppMgrCmdBlk::m_objszLabel"},
        {}, 1, 0));
    // This kind has no refusal in the relay: code 99 travels to the engine under the unknown
    // command, with the number itself in m_nCmd, and the engine's answer decides the result.
    cases.push_back(Case<CAppMgrCmdBlk>(
        "applications unknown code", [](CAppMgrCmdBlk& r) { r.m_nCmd = 99; }, u"APPMGR_VD", u"CMDBLK_APPMGR",
        u"CMD_APPMGR_UNKNOWN", {u"CAppMgrCmdBlk::m_nCmd"}, {}, 1, 0));
    // Codes of this kind begin at 2 here, so 1 is refused where other kinds use it for begin.
    cases.push_back(Case<CEmsCmdBlk>(
        "message code 1", [](CEmsCmdBlk& r) { r.m_nCmd = 1; }, u"", u"", u"", {}, {}, 0, 50));
    cases.push_back(Case<CEmsCmdBlk>(
        "message begin", [](CEmsCmdBlk& r) { r.m_nCmd = 2; }, u"MESSAGE_VD", u"CMDBLK_EMS", u"CMD_EMS_BEGIN",
        {u"CEmsCmdBlk::m_nSessionType", u"CEmsCmdBlk::m_tTimeStamp", u"CEmsCmdBlk::m_smSt"}, {u"CEmsCmdBlk::m_hHandle"},
        1, 0));
    cases.push_back(Case<CEmsCmdBlk>(
        "message setting", [](CEmsCmdBlk& r) { r.m_nCmd = 9; }, u"MESSAGE_VD", u"CMDBLK_EMS", u"CMD_EMS_SETTING",
        {u"CEmsCmdBlk::m_szSignature"}, {u"CEmsCmdBlk::m_hHandle", u"CEmsCmdBlk::m_Recipient"}, 1, 0));
    cases.push_back(Case<CEmsCmdBlk>(
        "message send", [](CEmsCmdBlk& r) { r.m_nCmd = 6; }, u"MESSAGE_VD", u"CMDBLK_EMS", u"CMD_EMS_SEND",
        {u"CEmsCmdBlk::m_Recipient"}, {u"CEmsCmdBlk::m_szSignature"}, 1, 0));
    // With both lists empty, only the three routing names and the result are checked.
    cases.push_back(Case<CReflashCmdBlk>(
        "cache commit", [](CReflashCmdBlk& r) { r.m_nCmd = 1; }, u"REFLASH_VD", u"CMDBLK_REFLASH", u"REFLASH_ALLMEDIA",
        {}, {}, 1, 0));
    cases.push_back(Case<CAudioCmdBlk>(
        "audio rename", [](CAudioCmdBlk& r) { r.m_nCmd = 9; }, u"AUDIO_VD", u"CMDBLK_AUDIO", u"CMD_AUDIO_RENAME",
        {u"CAudioCmdBlk::m_handle", u"CAudioCmdBlk::m_sNewName"}, {u"CAudioCmdBlk::m_nSessionType"}, 1, 0));
    cases.push_back(Case<CAudioCmdBlk>(
        "audio code 12", [](CAudioCmdBlk& r) { r.m_nCmd = 12; }, u"", u"", u"", {}, {}, 0, 50));
    // Reading sends the bare class name as a key and no file name; the update below does the
    // reverse.
    cases.push_back(Case<CBookmarkCmdBlk>(
        "bookmarks get all", [](CBookmarkCmdBlk& r) { r.m_nCmd = 3; }, u"BOOKMARK_VD", u"CMDBLK_BOOKMARK",
        u"CMD_BOOKMARK_GETALL", {u"CBookmarkCmdBlk"}, {u"CBookmarkCmdBlk::strfilenameszBookmarkFilename"}, 1, 0));
    cases.push_back(Case<CBookmarkCmdBlk>(
        "bookmarks update all",
        [](CBookmarkCmdBlk& r) {
            r.m_nCmd = 4;
            // Seven bytes are the text without its terminating zero.
            r.pFileData = HeapBytes::copyOf("<xbel/>", 7);
        },
        u"BOOKMARK_VD", u"CMDBLK_BOOKMARK", u"CMD_BOOKMARK_UPDATEALL",
        {u"CBookmarkCmdBlk::strfilenameszBookmarkFilename", kTemp + u"CBookmarkCmdBlk::strfilenamepFileData@"},
        {u"CBookmarkCmdBlk"}, 1, 0));
    cases.push_back(Case<CBookmarkCmdBlk>(
        "bookmarks code 5 passed over", [](CBookmarkCmdBlk& r) { r.m_nCmd = 5; }, u"", u"", u"", {}, {}, 7, 7));
    cases.push_back(Case<CDevInfoCmdBlk>(
        "device information", [](CDevInfoCmdBlk& r) { r.m_nCmd = 1; }, u"DEVINFO_VD", u"CMDBLK_DEVINFO",
        u"CMD_DEVIFO_GETSTATS", {}, {}, 1, 0));
    cases.push_back(Case<CDevInfoCmdBlk>(
        "device information code 2", [](CDevInfoCmdBlk& r) { r.m_nCmd = 2; }, u"", u"", u"", {}, {}, 0, 50));
    // The command is ALL whatever the code, so the engine can tell contacts operations apart only
    // by the m_nCmd item.
    cases.push_back(Case<CPbCmdBlk>(
        "contacts open session", [](CPbCmdBlk& r) { r.m_nCmd = 4; }, u"PHONEBK_VD", u"CMDBLK_PBOOK", u"ALL",
        {u"CPbCmdBlk::m_nCmdType", u"CPbCmdBlk::m_nCmd", u"CPbCmdBlk::m_nSessionType", u"CPbCmdBlk::m_PInfoSt",
            u"CPbCmdBlk::m_hHandle"},
        {u"CPbCmdBlk::m_nResult"}, 1, 0));
    cases.push_back(Case<CPbCmdBlk>(
        "contacts code 3 passed over", [](CPbCmdBlk& r) { r.m_nCmd = 3; }, u"", u"", u"", {}, {}, 7, 7));
    cases.push_back(Case<CCalCmdBlk>(
        "calendar code 1", [](CCalCmdBlk& r) { r.m_nCmd = 1; }, u"CALENDAR_VD", u"CMDBLK_CAL", u"ALL",
        {u"CCalCmdBlk::m_CalSt", u"CCalCmdBlk::m_hCalendar", u"CCalCmdBlk::m_tEndTime"}, {u"CCalCmdBlk::m_nResult"}, 1,
        0));
    cases.push_back(Case<CCalCmdBlk>(
        "calendar code 10 passed over", [](CCalCmdBlk& r) { r.m_nCmd = 10; }, u"", u"", u"", {}, {}, 7, 7));
    return cases;
}

class RelayKindsTest : public RelayFixture
{ };

// Sends the whole table through one relay and one engine, a record at a time, waiting for each
// reply before the next record goes out.
TEST_F(RelayKindsTest, EachKindSendsItsItemsAndReadsItsAnswer)
{
    m_engine->setScript(AnswerOk);
    startRelay();
    // Requests the engine should have seen so far. Its list grows over the whole loop, so only the
    // difference tells whether this case sent one: after three picture requests, code 21 must
    // leave the count at 3, and the next ringtone case must make it 4.
    std::size_t sent = 0;
    for (const KindCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        void* record = c.make(m_window);
        send(record);
        const Posted back = waitFor(c.replyMessage);
        // The same pointer has to come back: the relay fills in the record it was given, and the
        // test owns it again from here on.
        ASSERT_EQ(back.lParam, reinterpret_cast<LPARAM>(record));
        // Zero even for a refused code: a known kind carries its error in the record, while an
        // unknown kind gets it in wParam.
        EXPECT_EQ(back.wParam, 0u);
        const std::vector<Request> requests = m_engine->requests();
        if (c.msgId.empty()) {
            EXPECT_EQ(requests.size(), sent);
        } else {
            ASSERT_EQ(requests.size(), sent + 1);
            // The newest request is this case's own, since the count has just grown by exactly
            // one.
            const Request& request = requests.back();
            EXPECT_TRUE(request.msgId == c.msgId);
            EXPECT_TRUE(request.block() == c.block);
            EXPECT_TRUE(request.command() == c.command);
            for (const std::u16string& key : c.present)
                EXPECT_TRUE(request.has(key)) << std::string(key.begin(), key.end());
            for (const std::u16string& key : c.absent)
                EXPECT_FALSE(request.has(key)) << std::string(key.begin(), key.end());
            ++sent;
        }
        EXPECT_EQ(c.resultOf(record), c.result);
        EXPECT_EQ(c.lastErrorOf(record), c.lastError);
        c.destroy(record);
    }
}

TEST_F(RelayKindsTest, TheCacheCommitTellsTheFrameBeforeItsOwnReply)
{
    m_engine->setScript(AnswerOk);
    startRelay();
    // Takes the message sent at startup out of m_seen; otherwise it would pass for the one the
    // commit has to cause.
    ASSERT_NE(waitFor(WM_ENGINE_CONNECT).window, nullptr);
    auto* record = new CReflashCmdBlk;
    record->m_hReplyWnd = m_window;
    record->m_nReplyMsg = WM_FMGR_REPLY;
    record->m_nCmd = 1;
    send(record);
    const Posted reply = waitFor(WM_FMGR_REPLY);
    ASSERT_EQ(reply.lParam, reinterpret_cast<LPARAM>(record));
    // The connect message was dispatched before the reply, so it is already recorded.
    bool connectSeen = false;
    // wParam 1 means the engine is connected; a 0 reports a link that is down and must not count
    // here.
    for (const Posted& p : m_seen)
        connectSeen = connectSeen || (p.message == WM_ENGINE_CONNECT && p.wParam == 1);
    EXPECT_TRUE(connectSeen);
    delete record;
}

// Checks the fallback for a kind that normally reads its result under class-prefixed keys.
TEST_F(RelayKindsTest, ThePlainResultPairIsUsedWhenTheClassKeysAreMissing)
{
    // The engine's answer while the phone restarts: only the plain pair.
    m_engine->setScript([](const Request& request, CPackageBlk& reply) {
        reply = ReplyTo(request, 0, 54);
        return true;
    });
    startRelay();
    auto* contacts = new CPbCmdBlk;
    contacts->m_hReplyWnd = m_window;
    contacts->m_nCmd = 6;
    // The opposite of the expected 0 and 54, so a relay that leaves the fields alone fails the
    // test.
    contacts->m_nResult = 1;
    contacts->m_nLastError = 0;
    send(contacts);
    // The test sets no m_nReplyMsg, so this also relies on the number the record's constructor
    // puts there.
    ASSERT_EQ(waitFor(WM_PBOOK_REPLY).lParam, reinterpret_cast<LPARAM>(contacts));
    EXPECT_EQ(contacts->m_nResult, 0);
    EXPECT_EQ(contacts->m_nLastError, 54);
    delete contacts;
}

TEST_F(RelayKindsTest, ARecordOfUnknownKindComesBackWithError50)
{
    startRelay();
    // Only a header, with a kind the relay does not know. Nothing beyond the header can be relied
    // on for such a record, so the error has to travel in wParam.
    auto* header = new CmdBlkHeader{0x55B6, m_window, 0x8801};
    send(header);
    const Posted back = waitFor(0x8801);
    EXPECT_EQ(back.lParam, reinterpret_cast<LPARAM>(header));
    EXPECT_EQ(back.wParam, WPARAM(kErrNotSupported));
    // The refusal is the relay's own, which is why this test needs no script for the engine.
    EXPECT_TRUE(m_engine->requests().empty());
    delete header;
}

TEST_F(RelayKindsTest, DeviceInformationFillsTheStatisticsAndClearsWhatTheReplyLacks)
{
    m_engine->setScript([](const Request& request, CPackageBlk& reply) {
        // The plain pair says failure and the class pair success, so the 1 and 0 expected below
        // prove that the class keys win when both are there.
        reply = ReplyTo(request, 0, 54);
        reply.Add(u"CDevInfoCmdBlk::m_nResult", 1);
        reply.Add(u"CDevInfoCmdBlk::m_nLastError", 0);
        reply.Add(u"CDevInfoCmdBlk::m_devStatm_sPhoneModelName", u"Pixel 9");
        // The bytes after the first three are zero; the check of index 2 below finds the 3.
        std::uint8_t storage[56] = {1, 2, 3};
        reply.Add(u"CDevInfoCmdBlk::m_devStatm_intStorage", storage, 56);
        return true;
    });
    startRelay();
    auto* record = new CDevInfoCmdBlk;
    record->m_hReplyWnd = m_window;
    record->m_nCmd = 1;
    // The reply has no key for this field, so the old text must be gone afterwards instead of
    // passing for fresh data.
    record->m_devStat.m_sAgentVerName = u"old";
    send(record);
    ASSERT_EQ(waitFor(WM_DEVINFO_REPLY).lParam, reinterpret_cast<LPARAM>(record));
    EXPECT_EQ(record->m_nResult, 1);
    EXPECT_EQ(record->m_nLastError, 0);
    EXPECT_TRUE(record->m_devStat.m_sPhoneModelName == u"Pixel 9");
    EXPECT_TRUE(record->m_devStat.m_sAgentVerName.empty());
    EXPECT_EQ(record->m_devStat.m_intStorage[2], 3);
    delete record;
}

} // namespace
} // namespace relaytest
