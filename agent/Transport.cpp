/*
 * Carries requests and replies over a connected socket. receive waits without limit for a packet's
 * first byte, then reads header and payload through readExact and readSome under an idle limit,
 * keeping small payloads in memory and sending large ones to a temporary file; readLeadingText
 * later takes the text off the front of either. sendReply writes header, payload and file under a
 * byte budget. Waits are cut into ticks so that the stop flag is seen soon.
 */
#include "agent/Transport.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace agent {

namespace {

constexpr int kTickMs = 200; // how often a wait looks at the stop flag
// A streamed payload is taken in reads of up to this much, whatever has come.
constexpr std::size_t kReceivePieceSize = 8 * kPieceSize;

// Goes on after short writes and interrupted calls. A write of 0 bytes counts as failure,
// otherwise the loop might never end.
bool writeWhole(int fd, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// 1 readable, 0 nothing yet, -1 error.
int waitReadable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    // An interrupted poll counts as nothing yet, which sends callers back to their stop check. A
    // hang-up also gives 1, so a caller must let recv tell data from the end.
    const int rc = ::poll(&p, 1, ms);
    if (rc < 0)
        return errno == EINTR ? 0 : -1;
    return rc > 0 ? 1 : 0;
}

} // namespace

Connection::Connection(int fd, std::string peer)
    : m_fd(fd)
    , m_peer(std::move(peer))
{ }

Connection::~Connection() = default;

// Reads nothing from the socket. False means either that the time ran out or that stop was set.
bool Connection::waitForData(int ms, const std::atomic<bool>& stop)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // Waits the shorter of the time left and one tick: 500 ms become waits of 200, 200 and
        // 100, with a look at stop between them.
        const int ready = waitReadable(m_fd.get(), static_cast<int>(std::min<std::int64_t>(left.count(), kTickMs)));
        if (ready != 0)
            return true; // data, the peer's end or an error: receive tells which
    }
    return false;
}

// Ends both directions but keeps the descriptor open, so a thread waiting in poll wakes and finds
// the end of the stream.
void Connection::shutdown()
{
    ::shutdown(m_fd.get(), SHUT_RDWR);
}

// Returns as soon as there are bytes, from 1 to size of them; 0 means that failure holds the
// reason. size must not be 0, as an empty recv looks like the peer's end.
std::size_t Connection::readSome(
    std::uint8_t* target, std::size_t size, int idleMs, const std::atomic<bool>& stop, Receive& failure)
{
    // Set once, because the first data ends the call. The idle limit therefore applies to the
    // silence within one call, not to a whole packet.
    auto lastData = std::chrono::steady_clock::now();
    for (;;) {
        if (stop) {
            failure = Receive::Stopped;
            return 0;
        }
        // Bytes already there are taken at once; only an empty socket is polled.
        const ssize_t n = ::recv(m_fd.get(), target, size, MSG_DONTWAIT);
        if (n > 0)
            return static_cast<std::size_t>(n);
        if (n == 0) {
            failure = Receive::TimedOut; // gone mid-packet
            return 0;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            failure = Receive::Failed;
            return 0;
        }
        const int ready = waitReadable(m_fd.get(), kTickMs);
        if (ready < 0) {
            failure = Receive::Failed;
            return 0;
        }
        // Checked after a full quiet tick, so a limit of 500 ms takes effect at about 600.
        if (ready == 0 && std::chrono::steady_clock::now() - lastData > std::chrono::milliseconds(idleMs)) {
            failure = Receive::TimedOut;
            return 0;
        }
    }
}

// Each piece that arrives starts the idle limit afresh. A size of 0 succeeds without touching the
// socket, which is how a packet with no payload passes.
bool Connection::readExact(
    std::uint8_t* target, std::size_t size, int idleMs, const std::atomic<bool>& stop, Receive& failure)
{
    for (std::size_t done = 0; done < size;) {
        const std::size_t got = readSome(target + done, size - done, idleMs, stop, failure);
        if (got == 0)
            return false;
        done += got;
    }
    return true;
}

Connection::Receive Connection::receive(
    Request& request, const fs::path& tempFolder, int idleMs, const std::atomic<bool>& stop, bool allowLarge)
{
    // Between packets the PC may stay silent as long as it likes.
    std::uint8_t first = 0;
    while (true) {
        if (stop)
            return Receive::Stopped;
        const int ready = waitReadable(m_fd.get(), kTickMs);
        if (ready < 0)
            return Receive::Failed;
        if (ready == 0)
            continue;
        // Only the first byte is taken here, so that the idle limit starts with the packet and not
        // with the pause before it.
        const ssize_t n = ::recv(m_fd.get(), &first, 1, MSG_DONTWAIT);
        if (n == 1)
            break;
        // An end between packets is a normal close; inside a packet readSome reports it as
        // TimedOut.
        if (n == 0)
            return Receive::Closed;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return Receive::Closed;
    }

    std::uint8_t head[kHeaderSize] = {first};
    Receive failure = Receive::Failed;
    // Tested before the rest of the header is awaited, so a foreign first byte is refused at once.
    if (first != kMagic0)
        return Receive::Malformed;
    if (!readExact(head + 1, kHeaderSize - 1, idleMs, stop, failure))
        return failure;
    Header header;
    if (decodeHeader(head, header) != static_cast<int>(kHeaderSize) || (header.command & kReplyBit) != 0)
        return Receive::Malformed;

    request = Request{};
    request.command = header.command;
    request.flags = header.flags;
    // A payload too long for memory goes to a file even when the sender did not set the flag.
    const bool toFile = (header.flags & kFlagLargePayload) != 0 || header.length > kMaxMemoryPayload;
    if (!toFile) {
        request.payload.resize(header.length);
        if (!readExact(request.payload.data(), header.length, idleMs, stop, failure))
            return failure;
        return Receive::Ok;
    }
    // The payload is still unread at this point, so the next bytes on the socket are not a header.
    if (!allowLarge || header.length > kMaxFilePayload)
        return Receive::TooLarge;

    // The leading text stays in memory (a 2-byte length, then the text).
    std::uint64_t left = header.length;
    if (left >= 2) {
        request.payload.resize(2);
        if (!readExact(request.payload.data(), 2, idleMs, stop, failure))
            return failure;
        // High byte first: 0x01 0x2C means 300 bytes of text.
        const std::size_t text = std::size_t(request.payload[0]) << 8 | request.payload[1];
        left -= 2;
        // A length over the limit or beyond the payload is not read as text; all bytes after the
        // two length bytes then go to the file.
        if (text <= kMaxLeadingText && text <= left) {
            request.payload.resize(2 + text);
            if (!readExact(request.payload.data() + 2, text, idleMs, stop, failure))
                return failure;
            left -= text;
        }
    }
    // With nothing left no file is made, and request.file stays empty.
    if (left == 0)
        return Receive::Ok;

    std::string pattern = (tempFolder / "req-XXXXXX").string();
    // Written through mkstemp's own descriptor: opened again with O_TRUNC,
    // ext4 would push the whole file to disk at its close (its guard for
    // files truncated and written again), a wait of seconds for a large upload.
    compat::UniqueFd out(::mkstemp(pattern.data()));
    if (!out.valid())
        return Receive::Failed;
    // mkstemp has replaced the X's in pattern, so this is the real name.
    request.file = pattern;
    // Whatever has come is written: waiting for whole pieces made the agent
    // sleep on every piece the PC sent, as the leading text puts the pieces
    // out of step with the payload.
    std::vector<std::uint8_t> piece(kReceivePieceSize);
    while (left > 0) {
        const std::size_t size = readSome(
            piece.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size())), idleMs, stop, failure);
        const bool received = size > 0;
        if (!received || !writeWhole(out.get(), piece.data(), size)) {
            out.reset();
            std::error_code ec;
            fs::remove(request.file, ec);
            request.file.clear();
            // Bytes that came but could not be written mean Failed; otherwise readSome's own
            // reason is passed on. The partial file is gone in both cases.
            return received ? Receive::Failed : failure;
        }
        left -= size;
    }
    return Receive::Ok;
}

bool Connection::sendAll(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE would end
        // the process by default.
        const ssize_t n = ::send(m_fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// Sends header and payload one byte at a time with a pause between bytes and none after the last.
// It gives up when stop is set or the peer leaves.
bool Connection::sendReplyDribbled(
    const Header& header, std::span<const std::uint8_t> payload, int gapMs, const std::atomic<bool>& stop)
{
    Header head = header;
    head.length = static_cast<std::uint32_t>(payload.size());
    const auto headBytes = encodeHeader(head);
    std::vector<std::uint8_t> bytes(headBytes.begin(), headBytes.end());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!sendAll(std::span(bytes).subspan(i, 1)))
            return false;
        if (i + 1 < bytes.size() && !holdFor(gapMs, stop))
            return false;
    }
    return true;
}

// True only when all of it went out. The budget counts header bytes too. After false the reply may
// be cut off anywhere, so no other packet can follow it on this connection.
bool Connection::sendReply(
    const Header& header, std::span<const std::uint8_t> payload, const fs::path& file, std::uint64_t budget)
{
    std::ifstream in;
    Header head = header;
    head.length = static_cast<std::uint32_t>(payload.size());
    std::uintmax_t fileLeft = 0; // what the header announces of the file
    if (!file.empty()) {
        std::error_code ec;
        const auto size = fs::file_size(file, ec);
        in.open(file, std::ios::binary);
        // The header's length has 32 bits, so payload and file together must fit. This is settled
        // before a byte is sent.
        if (ec || !in || payload.size() + size > 0xFFFFFFFFu)
            return false;
        fileLeft = size;
        head.flags |= kFlagLargePayload;
        head.length = static_cast<std::uint32_t>(payload.size() + size);
    }

    // Spend the budget piece by piece; running out means a cut-off reply.
    auto spend = [&](std::span<const std::uint8_t> bytes) {
        // With 10 bytes of budget left and a piece of 64, ten are sent and the result is false; a
        // budget that just covers the piece is still a success.
        const auto allowed = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), budget));
        budget -= allowed;
        return sendAll(bytes.first(allowed)) && allowed == bytes.size();
    };

    const auto headBytes = encodeHeader(head);
    if (!spend(headBytes))
        return false;
    for (std::size_t offset = 0; offset < payload.size(); offset += kPieceSize)
        if (!spend(payload.subspan(offset, std::min(kPieceSize, payload.size() - offset))))
            return false;
    // The file as it was measured: bytes it gained since stay unsent, and
    // one that lost bytes leaves a reply that cannot be finished.
    std::vector<std::uint8_t> piece(in.is_open() ? kPieceSize : 0);
    while (fileLeft > 0) {
        in.read(reinterpret_cast<char*>(piece.data()),
            static_cast<std::streamsize>(std::min<std::uintmax_t>(piece.size(), fileLeft)));
        // The count decides, not the stream state: a short last read sets the end flag but still
        // delivers bytes that must be sent.
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0 || !spend(std::span(piece).first(got)))
            return false;
        fileLeft -= got;
    }
    return true;
}

// Keeps the connection open and silent for ms; false as soon as stop is set or the peer is gone.
bool Connection::holdFor(int ms, const std::atomic<bool>& stop)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (stop)
            return false;
        const int ready = waitReadable(m_fd.get(), kTickMs);
        if (ready < 0)
            return false;
        if (ready > 0) {
            std::uint8_t byte = 0;
            // Only peeks, so a byte of the next request stays in the socket for receive.
            const ssize_t n = ::recv(m_fd.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0)
                return false;
            if (n > 0) // data waits for us; do not spin on it
                std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
        }
    }
    return true;
}

// Handles both places a request can be in: wholly in a file, or with its front in memory. Gives
// nothing when the text is shorter than its announced length.
std::optional<LeadingText> readLeadingText(const Request& request)
{
    LeadingText lead;
    if (request.payload.empty() && !request.file.empty()) {
        std::ifstream in(request.file, std::ios::binary);
        std::uint8_t length[2] = {};
        if (!in.read(reinterpret_cast<char*>(length), 2))
            return std::nullopt;
        lead.text.assign(static_cast<std::size_t>(length[0] << 8 | length[1]), '\0');
        if (!lead.text.empty() && !in.read(lead.text.data(), static_cast<std::streamsize>(lead.text.size())))
            return std::nullopt;
        // Where the data after the text begins: five characters of text give offset 7.
        lead.fileOffset = 2 + lead.text.size();
        return lead;
    }
    Reader r(request.payload);
    lead.text = r.text();
    if (!r.ok())
        return std::nullopt;
    lead.memoryRest = r.bytes(r.left());
    return lead;
}

} // namespace agent
