// Packets with memory and file payloads.
#include "engine/CAdPacket.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace engine;
using enginetest::root;

// Checks how a packet's payload is set, read back and cleared when it sits in memory, in a file,
// or in both with the memory part first. The tests fill a packet and read it by two routes:
// ReadPayload copies a piece and moves an offset kept in the packet, while GetData returns the
// whole payload wherever that offset stands. The order of ReadPayload calls therefore matters.
// Payload files are made under the shared test root.
TEST(CAdPacket, MemoryPayloadRoundTrip)
{
    CAdPacket p;
    const Bytes data = {1, 2, 3};
    ASSERT_EQ(p.SetFromBuffer(113, data), 0);
    EXPECT_EQ(p.header().command, 113);
    EXPECT_EQ(p.header().length, 3u);
    Bytes out;
    EXPECT_EQ(p.GetData(out), 3);
    EXPECT_EQ(out, data);

    std::uint8_t two[2];
    EXPECT_EQ(p.ReadPayload(two, 2), 2);
    EXPECT_EQ(p.ReadPayload(two, 2), 1); // the read offset moved on
    EXPECT_EQ(two[0], 3);

    p.Reset();
    EXPECT_EQ(p.header(), PacketHeader{});
    EXPECT_TRUE(p.memory().empty());
}

TEST(CAdPacket, FilePayloadFollowsTheMemoryPart)
{
    const auto file = root() / "payload.bin";
    std::ofstream(file, std::ios::binary) << "FILEBYTES";
    CAdPacket p;
    ASSERT_EQ(p.SetWithFile(600, Bytes{'h', 'd'}, file), 0);
    EXPECT_TRUE(p.isLarge());
    EXPECT_EQ(p.header().length, 11u);
    EXPECT_EQ(p.GetFilePath(), file);

    char buffer[16] = {};
    // Offset 0 starts at the front, and the read crosses from memory into the file: 2 memory
    // bytes, then 3 file bytes. The next call passes -1 to go on from there; it asks for 16 bytes
    // but only 11 - 5 = 6 are left.
    EXPECT_EQ(p.ReadPayload(buffer, 5, 0), 5);
    EXPECT_EQ(std::string(buffer, 5), "hdFIL");
    EXPECT_EQ(p.ReadPayload(buffer, 16, -1), 6);
    EXPECT_EQ(std::string(buffer, 6), "EBYTES");

    Bytes all;
    EXPECT_EQ(p.GetData(all), 11);
    EXPECT_EQ(std::string(all.begin(), all.end()), "hdFILEBYTES");

    EXPECT_EQ(p.SetWithFile(600, {}, root() / "missing.bin"), kErrPayloadFile);
    EXPECT_EQ(p.SetWithFile(600, {}, root()), kErrPayloadFile); // a folder is no payload
}

TEST(CAdPacket, FileShorterThanTheHeaderFailsToRead)
{
    const auto file = root() / "short.bin";
    std::ofstream(file, std::ios::binary) << "abc";
    CAdPacket p;
    ASSERT_EQ(p.SetWithFile(600, {}, file), 0);
    p.header().length = 10; // the file shrank after it was measured
    char buffer[10];
    EXPECT_EQ(p.ReadPayload(buffer, 10, 0), -1);
    Bytes all;
    EXPECT_EQ(p.GetData(all), -1);
}

TEST(CAdPacket, ReceivedLargePayloadGoesToATempFile)
{
    CAdPacket p;
    p.header().command = 0x8000 | 600;
    p.header().length = 6;
    ASSERT_TRUE(p.CreateTempFile(root()));
    EXPECT_TRUE(p.isLarge());
    EXPECT_EQ(p.GetFilePath().parent_path(), root());
    EXPECT_EQ(p.GetFilePath().filename().string().substr(0, 3), "eng");
    ASSERT_TRUE(p.Append("abc", 3));
    ASSERT_TRUE(p.Append("def", 3));
    // Once the temp file exists, appended bytes go there and the memory part stays empty.
    EXPECT_TRUE(p.memory().empty());
    Bytes all;
    EXPECT_EQ(p.GetData(all), 6);
    EXPECT_EQ(std::string(all.begin(), all.end()), "abcdef");

    CAdPacket q;
    EXPECT_FALSE(q.CreateTempFile(root() / "no" / "such" / "folder"));
    EXPECT_FALSE(q.isLarge());
}
