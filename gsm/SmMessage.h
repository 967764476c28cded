// One logical short message, possibly read from several PDUs: its handles,
// addresses, time, class, state and EMS body.
#pragma once

#include "briefpost_export.h"
#include "gsm/Buffer.h"
#include "gsm/SmMedia.h"
#include "gsm/SmPdu.h"
#include "sdk/CxPtrList.h"

namespace Briefpost {

enum ESmClass : int { Class0 = 0, Class1 = 1, Class2 = 2, Class3 = 3, ClassNone = 4 };

class BRIEFPOST_EXPORT CSmMessage
{
public:
    CSmMessage();
    CSmMessage(const CSmMessage& other);
    CSmMessage& operator=(const CSmMessage& other);
    virtual ~CSmMessage();
    static CSmMessage* New(const CSmMessage* source);

    void Reset(bool handlesToo);
    void ResetHandle();
    bool AddHandle(unsigned long handle);
    unsigned long GetHandle(int i) const;
    int GetHandleCount() const { return m_handles.GetCount(); }

    long GetTime() const { return m_time; }
    void SetTime(long t) { m_time = t; }
    const CPhoneNumber& GetSender() const { return m_sender; }
    bool SetSender(const CPhoneNumber& n)
    {
        m_sender = n;
        return true;
    }
    const CPhoneNumber& GetRecipient() const { return m_recipient; }
    bool SetRecipient(const CPhoneNumber& n)
    {
        m_recipient = n;
        return true;
    }
    const CPhoneNumber& GetServiceCenter() const { return m_serviceCenter; }
    bool SetServiceCenter(const CPhoneNumber& n)
    {
        m_serviceCenter = n;
        return true;
    }
    ESmClass GetMessageClass() const { return m_class; }
    void SetMessageClass(ESmClass c) { m_class = c; }
    ESmStat GetRwState() const { return m_state; }
    void SetRwState(ESmStat s) { m_state = s; }
    bool HasStatusReport() const { return m_statusReport; }
    void SetStatusReport(bool on) { m_statusReport = on; }
    CSmContent& GetBody() { return m_body; }
    const CSmContent& GetBody() const { return m_body; }

    int GetCodecType() const { return 0; }
    bool IsEmpty() const;
    bool IsServiceMessage() const;
    bool IsEnhancedMessage() const { return m_body.IsEnhancedContent(); }
    bool SetContent(const char* text);
    // Copies at most size - 1 bytes of the full text (UTF-8, cut at a
    // character) and returns the characters of what was copied.
    int GetContent(char* out, int size) const;

private:
    CxTypedPtrList<unsigned long*> m_handles;
    long m_time = 0;
    CPhoneNumber m_sender;
    CPhoneNumber m_recipient;
    CPhoneNumber m_serviceCenter;
    bool m_statusReport = false;
    ESmClass m_class = ClassNone;
    ESmStat m_state = StatNone;
    CSmContent m_body;
};

// A two-field period record of the library's interface; its own coding does
// not use it.
struct BRIEFPOST_EXPORT CSmPeriod
{
    int m_nFirst = 0;
    int m_nSecond = -1;
};

} // namespace Briefpost
