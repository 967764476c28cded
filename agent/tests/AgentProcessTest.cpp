// Starts the real verdigo-agent on 127.0.0.1 and speaks to it with a small
// client written here, byte by byte, independent of the agent's own code.
#include "compat/testing/ChildProcess.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

constexpr int kReplyWaitMs = 30000; // generous: sanitizer builds start slowly

// ---- test-only encoding helpers

void put16(Bytes& b, std::uint16_t v)
{
    // High byte first, the order of each number in this protocol: put16(b, 0x0B19) appends 0x0B,
    // then 0x19. Cursor::get reads them back the same way.
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

void put32(Bytes& b, std::uint32_t v)
{
    put16(b, static_cast<std::uint16_t>(v >> 16));
    put16(b, static_cast<std::uint16_t>(v));
}

// Reads a reply from front to back. A read that runs past the end clears ok for good, so a test
// may chain many reads and ask done() once at the end. It refers to the payload without copying
// it, so the payload must outlive the cursor.
struct Cursor
{
    const Bytes& b;
    std::size_t pos = 0;
    bool ok = true;

    bool need(std::size_t n)
    {
        // pos moves only after a successful check and so stays at or below b.size(), which keeps
        // the subtraction from wrapping around. Starting from ok makes the first failure stick: a
        // later, smaller read cannot succeed by luck.
        ok = ok && b.size() - pos >= n;
        return ok;
    }
    std::uint32_t get(int width)
    {
        if (!need(static_cast<std::size_t>(width)))
            return 0;
        // Builds the number from its most significant byte: 0x00 0x19 gives 0, then (0 << 8) |
        // 0x19 = 25. A read that does not fit returned 0 above without moving pos, so a 0 means
        // something only while ok holds.
        std::uint32_t v = 0;
        for (int i = 0; i < width; ++i)
            v = (v << 8) | b[pos++];
        return v;
    }
    std::string text()
    {
        // A text is a two-byte length and then that many bytes, with no terminator. If the length
        // itself is cut off, n is 0, but ok is already false and need(0) fails too.
        const std::size_t n = get(2);
        if (!need(n))
            return {};
        std::string s(b.begin() + static_cast<std::ptrdiff_t>(pos), b.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        return s;
    }
    // Also false when bytes are left over, so a reply longer than the layout the test expects is
    // caught, not just a shorter one.
    bool done() const { return ok && pos == b.size(); }
};

// Gives the 16 raw digest bytes, not hex text; they go into pairing and discovery requests as they
// are.
Bytes md5(const std::string& text)
{
    Bytes out(16);
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), out.data(), &n, EVP_md5(), nullptr);
    return out;
}

// ---- the agent process

class AgentProcess
{
public:
    // Starts an agent on an image folder of its own and returns once it has told its ports. Port 0
    // lets the agent pick free ones, so tests do not clash over a fixed number. A negative sample
    // leaves out --sample. The extra arguments come last.
    explicit AgentProcess(std::vector<std::string> extra, int sample = 20)
    {
        m_image = fs::path(std::getenv("VERDIGO_ROOT")) / ("image-" + std::to_string(s_next++));
        std::vector<std::string> args = {(verdigo::test::programFolder() / "verdigo-agent").string(), "--image",
            m_image.string(), "--address", "127.0.0.1", "--port", "0", "--discovery-port", "0"};
        if (sample >= 0) {
            args.push_back("--sample");
            args.push_back(std::to_string(sample));
        }
        args.insert(args.end(), extra.begin(), extra.end());
        fs::create_directories(m_image);
        fs::permissions(m_image, fs::perms::owner_all); // the agent refuses a folder others may write
        // The agent's stderr goes to agent.log inside the image folder, where tests count its
        // lines; stdout stays free for the two port lines read below.
        m_child = std::make_unique<verdigo::test::ChildProcess>(
            args, verdigo::test::ChildOptions{.errorLog = m_image / "agent.log"});
        // The agent prints PORT only after its server has started, so a parsed port means that
        // clients can connect. If the start failed there is no such line, m_port stays 0 and
        // running() is false.
        std::sscanf(m_child->readLine(kReplyWaitMs).c_str(), "PORT %d", &m_port);
        if (m_port > 0)
            std::sscanf(m_child->readLine(kReplyWaitMs).c_str(), "DISCOVERY %d", &m_discoveryPort);
    }

    ~AgentProcess()
    {
        // SIGTERM sets the agent's stop flag, run() returns and main returns 0. A failed start
        // exits with 1 and bad arguments with 2, so these fail the expectation here as well, and
        // so does an agent that needs longer than kReplyWaitMs to stop.
        if (m_child->started()) {
            m_child->signal(SIGTERM);
            // A clean stop: no crash, no sanitizer report, every link ended.
            EXPECT_EQ(m_child->wait(kReplyWaitMs), std::optional<int>(0)) << "agent did not stop cleanly";
        }
    }

    int port() const { return m_port; }
    int discoveryPort() const { return m_discoveryPort; }
    bool running() const { return m_port > 0; }
    fs::path image() const { return m_image; }

private:
    // Numbers the image folders across the agents of one test program, since a test may start
    // several and an image that already holds a phone would be served as it is instead of being
    // filled with the sample.
    static inline int s_next = 0;
    fs::path m_image;
    std::unique_ptr<verdigo::test::ChildProcess> m_child;
    int m_port = 0;
    int m_discoveryPort = 0;
};

// ---- the test-only client

struct Packet
{
    std::uint16_t command = 0;
    std::uint8_t status = 0;
    std::uint8_t flags = 0;
    std::uint32_t length = 0;
    Bytes payload;
};

// One TCP link to the agent. A constructor cannot use ASSERT, so a failed bind or connect only
// shows in connected(). The object owns its socket and closes it when it goes; tests with many
// links hold them by unique_ptr, so that no copy closes the same socket twice.
class Client
{
public:
    explicit Client(int port, const char* from = "127.0.0.1")
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in agent{};
        agent.sin_family = AF_INET;
        agent.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &agent.sin_addr);
        m_connected = ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0
            && ::connect(m_fd, reinterpret_cast<sockaddr*>(&agent), sizeof agent) == 0;
    }
    ~Client() { ::close(m_fd); }

    bool connected() const { return m_connected; }

    void send(std::uint16_t command, const Bytes& payload = {}, std::uint8_t flags = 0)
    {
        // The ten header bytes are the mark 0x77 0x49, the command, a status byte, a flags byte
        // and a four-byte payload length. Opening a session with command 100 and five payload
        // bytes starts 77 49 00 64 00 00 00 00 00 05.
        Bytes b = {0x77, 0x49};
        put16(b, command);
        b.push_back(0); // status
        b.push_back(flags);
        put32(b, static_cast<std::uint32_t>(payload.size()));
        b.insert(b.end(), payload.begin(), payload.end());
        // MSG_NOSIGNAL makes a write to a closed link fail with an error instead of ending the
        // test program by SIGPIPE. The assertion leaves only this method, not the calling test.
        ASSERT_EQ(::send(m_fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
    }

    // Up to n bytes, fewer when the link ends or stays silent for waitMs.
    Bytes read(std::size_t n, int waitMs = kReplyWaitMs)
    {
        Bytes out;
        while (out.size() < n) {
            pollfd p{m_fd, POLLIN, 0};
            // The wait starts anew with each piece received, so waitMs limits the silence between
            // pieces and not the whole read. Running into it leaves m_ended false: a silent link
            // is not a closed one.
            if (::poll(&p, 1, waitMs) <= 0)
                break;
            std::uint8_t buffer[4096];
            // Asks for no more than is still missing, so the bytes of a following packet stay in
            // the socket for the next read.
            const ssize_t got = ::recv(m_fd, buffer, std::min(sizeof buffer, n - out.size()), 0);
            // 0 is an orderly close by the agent, a negative value an error such as a reset. Both
            // count as the end of the link.
            if (got <= 0) {
                m_ended = true;
                break;
            }
            out.insert(out.end(), buffer, buffer + got);
        }
        return out;
    }

    // Reads one whole packet, header first and then the number of bytes it announces. None stands
    // for a short header, a wrong mark or a payload cut off, which is how the tests see a reply
    // dropped midway.
    std::optional<Packet> reply()
    {
        const Bytes head = read(10);
        if (head.size() != 10 || head[0] != 0x77 || head[1] != 0x49)
            return std::nullopt;
        Packet p;
        p.command = static_cast<std::uint16_t>((head[2] << 8) | head[3]);
        p.status = head[4];
        p.flags = head[5];
        // The top byte is widened to unsigned before the shift, because shifted by 24 as an int it
        // could reach the sign bit. The other three fit in an int.
        p.length = (std::uint32_t(head[6]) << 24) | (head[7] << 16) | (head[8] << 8) | head[9];
        p.payload = read(p.length);
        if (p.payload.size() != p.length)
            return std::nullopt;
        return p;
    }

    // Sends one request and waits for its reply, whose command is the request's with the top bit
    // set: 100 (0x0064) is answered as 0x8064. The status is left to the caller, since many tests
    // expect a refusal.
    std::optional<Packet> ask(std::uint16_t command, const Bytes& payload = {}, std::uint8_t flags = 0)
    {
        send(command, payload, flags);
        auto p = reply();
        if (p) {
            EXPECT_EQ(p->command, command | 0x8000);
        }
        return p;
    }

    // Pairs with the token (the agent's default is empty).
    bool pair(const std::string& token = "")
    {
        // Command 6 carries the token's digest, not the token itself. Status 0 means paired; the
        // tests below see 13 for a wrong token.
        const auto p = ask(6, md5(token));
        return p && p->status == 0;
    }

    // True when the agent closed the link.
    bool ended()
    {
        // Only a read can notice the close, so this tries for one byte for up to five seconds. A
        // byte that does arrive is thrown away, so call this only when no more replies are wanted
        // from the link.
        if (!m_ended)
            read(1, 5000);
        return m_ended;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_ended = false;
};

struct Element
{
    std::uint32_t id;
    std::uint16_t type;
    std::uint16_t flags;
    Bytes data;
};

struct ContactReply
{
    std::uint32_t handle = 0;
    std::vector<Element> elements;
};

// Takes a contact apart: four bytes of handle, two of element count, then the elements, each with
// a ten-byte head and its data. The result holds copies, so the payload may be a temporary.
std::optional<ContactReply> parseContact(const Bytes& payload)
{
    Cursor c{payload};
    ContactReply contact;
    contact.handle = c.get(4);
    const std::uint32_t count = c.get(2);
    // Runs to the end of the payload instead of counting to count, so that the comparison after
    // the loop catches both missing and surplus elements. Each pass uses up at least ten bytes or
    // clears ok, so the loop ends on damaged input too.
    while (c.ok && c.pos < payload.size()) {
        Element e;
        e.id = c.get(4);
        e.type = static_cast<std::uint16_t>(c.get(2));
        e.flags = static_cast<std::uint16_t>(c.get(2));
        const std::size_t n = c.get(2);
        // Must come before the assign, whose end iterator would otherwise lie past the payload.
        // After the break ok is false, so done() turns the whole contact down.
        if (!c.need(n))
            break;
        e.data.assign(payload.begin() + static_cast<std::ptrdiff_t>(c.pos),
            payload.begin() + static_cast<std::ptrdiff_t>(c.pos + n));
        c.pos += n;
        contact.elements.push_back(std::move(e));
    }
    if (!c.done() || contact.elements.size() != count)
        return std::nullopt;
    return contact;
}

// A discovery request, built here from its layout: "VD", 256, status, flags,
// length 16, digest of the framed token, CRC-16 (0x1021, start 0xFFFF).
Bytes discoveryRequest(const std::string& token)
{
    Bytes b = {'V', 'D', 0x01, 0x00, 0, 0, 0, 0, 0, 16};
    const Bytes digest = md5("[VELTRAX]-" + token + "-[VERDIGO]");
    b.insert(b.end(), digest.begin(), digest.end());
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t byte : b) {
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    // The checksum covers the header and the digest but not itself, so it is appended after the
    // loop. The request is then 10 + 16 + 2 = 28 bytes.
    put16(b, crc);
    return b;
}

// A UDP socket bound to from, to send discovery requests with.
int udpFrom(const char* from)
{
    // The caller closes the socket it gets; a failed bind closes it here and returns -1.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendDatagram(int fd, int port, const Bytes& b)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    return ::sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to)
        == static_cast<ssize_t>(b.size());
}

// Builds one contact element in the layout parseContact reads, with flags 0. An id of 0 marks a
// field the agent has not stored yet. The name "Tess O." gives 10 + 7 = 17 bytes. The length field
// holds 16 bits, so data may be at most 65535 bytes.
Bytes element(std::uint32_t id, std::uint16_t type, const std::string& data)
{
    Bytes b;
    put32(b, id);
    put16(b, type);
    put16(b, 0);
    put16(b, static_cast<std::uint16_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

} // namespace

TEST(AgentProcess, ServesDeviceInformationAndEveryContact)
{
    AgentProcess agent({}, 25);
    ASSERT_TRUE(agent.running());
    Client client(agent.port());
    ASSERT_TRUE(client.pair());
    ASSERT_TRUE(client.connected());

    const auto info = client.ask(0);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->status, 0);
    Cursor c{info->payload};
    std::vector<std::string> texts;
    for (int i = 0; i < 5; ++i)
        texts.push_back(c.text());
    const std::uint32_t versionNumber = c.get(2);
    c.get(2);
    const std::uint32_t versionCode = c.get(4);
    const std::string agentVersion = c.text();
    ASSERT_TRUE(c.done());
    for (const auto& t : texts)
        EXPECT_FALSE(t.empty());
    EXPECT_GE(versionNumber, 5u); // the PC then sends no name element of its own
    EXPECT_GT(versionCode, 13u); // and asks for the extended information
    // Together with the two checks above this puts versionNumber at 14 or more, since versionCode
    // must be over 13.
    EXPECT_GE(versionNumber, versionCode) << "the sample agent is the newest: no update notice";
    EXPECT_FALSE(agentVersion.empty());

    const auto extended = client.ask(7);
    ASSERT_TRUE(extended && extended->status == 0);
    EXPECT_GT(extended->payload.size(), 1u);
    const auto battery = client.ask(1);
    ASSERT_TRUE(battery && battery->status == 0);
    EXPECT_EQ(battery->payload.size(), 8u);
    const auto signal = client.ask(2);
    ASSERT_TRUE(signal && signal->status == 0);
    EXPECT_EQ(signal->payload.size(), 4u);
    for (const std::uint8_t selector : {0, 16}) {
        const auto storage = client.ask(616, {selector});
        ASSERT_TRUE(storage && storage->status == 0);
        EXPECT_GT(storage->payload.size(), 14u);
    }
    const auto apps = client.ask(507, {0, 0});
    ASSERT_TRUE(apps && apps->status == 0);
    EXPECT_GE(apps->payload.size(), 32u);

    const auto open = client.ask(100, {0, 0, 0, 0, 0});
    ASSERT_TRUE(open && open->status == 0);
    // Opening a session answers with the number of contacts as four bytes, here the 25 of the
    // sample.
    EXPECT_EQ(open->payload, (Bytes{0, 0, 0, 25}));

    const auto accounts = client.ask(101);
    ASSERT_TRUE(accounts && accounts->status == 0);
    Cursor a{accounts->payload};
    const std::uint32_t accountCount = a.get(2);
    std::set<std::string> accountIds;
    for (std::uint32_t i = 0; i < accountCount; ++i) {
        char hex[16];
        // Lower-case hex without leading zeros, because a contact's 0x0D04 element names its
        // account by that same text: 0x1a is looked up below as "1a". Eight digits and the
        // terminator fit well within 16 characters.
        std::snprintf(hex, sizeof hex, "%x", a.get(4));
        accountIds.insert(hex);
        EXPECT_FALSE(a.text().empty());
        EXPECT_FALSE(a.text().empty());
    }
    EXPECT_TRUE(a.done());
    EXPECT_FALSE(accountIds.empty());

    const auto groups = client.ask(102, {0, 0, 0, 0});
    ASSERT_TRUE(groups && groups->status == 0);
    Cursor g{groups->payload};
    const std::uint32_t groupCount = g.get(2);
    for (std::uint32_t i = 0; i < groupCount; ++i) {
        g.get(4);
        g.get(4);
        g.get(2);
        EXPECT_FALSE(g.text().empty());
    }
    EXPECT_TRUE(g.done());
    EXPECT_GT(groupCount, 0u);

    std::set<std::uint32_t> handles;
    bool photo = false;
    // 111 fetches the first contact and 112 each following one, until a status other than 0 ends
    // the loop. A lost link ends it too, with next empty, which the assertion after the loop tells
    // apart from the proper end, status 6.
    auto next = client.ask(111);
    while (next && next->status == 0) {
        const auto contact = parseContact(next->payload);
        ASSERT_TRUE(contact);
        // insert reports false for a handle seen before, so a contact listed twice fails here
        // instead of just making the set smaller.
        EXPECT_TRUE(handles.insert(contact->handle).second);
        ASSERT_FALSE(contact->elements.empty());
        EXPECT_EQ(contact->elements.front().type, 0x0700);
        for (const auto& e : contact->elements) {
            EXPECT_NE(e.id, 0u); // every stored field has its data id
            if (e.type == 0xFE50)
                // Photos are JPEG, as a phone keeps them: start and end markers.
                photo = photo
                    || (e.data.size() > 4 && e.data[0] == 0xFF && e.data[1] == 0xD8 && e.data[e.data.size() - 2] == 0xFF
                        && e.data.back() == 0xD9);
            if (e.type == 0x0D04) {
                EXPECT_TRUE(accountIds.count(std::string(e.data.begin(), e.data.end())));
            }
        }
        next = client.ask(112);
    }
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 6); // end of list
    EXPECT_EQ(handles.size(), 25u);
    EXPECT_TRUE(photo);
    const auto close = client.ask(199);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->status, 0);
}

TEST(AgentProcess, AddModifyDeleteOneContact)
{
    AgentProcess agent({}, 3);
    ASSERT_TRUE(agent.running());
    Client client(agent.port());
    ASSERT_TRUE(client.pair());
    ASSERT_TRUE(client.ask(100, {1, 0, 0, 0, 0})); // write session

    Bytes add;
    put16(add, 2);
    const Bytes name = element(0, 0x0700, "Tess Ørsted");
    // The length is given because the data holds a zero byte: 5 digits, the zero and "Boat" make
    // 10. Without it the string would stop after "12345". The size check on the stored element
    // shows that the zero and what follows it were kept.
    const Bytes number = element(0, 0x0B19, std::string("12345\0Boat", 10));
    add.insert(add.end(), name.begin(), name.end());
    add.insert(add.end(), number.begin(), number.end());
    const auto added = client.ask(114, add);
    ASSERT_TRUE(added && added->status == 0);
    ASSERT_EQ(added->payload.size(), 4u);
    // Kept as the four raw bytes, since 113, 115 and 116 take the handle back in just this form.
    const Bytes handle = added->payload;

    const auto stored = client.ask(113, handle);
    ASSERT_TRUE(stored && stored->status == 0);
    const auto contact = parseContact(stored->payload);
    ASSERT_TRUE(contact);
    ASSERT_EQ(contact->elements.size(), 2u);
    EXPECT_EQ(std::string(contact->elements[0].data.begin(), contact->elements[0].data.end()), "Tess Ørsted");
    EXPECT_EQ(contact->elements[1].data.size(), 10u);

    // Modify: rename under the same data id, drop the number, add a note.
    Bytes modify = handle;
    put16(modify, 2);
    // Reusing the data id the agent gave out changes that field in place, and the check on the id
    // below shows that it survives. The list sent replaces the old one: the number is not in it,
    // so two elements remain, the name and the note.
    const Bytes rename = element(contact->elements[0].id, 0x0700, "Tess O.");
    const Bytes note = element(0, 0x0A00, "line one\nline two");
    modify.insert(modify.end(), rename.begin(), rename.end());
    modify.insert(modify.end(), note.begin(), note.end());
    const auto modified = client.ask(115, modify);
    ASSERT_TRUE(modified && modified->status == 0);
    EXPECT_EQ(modified->payload, handle);
    const auto after = parseContact(client.ask(113, handle)->payload);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->elements.size(), 2u);
    EXPECT_EQ(after->elements[0].id, contact->elements[0].id);
    EXPECT_EQ(std::string(after->elements[1].data.begin(), after->elements[1].data.end()), "line one\nline two");

    const auto removed = client.ask(116, handle);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->status, 0);
    EXPECT_EQ(client.ask(113, handle)->status, 4); // gone
    // The sample's 3 plus the one added minus the one deleted is 3 again, so nothing else was lost
    // or left behind.
    EXPECT_EQ(client.ask(100, {0, 0, 0, 0, 0})->payload, (Bytes{0, 0, 0, 3}));
}

TEST(AgentProcess, EveryPeerMustPairWithTheToken)
{
    const fs::path tokenFile = fs::path(std::getenv("VERDIGO_ROOT")) / "token";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the agent starts. The agent has to drop the line end, as the clients hash "4711"
    // without it.
    std::ofstream(tokenFile) << "4711\n";
    AgentProcess agent({"--token-file", tokenFile.string()}, 1);
    ASSERT_TRUE(agent.running());

    Client stranger(agent.port(), "127.0.0.2");
    ASSERT_TRUE(stranger.connected());
    EXPECT_EQ(stranger.ask(0)->status, 13); // not paired yet
    // An early request is only refused and the link stays open, which is why this second ask still
    // gets an answer. A wrong token is refused and ends the link, so the next try needs a new
    // Client.
    EXPECT_EQ(stranger.ask(6, md5("4712"))->status, 13); // wrong token
    EXPECT_TRUE(stranger.ended());

    Client paired(agent.port(), "127.0.0.2");
    EXPECT_EQ(paired.ask(6, md5("4711"))->status, 0);
    EXPECT_EQ(paired.ask(0)->status, 0);

    // 127.0.0.1, the USB port forward, pairs too: any local program may
    // open that port.
    Client local(agent.port());
    EXPECT_EQ(local.ask(0)->status, 13);
    Client forwarded(agent.port());
    ASSERT_TRUE(forwarded.pair("4711"));
    EXPECT_EQ(forwarded.ask(0)->status, 0);
}

TEST(AgentProcess, DiscoveryAnswersOnlyTheRightTokenAndNamesItsAddress)
{
    const fs::path tokenFile = fs::path(std::getenv("VERDIGO_ROOT")) / "token";
    std::ofstream(tokenFile) << "2468\n";
    AgentProcess agent({"--token-file", tokenFile.string()}, 0);
    ASSERT_TRUE(agent.running());

    const auto request = discoveryRequest;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(agent.discoveryPort()));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // The wrong token goes first. One wrong guess is within the free ones and does not lock the
    // address out, so the right token after it is still answered.
    for (const char* token : {"1357", "2468"}) {
        const Bytes b = request(token);
        ASSERT_EQ(::sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(b.size()));
    }
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, kReplyWaitMs), 1);
    Bytes reply(600);
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    ::close(fd);
    ASSERT_GT(n, 12);
    reply.resize(static_cast<std::size_t>(n));

    // 0x81 0x00 is the request's command 256 with the reply bit 0x8000 set; the two zeros are
    // status and flags.
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{'V', 'D', 0x81, 0x00, 0, 0}));
    const std::uint32_t length = (std::uint32_t(reply[6]) << 24) | (reply[7] << 16) | (reply[8] << 8) | reply[9];
    // Ten bytes of header, the enciphered payload and two closing bytes. Checking the size first
    // keeps the decryption below within the datagram.
    ASSERT_EQ(reply.size(), 10 + length + 2);

    // Decipher: DES-CBC, key = first 8 bytes of MD5 of "Tiger\0Hates\0Corn".
    const std::string phrase("Tiger\0Hates\0Corn", 16);
    const Bytes key = md5(phrase);
    const std::uint8_t iv[8] = {0x04, 0x06, 0x01, 0x07, 0x02, 0x00, 0x05, 0x03};
    // OpenSSL 3 keeps DES in its legacy provider. Loading that into a context of its own leaves
    // the default context, which md5() uses, unchanged.
    OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(ctx, "legacy");
    OSSL_PROVIDER* base = OSSL_PROVIDER_load(ctx, "default");
    EVP_CIPHER* des = EVP_CIPHER_fetch(ctx, "DES-CBC", nullptr);
    ASSERT_NE(des, nullptr);
    EVP_CIPHER_CTX* state = EVP_CIPHER_CTX_new();
    // Decryption may write up to one block more than it was given. DES blocks are 8 bytes, so 16
    // spare ones are enough.
    Bytes plain(length + 16);
    int first = 0;
    int last = 0;
    // The order matters: the final step writes behind the first bytes, which Update has counted.
    // It also checks the padding, so a wrong key will most likely fail here and not as odd text
    // later.
    const bool deciphered = EVP_DecryptInit_ex2(state, des, key.data(), iv, nullptr) == 1
        && EVP_DecryptUpdate(state, plain.data(), &first, reply.data() + 10, static_cast<int>(length)) == 1
        && EVP_DecryptFinal_ex(state, plain.data() + first, &last) == 1;
    EVP_CIPHER_CTX_free(state);
    EVP_CIPHER_free(des);
    OSSL_PROVIDER_unload(legacy);
    OSSL_PROVIDER_unload(base);
    OSSL_LIB_CTX_free(ctx);
    // Asserted only after everything is freed, because a failed assertion returns from the test at
    // once.
    ASSERT_TRUE(deciphered);
    // Drops the padding and the spare room, so that c.done() below can tell whether the plain text
    // ends where it should.
    plain.resize(static_cast<std::size_t>(first + last));

    Cursor c{plain};
    const std::uint32_t address = c.get(4);
    EXPECT_EQ(address, ntohl(from.sin_addr.s_addr)); // the address it came from
    EXPECT_EQ(address, 0x7F000001u);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(c.text().empty());
    c.get(2);
    EXPECT_TRUE(c.done());
}

TEST(AgentProcess, FaultsOnRequest)
{
    // One fault and what a client must see of it. Each case gets a fresh agent, so counts do not
    // carry over, and check receives a link already paired. As the cases use it, a fault reads
    // name, an optional :times, @command and an optional +requests to let pass first.
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        std::function<void(Client&)> check;
    };
    const Case cases[] = {
        {"busy twice, then served", {"--fault", "busy:2@1"},
            [](Client& c) {
                EXPECT_EQ(c.ask(1)->status, 150);
                EXPECT_EQ(c.ask(1)->status, 150);
                EXPECT_EQ(c.ask(1)->status, 0);
            }},
        {"contact list not ready, then served", {"--fault", "retry:2@111"},
            [](Client& c) {
                EXPECT_EQ(c.ask(111)->status, 8);
                EXPECT_EQ(c.ask(111)->status, 8);
                EXPECT_EQ(c.ask(111)->status, 0);
            }},
        {"a header for the wrong command", {"--fault", "bad-header@1"},
            [](Client& c) {
                // Uses send and reply instead of ask, which would itself fail on a reply bearing
                // the wrong command.
                c.send(1);
                const auto p = c.reply();
                ASSERT_TRUE(p);
                EXPECT_TRUE(p->command & 0x8000);
                EXPECT_NE(p->command, 0x8001);
                EXPECT_EQ(c.ask(1)->status, 0); // once only
            }},
        {"dropped in the middle of a contact", {"--fault", "drop-mid-reply@111"},
            [](Client& c) {
                c.send(111);
                const Bytes head = c.read(10);
                ASSERT_EQ(head.size(), 10u);
                // The low two bytes hold the whole length of any payload under 65536 bytes. The
                // header is read by hand because reply() gives none for a cut payload and would
                // hide how much arrived.
                const std::uint32_t length = (head[8] << 8) | head[9];
                EXPECT_LT(c.read(length).size(), length);
                EXPECT_TRUE(c.ended());
            }},
        {"dropped inside the header of an empty reply", {"--fault", "drop-mid-reply@199"},
            [](Client& c) {
                c.send(199);
                // An empty reply has no payload to cut, so the break has to fall within the ten
                // header bytes.
                EXPECT_LT(c.read(10).size(), 10u);
                EXPECT_TRUE(c.ended());
            }},
        {"dropped on the third read-next", {"--fault", "drop-mid-reply@112+2"},
            [](Client& c) {
                EXPECT_EQ(c.ask(111)->status, 0);
                EXPECT_EQ(c.ask(112)->status, 0);
                EXPECT_EQ(c.ask(112)->status, 0);
                // "+2" lets two requests for 112 pass, so the third is the one cut off. The 111
                // before them does not count.
                c.send(112);
                EXPECT_FALSE(c.reply());
                EXPECT_TRUE(c.ended());
            }},
        {"stalled until the PC gives up", {"--fault", "stall@1", "--stall-ms", "600000"},
            [](Client& c) {
                c.send(1);
                // The stall would last 600 seconds, while the destructor of AgentProcess waits 30
                // for the exit. The case therefore also shows that a stalled reply does not hold
                // up other links or the stop.
                EXPECT_TRUE(c.read(1, 300).empty()); // nothing while it stalls
            }},
        {"answered late", {"--fault", "stall@1", "--stall-ms", "200"},
            [](Client& c) { EXPECT_EQ(c.ask(1)->status, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentProcess agent(c.args, 5);
        ASSERT_TRUE(agent.running());
        {
            // The inner block closes this link before the next one opens, so the check after it is
            // on a new link alone.
            Client client(agent.port());
            ASSERT_TRUE(client.pair());
            ASSERT_TRUE(client.connected());
            c.check(client);
        }
        // The agent itself lives on and serves a new link.
        Client again(agent.port());
        ASSERT_TRUE(again.pair());
        const auto p = again.ask(0);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->status, 0);
    }
}

namespace {

// Counts lines that contain text, not its occurrences. A log that cannot be opened counts as 0.
int countLines(const fs::path& log, const std::string& text)
{
    std::ifstream in(log);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

} // namespace

TEST(AgentProcess, WrongTokensAreSlowedDownAndTheRightOneStillPairsAfterTheDelay)
{
    const fs::path tokenFile = fs::path(std::getenv("VERDIGO_ROOT")) / "token";
    std::ofstream(tokenFile) << "4711\n";
    AgentProcess agent({"--token-file", tokenFile.string()}, 0);
    ASSERT_TRUE(agent.running());

    // Three wrong tokens are free; the fourth locks the address out.
    for (int i = 0; i < 4; ++i) {
        // A new link for each guess, since a wrong token ends the one it came on. The guesses are
        // "0000" to "0003".
        Client guess(agent.port(), "127.0.0.2");
        EXPECT_EQ(guess.ask(6, md5("000" + std::to_string(i)))->status, 13);
    }
    {
        Client early(agent.port(), "127.0.0.2");
        EXPECT_EQ(early.ask(6, md5("4711"))->status, 13) << "refused while locked out, even the right token";
        EXPECT_TRUE(early.ended());
    }
    Client other(agent.port(), "127.0.0.3");
    EXPECT_EQ(other.ask(6, md5("4711"))->status, 0) << "another address is not held up";

    // After the delay the right token pairs again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool paired = false;
    // The length of the delay is not assumed: the right token is tried about every 200 ms until it
    // pairs or 20 seconds have gone. The poll without descriptors is just a sleep.
    while (!paired && std::chrono::steady_clock::now() < deadline) {
        Client late(agent.port(), "127.0.0.2");
        paired = late.ask(6, md5("4711"))->status == 0;
        if (paired) {
            EXPECT_EQ(late.ask(0)->status, 0);
        } else {
            ::poll(nullptr, 0, 200);
        }
    }
    EXPECT_TRUE(paired);
    const fs::path log = agent.image() / "agent.log";
    // The four guesses give four lines. The early try and the refused ones in the loop above add
    // none.
    EXPECT_EQ(countLines(log, "pairing refused"), 4) << "attempts while locked out are not logged one by one";
    EXPECT_EQ(countLines(log, "too many wrong tokens"), 1);
}

TEST(AgentProcess, DiscoveryGuessesCountAgainstThePairingLockOut)
{
    const fs::path tokenFile = fs::path(std::getenv("VERDIGO_ROOT")) / "token";
    std::ofstream(tokenFile) << "8642\n";
    AgentProcess agent({"--token-file", tokenFile.string()}, 0);
    ASSERT_TRUE(agent.running());

    // A stream of guesses from one address, then the right token from it.
    const int guesser = udpFrom("127.0.0.2");
    ASSERT_GE(guesser, 0);
    // Guesses "1000" to "1199", none of them the token. Far more than the three free ones, so the
    // lock-out is in force before the right token comes.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(sendDatagram(guesser, agent.discoveryPort(), discoveryRequest(std::to_string(1000 + i))));
    ASSERT_TRUE(sendDatagram(guesser, agent.discoveryPort(), discoveryRequest("8642")));
    // Another address asks after it: the agent serves requests in order, so
    // when this answer is here, any answer to the guesser would be too.
    const int other = udpFrom("127.0.0.3");
    ASSERT_GE(other, 0);
    ASSERT_TRUE(sendDatagram(other, agent.discoveryPort(), discoveryRequest("8642")));
    pollfd p{other, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, kReplyWaitMs), 1) << "another address is answered";
    pollfd q{guesser, POLLIN, 0};
    // No waiting is needed: the answer to the other address is already here, so one to the guesser
    // would have been in its socket by now.
    EXPECT_EQ(::poll(&q, 1, 0), 0) << "the guessing address is locked out, even with the right token";
    ::close(guesser);
    ::close(other);

    // A locked-out address may not pair over TCP either.
    {
        Client locked(agent.port(), "127.0.0.2");
        // Discovery and pairing share one count for each address. This address has sent nothing
        // over TCP so far, and yet its right token is refused.
        EXPECT_EQ(locked.ask(6, md5("8642"))->status, 13);
    }
    // Many links from one address say "link opened" once.
    for (int i = 0; i < 10; ++i) {
        Client pc(agent.port(), "127.0.0.3");
        EXPECT_EQ(pc.ask(6, md5("8642"))->status, 0);
    }
    const fs::path log = agent.image() / "agent.log";
    EXPECT_EQ(countLines(log, "token does not match"), 3) << "the free guesses, then one line for the lock-out";
    EXPECT_EQ(countLines(log, "too many wrong tokens"), 1);
    EXPECT_EQ(countLines(log, "127.0.0.3: link opened"), 1);
}

TEST(AgentProcess, SilentSocketsNeverKeepThePcOut)
{
    {
        // However long silent links may wait, they never hold the last slots.
        AgentProcess agent({"--hello-timeout", "600000"}, 1);
        ASSERT_TRUE(agent.running());
        std::vector<std::unique_ptr<Client>> silent;
        for (int i = 0; i < 8; ++i) {
            silent.push_back(std::make_unique<Client>(agent.port(), i % 2 ? "127.0.0.1" : "127.0.0.2"));
            ASSERT_TRUE(silent.back()->connected());
        }
        Client pc(agent.port());
        ASSERT_TRUE(pc.pair());
        const auto device = pc.ask(0);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->status, 0);
        EXPECT_EQ(pc.ask(1)->status, 0) << "the PC keeps its link";
    }
    {
        // A link silent since it opened, or one that never pairs, is closed soon.
        AgentProcess agent({"--hello-timeout", "300"}, 1);
        ASSERT_TRUE(agent.running());
        Client silent(agent.port());
        Client unpaired(agent.port(), "127.0.0.2");
        // This link has spoken, but only to be refused. It must be closed like the silent one, so
        // a request without pairing does not buy more time.
        EXPECT_EQ(unpaired.ask(0)->status, 13);
        Client pc(agent.port());
        ASSERT_TRUE(pc.pair());
        EXPECT_EQ(pc.ask(0)->status, 0);
        EXPECT_TRUE(silent.ended());
        EXPECT_TRUE(unpaired.ended());
        ::poll(nullptr, 0, 600);
        // The pause before this is twice the hello timeout of 300 ms, so a limit that still
        // applied to paired links would have closed this one.
        EXPECT_EQ(pc.ask(1)->status, 0) << "a link that has spoken may stay silent between requests";
    }
}

TEST(AgentProcess, LinksThatPollNowAndThenNeverKeepThePcOut)
{
    AgentProcess agent({}, 1);
    ASSERT_TRUE(agent.running());
    {
        // Eight paired links from eight addresses, each asking for the
        // battery now and then: every slot is taken by a link that has spoken.
        std::vector<std::unique_ptr<Client>> pollers;
        for (int i = 0; i < 8; ++i) {
            pollers.push_back(std::make_unique<Client>(agent.port(), ("127.0.0." + std::to_string(10 + i)).c_str()));
            ASSERT_TRUE(pollers.back()->pair());
        }
        for (auto& poller : pollers)
            ASSERT_EQ(poller->ask(1)->status, 0);
        // The others ask again: the first link's request, whose worker counts
        // it busy until just after its reply went, is then long over even on
        // a loaded machine.
        for (std::size_t i = 1; i < pollers.size(); ++i)
            ASSERT_EQ(pollers[i]->ask(1)->status, 0);
        // The PC still gets a slot: the link idle longest gives its own up.
        Client pc(agent.port(), "127.0.0.30");
        ASSERT_TRUE(pc.pair());
        EXPECT_EQ(pc.ask(0)->status, 0);
        EXPECT_TRUE(pollers.front()->ended()) << "the link idle longest was closed";
        EXPECT_EQ(pollers.back()->ask(1)->status, 0) << "the others keep theirs";
    }
    {
        // One address holds four links at most: a fifth takes the slot of its
        // own link idle longest, not another address's.
        AgentProcess fresh({}, 1);
        ASSERT_TRUE(fresh.running());
        // Opened before the five others and silent since pairing, so it is the link idle longest
        // of all. Were the slot picked without regard to the address, this one would be closed,
        // and the last check would fail.
        Client other(fresh.port(), "127.0.0.40");
        ASSERT_TRUE(other.pair());
        std::vector<std::unique_ptr<Client>> same;
        for (int i = 0; i < 5; ++i) {
            same.push_back(std::make_unique<Client>(fresh.port(), "127.0.0.41"));
            ASSERT_TRUE(same.back()->pair());
        }
        EXPECT_TRUE(same.front()->ended());
        for (std::size_t i = 1; i < same.size(); ++i)
            EXPECT_EQ(same[i]->ask(1)->status, 0);
        EXPECT_EQ(other.ask(1)->status, 0);
    }
}

TEST(AgentProcess, ImageFilesArePrivateWhateverTheUmask)
{
    // The child inherits this umask, so the agent has to set its own for the checks to pass. The
    // umask belongs to the whole test program, hence the old one is kept and put back after the
    // block.
    const mode_t old = ::umask(0);
    std::string out;
    {
        AgentProcess agent({}, 3); // started under the umask of 0
        ASSERT_TRUE(agent.running());
        Client pc(agent.port());
        ASSERT_TRUE(pc.pair());
        EXPECT_EQ(pc.ask(0)->status, 0);
        // A file written the way the engine sends every file: as a large payload.
        const std::string path = "/Download/uploaded.bin";
        Bytes upload;
        // The payload is the path's length, the path and then the content up to the end: 2 + 22 +
        // 5000 = 5024 bytes.
        put16(upload, static_cast<std::uint16_t>(path.size()));
        upload.insert(upload.end(), path.begin(), path.end());
        upload.insert(upload.end(), 5000, 'u');
        EXPECT_EQ(pc.ask(402, upload, 0x01)->status, 0);
        // Copied out because the agent goes at the end of this block. The walk below then sees the
        // files of an agent that has stopped, with none still being written.
        out = agent.image().string();
    }
    ::umask(old);
    std::size_t checked = 0;
    for (auto it = fs::recursive_directory_iterator(out); it != fs::recursive_directory_iterator(); ++it) {
        // agent.log is the test's own file, opened for the child's stderr and not by the agent. A
        // symlink's own mode bits say nothing about who may read the target.
        if (it->is_symlink() || it->path().filename() == "agent.log")
            continue;
        struct stat st
        { };
        ASSERT_EQ(::lstat(it->path().c_str(), &st), 0);
        SCOPED_TRACE(it->path().string());
        // 077 covers the group and other bits, so 0600 and 0700 pass and 0644 fails. The message
        // shows the full mode in octal.
        EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << (st.st_mode & 07777);
        ++checked;
    }
    // Without a lower bound an empty or wrong folder would pass, as the loop would have nothing to
    // check.
    EXPECT_GT(checked, 10u);
}
