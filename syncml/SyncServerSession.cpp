/*
 * Runs the server's side of a SyncML exchange through the host's send and receive callbacks. An
 * opening Alert starts it; RunPackage then receives a message, has it read, packs the reply and
 * sends it, until a reply carries Final. Statuses and commands wait as XML fragments in two
 * queues, filled while reading and emptied by Pack as far as the client's message size allows.
 * QueueServerSync turns the host's lists into such fragments, cutting long items into chunks. The
 * lists remain the host's, and their records carry the results back to it.
 */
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
    // Passes a C string, so the text ends at its first NUL.
    return escapeXml(static_cast<const char*>(text));
}

// The first CmdID element of a queued fragment, renumbered.
std::string renumbered(const std::string& element, int cmdId)
{
    // The element may carry attributes, so both openings are tried. The new one is written without
    // them, and a fragment with no complete CmdID comes back as it was.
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
    // The count is that of the whole package and is repeated in each Sync fragment, however the
    // changes are split over messages.
    std::string sync = "<Sync>\n<CmdID>3</CmdID>\n<NumberOfChanges>" + sessionNumber(changed)
        + "</NumberOfChanges>\n<Target>\n<LocURI>" + escaped(clientStore) + "</LocURI>\n</Target>\n<Source><LocURI>"
        + escaped(serverStore) + "</LocURI></Source>\n";
    sync.append(changes);
    sync += "</Sync>\n";
    return sync;
}

// For changes to items the client already has: the record's id is the client's, so it goes in
// Target. A Delete is built without data and gets an empty Data element.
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
    // The lists are only forgotten here. They and their records belong to the caller and must
    // outlive the exchange.
    m_pAdds = m_pReplaces = m_pDeletes = nullptr;
    m_bSyncQueued = false;
    m_strAlertLast.Empty();
    m_strAlertNext.Empty();
    m_pending.reset();
    m_bClientAuthenticated = false;
    m_bReceivedFinal = false;
    m_packedText.clear();
    m_packedBytes.clear();
}

std::string CSyncServerSession::BuildSyncHdr(int msgId) const
{
    std::string hdr = "<SyncHdr>\n<VerDTD>1.1</VerDTD>\n<VerProto>SyncML/1.1</VerProto>\n";
    hdr += "<SessionID>" + sessionNumber(m_nSessionID) + "</SessionID>\n<MsgID>" + sessionNumber(msgId) + "</MsgID>\n";
    // The server is the sender, so the client's URI is the Target and its own the Source.
    hdr += "<Target><LocURI>" + escaped(m_db.m_strClientURI) + "</LocURI></Target><Source><LocURI>"
        + escaped(m_db.m_strServerURI) + "</LocURI></Source>\n";
    // ReadMessage may have lowered this value, so a later header can announce less than the first.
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

// What it adds has a fixed length for a given header. Pack and QueueServerSync depend on this when
// they work out a message's length by adding up its parts.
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

// In SyncML a CmdRef of 0 stands for the header. The option bits decide whether the status repeats
// the Target and Source.
void CSyncServerSession::QueueSyncHdrStatus(std::string_view target, std::string_view source, int code)
{
    std::string status = "<Status> \n<CmdID>1</CmdID> \n<MsgRef>" + sessionNumber(m_nClientMsgID)
        + "</MsgRef> \n<CmdRef>0</CmdRef> \n<Cmd>SyncHdr</Cmd> \n";
    if (m_nAnchorOptions & kHdrTargetRef)
        status += "<TargetRef>" + escapeXml(target) + "</TargetRef>\n";
    if (m_nAnchorOptions & kHdrSourceRef)
        status += "<SourceRef>" + escapeXml(source) + "</SourceRef>\n";
    status += "<Data>" + sessionNumber(code) + "</Data>\n</Status>\n";
    // Goes to the front, ahead of statuses left over from earlier messages, so that it comes first
    // in the next reply.
    m_statuses.push_front(std::move(status));
}

void CSyncServerSession::QueueAlertStatus(int code, std::string_view target, std::string_view source, bool withAnchor,
    std::string_view last, std::string_view next)
{
    // The command counter numbers this status, while MsgRef and CmdRef name the client's message
    // and command it answers. Both must still be those of the Alert when this runs.
    std::string status = "<Status> \n<CmdID>" + sessionNumber(m_nCmdCounter++) + "</CmdID> \n<MsgRef>"
        + sessionNumber(m_nClientMsgID) + "</MsgRef><CmdRef>" + sessionNumber(m_nClientCmdID)
        + "</CmdRef><Cmd>Alert</Cmd><TargetRef>" + escapeXml(target) + "</TargetRef><SourceRef>" + escapeXml(source)
        + "</SourceRef><Data>" + sessionNumber(code) + "</Data><Item><Data>";
    if (withAnchor) {
        status += "<Anchor xmlns=\"syncml:metinf\">";
        // An anchor part is repeated only when its option bit is set and the client sent
        // something.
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
    // The references come from the command itself and are left out when it names no Target or
    // Source. A client's change that names its item by Source alone gets a SourceRef and no
    // TargetRef.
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

// Empty arguments leave out their elements, and the Anchor goes when both its parts are empty. The
// Alert waits in m_commands, which Pack empties after the statuses.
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
    // Asks for the client's device information. The answer arrives as Results, which ProcessBody
    // acknowledges and does not store.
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
    // With an object size of 4096 and messages of 10000 the chunk is min(3584, 5000) = 3584 bytes.
    // The lower bound of 1 matters: with a chunk of 0 the loop in QueueServerSync would not
    // advance.
    return std::max(1, std::min(byObject, m_nClientMaxMsgSize / 2));
}

// Marks a change the server gives up on as though the client had refused it: text, state 2 and a
// failure counted. Kind 0 is an add, 1 a replace, and another value a delete. A null record is
// ignored.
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

// Builds the changes in the order deletes, adds, replaces, then groups them into Sync fragments
// that should each fit one message. It runs after the client's changes are in the store and needs
// the client's message size from its header.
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
        // New items get provisional ids that count on from the store's size: with 7 items in store
        // "notes" they are notes/8, notes/9 and so on. The id replaces the one in the host's
        // record, and the client's Status and Map refer to it.
        int n = m_db.GetCount() + 1;
        const int chunk = ChunkSize();
        for (POSITION pos = m_pAdds->GetHeadPosition(); pos; ++changed) {
            auto* record = static_cast<CxSmlSD*>(m_pAdds->GetNext(pos));
            record->strID.Format("%s/%d", static_cast<const char*>(m_db.m_strServerStore), n++);
            // State 1 means waiting for the client's answer; a status moves it to 2 and a Map to
            // 3.
            record->nState = 1;
            // The store could not keep the item once the client had it, and
            // the host would take it for mapped: it is not sent.
            if (!CSyncDataBase::Fits(record->strID, record->strData)) {
                FailRecord(record, 0, 413);
                continue;
            }
            // Made with the stored length, so the sizes and chunk limits below count bytes of the
            // data before XML escaping.
            const std::string_view data(record->strData, static_cast<std::size_t>(record->strData.GetLength()));
            std::size_t at = 0;
            // The test comes last so that an item with no data still yields one Add.
            do {
                // With 9000 bytes and chunks of 4000 the pieces are 4000, 4000 and 1000. The first
                // announces the size of 9000, and the first two carry MoreData.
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
            // Applied on the client, it could not be kept in the store: the
            // store would go on holding the old data as the client's.
            if (!CSyncDataBase::Fits(record->strID, record->strData)) {
                FailRecord(record, 1, 413);
                continue;
            }
            m_pendingChanges.push_back({targetedChange("Replace", type, *record, true), record, 1});
        }

    const CxString& clientStore = m_db.m_strClientStore;
    const CxString& serverStore = m_db.m_strServerStore;
    // The fit is tried with a header like that of the coming reply. The real one may differ a
    // little in length and also brings statuses; the headroom is there for both.
    const std::string trialHdr = BuildSyncHdr(m_nMsgID + 1);
    // Builds a complete message around the first changes, because its encoded size can be learned
    // only from a whole document.
    const auto trial = [&](int taken) {
        std::string changes;
        for (int i = 0; i < taken; ++i)
            changes += m_pendingChanges[static_cast<std::size_t>(i)].text;
        return Envelope(trialHdr,
            "<SyncBody>\n" + syncFragment(changed, clientStore, serverStore, changes) + std::string(kSessionFinal)
                + "</SyncBody>\n");
    };
    const long long emptyLength = static_cast<long long>(trial(0).size());
    // The fitting tests for less than the limit, hence the 1: with messages of 10000 the limit is
    // 9489, and the largest message taken has 9488 bytes.
    const long long limit = static_cast<long long>(m_nClientMaxMsgSize) - kSyncHeadroom + 1;
    bool queued = false;
    while (!m_pendingChanges.empty()) {
        // The commands worth trying: up to the first chunk with more to come
        // (the next chunk of an item belongs in the next message), and no
        // further than their texts alone could fit.
        std::vector<long long> lengths{0};
        std::vector<long long> floors;
        long long floorSum = 0;
        for (const ChangeCommand& command : m_pendingChanges) {
            // A lower bound for what the command takes once encoded. When the sum of these reaches
            // the limit, further commands cannot fit, and looking at them would only cost time.
            const auto floor = static_cast<long long>(wbxmlTextFloor(command.text));
            lengths.push_back(lengths.back() + static_cast<long long>(command.text.size()));
            floors.push_back(floor);
            floorSum += floor;
            if (floorSum >= limit || command.text.find("</MoreData>") != std::string::npos)
                break;
        }
        FitCandidates candidates;
        candidates.count = static_cast<int>(floors.size());
        candidates.text = trial;
        // Exact without building the text: the empty message plus the running sum of the command
        // lengths.
        candidates.length = [&](int k) { return emptyLength + lengths[static_cast<std::size_t>(k)]; };
        candidates.floorOf = [&](int k) { return floors[static_cast<std::size_t>(k)]; };
        const int taken = LargestFitting(candidates, limit).count;
        if (taken == 0) {
            // Too big for any message even alone: the record is answered as
            // failed, and none of its commands is sent.
            const ChangeCommand refused = m_pendingChanges.front();
            FailRecord(refused.record, refused.kind, 413);
            // Matched by record and not by text, so the remaining chunks of a long item go
            // together with the one that did not fit. Otherwise the client would receive pieces of
            // an item already reported as failed.
            std::erase_if(m_pendingChanges, [&](const ChangeCommand& c) { return c.record == refused.record; });
            std::erase_if(m_sentChanges, [&](const ChangeCommand& c) { return c.record == refused.record; });
            continue;
        }
        std::string changes;
        for (int i = 0; i < taken; ++i) {
            // The text must be copied before the next line moves the command away.
            changes += m_pendingChanges.front().text;
            m_sentChanges.push_back(std::move(m_pendingChanges.front()));
            m_pendingChanges.pop_front();
        }
        m_commands.push_back(syncFragment(changed, clientStore, serverStore, changes));
        queued = true;
    }
    // A Sync without changes is still queued, so the client gets the server's Sync when there is
    // nothing to send or when everything was refused.
    if (!queued)
        m_commands.push_back(syncFragment(changed, clientStore, serverStore, {}));
}

// Falls back to the length of the XML when the message cannot be encoded. The result is capped at
// INT_MAX.
int CSyncServerSession::Measure(const std::string& message) const
{
    if (m_nCodec == SYNCML_CODEC_WBXML) {
        std::vector<std::uint8_t> bytes;
        if (xmlToWbxml(message, bytes))
            return static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    }
    return static_cast<int>(std::min<std::size_t>(message.size(), INT_MAX));
}

bool CSyncServerSession::MeasuresBelow(
    const std::string& message, long long limit, int* size, std::vector<std::uint8_t>* encoded) const
{
    // Emptied at once, so bytes left in it are those of this message. It stays empty when no
    // encoding was needed or possible, and Send then encodes for itself.
    if (encoded)
        encoded->clear();
    // WBXML never outgrows its text (tags become a byte or two, texts gain
    // two), so a text that fits needs no encoding to know it.
    if (m_nCodec == SYNCML_CODEC_WBXML && static_cast<long long>(message.size()) < limit) {
        // On this path the size is that of the text, an upper bound and not the encoded length.
        if (size)
            *size = static_cast<int>(message.size());
        return true;
    }
    int measured = static_cast<int>(std::min<std::size_t>(message.size(), INT_MAX));
    if (m_nCodec == SYNCML_CODEC_WBXML) {
        std::vector<std::uint8_t> bytes;
        if (xmlToWbxml(message, bytes)) {
            measured = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
            if (encoded)
                *encoded = std::move(bytes);
        }
    }
    if (size)
        *size = measured;
    return measured < limit;
}

// Finds how many leading elements make a message below the limit, with as few encodings as it can.
// The search needs sizes that grow with the count. The result holds the count, its size and, when
// the chosen message was encoded here, its bytes.
FitResult CSyncServerSession::LargestFitting(const FitCandidates& candidates, long long limit) const
{
    FitResult result;
    // Candidates up to lo fit, none from hi on.
    int lo = 0;
    // One past the end, which says that no count is yet known to fail. Each try moves lo or hi,
    // and the search is over when they are neighbours.
    int hi = candidates.count + 1;
    // A text that fits fits encoded too (MeasuresBelow).
    while (lo < candidates.count && candidates.length(lo + 1) < limit)
        ++lo;
    result.count = lo;
    // The length of the text, which may be more than the encoded message will take. It is replaced
    // below if a larger count fits.
    result.size = lo > 0 ? static_cast<int>(std::min<long long>(candidates.length(lo), INT_MAX)) : 0;
    // For plain XML the text length is the size itself, so the count is final. It is also final
    // when everything fitted.
    if (m_nCodec != SYNCML_CODEC_WBXML || lo == candidates.count)
        return result;

    // Encodings grow by about the same share of each element's text: the
    // guess from the last two measures is mostly right, and confirming it
    // takes two encodings at most. Bisection bounds the tries when it is not.
    long long lastText = -1;
    long long lastSize = 0;
    long long prevText = -1;
    long long prevSize = 0;
    bool loEncoded = false;
    long long loSize = 0;
    for (int tries = 0; hi - lo > 1; ++tries) {
        // The next element's own text may already be more than the room left.
        if (loEncoded && loSize + candidates.floorOf(lo) >= limit) {
            hi = lo + 1;
            break;
        }
        int guess = lo + 1;
        if (tries < 4) {
            // The first guess uses the ratio learned in an earlier call, as nothing of this
            // message has been measured yet.
            double ratio = m_wbxmlRatio;
            // With two measures the slope between them is used, which leaves out the fixed cost of
            // header and envelope. Texts of 10000 and 12000 that encoded to 4000 and 4600 give 600
            // / 2000 = 0.3, so under a limit of 5000 the guess goes up to a text of about 13333.
            if (prevText >= 0 && lastText != prevText)
                ratio = static_cast<double>(lastSize - prevSize) / static_cast<double>(lastText - prevText);
            else if (lastText > 0)
                ratio = static_cast<double>(lastSize) / static_cast<double>(lastText);
            // Keeps an odd pair of measures from giving a zero, negative or excessive slope.
            ratio = std::clamp(ratio, 0.05, 1.0);
            const auto predicted = [&](int k) {
                const auto text = static_cast<double>(candidates.length(k));
                return lastText >= 0 ? static_cast<double>(lastSize) + ratio * (text - static_cast<double>(lastText))
                                     : ratio * text;
            };
            // The guess stays between lo + 1 and hi - 1, so each try narrows the range and the
            // loop must end.
            while (guess + 1 < hi && predicted(guess + 1) < static_cast<double>(limit))
                ++guess;
        } else {
            // While nothing has failed the count roughly doubles: from 3 it goes to 7. Once a
            // failure is known the middle is taken: between 3 and 9 that is 6.
            guess = hi > candidates.count ? std::min(candidates.count, 2 * lo + 1) : lo + (hi - lo) / 2;
        }
        const std::string text = candidates.text(guess);
        std::vector<std::uint8_t> bytes;
        long long size = static_cast<long long>(text.size());
        // A text that cannot be encoded is judged by its XML length, as in Measure.
        const bool encoded = xmlToWbxml(text, bytes);
        if (encoded)
            size = static_cast<long long>(bytes.size());
        prevText = lastText;
        prevSize = lastSize;
        lastText = static_cast<long long>(text.size());
        lastSize = size;
        if (size < limit) {
            lo = guess;
            loEncoded = encoded;
            loSize = size;
            result.size = static_cast<int>(std::min<long long>(size, INT_MAX));
            // Keeps the bytes of the best fit so far, which lets Pack hand them to Send without
            // encoding again.
            result.bytes = encoded ? std::move(bytes) : std::vector<std::uint8_t>();
        } else {
            hi = guess;
        }
    }
    result.count = lo;
    // Remembered for the next call's first guess. It affects how many tries are needed, not which
    // count is found.
    if (lastText > 0)
        m_wbxmlRatio = std::clamp(static_cast<double>(lastSize) / static_cast<double>(lastText), 0.05, 1.0);
    return result;
}

// Builds the next message from the queues and removes what it took. Returns the size, or 0 when
// nothing was queued or nothing fitted, in which case the queues are untouched. final tells
// whether the message closes the package, which may differ from what was requested.
int CSyncServerSession::Pack(int msgId, bool finalRequested, std::string& message, bool& final)
{
    const std::string hdr = BuildSyncHdr(msgId);
    message.clear();
    final = false;
    m_packedText.clear();
    m_packedBytes.clear();
    const std::size_t queued = m_statuses.size() + m_commands.size();
    if (queued == 0)
        return 0;
    const long long limit = m_nClientMaxMsgSize;
    // Statuses first, renumbered in order; a chunk with more to come ends
    // the message, and elements whose texts alone cannot fit are not tried.
    std::vector<std::string> elements;
    std::vector<long long> lengths{0};
    std::vector<long long> floors;
    long long floorSum = 0;
    while (elements.size() < queued) {
        const std::size_t i = elements.size();
        // The two queues are read as one list, the statuses first; the removal at the end follows
        // the same order.
        const std::string& element = i < m_statuses.size() ? m_statuses[i] : m_commands[i - m_statuses.size()];
        // Numbers count from 1 in each message, since elements queued for one reply may travel in
        // a later one. This comes before measuring because a longer number lengthens the text.
        elements.push_back(renumbered(element, static_cast<int>(std::min<std::size_t>(i + 1, INT_MAX))));
        const auto floor = static_cast<long long>(wbxmlTextFloor(elements.back()));
        lengths.push_back(lengths.back() + static_cast<long long>(elements.back().size()));
        floors.push_back(floor);
        floorSum += floor;
        // The element that reaches the bound is still in the list, so the fitting below makes the
        // decision. A chunk with more to come must be the last element of its message.
        if (floorSum >= limit || elements.back().find("</MoreData>") != std::string::npos)
            break;
    }
    const auto packed = [&](int taken, bool withFinal) {
        std::string body = "<SyncBody>\n";
        for (int i = 0; i < taken; ++i)
            body += elements[static_cast<std::size_t>(i)];
        if (withFinal)
            body += kSessionFinal;
        body += "</SyncBody>\n";
        return Envelope(hdr, body);
    };
    const long long emptyLength = static_cast<long long>(packed(0, false).size());
    FitCandidates candidates;
    candidates.count = static_cast<int>(elements.size());
    candidates.text = [&](int k) { return packed(k, false); };
    candidates.length = [&](int k) { return emptyLength + lengths[static_cast<std::size_t>(k)]; };
    candidates.floorOf = [&](int k) { return floors[static_cast<std::size_t>(k)]; };
    FitResult fit = LargestFitting(candidates, limit);
    // Nothing fitted: an empty message would tell the client nothing.
    if (fit.count == 0)
        return 0;
    const auto taken = static_cast<std::size_t>(fit.count);
    message = packed(fit.count, false);
    m_packedBytes = std::move(fit.bytes);
    int size = fit.size;
    // Final may be set only when the queues are used up and no item is left half sent; otherwise
    // the client would take the package as complete.
    if (taken == queued && finalRequested && elements.back().find("</MoreData>") == std::string::npos) {
        std::string withFinal = packed(fit.count, true);
        std::vector<std::uint8_t> bytes;
        int finalSize = 0;
        // The closing element can push the message over the limit. The version without it is then
        // sent, and RunPackage asks for Final again in the next reply.
        if (MeasuresBelow(withFinal, limit, &finalSize, &bytes)) {
            message = std::move(withFinal);
            m_packedBytes = std::move(bytes);
            size = finalSize;
            final = true;
        }
    }
    // Done only after the message has been built, by number and in the order in which the elements
    // were gathered.
    for (std::size_t i = 0; i < taken; ++i) {
        if (!m_statuses.empty())
            m_statuses.pop_front();
        else
            m_commands.pop_front();
    }
    // The text is kept beside its bytes so that Send can tell whether they belong to the message
    // it is given.
    if (!m_packedBytes.empty())
        m_packedText = message;
    return size;
}

bool CSyncServerSession::Send(const std::string& message)
{
    if (!m_callbacks.pfnSend)
        return false;
    if (m_nCodec == SYNCML_CODEC_WBXML) {
        // Packing encoded this message already, most of the time.
        std::vector<std::uint8_t> bytes;
        // Compares the whole text, so bytes from an earlier packing are not sent for another
        // message.
        if (!m_packedBytes.empty() && message == m_packedText)
            bytes = m_packedBytes;
        else if (!xmlToWbxml(message, bytes))
            return false;
        // The callback takes an int length, so a larger message is refused and not cut off.
        if (bytes.empty() || bytes.size() > INT_MAX)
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
    // Goes in as the size of the buffer and comes back as the size of the message, which is why it
    // is checked again after the call.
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

// Sends the server's first message: an Alert with the kind of synchronisation and, if asked, a
// request for device information. It expects empty queues and the store texts already set. False
// when nothing could be packed or sent.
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

// Answers the client's messages of one package until a reply with Final has gone out, and then
// returns 1. A failed receive, read, pack or send gives a negative value. The next package must
// not be started after that.
int CSyncServerSession::RunPackage(int package)
{
    bool cutShort = false;
    for (;;) {
        // Message numbers run from 1 to 9999: 10000 becomes 0 here and then 1.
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
        // If the client's Final came while the server had more to send than one message holds, the
        // client's next messages may lack it. The flag remembers that it was seen, so each later
        // reply asks for Final until one can carry it.
        const bool finalRequested = m_bReceivedFinal || cutShort;
        std::string reply;
        bool final = false;
        // Nothing to answer ends the exchange, as there is no message to send.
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

// Fetches the client's whole store anew. The file is left alone until the end, so a failure in the
// opening or in package 1 keeps the old one.
int CSyncServerSession::Refresh(const CxString& store, const CxString& type)
{
    Reset();
    // Has to come before SetStoreTexts, because emptying the database clears its texts as well.
    m_db.Empty();
    SetStoreTexts(store, type);
    m_nMsgID = 1;
    ++m_nSessionID;
    // In SyncML 208 is a refresh from the client, started by the server. No target is given below,
    // since the client's store name was just emptied and is learned from its Alert.
    m_nSyncType = 208;
    if (!SendOpening(208, false, true))
        return 0;
    if (RunPackage(1) < 0)
        return 0;
    // Without the whole of package 3 the store may lack items the client
    // holds: no anchor, so that the next synchronisation is a slow one.
    if (RunPackage(3) >= 0)
        m_db.m_strClientAnchor = m_strClientNext;
    // A store that could not be kept is the host's to know of.
    return m_db.Save() ? 1 : 0;
}

// The common course of Sync and Update: opening, package 1 with the Alerts, package 3 with the
// client's changes and package 5 with its answers to the server's. LoadStore must have run before.
// Returns 1 only when all of this and the saving succeeded.
int CSyncServerSession::Exchange(int code, bool withTarget, bool withGet, bool threeArgs, bool emptyOnSlow,
    CxSmlSDList* adds, CxSmlSDList* replaces, CxSmlSDList* deletes)
{
    m_nMsgID = 1;
    ++m_nSessionID;
    m_nSyncType = code;
    // The flag is switched off below for the rest of this exchange and is restored on success and
    // on failure alike.
    const bool credWasOn = m_bCredOn;
    int result = 0;
    if (SendOpening(code, withTarget, withGet)) {
        // The opening has gone out by now, so the other URI and the missing credentials apply from
        // the second message on.
        if (threeArgs) {
            if (!m_strAltServerURI.IsEmpty())
                m_db.m_strServerURI = m_strAltServerURI;
            m_bCredOn = false;
        }
        if (RunPackage(1) >= 0) {
            // In a slow synchronisation or a refresh the client sends everything it has. Items
            // kept from before would include those it no longer holds.
            if (emptyOnSlow && (m_nSyncType == 201 || m_nSyncType == 208)) {
                m_db.RemoveAllItems();
                m_db.m_strClientAnchor.Empty();
            }
            // Set before package 3, when ReadMessage has the server's changes built from these
            // lists. They were null until now, so a status or Map that came earlier matches no
            // record.
            m_pAdds = adds;
            m_pReplaces = replaces;
            m_pDeletes = deletes;
            for (CxSmlSDList* list : {adds, replaces, deletes})
                if (list)
                    for (POSITION pos = list->GetHeadPosition(); pos;)
                        static_cast<CxSmlSD*>(list->GetNext(pos))->nState = 0;
            // Package 5 runs only after package 3 has succeeded, as the client then answers what
            // it was sent.
            result = RunPackage(3) >= 0 && RunPackage(5) >= 0 ? 1 : 0;
        }
    }
    m_bCredOn = credWasOn;
    // The anchors move and the file is written only after a complete exchange. After a failure the
    // file still holds the old anchor and items, so the next attempt starts from there.
    if (result) {
        m_db.m_strClientAnchor = m_strClientNext;
        m_db.m_strLastSync = m_strServerNext;
        if (!m_db.Save())
            result = 0;
    }
    // Also drops the pointers to the caller's lists, which may be gone once this returns.
    Reset();
    return result;
}

// Sets the names that FilePath uses when saving, so it must follow Load or Empty, both of which
// clear them. The values given here take the place of those read from the file.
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
    // A file damaged part way holds only some of the client's items; with
    // its anchor the client would send only its changes, and the items past
    // the damage would be gone from the store for good. Without the anchor
    // the client is asked for a slow synchronisation.
    if (m_db.Load(m_strClientURI, store) == DbxResult::Damaged)
        m_db.m_strClientAnchor.Empty();
    SetStoreTexts(store, type);
    // The two server anchors of this exchange: the present time as Next, and as Last the value
    // read from the file. Exchange stores Next as the new Last when it succeeds.
    m_strServerNext = localTimeAnchor().c_str();
    m_strServerLast = m_db.m_strLastSync;
}

int CSyncServerSession::Sync(const char* store, const char* clientStore, const char* type, bool threeArgs)
{
    LoadStore(store, type);
    // With the longer form the caller names the client's store, and the opening can address it.
    // Otherwise the name comes from the file or from the client's Alert, and device information is
    // requested.
    if (threeArgs)
        m_db.m_strClientStore = clientStore;
    if (threeArgs)
        m_nAnchorOptions = kAnchorAnswerClient | kAnchorEchoNext;
    // 206 is a two-way synchronisation started by the server. The host has no changes of its own
    // here, hence the null lists, and a slow one replaces the stored items.
    return Exchange(206, threeArgs, !threeArgs, threeArgs, true, nullptr, nullptr, nullptr);
}

int CSyncServerSession::Update(
    const char* store, const char* type, CxSmlSDList* adds, CxSmlSDList* replaces, CxSmlSDList* deletes)
{
    LoadStore(store, type);
    // The stored items are kept even when the synchronisation turns slow. The outcome for each
    // change is left in the host's records, as state, status text and, for a mapped add, the
    // client's id.
    return Exchange(206, true, false, true, false, adds, replaces, deletes);
}
