/*
 * Owns the phone object and runs the request records that the IPC thread posts in the shared
 * EngineContext. Run loops over the link's life: connect when a link is wanted, session while it
 * stands, then disconnect and drain what is still queued. ExecuteCmdRecord claims a record, runs
 * it and hands it back through the context. Global flags tie the thread to the rest of the
 * program: g_bRestartPhone is raised while no link serves requests, and g_nPlugInTestCounter
 * counts the connection attempts still to be made.
 */
#include "engine/ConnectionThread.h"

#include "compat/commonry/Commonry.h"
#include "datamodel/CPersonalInfo.h"
#include "engine/C_AndroidME.h"
#include "engine/DevInfoCmdBlk.h"
#include "engine/FileTransCmdBlk.h" // -- files
#include "engine/FmgrCmdBlk.h" // -- files
#include "engine/MediaCmdBlks.h"
#include "engine/PbCmdBlk.h"
// -- calendar and messages
#include "engine/BookmarkCmdBlk.h"
#include "engine/CalCmdBlk.h"
#include "engine/EmsCmdBlk.h"
#include "engine/ReflashCmdBlk.h"
#include "sdk/CxLogMsg.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace engine {

namespace {

// Stored after a successful connection. It is above 0 but is excluded wherever the counter is
// tested, so the counter alone does not bring about another attempt.
constexpr int kNoAttemptPending = 0x7FFFFFFF;
// Tested by drop. In the table below the entries 160, 192, 384 and 640 contain this bit, so cable
// types 3 to 6 get the long pause.
constexpr std::uint32_t kFlagLongPause = 0x80;
// Indexed by cable type. Run resets types outside 0 to 6, so a longer table needs that limit
// changed too.
constexpr std::uint32_t kCableFlags[] = {20, 32, 64, 160, 192, 384, 640};

// The steady clock keeps a change of the system time from ending or prolonging a session.
std::int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void publishPhoneCapability(const ME_CAPABILITY& cap, const commonry::CapabilityTables& tables)
{
    commonry::publishCapability(cap, tables);
    if (cap.dwFeatureFlags & (1u << 11))
        g_bEnableNameOrder = 0;
    const bool upper = (cap.dwFeatureFlags & (1u << 29)) != 0;
    CPersonalInfo::SetValidPhoneChars(cap.szValidPhoneChars[0] ? cap.szValidPhoneChars : nullptr, upper);
}

} // namespace

// Type 2 gives 64; types outside the table, such as -1 or 7, give the first entry, 20.
std::uint32_t CableFlags(int cableType)
{
    return cableType >= 0 && cableType < int(std::size(kCableFlags)) ? kCableFlags[cableType] : kCableFlags[0];
}

// With publishOnly the phone object serves only to publish its capability and is destroyed again,
// so null is then the normal result and no sign of failure.
std::unique_ptr<CMobileEquipment> CreatePhoneObject(const ConnectionOptions& options, bool publishOnly)
{
    // Cleared before the phone is made, so that a failed creation does not leave an earlier
    // phone's values in place.
    commonry::state().engineConnCap.store(CONN_CAP_INFO{});
    std::unique_ptr<CMobileEquipment> phone = options.makePhone ? options.makePhone() : nullptr;
    if (!phone)
        return nullptr;
    if (const ME_CAPABILITY* cap = phone->GetCapability(false))
        publishPhoneCapability(*cap, phone->GetCapabilityTables());
    if (publishOnly)
        phone.reset();
    return phone;
}

ConnectionThread::ConnectionThread(EngineContext& context, ConnectionOptions options)
    : m_context(context)
    , m_options(std::move(options))
{ }

ConnectionThread::~ConnectionThread() = default;

bool ConnectionThread::stopping() const
{
    return g_bTerminateThread || m_context.quit.load() != 0;
}

// Sleeps in steps of at most 50 ms, so a stop or wake is noticed soon: 120 ms become about 50, 50
// and 20. If the time runs out between the two clock readings, the negative sleep returns at once.
void ConnectionThread::pause(int ms, const std::function<bool()>& wake)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping() && !(wake && wake()) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(50), end - std::chrono::steady_clock::now()));
}

void ConnectionThread::drop(bool idle)
{
    flushRequestLog();
    const std::uint32_t flags = CableFlags(g_nCableType);
    // Raised before the link is closed: it ends the loop in session, and servers waiting for a
    // record stop waiting.
    g_bRestartPhone = 1;
    SetEngineStatus(1);
    if (m_phone)
        m_phone->Disconnect();
    // The pause gives a dropped link's phone time to settle; while no link
    // was wanted there is nothing to settle, and the first connection the
    // main window asks for need not wait it out.
    const auto wanted = [] {
        const int counter = g_nPlugInTestCounter;
        // The same condition as wanted in Run; the two must stay in step, or the pause would end
        // without a connection attempt following.
        return (g_bLaunchUIFunction || (counter >= 1 && counter != kNoAttemptPending)) && !g_bReleaseEnginePort;
    };
    pause((flags & kFlagLongPause) ? m_options.dropPauseLongMs : m_options.dropPauseMs,
        idle ? std::function<bool()>(wanted) : std::function<bool()>());
}

namespace {

// What a request record asks for, in words, for the log.
const char16_t* blockName(std::uint32_t kind)
{
    // The default text matters, since flushRequestLog prints the result with %s and must not get
    // null.
    switch (kind) {
    case kKindPbook:
        return u"phone book";
    case kKindCal:
        return u"calendar";
    case kKindMelody:
        return u"ring tones";
    case kKindLogo:
        return u"pictures";
    case kKindFmgr:
        return u"files";
    case kKindAppMgr:
        return u"applications";
    case kKindEms:
        return u"messages";
    case kKindReflash:
        return u"media cache";
    case kKindMms:
        return u"multimedia messages";
    case kKindVideo:
        return u"videos";
    case kKindFileTrans:
        return u"file transfer";
    case kKindAudio:
        return u"music";
    case kKindBookmark:
        return u"bookmarks";
    case kKindDevInfo:
        return u"device information";
    default:
        return u"unknown block";
    }
}

} // namespace

// On false, Run calls drop, which closes the link and sets the status back, so the early returns
// here need no cleanup.
bool ConnectionThread::connect()
{
    // As used in this thread, status 1 stands for no link, 2 for connecting, 3 for ready and 4 for
    // busy.
    SetEngineStatus(2);
    if (g_pDbgEng)
        g_pDbgEng->LogMsg(u"connecting to the phone's agent (cable type %d)\n", static_cast<int>(g_nCableType));
    if (!m_phone->Connect(g_szComPort.str(), CableFlags(g_nCableType))) {
        if (g_pDbgEng)
            g_pDbgEng->LogMsg(u"no phone: the agent did not answer (error %d)\n", m_phone->GetLastError());
        // Each failed attempt uses up one count. A counter of 2 allows two failures; after that
        // only g_bLaunchUIFunction keeps a link wanted.
        if (g_bEnableSyncAlways && g_nPlugInTestCounter > 0)
            --g_nPlugInTestCounter;
        return false;
    }
    g_bCablePlugIn = 1;
    g_nPlugInTestCounter = kNoAttemptPending;
    // CreatePhoneObject published the capability before there was a link; it is published again
    // now that the phone has answered.
    if (const ME_CAPABILITY* cap = m_phone->GetCapability(false))
        publishPhoneCapability(*cap, m_phone->GetCapabilityTables());
    if (const char16_t* name = m_phone->GetOperatorName(2))
        g_strOperator.set(name);
    SetEngineStatus(4);
    // -- media and applications
    const int initialised = m_phone->BuildMediaPages();
    // Others read status 3 as "requests are served now": it follows the
    // cleared restart flag, never precedes it.
    if (initialised == 1)
        PollPhoneStatus(false);
    // The last error is read after both the media pages and the status poll, so a missing answer
    // counts as failure even when initialised is not 0.
    if (initialised == 0 || m_phone->GetLastError() == kErrNoResponse)
        return false;
    g_bRestartPhone = 0;
    SetEngineStatus(3);
    if (g_pDbgEng)
        g_pDbgEng->LogMsg(u"phone connected: %s\n", static_cast<const char16_t*>(g_cap.szModel));
    return true;
}

// start is the time of the last activity. A request moves it forward; passes without one poll the
// phone and compare the time since then with the idle limits.
void ConnectionThread::session()
{
    std::int64_t start = nowSeconds();
    while (!g_bRestartPhone && !stopping()) {
        CxString client;
        if (RecordRef record = m_context.TakeRecord(m_options.takeSliceMs, &client)) {
            SetEngineStatus(4);
            ExecuteCmdRecord(client, std::move(record));
            if (m_phone->LinkLost()) {
                // The phone's end is gone: what is queued and what comes
                // next is answered as without a phone, not tried in vain.
                if (g_pDbgEng)
                    g_pDbgEng->LogMsg(u"the link to the phone was lost during a request\n");
                drop();
                break;
            }
            SetEngineStatus(3);
            start = nowSeconds();
            continue;
        }
        // Restarting the clock on each pass means that the idle time counts from when the flag is
        // cleared, not from the last request before it.
        if (g_bLaunchUIFunction == 1 && !g_bReleaseEnginePort)
            start = nowSeconds();
        if (PollPhoneStatus()) {
            const std::int64_t idle = nowSeconds() - start;
            // When the port is to be released, its own limit applies even if g_bLaunchUIFunction
            // is set. The limit itself still counts as in time: with a limit of 5, the link is
            // kept at 5 seconds and dropped at 6.
            const bool keep = g_bReleaseEnginePort ? idle <= m_options.releaseIdleSeconds
                                                   : (g_bLaunchUIFunction || idle <= m_options.idleSeconds);
            if (keep)
                continue;
        }
        // Reached when the poll failed or the idle time ran out. No break is needed, since drop
        // raises g_bRestartPhone and so ends the loop.
        drop();
    }
}

void ConnectionThread::drainRecords()
{
    CxString client;
    // A wait of 0 takes only records already queued. Those their servers have abandoned are
    // skipped by ExecuteCmdRecord.
    while (RecordRef record = m_context.TakeRecord(0, &client))
        ExecuteCmdRecord(client, std::move(record));
}

void ConnectionThread::Run()
{
    m_context.connectionAlive.store(true);
    g_bRestartPhone = 1;
    g_bCablePlugIn = 0;
    m_phone = CreatePhoneObject(m_options, false);
    g_szComPort.set(u"USB Port");
    SetEngineStatus(1);
    while (!stopping()) {
        // The object is missing if its first creation failed or the previous pass reset it. If it
        // cannot be made now, the thread leaves the loop and runs its closing steps.
        if (!m_phone) {
            m_phone = m_options.makePhone ? m_options.makePhone() : nullptr;
            if (!m_phone)
                break;
        }
        if (g_nCableType >= 7 || g_nCableType < 0)
            g_nCableType = 0;
        const int release = g_bReleaseEnginePort;
        // The first pass only notes the release flag, so its value at the start is not taken for a
        // change.
        if (!m_releaseSeen) {
            m_releaseSeen = true;
            m_lastRelease = release;
        }
        if (g_bEnableSyncAlways && release != m_lastRelease) {
            // The port has just been given back, so two connection attempts are allowed.
            if (!release)
                g_nPlugInTestCounter = 2;
            m_lastRelease = release;
        }
        const int counter = g_nPlugInTestCounter;
        const bool wanted = (g_bLaunchUIFunction || (counter >= 1 && counter != kNoAttemptPending)) && !release;
        // drop runs both when no link is wanted and when connecting failed; only in the first case
        // may its pause be cut short.
        if (wanted && connect())
            session();
        else
            drop(!wanted);

        g_bCablePlugIn = 0;
        // session can also end without calling drop, for example when the engine stops, so the
        // link is closed here too.
        m_phone->Disconnect();
        // Records still queued are answered without a phone (kErrNotConnected).
        m_inUse = false;
        drainRecords();
        if (!g_szHS_Card.empty())
            m_phone.reset();
        m_inUse = true;
    }
    // Cleared before the pause, so servers still waiting in ForwardToConnection give up after
    // their current slice. The drain after the pause then deals with records posted in the
    // meantime.
    m_context.connectionAlive.store(false);
    pause(m_options.endPauseMs);
    m_inUse = false;
    drainRecords();
    flushRequestLog();
    m_phone.reset();
    g_bRestartPhone = 1;
    SetEngineStatus(1);
}

// False when there is no phone or the battery query returns -1, which makes session drop the link.
// A failed signal query is only published and does not end the session.
bool ConnectionThread::PollPhoneStatus(bool markIdle)
{
    CMobileEquipment* phone = m_phone.get();
    if (!phone)
        return false;
    g_bBatteryCharging = 0;
    auto* agentPhone = dynamic_cast<C_AndroidME*>(phone);
    // Only a phone whose capability record says it reports its signal is asked.
    if (g_cap.nSignalSupport > 0) {
        const int dbm = phone->GetSignal();
        // These two results are codes, not signal strengths, and are passed on unscaled.
        if (dbm == -1 || dbm == -2)
            g_nRSSI = dbm;
        else
            g_nRSSI = int((std::clamp(dbm, -113, -51) + 114) * 100.0 / 63.0);
    }
    if (g_cap.nBatterySupport > 0) {
        int level = phone->GetBattery();
        if (level == -2 && agentPhone) {
            // The agent's answer carries the level; keep it rather than "unknown".
            level = int(std::min<std::uint32_t>(agentPhone->batteryLevel(), 100));
            g_bBatteryCharging = agentPhone->batteryCharging() ? 1 : 0;
        }
        g_nBattery = level;
        if (level == -1) {
            SetEngineStatus(1);
            return false;
        }
        // A level above 100 marks charging and stays in g_nBattery as it is. The agent's level is
        // capped at 100, so its charging state comes from batteryCharging instead.
        if (level > 100)
            g_bBatteryCharging = 1;
        if (markIdle)
            SetEngineStatus(3);
        return true;
    }
    if (markIdle)
        SetEngineStatus(3);
    return true;
}

// Equal requests in a row are only counted and later written as one line. A different client,
// command or outcome starts a new run, so a repeated request that begins to fail shows up
// separately.
void ConnectionThread::logRequest(const CxString& client, const CmdRecord& record)
{
    LoggedRequest& last = m_logged;
    if (last.count > 0 && last.kind == record.m_nCmdType && last.command == record.m_nCmd && last.client == client
        && last.result == record.m_nResult && last.lastError == record.m_nLastError) {
        ++last.count;
        return;
    }
    // m_logged holds a single run, so the old one must be written before it is overwritten.
    flushRequestLog();
    last = {record.m_nCmdType, record.m_nCmd, client, record.m_nResult, record.m_nLastError, 1};
}

void ConnectionThread::flushRequestLog()
{
    const LoggedRequest& last = m_logged;
    if (last.count > 0 && g_pDbgEng) {
        g_pDbgEng->LogMsg(u"%s request %d from %s: result %d, last error %d (%d time%s)\n", blockName(last.kind),
            last.command, static_cast<const char16_t*>(last.client), last.result, last.lastError, last.count,
            last.count == 1 ? u"" : u"s");
    }
    // Cleared even without a log, so the run is not written later or added to.
    m_logged.count = 0;
}

void ConnectionThread::ExecuteCmdRecord(const CxString& client, RecordRef record)
{
    // The server gave this record up while it was queued and may be reading it, so it is left
    // untouched.
    if (!record->BeginExecute())
        return;
    CMobileEquipment* current = phone();
    // Contact pictures are written after the record is handed back, while
    // its reply travels to the client.
    auto* agentPhone = dynamic_cast<C_AndroidME*>(current);
    if (agentPhone)
        agentPhone->SetDeferredPhotos(true);
    // The record's class picks the executor; its kind word must agree (the
    // servers refuse packages that name another kind).
    const bool complete = record->ExecuteOn(current);
    // Logged while the record still belongs to this thread; once it is Done, its server may use
    // it.
    logRequest(client, *record.get());
    // Done must be set before Complete hands the record over, so that the server does not receive
    // one still marked Executing.
    record->FinishExecute();
    // A record not to be completed sends no message back; its server goes on waiting until the
    // engine is interrupted or this thread ends.
    if (complete)
        m_context.Complete(client, std::move(record));
    if (agentPhone)
        agentPhone->SetDeferredPhotos(false);
}

} // namespace engine
