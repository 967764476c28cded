// The application's entry to the library: sends messages through an attached
// AT executor (encoding them into PDUs), reads and decodes the stored ones,
// deletes them, and receives new ones as they arrive, handing every PDU sent
// and every message received to an optional event hook. One thread at a time.
#pragma once

#include "briefpost_export.h"
#include "gsm/ErrorStatus.h"
#include "gsm/Executor.h"
#include "gsm/PduDecoder.h"
#include "gsm/SmMessage.h"
#include "sdk/CxString.h"
#include "sdk/CxStringList.h"

namespace Briefpost {

class CSmAppService;
class CMmsNotify;
class COtaXmlDoc;
class CSyncMLSetting;

enum EEvent : int { EventBefore = 0, EventAfter = 1 };
enum ERecdMode : int { RecdKeep = 0, RecdRemove = 1 };

class BRIEFPOST_EXPORT IEventHooker
{
public:
    IEventHooker() = default;
    IEventHooker(const IEventHooker&) { }
    IEventHooker& operator=(const IEventHooker&) { return *this; }
    virtual ~IEventHooker() = default;

    virtual int OnSend(EEvent, const CSmMessage&, const CSmPDU&, int) { return 0; }
    // Set message to null to keep it; the agent deletes it otherwise.
    virtual int OnReceive(EEvent, CSmMessage*&, int) { return 0; }
    virtual int OnReceiveServiceMessage(EEvent, CSmMessage*&, int) { return 0; }
    virtual int OnReceiveMmsNotification(EEvent, const CMmsNotify&, int) { return 0; }
    // A received provisioning or settings push; IsAuthenticated() on the
    // provisioning item tells whether its MAC was checked with the agent's PIN.
    virtual int OnReceiveWapOtaSetting(EEvent, const CSmAppService&, int) { return 0; }
};

// Multimedia messages go through an outside library that is not part of the
// suite; the agent calls it through this interface.
class BRIEFPOST_EXPORT IMmsClient
{
public:
    virtual ~IMmsClient() = default;
    virtual int Send(const CxStringList& to, const char* subject, const char* text, const CxStringList* cc,
        const CxStringList* bcc, bool flag)
        = 0;
    virtual int Retrieve(const char* uri, void* message) = 0;
};

class BRIEFPOST_EXPORT CSmAgent : public IErrorStatus
{
public:
    CSmAgent();
    CSmAgent(const CSmAgent&) = delete;
    CSmAgent& operator=(const CSmAgent&) = delete;
    ~CSmAgent() override;

    virtual int Attach(CSmExecutor& executor);
    virtual CSmExecutor* Detach();
    virtual int SendMessage(const CPhoneNumber& number, CSmMessage& message);
    virtual int SendWapPushMessage(const CPhoneNumber& number, const char16_t* url, const char16_t* text);
    virtual int SendWapPushMessage(const CPhoneNumber& number, const char* url, const char* text);
    virtual int SendWapPushDRMMessage(const CPhoneNumber& number, const char* rightsXml);
    virtual int SendWapOTABookmark(const CPhoneNumber& number, const char16_t* url, const char16_t* name);
    virtual int SendWapOTABookmark(const CPhoneNumber& number, const char* url, const char* name);
    // A CWapSetting or a CWapProvisioning (signed with the PIN); any other
    // document type is refused.
    virtual int SendWapOTASetting(const CPhoneNumber& number, const COtaXmlDoc& document, const char* pin);
    virtual int SendSyncMLOTASetting(const CPhoneNumber& number, const CSyncMLSetting& setting);
    // A SyncML settings file read into a new setting the caller owns.
    int LoadSyncMLOTASetting(const char* name, CSyncMLSetting*& setting);
    virtual int SendProvisioning(const CPhoneNumber& number, const CBuffer& wbxml, const char* pin);
    virtual int SendMmsMessage(const CxStringList& to, const char* subject, const char* text, const CxStringList* cc,
        const CxStringList* bcc, bool flag);
    virtual int RetrieveMmsMessage(const char* uri, void* message);
    virtual int ReadMessages(CxTypedPtrList<CSmMessage*>& messages);
    virtual int SaveMessage(CSmMessage& message);
    virtual int DeleteMessage(unsigned long index);
    virtual int EnableAutoReceive(bool enable, ERecdMode mode);

    // A ready-made settings file from the settings folder as XML text, with
    // its first-choice and fall-back names; *provisioning tells an OMA
    // provisioning document from WAP settings. No executor is needed.
    int LoadWapOTASetting(unsigned short number1, unsigned short number2, const char* firstText, const char* secondText,
        CBuffer& xml, bool* provisioning);
    int LoadWapOTASetting(unsigned short number1, unsigned short number2, const char* firstText, int secondNumber,
        CBuffer& xml, bool* provisioning);
    int LoadSyncMLOTASetting(const char* name, CBuffer& xml);
    // The same read into a new document the caller owns: a CWapProvisioning
    // for a wap-provisioningdoc, a CWapSetting otherwise.
    int LoadWapOTASetting(unsigned short number1, unsigned short number2, const char* firstText, const char* secondText,
        COtaXmlDoc*& document);
    int LoadSyncMLOTASetting(int number, CBuffer& xml);

    // Each number in turn; returns how many sends succeeded.
    int SendMessage(const CxTypedPtrList<CPhoneNumber*>& numbers, CSmMessage& message);

    CSmExecutor* GetExecutor() const { return m_executor; }
    IEventHooker* GetEventHooker() const { return m_hook; }
    int SetEventHooker(IEventHooker* hook)
    {
        m_hook = hook;
        return 0;
    }
    bool IsAutoReceive() const { return m_executor && m_executor->IsAutoReceiving(); }
    // The PIN received provisioning pushes are checked with (null: none).
    void SetProvisioningPin(const char* pin);
    // The multimedia client; the default refuses every request.
    void SetMmsClient(IMmsClient* client);
    CSmPduDecoder& GetDecoder() { return m_decoder; }

    static void SetPreferEncoding(ESmCodec codec);
    static int GetPreferEncoding();
    static void SetLocaleFree(bool on);
    static bool IsLocaleFree();

protected:
    int _CallSendHooker(EEvent event, const CSmMessage& message, const CSmPDU& pdu);
    int _CallRecvHooker(EEvent event, CSmMessage*& message);
    static void _RecvPostProc(CSmExecutor& executor, void*& pdu, void* context);

private:
    int fail(int code);
    // Sends one service item in a message of its own; takes the item.
    int sendItem(const CPhoneNumber& number, CSmAppService* item);
    void deliverWaiting();

    CSmExecutor* m_executor = nullptr;
    IEventHooker* m_hook = nullptr;
    ERecdMode m_mode = RecdRemove;
    CSmPduDecoder m_decoder;
    CxString m_pin;
    bool m_hasPin = false;
    IMmsClient* m_mms = nullptr;
};

} // namespace Briefpost
