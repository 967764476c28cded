/*
 * Holds the agent's packet formats to fixed bytes and checks how the decoders treat short, damaged
 * and oversized input. The header and contact element tests compare the encoder's output with a
 * literal array and then decode that same array, so an encoder and a decoder that are wrong in the
 * same way still fail. The table-driven tests name each row through SCOPED_TRACE, so a failure
 * tells which case broke. Each test builds its own data and none relies on another having run.
 */
#include "agent/Wire.h"
#include "agent/DiscoveryWire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using agent::Header;
using Bytes = std::vector<std::uint8_t>;

TEST(AgentWire, HeaderBytesArePinned)
{
    Header header;
    header.command = 0x806F; // reply to read-first-contact
    header.status = 6;
    header.flags = agent::kFlagLargePayload;
    // Four different bytes, so that a wrong byte order cannot give the expected array by chance.
    header.length = 0x01020304;
    const Bytes expected = {
        0x77, 0x49, // magic 'w' 'I'
        0x80, 0x6F, // command 111 with the reply bit
        0x06, // status: end of list
        0x01, // flags: large payload
        0x01, 0x02, 0x03, 0x04, // payload length, big-endian
    };
    const auto encoded = agent::encodeHeader(header);
    EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), expected);

    Header decoded;
    // The result is the header's size: 2 magic + 2 command + 1 status + 1 flags + 4 length = 10.
    // It is reached although no payload follows, so decoding a header does not wait for the
    // payload it announces.
    ASSERT_EQ(agent::decodeHeader(expected, decoded), 10);
    EXPECT_EQ(decoded.command, 0x806F);
    EXPECT_EQ(decoded.status, 6);
    EXPECT_EQ(decoded.flags, 1);
    EXPECT_EQ(decoded.length, 0x01020304u);
}

TEST(AgentWire, EncodeReplySetsTheReplyBitAndLength)
{
    const Bytes payload = {0xAA, 0xBB, 0xCC};
    const Bytes expected = {
        0x77, 0x49, // magic
        0x80, 0x01, // command 1 | 0x8000
        0x00, // status ok
        0x00, // flags
        0x00, 0x00, 0x00, 0x03, // length
        0xAA, 0xBB, 0xCC, // payload
    };
    // The caller passes the plain command 1; the encoder has to add the reply bit and take the
    // length 3 from the payload itself.
    EXPECT_EQ(agent::encodeReply(1, 0, payload), expected);
}

// The result has three meanings: 0 for a packet that is still incomplete, -1 for bytes that no
// further input can mend, and otherwise the number of bytes the packet took up.
TEST(AgentWire, RequestParserTellsNeedMoreFromMalformed)
{
    // Command 0x71 with length 4: 10 header bytes and 4 payload bytes make the 14 expected below.
    const Bytes good = {0x77, 0x49, 0x00, 0x71, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x2A};
    struct Case
    {
        const char* name;
        Bytes bytes;
        long expected;
    };
    // Builds a bare header with the length split high byte first and no payload behind it, so huge
    // lengths can be tried without allocating them.
    auto withLength = [](std::uint32_t length) {
        return Bytes{0x77, 0x49, 0x00, 0x64, 0x00, 0x00, static_cast<std::uint8_t>(length >> 24),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length)};
    };
    // A wrong magic byte must be refused as soon as it is there, not after ten bytes have come in.
    // A length over the limit must likewise give -1 from the header alone, where a permitted
    // length without its payload gives 0.
    const Case cases[] = {
        {"empty", {}, 0},
        {"first magic byte only", {0x77}, 0},
        {"nine header bytes", Bytes(good.begin(), good.begin() + 9), 0},
        {"header without its payload", Bytes(good.begin(), good.begin() + 10), 0},
        {"payload one byte short", Bytes(good.begin(), good.end() - 1), 0},
        {"whole packet", good, 14},
        {"trailing bytes of the next packet stay",
            [&] {
                Bytes b = good;
                b.push_back(0x77);
                return b;
            }(),
            14},
        {"zero-length payload", withLength(0), 10},
        {"wrong first magic byte", {0x78}, -1},
        {"wrong second magic byte", {0x77, 0x48}, -1},
        {"unknown flag bit", {0x77, 0x49, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}, -1},
        {"reply bit in a request", {0x77, 0x49, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, -1},
        {"length past the memory limit", withLength(agent::kMaxMemoryPayload + 1), -1},
        {"largest length in the header", withLength(0xFFFFFFFF), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        agent::RequestPacket packet;
        EXPECT_EQ(agent::parseRequest(c.bytes, packet), c.expected);
        // Only the two rows that expect 14 get here. Both hold the same packet, so the extra 0x77
        // in one of them must not show up in its payload.
        if (c.expected > 10 && c.bytes.size() >= 14) {
            EXPECT_EQ(packet.payload, (Bytes{0x00, 0x00, 0x00, 0x2A}));
        }
    }
}

TEST(AgentWire, ReaderChecksEveryLengthAgainstWhatIsLeft)
{
    const Bytes bytes = {
        0x00, 0x03, 'a', 'b', 'c', // text "abc"
        0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, // u64, high half first
        0x00, 0x05, 'x', 'y', // text claiming 5 bytes with 2 left
    };
    agent::Reader reader(bytes);
    EXPECT_EQ(reader.text(), "abc");
    EXPECT_EQ(reader.u64(), 0x123456789ABCDEF0u);
    EXPECT_TRUE(reader.ok());
    // The length 5 can be read but only 2 bytes follow, so the result is empty and not the partial
    // "xy".
    EXPECT_EQ(reader.text(), "");
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(reader.u8(), 0); // failing stays failed
    EXPECT_FALSE(reader.ok());
}

TEST(AgentWire, LongTextsAreCutAtACharacterBoundary)
{
    // 65534 ASCII bytes then a 3-byte character: 65535 would split it.
    std::string text(65534, 'a');
    // The text is now 65534 + 3 = 65537 bytes, more than a two-byte length can state. Filling up
    // to 65535 would leave a lone 0xE2 at the end, so the writer has to stop at 65534.
    text += "\xE2\x82\xAC";
    agent::Writer writer;
    writer.text(text);
    agent::Reader reader(writer.data());
    EXPECT_EQ(reader.text(), std::string(65534, 'a'));
    // Nothing may be left over: the stated length and the bytes written have to agree after the
    // cut.
    EXPECT_TRUE(reader.atEnd());
}

TEST(AgentWire, ContactElementBytesArePinned)
{
    agent::Writer writer;
    writeContactElement(writer, {0x11223344, 0x0B02, agent::kPreferredFlag, agent::joinValueLabel("12345", "Home")});
    writeContactElement(writer, {0, agent::kTypePhoto, 0, {}});
    const Bytes expected = {
        0x11, 0x22, 0x33, 0x44, // data id
        0x0B, 0x02, // type: home number
        0x01, 0x00, // flags: preferred
        0x00, 0x0A, // length 5 + 1 + 4
        '1', '2', '3', '4', '5', 0x00, 'H', 'o', 'm', 'e', // value, zero, label
        0x00, 0x00, 0x00, 0x00, // data id of a new field
        0xFE, 0x50, // type: photo
        0x00, 0x00, // flags
        0x00, 0x00, // length 0: the empty photo
    };
    EXPECT_EQ(writer.data(), expected);

    agent::Reader reader(expected);
    std::vector<agent::ContactElement> elements;
    ASSERT_TRUE(agent::readContactElements(reader, 2, elements));
    // Asserted, not just expected, because the lines below index into the vector.
    ASSERT_EQ(elements.size(), 2u);
    std::string value;
    std::string label;
    agent::splitValueLabel(elements[0].data, value, label);
    EXPECT_EQ(value, "12345");
    EXPECT_EQ(label, "Home");
    EXPECT_TRUE(elements[1].data.empty());
}

TEST(AgentWire, DamagedContactElementListsAreRefusedWhole)
{
    // One element of 12 bytes: 4 data id, 2 type, 2 flags, 2 length, then the 2 data bytes the
    // length announces.
    const Bytes one = {0, 0, 0, 0, 0x07, 0x00, 0, 0, 0x00, 0x02, 'A', 'b'};
    struct Case
    {
        const char* name;
        Bytes bytes;
        std::uint16_t count;
        bool ok;
    };
    const Case cases[] = {
        {"one element", one, 1, true},
        {"no elements", {}, 0, true},
        {"count says two", one, 2, false},
        {"count says none", one, 0, false},
        {"data past the end", Bytes(one.begin(), one.end() - 1), 1, false},
        {"header cut short", Bytes(one.begin(), one.begin() + 7), 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        agent::Reader reader(c.bytes);
        // Starts with three elements so that a refusal can be seen to leave the vector alone: its
        // size stays 3, while success replaces the contents with exactly the counted elements.
        std::vector<agent::ContactElement> elements(3);
        EXPECT_EQ(agent::readContactElements(reader, c.count, elements), c.ok);
        EXPECT_EQ(elements.size(), c.ok ? c.count : 3u);
    }
}

TEST(AgentDiscoveryWire, CheckValueIsCrc16WithTheAgreedTableAndStart)
{
    const std::string check = "123456789";
    // These nine digits are the customary input for comparing CRC variants; 0x29B1 belongs to the
    // CRC-16 with polynomial 0x1021 and start value 0xFFFF.
    EXPECT_EQ(agent::discoveryChecksum(Bytes(check.begin(), check.end())), 0x29B1);
    EXPECT_EQ(agent::pairingFrame("1234"), "[VELTRAX]-1234-[VERDIGO]");
}

TEST(AgentDiscoveryWire, RequestLayoutAndDamagedDatagrams)
{
    const Bytes request = agent::encodeDiscoveryRequest("1234");
    // 10 header bytes + 16 digest bytes + 2 bytes of check value = 28.
    ASSERT_EQ(request.size(), 28u);
    const Bytes head = {
        'V', 'D', // magic
        0x01, 0x00, // command 256
        0x00, // status
        0x00, // flags
        0x00, 0x00, 0x00, 0x10, // 16 digest bytes follow
    };
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 10), head);
    // The check value covers header and digest, 26 bytes in all, and follows them high byte first.
    const std::uint16_t crc = agent::discoveryChecksum(std::span(request).first(26));
    EXPECT_EQ(request[26], crc >> 8);
    EXPECT_EQ(request[27], crc & 0xFF);
    EXPECT_TRUE(agent::decodeDiscoveryRequest(request).has_value());

    struct Case
    {
        const char* name;
        std::size_t index;
        std::uint8_t value;
    };
    const Case damaged[] = {
        {"magic", 0, 'W'},
        {"command", 3, 0x01},
        {"length", 9, 0x0F},
        {"digest byte", 12, 0x00},
        {"check value", 27, 0x00},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.name);
        Bytes copy = request;
        // The value is a mask to flip bits with, not a replacement, so the byte is sure to change:
        // the length 0x10 becomes 0x1F with mask 0x0F. A mask of 0 would change nothing and
        // therefore stands for 0xFF.
        copy[c.index] ^= c.value == 0 ? 0xFF : c.value;
        EXPECT_FALSE(agent::decodeDiscoveryRequest(copy).has_value());
    }
    EXPECT_FALSE(agent::decodeDiscoveryRequest(std::span(request).first(27)).has_value());
}
