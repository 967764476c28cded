/*
 * Sends, loads and receives short messages for an application, through a CSmExecutor that Attach
 * connects and Detach releases. Service sends build an item, which sendItem wraps in a CSmMessage;
 * SendMessage encodes that into PDUs and passes them one by one to the executor, asking the hook
 * before and after each. Incoming PDUs, whether fetched by ReadMessages or pushed through
 * _RecvPostProc, meet in the single m_decoder, which joins them into messages. Sending, reading
 * and deleting over the executor fail with kErrNotOpen until Attach was called, while loading
 * setting files works without it.
 */
#include "gsm/Agent.h"

#include "compat/win/TextCodec.h"
#include "gsm/AgentSettings.h"
#include "gsm/AppService.h"
#include "gsm/MmsNotify.h"
#include "gsm/PduEncoder.h"
#include "gsm/Provisioning.h"
#include "gsm/Results.h"
#include "gsm/ServiceItems.h"
#include "gsm/SettingsFolder.h"
#include "gsm/SyncMLSetting.h"

#include <typeinfo>

#include <expat.h>

#include <cstdio>
#include <cstring>

#include <memory>
#include <new>
#include <vector>

namespace Briefpost {

namespace {

// Sending and retrieving multimedia messages has no counterpart here.
class RefusingMmsClient : public IMmsClient
{
public:
    int Send(const CxStringList&, const char*, const char*, const CxStringList*, const CxStringList*, bool) override
    {
        return kErrNotSupported;
    }
    int Retrieve(const char*, void*) override { return kErrNotSupported; }
};

// Stands in wherever no client is set, so m_mms can be called without a null check. It holds no
// state, so all agents can share it.
RefusingMmsClient g_noMms;

// Runs expat over the text with no handlers, only for its verdict. The final argument 1 marks the
// buffer as the whole document, so a text cut off before its closing tag fails, and so does an
// empty one.
bool wellFormed(const CBuffer& text)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        return false;
    }
    const bool ok
        = XML_Parse(parser, static_cast<const char*>(text), static_cast<int>(text.GetSize()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

// Keeps two failures apart: a file that could not be read gives the reader's own code, while one
// that was read but is not XML gives kErrBadXml. On kErrBadXml the buffer still holds the bad
// text, which is why the callers clear it.
int readSetting(const char* subfolder, const std::string& first, const std::string& fallBack, CBuffer& xml)
{
    const int read = ReadSettingFile(subfolder, first, fallBack, xml);
    if (read != kOk) {
        return read;
    }
    return wellFormed(xml) ? kOk : kErrBadXml;
}

} // namespace

CSmAgent::CSmAgent()
    : m_mms(&g_noMms)
{ }

// The executor holds pointers to this agent, as error sink and as callback context, so they must
// be withdrawn before the agent goes.
CSmAgent::~CSmAgent()
{
    Detach();
}

// Records the code and hands it back, so a caller can do both in one return. It takes kOk as well,
// which then replaces an older error, as the MMS calls use it.
int CSmAgent::fail(int code)
{
    SetError(code);
    return code;
}

void CSmAgent::SetPreferEncoding(ESmCodec codec)
{
    SetPreferredCodec(codec);
}

int CSmAgent::GetPreferEncoding()
{
    return GetPreferredCodec();
}

void CSmAgent::SetLocaleFree(bool on)
{
    Briefpost::SetLocaleFree(on);
}

bool CSmAgent::IsLocaleFree()
{
    return Briefpost::IsLocaleFree();
}

// A null PIN means that none is set, while an empty string counts as a PIN. m_hasPin keeps the two
// apart, because m_pin is empty in both cases.
void CSmAgent::SetProvisioningPin(const char* pin)
{
    m_hasPin = pin != nullptr;
    m_pin = pin ? pin : "";
}

// The client is not owned and must outlive its use here. Null puts the refusing client back.
void CSmAgent::SetMmsClient(IMmsClient* client)
{
    m_mms = client ? client : &g_noMms;
}

// Only the address is kept, so the executor must stay alive until Detach. Receiving does not start
// here; that takes a call to EnableAutoReceive.
int CSmAgent::Attach(CSmExecutor& executor)
{
    m_executor = &executor;
    executor.SetErrorReportTo(this);
    return kOk;
}

// Gives the executor back to the caller without deleting it, or null if none was attached.
// Resetting the decoder drops parts still waiting for the rest of their message.
CSmExecutor* CSmAgent::Detach()
{
    m_decoder.Reset();
    CSmExecutor* executor = m_executor;
    if (executor) {
        // Must run while m_executor is still set, since EnableAutoReceive refuses without it and
        // the callback would stay registered. The mode passed has no effect when disabling.
        EnableAutoReceive(false, RecdRemove);
        executor->SetErrorReportTo(nullptr);
    }
    m_executor = nullptr;
    return executor;
}

// Encodes the message and sends its PDUs in order, stopping at the first failure. Parts already
// sent are not called back: if the second of three fails, the first is out and the third is never
// tried.
int CSmAgent::SendMessage(const CPhoneNumber& number, CSmMessage& message)
{
    if (!m_executor) {
        return fail(kErrNotOpen);
    }
    DebugTrace("[CSmAgent] SendMessage() >--->\n");
    // An empty number leaves the recipient already in the message; a given one overwrites it and
    // stays there after the call.
    if (!number.IsEmpty()) {
        message.SetRecipient(number);
    }
    if (message.GetRecipient().IsEmpty()) {
        return fail(kErrNoRecipient);
    }
    CSmPduEncoder encoder(&message);
    CxTypedPtrList<CSmPDU*> pdus;
    const int converted = encoder.Convert(&pdus);
    // Also sets the error to kOk after a good conversion, so a code found at the end of the
    // sending loop was set during the loop and not by an earlier call.
    SetError(converted);
    if (converted != kOk) {
        DebugTrace("[CSmAgent] SendMessage() <---<\n");
        return converted;
    }
    const int total = pdus.GetCount();
    DebugTrace("[CSmAgent] There are %d SM PDU to send\n", total);
    int result = kOk;
    for (int i = 0; i < total; ++i) {
        const CSmPDU& pdu = *pdus.GetItem(i);
        if (_CallSendHooker(EventBefore, message, pdu) != 0) {
            return fail(kWarnCancelled);
        }
        DebugTrace("[CSmAgent] Send (%d/%d).....\n", i + 1, total);
        result = m_executor->SmsSend(pdu);
        // Asked even when the send failed, so the hook hears of failures too. A nonzero answer
        // here ends the loop with kWarnCancelled, although this PDU was already handed to the
        // executor.
        if (_CallSendHooker(EventAfter, message, pdu) != 0) {
            return fail(kWarnCancelled);
        }
        if (result != kOk) {
            break;
        }
    }
    DebugTrace("[CSmAgent] SendMessage() <---<\n");
    // A code recorded during sending, for which this agent is the executor's error sink, is
    // preferred over the plain return value of SmsSend.
    return result == kOk ? kOk : (GetError() != kOk ? GetError() : result);
}

// Fills xml with the setting text, or leaves it empty on failure. The provisioning flag is
// optional and is written only on success.
int CSmAgent::LoadWapOTASetting(unsigned short number1, unsigned short number2, const char* firstText,
    const char* secondText, CBuffer& xml, bool* provisioning)
{
    xml.Clear();
    std::string first;
    std::string fallBack;
    int result = WapSettingFileNames(number1, number2, firstText, secondText, &first, &fallBack);
    if (result == kOk) {
        result = readSetting(kWapSettingFolder, first, fallBack, xml);
    }
    if (result != kOk) {
        xml.Clear();
        return fail(result);
    }
    if (provisioning) {
        // The kind of document is told by this exact text, found anywhere in the file. A different
        // spelling or spacing makes it count as a plain WAP setting.
        const std::string_view text(static_cast<const char*>(xml), xml.GetSize());
        *provisioning = text.find("!DOCTYPE wap-provisioningdoc") != std::string_view::npos;
    }
    return kOk;
}

// Picks the document class from the flag the text overload reports, then decodes into it. On
// success the caller owns the document; on failure the pointer is null and the half-decoded object
// is freed.
int CSmAgent::LoadWapOTASetting(unsigned short number1, unsigned short number2, const char* firstText,
    const char* secondText, COtaXmlDoc*& document)
{
    document = nullptr;
    CBuffer xml(0);
    bool provisioning = false;
    const int read = LoadWapOTASetting(number1, number2, firstText, secondText, xml, &provisioning);
    if (read != kOk) {
        return read;
    }
    std::unique_ptr<COtaXmlDoc> made;
    if (provisioning) {
        made = std::make_unique<CWapProvisioning>();
    } else {
        made = std::make_unique<CWapSetting>();
    }
    const int decoded = made->DecodeXml(static_cast<const char*>(xml));
    if (decoded != kOk) {
        return fail(decoded);
    }
    document = made.release();
    return kOk;
}

int CSmAgent::LoadWapOTASetting(unsigned short number1, unsigned short number2, const char* firstText, int secondNumber,
    CBuffer& xml, bool* provisioning)
{
    char text[8];
    // Pads to four digits, so 7 becomes "0007". The cast limits the value to 65535, five digits
    // and a terminator, which fits the buffer; 65543 wraps to 7.
    std::snprintf(text, sizeof text, "%04d", static_cast<unsigned short>(secondNumber));
    return LoadWapOTASetting(number1, number2, firstText, text, xml, provisioning);
}

int CSmAgent::LoadSyncMLOTASetting(const char* name, CBuffer& xml)
{
    xml.Clear();
    std::string first;
    std::string fallBack;
    int result = SyncMLSettingFileNames(name, &first, &fallBack);
    if (result == kOk) {
        result = readSetting(kSyncMLSettingFolder, first, fallBack, xml);
    }
    if (result != kOk) {
        xml.Clear();
        return fail(result);
    }
    return kOk;
}

int CSmAgent::LoadSyncMLOTASetting(int number, CBuffer& xml)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04d", static_cast<unsigned short>(number));
    return LoadSyncMLOTASetting(text, xml);
}

// Returns how many numbers were sent to, not an error code. A failure or a cancelling hook ends
// only that number's send, so three numbers with one failure give 2. Null entries are skipped.
int CSmAgent::SendMessage(const CxTypedPtrList<CPhoneNumber*>& numbers, CSmMessage& message)
{
    int sent = 0;
    for (POSITION pos = numbers.GetHeadPosition(); pos;) {
        const CPhoneNumber* number = numbers.GetNext(pos);
        if (number && SendMessage(*number, message) == kOk) {
            ++sent;
        }
    }
    return sent;
}

namespace {

// A UTF-16 text as UTF-8; false for an unpaired surrogate.
bool toUtf8(const char16_t* text, std::string* out)
{
    // A null text becomes an empty string and counts as valid.
    out->clear();
    if (!text) {
        return true;
    }
    const std::u16string_view units(text);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate must be followed at once by a low one: D83D DE00 passes and the
            // extra step skips DE00, while D83D 0041 or a D83D at the end is refused. A low
            // surrogate met on its own is refused below.
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                return false;
            }
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    *out = compat::utf16ToUtf8(units);
    return true;
}

} // namespace

// Takes ownership of the item from the moment of the call, so every early return frees it. Callers
// pass the result of a non-throwing new straight on, and a null item is reported here as
// kErrNoMemory.
int CSmAgent::sendItem(const CPhoneNumber& number, CSmAppService* item)
{
    std::unique_ptr<CSmAppService> owned(item);
    if (!m_executor) {
        return fail(kErrNotOpen);
    }
    if (!owned) {
        return fail(kErrNoMemory);
    }
    CSmMessage message;
    if (message.GetBody().AddItem(owned.get(), false, false) < 0) {
        return fail(kErrNoMemory);
    }
    // The message body holds the item from here on; keeping it in owned as well would delete it
    // twice.
    owned.release();
    return SendMessage(number, message);
}

int CSmAgent::SendWapPushMessage(const CPhoneNumber& number, const char* url, const char* text)
{
    if (!m_executor) {
        return fail(kErrNotOpen);
    }
    auto* item = new (std::nothrow) CSmOtaWapPushSi();
    if (item) {
        item->SetUri(url);
        item->SetDescription(text);
        item->SetAsUTF8Content(false);
    }
    return sendItem(number, item);
}

// Both texts are converted and checked before anything is built, so an unpaired surrogate sends
// nothing. The item is marked as UTF-8, unlike in the narrow overload, which passes its bytes on
// unconverted.
int CSmAgent::SendWapPushMessage(const CPhoneNumber& number, const char16_t* url, const char16_t* text)
{
    std::string url8;
    std::string text8;
    if (!toUtf8(url, &url8) || !toUtf8(text, &text8)) {
        return kErrBadArgument;
    }
    if (!m_executor) {
        return fail(kErrNotOpen);
    }
    auto* item = new (std::nothrow) CSmOtaWapPushSi();
    if (item) {
        item->SetUri(url8.c_str());
        item->SetDescription(text8.c_str());
        item->SetAsUTF8Content(true);
    }
    return sendItem(number, item);
}

int CSmAgent::SendWapOTABookmark(const CPhoneNumber& number, const char* url, const char* name)
{
    if (!m_executor) {
        return fail(kErrNotOpen);
    }
    auto* item = new (std::nothrow) CSmOtaBookmark();
    if (item) {
        item->SetUri(url);
        item->SetDescription(name);
    }
    return sendItem(number, item);
}

int CSmAgent::SendWapOTABookmark(const CPhoneNumber& number, const char16_t* url, const char16_t* name)
{
    std::string url8;
    std::string name8;
    if (!toUtf8(url, &url8) || !toUtf8(name, &name8)) {
        return kErrBadArgument;
    }
    if (!m_executor) {
        return fail(kErrNotOpen);
    }
    auto* item = new (std::nothrow) CSmOtaBookmark();
    if (item) {
        item->SetUri(url8.c_str());
        item->SetDescription(name8.c_str());
        item->SetAsUTF8Content(true);
    }
    return sendItem(number, item);
}

int CSmAgent::SendWapPushDRMMessage(const CPhoneNumber& number, const char* rightsXml)
{
    if (!m_executor) {
        return fail(kErrNotOpen);
    }
    COtaXmlDoc rights;
    const int parsed = rights.DecodeXml(rightsXml ? rightsXml : "");
    if (parsed != kOk) {
        return fail(parsed);
    }
    rights.SetWbxmlVersion(3);
    CBuffer wbxml(0);
    // A trial run: the bytes are dropped, but a document that cannot be encoded is refused with
    // its own code before an item is made from it.
    const int encoded = rights.EncodeWbxml(&wbxml);
    if (encoded != kOk) {
        return fail(encoded);
    }
    return sendItem(number, new (std::nothrow) CSmOtaWapPushDRM(rights));
}

// Compares exact types, so a class derived from CWapSetting or CWapProvisioning is not taken for
// its base and ends in kErrNotSupported. The PIN matters only for provisioning documents.
int CSmAgent::SendWapOTASetting(const CPhoneNumber& number, const COtaXmlDoc& document, const char* pin)
{
    if (!m_executor) {
        return fail(kErrNotOpen);
    }
    if (typeid(document) == typeid(CWapSetting)) {
        // Encoded on a copy, because the caller's document is const. The result only shows whether
        // encoding works; the item is filled from the document itself.
        CWapSetting check(static_cast<const CWapSetting&>(document));
        CBuffer wbxml(0);
        const int encoded = check.EncodeWbxml(&wbxml);
        if (encoded != kOk) {
            return fail(encoded);
        }
        auto* item = new (std::nothrow) CSmOtaWapSetting();
        if (item) {
            *item = static_cast<const CWapSetting&>(document);
        }
        return sendItem(number, item);
    }
    if (typeid(document) == typeid(CWapProvisioning)) {
        CWapProvisioning copy(static_cast<const CWapProvisioning&>(document));
        CBuffer wbxml(0);
        const int encoded = copy.EncodeWbxml(&wbxml);
        if (encoded != kOk) {
            return fail(encoded);
        }
        return SendProvisioning(number, wbxml, pin);
    }
    return fail(kErrNotSupported);
}

int CSmAgent::SendSyncMLOTASetting(const CPhoneNumber& number, const CSyncMLSetting& setting)
{
    if (!m_executor) {
        return fail(kErrNotOpen);
    }
    auto* item = new (std::nothrow) CSmOtaSyncMLSetting();
    if (item) {
        *item = setting;
    }
    return sendItem(number, item);
}

int CSmAgent::LoadSyncMLOTASetting(const char* name, CSyncMLSetting*& setting)
{
    setting = nullptr;
    CBuffer xml(0);
    const int read = LoadSyncMLOTASetting(name, xml);
    if (read != kOk) {
        return read;
    }
    auto made = std::make_unique<CSyncMLSetting>();
    const int decoded = made->DecodeXml(static_cast<const char*>(xml));
    if (decoded != kOk) {
        return fail(decoded);
    }
    setting = made.release();
    return kOk;
}

// The document must be set before CalcDigest, which computes the MAC over it with the PIN. A null
// PIN is passed as an empty one.
int CSmAgent::SendProvisioning(const CPhoneNumber& number, const CBuffer& wbxml, const char* pin)
{
    if (!m_executor) {
        return fail(kErrNotOpen);
    }
    auto item = std::make_unique<CSmOmaWapProvisioning>();
    item->SetEncodedDocument(wbxml);
    // A push the phone could not check is not sent at all.
    if (!item->CalcDigest(pin ? pin : "", nullptr)) {
        return fail(kErrBadArgument);
    }
    return sendItem(number, item.release());
}

// Needs at least one recipient among to, cc and bcc; a null list counts as empty. Null subject or
// text reaches the client as an empty string.
int CSmAgent::SendMmsMessage(const CxStringList& to, const char* subject, const char* text, const CxStringList* cc,
    const CxStringList* bcc, bool flag)
{
    const bool noCc = !cc || cc->GetCount() == 0;
    const bool noBcc = !bcc || bcc->GetCount() == 0;
    if (to.GetCount() == 0 && noCc && noBcc) {
        return fail(kErrBadArgument);
    }
    return fail(m_mms->Send(to, subject ? subject : "", text ? text : "", cc, bcc, flag));
}

int CSmAgent::RetrieveMmsMessage(const char* uri, void* message)
{
    if (!uri || !*uri || !message) {
        return fail(kErrBadArgument);
    }
    return fail(m_mms->Retrieve(uri, message));
}

// Converts everything the decoder can give, including parts that earlier arrivals left in it. New
// messages are appended, and those already in the list stay.
int CSmAgent::ReadMessages(CxTypedPtrList<CSmMessage*>& messages)
{
    if (!m_executor) {
        return fail(kErrNotOpen);
    }
    CxTypedPtrList<CSmPDU*> pdus;
    m_executor->SmsReadAll(&pdus);
    for (POSITION pos = pdus.GetHeadPosition(); pos;) {
        m_decoder.AddSource(pdus.GetNext(pos));
    }
    while (m_decoder.IsConvertible()) {
        auto* message = new (std::nothrow) CSmMessage();
        if (!message) {
            return fail(kErrNoMemory);
        }
        const int result = m_decoder.Convert(message);
        // A message of missing parts still comes out, marked incomplete;
        // what did not decode at all is dropped.
        if (result == kOk || result == kErrIncomplete || result == kErrNotSupported) {
            messages.AddTail(message, 0, true);
        } else {
            delete message;
        }
    }
    return kOk;
}

// Storing is refused in either case; the code only tells whether an executor is attached.
int CSmAgent::SaveMessage(CSmMessage&)
{
    return fail(m_executor ? kErrNotSupported : kErrNotOpen);
}

int CSmAgent::DeleteMessage(unsigned long index)
{
    if (!m_executor) {
        return fail(kErrNotOpen);
    }
    return m_executor->SmsRemove(index);
}

int CSmAgent::EnableAutoReceive(bool enable, ERecdMode mode)
{
    if (!m_executor) {
        return fail(kErrNotOpen);
    }
    if (!enable) {
        return m_executor->SmsDisableAutoReceiving();
    }
    // Stored only when enabling; deliverWaiting reads it later to decide whether accepted messages
    // are deleted from the phone.
    m_mode = mode;
    // The agent deletes a message itself once its whole text was handed
    // over, so the executor never removes a part on its own.
    return m_executor->SmsEnableAutoReceiving(false, _RecvPostProc, this);
}

// Returns 0 to go on, also when no hook is set. Any other answer from the hook becomes
// kWarnCancelled.
int CSmAgent::_CallSendHooker(EEvent event, const CSmMessage& message, const CSmPDU& pdu)
{
    if (!m_hook) {
        return 0;
    }
    const int answer = m_hook->OnSend(event, message, pdu, GetError());
    if (answer != 0) {
        SetError(kWarnCancelled);
        return kWarnCancelled;
    }
    return 0;
}

// Routes a message to the hook method for its kind and returns 0 if it was accepted. The message
// goes by reference, so the hook can keep it by setting the pointer to null. Settings and MMS
// notifications pass only the item, which stays in the message and dies with it after the call.
int CSmAgent::_CallRecvHooker(EEvent event, CSmMessage*& message)
{
    if (!m_hook || !message) {
        return 0;
    }
    int answer = 0;
    if (!message->IsServiceMessage()) {
        answer = m_hook->OnReceive(event, message, GetError());
    } else {
        // The casts here and below rest on the type number, so a number must stay tied to its
        // class: 263 to CSmOmaWapProvisioning and 264 to CSmMmsNotify.
        auto* item = static_cast<CSmAppService*>(message->GetBody().GetItem(ObjAnyPort, 0));
        if (!item) {
            return 0;
        }
        if (item->GetType() == 263 || item->GetType() == 260) {
            // Settings reach the application marked: only a MAC checked with
            // the PIN counts as authenticated.
            item->MarkAuthenticated(false);
            if (item->GetType() == 263) {
                auto* provisioning = static_cast<CSmOmaWapProvisioning*>(item);
                // Without a PIN the check is not run at all, so the empty m_pin is never tried as
                // one. Type 260 skips this block and always arrives unauthenticated.
                provisioning->MarkAuthenticated(m_hasPin && provisioning->Authorize(m_pin));
            }
            answer = m_hook->OnReceiveWapOtaSetting(event, *item, GetError());
        } else if (item->GetType() == 264) {
            answer = m_hook->OnReceiveMmsNotification(event, *static_cast<CSmMmsNotify*>(item), GetError());
        } else {
            answer = m_hook->OnReceiveServiceMessage(event, message, GetError());
        }
    }
    if (answer != 0) {
        SetError(kWarnCancelled);
        return kWarnCancelled;
    }
    return 0;
}

// Hands each finished message to the hook and, in RecdRemove mode, deletes its parts from the
// phone once accepted. A long message has one handle for each stored part, and all of them are
// removed together.
void CSmAgent::deliverWaiting()
{
    while (m_decoder.IsConvertible()) {
        auto* message = new (std::nothrow) CSmMessage();
        if (!message) {
            return;
        }
        const int converted = m_decoder.Convert(message);
        // Copied before the hook is called, because the message may be gone afterwards.
        std::vector<unsigned long> handles;
        for (int i = 0; i < message->GetHandleCount(); ++i) {
            handles.push_back(message->GetHandle(i));
        }
        const bool usable = converted == kOk || converted == kErrIncomplete || converted == kErrNotSupported;
        // A message that did not decode never reaches the hook; the -1 counts as not accepted, so
        // its parts stay on the phone.
        const int answer = usable ? _CallRecvHooker(EventAfter, message) : -1;
        delete message; // null when the hook kept it
        // Only what the application accepted leaves the phone.
        if (answer == 0 && m_mode == RecdRemove && m_executor) {
            for (const unsigned long handle : handles) {
                m_executor->SmsRemove(handle);
            }
        }
    }
}

// Called by the executor for an arriving PDU, with the agent as context. Setting pdu to null tells
// the caller that it was consumed and deleted here; on the early returns it is left untouched and
// stays the caller's. A null pdu adds nothing but still delivers what waits.
void CSmAgent::_RecvPostProc(CSmExecutor&, void*& pdu, void* context)
{
    auto* agent = static_cast<CSmAgent*>(context);
    DebugTrace("_RecvPostProc() callback!\n");
    if (!agent) {
        return;
    }
    // Without a hook nobody would see a message: what arrives stays on the
    // phone, and what waits in the decoder stays there, for ReadMessages.
    if (!agent->m_hook) {
        return;
    }
    if (pdu && agent->m_decoder.AddSource(static_cast<CSmPDU*>(pdu)) != kOk) {
        return;
    }
    agent->deliverWaiting();
    if (pdu) {
        delete static_cast<CSmPDU*>(pdu);
        pdu = nullptr;
    }
}

} // namespace Briefpost
