/*
 * Drives the agent's Connection over a socket pair, with the test playing the PC at the other end.
 * Requests go in as raw bytes and come out as a Request, with a large payload split between memory
 * and a file in the temp folder; replies are built from memory and a file and read back as raw
 * bytes. Transfers that may exceed the socket's buffer are written from a second thread, or both
 * ends would wait for each other. Tests that loop over cases call TearDown and SetUp themselves,
 * so a broken link does not reach the next case.
 */
#include "agent/Transport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

// One end is the agent's Connection, the other a plain socket for the test.
class TransportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        // When a test calls SetUp again, this assignment destroys the connection of the case
        // before.
        m_connection = std::make_unique<agent::Connection>(fds[0], "test");
        m_peer = fds[1];
        m_temp = fs::path(std::getenv("VERDIGO_ROOT")) / "tmp";
        fs::create_directories(m_temp);
    }
    // Closes only the test's end. m_peer keeps the old number, so SetUp has to follow before it is
    // used again.
    void TearDown() override
    {
        if (m_peer >= 0)
            ::close(m_peer);
    }

    // send may take only part of the bytes, so it is repeated from where it stopped. MSG_NOSIGNAL
    // makes a closed other end a failed assertion here; without it SIGPIPE would end the whole
    // test program.
    void write(const Bytes& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_peer, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            done += static_cast<std::size_t>(n);
        }
    }

    // Reads until the other end shuts down or an error comes. A sender has to call shutdown when
    // it is done, or this waits on.
    Bytes readAll()
    {
        Bytes out;
        std::uint8_t buffer[4096];
        ssize_t n;
        while ((n = ::recv(m_peer, buffer, sizeof buffer, 0)) > 0)
            out.insert(out.end(), buffer, buffer + n);
        return out;
    }

    agent::Connection::Receive receive(agent::Request& request, int idleMs = 5000, bool allowLarge = true)
    {
        return m_connection->receive(request, m_temp, idleMs, m_stop, allowLarge);
    }

    // Builds the 10 header bytes: two of magic, the command, a zero, the flags and the length,
    // numbers high byte first. Command 402 is 0x0192 and goes out as 0x01, 0x92. The length is
    // written as given, so a test can announce more than it sends.
    static Bytes header(std::uint16_t command, std::uint8_t flags, std::uint32_t length)
    {
        return {0x77, 0x49, static_cast<std::uint8_t>(command >> 8), static_cast<std::uint8_t>(command), 0, flags,
            static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    }

    std::unique_ptr<agent::Connection> m_connection;
    int m_peer = -1;
    fs::path m_temp;
    // No test sets this, so a receive here ends through what the peer sends, its closing, or the
    // idle time.
    std::atomic<bool> m_stop{false};
};

} // namespace

TEST_F(TransportTest, SmallRequestsBackToBack)
{
    // Both requests go out in one write. A read for the first may bring in bytes of the second,
    // and those must be kept for the next receive.
    Bytes two = header(113, 0, 4);
    two.insert(two.end(), {0, 0, 0, 9});
    const Bytes second = header(199, 0, 0);
    two.insert(two.end(), second.begin(), second.end());
    write(two);

    agent::Request request;
    ASSERT_EQ(receive(request), agent::Connection::Receive::Ok);
    EXPECT_EQ(request.command, 113);
    EXPECT_EQ(request.payload, (Bytes{0, 0, 0, 9}));
    ASSERT_EQ(receive(request), agent::Connection::Receive::Ok);
    EXPECT_EQ(request.command, 199);
    EXPECT_TRUE(request.payload.empty());
    ::shutdown(m_peer, SHUT_WR);
    // An end between two requests is Closed. An end in the middle of one is TimedOut instead, as
    // the broken requests below show.
    EXPECT_EQ(receive(request), agent::Connection::Receive::Closed);
}

// A streamed payload keeps its leading text in memory and the rest in a
// file, so an upload can be renamed into place; the two together are the
// payload as sent.
TEST_F(TransportTest, ALargeRequestLandsInAFileBehindItsLeadingText)
{
    // A text is its length in 2 bytes, high byte first, and then that many characters.
    const auto text = [](std::size_t length) {
        Bytes b = {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
        b.resize(2 + length, 'p');
        return b;
    };
    struct Case
    {
        const char* name;
        Bytes lead; // the leading bytes of the payload
        std::size_t rest; // bytes after them
        std::size_t inMemory;
    };
    // A text that is kept takes 2 + its length in memory, so 20 characters make 22 bytes. If it is
    // longer than kMaxLeadingText, or its length runs past the payload as 0xFFFF does with 100
    // bytes behind it, only the 2 length bytes stay in memory and the rest goes to the file.
    const Case cases[] = {
        {"a path, then the file", text(20), 300000, 22},
        {"the longest text kept", text(agent::kMaxLeadingText), 70000, 2 + agent::kMaxLeadingText},
        {"a text too long to keep", text(agent::kMaxLeadingText + 1), 70000, 2},
        {"a length past the payload", {0xFF, 0xFF}, 100, 2},
        {"nothing after the text", text(10), 0, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Bytes payload = c.lead;
        for (std::size_t i = 0; i < c.rest; ++i)
            payload.push_back(static_cast<std::uint8_t>(i * 7));
        // The writing needs its own thread: 300000 bytes may not fit the socket's buffer, and a
        // write from here would then block before receive had begun to read.
        std::thread writer([&] {
            write(header(402, agent::kFlagLargePayload, static_cast<std::uint32_t>(payload.size())));
            write(payload);
        });
        agent::Request request;
        const auto result = receive(request);
        // Joined before the ASSERT, which returns from the test on failure; destroying a thread
        // that is not joined ends the program.
        writer.join();
        ASSERT_EQ(result, agent::Connection::Receive::Ok);
        EXPECT_EQ(request.payload.size(), c.inMemory);
        Bytes whole = request.payload;
        // If the leading text is the whole payload, nothing is left for a file and none is named.
        if (c.inMemory == payload.size()) {
            EXPECT_TRUE(request.file.empty());
        } else {
            ASSERT_FALSE(request.file.empty());
            EXPECT_EQ(request.file.parent_path(), m_temp);
            std::ifstream in(request.file, std::ios::binary);
            whole.insert(whole.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            fs::remove(request.file);
        }
        EXPECT_TRUE(whole == payload);
    }
}

// The file takes whatever has come, in pieces of any size, and never a
// byte of the request behind it.
TEST_F(TransportTest, AStreamedPayloadInOddPiecesEndsWhereTheNextRequestBegins)
{
    Bytes payload = {0, 3, 'a', '/', 'b'};
    // i * 13 alone would repeat every 256 bytes. Adding i / 256 shifts each block against the one
    // before, so a block that is lost, doubled or out of place shows in the comparison.
    for (std::size_t i = 0; i < 700000; ++i)
        payload.push_back(static_cast<std::uint8_t>(i * 13 + i / 256));
    Bytes wire = header(402, agent::kFlagLargePayload, static_cast<std::uint32_t>(payload.size()));
    wire.insert(wire.end(), payload.begin(), payload.end());
    Bytes next = header(113, 0, 4);
    next.insert(next.end(), {1, 2, 3, 4});
    std::thread writer([&] {
        // The first two pieces end after 1 and 8 bytes, both inside the 10-byte header, and the
        // third runs from there into the payload. The sizes then repeat until all is sent.
        const std::size_t pieces[] = {1, 7, 4093, 32768, 65536 + 21, 3};
        std::size_t at = 0;
        for (int i = 0; at < wire.size(); ++i) {
            const std::size_t size = std::min(pieces[i % std::size(pieces)], wire.size() - at);
            write(Bytes(
                wire.begin() + static_cast<std::ptrdiff_t>(at), wire.begin() + static_cast<std::ptrdiff_t>(at + size)));
            at += size;
            if (at >= wire.size())
                write(next); // sent with the payload's last piece
        }
    });
    agent::Request request;
    const auto result = receive(request);
    writer.join();
    ASSERT_EQ(result, agent::Connection::Receive::Ok);
    ASSERT_FALSE(request.file.empty());
    Bytes whole = request.payload;
    {
        std::ifstream in(request.file, std::ios::binary);
        whole.insert(whole.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove(request.file);
    EXPECT_TRUE(whole == payload);

    agent::Request second;
    // Bytes of this request may have arrived together with the end of the payload. They must be
    // neither in the file nor lost.
    ASSERT_EQ(receive(second), agent::Connection::Receive::Ok);
    EXPECT_EQ(second.command, 113);
    EXPECT_EQ(second.payload, (Bytes{1, 2, 3, 4}));
}

TEST_F(TransportTest, OnlyAPairedPeerMayStreamToDisk)
{
    Bytes request = header(402, agent::kFlagLargePayload, 8);
    request.resize(request.size() + 8, 1);
    write(request);
    agent::Request got;
    // The payload is only 8 bytes, so it is the large-payload flag that is refused here and not
    // the size.
    EXPECT_EQ(receive(got, 5000, false), agent::Connection::Receive::TooLarge);
    EXPECT_TRUE(fs::is_empty(m_temp));
}

TEST_F(TransportTest, BrokenRequestsEndTheLinkAndLeaveNoFile)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool closeAfter;
        agent::Connection::Receive expected;
    };
    // Announces 5000 bytes and carries 100, so the payload breaks off after streaming may have
    // begun.
    const Bytes cutLarge = [] {
        Bytes b = header(402, agent::kFlagLargePayload, 5000);
        b.resize(b.size() + 100, 0xAB);
        return b;
    }();
    // A command with the top bit set, such as 0x8001, is a reply. The length 0xFFFFFFFF is refused
    // from the header alone, as no payload follows it. A link that ends inside a packet gives the
    // same result as one that falls silent there, TimedOut.
    const Case cases[] = {
        {"wrong magic", {0x10, 0x49, 0, 0, 0, 0, 0, 0, 0, 0}, false, agent::Connection::Receive::Malformed},
        {"a reply where a request belongs", header(0x8001, 0, 0), false, agent::Connection::Receive::Malformed},
        {"unknown flag", header(1, 0x04, 0), false, agent::Connection::Receive::Malformed},
        {"beyond the largest payload", header(402, agent::kFlagLargePayload, 0xFFFFFFFF), false,
            agent::Connection::Receive::TooLarge},
        {"header cut off", {0x77, 0x49, 0x00}, true, agent::Connection::Receive::TimedOut},
        {"payload cut off",
            [] {
                Bytes b = header(113, 0, 4);
                b.push_back(0);
                return b;
            }(),
            true, agent::Connection::Receive::TimedOut},
        {"large payload cut off", cutLarge, true, agent::Connection::Receive::TimedOut},
        {"silent mid-packet", {0x77, 0x49, 0x00, 0x01}, false, agent::Connection::Receive::TimedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        write(c.bytes);
        if (c.closeAfter)
            ::shutdown(m_peer, SHUT_WR);
        agent::Request request;
        // The silent case leaves the socket open, so only the idle time can end it; 300 ms keeps
        // that wait short.
        EXPECT_EQ(receive(request, 300), c.expected);
        EXPECT_TRUE(request.file.empty());
        // Holds for the large payload that was cut off too: a file begun for it must be gone when
        // receive returns.
        EXPECT_TRUE(fs::is_empty(m_temp));
    }
}

TEST_F(TransportTest, RepliesStreamFromAFileAndCanBeCutOff)
{
    const fs::path file = m_temp / "reply.bin";
    Bytes content(70000);
    // The pattern repeats every 251 bytes, which does not divide a buffer size that is a power of
    // two, so a block written at the wrong place does not match by chance.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i % 251);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));

    agent::Header head;
    // 700 is 0x02BC; with the reply bit it becomes 0x82BC, the two command bytes expected below.
    head.command = 0x8000 | 700;
    const Bytes payload = {0, 0, 0, 1};
    // Sent from a thread because 70014 bytes may not fit the socket's buffer while nobody reads.
    // The shutdown afterwards is what lets readAll come to an end.
    std::thread sender([&] {
        EXPECT_TRUE(m_connection->sendReply(head, payload, file));
        m_connection->shutdown();
    });
    const Bytes got = readAll();
    sender.join();
    ASSERT_EQ(got.size(), 10 + 4 + content.size());
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 10),
        (Bytes{0x77, 0x49, 0x82, 0xBC, 0x00,
            0x01, // large payload
            0x00, 0x01, 0x11, 0x74})); // 70004 bytes
    // The file's bytes begin at 14, behind 10 bytes of header and 4 of payload.
    EXPECT_EQ(Bytes(got.begin() + 14, got.end()), content);

    TearDown();
    SetUp();
    // The last argument cuts the reply off after 12 bytes, the header and 2 of the 4 payload
    // bytes, and a reply not sent whole returns false. So few bytes fit the socket's buffer, so no
    // thread is needed.
    EXPECT_FALSE(m_connection->sendReply(head, payload, {}, 12));
    m_connection->shutdown();
    EXPECT_EQ(readAll().size(), 12u);
}

// A file that changes while it streams (a recording still being written, a
// file replaced on the phone) must not make the reply other than its header
// says: bytes past the announced length would be read as the next reply's
// header, and a reply cut short would leave the PC waiting for the rest.
TEST_F(TransportTest, AReplyFromAFileNeverRunsPastTheLengthItsHeaderAnnounced)
{
    struct Case
    {
        const char* name;
        bool grow;
        bool sent;
    };
    const Case cases[]
        = {{"the file grows while it streams", true, true}, {"the file shrinks while it streams", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const fs::path file = m_temp / "changing.bin";
        // 2 MiB has to be more than the socket's buffers hold. Otherwise the whole reply could be
        // sent before the file is changed, and the test would show nothing.
        const Bytes content(2u << 20, 0x5A);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));

        agent::Header head;
        head.command = 0x8000 | 401;
        // Starts as the opposite of what is expected, so the check cannot pass unless the thread
        // has set it. It is read only after the join.
        bool sent = !c.sent;
        std::thread sender([&] {
            sent = m_connection->sendReply(head, {}, file);
            m_connection->shutdown();
        });
        // The header is out and the agent waits for the PC to read on.
        Bytes got(10);
        ASSERT_EQ(::recv(m_peer, got.data(), got.size(), MSG_WAITALL), 10);
        // Growing adds 100000 bytes behind the announced end; shrinking leaves 100000 of the
        // 2097152 announced.
        if (c.grow)
            std::ofstream(file, std::ios::binary | std::ios::app) << std::string(100000, 'x');
        else
            fs::resize_file(file, 100000);
        const Bytes rest = readAll();
        sender.join();
        EXPECT_EQ(sent, c.sent);
        // Bytes 6 to 9 are the length, fixed before the file changed: 0x00200000 is 2097152.
        EXPECT_EQ(Bytes(got.begin() + 6, got.end()), (Bytes{0x00, 0x20, 0x00, 0x00})); // 2 MiB announced
        if (c.grow) {
            EXPECT_EQ(rest.size(), content.size());
            EXPECT_TRUE(rest == content);
        } else {
            // The missing bytes cannot be sent, so the reply ends short and sendReply returns
            // false. How much arrives depends on what had been read before the cut, so only an
            // upper limit is checked.
            EXPECT_LT(rest.size(), content.size());
        }
    }
}
