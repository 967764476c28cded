// The object behind CSyncwarden: configuration, counters, the message writer
// (fixed fragments, queued statuses and commands packed into messages under
// the client's maximum size), the receive-process-reply loop of one client
// package, and the reader that acts on each received message
// (SyncMessageReader.cpp). One thread.
#pragma once

#include "syncml/SyncDataBase.h"
#include "syncml/SyncTypes.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace syncml {

inline constexpr int kAnchorAnswerClient = 0x10;
inline constexpr int kAnchorEchoLast = 0x20;
inline constexpr int kAnchorEchoNext = 0x40;
inline constexpr int kHdrSourceRef = 0x10000;
inline constexpr int kHdrTargetRef = 0x20000;
// A message the reader turned away for its credential: answered with 401.
inline constexpr int kReadUnauthorized = -401;

struct PendingChunk
{
    int nSize = 0;
    std::string strData;
};

// A change command of the server's Sync and the host record it carries.
struct ChangeCommand
{
    std::string text;
    CxSmlSD* record = nullptr;
    int kind = 0; // 0 Add, 1 Replace, 2 Delete
};

// One run of packing: candidate k holds the first k elements, and grows with k.
struct FitCandidates
{
    // Elements there are to try (at least 0).
    int count = 0;
    std::function<std::string(int k)> text;
    // Text length of candidate k, without building it.
    std::function<long long(int k)> length;
    // Bytes element k adds to the encoding at least (wbxmlTextFloor).
    std::function<long long(int k)> floorOf;
};

struct FitResult
{
    int count = 0;
    // Measured (or, when the text tells, text) size of the candidate taken.
    int size = 0;
    // Its encoding when one was made, for sending.
    std::vector<std::uint8_t> bytes;
};

} // namespace syncml

class CSyncServerSession
{
public:
    CSyncServerSession();
    ~CSyncServerSession();

    // The whole exchanges of CSyncwarden.
    int Refresh(const CxString& store, const CxString& type);
    int Sync(const char* store, const char* clientStore, const char* type, bool threeArgs);
    int Update(const char* store, const char* type, CxSmlSDList* adds, CxSmlSDList* replaces, CxSmlSDList* deletes);

    void Reset();

    // Message writer.
    std::string BuildSyncHdr(int msgId) const;
    std::string Envelope(const std::string& syncHdr, std::string_view body) const;
    void QueueSyncHdrStatus(std::string_view target, std::string_view source, int code = 200);
    void QueueAlertStatus(int code, std::string_view target, std::string_view source, bool withAnchor,
        std::string_view last, std::string_view next);
    void QueueStatus(std::string_view name, int code, std::string_view command);
    void QueueServerAlert(int code, std::string_view target, std::string_view source, std::string_view type,
        std::string_view last, std::string_view next);
    void QueueDevInfGet();
    void QueueServerSync();
    // Packs queued statuses and commands into one message; the size measured
    // (0 when nothing fitted).
    int Pack(int msgId, bool finalRequested, std::string& message, bool& final);
    int Measure(const std::string& message) const;
    // Measure(message) < limit, encoding only when the text alone does not
    // tell; the encoding made, if any, goes to encoded.
    bool MeasuresBelow(const std::string& message, long long limit, int* size = nullptr,
        std::vector<std::uint8_t>* encoded = nullptr) const;
    // The largest number of elements whose candidate measures below limit.
    syncml::FitResult LargestFitting(const syncml::FitCandidates& candidates, long long limit) const;
    bool Send(const std::string& message);
    bool Receive(std::string& message);
    bool SendOpening(int code, bool withTarget, bool withGet);
    // 1 when the package ended with a final reply, negative on failure.
    int RunPackage(int package);
    int ChunkSize() const;

    // Message reader.
    int ReadMessage(std::string_view message, int package);
    int ProcessBody(std::string_view body, int package);

    // Configuration.
    CxString m_strServerURI;
    CxString m_strClientURI;
    _SmlCallbacks m_callbacks;
    int m_nReserved = 3;
    bool m_bSendMaxMsgSize = true;
    bool m_bClientMaxObjKnown = false;
    int m_nClientMaxObjSize = -1;
    std::unique_ptr<syncml::PendingChunk> m_pending;
    int m_nSyncType = 206;
    int m_nCmdCounter = 2;
    int m_nClientMaxMsgSize = 10000;
    int m_nClientMsgID = 1;
    int m_nClientCmdID = 1;
    CxString m_strClientNext;
    int m_nSessionID = 1;
    int m_nMaxMsgSize = 10000;
    int m_nMsgID = 1;
    CxString m_strServerLast;
    CxString m_strServerNext;
    CxSmlSDList* m_pAdds = nullptr;
    CxSmlSDList* m_pReplaces = nullptr;
    CxSmlSDList* m_pDeletes = nullptr;
    CSyncDataBase m_db;
    int m_nCodec = SYNCML_CODEC_WBXML;
    std::deque<std::string> m_statuses;
    std::deque<std::string> m_commands;
    std::deque<syncml::ChangeCommand> m_pendingChanges;
    std::deque<syncml::ChangeCommand> m_sentChanges;
    bool m_bSyncQueued = false;
    _SmlCounters m_counters;
    int m_nAnchorOptions = 0;
    CxString m_strAlertLast;
    CxString m_strAlertNext;
    bool m_bReserved = false;
    bool m_bCredOn = false;
    int m_nCredFormat = 0;
    int m_nCredType = 0;
    CxString m_strCredential;
    CxString m_strAltServerURI;
    // Clients must present the configured credential; set once the client
    // did in this exchange.
    bool m_bCredRequired = false;
    bool m_bClientAuthenticated = false;
    bool m_bReceivedFinal = false;
    // WBXML bytes per text byte of the last message measured: the first
    // guess of the next packing.
    mutable double m_wbxmlRatio = 0.9;
    // The message Pack chose and its encoding, when it made one: Send
    // reuses it.
    std::string m_packedText;
    std::vector<std::uint8_t> m_packedBytes;

private:
    int Exchange(int code, bool withTarget, bool withGet, bool threeArgs, bool emptyOnSlow, CxSmlSDList* adds,
        CxSmlSDList* replaces, CxSmlSDList* deletes);
    void QueueClientStatus(std::string_view element, int package);
    void ApplyStatus(std::string_view status);
    void ApplyMap(std::string_view map);
    int CheckChunk(std::string_view command);
    void SetStoreTexts(const char* store, const char* type);
    // Reset, the store's file loaded, its texts set and the server's anchors.
    void LoadStore(const char* store, const char* type);
    bool CheckCredential(std::string_view syncHdr);
    void FailRecord(CxSmlSD* record, int kind, int code);
};
