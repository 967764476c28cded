/*
 * Lets other processes reach this process's windows over a Unix socket. ensure() claims a numbered
 * slot by locking a file, binds the socket beside it and starts a thread in run(), which polls the
 * connections, cuts incoming bytes into frames and hands them to handleRequest(). Queries, finds
 * and posts are answered on that thread; a send goes to the window's queue and is answered later
 * through onDone. Both paths append to the connection's locked output buffer, and an eventfd wakes
 * the poll loop to write it. stop() joins the thread before closing the descriptors it polls.
 */
#include "compat/win/SlotServer.h"

#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "compat/win/WindowFrames.h"
#include "compat/win/WindowInternal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace compat::detail {

namespace {

constexpr std::size_t kMaxConnections = 256;
// Reply bytes a peer may leave unread before its connection is dropped.
constexpr std::size_t kMaxQueuedReply = 1u << 20;

// One accepted connection. Replies are queued from any thread (an owner
// thread answering a send) and written by the server thread alone, without
// blocking: a peer that never reads cannot hold up a window's thread.
struct Connection
{
    Connection(int socket, std::shared_ptr<UniqueFd> wakeFd)
        : owner(socket)
        , fd(socket)
        , wake(std::move(wakeFd))
    {
        // The kernel's own record of the peer, not something the peer sends; peerPid stays 0 if it
        // cannot be read.
        ucred credentials{};
        socklen_t size = sizeof credentials;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && size == sizeof credentials)
            peerPid = static_cast<DWORD>(credentials.pid);
    }
    void reply(const Reply& r)
    {
        const auto bytes = encodeReply(r);
        {
            std::lock_guard lock(outMutex);
            if (overflowed)
                return;
            // A reply that would pass the limit is left out whole, not cut: with 1,048,000 bytes
            // queued, 600 more make 1,048,600, above 1,048,576, and mark the overflow.
            if (out.size() + bytes.size() > kMaxQueuedReply) {
                overflowed = true;
            } else {
                out.insert(out.end(), bytes.begin(), bytes.end());
            }
        }
        // Reached on a fresh overflow too: the server thread may be asleep in poll and has to
        // wake, either to send the reply or to drop the connection.
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake->get(), &one, sizeof one);
    }
    bool hasOutput()
    {
        std::lock_guard lock(outMutex);
        return !out.empty() || overflowed;
    }
    // Writes what the socket takes now; false when the connection must go.
    bool flush()
    {
        std::lock_guard lock(outMutex);
        if (overflowed)
            return false;
        while (!out.empty()) {
            const ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            if (n <= 0)
                return false;
            // The socket may take only part; the rest stays at the front for the next call, so the
            // byte order holds.
            out.erase(out.begin(), out.begin() + n);
        }
        return true;
    }
    UniqueFd owner;
    int fd; // owner's descriptor, read without a call
    std::shared_ptr<UniqueFd> wake; // the server thread's; outlives it while replies may come
    DWORD peerPid = 0;
    std::mutex outMutex;
    std::vector<std::uint8_t> out;
    bool overflowed = false;
    std::vector<std::uint8_t> in;
};

// Runs on the server thread. body points into connection->in, so it holds only until readFrames
// erases the frame. Apart from a send its queue accepts, a request gets its reply before this
// returns.
void handleRequest(const std::shared_ptr<Connection>& connection, const std::uint8_t* body, std::size_t size)
{
    Reply reply;
    std::optional<Request> request = parseRequest({body, size});
    if (!request) {
        connection->reply(reply);
        return;
    }
    const DWORD id = request->window;
    const UINT message = request->message;
    const WPARAM wParam = request->wParam;
    LPARAM lParam = request->lParam;
    HWND window = handleFromId(id);
    auto info = localWindow(id);
    // Another process's pointer means nothing here, and reading through it
    // could crash the window's thread: only integers and copied bytes cross.
    if ((request->kind == kSend || request->kind == kPost) && !crossesProcesses(message)) {
        std::fprintf(stderr, "%s: message 0x%04X from process %u refused: it carries a pointer\n",
            programName().c_str(), message, static_cast<unsigned>(connection->peerPid));
        connection->reply(reply);
        return;
    }
    switch (request->kind) {
    case kSend: {
        std::shared_ptr<void> keepAlive;
        if (message == WM_COPYDATA && request->hasCopyData) {
            // The structure and the bytes it points to share one allocation, which keepAlive holds
            // for as long as the SentMessage lives. The window's thread may read them long after
            // this function has returned.
            struct Block
            {
                COPYDATASTRUCT cds{};
                std::vector<std::uint8_t> data;
            };
            auto block = std::make_shared<Block>();
            block->cds.dwData = request->dwData;
            block->data = std::move(request->copyData);
            block->cds.cbData = static_cast<DWORD>(block->data.size());
            block->cds.lpData = block->data.empty() ? nullptr : block->data.data();
            lParam = reinterpret_cast<LPARAM>(&block->cds);
            keepAlive = block;
        } else if (message == WM_COPYDATA) {
            // Without copied data, lParam is only a number from the other process, so the window
            // gets 0 and not a foreign address.
            lParam = 0;
        }
        if (!info)
            break;
        auto sent = std::make_shared<SentMessage>();
        sent->window = window;
        sent->message = message;
        sent->wParam = wParam;
        sent->lParam = lParam;
        sent->keepAlive = std::move(keepAlive);
        // Never 0 here: an unknown peer must not pass as this process.
        sent->senderPid = connection->peerPid ? connection->peerPid : 0xFFFFFFFFu;
        // Capturing the shared_ptr keeps the Connection alive even if run() drops it before the
        // window answers; the late reply then lands in a buffer that is no longer sent.
        sent->onDone = [connection](SentMessage& done) {
            Reply answer;
            answer.ok = done.delivered;
            answer.result = done.result;
            connection->reply(answer);
        };
        if (info->queue->pushSent(sent))
            return; // answered when the owner thread has handled it
        break;
    }
    case kPost:
        // A posted MSG has no keepAlive to own a data block, so WM_COPYDATA can only be sent.
        reply.ok = info && message != WM_COPYDATA
            && info->queue->post({MSG{window, message, wParam, lParam, tickCount(), {0, 0}}});
        break;
    // Answered without going through the window's queue, so a busy owner thread does not delay it.
    case kQuery:
        if (info) {
            reply.ok = true;
            reply.threadId = info->threadId;
            reply.processId = currentProcessId();
            reply.title = info->title;
        }
        break;
    case kFind: {
        // The bits tell a name that was not given from an empty one: flags 2 passes a null class
        // and the title, flags 3 passes both.
        const auto flags = request->findFlags;
        HWND found
            = findLocalWindow((flags & 1) ? &request->className : nullptr, (flags & 2) ? &request->title : nullptr);
        reply.ok = found != nullptr;
        reply.result = static_cast<LRESULT>(handleId(found));
        break;
    }
    case kMain: {
        HWND found = localMainWindow();
        reply.ok = found != nullptr;
        reply.result = static_cast<LRESULT>(handleId(found));
        break;
    }
    default:
        break;
    }
    connection->reply(reply);
}

// Reads complete frames; false when the peer broke the framing.
bool readFrames(const std::shared_ptr<Connection>& connection)
{
    std::uint8_t buffer[65536];
    // One read per pass, so a busy peer cannot hold the loop; bytes left in the socket make the
    // next poll return at once.
    const ssize_t n = ::recv(connection->fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    if (n == 0)
        return false;
    auto& in = connection->in;
    in.insert(in.end(), buffer, buffer + n);
    for (;;) {
        const std::int64_t frame = frameSize(in);
        if (frame < 0)
            return false;
        if (frame == 0)
            break;
        // frame counts the 4 leading bytes too: a frame of 20 has its 16-byte body at offset 4.
        // The erase must come after the call, which reads the body in place. An incomplete tail
        // stays in the buffer for the next read.
        handleRequest(connection, in.data() + 4, static_cast<std::size_t>(frame) - 4);
        in.erase(in.begin(), in.begin() + frame);
    }
    return true;
}

} // namespace

// Loops over partial sends: if 60 of 100 bytes are taken, it goes on at offset 60. On false, part
// of the data may already be out. MSG_NOSIGNAL turns a closed peer into an error return where
// SIGPIPE could end the process.
bool sendAll(int fd, const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The number is hexadecimal, padded to three digits: slot 26 with "sock" gives slot-01A.sock.
fs::path slotPath(const fs::path& folder, DWORD slot, const char* suffix)
{
    char name[32];
    std::snprintf(name, sizeof name, "slot-%03X.%s", static_cast<unsigned>(slot), suffix);
    return folder / name;
}

bool fillAddress(const fs::path& path, sockaddr_un* address)
{
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    const std::string text = path.string();
    // Equal length fails as well, since the terminating zero needs a byte: with Linux's 108-byte
    // sun_path, 107 characters fit.
    if (text.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, text.c_str(), text.size() + 1);
    return true;
}

SlotServer& slotServer()
{
    static SlotServer instance;
    return instance;
}

SlotServer::~SlotServer()
{
    // A std::thread destroyed while still joinable would terminate the process, so the thread is
    // joined here.
    stop();
}

DWORD SlotServer::ensure()
{
    std::lock_guard lock(m_mutex);
    const fs::path folder = runtimeFolder() / "windows";
    if (m_slot != 0 && folder == m_folder)
        return m_slot;
    // Saved first because stop() resets m_slot. The old number is tried before the others, so a
    // moved folder changes the slot only when that one cannot be claimed.
    const DWORD previous = m_slot;
    stop();
    sockaddr_un probe;
    // No slot has a longer file name than the last, so this one check shows early whether the
    // folder's path is too long for a socket address.
    if (!ensurePrivateFolder(folder) || !fillAddress(slotPath(folder, kMaxSlot, "sock"), &probe))
        return 0; // windows stay inside this process
    m_folder = folder;
    if (previous != 0 && claim(previous))
        return m_slot;
    for (DWORD slot = 1; slot <= kMaxSlot; ++slot) {
        if (claim(slot))
            return m_slot;
    }
    return 0;
}

DWORD SlotServer::slot()
{
    std::lock_guard lock(m_mutex);
    return m_slot;
}

fs::path SlotServer::folder()
{
    std::lock_guard lock(m_mutex);
    return m_folder;
}

// Called with m_mutex held and no thread running. False means this slot cannot be had, and
// ensure() goes on to the next.
bool SlotServer::claim(DWORD slot)
{
    const fs::path lockPath = slotPath(m_folder, slot, "lock");
    const fs::path socketPath = slotPath(m_folder, slot, "sock");
    sockaddr_un address;
    if (!fillAddress(socketPath, &address))
        return false;
    UniqueFd lockFd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    // The flock decides who owns the slot, not the file's existence: the kernel drops it when its
    // holder dies, so a leftover file does not block the slot. Holding it also makes it right to
    // unlink an old socket below.
    if (!lockFd || ::flock(lockFd.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Truncated first, or a shorter pid would leave old digits behind: "678" written over "12345"
    // would keep a stray 5 on a second line.
    if (::ftruncate(lockFd.get(), 0) != 0 || ::pwrite(lockFd.get(), pid.data(), pid.size(), 0) != ssize_t(pid.size()))
        return false;
    ::unlink(socketPath.c_str());
    UniqueFd listenFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The mode is narrowed before listen(), as connections are refused until then.
    if (!listenFd || ::bind(listenFd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(listenFd.get(), 64) != 0)
        return false;
    m_stopFd.reset(eventfd(0, EFD_CLOEXEC));
    auto wakeFd = std::make_shared<UniqueFd>(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_stopFd || !*wakeFd)
        return false;
    m_lockFd = std::move(lockFd);
    m_listenFd = std::move(listenFd);
    m_socketPath = socketPath;
    m_slot = slot;
    // The thread gets plain descriptor numbers and its own share of wakeFd, so it needs no members
    // and no m_mutex; ensure() holds that mutex while stop() joins.
    m_thread = std::thread([listenFd = m_listenFd.get(), stopFd = m_stopFd.get(), wakeFd = std::move(wakeFd)] {
        run(listenFd, stopFd, wakeFd);
    });
    return true;
}

void SlotServer::stop()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_stopFd.get(), &one, sizeof one);
        m_thread.join();
    }
    // The socket is unlinked while the lock is still held. Once the lock is released another
    // process may claim the slot, and a later unlink would remove its new socket.
    if (m_listenFd)
        ::unlink(m_socketPath.c_str());
    m_listenFd.reset();
    m_stopFd.reset();
    m_lockFd.reset();
    m_slot = 0;
}

void SlotServer::run(int listenFd, int stopFd, const std::shared_ptr<UniqueFd>& wakeFd)
{
    std::vector<std::shared_ptr<Connection>> connections;
    for (;;) {
        // Rebuilt on each pass: three fixed entries, then connection i at index i + 3. New
        // connections are accepted only after the loop below, so the two lists stay in step.
        std::vector<pollfd> fds{{stopFd, POLLIN, 0}, {listenFd, POLLIN, 0}, {wakeFd->get(), POLLIN, 0}};
        for (auto& c : connections)
            fds.push_back({c->fd, static_cast<short>(POLLIN | (c->hasOutput() ? POLLOUT : 0)), 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;
        if (fds[2].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto n = ::read(wakeFd->get(), &count, sizeof count);
        }
        std::vector<std::shared_ptr<Connection>> keep;
        for (std::size_t i = 0; i < connections.size(); ++i) {
            const auto revents = fds[i + 3].revents;
            bool alive = !(revents & (POLLERR | POLLNVAL));
            if (alive && (revents & (POLLIN | POLLHUP)))
                alive = readFrames(connections[i]);
            // Replies queued meanwhile (by this thread or a window's) go out
            // as far as the socket takes them.
            if (alive)
                alive = connections[i]->flush();
            if (alive)
                keep.push_back(connections[i]);
        }
        connections.swap(keep);
        if (fds[1].revents & POLLIN) {
            // Accepted even when the table is full, then closed: left in the backlog, it would
            // make poll return at once again and again.
            UniqueFd fd(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
            if (fd && connections.size() < kMaxConnections && isTrustedPeer(fd.get()))
                connections.push_back(std::make_shared<Connection>(fd.release(), wakeFd));
        }
    }
}

} // namespace compat::detail
