/*
 * Pins the byte layout of window requests and replies without any socket or second program. A
 * frame is a four-byte length, lowest byte first, and then the body. frameSize looks at a buffer
 * that may hold part of a frame, the parse functions take a body without its length, and
 * encodeReply writes the whole frame. Expected bytes are spelled out by hand, so a change made to
 * writer and reader alike still fails.
 */
#include "compat/win/WindowFrames.h"

#include <gtest/gtest.h>

#include <vector>

using namespace compat::detail;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The fixed head of a request body.
Bytes head(std::uint8_t kind, UINT message)
{
    // The head takes 1 + 4 + 4 + 8 + 8 + 4 = 29 bytes. Only the low 16 bits of the message are
    // written. The wParam has just its highest and lowest bits set, so a lost half or a wrong byte
    // order shows.
    return {
        kind, // kind
        0x34, 0x12, 0x02, 0x00, // window 0x00021234
        static_cast<std::uint8_t>(message), static_cast<std::uint8_t>(message >> 8), 0, 0, // message
        1, 0, 0, 0, 0, 0, 0, 0x80, // wParam
        0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // lParam -2
        0x39, 0x30, 0, 0, // sender pid 12345
    };
}

Bytes cut(Bytes bytes, std::size_t count)
{
    // The count must not be larger than the number of bytes, since the unsigned subtraction would
    // wrap.
    bytes.resize(bytes.size() - count);
    return bytes;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(WindowFrames, FrameSizeTellsNeedMoreFromTooLong)
{
    struct Case
    {
        const char* what;
        Bytes in;
        // A positive size covers the length field too, 0 means wait for more bytes, and -1 means
        // the length can never be accepted.
        std::int64_t size;
    };
    // A length of 2 gives 4 + 2 = 6, and the 7 behind it belongs to the next frame. The longest
    // body is 0x04000100 bytes; that case gives 0 because its body has not come yet, while one
    // more is refused from the length alone.
    const Case cases[] = {
        {"nothing", {}, 0},
        {"part of the length", {5, 0, 0}, 0},
        {"length without its body", {2, 0, 0, 0, 9}, 0},
        {"empty body", {0, 0, 0, 0}, 4},
        {"whole frame and the next one's start", {2, 0, 0, 0, 9, 9, 7}, 6},
        {"longest body allowed", {0x00, 0x01, 0x00, 0x04}, 0},
        {"one past the longest body", {0x01, 0x01, 0x00, 0x04}, -1},
        {"length past any limit", {0xFF, 0xFF, 0xFF, 0xFF}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frameSize(c.in), c.size);
    }
}

TEST(WindowFrames, RequestsAreReadFieldByField)
{
    auto post = parseRequest(head(kPost, WM_USER) + Bytes{0xAA});
    ASSERT_TRUE(post);
    EXPECT_EQ(post->kind, kPost);
    EXPECT_EQ(post->window, 0x00021234u);
    EXPECT_EQ(post->message, WM_USER);
    EXPECT_EQ(post->wParam, WPARAM{0x8000000000000001ULL});
    EXPECT_EQ(post->lParam, LPARAM{-2});
    EXPECT_EQ(post->senderPid, 12345u);
    EXPECT_FALSE(post->hasCopyData) << "bytes after a post are ignored";

    // After the head come a flag byte, eight bytes of dwData, a four-byte size and then the data.
    auto copy = parseRequest(head(kSend, WM_COPYDATA) + Bytes{1, 7, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'});
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->hasCopyData);
    EXPECT_EQ(copy->dwData, ULONG_PTR{7});
    EXPECT_EQ(copy->copyData, (Bytes{'a', 'b', 'c'}));

    auto noData = parseRequest(head(kSend, WM_COPYDATA) + Bytes{0});
    ASSERT_TRUE(noData);
    EXPECT_FALSE(noData->hasCopyData);

    // Both lengths count UTF-16 units, not bytes: the 2 before "hi" stands for four bytes.
    auto find = parseRequest(head(kFind, 0) + Bytes{2, 1, 0, 'C', 0, 2, 0, 'h', 0, 'i', 0});
    ASSERT_TRUE(find);
    EXPECT_EQ(find->findFlags, 2);
    EXPECT_EQ(find->className, u"C");
    EXPECT_EQ(find->title, u"hi");

    struct Case
    {
        const char* what;
        Bytes body;
    };
    // Each body breaks one of the rules on lengths. Copy data must fill the body exactly, so a
    // single byte left over is refused, unlike the extra byte after the post above.
    const Case damaged[] = {
        {"empty", {}},
        {"cut in the sender pid", cut(head(kPost, 0), 1)},
        {"copy data without its size", head(kSend, WM_COPYDATA) + Bytes{1, 7, 0, 0, 0, 0, 0, 0, 0, 3}},
        {"copy data longer than the body", head(kSend, WM_COPYDATA) + Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 1}},
        {"copy data past its limit",
            head(kSend, WM_COPYDATA) + Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0x04}},
        {"bytes after the copy data", head(kSend, WM_COPYDATA) + Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 2}},
        {"find title longer than the body", head(kFind, 0) + Bytes{2, 0, 0, 0x10, 0}},
        {"find without flags", head(kFind, 0)},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(parseRequest(c.body));
    }
}

TEST(WindowFrames, RepliesRoundTripAndArePinned)
{
    Reply reply;
    reply.ok = true;
    reply.result = -3;
    reply.threadId = 0x01020304;
    reply.processId = 0x0A0B0C0D;
    reply.title = u"Hi";
    const Bytes bytes = encodeReply(reply);
    EXPECT_EQ(bytes,
        (Bytes{
            23, 0, 0, 0, // body length
            1, // ok
            0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // result -3
            4, 3, 2, 1, // thread id
            0x0D, 0x0C, 0x0B, 0x0A, // pid
            2, 0, 'H', 0, 'i', 0, // title
        }));
    ASSERT_EQ(frameSize(bytes), std::int64_t(bytes.size()));
    // The first four bytes are dropped because parseReply expects the body alone.
    auto back = parseReply(std::span<const std::uint8_t>(bytes).subspan(4));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->ok);
    EXPECT_EQ(back->result, -3);
    EXPECT_EQ(back->threadId, reply.threadId);
    EXPECT_EQ(back->processId, reply.processId);
    EXPECT_EQ(back->title, u"Hi");
    // The cut runs from 0 to 22, so each shorter piece of the 23-byte body is tried, and none may
    // pass as a reply.
    for (std::size_t cut = 0; cut + 4 < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(parseReply(std::span<const std::uint8_t>(bytes).subspan(4, cut)));
    }
}
