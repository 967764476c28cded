// Reading one received message for a client package: the header checked, the
// statuses the server owes queued, the client's changes applied to the
// database, its answers to the host's changes recorded. No parser: elements
// are found by their tags (SyncTags.h).
#include "compat/glyphcode/Base64.h"
#include "syncml/SyncServerSession.h"
#include "syncml/SyncTags.h"

#include <vector>

using namespace syncml;

namespace {

// A chunked item may not grow past this, whatever its chunks announce.
constexpr std::size_t kReaderMaxPending = 16u << 20;

// The same form as the text FailRecord adds, so the host reads one format whether the client or
// the server refused a change.
std::string readerStatusText(bool ok, int code)
{
    return std::string("<VXStatus>") + (ok ? "OK" : "FAIL") + "</VXStatus><VXErrorCode>" + std::to_string(code)
        + "</VXErrorCode>";
}

// The first record of list whose strID equals id.
CxSmlSD* readerFindRecord(CxSmlSDList* list, const std::string& id)
{
    // A null list means the host gave no changes of that kind, and is simply a miss.
    if (!list)
        return nullptr;
    for (POSITION pos = list->GetHeadPosition(); pos;) {
        auto* record = static_cast<CxSmlSD*>(list->GetNext(pos));
        // The comparison uses the C string, so an id counts up to its first NUL. With duplicates
        // the first record wins.
        if (record && record->strID == id.c_str())
            return record;
    }
    return nullptr;
}

std::string_view readerLocURI(std::string_view text, std::string_view holder, bool* found)
{
    bool hasHolder = false;
    const std::string_view inner = contentOf(text, holder, &hasHolder);
    // Without the holder an empty view is searched, so that a LocURI elsewhere in the text is not
    // taken for this one.
    return contentOf(hasHolder ? inner : std::string_view(), "LocURI", found);
}

// Runs through the whole of a and gathers the differences, so the time does not tell where the
// first mismatch is. For "abc" and "abd" the last bytes differ and leave a nonzero value; unequal
// lengths set a bit from the start, and a shorter b counts as zeros past its end.
bool readerSameSecret(std::string_view a, std::string_view b)
{
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    return difference == 0;
}

} // namespace

bool CSyncServerSession::CheckCredential(std::string_view syncHdr)
{
    bool found = false;
    const std::string_view cred = contentOf(syncHdr, "Cred", &found);
    // A header without credentials keeps the result of an earlier message, so a client need not
    // repeat them within an exchange. Reset clears that result.
    if (!found)
        return m_bClientAuthenticated;
    const std::string_view format = trimId(contentOf(contentOf(cred, "Meta"), "Format"));
    const std::string_view data = trimId(contentOf(cred, "Data"));
    std::string given;
    // The comparison is made on plain bytes, so base64 data is decoded first. Data that does not
    // decode is a refusal.
    if (format == "b64") {
        std::vector<unsigned char> bytes;
        if (!CBase64::Decode(data, bytes))
            return false;
        given.assign(bytes.begin(), bytes.end());
    } else {
        given = decodeEntities(data);
    }
    const std::string_view expected(m_strCredential, static_cast<std::size_t>(m_strCredential.GetLength()));
    // Overwrites the earlier result: wrong credentials undo an accepted login.
    m_bClientAuthenticated = readerSameSecret(given, expected);
    return m_bClientAuthenticated;
}

// Returns 1 when the body was read, 0 when there is none, and a negative value for a bad header,
// refused credentials or a failure in ProcessBody. RunPackage goes on with anything not negative,
// so a body that ended in an unfinished chunk also returns 1.
int CSyncServerSession::ReadMessage(std::string_view message, int package)
{
    // Cleared first, so that a message without a body does not inherit the Final of the one
    // before.
    m_bReceivedFinal = false;
    TagElement hdr;
    if (!findElement(message, "SyncHdr", hdr))
        return -1;
    bool found = false;
    int number = 0;
    std::string_view field = contentOf(hdr.content, "SessionID", &found);
    if (!found || !readNumber(field, number) || number <= 0)
        return -1;
    field = contentOf(hdr.content, "MsgID", &found);
    if (!found || !readNumber(field, number) || number <= 0)
        return -1;
    // Used as the MsgRef of the statuses queued from here on, so it must be set before any of
    // them.
    m_nClientMsgID = number;
    field = contentOf(hdr.content, "MaxMsgSize", &found);
    if (found) {
        if (!readNumber(field, number) || number <= 0)
            return -1;
        // The client's limit bounds what Pack sends. The server's own limit can only shrink: with
        // 65536 here and 10000 from the client it drops to 10000, and a later 20000 raises the
        // client's limit alone. Receive sizes its buffer by the server's limit.
        m_nClientMaxMsgSize = number;
        if (number < m_nMaxMsgSize)
            m_nMaxMsgSize = number;
    }

    // The header status takes number 1, so the others count from 2. Pack numbers them again when
    // it builds the message.
    m_nCmdCounter = 2;
    bool hasTarget = false;
    bool hasSource = false;
    const std::string target = readId(readerLocURI(hdr.content, "Target", &hasTarget));
    const std::string source = readId(readerLocURI(hdr.content, "Source", &hasSource));
    // Comes before the body is looked at, so a refused client has changed nothing in the store.
    // The 401 is queued for RunPackage to send.
    if (m_bCredRequired && !CheckCredential(hdr.content)) {
        QueueSyncHdrStatus(target, source, 401);
        return kReadUnauthorized;
    }
    if (hasTarget && hasSource)
        QueueSyncHdrStatus(target, source, 200);

    TagElement body;
    if (!findElement(message, "SyncBody", body))
        return 0;
    TagElement finalElement;
    m_bReceivedFinal = findElement(body.content, "Final", finalElement);

    const int processed = ProcessBody(body.content, package);
    if (processed < 0)
        return processed;

    // Waits for the client's Final, so the client's changes are in the store before the server's
    // are built on it. The flag keeps a package spread over several messages from queuing the
    // changes twice.
    if (package == 3 && m_bReceivedFinal && !m_bSyncQueued) {
        QueueServerSync();
        m_bSyncQueued = true;
    }
    // Queued after ProcessBody, which may have turned the synchronisation into a slow one and has
    // taken the client's store name from its Alert.
    if (package == 1) {
        const bool answerClient = (m_nAnchorOptions & kAnchorAnswerClient) != 0;
        QueueServerAlert(m_nSyncType, static_cast<const char*>(m_db.m_strClientStore),
            static_cast<const char*>(m_db.m_strServerStore), {},
            static_cast<const char*>(answerClient ? m_strAlertLast : m_strServerLast),
            static_cast<const char*>(answerClient ? m_strAlertNext : m_strServerNext));
    }
    return 1;
}

// Handles the commands of a body, and calls itself for those inside a Sync. Returns 1 at the end,
// 2 when a chunk with more to come stopped the reading, or a negative value on failure.
int CSyncServerSession::ProcessBody(std::string_view body, int package)
{
    std::string name;
    TagElement element;
    while (nextElement(body, name, element)) {
        bool found = false;
        const std::string_view cmdId = contentOf(element.content, "CmdID", &found);
        // An element without a CmdID cannot be referred to by a status, so it is passed over;
        // Final is one of these.
        if (!found)
            continue;
        int id = 0;
        // An unreadable or non-positive number does not stop the command: it is answered as number
        // 2.
        if (!readNumber(cmdId, id) || id < 1)
            id = 2;
        m_nClientCmdID = id;

        if (name == "Status") {
            ApplyStatus(element.content);
        } else if (name == "Alert") {
            if (package == 1) {
                bool hasSource = false;
                m_db.m_strClientStore = readId(readerLocURI(element.content, "Source", &hasSource)).c_str();
            }
            QueueClientStatus(element.content, package);
        } else if (name == "Put" || name == "Get" || name == "Results") {
            QueueStatus(name, 200, element.whole);
        } else if (name == "Sync") {
            // Queued before the nested commands are read, because each of them puts its own number
            // in m_nClientCmdID, which the status refers to.
            QueueStatus(name, 200, element.whole);
            const int nested = ProcessBody(element.content, package);
            if (nested < 0 || nested == 2)
                return nested;
        } else if (name == "Add" || name == "Replace" || name == "Delete") {
            // CheckChunk also adds this command's data to a pending item, so it must run once for
            // each command and before m_pending is taken.
            const int chunk = CheckChunk(element.content);
            if (chunk < 0)
                return chunk;
            if (chunk == 2) {
                QueueStatus(name, 213, element.whole);
                return 2;
            }
            // A chunked item ends with this command whatever it is: left
            // pending, its chunks would end up in the next item's data.
            const std::unique_ptr<PendingChunk> chunked = std::move(m_pending);
            TagElement item;
            findElement(element.content, "Item", item);
            bool hasKey = false;
            const std::string key = readId(readerLocURI(item.content, "Source", &hasKey));
            // 201 says that an item was added, 200 that the command was done. A command that names
            // no Source changes nothing and is still answered with this code.
            int code = name == "Add" ? 201 : 200;
            if (hasKey && name == "Delete") {
                m_db.RemoveKey(key.c_str());
            } else if (hasKey) {
                // Chunked data is complete here: CheckChunk has already appended the last piece,
                // so the Data element must not be read again.
                bool hasData = chunked != nullptr;
                std::string data;
                if (chunked) {
                    data = std::move(chunked->strData);
                } else {
                    data = itemData(contentOf(item.content, "Data", &hasData));
                }
                const CxString keyText(key.data(), static_cast<int>(key.size()));
                const CxString dataText(data.data(), static_cast<int>(data.size()));
                // An item the file cannot hold in one record is refused whole.
                if (hasData && !CSyncDataBase::Fits(keyText, dataText))
                    code = 413;
                else if (hasData)
                    m_db.ReplaceItem(keyText, dataText);
            }
            QueueStatus(name, code, element.whole);
        } else if (name == "Map") {
            // The status takes its CmdRef from the Map itself; the items in it have no statuses of
            // their own.
            QueueStatus(name, 200, element.whole);
            ApplyMap(element.content);
        } else {
            continue;
        }

        // The object size the client announces here sets the length of chunks later, when
        // ChunkSize is asked in package 3.
        if (package == 1 && (name == "Alert" || name == "Sync")) {
            bool hasMeta = false;
            const std::string_view meta = contentOf(element.content, "Meta", &hasMeta);
            bool hasObj = false;
            const std::string_view objSize = contentOf(meta, "MaxObjSize", &hasObj);
            int size = 0;
            if (hasMeta && hasObj && readNumber(objSize, size)) {
                m_nClientMaxObjSize = size;
                m_bClientMaxObjKnown = true;
            }
        }
    }
    return 1;
}

// Returns 2 when more chunks follow, 1 when the command is complete, and -1 when it cannot be
// used. "ab" with MoreData leaves "ab" pending and returns 2; "cd" without it makes "abcd" and
// returns 1, and ProcessBody then takes the item.
int CSyncServerSession::CheckChunk(std::string_view command)
{
    TagElement more;
    const bool announcesMore = findElement(command, "MoreData", more);
    if (announcesMore) {
        bool hasMeta = false;
        const std::string_view meta = contentOf(command, "Meta", &hasMeta);
        bool hasSize = false;
        const std::string_view sizeText = contentOf(meta, "Size", &hasSize);
        int size = 0;
        const bool sized = hasMeta && hasSize && readNumber(sizeText, size);
        // Later chunks of a pending item need not repeat the size.
        if (!sized && !m_pending)
            return -1;
        if (!m_pending) {
            m_pending = std::make_unique<PendingChunk>();
            m_pending->nSize = size;
        }
    }
    TagElement item;
    if (!findElement(command, "Item", item))
        return -1;
    // A pending item receives this data whether or not more is announced. With nothing pending the
    // data stays in the command, for ProcessBody to read.
    if (m_pending) {
        m_pending->strData += itemData(contentOf(item.content, "Data"));
        // Tested after each piece is added, so the limit holds for the sum and not for one chunk:
        // 16 << 20 is 16777216 bytes.
        if (m_pending->strData.size() > kReaderMaxPending)
            return -1;
    }
    return announcesMore ? 2 : 1;
}

// Answers an Alert and, in package 1, settles the kind of synchronisation. An Alert without a
// readable code, a Target and a Source gets no status, nor does one whose Anchor lacks Next.
void CSyncServerSession::QueueClientStatus(std::string_view alert, int package)
{
    bool hasData = false;
    bool hasTarget = false;
    bool hasSource = false;
    const std::string_view dataText = contentOf(alert, "Data", &hasData);
    const std::string_view targetText = readerLocURI(alert, "Target", &hasTarget);
    const std::string_view sourceText = readerLocURI(alert, "Source", &hasSource);
    int alertCode = 0;
    if (!hasData || !hasTarget || !hasSource || !readNumber(dataText, alertCode))
        return;
    bool hasAnchor = false;
    const std::string_view anchor = contentOf(alert, "Anchor", &hasAnchor);
    std::string last;
    std::string next;
    if (hasAnchor) {
        bool hasNext = false;
        const std::string_view nextText = contentOf(anchor, "Next", &hasNext);
        if (!hasNext)
            return;
        // Kept for ReadMessage, which may send the client's own anchors back in the server's
        // Alert.
        m_strAlertNext = decodeEntities(nextText).c_str();
        m_strAlertLast = decodeEntities(contentOf(anchor, "Last")).c_str();
        last = readId(contentOf(anchor, "Last"));
        next = readId(nextText);
    }

    int code = 200;
    if (package == 1) {
        // The kind the server opened with has to be read before the client's code replaces it,
        // since line of fallback below depends on it.
        const int before = m_nSyncType;
        m_nSyncType = alertCode;
        // A slow synchronisation the client asks for still ends at its Next:
        // kept from an earlier exchange, the stored anchor would be another
        // synchronisation's, and the next one slow again.
        m_strClientNext = next.c_str();
        if (alertCode != 201) {
            // The client's Last must equal the Next stored after the previous exchange. With "5"
            // stored and "4" sent, the two sides disagree on what was exchanged, so 508 goes out
            // and the kind becomes slow. An empty stored anchor has the same effect.
            if (!next.empty() && (m_db.m_strClientAnchor.IsEmpty() || m_db.m_strClientAnchor != last.c_str())) {
                m_nSyncType = before == 207 ? 208 : 201;
                code = 508;
            }
        }
    }
    QueueAlertStatus(code, readId(targetText), readId(sourceText), hasAnchor, last, next);
}

void CSyncServerSession::ApplyStatus(std::string_view status)
{
    bool found = false;
    const std::string_view cmdText = contentOf(status, "Cmd", &found);
    if (!found)
        return;
    std::string cmd;
    // Line breaks are dropped and blanks trimmed because the command name is compared exactly
    // below.
    for (char c : cmdText)
        if (c != '\r' && c != '\n')
            cmd += c;
    cmd = std::string(trimBlanks(cmd));

    int code = 500;
    bool hasData = false;
    const std::string_view dataText = contentOf(status, "Data", &hasData);
    // A status without a readable code counts as a failure, since 500 is outside the 200 range.
    if (!hasData || !readNumber(dataText, code))
        code = 500;
    const bool ok = code / 100 == 2;
    const std::string text = readerStatusText(ok, code);

    bool hasRef = false;
    if (cmd == "Add") {
        // An Add went out with the server's id as its Source, hence SourceRef; Replace and Delete
        // named the client's id as Target. The added item enters the store later, when ApplyMap
        // learns the client's id.
        const std::string ref = readId(contentOf(status, "SourceRef", &hasRef));
        CxSmlSD* record = hasRef ? readerFindRecord(m_pAdds, ref) : nullptr;
        if (!record)
            return;
        // Appended and not assigned: an item sent in chunks collects one such text for each status
        // received.
        record->strStatus += text.c_str();
        record->nState = 2;
        if (!ok)
            ++m_counters.nAddFail;
    } else if (cmd == "Replace" || cmd == "Delete") {
        const bool replace = cmd == "Replace";
        const std::string ref = readId(contentOf(status, "TargetRef", &hasRef));
        CxSmlSD* record = hasRef ? readerFindRecord(replace ? m_pReplaces : m_pDeletes, ref) : nullptr;
        if (!record)
            return;
        record->strStatus += text.c_str();
        record->nState = 2;
        if (ok && replace) {
            // The store takes the change only now that the client has confirmed it, so a refused
            // one leaves the old data in place.
            m_db.ReplaceRecord(*record);
            ++m_counters.nReplaceOk;
        } else if (ok) {
            m_db.RemoveKey(record->strID);
            ++m_counters.nDeleteOk;
        } else {
            ++(replace ? m_counters.nReplaceFail : m_counters.nDeleteFail);
        }
    }
}

void CSyncServerSession::ApplyMap(std::string_view map)
{
    if (!m_pAdds)
        return;
    std::string_view rest = map;
    TagElement mapItem;
    while (findElement(rest, "MapItem", mapItem)) {
        // Moves past the item just found; without this the same one would be found again forever.
        rest = rest.substr(mapItem.end);
        bool hasSource = false;
        bool hasTarget = false;
        const std::string clientId = readId(readerLocURI(mapItem.content, "Source", &hasSource));
        const std::string serverId = readId(readerLocURI(mapItem.content, "Target", &hasTarget));
        // Both ids are needed: Target carries the server's id, by which the record is found, and
        // Source the id the client gave it.
        if (!hasSource || !hasTarget)
            continue;
        CxSmlSD* record = readerFindRecord(m_pAdds, serverId);
        // State 2 means that a status has answered the Add, so a Map that arrives before it is
        // passed over.
        if (!record || record->nState != 2)
            continue;
        // An id too long to keep with the data: the store cannot hold the
        // item, so the host must not take it for mapped.
        if (!CSyncDataBase::Fits(CxString(clientId.c_str()), record->strData)) {
            FailRecord(record, 0, 413);
            continue;
        }
        // The record takes the client's id before it is stored, because later commands name the
        // item by it: "notes/8" mapped to "c42" is kept under "c42". State 3 marks it as mapped
        // for the host.
        record->strID = clientId.c_str();
        record->nState = 3;
        m_db.AppendItem(*record);
        ++m_counters.nAddOk;
    }
}
