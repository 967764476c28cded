// Messages to windows of other processes. Every process that makes a window
// takes a slot in <runtime>/windows (SlotServer): "slot-XXX.lock" (flock'ed
// while the process lives, holding its pid) and "slot-XXX.sock" (its
// listening socket). A window id carries its slot, so a message to another
// process's window is routed to that socket. Peers must have our uid. The
// frames are in WindowFrames.h.
#include "compat/win/Paths.h"
#include "compat/win/SlotServer.h"
#include "compat/win/WindowFrames.h"
#include "compat/win/WindowInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace compat {

namespace detail {

namespace {

using Clock = std::chrono::steady_clock;

// Bounds the wait for a reply in every exchange here except remoteSend(), whose caller gives its
// own limit.
constexpr int kQueryTimeoutMs = 2000;

// Gives an empty descriptor when slot is 0, the socket path does not fit an address, nothing
// answers there, or the peer runs under another uid. The caller owns the connection, which closes
// with the UniqueFd.
UniqueFd connectSlot(const fs::path& folder, DWORD slot)
{
    sockaddr_un address;
    if (slot == 0 || !fillAddress(slotPath(folder, slot, "sock"), &address))
        return {};
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return {};
    int rc;
    do {
        rc = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    // Checked right after connecting, so no byte of a request reaches a process of another user.
    if (rc != 0 || !isTrustedPeer(fd.get()))
        return {};
    return fd;
}

// Sends one request and reads its reply. With serve set, the calling thread
// serves messages sent to it while it waits (re-entrant SendMessage).
bool exchange(DWORD slot, const Writer& request, Reply* reply, int timeoutMs, bool serve)
{
    // Our own slot has to exist before the folder is asked for.
    ensureServer();
    const UniqueFd connection = connectSlot(slotServer().folder(), slot);
    if (!connection)
        return false;
    const int fd = connection.get();
    bool ok = sendAll(fd, request.frame());
    std::vector<std::uint8_t> in;
    std::shared_ptr<ThreadQueue> queue = serve ? currentQueue() : nullptr;
    // The deadline is fixed once, so signals, served messages and partial replies do not extend
    // the wait. A negative timeoutMs is clamped here only to keep the arithmetic valid; the expiry
    // test below is then skipped.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    bool complete = false;
    while (ok && !complete) {
        // Runs before each wait: the peer may send a message back to this thread before it
        // replies, and both sides would otherwise wait for each other until the time-out.
        if (queue)
            queue->serveSent();
        const int left = toPollTimeout(deadline, timeoutMs >= 0);
        if (timeoutMs >= 0 && left == 0) {
            ok = false;
            break;
        }
        int which;
        if (queue) {
            which = queue->wait(left, fd);
            if (which == 1)
                queue->drain();
        } else {
            pollfd p{fd, POLLIN, 0};
            const int rc = ::poll(&p, 1, left);
            // Same codes as the queue's wait: 2 means the socket has something, 1 means go round
            // again with the time left, 0 means time-out or failure.
            which = rc > 0 ? 2 : (rc < 0 && errno == EINTR ? 1 : 0);
        }
        if (which == 0) {
            ok = false;
        } else if (which == 2) {
            std::uint8_t buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                // An interrupted read is retried; end of stream (0) or any other error ends the
                // exchange without a reply.
                ok = n < 0 && errno == EINTR;
                continue;
            }
            in.insert(in.end(), buffer, buffer + n);
            // A reply may arrive in pieces: 0 means more bytes are needed, a negative size means
            // the data is unusable. The size includes the 4 leading bytes, so a frame of 20 leaves
            // 16 bytes, from offset 4, for parseReply().
            const std::int64_t frame = frameSize(in);
            if (frame < 0) {
                ok = false;
            } else if (frame > 0) {
                std::optional<Reply> answer
                    = parseReply(std::span<const std::uint8_t>(in).subspan(4, static_cast<std::size_t>(frame) - 4));
                ok = answer.has_value();
                if (answer)
                    *reply = std::move(*answer);
                complete = true;
            }
        }
    }
    // The drain() above may have used up a wake-up that announced other input; waking again keeps
    // the thread's next wait from sleeping over it.
    if (queue && queue->hasInput())
        queue->wake();
    return ok && complete;
}

// Writes the part common to all requests; the peer reads the fields in this order, and
// remoteSend() and remoteFind() append their extras after it. The cast keeps a negative lParam's
// bits: -1 travels as 0xFFFFFFFFFFFFFFFF.
Writer request(Kind kind, DWORD id, UINT message, WPARAM wParam, LPARAM lParam)
{
    Writer w;
    w.u8(kind);
    w.u32(id);
    w.u32(message);
    w.u64(wParam);
    w.u64(static_cast<std::uint64_t>(lParam));
    w.u32(currentProcessId());
    return w;
}

// The bits from kSlotShift up hold the slot. Callers take 0 as an id that belongs to no process's
// slot.
DWORD slotOf(DWORD id)
{
    return id >> kSlotShift;
}

// Live slots of other processes, with the pid each one recorded.
std::vector<std::pair<DWORD, pid_t>> otherSlots()
{
    std::vector<std::pair<DWORD, pid_t>> slots;
    const DWORD own = ensureServer();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(slotServer().folder(), ec)) {
        unsigned slot = 0;
        const std::string name = entry.path().filename().string();
        // "slot-" + 3 hex digits + ".lock" makes 13 characters, so "slot-01A.lock" yields slot 26.
        // The .sock files and our own slot are passed over.
        if (name.size() != 13 || !name.ends_with(".lock") || std::sscanf(name.c_str(), "slot-%3X", &slot) != 1
            || slot == 0 || slot > kMaxSlot || slot == own)
            continue;
        char text[32] = {};
        const UniqueFd fd(::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd)
            continue;
        // The buffer is zeroed and one byte is held back, so the text stays terminated; an empty
        // or unreadable file gives pid 0.
        [[maybe_unused]] auto n = ::read(fd.get(), text, sizeof text - 1);
        slots.emplace_back(slot, static_cast<pid_t>(std::atol(text)));
    }
    // Directory order is unspecified; sorting makes the lowest slot the first one asked.
    std::sort(slots.begin(), slots.end());
    return slots;
}

} // namespace

DWORD ensureServer()
{
    return slotServer().ensure();
}

// False for a window of this process as well as for a failed exchange; *result is written only on
// success.
bool remoteSend(DWORD id, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT* result)
{
    const DWORD slot = slotOf(id);
    if (slot == 0 || slot == ensureServer())
        return false;
    Writer w = request(kSend, id, message, wParam, lParam);
    // The structure's address means nothing in another process, so its contents travel behind the
    // request. The leading byte tells a null pointer (0) from a structure (1).
    if (message == WM_COPYDATA) {
        auto cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        w.u8(cds ? 1 : 0);
        if (cds) {
            // Refuses an oversized block, or a size without data, before anything is sent.
            if (cds->cbData > kMaxCopyData || (cds->cbData && !cds->lpData))
                return false;
            w.u64(cds->dwData);
            w.u32(cds->cbData);
            w.bytes(cds->lpData, cds->cbData);
        }
    }
    Reply reply;
    // The only exchange that serves incoming messages while it waits, as the receiver may call
    // back into this thread.
    if (!exchange(slot, w, &reply, timeoutMs, true) || !reply.ok)
        return false;
    *result = reply.result;
    return true;
}

// Waits for the peer's reply to the post, so false also covers a peer that took longer than
// kQueryTimeoutMs to answer.
bool remotePost(DWORD id, UINT message, WPARAM wParam, LPARAM lParam)
{
    const DWORD slot = slotOf(id);
    if (slot == 0 || slot == ensureServer())
        return false;
    Reply reply;
    return exchange(slot, request(kPost, id, message, wParam, lParam), &reply, kQueryTimeoutMs, false) && reply.ok;
}

std::optional<RemoteWindow> remoteQuery(DWORD id)
{
    const DWORD slot = slotOf(id);
    if (slot == 0 || slot == ensureServer())
        return std::nullopt;
    Reply reply;
    if (!exchange(slot, request(kQuery, id, 0, 0, 0), &reply, kQueryTimeoutMs, false) || !reply.ok)
        return std::nullopt;
    return RemoteWindow{reply.threadId, reply.processId, reply.title};
}

// Asks the processes one after another and stops at the first match. Each silent peer can cost the
// full reply time-out, so three of them delay the result by about 6 seconds.
HWND remoteFind(const std::u16string* className, const std::u16string* title)
{
    for (const auto& [slot, pid] : otherSlots()) {
        Writer w = request(kFind, 0, 0, 0, 0);
        // Bit 1 marks a class name, bit 2 a title, 3 both. Null and empty strings are both written
        // as empty text, so only these bits tell them apart.
        w.u8(static_cast<std::uint8_t>((className ? 1 : 0) | (title ? 2 : 0)));
        w.text(className ? *className : std::u16string());
        w.text(title ? *title : std::u16string());
        Reply reply;
        if (exchange(slot, w, &reply, kQueryTimeoutMs, false) && reply.ok)
            return handleFromId(static_cast<DWORD>(reply.result));
    }
    return nullptr;
}

HWND remoteMainWindow(pid_t pid)
{
    // Goes on after a failed exchange, in case another slot file records the same pid.
    for (const auto& [slot, owner] : otherSlots()) {
        if (owner != pid)
            continue;
        Reply reply;
        if (exchange(slot, request(kMain, 0, 0, 0, 0), &reply, kQueryTimeoutMs, false) && reply.ok)
            return handleFromId(static_cast<DWORD>(reply.result));
    }
    return nullptr;
}

} // namespace detail

namespace {

std::mutex g_allowedMutex;
// Callers hold g_allowedMutex while they use the set.
std::set<UINT>& allowedMessages()
{
    static std::set<UINT> allowed;
    return allowed;
}

} // namespace

bool crossesProcesses(UINT message)
{
    switch (message) {
    case WM_COPYDATA:
    // Integers only: a command id and a window id, a key, a state.
    case WM_NULL:
    case WM_CLOSE:
    case WM_QUIT:
    case WM_ACTIVATEAPP:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case 0x0111: // WM_COMMAND: lParam is a window id, looked up, never read through
        return true;
    default:
        break;
    }
    // The range of registered window messages, which passes without being allowed one by one.
    if (message >= 0xC000 && message <= 0xFFFF)
        return true;
    std::lock_guard lock(g_allowedMutex);
    // For example, 0x0401 passes only after allowAcrossProcesses(0x0401), while an allowed id
    // below WM_USER is still refused.
    return message >= WM_USER && allowedMessages().contains(message);
}

void allowAcrossProcesses(UINT message)
{
    std::lock_guard lock(g_allowedMutex);
    allowedMessages().insert(message);
}

bool peerCredentialsAllowed(uid_t peerUid, uid_t ownUid)
{
    // Equality only: a peer with uid 0 is refused by a process with uid 1000.
    return peerUid == ownUid;
}

bool isTrustedPeer(int socketFd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // A failed query or a short answer counts as a refusal.
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return false;
    return peerCredentialsAllowed(credentials.uid, ::getuid());
}

} // namespace compat
