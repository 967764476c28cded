// One accepted agent link: reads whole request packets (large payloads into a
// file) and writes replies in pieces, with the agent's time-outs. Owns its
// socket. Used by one connection thread; shutdown() may come from another.
#pragma once

#include "agent/CommandFamily.h"
#include "agent/Wire.h"
#include "compat/win/UniqueFd.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>

namespace agent {

// Largest request payload the agent takes at all (streamed to a file): near
// what the u32 length allows, so files of 1 GiB and more fit with their path.
inline constexpr std::uint64_t kMaxFilePayload = 0xFFF00000ull;
// Longest leading text of a streamed payload kept in memory.
inline constexpr std::size_t kMaxLeadingText = 4096;

// The text a payload starts with (most often a phone path), wherever
// receive put it: in the memory part, or at the head of the file when the
// memory part is empty. memoryRest is the memory after the text; the file's
// bytes after the text start at fileOffset.
struct LeadingText
{
    std::string text;
    std::span<const std::uint8_t> memoryRest;
    std::uint64_t fileOffset = 0;
};
std::optional<LeadingText> readLeadingText(const Request& request);

class Connection
{
public:
    Connection(int fd, std::string peer);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    enum class Receive {
        Ok,
        Closed, // the peer ended the link between packets
        Stopped, // the agent is shutting down
        Malformed, // bad header: the stream cannot be resynchronised
        TooLarge,
        TimedOut, // silence inside a packet
        Failed, // socket or file error
    };

    // Waits without limit for the next packet, then allows idleMs of silence
    // between its pieces. A large payload lands in a new file in tempFolder,
    // unless allowLarge is false (an unpaired peer): then it is TooLarge.
    Receive receive(Request& request, const std::filesystem::path& tempFolder, int idleMs,
        const std::atomic<bool>& stop, bool allowLarge = true);

    // Sends header, payload and file payload in pieces of kPieceSize; at most
    // `budget` bytes in all (a smaller budget cuts the reply off).
    bool sendReply(const Header& header, std::span<const std::uint8_t> payload, const std::filesystem::path& file,
        std::uint64_t budget = std::numeric_limits<std::uint64_t>::max());
    // The same one byte at a time, gapMs apart (a peer that dribbles).
    bool sendReplyDribbled(
        const Header& header, std::span<const std::uint8_t> payload, int gapMs, const std::atomic<bool>& stop);

    // Sleeps up to ms while watching the link; false when the peer went away
    // or the agent stops. Bytes that arrive meanwhile stay unread.
    bool holdFor(int ms, const std::atomic<bool>& stop);

    // Waits up to ms for bytes (or the peer's end) to read; false when none
    // came or the agent stops. Reads nothing.
    bool waitForData(int ms, const std::atomic<bool>& stop);

    void shutdown();
    const std::string& peer() const { return m_peer; }

private:
    bool readExact(std::uint8_t* target, std::size_t size, int idleMs, const std::atomic<bool>& stop, Receive& failure);
    // What is there, at most size bytes, waiting only while nothing is; 0 on failure.
    std::size_t readSome(
        std::uint8_t* target, std::size_t size, int idleMs, const std::atomic<bool>& stop, Receive& failure);
    bool sendAll(std::span<const std::uint8_t> bytes);

    compat::UniqueFd m_fd;
    std::string m_peer;
};

} // namespace agent
