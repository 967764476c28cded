#include "compat/win/NamedObjects.h"
#include "sdk/CxShareList.h"
#include "sdk/CxShareMemory.h"
#include "sdk/CxSysIDMsgQueue.h"
#include "sdk/MessageBytes.h"

#include "sdk/tests/QueuePayload.h"
#include "sdk/tests/QueueTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using verdigo::test::expectNoObjectsLeft;
using verdigo::test::Peer;

namespace {

class QueueProcessTest : public testing::Test
{
protected:
    // Meet the namespace before any peer runs, so that this process's
    // first-use sweep cannot tidy away what a peer leaves behind.
    void SetUp() override { static_cast<void>(compat::objectLockFolder()); }
};

std::string text(void* data)
{
    if (!data)
        return "<null>";
    std::string value(static_cast<const char*>(data));
    std::free(data);
    return value;
}

} // namespace

TEST_F(QueueProcessTest, TenThousandMessagesPassByIdBetweenTwoProcesses)
{
    Peer producer({"produce", "transfer-[C->S]", "10000"});
    Peer consumer({"consume", "transfer-[C->S]", "10000"});
    ASSERT_TRUE(producer.started());
    ASSERT_TRUE(consumer.started());
    EXPECT_EQ(consumer.readLine(), "all");
    EXPECT_EQ(consumer.wait(), 0);
    EXPECT_EQ(producer.readLine(), "done");
    producer.writeLine("exit");
    EXPECT_EQ(producer.wait(), 0);
    expectNoObjectsLeft();
}

TEST_F(QueueProcessTest, HolderKilledInsideTheQueueMutexLeavesAUsableQueue)
{
    // clean: killed holding the mutex; head/tail: killed after changing only
    // the id list, with the journal naming where.
    for (const char* variant : {"clean", "head", "tail"}) {
        SCOPED_TRACE(variant);
        {
            CxSysIDMsgQueue queue(u"killed", 16, 0, 0);
            char a[] = "a", b[] = "b";
            ASSERT_EQ(queue.InsertMessage(u"A", a, sizeof a, 0, nullptr), 0);
            ASSERT_EQ(queue.InsertMessage(u"B", b, sizeof b, 0, nullptr), 1);

            Peer holder({"hold", "killed", variant});
            ASSERT_EQ(holder.readLine(), "holding");
            holder.kill(SIGKILL);
            EXPECT_EQ(holder.wait(), 128 + SIGKILL);

            if (std::string(variant) == "clean") {
                compat::NamedMutex mutex = compat::NamedMutex::openOrCreate(u"CX_SQ_CRI_killed");
                EXPECT_EQ(mutex.wait(60000), compat::WaitResult::Abandoned);
                EXPECT_TRUE(mutex.release());
            }
            // The survivor carries on; ids stay with their messages.
            EXPECT_EQ(queue.GetMessageCount(nullptr), 2);
            char c[] = "c";
            EXPECT_EQ(queue.InsertMessage(u"C", c, sizeof c, 0, nullptr), 2);
            MSGQUEUE_INFO info;
            EXPECT_EQ(text(queue.GetMessageW(u"B", 60000, &info, 1)), "b");
            EXPECT_EQ(info.nPosition, 1);
            EXPECT_EQ(text(queue.GetMessageW(nullptr, 60000, &info, 1)), "a");
            EXPECT_EQ(info.strId, u"A");
            EXPECT_EQ(text(queue.GetMessageW(nullptr, 60000, &info, 1)), "c");
            EXPECT_EQ(info.strId, u"C");
            EXPECT_EQ(queue.GetMessageW(nullptr, 0, nullptr, 1), nullptr);
            EXPECT_EQ(queue.GetMessageCount(nullptr), 0);
        }
        expectNoObjectsLeft();
    }
}

TEST_F(QueueProcessTest, MessageOfAWriterThatEndedReadsAsNull)
{
    {
        CxSysIDMsgQueue queue(u"ended", 16, 0, 0);
        Peer writer({"write", "ended"});
        ASSERT_EQ(writer.readLine(), "written");
        EXPECT_EQ(queue.GetMessageCount(u"W"), 1);
        writer.writeLine("exit");
        EXPECT_EQ(writer.wait(), 0);
        // Its id went with it too: the message is still counted, but reads
        // as an id-less message without data, and taking it removes it.
        EXPECT_EQ(queue.GetMessageCount(u"W"), 0);
        EXPECT_EQ(queue.GetMessageCount(nullptr), 1);
        MSGQUEUE_INFO info;
        EXPECT_EQ(queue.GetMessageW(nullptr, 0, &info, 1), nullptr);
        EXPECT_EQ(info.nPosition, 0);
        EXPECT_TRUE(info.strId.IsEmpty());
        EXPECT_EQ(queue.GetMessageCount(nullptr), 0);
        char mine[] = "mine";
        EXPECT_EQ(queue.InsertMessage(u"W", mine, sizeof mine, 0, nullptr), 0);
        EXPECT_EQ(text(queue.GetMessageW(u"W", 0, nullptr, 1)), "mine");
    }
    expectNoObjectsLeft();
}

TEST_F(QueueProcessTest, WriterKilledAfterInsertReadsAsGoneAlsoFromAReadersKeptViews)
{
    {
        CxSysIDMsgQueue queue(u"killedwriter", 16, 0, 0);
        Peer writer({"write", "killedwriter"});
        ASSERT_EQ(writer.readLine(), "written");
        // The second peek reads through the views the first one opened.
        EXPECT_EQ(text(queue.GetMessageW(u"W", 0, nullptr, 0)), "from a writer that ends");
        EXPECT_EQ(text(queue.GetMessageW(u"W", 0, nullptr, 0)), "from a writer that ends");
        writer.kill(SIGKILL);
        EXPECT_EQ(writer.wait(), 128 + SIGKILL);
        EXPECT_EQ(queue.GetMessageCount(u"W"), 0);
        EXPECT_EQ(queue.GetMessageCount(nullptr), 1);
        MSGQUEUE_INFO info;
        EXPECT_EQ(queue.GetMessageW(nullptr, 0, &info, 1), nullptr);
        EXPECT_TRUE(info.strId.IsEmpty());
        EXPECT_EQ(queue.GetMessageCount(nullptr), 0);
    }
    expectNoObjectsLeft();
}

TEST_F(QueueProcessTest, MessagesThatOutgrowTheWritersBlockAreReadWhole)
{
    {
        CxSysIDMsgQueue queue(u"sizes", 16, 0, 0);
        Peer writer({"sizes", "sizes"});
        // One slot, one writer thread: each message refills (and grows) the
        // same block while this reader keeps its view of it.
        for (std::size_t size : {100u, 5000u, 70000u, 10u, 300000u, 4096u}) {
            SCOPED_TRACE(size);
            writer.writeLine(std::to_string(size));
            ASSERT_EQ(writer.readLine(), "inserted");
            MSGQUEUE_INFO info;
            void* data = queue.GetMessageW(u"S", 60000, &info, 1);
            ASSERT_NE(data, nullptr);
            const std::vector<unsigned char> expected = verdigo::test::sizedPayload(size);
            EXPECT_EQ(info.nLength, size);
            EXPECT_EQ(std::memcmp(data, expected.data(), size), 0);
            std::free(data);
        }
        writer.writeLine("exit");
        EXPECT_EQ(writer.wait(), 0);
    }
    expectNoObjectsLeft();
}

TEST_F(QueueProcessTest, LargeMessagesTakenAsMappingsKeepTheirBytesThroughTheWritersNextMessages)
{
    {
        CxSysIDMsgQueue queue(u"mapped", 16, 0, 0);
        Peer writer({"sizes", "mapped"});
        const std::size_t large = CxShareList::kMappedFrom + 4097;
        const auto take = [&](std::size_t size) {
            writer.writeLine(std::to_string(size));
            EXPECT_EQ(writer.readLine(), "inserted");
            MSGQUEUE_INFO info;
            MessageBytes bytes = queue.TakeMessage(u"S", 60000, &info);
            EXPECT_EQ(bytes.size(), size);
            EXPECT_EQ(info.nLength, size);
            EXPECT_EQ(info.pData, bytes.data());
            return bytes;
        };
        const auto holds = [](const MessageBytes& bytes, std::size_t size) {
            const std::vector<unsigned char> expected = verdigo::test::sizedPayload(size);
            return bytes && bytes.size() == size && std::memcmp(bytes.data(), expected.data(), size) == 0;
        };

        MessageBytes first = take(large);
        EXPECT_TRUE(first.isMapped());
        EXPECT_TRUE(holds(first, large));
        // A write changes only the taker's bytes, never the writer's block.
        first.data()[0] ^= 0xFF;
        first.data()[0] ^= 0xFF;

        // Each next message goes to the same slot: the writer must not have
        // filled the first one's block again, small or large.
        MessageBytes small = take(5000);
        EXPECT_FALSE(small.isMapped());
        EXPECT_TRUE(holds(small, 5000));
        MessageBytes second = take(large + 1);
        EXPECT_TRUE(second.isMapped());
        EXPECT_TRUE(holds(second, large + 1));
        MessageBytes third = take(large);
        EXPECT_TRUE(holds(third, large));
        EXPECT_TRUE(holds(first, large));
        EXPECT_TRUE(holds(second, large + 1));

        writer.writeLine("exit");
        EXPECT_EQ(writer.wait(), 0);
        // Taken bytes outlive their writer.
        EXPECT_TRUE(holds(first, large));
        EXPECT_TRUE(holds(third, large));
        // Nothing queued: nothing to take.
        EXPECT_FALSE(queue.TakeMessage(u"S", 0, nullptr));
    }
    expectNoObjectsLeft();
}

TEST_F(QueueProcessTest, WriterWhoseListObjectWentMakesANewBlockForItsNextLargeElement)
{
    {
        const std::size_t large = CxShareList::kMappedFrom + 1;
        CxShareList reader(u"again", 4, 1);
        // The writer drops its list object while its element is queued, so
        // its process keeps that block; the element is then taken (mapped)
        // and the same thread adds a larger one to the freed slot.
        Peer writer({"listagain", "again", std::to_string(large)});
        ASSERT_EQ(writer.readLine(), "dropped");
        MessageBytes first = reader.GetBytesAt(reader.GetHeadPosition());
        ASSERT_TRUE(first);
        EXPECT_TRUE(first.isMapped());
        reader.RemoveAt(reader.GetHeadPosition(), nullptr);
        writer.writeLine("go");
        ASSERT_EQ(writer.readLine(), "added");
        MessageBytes second = reader.GetBytesAt(reader.GetHeadPosition());
        const std::vector<unsigned char> expectFirst = verdigo::test::sizedPayload(large);
        const std::vector<unsigned char> expectSecond = verdigo::test::sizedPayload(large + 1);
        ASSERT_EQ(second.size(), large + 1);
        EXPECT_EQ(std::memcmp(second.data(), expectSecond.data(), large + 1), 0);
        ASSERT_EQ(first.size(), large);
        EXPECT_EQ(std::memcmp(first.data(), expectFirst.data(), large), 0);
        reader.RemoveAll();
        writer.writeLine("exit");
        EXPECT_EQ(writer.wait(), 0);
    }
    expectNoObjectsLeft();
}

TEST_F(QueueProcessTest, BlockReplacedUnderTheSameNameIsNeverReadThroughAStaleView)
{
    {
        CxShareList reader(u"replaced", 4, 1);
        Peer writer({"listwrite", "replaced", "first"});
        ASSERT_EQ(writer.readLine(), "written");
        DWORD length = 0;
        void* data = reader.GetHead(&length);
        ASSERT_NE(data, nullptr);
        EXPECT_STREQ(static_cast<const char*>(data), "first");
        std::free(data);

        // Killed, the writer leaves its lock file behind; the next maker of
        // the name reuses that file with a new block holding a larger element
        // (in as many pages, so only the block's identity tells them apart).
        writer.kill(SIGKILL);
        EXPECT_EQ(writer.wait(), 128 + SIGKILL);
        CxShareMemory header(u"CX_LST_replaced", 36 + 12 * 4, 0, 1);
        auto* slots = static_cast<unsigned char*>(header.Lock());
        ASSERT_NE(slots, nullptr);
        const std::uint32_t thread = slots[36] | slots[37] << 8 | slots[38] << 16 | std::uint32_t(slots[39]) << 24;
        char name[64];
        std::snprintf(name, sizeof name, "CX_MEM_CX_LSTMEM_replaced_0000_%08X", static_cast<unsigned>(thread));
        const std::u16string blockName(name, name + std::strlen(name));
        compat::SharedMemory replacement = compat::SharedMemory::openOrCreate(blockName, 4096);
        ASSERT_TRUE(replacement);
        const std::vector<unsigned char> second = verdigo::test::sizedPayload(3000);
        std::memcpy(replacement.data(), second.data(), second.size());
        slots[40] = static_cast<unsigned char>(3000 & 0xFF);
        slots[41] = static_cast<unsigned char>(3000 >> 8);

        data = reader.GetHead(&length);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(length, 3000u);
        EXPECT_EQ(std::memcmp(data, second.data(), second.size()), 0);
        std::free(data);
        reader.RemoveAll();
    }
    expectNoObjectsLeft();
}

TEST_F(QueueProcessTest, ReaderKilledWhileWaitingLeavesTheQueueUsable)
{
    {
        CxSysIDMsgQueue queue(u"sleeper", 16, 0, 0);
        char a[] = "a", b[] = "b", c[] = "c";
        ASSERT_EQ(queue.InsertMessage(u"A", a, sizeof a, 0, nullptr), 0);
        Peer reader({"wait", "sleeper", "B"});
        ASSERT_EQ(reader.readLine(), "waiting");
        // Asleep until an insert, having given back the count it took for A.
        ASSERT_TRUE(verdigo::test::waitUntil([&] { return queue.GetSleepingReaders() == 1; }));
        reader.kill(SIGKILL);
        EXPECT_EQ(reader.wait(), 128 + SIGKILL);

        ASSERT_EQ(queue.InsertMessage(u"B", b, sizeof b, 0, nullptr), 1);
        EXPECT_EQ(queue.GetMessageCount(nullptr), 2);
        EXPECT_EQ(text(queue.GetMessageW(u"B", 0, nullptr, 1)), "b");
        // Another reader still sleeps and is woken by the insert it waits for.
        const int asleep = queue.GetSleepingReaders();
        std::thread late([&] {
            EXPECT_TRUE(verdigo::test::waitUntil([&] { return queue.GetSleepingReaders() == asleep + 1; }));
            EXPECT_EQ(queue.InsertMessage(u"C", c, sizeof c, 0, nullptr), 1);
        });
        EXPECT_EQ(text(queue.GetMessageW(u"C", 60000, nullptr, 1)), "c");
        late.join();
        EXPECT_EQ(text(queue.GetMessageW(nullptr, 0, nullptr, 1)), "a");
        EXPECT_EQ(queue.GetMessageCount(nullptr), 0);
    }
    expectNoObjectsLeft();
}

TEST_F(QueueProcessTest, SharedMemorySeenByTwoProcesses)
{
    {
        Peer peer({"memory", "handover"});
        ASSERT_EQ(peer.readLine(), "ready 0");
        CxShareMemory block(u"handover", 263, 0xAA, 1);
        auto* bytes = static_cast<unsigned char*>(block.Lock());
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(block.IsAlreadyExist(), 1);
        EXPECT_STREQ(reinterpret_cast<char*>(bytes), "from the peer");
        EXPECT_EQ(bytes[262], 0x55);
        std::strcpy(reinterpret_cast<char*>(bytes), "from the test");
        peer.writeLine("look");
        EXPECT_EQ(peer.readLine(), "sees from the test");
        EXPECT_EQ(peer.wait(), 0);
    }
    expectNoObjectsLeft();
}
