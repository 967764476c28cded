// The AT side of a phone or GSM modem: opens the serial channel, brings the
// modem into PDU mode, selects storages, lists, reads, sends and deletes raw
// PDUs, and turns "+CMTI:" indications into callbacks. Knows nothing of PDU
// contents. Not locked: one thread runs the commands and the CheckEvents
// polls, and a new-message callback may run inside another command.
#pragma once

#include "briefpost_export.h"
#include "gsm/Buffer.h"
#include "gsm/Channel.h"
#include "gsm/ErrorStatus.h"
#include "gsm/SmPdu.h"
#include "sdk/CxPtrList.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace Briefpost {

class CSmExecutor;

class BRIEFPOST_EXPORT CStorageName
{
public:
    // The name, or an empty text outside the table.
    static const char* Lookup(EStorage storage);
    // The storage of a name compared without case; -1 for null, empty or unknown.
    static EStorage Lookup(const char* name);
    static unsigned short GetWeight(EStorage storage);
    static bool IsSupported(unsigned short mask, EStorage storage);
};

struct BRIEFPOST_EXPORT CSmMemState
{
    CSmMemState() { Reset(); }
    void Reset();

    unsigned short mask;
    EStorage current;
    int used;
    int total;
};

struct BRIEFPOST_EXPORT Command
{
    Command();
    void Reset();

    CBuffer text;
    CBuffer response;
    int totalLimitMs;
    int idleLimitMs;
    bool lineMode;
};

class BRIEFPOST_EXPORT CMeEvent
{
public:
    using Callback = void (*)(CSmExecutor& executor, void*& pdu, void* userData);

    CMeEvent() = default;
    CMeEvent(unsigned short id, Callback callback, void* userData)
        : m_id(id)
        , m_callback(callback)
        , m_userData(userData)
    { }

    unsigned short GetId() const { return m_id; }
    Callback GetCallback() const { return m_callback; }
    void* GetUserData() const { return m_userData; }
    void Notify(CSmExecutor& executor, void*& pdu) const
    {
        if (m_callback) {
            m_callback(executor, pdu, m_userData);
        }
    }

private:
    unsigned short m_id = 0xFFFF;
    Callback m_callback = nullptr;
    void* m_userData = nullptr;
};

class BRIEFPOST_EXPORT CSmExecutor : public IErrorReporter
{
public:
    // The clock of the idle ticks and time limits, in milliseconds; tests may
    // set their own.
    using Clock = std::function<std::int64_t()>;

    CSmExecutor();
    // A copy starts closed with no events: a channel has one owner.
    CSmExecutor(const CSmExecutor& other);
    CSmExecutor& operator=(const CSmExecutor& other);
    ~CSmExecutor() override;

    virtual int Open(EChannel kind, const char* name, int speed);
    virtual int ReOpen();
    virtual int Close();
    virtual int InitialME();
    virtual int EnableEcho(bool on);
    virtual int RegisterEventHandle(const CMeEvent& event);
    virtual int UnRegisterEventHandle(unsigned short id);
    virtual int CheckEvents();
    virtual int SmsGetStorages(unsigned short* reading, unsigned short* writing);
    virtual int SmsGetPreferredStorage(EStorage* reading, EStorage* writing);
    virtual int SmsSetPreferredStorage(bool reading, EStorage storage);
    virtual int SmsGetState(EStorage storage, int* used, int* total);
    virtual int SmsSetFormat(bool pduMode);
    virtual int SmsRead(unsigned long handle, CSmPDU* pdu);
    virtual int SmsReadAll(CxTypedPtrList<CSmPDU*>* list);
    virtual int SmsSend(const CSmPDU& pdu);
    virtual int SmsSave(const CSmPDU& pdu, unsigned long* handle);
    virtual int SmsRemove(unsigned long handle);
    virtual int SmsEnableAutoReceiving(bool removeAfterRead, CMeEvent::Callback callback, void* userData);
    virtual int SmsDisableAutoReceiving();
    virtual int DoCommand(Command& command, const char* prefix, char** fields, int count, char group);
    virtual int DoCommand(Command& command, const char* okText, const char* errorText);

    bool IsAutoReceiving() const { return m_autoReceiving; }
    bool IsRemoveAfterRead() const { return m_removeAfterRead; }
    CChannel* GetChannel() const { return m_channel; }
    void SetClock(Clock clock);

protected:
    virtual int _SetEventTimer(int ms);
    virtual CMeEvent* _SearchEvent(CBuffer& line);
    virtual CMeEvent* _SearchEvent(unsigned short id);
    virtual int _ProcessEvent(const CMeEvent& event, CBuffer& line);
    virtual int _ProcEvtNewMessage(CBuffer& line, CSmPDU*& pdu);

    int _ReadLn(int lines, CBuffer* out, unsigned timeoutMs, bool append);
    int _ParseSmListResponded(CBuffer& response, const char* prefix, CxTypedPtrList<CSmPDU*>* list);

private:
    int guard();
    int setStatus(int code);
    std::int64_t now() const;
    void sleepMs(int ms) const;
    // Switches the phone's new-message notices (AT+CNMI): three tries, a
    // pause between them.
    int setNewMessageIndication(const char* text);
    // Runs the command loop shared by both DoCommand forms; on return the
    // response holds what came, and *found says which text ended it.
    int runCommand(Command& command, const char* okText, const char* errorText, int* found);
    void clearEvents();
    // Indications kept for the next poll: read together with others, found
    // in the input a command is about to drop, or inside a command's answer.
    void holdLine(std::string line);
    void holdIndications(std::string_view text);
    // What waits unread, taken off the channel.
    std::string takeWaitingInput();
    bool inputPending() const;
    // One byte of the input, read ahead from the channel in larger pieces.
    int readByte(char* byte);

    CChannel* m_channel = nullptr;
    Command m_command;
    EChannel m_kind = ChannelNone;
    char m_port[26] = {};
    std::string m_portPath;
    int m_speed = 0;
    CSmMemState m_storages[3];
    CxTypedPtrList<CMeEvent*> m_events;
    bool m_autoReceiving = false;
    bool m_removeAfterRead = true;
    std::int64_t m_idleTick = 0;
    Clock m_clock;
    bool m_inEvents = false;
    std::string m_readAhead;
    std::size_t m_readPos = 0;
    std::deque<std::string> m_heldLines;
};

} // namespace Briefpost
