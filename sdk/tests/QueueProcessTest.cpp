#include "compat/win/NamedObjects.h"
#include "sdk/CxShareMemory.h"
#include "sdk/CxSysIDMsgQueue.h"

#include "sdk/tests/QueueTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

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
