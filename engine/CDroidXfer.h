// The agent channel: connect (USB port forward for 127.0.0.1, pairing for
// any other address), and run transactions with chunked sends, time-outs,
// retries, large payloads in temporary files, cancellation through the
// monitor and reconnection. One thread at a time (the connection thread).
#pragma once

#include "engine/AdDeviceInfo.h"
#include "engine/CAdTransaction.h"
#include "engine/CDroidManager.h"
#include "engine/CDroidMonitor.h"
#include "engine/CTcpComm.h"

#include <array>
#include <filesystem>
#include <memory>

namespace engine {

class CDroidXfer : public CTcpComm
{
public:
    // Large received payloads go to files in tempFolder.
    CDroidXfer(CDroidMonitor* monitor, CDroidManager& manager, std::filesystem::path tempFolder);
    ~CDroidXfer() override;

    void Close() override;

    // 0, kErrConnect, or the agent's pairing status (13: token refused).
    int Connect(std::uint32_t address, std::uint16_t port);
    // Command 6 with the token's MD5 digest: a transaction error or the status.
    int Authenticate(const std::string& tokenUtf8);
    // Command 0 (and nothing else): 0, a transaction error, the non-zero
    // status, or 1 when the reply lacks a required text.
    int GetDeviceInfo(AdDeviceInfo& info);
    // Command 1 with 1 + retries exchanges at most.
    int GetBattery(std::uint32_t& level, std::uint32_t& charging, int retries);
    int GetSignal(std::int32_t& dbm);
    // Reconnects first when asked to, then exchanges, retrying a busy agent
    // (status 150 or more) and time-outs up to the transaction's retries.
    // 0 when a reply arrived (its status is the agent's result).
    int Transact(CAdTransaction& transaction);
    int Exchange(CAdTransaction& transaction);
    int Reconnect();

    void SetReconnect() { m_reconnect = true; }
    // The last transaction failed because the phone's end is gone: the
    // link was closed or reset and no new one could be made to it.
    bool LinkLost() const { return m_linkLost; }
    bool NeedsReconnect() const { return m_reconnect; }
    std::uint32_t peerAddress() const { return m_peer; }
    const std::filesystem::path& tempFolder() const { return m_tempFolder; }

    // A reply payload without the large flag must fit in memory.
    static constexpr std::uint32_t kMaxMemoryReply = 64u * 1024 * 1024;

private:
    int reportSend(const PacketHeader& header, std::uint64_t done, bool finished, int error);
    int reportReceive(const PacketHeader& header, std::uint64_t done, bool finished, int error);
    int receiveReply(CAdTransaction& transaction, std::uint64_t requestBytes);
    // A failed Reconnect that found nobody at the phone's end (or no
    // address to find it at), rather than a phone that refused the pairing.
    static bool unreachable(int reconnected) { return reconnected == kErrConnect || reconnected == -1; }

    CDroidMonitor* m_monitor;
    CDroidManager& m_manager;
    std::filesystem::path m_tempFolder;
    std::uint32_t m_peer = 0xFFFFFFFFu; // none
    std::uint16_t m_peerPort = 0;
    bool m_reconnect = false;
    bool m_linkLost = false;
    bool m_peerClosed = false; // in the current transaction
    bool m_connecting = false; // pairing inside Connect: no reconnect from there
    std::array<std::uint8_t, kPieceSize> m_piece{};
};

// Makes a channel with the monitor and connects it: 0 with the channel in
// slot, or the connect error with slot empty.
int CreateXfer(std::unique_ptr<CDroidXfer>& slot, std::uint32_t address, std::uint16_t port, CDroidMonitor* monitor,
    CDroidManager& manager, const std::filesystem::path& tempFolder, std::uint32_t localAddress = 0,
    std::shared_ptr<compat::net::LinkStop> stop = nullptr);

} // namespace engine
