#include "agent/AgentServer.h"

#include "agent/CommandFamily.h"
#include "agent/Crypto.h"
#include "agent/DeviceHandler.h"
#include "agent/Discovery.h"
#include "agent/Transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace fs = std::filesystem;

namespace agent {

namespace {

// Links the agent serves at once; more wait in the listen queue.
constexpr std::size_t kMaxLinks = 8;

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
    if (a.size() != b.size())
        return false;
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
    m_tokenDigest
        = md5(std::span(reinterpret_cast<const std::uint8_t*>(m_options.token.data()), m_options.token.size()));
}

AgentServer::~AgentServer()
{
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
    local.sin_port = htons(static_cast<std::uint16_t>(m_options.port));
    if (::inet_pton(AF_INET, m_options.address.c_str(), &local.sin_addr) != 1) {
        error = "bad address " + m_options.address;
        return false;
    }
    m_listenFd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    if (!m_listenFd.valid() || ::setsockopt(m_listenFd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || ::bind(m_listenFd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
        || ::listen(m_listenFd.get(), 8) != 0) {
        error = "cannot listen on " + m_options.address + ":" + std::to_string(m_options.port) + ": "
            + std::strerror(errno);
        return false;
    }
    socklen_t length = sizeof local;
    ::getsockname(m_listenFd.get(), reinterpret_cast<sockaddr*>(&local), &length);
    m_port = ntohs(local.sin_port);

    if (m_options.discoveryPort >= 0) {
        m_discovery = std::make_unique<DiscoveryResponder>(
            m_options.token, m_options.discoveryKey, [this]() -> std::optional<DiscoveryIdentity> {
                std::lock_guard lock(m_imageMutex);
                const auto info = m_image->deviceInfo();
                if (!info)
                    return std::nullopt;
                return DiscoveryIdentity{0, info->brand, info->manufacturer, info->model, info->systemVersion,
                    info->deviceId, info->number2};
            });
        if (!m_discovery->open(m_options.address, m_options.discoveryPort, error))
            return false;
    }
    return true;
}

void AgentServer::reap(bool all)
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (all)
            it->connection->shutdown();
        if (all || *it->done) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void AgentServer::run(const std::atomic<bool>& stop)
{
    std::thread discovery;
    if (m_discovery)
        discovery = std::thread([this, &stop] { m_discovery->run(stop); });

    while (!stop) {
        reap(false);
        if (m_workers.size() >= kMaxLinks) {
            ::poll(nullptr, 0, 100);
            continue;
        }
        pollfd p{m_listenFd.get(), POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_listenFd.get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        Worker worker;
        worker.connection = std::make_shared<Connection>(fd, text);
        worker.done = std::make_shared<std::atomic<bool>>(false);
        worker.thread = std::thread([this, &stop, connection = worker.connection, done = worker.done] {
            serve(*connection, stop);
            *done = true;
        });
        m_workers.push_back(std::move(worker));
    }
    reap(true);
    if (discovery.joinable())
        discovery.join();
}

void AgentServer::serve(Connection& connection, const std::atomic<bool>& stop)
{
    // A link from 127.0.0.1 arrives through the USB port forward, where the
    // PC does not pair; every other peer must pair before anything else.
    bool paired = connection.peer() == "127.0.0.1";
    FamilyList families = makeCommandFamilies();
    std::map<std::uint16_t, CommandFamily*> byCommand;
    for (const auto& family : families)
        for (const std::uint16_t command : family->commands())
            byCommand[command] = family.get();
    std::fprintf(stderr, "verdigo-agent: %s: link opened\n", connection.peer().c_str());

    while (true) {
        Request request;
        // Only a paired PC may make the agent write a payload to disk.
        const auto received = connection.receive(request, m_image->tempFolder(), m_options.idleTimeoutMs, stop, paired);
        if (received != Connection::Receive::Ok) {
            std::fprintf(stderr, "verdigo-agent: %s: %s\n", connection.peer().c_str(), describe(received));
            break;
        }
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
        if (fault == FaultKind::Busy) {
            reply.status = status::kBusy;
        } else if (fault == FaultKind::Retry) {
            reply.status = status::kRetry;
        } else if (request.command == cmd::kPair) {
            paired = sameDigest(request.payload, m_tokenDigest);
            reply.status = paired ? status::kOk : status::kNotPaired;
            if (!paired) {
                std::fprintf(stderr, "verdigo-agent: %s: pairing refused\n", connection.peer().c_str());
                endLink = true;
            }
        } else if (!paired) {
            reply.status = status::kNotPaired;
        } else if (const auto found = byCommand.find(request.command); found != byCommand.end()) {
            std::lock_guard lock(m_imageMutex);
            request.hostileNames = fault == FaultKind::HostileNames;
            reply = found->second->handle(request, *m_image);
        } else {
            reply.status = status::kUnknownCommand;
        }

        Header header;
        header.command = static_cast<std::uint16_t>(request.command | kReplyBit);
        header.status = reply.status;
        if (fault == FaultKind::BadHeader)
            header.command = static_cast<std::uint16_t>((request.command ^ 1) | kReplyBit);
        if (fault == FaultKind::Stall && !connection.holdFor(m_options.stallMs, stop))
            break;
        if (fault == FaultKind::DropMidReply) {
            // Half the payload, or half the header when there is no payload.
            const std::uint64_t budget = reply.payload.size() >= 2 ? kHeaderSize + reply.payload.size() / 2 : 5;
            connection.sendReply(header, reply.payload, reply.file, budget);
            std::fprintf(stderr, "verdigo-agent: %s: link dropped mid-reply on request\n", connection.peer().c_str());
            break;
        }
        if (!connection.sendReply(header, reply.payload, reply.file)) {
            std::fprintf(stderr, "verdigo-agent: %s: reply to command %u not sent, link dropped\n",
                connection.peer().c_str(), request.command);
            break;
        }
        if (endLink)
            break;
    }
    connection.shutdown();
}

} // namespace agent
