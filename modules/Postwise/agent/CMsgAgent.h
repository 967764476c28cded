// Keeps the document's messages in step with the phone through request
// records (CEmsCmdBlk) that the host's relay carries to the engine. A read
// session fetches new messages one by one and hands them to the listener; a
// write session carries out the pending send, remove, save and read-state
// actions of the entries, one request at a time. At most one session runs.
// A session that could not go on, or whose reply never came, is dropped at
// the next connection, activation or time-out. Host UI thread only.
#pragma once

#include "postwise_export.h"

#include "datamodel/CEmsCmdBlk.h"
#include "modules/Postwise/model/MessageModel.h"

#include <memory>
#include <optional>
#include <string>

namespace postwise {

// How the agent reports to its owner (the document).
class POSTWISE_EXPORT CMsgAgentListener
{
public:
    virtual ~CMsgAgentListener() = default;
    virtual int OnReadSessionEnd() = 0;
    virtual int OnWriteSessionEnd() = 0;
    virtual void OnMessageReceived(const CSmContext& message) = 0;
    virtual void OnMessageSent(MessageList::iterator entry) = 0;
    virtual void OnMessageSaved(MessageList::iterator entry) = 0;
    virtual void OnReadStateSet(MessageList::iterator entry) = 0;
};

class POSTWISE_EXPORT CMsgAgent
{
public:
    enum Action { EAA_NONE = 0, EAA_READ = 1, EAA_WRITE = 2 };
    // Ticks a session may wait for a reply before it is given up.
    static constexpr int kStallTicks = 12;

    void SetWindow(HWND window) { m_hWnd = window; }
    void SetListener(CMsgAgentListener* listener) { m_pListener = listener; }
    void SetMessageList(MessageList* list) { m_list = list; }

    void OnTimer();
    void OnActivateView(BOOL active);
    // WM_ENGINE_CONNECT, either way.
    void ResetAction();
    // Sets the write request when an entry has an action to carry out.
    std::optional<MessageList::iterator> RequestWrite();
    void ClearTimeStamp() { m_timeStamp = 0; }
    // Handles a reply and frees it.
    void OnEmsRes(std::unique_ptr<CEmsCmdBlk> record);

    Action action() const { return m_eAction; }
    bool inProcess() const { return m_bInProcess; }
    bool writeRequested() const { return m_bWriteRequest; }
    // From BEGIN until the listener is told the session ended: the session
    // holds a position in the message list and changes it unsaved.
    bool SessionUnderWay() const { return m_sessionKind != EAA_NONE; }
    int timeStamp() const { return m_timeStamp; }

    // The registry value that keeps the time stamp of a phone.
    static int ReadTimeStamp(const std::u16string& imei);
    static void WriteTimeStamp(const std::u16string& imei, int stamp);
    static std::u16string ConnectedImei();

private:
    bool CanAccessME();
    bool Action_(bool write);
    bool BeginEmsSession();
    bool GetFirstEms();
    bool GetNextEms();
    bool EndEmsSession();
    bool Fire();
    bool SendEms();
    bool HasToDoSomething(const MessageEntry& entry);
    std::optional<MessageList::iterator> GetNextActPos(MessageList::iterator from);
    MessageList::iterator AppendWriteAction(MessageEntry copy, EMsgStoreType type);
    void NextAction(bool currentDone);
    void GetTimeStamp();
    void SaveTimeStamp();
    void DropSession();
    // Tells the listener the end of the session begun last, once.
    void TellSessionEnd();
    std::unique_ptr<CEmsCmdBlk> NewRecord(int command);
    bool Queue(std::unique_ptr<CEmsCmdBlk> record);

    HWND m_hWnd = nullptr;
    BOOL m_bActivated = FALSE;
    BOOL m_bInProcess = FALSE;
    BOOL m_bWriteRequest = FALSE;
    BOOL m_bStampChanged = FALSE;
    int m_timeStamp = 0;
    // What the read session under way makes of the stamp; it becomes the
    // stamp once the list has been read to its end.
    int m_readStamp = 0;
    DWORD m_lastHandle = 0;
    Action m_eAction = EAA_NONE;
    // The kind of the session begun last, kept through a reset of
    // m_eAction; none once its end was told.
    Action m_sessionKind = EAA_NONE;
    CMsgAgentListener* m_pListener = nullptr;
    MessageList* m_list = nullptr;
    std::optional<MessageList::iterator> m_current;
    // Tells the replies of a dropped session from those of the current one.
    DWORD m_session = 1;
    // A record of the agent is in the relay and its reply not yet back.
    bool m_outstanding = false;
    // Ticks seen while a session is wanted or under way, since its last reply.
    int m_idleTicks = 0;
};

// The developer log "VDLOG/Msg.log" of the suite's data folder, written only
// when that folder exists.
POSTWISE_EXPORT void MsgLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace postwise
