#include "syncml/SyncServerSession.h"

#include "compat/glyphcode/Base64.h"
#include "syncml/SyncTags.h"
#include "syncml/WbxmlCodec.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <vector>

using namespace syncml;

namespace {

constexpr std::string_view kSessionProlog = "<?xml version=\"1.0\"?>\n"
                                            "<!DOCTYPE SyncML PUBLIC \"-//SYNCML//DTD SyncML 1.1//EN\" "
                                            "\"http://www.syncml.org/docs/syncml_represent_v11_20020213.dtd\">\n"
                                            "<SyncML xmlns=\"syncml:SYNCML1.1\">\n";
constexpr std::string_view kSessionFinal = "<Final>\n</Final>\n";
// Room kept free in every message that carries the server's Sync.
constexpr int kSyncHeadroom = 512;

std::string sessionNumber(long long value)
{
    return std::to_string(value);
}

std::string escaped(const CxString& text)
{
    return escapeXml(static_cast<const char*>(text));
}

// The first CmdID element of a queued fragment, renumbered.
std::string renumbered(const std::string& element, int cmdId)
{
    std::size_t open = element.find("<CmdID>");
    if (open == std::string::npos)
        open = element.find("<CmdID ");
    if (open == std::string::npos)
        return element;
    const std::size_t close = element.find("</CmdID>", open);
    if (close == std::string::npos)
        return element;
    return element.substr(0, open) + "<CmdID>" + sessionNumber(cmdId) + "</CmdID>\n"
        + element.substr(close + std::string_view("</CmdID>").size());
}

// The count goes in SyncML 1.1's NumberOfChanges: an element the standard
// lacks cannot be tokenised in WBXML, and clients misread the message.
std::string syncFragment(
    int changed, const CxString& clientStore, const CxString& serverStore, std::string_view changes)
{
    std::string sync = "<Sync>\n<CmdID>3</CmdID>\n<NumberOfChanges>" + sessionNumber(changed)
        + "</NumberOfChanges>\n<Target>\n<LocURI>" + escaped(clientStore) + "</LocURI>\n</Target>\n<Source><LocURI>"
        + escaped(serverStore) + "</LocURI></Source>\n";
    sync.append(changes);
    sync += "</Sync>\n";
    return sync;
}

std::string targetedChange(std::string_view name, const CxString& type, const CxSmlSD& record, bool withData)
{
    return "<" + std::string(name) + ">\n<CmdID>\n4</CmdID>\n<Meta><Type xmlns=\"syncml:metinf\">" + escaped(type)
        + "</Type>\n</Meta>\n<Item>\n<Target>\n<LocURI>" + escaped(record.strID) + "</LocURI>\n</Target>\n<Data>"
        + (withData ? escaped(record.strData) : std::string()) + "</Data>\n</Item>\n</" + std::string(name) + ">\n";
}

std::string localTimeAnchor()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[80];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

} // namespace

CSyncServerSession::CSyncServerSession() = default;

CSyncServerSession::~CSyncServerSession() = default;

void CSyncServerSession::Reset()
{
    m_statuses.clear();
    m_commands.clear();
    m_pendingChanges.clear();
    m_sentChanges.clear();
    m_pAdds = m_pReplaces = m_pDeletes = nullptr;
    m_bSyncQueued = false;
    m_strAlertLast.Empty();
    m_strAlertNext.Empty();
    m_pending.reset();
    m_bClientAuthenticated = false;
    m_bReceivedFinal = false;
}

std::string CSyncServerSession::BuildSyncHdr(int msgId) const
{
    std::string hdr = "<SyncHdr>\n<VerDTD>1.1</VerDTD>\n<VerProto>SyncML/1.1</VerProto>\n";
    hdr += "<SessionID>" + sessionNumber(m_nSessionID) + "</SessionID>\n<MsgID>" + sessionNumber(msgId) + "</MsgID>\n";
    hdr += "<Target><LocURI>" + escaped(m_db.m_strClientURI) + "</LocURI></Target><Source><LocURI>"
        + escaped(m_db.m_strServerURI) + "</LocURI></Source>\n";
    if (m_bSendMaxMsgSize)
        hdr += "<Meta>\n<MaxMsgSize xmlns=\"syncml:metinf\">" + sessionNumber(m_nMaxMsgSize) + "</MaxMsgSize></Meta>\n";
    if (m_bCredOn) {
        hdr += "<Cred>\n<Meta>\n<Format xmlns=\"syncml:metinf\">\n";
        if (m_nCredFormat == 1)
            hdr += "b64";
        hdr += "</Format>\n<Type xmlns=\"syncml:metinf\">\n";
        if (m_nCredType == 1)
            hdr += "syncml:auth-basic";
        hdr += "</Type>\n</Meta>\n<Data>\n";
        if (m_nCredFormat == 1)
            hdr += CBase64::Encode(reinterpret_cast<const unsigned char*>(static_cast<const char*>(m_strCredential)),
                m_strCredential.GetLength());
        hdr += "</Data>\n</Cred>\n";
    }
    hdr += "</SyncHdr>\n";
    return hdr;
}

std::string CSyncServerSession::Envelope(const std::string& syncHdr, std::string_view body) const
{
    std::string message;
    message.reserve(kSessionProlog.size() + syncHdr.size() + body.size() + 12);
    message.append(kSessionProlog);
    message += syncHdr;
    message.append(body);
    message += "</SyncML>\n";
    return message;
}

void CSyncServerSession::QueueSyncHdrStatus(std::string_view target, std::string_view source, int code)
{
    std::string status = "<Status> \n<CmdID>1</CmdID> \n<MsgRef>" + sessionNumber(m_nClientMsgID)
        + "</MsgRef> \n<CmdRef>0</CmdRef> \n<Cmd>SyncHdr</Cmd> \n";
    if (m_nAnchorOptions & kHdrTargetRef)
        status += "<TargetRef>" + escapeXml(target) + "</TargetRef>\n";
    if (m_nAnchorOptions & kHdrSourceRef)
        status += "<SourceRef>" + escapeXml(source) + "</SourceRef>\n";
    status += "<Data>" + sessionNumber(code) + "</Data>\n</Status>\n";
    m_statuses.push_front(std::move(status));
}

void CSyncServerSession::QueueAlertStatus(int code, std::string_view target, std::string_view source, bool withAnchor,
    std::string_view last, std::string_view next)
{
    std::string status = "<Status> \n<CmdID>" + sessionNumber(m_nCmdCounter++) + "</CmdID> \n<MsgRef>"
        + sessionNumber(m_nClientMsgID) + "</MsgRef><CmdRef>" + sessionNumber(m_nClientCmdID)
        + "</CmdRef><Cmd>Alert</Cmd><TargetRef>" + escapeXml(target) + "</TargetRef><SourceRef>" + escapeXml(source)
        + "</SourceRef><Data>" + sessionNumber(code) + "</Data><Item><Data>";
    if (withAnchor) {
        status += "<Anchor xmlns=\"syncml:metinf\">";
        if ((m_nAnchorOptions & kAnchorEchoLast) && !last.empty())
            status += "<Last>" + escapeXml(last) + "</Last>";
        if ((m_nAnchorOptions & kAnchorEchoNext) && !next.empty())
            status += "<Next>" + escapeXml(next) + "</Next>";
        status += "</Anchor>";
    }
    status += "</Data></Item></Status>";
    m_statuses.push_back(std::move(status));
}

void CSyncServerSession::QueueStatus(std::string_view name, int code, std::string_view command)
{
    std::string status = "<Status>\n<CmdID>\n" + sessionNumber(m_nCmdCounter++) + "</CmdID>\n<MsgRef>\n"
        + sessionNumber(m_nClientMsgID) + "</MsgRef>\n<CmdRef>\n" + sessionNumber(m_nClientCmdID) + "</CmdRef>\n<Cmd>\n"
        + escapeXml(name) + "</Cmd>\n";
    bool found = false;
    const std::string_view target = contentOf(contentOf(command, "Target"), "LocURI", &found);
    if (found)
        status += "<TargetRef>\n" + escapeXml(readId(target)) + "</TargetRef>\n";
    const std::string_view source = contentOf(contentOf(command, "Source"), "LocURI", &found);
    if (found)
        status += "<SourceRef>\n" + escapeXml(readId(source)) + "</SourceRef>\n";
    status += "<Data>\n" + sessionNumber(code) + "</Data>\n</Status>\n";
    m_statuses.push_back(std::move(status));
}

void CSyncServerSession::QueueServerAlert(int code, std::string_view target, std::string_view source,
    std::string_view type, std::string_view last, std::string_view next)
{
    std::string alert = "<Alert><CmdID>2</CmdID><Data>" + sessionNumber(code) + "</Data><Item>";
    if (!target.empty())
        alert += "<Target><LocURI>" + escapeXml(target) + "</LocURI></Target>";
    if (!source.empty())
        alert += "<Source><LocURI>" + escapeXml(source) + "</LocURI></Source>";
    alert += "<Meta>";
    if (!type.empty())
        alert += "<Type xmlns=\"syncml:metinf\">\n" + escapeXml(type) + "</Type>\n";
    if (!last.empty() || !next.empty()) {
        alert += "<Anchor xmlns=\"syncml:metinf\">";
        if (!last.empty())
            alert += "<Last>" + escapeXml(last) + "</Last>";
        if (!next.empty())
            alert += "<Next>" + escapeXml(next) + "</Next>";
        alert += "</Anchor>";
    }
    alert += "</Meta></Item></Alert>";
    m_commands.push_back(std::move(alert));
}

void CSyncServerSession::QueueDevInfGet()
{
    m_commands.emplace_back("<Get><CmdID>2</CmdID><Meta><Type xmlns=\"syncml:metinf\">"
                            "application/vnd.syncml-devinf+xml</Type></Meta><Item><Target><LocURI>./devinf11"
                            "</LocURI></Target></Item></Get>");
}

int CSyncServerSession::ChunkSize() const
{
    // The client's object size less room for the command, and never more
    // than half its message, so that every chunk can travel.
    const int byObject
        = m_bClientMaxObjKnown && m_nClientMaxObjSize > kSyncHeadroom ? m_nClientMaxObjSize - kSyncHeadroom : INT_MAX;
    return std::max(1, std::min(byObject, m_nClientMaxMsgSize / 2));
}

void CSyncServerSession::FailRecord(CxSmlSD* record, int kind, int code)
{
    if (!record)
        return;
    record->strStatus += "<VXStatus>FAIL</VXStatus><VXErrorCode>";
    record->strStatus += sessionNumber(code).c_str();
    record->strStatus += "</VXErrorCode>";
    record->nState = 2;
    int& counter = kind == 0 ? m_counters.nAddFail : kind == 1 ? m_counters.nReplaceFail : m_counters.nDeleteFail;
    ++counter;
}

void CSyncServerSession::QueueServerSync()
{
    int changed = 0;
    const CxString& type = m_db.m_strContentType;
    if (m_pDeletes)
        for (POSITION pos = m_pDeletes->GetHeadPosition(); pos; ++changed) {
            auto* record = static_cast<CxSmlSD*>(m_pDeletes->GetNext(pos));
            m_pendingChanges.push_back({targetedChange("Delete", type, *record, false), record, 2});
        }
    if (m_pAdds) {
        int n = m_db.GetCount() + 1;
        const int chunk = ChunkSize();
        for (POSITION pos = m_pAdds->GetHeadPosition(); pos; ++changed) {
            auto* record = static_cast<CxSmlSD*>(m_pAdds->GetNext(pos));
            record->strID.Format("%s/%d", static_cast<const char*>(m_db.m_strServerStore), n++);
            record->nState = 1;
            const std::string_view data(record->strData, static_cast<std::size_t>(record->strData.GetLength()));
            std::size_t at = 0;
            do {
                const std::size_t length = std::min<std::size_t>(chunk, data.size() - at);
                const bool more = at + length < data.size();
                std::string add
                    = "<Add>\n<CmdID>4</CmdID>\n<Meta>\n<Type xmlns=\"syncml:metinf\">" + escaped(type) + "</Type>\n";
                if (at == 0)
                    add += "<Size xmlns=\"syncml:metinf\">" + sessionNumber(static_cast<long long>(data.size()))
                        + "</Size>\n";
                add += "</Meta>\n<Item>\n<Source>\n<LocURI>" + escaped(record->strID) + "</LocURI>\n</Source>\n<Data>"
                    + escapeXml(data.substr(at, length)) + "</Data>\n";
                if (more)
                    add += "<MoreData></MoreData>\n";
                add += "</Item>\n</Add>\n";
                m_pendingChanges.push_back({std::move(add), record, 0});
                at += length;
            } while (at < data.size());
        }
    }
    if (m_pReplaces)
        for (POSITION pos = m_pReplaces->GetHeadPosition(); pos; ++changed) {
            auto* record = static_cast<CxSmlSD*>(m_pReplaces->GetNext(pos));
            m_pendingChanges.push_back({targetedChange("Replace", type, *record, true), record, 1});
        }

    const CxString& clientStore = m_db.m_strClientStore;
    const CxString& serverStore = m_db.m_strServerStore;
    const std::string trialHdr = BuildSyncHdr(m_nMsgID + 1);
    bool queued = false;
    while (!m_pendingChanges.empty()) {
        std::string changes;
        int taken = 0;
        while (!m_pendingChanges.empty()) {
            std::string trial = changes + m_pendingChanges.front().text;
            const std::string message = Envelope(trialHdr,
                "<SyncBody>\n" + syncFragment(changed, clientStore, serverStore, trial) + std::string(kSessionFinal)
                    + "</SyncBody>\n");
            if (!MeasuresBelow(message, static_cast<long long>(m_nClientMaxMsgSize) - kSyncHeadroom + 1))
                break;
            changes = std::move(trial);
            const bool more = m_pendingChanges.front().text.find("</MoreData>") != std::string::npos;
            m_sentChanges.push_back(std::move(m_pendingChanges.front()));
            m_pendingChanges.pop_front();
            ++taken;
            // The next chunk of an item belongs in the next message: the Sync ends here.
            if (more)
                break;
        }
        if (taken == 0) {
            // Too big for any message even alone: the record is answered as
            // failed, and none of its commands is sent.
            const ChangeCommand refused = m_pendingChanges.front();
            FailRecord(refused.record, refused.kind, 413);
            std::erase_if(m_pendingChanges, [&](const ChangeCommand& c) { return c.record == refused.record; });
            std::erase_if(m_sentChanges, [&](const ChangeCommand& c) { return c.record == refused.record; });
            continue;
        }
        m_commands.push_back(syncFragment(changed, clientStore, serverStore, changes));
        queued = true;
    }
    if (!queued)
        m_commands.push_back(syncFragment(changed, clientStore, serverStore, {}));
}

int CSyncServerSession::Measure(const std::string& message) const
{
    if (m_nCodec == SYNCML_CODEC_WBXML) {
        std::vector<std::uint8_t> bytes;
        if (xmlToWbxml(message, bytes))
            return static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    }
    return static_cast<int>(std::min<std::size_t>(message.size(), INT_MAX));
}

bool CSyncServerSession::MeasuresBelow(const std::string& message, long long limit, int* size) const
{
    // WBXML never outgrows its text (tags become a byte or two, texts gain
    // two), so a text that fits needs no encoding to know it.
    if (m_nCodec == SYNCML_CODEC_WBXML && static_cast<long long>(message.size()) < limit) {
        if (size)
            *size = static_cast<int>(message.size());
        return true;
    }
    const int measured = Measure(message);
    if (size)
        *size = measured;
    return measured < limit;
}

int CSyncServerSession::Pack(int msgId, bool finalRequested, std::string& message, bool& final)
{
    const std::string hdr = BuildSyncHdr(msgId);
    std::string body;
    int cmdId = 1;
    int size = 0;
    message.clear();
    final = false;
    for (;;) {
        const std::size_t queued = m_statuses.size() + m_commands.size();
        if (queued == 0)
            break;
        const bool fromStatuses = !m_statuses.empty();
        const std::string element = renumbered(fromStatuses ? m_statuses.front() : m_commands.front(), cmdId);
        const bool more = element.find("</MoreData>") != std::string::npos;
        std::string candidate = body + element;
        bool isFinal = false;
        if (!more && queued == 1 && finalRequested) {
            const std::string withFinal
                = Envelope(hdr, "<SyncBody>\n" + candidate + std::string(kSessionFinal) + "</SyncBody>\n");
            if (MeasuresBelow(withFinal, m_nClientMaxMsgSize)) {
                isFinal = true;
                candidate += kSessionFinal;
            }
        }
        std::string packed = Envelope(hdr, "<SyncBody>\n" + candidate + "</SyncBody>\n");
        if (!MeasuresBelow(packed, m_nClientMaxMsgSize, &size))
            break;
        message = std::move(packed);
        body = std::move(candidate);
        final = isFinal;
        ++cmdId;
        if (fromStatuses)
            m_statuses.pop_front();
        else
            m_commands.pop_front();
        if (more)
            break;
    }
    // Nothing fitted: an empty message would tell the client nothing.
    return message.empty() ? 0 : size;
}

bool CSyncServerSession::Send(const std::string& message)
{
    if (!m_callbacks.pfnSend)
        return false;
    if (m_nCodec == SYNCML_CODEC_WBXML) {
        std::vector<std::uint8_t> bytes;
        if (!xmlToWbxml(message, bytes) || bytes.empty() || bytes.size() > INT_MAX)
            return false;
        return m_callbacks.pfnSend(m_callbacks.pUserData, bytes.data(), static_cast<int>(bytes.size())) != 0;
    }
    if (message.size() > INT_MAX)
        return false;
    return m_callbacks.pfnSend(m_callbacks.pUserData, reinterpret_cast<const unsigned char*>(message.data()),
               static_cast<int>(message.size()))
        != 0;
}

bool CSyncServerSession::Receive(std::string& message)
{
    message.clear();
    if (!m_callbacks.pfnReceive || m_nMaxMsgSize <= 0)
        return false;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(m_nMaxMsgSize));
    int length = m_nMaxMsgSize;
    if (!m_callbacks.pfnReceive(m_callbacks.pUserData, buffer.data(), &length))
        return false;
    // An empty message, or a length the buffer cannot hold, ends the exchange.
    if (length <= 0 || length > m_nMaxMsgSize)
        return false;
    if (m_nCodec == SYNCML_CODEC_WBXML)
        return wbxmlToXml(buffer.data(), static_cast<std::size_t>(length), message);
    message.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length));
    return true;
}

bool CSyncServerSession::SendOpening(int code, bool withTarget, bool withGet)
{
    QueueServerAlert(code, withTarget ? std::string_view(m_db.m_strClientStore) : std::string_view(),
        static_cast<const char*>(m_db.m_strServerStore), static_cast<const char*>(m_db.m_strContentType), {}, {});
    if (withGet)
        QueueDevInfGet();
    std::string message;
    bool final = false;
    if (Pack(m_nMsgID++, true, message, final) == 0)
        return false;
    return Send(message);
}

int CSyncServerSession::RunPackage(int package)
{
    bool cutShort = false;
    for (;;) {
        m_nMsgID %= 10000;
        if (m_nMsgID == 0)
            m_nMsgID = 1;
        std::string received;
        if (!Receive(received))
            return -1;
        const int read = ReadMessage(received, package);
        if (read == kReadUnauthorized) {
            // The client learns why, and the exchange ends with nothing changed.
            std::string reply;
            bool final = false;
            if (Pack(m_nMsgID++, true, reply, final) != 0)
                Send(reply);
            return -1;
        }
        if (read < 0)
            return read;
        const bool finalRequested = m_bReceivedFinal || cutShort;
        std::string reply;
        bool final = false;
        if (Pack(m_nMsgID++, finalRequested, reply, final) == 0)
            return -1;
        if (finalRequested && !final)
            cutShort = true;
        if (!Send(reply))
            return -1;
        if (final)
            return 1;
    }
}

int CSyncServerSession::Refresh(const CxString& store, const CxString& type)
{
    Reset();
    m_db.Empty();
    SetStoreTexts(store, type);
    m_nMsgID = 1;
    ++m_nSessionID;
    m_nSyncType = 208;
    if (!SendOpening(208, false, true))
        return 0;
    if (RunPackage(1) < 0)
        return 0;
    RunPackage(3);
    m_db.m_strClientAnchor = m_strClientNext;
    // A store that could not be kept is the host's to know of.
    return m_db.Save() ? 1 : 0;
}

int CSyncServerSession::Exchange(int code, bool withTarget, bool withGet, bool threeArgs, bool emptyOnSlow,
    CxSmlSDList* adds, CxSmlSDList* replaces, CxSmlSDList* deletes)
{
    m_nMsgID = 1;
    ++m_nSessionID;
    m_nSyncType = code;
    const bool credWasOn = m_bCredOn;
    int result = 0;
    if (SendOpening(code, withTarget, withGet)) {
        if (threeArgs) {
            if (!m_strAltServerURI.IsEmpty())
                m_db.m_strServerURI = m_strAltServerURI;
            m_bCredOn = false;
        }
        if (RunPackage(1) >= 0) {
            if (emptyOnSlow && (m_nSyncType == 201 || m_nSyncType == 208)) {
                m_db.RemoveAllItems();
                m_db.m_strClientAnchor.Empty();
            }
            m_pAdds = adds;
            m_pReplaces = replaces;
            m_pDeletes = deletes;
            for (CxSmlSDList* list : {adds, replaces, deletes})
                if (list)
                    for (POSITION pos = list->GetHeadPosition(); pos;)
                        static_cast<CxSmlSD*>(list->GetNext(pos))->nState = 0;
            result = RunPackage(3) >= 0 && RunPackage(5) >= 0 ? 1 : 0;
        }
    }
    m_bCredOn = credWasOn;
    if (result) {
        m_db.m_strClientAnchor = m_strClientNext;
        m_db.m_strLastSync = m_strServerNext;
        if (!m_db.Save())
            result = 0;
    }
    Reset();
    return result;
}

void CSyncServerSession::SetStoreTexts(const char* store, const char* type)
{
    m_db.m_strServerURI = m_strServerURI;
    m_db.m_strServerStore = store;
    m_db.m_strContentType = type;
    m_db.m_strClientType = type;
    m_db.m_strClientURI = m_strClientURI;
}

void CSyncServerSession::LoadStore(const char* store, const char* type)
{
    Reset();
    m_db.Load(m_strClientURI, store);
    SetStoreTexts(store, type);
    m_strServerNext = localTimeAnchor().c_str();
    m_strServerLast = m_db.m_strLastSync;
}

int CSyncServerSession::Sync(const char* store, const char* clientStore, const char* type, bool threeArgs)
{
    LoadStore(store, type);
    if (threeArgs)
        m_db.m_strClientStore = clientStore;
    if (threeArgs)
        m_nAnchorOptions = kAnchorAnswerClient | kAnchorEchoNext;
    return Exchange(206, threeArgs, !threeArgs, threeArgs, true, nullptr, nullptr, nullptr);
}

int CSyncServerSession::Update(
    const char* store, const char* type, CxSmlSDList* adds, CxSmlSDList* replaces, CxSmlSDList* deletes)
{
    LoadStore(store, type);
    return Exchange(206, true, false, true, false, adds, replaces, deletes);
}
