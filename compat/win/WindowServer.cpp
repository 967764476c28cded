// The process's window server. Every process that makes a window takes a
// slot in <runtime>/windows: "slot-XXX.lock" (flock'ed while the process
// lives, holding its pid) and "slot-XXX.sock" (its listening socket). A
// window id carries its slot, so a message to another process's window is
// routed to that socket. Peers must have our uid.
//
// Frame: u32 body length (LE), then the body. Request body: u8 kind, u32
// window, u32 message, u64 wParam, u64 lParam, u32 sender pid, then per kind
// (WM_COPYDATA send: u8 has data, u64 dwData, u32 cbData, cbData bytes; find:
// u8 flags, u16 n, n UTF-16LE units, u16 m, m units). Reply body: u8 ok,
// i64 result, u32 thread id, u32 pid, u16 n, n UTF-16LE units (title).
#include "compat/win/Paths.h"
#include "compat/win/WindowInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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

// The numbers are the first byte of a request body and travel between processes, so all processes
// sharing the folder must agree on them. handleRequest answers an unknown kind with ok = 0.
enum Kind : std::uint8_t { kSend = 1, kPost = 2, kQuery = 3, kFind = 4, kMain = 5 };

// Leaves room beside the largest WM_COPYDATA block for the fields in front of it: the fixed
// request header takes 1 + 4 + 4 + 8 + 8 + 4 = 29 bytes and the has-data byte, dwData and cbData
// another 13, so 42 of the spare 256 are used.
constexpr std::uint32_t kMaxBody = 64u * 1024 * 1024 + 256;
constexpr std::uint32_t kMaxCopyData = 64u * 1024 * 1024;
constexpr std::size_t kMaxConnections = 256;
// Limit for posts, queries and searches, which the peer's server thread answers by itself. A send
// uses its caller's limit instead, because its reply waits for a window procedure.
constexpr int kQueryTimeoutMs = 2000;

// Collects a body field by field. Fields carry no tags or padding, so the order of the calls must
// match the order in which the other end reads them.
class Writer
{
public:
    void u8(std::uint8_t v) { m_bytes.push_back(v); }
    void u16(std::uint16_t v) { put(v, 2); }
    void u32(std::uint32_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    void text(const std::u16string& s)
    {
        // The count is a u16, so longer text is cut: of 70000 units the first 65535 are sent. No
        // terminator is written.
        const std::size_t n = std::min<std::size_t>(s.size(), 0xFFFF);
        u16(static_cast<std::uint16_t>(n));
        for (std::size_t i = 0; i < n; ++i)
            u16(s[i]);
    }
    void bytes(const void* data, std::size_t size)
    {
        auto p = static_cast<const std::uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
    }
    // The length counts the body alone, not its own four bytes. The body is copied, so the writer
    // can still be used afterwards.
    std::vector<std::uint8_t> frame() const
    {
        Writer out;
        out.u32(static_cast<std::uint32_t>(m_bytes.size()));
        out.bytes(m_bytes.data(), m_bytes.size());
        return out.m_bytes;
    }

private:
    // Lowest byte first whatever the host's byte order: put(0x1234, 2) appends 0x34, then 0x12.
    void put(std::uint64_t v, int size)
    {
        for (int i = 0; i < size; ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t> m_bytes;
};

// Reads fields from a buffer it does not own, which must outlive the reader and the pointers
// take() returns. A failure sticks: after one short read the later ones fail too and give 0, an
// empty string or null, so a caller can read several fields and test ok() once.
class Reader
{
public:
    Reader(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    { }
    bool ok() const { return m_ok; }
    std::size_t left() const { return m_size - m_pos; }
    std::uint64_t get(std::size_t size)
    {
        // Comparing with what is left, instead of adding size to m_pos, keeps a huge size from
        // wrapping round. The size must be at most 8, the width of the value the bytes are shifted
        // into.
        if (!m_ok || left() < size) {
            m_ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < size; ++i)
            v |= static_cast<std::uint64_t>(m_data[m_pos + i]) << (8 * i);
        m_pos += size;
        return v;
    }
    std::u16string text()
    {
        const std::size_t n = get(2);
        // Tested before the string is allocated, so a count larger than the data behind it costs
        // nothing.
        if (!m_ok || left() < n * 2) {
            m_ok = false;
            return {};
        }
        std::u16string s(n, u'\0');
        for (std::size_t i = 0; i < n; ++i)
            s[i] = static_cast<char16_t>(get(2));
        return s;
    }
    // Returns a pointer into the buffer without copying. Null means failure; a size of 0 succeeds
    // as long as no earlier read failed.
    const std::uint8_t* take(std::size_t size)
    {
        if (!m_ok || left() < size) {
            m_ok = false;
            return nullptr;
        }
        const std::uint8_t* p = m_data + m_pos;
        m_pos += size;
        return p;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

struct Reply
{
    bool ok = false;
    LRESULT result = 0;
    DWORD threadId = 0;
    DWORD processId = 0;
    std::u16string title;
};

// The reply has the same fields for each kind of request, unused ones left at 0. With an empty
// title the body is 1 + 8 + 4 + 4 + 2 = 19 bytes and the frame 23. A negative result survives, as
// exchange casts the u64 back.
std::vector<std::uint8_t> encodeReply(const Reply& reply)
{
    Writer w;
    w.u8(reply.ok ? 1 : 0);
    w.u64(static_cast<std::uint64_t>(reply.result));
    w.u32(reply.threadId);
    w.u32(reply.processId);
    w.text(reply.title);
    return w.frame();
}

bool sendAll(int fd, const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send may accept part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
        // an error return; otherwise SIGPIPE would by default end the process.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// One accepted connection; replies may be written from any thread.
struct Connection
{
    explicit Connection(int socket)
        : fd(socket)
    { }
    // Runs when the last shared_ptr goes. The server thread's list holds one and so does the
    // onDone of each unanswered send, so the descriptor cannot be closed and its number reused
    // while an answer is still due.
    ~Connection() { ::close(fd); }
    void reply(const Reply& r)
    {
        // Keeps frames whole when the server thread and a window's owner thread answer at the same
        // time. A failed write is ignored; the poll loop notices that the peer has gone.
        std::lock_guard lock(writeMutex);
        sendAll(fd, encodeReply(r));
    }
    int fd;
    std::mutex writeMutex;
    // Bytes received but not yet handled, possibly part of a frame. Used by the server thread
    // alone, so it needs no lock.
    std::vector<std::uint8_t> in;
};

fs::path slotPath(const fs::path& folder, DWORD slot, const char* suffix)
{
    char name[32];
    // Slot 10 gives "slot-00A.lock". Three digits hold slots up to kMaxSlot (0xFFF), and
    // otherSlots relies on the fixed length of the name.
    std::snprintf(name, sizeof name, "slot-%03X.%s", static_cast<unsigned>(slot), suffix);
    return folder / name;
}

bool fillAddress(const fs::path& path, sockaddr_un* address)
{
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    const std::string text = path.string();
    // The path must fit together with its terminator: sun_path has 108 bytes on Linux, so 107 is
    // the longest path accepted.
    if (text.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Runs on the server thread and leads to one reply per request. Leaving the switch sends reply,
// which reports failure unless a case filled it in; a send that was queued returns early and is
// answered through onDone. The body lies in the connection's input buffer, so whatever outlives
// this call must be copied.
void handleRequest(const std::shared_ptr<Connection>& connection, const std::uint8_t* body, std::size_t size)
{
    Reader r(body, size);
    const auto kind = static_cast<std::uint8_t>(r.get(1));
    const auto id = static_cast<DWORD>(r.get(4));
    const auto message = static_cast<UINT>(r.get(4));
    const auto wParam = static_cast<WPARAM>(r.get(8));
    auto lParam = static_cast<LPARAM>(r.get(8));
    r.get(4); // sender pid: informational
    Reply reply;
    // One test covers the whole fixed header, since a short read makes the later ones fail as
    // well.
    if (!r.ok()) {
        connection->reply(reply);
        return;
    }
    HWND window = handleFromId(id);
    auto info = localWindow(id);
    switch (kind) {
    case kSend: {
        std::shared_ptr<void> keepAlive;
        if (message == WM_COPYDATA && r.get(1) != 0) {
            // The structure and its bytes share one allocation owner: lParam points at cds and
            // cds.lpData into data, so both must live until the window procedure has finished.
            // keepAlive sees to that.
            struct Block
            {
                COPYDATASTRUCT cds{};
                std::vector<std::uint8_t> data;
            };
            auto block = std::make_shared<Block>();
            block->cds.dwData = static_cast<ULONG_PTR>(r.get(8));
            block->cds.cbData = static_cast<DWORD>(r.get(4));
            const std::uint8_t* data = r.take(block->cds.cbData);
            // Must come before the copy, because take returns null when cbData exceeds what
            // arrived. Bytes left over after the block also make the request fail.
            if (!r.ok() || r.left() != 0 || block->cds.cbData > kMaxCopyData)
                break;
            block->data.assign(data, data + block->cds.cbData);
            block->cds.lpData = block->data.empty() ? nullptr : block->data.data();
            // Replaces the lParam from the header, which was an address in the sending process.
            lParam = reinterpret_cast<LPARAM>(&block->cds);
            keepAlive = block;
        } else if (message == WM_COPYDATA) {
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
        // Called on completion, which may happen on another thread than this one. Capturing the
        // connection keeps its socket open even if the server thread has dropped it from its list
        // by then.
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
        // WM_COPYDATA cannot be posted: its lParam is an address in the sending process, and a
        // post request carries no copy of the data.
        reply.ok = info && message != WM_COPYDATA &&
                   info->queue->post(MSG{window, message, wParam, lParam, tickCount(), {0, 0}});
        break;
    case kQuery:
        if (info) {
            reply.ok = true;
            reply.threadId = info->threadId;
            reply.processId = currentProcessId();
            reply.title = info->title;
        }
        break;
    case kFind: {
        // Bit 0 says that the class name counts, bit 1 the title. Both strings are present either
        // way, so an empty name can be told from "any": flags 2 with an empty title finds windows
        // without a title.
        const auto flags = r.get(1);
        const std::u16string className = r.text();
        const std::u16string title = r.text();
        if (!r.ok())
            break;
        HWND found = findLocalWindow((flags & 1) ? &className : nullptr, (flags & 2) ? &title : nullptr);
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
    // One read per poll round; poll reports the descriptor again if more is waiting, so a busy
    // peer cannot hold up the others here. MSG_DONTWAIT makes an early wake-up return EAGAIN,
    // which keeps the connection.
    const ssize_t n = ::recv(connection->fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    if (n == 0)
        return false;
    auto& in = connection->in;
    in.insert(in.end(), buffer, buffer + n);
    while (in.size() >= 4) {
        Reader header(in.data(), 4);
        const auto length = static_cast<std::uint32_t>(header.get(4));
        // Tested as soon as the length is known, so the buffer does not grow towards a frame that
        // would be refused anyway.
        if (length > kMaxBody)
            return false;
        if (in.size() < 4 + std::size_t{length})
            break;
        // The frame is erased after the call, not before, as the body is read in place. A 29-byte
        // body is handled once 33 bytes are there; what follows them stays for the next round of
        // the loop.
        handleRequest(connection, in.data() + 4, length);
        in.erase(in.begin(), in.begin() + 4 + length);
    }
    return true;
}

// Owns the slot and the thread serving it. m_mutex guards the members, and ensure() holds it while
// stop() joins the thread. This cannot deadlock because run() is static, gets its descriptors by
// value and does not take that mutex; code reached from handleRequest must not call ensureServer()
// either.
class Server
{
public:
    ~Server() { stop(); }

    DWORD ensure()
    {
        std::lock_guard lock(m_mutex);
        const fs::path folder = runtimeFolder() / "windows";
        // The folder is worked out anew on each call, so a changed runtime folder moves the server
        // there.
        if (m_slot != 0 && folder == m_folder)
            return m_slot;
        const DWORD previous = m_slot;
        stop();
        if (!ensurePrivateFolder(folder))
            return 0;
        m_folder = folder;
        // Tries the old slot first after a move, since the ids of existing windows carry it in
        // their upper bits.
        if (previous != 0 && claim(previous))
            return m_slot;
        for (DWORD slot = 1; slot <= kMaxSlot; ++slot) {
            if (claim(slot))
                return m_slot;
        }
        return 0;
    }

    DWORD slot()
    {
        std::lock_guard lock(m_mutex);
        return m_slot;
    }

    fs::path folder()
    {
        std::lock_guard lock(m_mutex);
        return m_folder;
    }

private:
    // Takes the slot if nobody holds it. Members are set only after the socket is listening, so a
    // failed attempt leaves nothing for stop() to undo and ensure() can go on to the next slot.
    bool claim(DWORD slot)
    {
        const fs::path lockPath = slotPath(m_folder, slot, "lock");
        const fs::path socketPath = slotPath(m_folder, slot, "sock");
        sockaddr_un address;
        if (!fillAddress(socketPath, &address))
            return false;
        int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd < 0)
            return false;
        // The lock decides who owns the slot, and the kernel releases it when the process ends,
        // however it ends. Only after getting it may the socket path be unlinked: what lies there
        // is then a leftover, which would make bind fail.
        if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
            ::close(lockFd);
            return false;
        }
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(lockFd, 0) != 0 || ::pwrite(lockFd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
            ::close(lockFd);
            return false;
        }
        ::unlink(socketPath.c_str());
        int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(listenFd, 64) != 0) {
            if (listenFd >= 0)
                ::close(listenFd);
            ::close(lockFd);
            return false;
        }
        m_stopFd = eventfd(0, EFD_CLOEXEC);
        m_lockFd = lockFd;
        m_listenFd = listenFd;
        m_socketPath = socketPath;
        m_slot = slot;
        m_thread = std::thread([listenFd, stopFd = m_stopFd] { run(listenFd, stopFd); });
        return true;
    }

    void stop()
    {
        // The thread must be joined before the descriptors are closed, as it still polls them.
        if (m_thread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(m_stopFd, &one, sizeof one);
            m_thread.join();
        }
        // The socket path goes while the lock is still held. The other way round, another process
        // could claim the slot in between and lose its new socket.
        if (m_listenFd >= 0) {
            ::unlink(m_socketPath.c_str());
            ::close(m_listenFd);
        }
        for (int fd : {m_stopFd, m_lockFd}) {
            if (fd >= 0)
                ::close(fd);
        }
        m_listenFd = m_stopFd = m_lockFd = -1;
        m_slot = 0;
    }

    static void run(int listenFd, int stopFd)
    {
        std::vector<std::shared_ptr<Connection>> connections;
        for (;;) {
            // Entry 0 is the stop event, entry 1 the listening socket, and connection i has entry
            // i + 2. New connections are therefore accepted after the loop over the old ones.
            std::vector<pollfd> fds{{stopFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
            for (auto& c : connections)
                fds.push_back({c->fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[0].revents)
                return;
            std::vector<std::shared_ptr<Connection>> keep;
            for (std::size_t i = 0; i < connections.size(); ++i) {
                const auto revents = fds[i + 2].revents;
                // A connection stays if nothing happened or its data was well framed. A hang-up or
                // error without readable data drops it.
                if (!revents || ((revents & POLLIN) && readFrames(connections[i])))
                    keep.push_back(connections[i]);
            }
            connections.swap(keep);
            if (fds[1].revents & POLLIN) {
                int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    // Connections over the limit, or from another uid, are closed without an
                    // answer; the other end sees end of file.
                    if (connections.size() < kMaxConnections && isTrustedPeer(fd))
                        connections.push_back(std::make_shared<Connection>(fd));
                    else
                        ::close(fd);
                }
            }
        }
    }

    std::mutex m_mutex;
    fs::path m_folder;
    fs::path m_socketPath;
    DWORD m_slot = 0;
    int m_lockFd = -1;
    int m_listenFd = -1;
    int m_stopFd = -1;
    std::thread m_thread;
};

Server& server()
{
    static Server instance;
    return instance;
}

// Returns a descriptor the caller must close, or -1. The uid is checked on this side too, so
// nothing is sent to a socket another user is listening on.
int connectSlot(const fs::path& folder, DWORD slot)
{
    sockaddr_un address;
    if (slot == 0 || !fillAddress(slotPath(folder, slot, "sock"), &address))
        return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 || !isTrustedPeer(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one request and reads its reply. With serve set, the calling thread
// serves messages sent to it while it waits (re-entrant SendMessage).
bool exchange(DWORD slot, const Writer& request, Reply* reply, int timeoutMs, bool serve)
{
    // Brings the folder up to date before it is read for connecting.
    ensureServer();
    const int fd = connectSlot(server().folder(), slot);
    if (fd < 0)
        return false;
    bool ok = sendAll(fd, request.frame());
    std::vector<std::uint8_t> in;
    // Without serving, two threads sending to each other's windows in different processes would
    // both wait for good: each reply needs the other thread to run its window procedure.
    std::shared_ptr<ThreadQueue> queue = serve ? currentQueue() : nullptr;
    // For an unlimited wait (-1) the deadline is simply now, and the flag passed to toPollTimeout
    // says that it does not count.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    bool complete = false;
    while (ok && !complete) {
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
            // Uses the same codes as ThreadQueue::wait: 2 for the socket, 0 for a time-out or
            // error. An interrupted poll becomes 1, which just starts another round.
            which = rc > 0 ? 2 : (rc < 0 && errno == EINTR ? 1 : 0);
        }
        if (which == 0) {
            ok = false;
        } else if (which == 2) {
            std::uint8_t buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                // End of file before a full reply is a failure; an interrupted read is tried
                // again.
                ok = n < 0 && errno == EINTR;
                continue;
            }
            in.insert(in.end(), buffer, buffer + n);
            if (in.size() >= 4) {
                Reader header(in.data(), 4);
                const auto length = header.get(4);
                if (length > kMaxBody)
                    ok = false;
                else if (in.size() >= 4 + length) {
                    Reader body(in.data() + 4, length);
                    reply->ok = body.get(1) != 0;
                    reply->result = static_cast<LRESULT>(body.get(8));
                    reply->threadId = static_cast<DWORD>(body.get(4));
                    reply->processId = static_cast<DWORD>(body.get(4));
                    reply->title = body.text();
                    ok = body.ok();
                    complete = true;
                }
            }
        }
    }
    ::close(fd);
    // drain() cleared the queue's readiness, but posted messages may still be in it. Waking it
    // makes the descriptor readable again, so the thread's own loop does not sleep on them.
    if (queue && queue->hasInput())
        queue->wake();
    // False does not prove that nothing happened: after a time-out the peer may still carry out
    // the request.
    return ok && complete;
}

// Writes the header shared by all kinds. WM_COPYDATA sends and searches append their own fields to
// the returned writer.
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

// The upper bits of an id name the slot: 0x00300005 >> 20 is 3, and the window's counter is 5.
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
    for (const auto& entry : fs::directory_iterator(server().folder(), ec)) {
        unsigned slot = 0;
        const std::string name = entry.path().filename().string();
        // "slot-XXX.lock" has 13 characters. Our own slot is left out, as callers look through the
        // local table themselves.
        if (name.size() != 13 || !name.ends_with(".lock") || std::sscanf(name.c_str(), "slot-%3X", &slot) != 1 ||
            slot == 0 || slot > kMaxSlot || slot == own)
            continue;
        // Zero-filled and read one byte short, so the text is terminated; an empty file gives pid
        // 0.
        char text[32] = {};
        int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        [[maybe_unused]] auto n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        slots.emplace_back(slot, static_cast<pid_t>(std::atol(text)));
    }
    // Directory order is arbitrary; sorting makes searches ask the slots in ascending order.
    std::sort(slots.begin(), slots.end());
    return slots;
}

} // namespace

DWORD ensureServer()
{
    return server().ensure();
}

bool remoteSend(DWORD id, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT* result)
{
    const DWORD slot = slotOf(id);
    // Slot 0 marks windows that exist inside one process only. An id with our own slot got here
    // because the local table does not have it, so the window is gone and asking ourselves would
    // be pointless.
    if (slot == 0 || slot == ensureServer())
        return false;
    Writer w = request(kSend, id, message, wParam, lParam);
    if (message == WM_COPYDATA) {
        auto cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        w.u8(cds ? 1 : 0);
        if (cds) {
            if (cds->cbData > kMaxCopyData || (cds->cbData && !cds->lpData))
                return false;
            w.u64(cds->dwData);
            w.u32(cds->cbData);
            w.bytes(cds->lpData, cds->cbData);
        }
    }
    Reply reply;
    // Serves sends to this thread while waiting, unlike the other requests. *result is left alone
    // on failure.
    if (!exchange(slot, w, &reply, timeoutMs, true) || !reply.ok)
        return false;
    *result = reply.result;
    return true;
}

bool remotePost(DWORD id, UINT message, WPARAM wParam, LPARAM lParam)
{
    const DWORD slot = slotOf(id);
    if (slot == 0 || slot == ensureServer())
        return false;
    Reply reply;
    // True means that the peer queued the message, not that the window has handled it.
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

HWND remoteFind(const std::u16string* className, const std::u16string* title)
{
    // The first slot with a match wins; one that does not answer or finds nothing is passed over,
    // after at most kQueryTimeoutMs of waiting for its reply.
    for (const auto& [slot, pid] : otherSlots()) {
        Writer w = request(kFind, 0, 0, 0, 0);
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

bool peerCredentialsAllowed(uid_t peerUid, uid_t ownUid)
{
    return peerUid == ownUid;
}

// Asks the kernel who is at the other end, so nothing the peer writes matters. Used for accepted
// and for outgoing connections; if the credentials cannot be read, the answer is no.
bool isTrustedPeer(int socketFd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return false;
    return peerCredentialsAllowed(credentials.uid, ::getuid());
}

} // namespace compat
