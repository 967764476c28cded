/*
 * Listens for the PC on TCP and answers its requests over one phone image, each link on its own
 * thread. start() must succeed before run(), which accepts links, frees a slot through makeRoom()
 * when needed and hands each link to serve(). serve() loops over receive, pair or dispatch, and
 * reply. The accepting thread and a link's thread share a LinkState, from which the first decides
 * which link may be cut. Handlers and the discovery callback take m_imageMutex in turn, while the
 * worker list has no lock because the link threads never touch it.
 */
#include "agent/AgentServer.h"

#include "agent/CommandFamily.h"
#include "agent/Crypto.h"
#include "agent/DeviceHandler.h"
#include "agent/Discovery.h"
#include "agent/Transport.h"
#include "compat/net/UserPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

namespace fs = std::filesystem;

namespace agent {

namespace {

// Links the agent serves at once; more wait in the listen queue.
constexpr std::size_t kMaxLinks = 8;
// Links not yet proven (unpaired, or silent since they opened) never take the
// last slots, so the PC gets in however many strangers hold sockets open.
constexpr std::size_t kMaxUnproven = kMaxLinks - 2;
// Links one address may hold.
constexpr std::size_t kMaxPerPeer = 4;

// The steady clock does not jump when the wall clock is set, so timeouts hold; the values mean
// something only as differences from one another.
std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const char* describe(Connection::Receive result)
{
    switch (result) {
    case Connection::Receive::Ok:
        return "ok";
    case Connection::Receive::Closed:
        return "closed by the PC";
    case Connection::Receive::Stopped:
        return "agent stopping";
    case Connection::Receive::Malformed:
        return "malformed packet header, link dropped";
    case Connection::Receive::TooLarge:
        return "request payload too large, link dropped";
    case Connection::Receive::TimedOut:
        return "request cut off or silent mid-packet, link dropped";
    case Connection::Receive::Failed:
        return "socket or file error, link dropped";
    }
    return "?";
}

// Equal-time compare: how long it takes says nothing about the token.
bool sameDigest(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    // Leaving early here depends on the payload's size alone, not on its bytes.
    if (a.size() != b.size())
        return false;
    // Collects every differing bit: 0x12 against 0x13 leaves 1, which no later byte can clear, so
    // the loop needs no early exit.
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

AgentServer::AgentServer(AgentOptions options, std::unique_ptr<PhoneImage> image)
    : m_options(std::move(options))
    , m_image(std::move(image))
{
    for (const auto& fault : m_options.faults)
        m_faults.add(fault);
    // Computed once, since every pairing request is compared with this digest: the PC sends the 16
    // digest bytes, not the token itself.
    m_tokenDigest
        = md5(std::span(reinterpret_cast<const std::uint8_t*>(m_options.token.data()), m_options.token.size()));
}

AgentServer::~AgentServer()
{
    // Destroying a std::thread that is still joinable ends the process, so every worker is joined
    // first. After run() has returned the list is already empty and this does nothing.
    reap(true);
}

int AgentServer::discoveryPort() const
{
    return m_discovery ? m_discovery->port() : -1;
}

bool AgentServer::start(std::string& error)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Takes a dotted IPv4 address only; a host name is refused here, since nothing resolves it.
    if (::inet_pton(AF_INET, m_options.address.c_str(), &local.sin_addr) != 1) {
        error = "bad address " + m_options.address;
        return false;
    }
    if (m_options.port < 0)
        m_options.port = ntohl(local.sin_addr.s_addr) == INADDR_LOOPBACK ? compat::net::userLoopbackPort() : 7749;
    local.sin_port = htons(static_cast<std::uint16_t>(m_options.port));
    m_listenFd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    // The chain stops at the first call that fails, so errno still belongs to that call when the
    // message is built. SO_REUSEADDR must be set before bind() to let a restarted agent take its
    // port while old links linger in TIME_WAIT.
    if (!m_listenFd.valid() || ::setsockopt(m_listenFd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || ::bind(m_listenFd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
        || ::listen(m_listenFd.get(), 8) != 0) {
        error = "cannot listen on " + m_options.address + ":" + std::to_string(m_options.port) + ": "
            + std::strerror(errno);
        return false;
    }
    // Reads the port back from the socket, because with port 0 only the kernel knows which one was
    // taken.
    socklen_t length = sizeof local;
    ::getsockname(m_listenFd.get(), reinterpret_cast<sockaddr*>(&local), &length);
    m_port = ntohs(local.sin_port);

    if (m_options.discoveryPort >= 0) {
        // The responder runs on its own thread in run(), so the callback takes the same lock as
        // the command handlers. It holds this, which must therefore outlive the responder's
        // thread; run() joins that thread before it returns.
        m_discovery = std::make_unique<DiscoveryResponder>(
            m_options.token, m_options.discoveryKey,
            [this]() -> std::optional<DiscoveryIdentity> {
                std::lock_guard lock(m_imageMutex);
                const auto info = m_image->deviceInfo();
                if (!info)
                    return std::nullopt;
                return DiscoveryIdentity{0, info->brand, info->manufacturer, info->model, info->systemVersion,
                    info->deviceId, info->number2};
            },
            m_pairing);
        if (!m_discovery->open(m_options.address, m_options.discoveryPort, error))
            return false;
    }
    return true;
}

// With all set, shuts down and joins every link; otherwise collects only those marked done, so the
// accept loop can call it on each pass.
void AgentServer::reap(bool all)
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        // Shut down before the join, or the join could wait as long as the link's thread waits for
        // its PC.
        if (all)
            it->connection->shutdown();
        if (all || it->state->done) {
            // The join must come before erase(), which destroys the thread object. erase() returns
            // the next position, so only the other branch advances the iterator.
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void AgentServer::closeToMakeRoom(Worker& worker, const char* why)
{
    // lastRequest starts out equal to opened, so a link that never sent anything counts as silent
    // since it opened. 12500 ms is logged as 12 s.
    const std::int64_t silent = (nowMs() - worker.state->lastRequest) / 1000;
    std::fprintf(stderr, "verdigo-agent: %s: link closed to make room (%s, silent for %lld s)\n",
        worker.connection->peer().c_str(), why, static_cast<long long>(silent));
    worker.connection->shutdown();
    worker.state->done = true; // counted free at once; reaped when its thread ends
}

bool AgentServer::makeRoom(const std::string& peer)
{
    // Of a set of links: the unproven one opened first, else the proven one
    // idle longest; a link inside a request is never cut.
    struct Pick
    {
        Worker* unproven = nullptr;
        Worker* idlest = nullptr;
        std::size_t count = 0;
        std::size_t unprovenCount = 0;
        void consider(Worker& worker)
        {
            ++count;
            const LinkState& state = *worker.state;
            if (!state.proven) {
                ++unprovenCount;
                // opened is no atomic, yet may be read here: it is written before the link's
                // thread starts and not changed afterwards.
                if (!unproven || state.opened < unproven->state->opened)
                    unproven = &worker;
            } else if (!state.busy && (!idlest || state.lastRequest < idlest->state->lastRequest)) {
                idlest = &worker;
            }
        }
        Worker* victim() const { return unproven ? unproven : idlest; }
    };
    Pick all;
    Pick same;
    for (auto& worker : m_workers) {
        // A link marked done no longer takes a slot, even if its thread has yet to be joined.
        if (worker.state->done)
            continue;
        all.consider(worker);
        if (worker.state->peer == peer)
            same.consider(worker);
    }
    // One address holds a few slots at most, whatever it is.
    if (same.count >= kMaxPerPeer) {
        // Null when the address has no unproven link and all its proven ones are inside a request;
        // the newcomer is then refused, even if other slots are free.
        Worker* victim = same.victim();
        if (!victim)
            return false;
        closeToMakeRoom(*victim, "too many links from one address");
        // One link goes and one comes, so the total does not grow and needs no further check.
        return true;
    }
    // The new link is unproven too: keep room for it within the unproven share.
    if (all.unproven && (all.unprovenCount >= kMaxUnproven || all.count >= kMaxLinks)) {
        // With kMaxLinks at 8 the unproven share is 6: a seventh unproven link replaces the oldest
        // of the six, and two slots stay open for proven ones. With seven proven links and one
        // unproven, the full count of 8 triggers the same choice.
        closeToMakeRoom(*all.unproven, "not paired or silent since it opened");
        return true;
    }
    // Every slot taken by links that have spoken: the one idle longest goes,
    // however recently, or links that poll now and then keep the PC out.
    if (all.count >= kMaxLinks) {
        // An unproven link would have been taken by the branch above, so here all are proven, and
        // idlest is null only if every one is busy.
        if (!all.idlest)
            return false;
        closeToMakeRoom(*all.idlest, "every slot taken");
    }
    return true;
}

void AgentServer::run(const std::atomic<bool>& stop)
{
    // The thread keeps a reference to stop, which stays valid because it is joined before run()
    // returns.
    std::thread discovery;
    if (m_discovery)
        discovery = std::thread([this, &stop] { m_discovery->run(stop); });

    while (!stop) {
        reap(false);
        pollfd p{m_listenFd.get(), POLLIN, 0};
        // The 200 ms limit bounds how late a set stop flag is noticed and how long finished links
        // wait to be reaped. A timeout and a poll() interrupted by a signal both just start the
        // next pass.
        if (::poll(&p, 1, 200) <= 0)
            continue;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_listenFd.get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        if (!makeRoom(text)) {
            std::fprintf(stderr, "verdigo-agent: %s: link refused, every slot is inside a request\n", text);
            ::close(fd);
            continue;
        }
        // Without TCP_NODELAY small replies could be held back to be merged with later data;
        // keepalive lets the kernel find a PC that vanished without closing.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        Worker worker;
        worker.connection = std::make_shared<Connection>(fd, text);
        worker.state = std::make_shared<LinkState>();
        // opened and peer are plain fields that other threads read, so they must be filled in
        // before the thread starts.
        worker.state->opened = nowMs();
        worker.state->peer = text;
        worker.state->lastRequest = worker.state->opened;
        // The thread holds its own shared pointers, so the connection and state stay put when the
        // vector grows and moves its workers. done is set last, after serve() has finished with
        // both.
        worker.thread = std::thread([this, &stop, connection = worker.connection, state = worker.state] {
            serve(*connection, *state, stop);
            state->done = true;
        });
        m_workers.push_back(std::move(worker));
    }
    reap(true);
    if (discovery.joinable())
        discovery.join();
}

void AgentServer::logOpened(const std::string& peer)
{
    constexpr std::int64_t kQuietMs = 60000;
    std::lock_guard lock(m_logMutex);
    // Bounds the map's memory however many addresses turn up; an address already known never
    // triggers the clearing.
    if (m_opened.size() >= 4096 && !m_opened.contains(peer))
        m_opened.clear(); // a forgotten address only gets its next line sooner
    OpenedLog& entry = m_opened[peer];
    const std::int64_t now = nowMs();
    // lastLine 0 marks a new entry, which always gets its line. After a line at 100000 ms, links
    // at 110000 and 130000 only raise unsaid to 2, and one at 165000 prints "2 more".
    if (entry.lastLine != 0 && now - entry.lastLine < kQuietMs) {
        ++entry.unsaid;
        return;
    }
    if (entry.unsaid > 0)
        std::fprintf(
            stderr, "verdigo-agent: %s: link opened (%d more since the last line)\n", peer.c_str(), entry.unsaid);
    else
        std::fprintf(stderr, "verdigo-agent: %s: link opened\n", peer.c_str());
    entry.lastLine = now;
    entry.unsaid = 0;
}

void AgentServer::serve(Connection& connection, LinkState& state, const std::atomic<bool>& stop)
{
    // Every peer pairs before anything else, the USB forward's 127.0.0.1
    // too: any local program of any user may open that port.
    bool paired = false;
    // The map below holds raw pointers into this list, so the list is declared first and destroyed
    // last. A command named by two families goes to the later one.
    FamilyList families = makeCommandFamilies();
    std::map<std::uint16_t, CommandFamily*> byCommand;
    for (const auto& family : families)
        for (const std::uint16_t command : family->commands())
            byCommand[command] = family.get();
    logOpened(connection.peer());

    while (true) {
        // Until it has paired and sent a request, a link gets a short while
        // only: silent sockets must not keep the PC out.
        if (!state.proven) {
            // The deadline runs from the opening, not from the last packet, so refused requests do
            // not extend it. Opened at 1000 with a limit of 10000, a link has 7000 ms left at
            // 4000.
            const std::int64_t left = state.opened + m_options.helloTimeoutMs - nowMs();
            if (left <= 0 || !connection.waitForData(static_cast<int>(left), stop)) {
                if (!stop)
                    std::fprintf(stderr, "verdigo-agent: %s: %s for %d ms, link closed\n", connection.peer().c_str(),
                        paired ? "silent" : "not paired", m_options.helloTimeoutMs);
                break;
            }
        }
        Request request;
        // Only a paired PC may make the agent write a payload to disk.
        const auto received = connection.receive(request, m_image->tempFolder(), m_options.idleTimeoutMs, stop, paired);
        if (received != Connection::Receive::Ok) {
            std::fprintf(stderr, "verdigo-agent: %s: %s\n", connection.peer().c_str(), describe(received));
            break;
        }
        // From here makeRoom() no longer picks this link as the idlest. The guard clears the flag
        // on every way out of the pass, continue and break included.
        state.busy = true;
        struct NotBusy
        {
            LinkState& state;
            ~NotBusy() { state.busy = false; }
        } notBusy{state};
        // Deletes the request's payload file once the pass ends, whatever the outcome. The
        // error_code form keeps the destructor from throwing when the file is already gone.
        struct FileGuard
        {
            fs::path path;
            ~FileGuard()
            {
                std::error_code ec;
                if (!path.empty())
                    fs::remove(path, ec);
            }
        } guard{request.file};

        const auto fault = m_faults.next(request.command);
        Reply reply;
        bool endLink = false;
        // Busy and Retry are answered before the command is looked at, so even a pairing request
        // leaves the pairing state as it was.
        if (fault == FaultKind::Busy) {
            reply.status = status::kBusy;
        } else if (fault == FaultKind::Retry) {
            reply.status = status::kRetry;
        } else if (request.command == cmd::kPair) {
            // While the address is locked out the digest is not compared at all: the right token
            // is refused too, and the attempt does not count as another failure.
            const auto locked = m_pairing.lockedFor(connection.peer());
            paired = locked.count() == 0 && sameDigest(request.payload, m_tokenDigest);
            reply.status = paired ? status::kOk : status::kNotPaired;
            if (paired) {
                m_pairing.succeeded(connection.peer());
            } else if (locked.count() == 0) {
                const auto lock = m_pairing.failed(connection.peer());
                if (lock.count() > 0)
                    std::fprintf(stderr,
                        "verdigo-agent: %s: pairing refused; too many wrong tokens, further attempts refused "
                        "for %lld ms\n",
                        connection.peer().c_str(), static_cast<long long>(lock.count()));
                else
                    std::fprintf(stderr, "verdigo-agent: %s: pairing refused\n", connection.peer().c_str());
            }
            // A refused pairing ends the link, but only after its reply has gone out, so each
            // further try needs a new link.
            endLink = !paired;
        } else if (!paired) {
            // Unlike a wrong token, a command sent too early leaves the link open; it can still
            // pair until the hello deadline.
            reply.status = status::kNotPaired;
        } else if (const auto found = byCommand.find(request.command); found != byCommand.end()) {
            // Held for the handler only and released before the reply is sent, so a slow PC does
            // not block the other links.
            std::lock_guard lock(m_imageMutex);
            request.hostileNames = fault == FaultKind::HostileNames;
            reply = found->second->handle(request, *m_image);
        } else {
            reply.status = status::kUnknownCommand;
        }

        // Counted as proven, and as heard from, before the reply goes: the PC
        // may open its next link, or ask on another, as soon as it has it.
        if (paired)
            state.proven = true;
        state.lastRequest = nowMs();
        Header header;
        header.command = static_cast<std::uint16_t>(request.command | kReplyBit);
        header.status = reply.status;
        // Flipping the lowest bit names a neighbouring command: a request 501 is answered as 500.
        if (fault == FaultKind::BadHeader)
            header.command = static_cast<std::uint16_t>((request.command ^ 1) | kReplyBit);
        if (fault == FaultKind::Stall && !connection.holdFor(m_options.stallMs, stop))
            break;
        if (fault == FaultKind::Dribble) {
            if (!connection.sendReplyDribbled(header, reply.payload, m_options.dribbleMs, stop))
                break;
            continue;
        }
        // A payload of 101 bytes is cut after the header and 50 bytes. A reply that carries a file
        // and no payload stops after 5 bytes, inside the header.
        if (fault == FaultKind::DropMidReply) {
            // Half the payload, or half the header when there is no payload.
            const std::uint64_t budget = reply.payload.size() >= 2 ? kHeaderSize + reply.payload.size() / 2 : 5;
            connection.sendReply(header, reply.payload, reply.file, budget);
            std::fprintf(stderr, "verdigo-agent: %s: link dropped mid-reply on request\n", connection.peer().c_str());
            break;
        }
        // After a reply that went out in part the PC could not tell where the next one starts, so
        // the link ends.
        if (!connection.sendReply(header, reply.payload, reply.file)) {
            std::fprintf(stderr, "verdigo-agent: %s: reply to command %u not sent, link dropped\n",
                connection.peer().c_str(), request.command);
            break;
        }
        if (endLink)
            break;
    }
    // Ends the link for the PC at once; the Connection object itself lives on in the worker until
    // it is reaped.
    connection.shutdown();
}

} // namespace agent
