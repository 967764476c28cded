#include "engine/CDroidXfer.h"

#include "compat/win/TextCodec.h"
#include "engine/AgentCrypto.h"
#include "engine/AgentReplies.h"
#include "sdk/CxLogMsg.h"

#include <chrono>
#include <thread>

namespace engine {

namespace {

// Free space kept in the temporary folder beyond a reply's own bytes.
constexpr std::uint64_t kTempReserve = 64u * 1024 * 1024;

bool hasRoomFor(const std::filesystem::path& folder, std::uint64_t bytes)
{
    std::error_code ec;
    const auto space = std::filesystem::space(folder, ec);
    return !ec && space.available >= bytes && space.available - bytes >= kTempReserve;
}

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kCmdDeviceInfo = 0;
constexpr std::uint16_t kCmdBattery = 1;
constexpr std::uint16_t kCmdSignal = 2;
constexpr std::uint16_t kCmdPair = 6;
constexpr int kStatusNotPaired = 13;
constexpr int kPollMs = 100;

long long elapsedMs(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Total limit that grows with the bytes moved: 10 s plus 1 ms per 100
// bytes, never under 20 s.
long long sizedLimit(std::uint64_t bytes)
{
    return std::max<long long>(20000, static_cast<long long>(bytes / 100) + 10000);
}

} // namespace

CDroidXfer::CDroidXfer(CDroidMonitor* monitor, CDroidManager& manager, std::filesystem::path tempFolder)
    : m_monitor(monitor)
    , m_manager(manager)
    , m_tempFolder(std::move(tempFolder))
{ }

CDroidXfer::~CDroidXfer()
{
    m_monitor = nullptr; // the owner is going away with us
    Close();
}

void CDroidXfer::Close()
{
    const bool wasOpen = IsOpen();
    CTcpComm::Close();
    if (wasOpen && m_monitor)
        m_monitor->OnClose();
}

int CDroidXfer::Connect(std::uint32_t address, std::uint16_t port)
{
    const std::string target = compat::net::formatAddress(address) + ':' + std::to_string(port);
    if (Stopped())
        return kErrConnect;
    if (address == kLoopbackAddress) {
        // A failed forward is not final: something may already listen there.
        m_manager.RunAdbForward(port, PhoneAgentPort(port));
        sleepMs(500);
    }
    if (!Open(target))
        return kErrConnect;
    // On 127.0.0.1 anyone may listen first: a port held by another user's
    // program is never ours, whatever it answers.
    if (address == kLoopbackAddress && compat::net::localLinkOwner(m_socket) == compat::net::LinkOwner::Foreign) {
        if (g_pDbgEng)
            g_pDbgEng->LogMsg(
                u"CDroidXfer: %s belongs to another user; not connected\n", compat::utf8ToUtf16(target).c_str());
        Close();
        return kStatusNotPaired;
    }
    // The forward's end pairs too: the port is open to every local program.
    // The pairing is this link's alone: when it fails, so does the connect;
    // it never opens another link itself.
    m_connecting = true;
    const int paired = Authenticate(m_manager.GetPairingToken());
    m_connecting = false;
    if (paired != 0) {
        Close();
        // Dropped by the far end before the pairing was answered: nobody is
        // there (a forward with no agent behind it takes links and drops them).
        return m_peerClosed ? kErrConnect : paired;
    }
    m_peer = address;
    m_peerPort = port;
    m_reconnect = false;
    if (m_monitor)
        m_monitor->OnConnect(0);
    return 0;
}

int CDroidXfer::Authenticate(const std::string& tokenUtf8)
{
    const auto digest
        = MakeDigest(std::span(reinterpret_cast<const std::uint8_t*>(tokenUtf8.data()), tokenUtf8.size()));
    if (!digest)
        return kErrNoMemory;
    CAdTransaction t;
    t.request.Set(kCmdPair, digest->data(), digest->size());
    t.SetTimeouts(5000, 5000, 1);
    const int result = Transact(t);
    return result != 0 ? result : t.reply.header().status;
}

int CDroidXfer::GetDeviceInfo(AdDeviceInfo& info)
{
    CAdTransaction t;
    t.request.Set(kCmdDeviceInfo, nullptr, 0);
    const int result = Transact(t);
    info.Reset();
    if (result != 0)
        return result;
    if (t.reply.header().status != 0)
        return t.reply.header().status;
    return ParseDeviceInfoReply(t.reply.memory(), info) ? 0 : 1;
}

int CDroidXfer::GetBattery(std::uint32_t& level, std::uint32_t& charging, int retries)
{
    CAdTransaction t;
    t.request.Set(kCmdBattery, nullptr, 0);
    t.SetRetries(retries);
    const int result = Transact(t);
    if (result != 0)
        return result;
    if (t.reply.header().status != 0)
        return t.reply.header().status;
    return ParseBatteryReply(t.reply.memory(), level, charging) ? 0 : 1;
}

int CDroidXfer::GetSignal(std::int32_t& dbm)
{
    CAdTransaction t;
    t.request.Set(kCmdSignal, nullptr, 0);
    const int result = Transact(t);
    if (result != 0)
        return result;
    if (t.reply.header().status != 0)
        return t.reply.header().status;
    return ParseSignalReply(t.reply.memory(), dbm) ? 0 : 1;
}

int CDroidXfer::Transact(CAdTransaction& t)
{
    int result = 0;
    m_linkLost = false;
    m_peerClosed = false;
    for (int attempt = 0; attempt <= std::max(0, t.retries); ++attempt) {
        if (m_reconnect && !m_connecting) {
            const int reconnected = Reconnect();
            if (reconnected != 0) {
                m_linkLost = unreachable(reconnected);
                return reconnected;
            }
        }
        result = Exchange(t);
        const int code = result != 0 ? result : t.reply.header().status;
        if (code < 150 && code != kErrTimeout)
            break;
    }
    if (result != 0 && m_peerClosed && !m_connecting) {
        // Closed by the phone's end: an agent that merely dropped the link
        // is linked to again at once; one that cannot be reached is gone.
        m_linkLost = unreachable(Reconnect());
    }
    return result;
}

int CDroidXfer::Reconnect()
{
    if (m_peer == 0xFFFFFFFFu)
        return -1;
    m_reconnect = false;
    Close();
    sleepMs(300);
    const int result = Connect(m_peer, m_peerPort);
    if (result != 0)
        m_reconnect = true; // try again before the next command
    return result;
}

int CDroidXfer::reportSend(const PacketHeader& header, std::uint64_t done, bool finished, int error)
{
    return m_monitor ? m_monitor->OnSendProgress(header, done, finished, error) : 1;
}

int CDroidXfer::reportReceive(const PacketHeader& header, std::uint64_t done, bool finished, int error)
{
    return m_monitor ? m_monitor->OnReceiveProgress(header, done, finished, error) : 1;
}

int CDroidXfer::Exchange(CAdTransaction& t)
{
    CAdPacket& request = t.request;
    const PacketHeader& head = request.header();
    const std::uint64_t total = kPacketHeaderSize + std::uint64_t(head.length);
    if (!reportSend(head, 0, false, 0))
        return kErrCancelled;
    t.reply.Reset();
    if (t.preSendDelayMs > 0)
        sleepMs(t.preSendDelayMs);

    const auto bytes = encodePacketHeader(head);
    if (Send(bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) {
        reportSend(head, 0, false, kErrSend);
        m_reconnect = true;
        m_peerClosed = true;
        return kErrSend;
    }
    std::uint64_t sent = 0;
    while (sent < head.length) {
        if (!reportSend(head, kPacketHeaderSize + sent, false, 0)) {
            // The agent still waits for the rest: the stream is out of step.
            m_reconnect = true;
            return kErrCancelled;
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, head.length - sent));
        const long n = request.ReadPayload(m_piece.data(), want, static_cast<long long>(sent));
        if (n <= 0) {
            reportSend(head, kPacketHeaderSize + sent, false, kErrPayloadFile);
            m_reconnect = true;
            return kErrPayloadFile;
        }
        if (Send(m_piece.data(), static_cast<std::size_t>(n)) != n) {
            reportSend(head, kPacketHeaderSize + sent, false, kErrSend);
            m_reconnect = true;
            m_peerClosed = true;
            return kErrSend;
        }
        sent += static_cast<std::uint64_t>(n);
    }
    if (!reportSend(head, total, true, 0)) {
        m_reconnect = true; // the reply would come unread
        return kErrCancelled;
    }
    const int result = receiveReply(t, total);
    if (result != 0)
        t.reply.DiscardFile(); // part of a reply is of no use to anyone
    if (result == kErrReceive || result == kErrTimeout || result == kErrNoMemory || result == kErrPayloadFile
        || result == kErrCancelled)
        m_reconnect = true; // whatever is left of the reply would answer the next request
    return result;
}

int CDroidXfer::receiveReply(CAdTransaction& t, std::uint64_t requestBytes)
{
    CAdPacket& reply = t.reply;
    const PacketHeader& request = t.request.header();
    const long long idleLimit = t.idleTimeoutMs > 0 ? t.idleTimeoutMs : 10000;
    long long totalLimit = t.totalTimeoutMs != 0 ? t.totalTimeoutMs : sizedLimit(requestBytes);
    // The total limit runs from the start of the reply's wait, the idle limit
    // from the last byte: a peer that dribbles is cut off all the same.
    const auto began = Clock::now();
    auto lastData = began;

    std::array<std::uint8_t, kPacketHeaderSize> head{};
    std::size_t headDone = 0;
    std::uint64_t remaining = kPacketHeaderSize;
    std::uint64_t payloadDone = 0;
    bool inHeader = true;
    for (;;) {
        if (elapsedMs(began) > totalLimit) {
            reportReceive(reply.header(), kPacketHeaderSize + payloadDone, false, kErrTimeout);
            return kErrTimeout;
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kPieceSize));
        std::uint8_t* target = inHeader ? head.data() + headDone : m_piece.data();
        const long n = Receive(target, want, kPollMs);
        if (n < 0) {
            m_peerClosed = true;
            return kErrReceive;
        }
        if (n == 0) {
            if (elapsedMs(lastData) > idleLimit)
                return kErrReceive;
            continue;
        }
        lastData = Clock::now();
        remaining -= static_cast<std::uint64_t>(n);

        if (inHeader) {
            headDone += static_cast<std::size_t>(n);
            if (headDone < kPacketHeaderSize)
                continue;
            PacketHeader h;
            if (decodePacketHeader(head, h) != Decode::Ok || h.command != (request.command | kReplyBit)) {
                reportReceive(h, kPacketHeaderSize, false, kErrReceive);
                return kErrReceive;
            }
            reply.header() = h;
            reply.header().flags &= kFlagLargePayload;
            inHeader = false;
            remaining = h.length;
            // Bounded before a byte is stored: by what this command may carry,
            // and for a file by the room the temporary folder has.
            if (h.length > t.maxReplyBytes) {
                reportReceive(reply.header(), kPacketHeaderSize, false, kErrReceive);
                return kErrReceive;
            }
            if (reply.isLarge() && !hasRoomFor(m_tempFolder, remaining)) {
                reportReceive(reply.header(), kPacketHeaderSize, false, kErrPayloadFile);
                return kErrPayloadFile;
            }
            if (!reportReceive(reply.header(), kPacketHeaderSize, remaining == 0, 0))
                return kErrCancelled;
            if (remaining == 0)
                return 0;
            if (reply.isLarge()) {
                if (!reply.CreateTempFile(m_tempFolder)) {
                    reportReceive(reply.header(), kPacketHeaderSize, false, kErrPayloadFile);
                    return kErrPayloadFile;
                }
                totalLimit = std::max(totalLimit, static_cast<long long>(elapsedMs(began)) + sizedLimit(remaining));
            } else if (h.length > kMaxMemoryReply) {
                reportReceive(reply.header(), kPacketHeaderSize, false, kErrReceive);
                return kErrReceive;
            } else {
                // Memory grows with what arrives, not with what the header claims.
                reply.memory().reserve(std::min<std::uint32_t>(h.length, 1u << 20));
            }
            continue;
        }

        if (!reply.Append(m_piece.data(), static_cast<std::size_t>(n))) {
            const int error = reply.isLarge() ? kErrPayloadFile : kErrNoMemory;
            reportReceive(reply.header(), kPacketHeaderSize + payloadDone, false, error);
            return error;
        }
        payloadDone += static_cast<std::uint64_t>(n);
        if (!reportReceive(reply.header(), kPacketHeaderSize + payloadDone, remaining == 0, 0))
            return kErrCancelled;
        if (remaining == 0)
            return 0;
    }
}

int CreateXfer(std::unique_ptr<CDroidXfer>& slot, std::uint32_t address, std::uint16_t port, CDroidMonitor* monitor,
    CDroidManager& manager, const std::filesystem::path& tempFolder, std::uint32_t localAddress,
    std::shared_ptr<compat::net::LinkStop> stop)
{
    slot.reset();
    auto channel = std::make_unique<CDroidXfer>(monitor, manager, tempFolder);
    channel->SetLocalAddress(localAddress);
    channel->SetLinkStop(std::move(stop));
    const int result = channel->Connect(address, port);
    if (result == 0)
        slot = std::move(channel);
    return result;
}

} // namespace engine
