/*
 * Starts a second program, the peer, and uses the window-message calls on its window to check what
 * crosses between two processes and what is refused. Many of the tests start a Peer, open a window
 * in this process, and send a message that makes the peer call that window back before its own
 * answer returns. Others skip those calls and write raw frames to the Unix socket that serves this
 * process's own windows, to see how damaged or forbidden requests are answered. The last test
 * checks which users may connect at all.
 */
#include "compat/win/Paths.h"
#include "compat/win/tests/PeerFixture.h"
#include "compat/win/tests/PeerProtocol.h"

#include "sdk/tests/support/MessageWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using verdigo::test::Peer;

namespace {

// Our own window, answering what the peer sends back.
struct Home
{
    // The handler captures this and writes into the object's fields, so a Home must stay where it
    // was built for as long as its window exists. The destructor ends the window before the fields
    // go away.
    Home()
    {
        window = compat::createWindow(u"Home", u"", [this](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
            if (message == peer::kCallBackReply)
                return lParam * 10;
            if (message == WM_COPYDATA) {
                auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                echoTag = cds->dwData;
                auto* bytes = static_cast<const std::uint8_t*>(cds->lpData);
                // The bytes are copied because the pointer in a WM_COPYDATA message is good only
                // while the handler runs. A cbData of zero gives an empty range and so empties
                // echo.
                echo.assign(bytes, bytes + cds->cbData);
                return 1;
            }
            return 0;
        });
    }
    ~Home() { DestroyWindow(window); }
    HWND window;
    ULONG_PTR echoTag = 0;
    std::vector<std::uint8_t> echo;
};

TEST(RemoteMessages, SendReachesTheOtherProgram)
{
    Peer peer;
    ASSERT_TRUE(peer.start());
    // The last value doubles to 0x80000000, which no longer fits a signed 32-bit number, and -5
    // must come back as -10. Both fail if a value is narrowed or loses its sign on the way.
    for (LPARAM value : {LPARAM{0}, LPARAM{21}, LPARAM{-5}, LPARAM{0x40000000}}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(SendMessage(peer.window(), peer::kPing, 0, value), value * 2);
    }
    EXPECT_TRUE(IsWindow(peer.window()));
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(peer.window(), &pid), 0u);
    EXPECT_EQ(pid, static_cast<DWORD>(peer.process().pid()));
    // The title alone must find the window, and so must class and title together.
    EXPECT_EQ(FindWindow(nullptr, peer.title().c_str()), peer.window());
    EXPECT_EQ(FindWindow(u"PeerWindow", peer.title().c_str()), peer.window());
    char16_t title[64];
    GetWindowText(peer.window(), title, 64);
    EXPECT_EQ(std::u16string(title), peer.title());
}

TEST(RemoteMessages, ReceiverLearnsTheSendingProcess)
{
    Peer peer;
    ASSERT_TRUE(peer.start());
    // The answer is the process id the peer saw as the sender, so it must be ours and not the
    // peer's own.
    EXPECT_EQ(SendMessage(peer.window(), peer::kWhoSends, 0, 0), static_cast<LRESULT>(compat::currentProcessId()));
    // Locally, and outside any send, it is our own process.
    Home home;
    EXPECT_EQ(compat::sendingProcessId(), compat::currentProcessId());
}

TEST(RemoteMessages, ReentrantSendBetweenPrograms)
{
    Peer peer;
    ASSERT_TRUE(peer.start());
    Home home;
    // We block in the send; the peer's handler sends back to our window.
    EXPECT_EQ(SendMessage(peer.window(), peer::kCallBack, reinterpret_cast<WPARAM>(home.window), 4), 41);
}

TEST(RemoteMessages, CopyDataTravelsBothWays)
{
    Peer peer;
    ASSERT_TRUE(peer.start());
    Home home;
    struct Case
    {
        const char* name;
        std::size_t size;
    };
    // The sizes run from no data at all to 3 << 20, or 3145728 bytes, which cannot pass through a
    // socket in a single read and so tests that the pieces are joined again.
    const Case cases[] = {{"empty", 0}, {"one byte", 1}, {"odd size", 4097}, {"larger than a socket buffer", 3 << 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> data(c.size);
        // The pattern starts 3, 10, 17 and repeats only after 256 bytes, so lost, swapped or
        // shifted bytes show up in the comparison.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i * 7 + 3);
        COPYDATASTRUCT cds{0x1234, static_cast<DWORD>(data.size()), data.empty() ? nullptr : data.data()};
        // Five marker bytes are put in first so that the empty case proves something: echo ends up
        // empty only if the peer's message really arrived and replaced them.
        home.echo.assign(5, 0xEE);
        EXPECT_EQ(SendMessage(peer.window(), WM_COPYDATA, reinterpret_cast<WPARAM>(home.window),
                      reinterpret_cast<LPARAM>(&cds)),
            static_cast<LRESULT>(c.size));
        // The peer sends the bytes back in reverse order and the tag raised by one, so 3, 10, 17
        // returns as 17, 10, 3 and 0x1234 as 0x1235. A plain copy of our own data would not pass.
        // No message loop runs here, so the echo has to arrive while the send above is still
        // waiting.
        std::reverse(data.begin(), data.end());
        EXPECT_EQ(home.echo, data);
        EXPECT_EQ(home.echoTag, 0x1235u);
    }
    COPYDATASTRUCT broken{1, 10, nullptr};
    EXPECT_EQ(SendMessage(peer.window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&broken)), 0)
        << "a size without data is refused, not read";
}

TEST(RemoteMessages, PostBetweenPrograms)
{
    Peer peer;
    ASSERT_TRUE(peer.start());
    Home home;
    ASSERT_TRUE(PostMessage(peer.window(), peer::kPostBack, reinterpret_cast<WPARAM>(home.window), 99));
    MSG msg;
    // A post returns without waiting for the peer's handler, so the answer has to be awaited with
    // a deadline. The message is examined as it leaves the queue and is never dispatched to Home's
    // handler.
    ASSERT_EQ(verdigo::test::getMessageWithin(&msg), TRUE);
    EXPECT_EQ(msg.hwnd, home.window);
    EXPECT_EQ(msg.message, peer::kPosted);
    EXPECT_EQ(msg.lParam, 99);
    // Copy data is lent only for the length of a send, so posting it has to fail.
    EXPECT_FALSE(PostMessage(peer.window(), WM_COPYDATA, 0, 0));
}

TEST(RemoteMessages, QuitEndsThePeerWithItsCode)
{
    Peer peer;
    ASSERT_TRUE(peer.start());
    // The lParam, 7, is what the peer should end with as its exit code.
    EXPECT_TRUE(PostMessage(peer.window(), peer::kQuit, 0, 7));
    // Waiting for the exit comes first, since the window is sure to be gone only once its process
    // has ended.
    EXPECT_EQ(peer.process().wait(verdigo::test::kDeadlineMs), 7);
    EXPECT_FALSE(IsWindow(peer.window()));
}

TEST(RemoteMessages, DeadOrHungPeerGivesFailureNotAHang)
{
    Peer peer;
    ASSERT_TRUE(peer.start());
    // The value 77 is a marker: if it is still there after the timeout, the failed call left the
    // result alone.
    DWORD_PTR result = 77;
    EXPECT_EQ(SendMessageTimeout(peer.window(), peer::kHang, 0, 0, SMTO_NORMAL, 100, &result), 0);
    EXPECT_EQ(result, 77u);
    // The peer is stopped while its window handle is kept, so the next calls use a handle whose
    // process is gone. They must report failure at once instead of waiting for an answer.
    peer.stop();
    EXPECT_EQ(SendMessage(peer.window(), peer::kPing, 0, 1), 0);
    EXPECT_FALSE(IsWindow(peer.window()));
    EXPECT_FALSE(PostMessage(peer.window(), peer::kPing, 0, 1));

    Peer dying;
    ASSERT_TRUE(dying.start());
    // With INFINITE no timer can end this wait. The call returns only if the loss of the peer is
    // noticed while its answer is still due.
    EXPECT_EQ(SendMessageTimeout(dying.window(), peer::kDie, 0, 0, SMTO_NORMAL, INFINITE, &result), 0)
        << "the peer ended inside the handler";
    EXPECT_EQ(dying.process().wait(verdigo::test::kDeadlineMs), 3);
}

// Writes raw bytes to our own window server and returns what it answers.
std::vector<std::uint8_t> rawExchange(HWND ownWindow, const std::vector<std::uint8_t>& bytes)
{
    // The bits of the window id above the lowest 20 choose the socket, written as at least three
    // hex digits: 0x00321234 >> 20 is 3, which gives slot-003.sock.
    char name[32];
    std::snprintf(name, sizeof name, "slot-%03X.sock", compat::handleId(ownWindow) >> 20);
    const std::string path = (compat::runtimeFolder() / "windows" / name).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // MSG_NOSIGNAL turns a link the server has already closed into an error return. Without it the
    // write would raise SIGPIPE and end the whole test program.
    EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    std::vector<std::uint8_t> answer(256);
    const ssize_t n = recv(fd, answer.data(), answer.size(), 0);
    // A closed link (0) and a failed read (-1) both become an empty vector, which callers take to
    // mean that no answer came.
    answer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    close(fd);
    return answer;
}

// A request frame: kind, window, message, zero wParam/lParam/pid, extra bytes.
std::vector<std::uint8_t> frame(std::uint8_t kind, DWORD window, UINT message, std::vector<std::uint8_t> extra)
{
    std::vector<std::uint8_t> body{kind};
    // Numbers go out lowest byte first, so 0x1234 becomes 34 12 00 00.
    for (DWORD v : {window, DWORD{message}})
        for (int i = 0; i < 4; ++i)
            body.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    // These 20 zero bytes stand for wParam, lParam and pid, which makes a body of 29 bytes before
    // any extra ones.
    body.resize(body.size() + 8 + 8 + 4, 0);
    body.insert(body.end(), extra.begin(), extra.end());
    std::vector<std::uint8_t> bytes;
    // The length counts the body without its own four bytes: a body of 29 gives 1D 00 00 00 and a
    // frame of 33 bytes.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(body.size() >> (8 * i)));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

TEST(RemoteMessages, DamagedRequestsAreRefused)
{
    Home home;
    const DWORD id = compat::handleId(home.window);
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool closed; // the server drops the link instead of answering
    };
    // Only the impossible length costs the link; the others have a believable length and get a
    // failure reply. The copy data case claims 0xFFFF bytes but brings one, and the find case
    // claims a title of 16 characters but brings none.
    const Case cases[] = {
        {"length past any limit", {0xFF, 0xFF, 0xFF, 0xFF, 1}, true},
        {"body shorter than its fields", {3, 0, 0, 0, 1, 0, 0}, false},
        {"unknown kind", frame(0x7F, id, WM_USER, {}), false},
        {"copy data size past the body", frame(1, id, WM_COPYDATA, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 'x'}),
            false},
        {"find with a title longer than the body", frame(4, 0, 0, {2, 0, 0, 0x10, 0}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = rawExchange(home.window, c.bytes);
        if (c.closed) {
            EXPECT_TRUE(answer.empty());
        } else {
            // Four length bytes come before the body, so index 4 is the reply's first body byte,
            // its success flag.
            ASSERT_GE(answer.size(), 5u);
            EXPECT_EQ(answer[4], 0) << "answered with a failure";
        }
    }
    // The server still serves a sound request after all that.
    Peer peer;
    ASSERT_TRUE(peer.start());
    // Home answers 2 with 20, and 21 is one more, so both the nested send and the outer one got
    // through.
    EXPECT_EQ(SendMessage(peer.window(), peer::kCallBack, reinterpret_cast<WPARAM>(home.window), 2), 21);
}

TEST(RemoteMessages, MessagesThatCarryPointersAreRefusedFromAnotherProcess)
{
    // Our window would read a WM_NOTIFY's header through its lParam.
    std::vector<LPARAM> notified;
    HWND home = compat::createWindow(u"Home", u"", [&notified](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message == peer::kNotify)
            notified.push_back(lParam);
        return 0;
    });
    Peer peer;
    ASSERT_TRUE(peer.start());
    // The lParam picks how the peer calls back, 0 for a send and 1 for a post. The peer's answer
    // is 0 when its own call failed.
    EXPECT_EQ(SendMessage(peer.window(), peer::kNotifyBack, reinterpret_cast<WPARAM>(home), 0), 0)
        << "a send is refused";
    EXPECT_EQ(SendMessage(peer.window(), peer::kNotifyBack, reinterpret_cast<WPARAM>(home), 1), 0)
        << "a post is refused";
    // Posted straight at our server, as any program of the user could.
    const auto answer = rawExchange(home, frame(2, compat::handleId(home), peer::kNotify, {}));
    ASSERT_GE(answer.size(), 5u);
    EXPECT_EQ(answer[4], 0);
    MSG msg;
    // The queue is emptied before the check, since a post let through by mistake would otherwise
    // sit there unseen and notified would be empty for the wrong reason.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    EXPECT_TRUE(notified.empty()) << "the window never saw one";

    // Integers and copied bytes still cross; inside the process pointers pass.
    EXPECT_EQ(SendMessage(peer.window(), peer::kPing, 0, 21), 42);
    EXPECT_TRUE(compat::crossesProcesses(WM_COPYDATA));
    EXPECT_TRUE(compat::crossesProcesses(WM_CLOSE));
    EXPECT_TRUE(compat::crossesProcesses(0xC123)) << "a registered message";
    for (UINT pointers :
        {0x0001u /*WM_CREATE*/, 0x000Cu /*WM_SETTEXT*/, peer::kNotify, WM_TIMER, WM_USER + 500, WM_APP + 7})
        EXPECT_FALSE(compat::crossesProcesses(pointers)) << std::hex << pointers;
    // The same message sent from inside this process does reach the handler. That also shows the
    // handler records what it gets, so the empty list above means something.
    SendMessage(home, peer::kNotify, 0, 99);
    EXPECT_EQ(notified, std::vector<LPARAM>{99});
    DestroyWindow(home);
}

TEST(RemoteMessages, APeerThatNeverReadsItsRepliesHoldsNoWindowUp)
{
    // The window lives on a thread of its own that pumps its messages.
    std::atomic<HWND> window{nullptr};
    // These are atomic because the handler changes them on the owner thread while the test thread
    // polls them.
    std::atomic<int> sends{0};
    std::atomic<bool> marker{false};
    constexpr UINT kMarker = WM_USER + 77;
    std::thread owner([&] {
        // The window has to be created on this thread, because its messages go to the thread that
        // made it and the loop below must be the one to receive them.
        HWND own = compat::createWindow(u"Owner", u"", [&](HWND w, UINT message, WPARAM, LPARAM) -> LRESULT {
            if (message == WM_NULL)
                ++sends;
            if (message == kMarker)
                marker = true;
            if (message == WM_CLOSE) {
                DestroyWindow(w);
                // This makes GetMessage return 0, which ends the loop and lets the join at the end
                // of the test finish.
                PostQuitMessage(0);
            }
            return 0;
        });
        window = own;
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0) > 0)
            DispatchMessage(&msg);
    });
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return window.load() != nullptr; }));

    // Thousands of sends whose replies are never read, through a small buffer.
    char name[32];
    std::snprintf(name, sizeof name, "slot-%03X.sock", compat::handleId(window) >> 20);
    const std::string path = (compat::runtimeFolder() / "windows" / name).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const auto one = frame(1, compat::handleId(window), WM_NULL, {});
    constexpr int kSends = 20000;
    std::vector<std::uint8_t> all;
    for (int i = 0; i < kSends; ++i)
        all.insert(all.end(), one.begin(), one.end());
    // The frames come to 20000 * 33 = 660000 bytes. The socket blocks, so this call returns only
    // once the server has taken in enough of them, even though its replies pile up unread.
    EXPECT_EQ(send(fd, all.data(), all.size(), MSG_NOSIGNAL), static_cast<ssize_t>(all.size()));

    // The window's thread goes on with its own work all the same.
    EXPECT_TRUE(verdigo::test::waitUntil([&] { return sends.load() == kSends; })) << sends.load();
    // Posted after the flood, the marker shows that the owner thread still takes new messages
    // while the unread connection is open.
    PostMessage(window, kMarker, 0, 0);
    EXPECT_TRUE(verdigo::test::waitUntil([&] { return marker.load(); })) << "the owner thread is not held up";
    close(fd);
    PostMessage(window, WM_CLOSE, 0, 0);
    owner.join();
}

TEST(RemoteMessages, PeerOfAnotherUserIsRefused)
{
    // Equal ids pass, while 0 and 1001 against 1000 do not, so uid 0 gets no exception there.
    EXPECT_TRUE(compat::peerCredentialsAllowed(1000, 1000));
    EXPECT_FALSE(compat::peerCredentialsAllowed(0, 1000));
    EXPECT_FALSE(compat::peerCredentialsAllowed(1001, 1000));
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    EXPECT_TRUE(compat::isTrustedPeer(pair[0])) << "our own uid";
    close(pair[0]);
    close(pair[1]);

    if (getuid() != 0)
        GTEST_SKIP() << "a real foreign peer needs root to change uid";
    // A child that turns into another user connects to a socket it may reach.
    char folder[] = "/tmp/verdigo-peer-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // mkdtemp makes a folder only its owner may enter. The child needs search permission here, and
    // write permission on the socket file below, to connect as another user.
    chmod(folder, 0755);
    const std::string path = std::string(folder) + "/s";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    chmod(path.c_str(), 0777);
    ASSERT_EQ(listen(listener, 1), 0);
    const pid_t child = fork();
    if (child == 0) {
        // The group has to change first, because after setuid the process no longer has the right
        // to change it. Exit code 1 means the change failed and 2 that the connect did. The child
        // leaves through _exit so that it does not run the parent's exit handlers or flush its
        // buffered output again.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(1);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        _exit(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : 2);
    }
    // The connection waits in the backlog once the child has made it, so
    // accept is only called when it cannot block.
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the foreign peer could not connect";
    int accepted = accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    // The child has already exited, but Linux keeps the credentials recorded at connect time with
    // the socket.
    EXPECT_FALSE(compat::isTrustedPeer(accepted));
    close(accepted);
    close(listener);
    unlink(path.c_str());
    rmdir(folder);
}

} // namespace
