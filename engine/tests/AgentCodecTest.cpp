// Packet header, payload encodings, TLV lists, path helpers and discovery
// datagrams, pinned byte by byte.
#include "engine/AgentCodec.h"
#include "engine/CTlvElement.h"
#include "engine/DiscoveryCodec.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Each int is cut to its low byte, so 0x141 would become 0x41 without notice.
Bytes bytesOf(std::initializer_list<int> list)
{
    Bytes b;
    for (int v : list)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

} // namespace

// The four length bytes differ, so a swapped byte order shows; 0x8071 is the reply bit 0x8000 plus
// 0x71, which is 113.
TEST(PacketHeader, EncodesEveryFieldBigEndian)
{
    PacketHeader h;
    h.command = 0x8071;
    h.status = 6;
    h.flags = kFlagLargePayload;
    h.length = 0x01020304;
    const auto b = encodePacketHeader(h);
    const Bytes expected = bytesOf({
        0x77, 0x49, // magic 'w' 'I'
        0x80, 0x71, // command 113 with the reply bit
        0x06, // status: end of list
        0x01, // flags: large payload
        0x01, 0x02, 0x03, 0x04, // payload length
    });
    EXPECT_EQ(Bytes(b.begin(), b.end()), expected);

    PacketHeader back;
    // Decoded from the pinned bytes rather than from b, so the decoder is held to the format and
    // not merely to what the encoder wrote.
    ASSERT_EQ(decodePacketHeader(expected, back), Decode::Ok);
    EXPECT_EQ(back, h);
}

// A header is 10 bytes: 2 magic, 2 command, 1 status, 1 flags, 4 length. The wrong-magic cases
// have all 10, so they are refused for the magic and not for their size. An eleventh byte does no
// harm, so a receive buffer may hold more than the header.
TEST(PacketHeader, TellsNeedMoreFromMalformed)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        Decode expected;
    };
    const Case cases[] = {
        {"empty", {}, Decode::NeedMore},
        {"nine bytes", bytesOf({0x77, 0x49, 0, 1, 0, 0, 0, 0, 0}), Decode::NeedMore},
        {"wrong first magic", bytesOf({0x78, 0x49, 0, 1, 0, 0, 0, 0, 0, 0}), Decode::Malformed},
        {"discovery magic", bytesOf({0x56, 0x44, 0, 1, 0, 0, 0, 0, 0, 0}), Decode::Malformed},
        {"header and more", bytesOf({0x77, 0x49, 0, 1, 0, 0, 0, 0, 0, 0, 9}), Decode::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PacketHeader h;
        EXPECT_EQ(decodePacketHeader(c.bytes, h), c.expected);
    }
}

TEST(PayloadReader, ChecksEveryLengthAgainstTheBytesLeft)
{
    const Bytes b = bytesOf({0x00, 0x03, 'a', 'b'}); // string claims 3 bytes, 2 follow
    PayloadReader r(b);
    std::string s = "kept";
    EXPECT_FALSE(r.agentString(s));
    EXPECT_EQ(s, "kept");
    EXPECT_EQ(r.position(), 0u); // a failed read moves nothing

    // The u64 needs 8 bytes and only 4 are there. The u32 then sees all four, 00 03 61 62, which
    // shows that neither failed read moved the position; after it the u8 finds nothing left.
    std::uint64_t v64 = 0;
    EXPECT_FALSE(r.u64(v64));
    std::uint32_t v32 = 0;
    EXPECT_TRUE(r.u32(v32));
    EXPECT_EQ(v32, 0x00036162u);
    std::uint8_t v8 = 0;
    EXPECT_FALSE(r.u8(v8));
}

TEST(PayloadReader, ReadsU64HighHalfFirst)
{
    const Bytes b = bytesOf({0, 0, 0, 1, 0, 0, 0, 2});
    PayloadReader r(b);
    // The halves differ, so swapped ones would show as 0x0000000200000001.
    std::uint64_t v = 0;
    ASSERT_TRUE(ReadBeU64(r, v));
    EXPECT_EQ(v, 0x0000000100000002ull);
}

// The length counts bytes, not characters: E2 82 AC has length 3 and gives one unit of text. A
// length of 0 succeeds but does not clear the target, so a caller that needs an empty result must
// pass in an empty string.
TEST(AgentString, ReadsLineEndsAndLeavesTextOnZeroLength)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool convert;
        bool ok;
        std::u16string text;
    };
    const Case cases[] = {
        {"plain", bytesOf({0, 2, 'h', 'i'}), false, true, u"hi"},
        {"line ends converted", bytesOf({0, 3, 'a', '\n', 'b'}), true, true, u"a\r\nb"},
        {"line ends kept", bytesOf({0, 3, 'a', '\n', 'b'}), false, true, u"a\nb"},
        {"zero length leaves the text", bytesOf({0, 0}), false, true, u"before"},
        {"utf-8", bytesOf({0, 3, 0xE2, 0x82, 0xAC}), false, true, u"\u20AC"},
        {"length past the end", bytesOf({0, 5, 'a'}), false, false, u"before"},
        {"one length byte", bytesOf({0}), false, false, u"before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PayloadReader r(c.bytes);
        std::u16string text = u"before";
        EXPECT_EQ(ReadAdString(r, text, c.convert), c.ok);
        EXPECT_EQ(text, c.text);
    }
}

// The 2-byte length holds at most 65535, which would split the last two-byte character; the cut
// falls at 65534 bytes, 0xFFFE, or 32767 characters.
TEST(AgentString, WritesLengthAndCutsOverlongTextAtACharacter)
{
    Bytes out;
    WriteAdString(out, u"a\r\nb", true);
    EXPECT_EQ(out, bytesOf({0, 3, 'a', '\n', 'b'}));

    // 32768 two-byte characters are 65536 bytes: one character goes.
    const std::u16string longText(32768, u'\u00E9');
    out.clear();
    WriteAdString(out, longText, false);
    ASSERT_EQ(out.size(), 2u + 65534u);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xFE);
}

// The writers append, so three calls build one buffer of 6, 8 and 7 bytes in call order.
TEST(Tlv, WritersPinTheirBytes)
{
    Bytes out;
    ASSERT_TRUE(AddTlvU16(out, 0x0102, 0x0304));
    ASSERT_TRUE(AddTlvU32(out, 7, 0xA0B0C0D0));
    AddTaggedString(out, 9, u"x\r\ny");
    EXPECT_EQ(out,
        bytesOf({
            0x01, 0x02, 0x00, 0x02, 0x03, 0x04, // type, length 2, u16
            0x00, 0x07, 0x00, 0x04, 0xA0, 0xB0, 0xC0, 0xD0, // type, length 4, u32
            0x00, 0x09, 0x00, 0x03, 'x', '\n', 'y', // tag, agent string
        }));
    // 65536 bytes are one more than the 2-byte length can state, so the element is refused, where
    // an agent string would be cut.
    const Bytes tooLong(0x10000, 1);
    EXPECT_FALSE(AddTlv(out, 1, tooLong.data(), tooLong.size()));
}

// An element is taken whole or not at all, and the reader stays in front of the first one not
// taken. The two elements take 4 + 1 and 4 + 2 bytes, 11 in all: a limit of 8 bytes ends inside
// the second and leaves the position at 5. With ids the head grows to 10 bytes: data id 4, type 2,
// flags 2, length 2. A maxCount of -1 sets no limit.
TEST(Tlv, ParseStopsAtAnElementThatPassesTheEnd)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool ids;
        long maxCount;
        std::size_t byteCount;
        std::size_t elements;
        std::size_t consumed;
    };
    const Bytes two = bytesOf({0, 1, 0, 1, 'a', 0, 2, 0, 2, 'b', 'c'});
    Bytes truncated = two;
    // The second element still claims 2 data bytes but now has 1.
    truncated.pop_back();
    const Case cases[] = {
        {"two short elements", two, false, -1, 100, 2, 11},
        {"count limit", two, false, 1, 100, 1, 5},
        {"byte limit inside the second", two, false, -1, 8, 1, 5},
        {"data past the end", truncated, false, -1, 100, 1, 5},
        {"header past the end", bytesOf({0, 1, 0}), false, -1, 100, 0, 0},
        {"zero length element", bytesOf({0, 9, 0, 0}), false, -1, 100, 1, 4},
        {"with ids and flags", bytesOf({0, 0, 0, 5, 0x0B, 0x02, 0x01, 0x00, 0, 1, '7'}), true, -1, 100, 1, 11},
        {"ids cut in the flags", bytesOf({0, 0, 0, 5, 0x0B, 0x02, 0x01}), true, -1, 100, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PayloadReader r(c.bytes);
        std::vector<CTlvElement> list;
        EXPECT_EQ(ParseTlvElements(r, c.byteCount, c.maxCount, list, c.ids), c.elements);
        EXPECT_EQ(r.position(), c.consumed);
    }

    const Bytes one = bytesOf({0, 0, 0, 5, 0x0B, 0x02, 0x01, 0x00, 0, 1, '7'});
    PayloadReader r(one);
    std::vector<CTlvElement> list;
    ParseTlvElements(r, 100, -1, list, true);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].dataId, 5u);
    EXPECT_EQ(list[0].type, 0x0B02u);
    EXPECT_EQ(list[0].flags, kTlvPreferred);
    EXPECT_EQ(list[0].length, 1u);
}

// Having enough bytes does not suffice: 4 bytes are no u16, and 3 or 0 bytes are no number at all.
// Only data is set on the element, so the reads must work from its size without the length member.
TEST(Tlv, NumberReadsNeedTheExactLength)
{
    const Bytes data = bytesOf({1, 2, 3, 4, 5, 6, 7, 8});
    struct Case
    {
        std::size_t length;
        bool u16, u32, u64;
    };
    const Case cases[] = {{2, true, false, false}, {4, false, true, false}, {8, false, false, true},
        {3, false, false, false}, {0, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        CTlvElement e;
        e.data = std::span<const std::uint8_t>(data).first(c.length);
        std::uint16_t a = 0;
        std::uint32_t b = 0;
        std::uint64_t d = 0;
        EXPECT_EQ(e.GetU16(a), c.u16);
        EXPECT_EQ(e.GetU32(b), c.u32);
        EXPECT_EQ(e.GetU64(d), c.u64);
    }
}

// Splitting and joining are not exact inverses: the parent of a bare "a.mp3" is "/", while joining
// an empty folder with "a.txt" adds no slash.
TEST(AgentPath, SplitsAndJoinsPhonePaths)
{
    EXPECT_EQ(GetAgentFileName(u"/sdcard/Music/a.mp3"), u"a.mp3");
    EXPECT_EQ(GetAgentFileName(u"plain"), u"plain");
    EXPECT_EQ(GetAgentParentPath(u"/sdcard/Music/a.mp3"), u"/sdcard/Music");
    EXPECT_EQ(GetAgentParentPath(u"/a.mp3"), u"/");
    EXPECT_EQ(GetAgentParentPath(u"a.mp3"), u"/");

    struct Case
    {
        const char16_t* folder;
        const char16_t* name;
        const char16_t* joined;
    };
    // Outer spaces and surplus slashes around the parts are dropped, and the root stays "/" when
    // the name is empty.
    const Case cases[] = {
        {u"/sdcard", u"a.txt", u"/sdcard/a.txt"},
        {u"/sdcard/", u"a.txt", u"/sdcard/a.txt"},
        {u" /sdcard ", u" a.txt ", u"/sdcard/a.txt"},
        {u"", u"a.txt", u"a.txt"},
        {u"//sdcard//", u"/x", u"/sdcard/x"},
        {u"/", u"", u"/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder, c.folder + std::char_traits<char16_t>::length(c.folder)));
        EXPECT_EQ(JoinAgentPath(c.folder, c.name), c.joined);
    }
}

TEST(Discovery, CheckValueIsTheSharedCrc)
{
    // CRC-16 with polynomial 0x1021 and start 0xFFFF over "123456789".
    const std::string check = "123456789";
    EXPECT_EQ(CAgentCRC::Compute(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())), 0x29B1);
}

// The 28 bytes are a 10-byte header, a 16-byte digest and a 2-byte check value, which covers the
// first 26 and goes high byte first. The token travels only as its digest, so its length does not
// change the request's size.
TEST(Discovery, RequestCarriesTheFramedTokenDigest)
{
    const Bytes request = BuildDiscoveryRequest("1234");
    ASSERT_EQ(request.size(), 28u);
    const Bytes head(request.begin(), request.begin() + 10);
    EXPECT_EQ(head,
        bytesOf({
            0x56, 0x44, // magic "VD"
            0x01, 0x00, // command 256
            0x00, 0x00, // status, flags
            0x00, 0x00, 0x00, 0x10, // 16 payload bytes, the check value not counted
        }));
    // MD5 of "[VELTRAX]-1234-[VERDIGO]".
    const Bytes digest
        = bytesOf({0xfe, 0x10, 0x63, 0xf4, 0x75, 0x80, 0xd1, 0x0a, 0x50, 0x1d, 0x03, 0x9d, 0x1d, 0xe2, 0x30, 0xe9});
    EXPECT_EQ(Bytes(request.begin() + 10, request.begin() + 26), digest);
    // Computed with the function under test in CheckValueIsTheSharedCrc, so the lines below pin
    // only the covered range and the byte order.
    const std::uint16_t check = CAgentCRC::Compute(std::span(request).first(26));
    EXPECT_EQ(request[26], check >> 8);
    EXPECT_EQ(request[27], check & 0xFF);

    std::span<const std::uint8_t> payload;
    EXPECT_EQ(ParseDiscoveryDatagram(request, kDiscoveryCommand, payload), Decode::Ok);
    EXPECT_EQ(payload.size(), 16u);
}

TEST(Discovery, DatagramParserRefusesDamage)
{
    const Bytes good = BuildDiscoveryRequest("");
    // Each call damages one byte of a fresh copy. The XOR used in some cases changes a byte
    // whatever it held, which a fixed value might not.
    auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    Bytes shortened = good;
    shortened.pop_back();
    Bytes lyingLength = good;
    // Byte 9 is the low byte of the length, so 16 becomes 255. The check value would then lie past
    // the end, hence NeedMore.
    lyingLength[9] = 0xFF;
    struct Case
    {
        const char* name;
        Bytes bytes;
        std::uint16_t command;
        Decode expected;
    };
    // NeedMore stands for datagrams shorter than their header demands, Malformed for complete ones
    // with wrong content or another command.
    const Case cases[] = {
        {"good", good, kDiscoveryCommand, Decode::Ok},
        {"reply command expected", good, kDiscoveryCommand | kReplyBit, Decode::Malformed},
        {"bad magic", with(0, 'X'), kDiscoveryCommand, Decode::Malformed},
        {"bad check value", with(27, good[27] ^ 1), kDiscoveryCommand, Decode::Malformed},
        {"bad payload byte", with(12, good[12] ^ 0x80), kDiscoveryCommand, Decode::Malformed},
        {"check value cut", shortened, kDiscoveryCommand, Decode::NeedMore},
        {"length past the datagram", lyingLength, kDiscoveryCommand, Decode::NeedMore},
        {"header only", Bytes(good.begin(), good.begin() + 10), kDiscoveryCommand, Decode::NeedMore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::span<const std::uint8_t> payload;
        EXPECT_EQ(ParseDiscoveryDatagram(c.bytes, c.command, payload), c.expected);
    }
}
