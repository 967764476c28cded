/*
 * Runs message sessions with the phone, one at a time, by queueing a request and choosing the next
 * step when its reply reaches OnEmsRes. A session goes from begin through a chain of list requests
 * (read) or pending entry actions (write) to an end request. OnTimer starts sessions and gives up
 * those that stall. m_eAction is the action under way, m_bInProcess holds until the end request is
 * made, and m_sessionKind lasts until the listener is told of the end. m_session numbers the
 * sessions, so late replies of a dropped one can be told apart.
 */
#include "modules/Postwise/agent/CMsgAgent.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/HostClock.h"
#include "compat/win/Paths.h"
#include "compat/win/PrivateFile.h"
#include "compat/win/Registry.h"
#include "datamodel/SundrixGlobals.h"
#include "sdk/CxMsgQueue.h"
#include "sdk/CxRegSDK.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace postwise {

namespace {

constexpr int kErrEndOfList = 51;

// The request an entry's pending actions make: the first that is pending.
int PendingCommand(std::uint32_t flags)
{
    // The order decides when several actions are pending: an entry to be both removed and marked
    // read gives kRemove. The last case also comes out when nothing is pending, so
    // HasToDoSomething tests kActionBits first.
    return (flags & kSendPending)  ? CEmsCmdBlk::kSend
        : (flags & kRemovePending) ? CEmsCmdBlk::kRemove
        : (flags & kSavePending)   ? CEmsCmdBlk::kSave
                                   : CEmsCmdBlk::kSetReadState;
}

CxRegSDK stampKey()
{
    std::u16string root(static_cast<const char16_t*>(g_szRegRootPath));
    // Same default root as the document's sort mode, but under a subkey of its own, with one stamp
    // value per handset id.
    if (root.empty())
        root = u"Software\\Veltrax\\Verdigo";
    return CxRegSDK(HKEY_CURRENT_USER, (root + u"\\GUIU").c_str());
}

} // namespace

// Writes only when the VDLOG folder already exists, and never creates it, so making that folder
// turns the log on. The file is opened and closed for each line; text beyond the 8192-byte buffer
// is cut off.
void MsgLog(const char* format, ...)
{
    const auto folder = compat::dataFolder() / "VDLOG";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return;
    std::FILE* file = compat::openPrivateFile(folder / "Msg.log", false);
    if (!file)
        return;
    char line[8192];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const std::string stamp = compat::localCtimeText(std::time(nullptr));
    std::fprintf(file, "%s %s", stamp.c_str(), line);
    std::fclose(file);
}

std::u16string CMsgAgent::ConnectedImei()
{
    const ME_CAPABILITY cap = g_cap;
    const char16_t* id = cap.szDeviceId;
    std::size_t n = 0;
    // The array's size bounds the scan, so an id that fills it without a terminating zero is still
    // read correctly. An empty id gives an empty string.
    while (n < std::size(cap.szDeviceId) && id[n])
        ++n;
    return std::u16string(id, n);
}

// A handset without a stored stamp gives 0.
int CMsgAgent::ReadTimeStamp(const std::u16string& imei)
{
    return stampKey().GetProfileIntW(u"Message", imei.c_str(), 0);
}

void CMsgAgent::WriteTimeStamp(const std::u16string& imei, int stamp)
{
    stampKey().WriteProfileInt(u"Message", imei.c_str(), stamp);
}

void CMsgAgent::GetTimeStamp()
{
    m_timeStamp = ReadTimeStamp(ConnectedImei());
    MsgLog("CMsgAgent::_GetTimeStamp(), returns %d\n", m_timeStamp);
}

void CMsgAgent::SaveTimeStamp()
{
    MsgLog("CMsgAgent::_SaveTimeStamp( %d )\n", m_timeStamp);
    WriteTimeStamp(ConnectedImei(), m_timeStamp);
}

void CMsgAgent::DropSession()
{
    MsgLog("[WARN] The message session is given up\n");
    // Records carry the number they were made under, so a reply that still arrives for this
    // session no longer matches and is dropped by OnEmsRes.
    ++m_session;
    m_bInProcess = FALSE;
    m_outstanding = false;
    m_eAction = EAA_NONE;
    m_current.reset();
    m_idleTicks = 0;
    // What the session did so far is kept.
    TellSessionEnd();
}

void CMsgAgent::TellSessionEnd()
{
    const Action kind = m_sessionKind;
    // Cleared before the call, so one session is told at most once, even if the listener comes
    // back into the agent. A session that never got its begin request queued has no kind and tells
    // nothing.
    m_sessionKind = EAA_NONE;
    if (m_pListener && kind == EAA_READ)
        m_pListener->OnReadSessionEnd();
    else if (m_pListener && kind == EAA_WRITE)
        m_pListener->OnWriteSessionEnd();
}

void CMsgAgent::OnTimer()
{
    MsgLog("CMsgAgent::OnTimer()\n");
    if (m_eAction != EAA_NONE || m_bInProcess || m_sessionKind != EAA_NONE) {
        // A session whose reply never came, or that could not go on.
        if (++m_idleTicks > kStallTicks)
            DropSession();
    }
    if (m_eAction != EAA_NONE) {
        MsgLog("m_eAction != EAA_NONE\n");
        return;
    }
    // A session reset by a link report still waits for its reply: nothing
    // new can begin until it ends or is given up.
    if (m_bInProcess) {
        MsgLog("m_bInProcess == true\n");
        return;
    }
    // Nor while the END reply of the last one is still to come: the end it
    // tells belongs to that session.
    if (m_sessionKind != EAA_NONE) {
        MsgLog("the last session has not ended\n");
        return;
    }
    if (!m_bActivated) {
        MsgLog("m_bActivated == FALSE\n");
        return;
    }
    if (!CanAccessME()) {
        MsgLog("!_CanAccessME()\n");
        return;
    }
    if (g_bSafekeepExecFlag) {
        MsgLog("The backup/restore is processing, ignore the message access\n");
        return;
    }
    // A requested write goes before reading; without one, each tick that gets this far starts a
    // read.
    if (m_bWriteRequest) {
        MsgLog("_Action(TRUE)\n");
        Action_(true);
    } else {
        Action_(false);
    }
}

void CMsgAgent::OnActivateView(BOOL active)
{
    MsgLog("CMsgAgent::OnActivateView(%d)\n", active);
    m_bActivated = active;
    ResetAction();
}

// Stops new steps from being fired but does not break off a session with a request in the queue.
// If that was the begin request, its reply finds EAA_NONE in Fire and the session ends; list and
// write replies carry on to their own end.
void CMsgAgent::ResetAction()
{
    m_eAction = EAA_NONE;
    // A session with no record in the relay can never end by itself.
    if (m_bInProcess && !m_outstanding)
        DropSession();
    // The connected handset may have changed, so its own stamp is loaded.
    GetTimeStamp();
}

// Sends nothing itself: it sets the request, and OnTimer starts the session at a tick when the
// agent is free. Without a list or an entry to act on it returns nullopt and requests nothing.
std::optional<MessageList::iterator> CMsgAgent::RequestWrite()
{
    if (!m_list)
        return std::nullopt;
    auto first = GetNextActPos(m_list->begin());
    if (first)
        m_bWriteRequest = TRUE;
    return first;
}

// Gates the begin and each list request. Entry actions and the end request do not pass here; for
// them Queue tests only that there is a queue.
bool CMsgAgent::CanAccessME()
{
    MsgLog("CMsgAgent::_CanAccessME() >>> Enter\n");
    if (!m_hWnd) {
        MsgLog("_CanAccessME() returns FALSE (m_hWnd == NULL)\n");
        return false;
    }
    const int status = g_nEngineStatus;
    if (status == 0 || status == 1) {
        MsgLog("_CanAccessME() returns FALSE (g_nEngineStatus == %d)\n", status);
        return false;
    }
    if (!g_pQueue) {
        MsgLog("_CanAccessME() returns FALSE (g_pQueue == NULL)\n");
        return false;
    }
    if (!m_pListener) {
        MsgLog("_CanAccessME() returns FALSE (m_pListener == NULL)\n");
        return false;
    }
    MsgLog("_CanAccessME() returns TRUE\n");
    return true;
}

bool CMsgAgent::Action_(bool write)
{
    MsgLog("Enter CMsgAgent::_Action( %d )\n", write ? 1 : 0);
    if (m_eAction != EAA_NONE) {
        MsgLog("[WARN] The previous message action is not finished\n");
        return false;
    }
    m_idleTicks = 0;
    if (!write) {
        m_eAction = EAA_READ;
        // If the begin fails, m_eAction stays at EAA_READ, and OnTimer starts nothing new until
        // its stall count clears it.
        return BeginEmsSession();
    }
    bool begun = false;
    if (m_list && GetNextActPos(m_list->begin())) {
        // Set before the begin, which reads it to choose the session type.
        m_eAction = EAA_WRITE;
        begun = BeginEmsSession();
        if (!begun)
            m_eAction = EAA_NONE;
    }
    // The request is spent whether or not the session began. Entries keep their pending flags and
    // are found again at the next RequestWrite.
    m_bWriteRequest = FALSE;
    return begun;
}

std::unique_ptr<CEmsCmdBlk> CMsgAgent::NewRecord(int command)
{
    auto record = std::make_unique<CEmsCmdBlk>();
    record->m_hReplyWnd = m_hWnd;
    record->m_nReplyMsg = WM_EMS_REPLY;
    record->m_nCmd = command;
    // Stands for no message, the same value HasToDoSomething takes as a missing handle; requests
    // about a message overwrite it.
    record->m_hHandle = 0xFFFFFFFF;
    record->m_dwReserved2 = m_session;
    return record;
}

// On success the queue owns the record, and it comes back through OnEmsRes. A negative result
// means it was not taken, so it is deleted here and the caller must not wait for a reply.
bool CMsgAgent::Queue(std::unique_ptr<CEmsCmdBlk> record)
{
    if (!g_pQueue)
        return false;
    CEmsCmdBlk* raw = record.release();
    if (g_pQueue->InsertMessage(raw, 0, 0, nullptr) < 0) {
        delete raw;
        return false;
    }
    m_outstanding = true;
    return true;
}

bool CMsgAgent::BeginEmsSession()
{
    MsgLog("CMsgAgent::_BeginEmsSession()\n");
    if (m_bInProcess) {
        MsgLog("m_bInProcess == true, exit _BeginEmsSession()");
        return false;
    }
    if (!CanAccessME()) {
        MsgLog("_CanAccessME() == false, exit _BeginEmsSession()");
        return false;
    }
    if (m_eAction == EAA_WRITE && !(m_list && GetNextActPos(m_list->begin())))
        return false;
    auto record = NewRecord(CEmsCmdBlk::kBegin);
    record->m_nSessionType = m_eAction == EAA_WRITE ? CEmsCmdBlk::kWriteSession : CEmsCmdBlk::kReadSession;
    record->m_tTimeStamp = m_timeStamp;
    // The read advances m_readStamp alone; m_timeStamp keeps the starting value until the whole
    // list has been read.
    m_readStamp = m_timeStamp;
    MsgLog("Message::Begin Session (time stamp: %d)\n", m_timeStamp);
    m_bInProcess = TRUE;
    if (!Queue(std::move(record))) {
        // Nothing went out, so there is no session to wait for.
        m_bInProcess = FALSE;
        return false;
    }
    // Set only once the request is queued, so a begin that failed never tells the listener of an
    // end.
    m_sessionKind = m_eAction;
    return true;
}

bool CMsgAgent::GetFirstEms()
{
    MsgLog("CMsgAgent::_GetFirstEms()\n");
    return CanAccessME() && Queue(NewRecord(CEmsCmdBlk::kGetFirst));
}

bool CMsgAgent::GetNextEms()
{
    MsgLog("CMsgAgent::_GetNextEms()\n");
    if (!CanAccessME())
        return false;
    auto record = NewRecord(CEmsCmdBlk::kGetNext);
    // Names the last message received as the place to go on from.
    record->m_hHandle = m_lastHandle;
    return Queue(std::move(record));
}

bool CMsgAgent::EndEmsSession()
{
    MsgLog("CMsgAgent::_EndEmsSession()\n");
    const bool queued = Queue(NewRecord(CEmsCmdBlk::kEnd));
    // Cleared although the end reply is still to come; until then m_sessionKind keeps OnTimer from
    // starting another session.
    m_bInProcess = FALSE;
    if (!queued) {
        // No END reply will come to close the session.
        m_eAction = EAA_NONE;
        m_current.reset();
        TellSessionEnd();
    }
    return queued;
}

// First step once the phone has accepted the begin. False makes OnEmsRes end the session at once.
bool CMsgAgent::Fire()
{
    MsgLog("CMsgAgent::_Fire() m_eAction = %d\n", int(m_eAction));
    switch (m_eAction) {
    case EAA_READ:
        return GetFirstEms();
    case EAA_WRITE:
        m_current = m_list ? GetNextActPos(m_list->begin()) : std::nullopt;
        if (m_current)
            return SendEms();
        MsgLog("There is nothing to do\n");
        return false;
    default:
        return false;
    }
}

bool CMsgAgent::HasToDoSomething(const MessageEntry& entry)
{
    MsgLog("CMsgAgent::_HasToDoSomething()\n");
    const std::uint32_t flags = entry.GetListFlags();
    // Held entries are passed over even with an action pending, such as a failed message kept for
    // sending again.
    if ((flags & kHold) || !(flags & kActionBits))
        return false;
    // A remove or a read mark names the message by its handle, which only
    // the phone it came from knows: on another it is some other message.
    const int command = PendingCommand(flags);
    if (command == CEmsCmdBlk::kRemove && entry.GetHandle() == 0xFFFFFFFF) {
        MsgLog("[ERROR] The to be deleted item doesn't has the handle\n");
        return false;
    }
    if ((command == CEmsCmdBlk::kRemove || command == CEmsCmdBlk::kSetReadState)
        && entry.GetHandsetId() != ConnectedImei()) {
        MsgLog(command == CEmsCmdBlk::kRemove ? "[WARN] The to be deleted item belongs to other handset\n"
                                              : "[WARN] The item to mark read belongs to other handset\n");
        return false;
    }
    return true;
}

// The entry at from is tested too, so a caller that wants to pass it must step on first.
std::optional<MessageList::iterator> CMsgAgent::GetNextActPos(MessageList::iterator from)
{
    MsgLog("CMsgAgent::_GetNextActPos()\n");
    for (auto it = from; m_list && it != m_list->end(); ++it)
        if (HasToDoSomething(*it))
            return it;
    return std::nullopt;
}

// m_current must hold an entry with a pending action, as GetNextActPos returns it.
bool CMsgAgent::SendEms()
{
    MsgLog("CMsgAgent::_SendEms()\n");
    const MessageEntry& entry = **m_current;
    auto record = NewRecord(PendingCommand(entry.GetListFlags()));
    record->m_hHandle = entry.GetHandle();
    record->m_Recipient = entry.FirstParty().c_str();
    record->m_ems = entry;
    return Queue(std::move(record));
}

// Needs m_list to be set. The copy gets the pending save as its flags in place of the original's
// and goes to the tail, so the forward search of NextAction reaches it within the same session.
MessageList::iterator CMsgAgent::AppendWriteAction(MessageEntry copy, EMsgStoreType type)
{
    MsgLog("CMsgAgent::_AppendWriteAction()\n");
    copy.SetStoreType(type);
    copy.SetListFlags(kSavePending);
    m_list->push_back(std::move(copy));
    return std::prev(m_list->end());
}

void CMsgAgent::NextAction(bool currentDone)
{
    // An action the phone refused stays pending on its entry, so the search
    // goes on after it rather than asking for it again at once.
    auto from = *m_current;
    if (!currentDone)
        ++from;
    // The search only moves forward, so a refused entry is not tried again before another write
    // session starts from the list's beginning.
    m_current = GetNextActPos(from);
    if (!m_current || !SendEms())
        EndEmsSession();
}

void CMsgAgent::OnEmsRes(std::unique_ptr<CEmsCmdBlk> record)
{
    if (!record)
        return;
    MsgLog("CMsgAgent::OnEmsRes(), %d, %d\n", record->m_nCmd, record->m_nResult);
    // Tested before any state is touched: a late reply must not clear m_outstanding or the stall
    // count of the session running now.
    if (record->m_dwReserved2 != m_session) {
        MsgLog("[WARN] A reply of a session given up is dropped\n");
        return;
    }
    m_outstanding = false;
    m_idleTicks = 0;
    const bool ok = record->m_nResult != 0;
    switch (record->m_nCmd) {
    case CEmsCmdBlk::kBegin:
        if (!ok || !Fire())
            EndEmsSession();
        break;
    case CEmsCmdBlk::kGetFirst:
    case CEmsCmdBlk::kGetNext: {
        MsgLog("CMD_EMS_GETFIRST/CMD_EMS_GETNEXT returns %d (%d)\n", record->m_nResult, record->m_nLastError);
        if (!ok) {
            if (record->m_nLastError == kErrEndOfList) {
                MsgLog("MEE_EMPTY\n");
                // Only a list read to its end may move the stamp: the phone
                // lists by conversation, so a read cut short may not yet have
                // reached older messages than the newest it saw.
                if (m_readStamp > m_timeStamp) {
                    m_timeStamp = m_readStamp;
                    m_bStampChanged = TRUE;
                }
            }
            EndEmsSession();
            break;
        }
        const CSmContext& message = record->m_ems;
        m_lastHandle = message.GetHandle();
        // Only inbox messages move the stamp; those of other kinds are still passed to the
        // listener.
        if (message.GetStoreType() == MSG_STORE_INBOX) {
            ME_CAL_DATE time;
            message.GetTime(&time);
            if (time.IsValid()) {
                const LONG t = time.ToTimeT();
                MsgLog("Message Time : %d\n", int(t));
                // From a stamp of 1000, a message of 1005 moves it to 1006. A later one of 1006
                // leaves it there, and one of 1007 makes it 1008. Older messages never move it
                // back.
                if (t > m_readStamp) {
                    m_readStamp = int(t) + 1;
                    MsgLog("Time Stamp Value : %d\n", m_readStamp);
                }
            } else {
                MsgLog("Time value is invalid, %d\n", int(time.ToTimeT()));
            }
        }
        if (m_pListener)
            m_pListener->OnMessageReceived(message);
        if (!GetNextEms())
            EndEmsSession();
        break;
    }
    case CEmsCmdBlk::kSend: {
        if (!m_current || !m_list)
            break;
        auto sent = *m_current;
        sent->SetListFlags(kRemoved);
        // The outcome is recorded on a copy that is then saved to the phone, while the original
        // only stays as removed. A failed send therefore counts as done too, and NextAction gets
        // true.
        AppendWriteAction(*sent, record->m_nResult == 1 ? MSG_STORE_SENT : MSG_STORE_FAILED);
        if (m_pListener)
            m_pListener->OnMessageSent(sent);
        NextAction(true);
        break;
    }
    case CEmsCmdBlk::kSave: {
        if (!m_current)
            break;
        auto saved = *m_current;
        if (ok) {
            // The handle names the message in later remove and read-state requests.
            saved->SetHandle(record->m_ems.GetHandle());
            // A failed message stays ready to be sent but on hold, so no write session takes it up
            // until the hold is lifted. Others have no action left.
            saved->SetListFlags(saved->GetStoreType() == MSG_STORE_FAILED ? (kHold | kNew | kSendPending) : 0u);
            if (m_pListener)
                m_pListener->OnMessageSaved(saved);
        }
        NextAction(ok);
        break;
    }
    case CEmsCmdBlk::kRemove:
        if (!m_current)
            break;
        // The entry is marked, not erased, so iterators and references to it stay valid.
        if (ok)
            (*m_current)->SetListFlags(kRemoved);
        NextAction(ok);
        break;
    case CEmsCmdBlk::kSetReadState:
        if (!m_current)
            break;
        if (ok) {
            (*m_current)->SetListFlags(0);
            if (m_pListener)
                m_pListener->OnReadStateSet(*m_current);
        }
        NextAction(ok);
        break;
    case CEmsCmdBlk::kEnd: {
        // The stamp reaches the registry only here, and only if a complete listing moved it.
        if (m_bStampChanged) {
            SaveTimeStamp();
            m_bStampChanged = FALSE;
        }
        m_eAction = EAA_NONE;
        m_current.reset();
        // Told by the kind of session that ran, also after an activation or
        // a link report reset the action: its messages and flags are saved.
        TellSessionEnd();
        break;
    }
    default:
        break;
    }
}

} // namespace postwise
