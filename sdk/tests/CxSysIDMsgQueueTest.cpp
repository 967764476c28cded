/*
 * Tests the message queues in their in-process and shared-memory forms. The QueueTest cases run
 * once for each form: make builds the queue, a table of inserts and gets is played against it, and
 * what is left is drained and compared. The remaining queue tests deal largely with the shared
 * form: copies, two openers of one name, lost semaphore counts and damaged lists. Ownership runs
 * through all of it, since pointers out of a shared queue must be freed by the caller and those of
 * the in-process form must not. Queues are destroyed before expectNoObjectsLeft is called.
 */
#include "sdk/CxSysIDMsgQueue.h"
#include "sdk/CxIDMsgQueue.h"
#include "sdk/CxMsgQueue.h"
#include "sdk/CxShareMemory.h"
#include "sdk/CxSysMsgQueue.h"
#include "sdk/MessageBytes.h"

#include "sdk/tests/QueueTestSupport.h"

#include "compat/testing/TaskState.h"
#include "compat/win/NamedSemaphore.h"
#include "sdk/tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using verdigo::test::expectNoObjectsLeft;
using verdigo::test::waitUntil;

namespace {

// Both forms of the queue behind one factory: the in-process form queues the
// caller's pointers, the shared form hands back malloc'd copies.
struct QueueForm
{
    // Also becomes the suffix of the test names, where gtest accepts only letters, digits and
    // underscores.
    const char* name;
    // Decides both which class make builds and whether text frees what it is given; the two must
    // agree, or a caller's own buffer would be freed.
    bool shared;
};

void PrintTo(const QueueForm& form, std::ostream* out)
{
    *out << form.name;
}

class QueueTest : public testing::TestWithParam<QueueForm>
{
protected:
    // The shared form uses one fixed name, so a queue must be destroyed before the next one is
    // made, or both would see the same messages. The punctuation in the name has to survive being
    // part of the names of system objects.
    std::unique_ptr<CxSysIDMsgQueue> make(DWORD capacity, int overwrite, int replace)
    {
        if (GetParam().shared)
            return std::make_unique<CxSysIDMsgQueue>(u"edge-[C->S]", capacity, overwrite, replace);
        return std::make_unique<CxIDMsgQueue>(capacity, overwrite, replace);
    }

    // The text behind a pointer that came out of the queue; a shared copy is freed.
    std::string text(void* data)
    {
        if (!data)
            return "<null>";
        std::string value(static_cast<const char*>(data));
        if (GetParam().shared)
            std::free(data);
        return value;
    }

    // Runs after the test body, when the queue held there in a local variable has already been
    // destroyed.
    void TearDown() override { expectNoObjectsLeft(); }
};

std::string utf8(const CxString& text)
{
    return text.ToUtf8();
}

// Texts live for the whole test program: the in-process form keeps pointers.
char* stored(const char* text)
{
    // Holds the strings through pointers because the vector moves its elements when it grows; a
    // short string stored directly would move its characters too and leave the queue with a
    // dangling pointer.
    static std::vector<std::unique_ptr<std::string>> keep;
    keep.push_back(std::make_unique<std::string>(text));
    return keep.back()->data();
}

// One row type serves both kinds of call, and kind decides how the shared fields are read. The
// helpers insert, insertHead, take and peek below fill it in, so the tables needn't spell out the
// flags.
struct Step
{
    enum Kind { Insert, Get } kind;
    const char16_t* id;
    const char* data; // Insert: the message; Get: the expected message ("<null>": none)
    // For an insert, 1 puts the message at the head and 0 at the tail. For a get, 1 removes the
    // message and 0 only peeks at it.
    int atHeadOrRemove;
    int expected; // Insert: the position returned; Get: the position in info
    // Text of the message pushed out of a full queue; empty if none is expected.
    const char* dropped = "";
    // Text of the queued message with the same id that the new one took out; empty if none is
    // expected.
    const char* replaced = "";
};

struct Case
{
    const char* what;
    DWORD capacity;
    // With 1 a full queue drops its head to make room; with 0 it refuses the new message.
    int overwrite;
    // With 1 a new message first removes a queued one with the same id.
    int replace;
    std::vector<Step> steps;
    // What remains, head first, as "id:data".
    std::vector<std::string> remaining;
};

// The position is the value InsertMessage should return, so a negative one stands for a refusal,
// such as -2 from a full queue.
Step insert(const char16_t* id, const char* data, int position, const char* dropped = "", const char* replaced = "")
{
    return {Step::Insert, id, data, 0, position, dropped, replaced};
}

Step insertHead(const char16_t* id, const char* data)
{
    return {Step::Insert, id, data, 1, 0};
}

Step take(const char16_t* id, const char* expected, int position)
{
    return {Step::Get, id, expected, 1, position};
}

Step peek(const char16_t* id, const char* expected, int position)
{
    return {Step::Get, id, expected, 0, position};
}

// A replacement removes the old message and appends the new one at the tail. With A and B queued,
// a second A takes out the first, B moves up to 0 and the new A lands at 1. This comes before the
// check for room, so a full queue with overwrite loses only the replaced message and drops
// nothing.
const Case kCases[] = {
    {"full queue refuses a third message", 2, 0, 0,
        {insert(nullptr, "a", 0), insert(nullptr, "b", 1), insert(nullptr, "c", -2)}, {":a", ":b"}},
    {"full queue with overwrite drops its head", 2, 1, 0,
        {insert(nullptr, "a", 0), insert(nullptr, "b", 1), insert(nullptr, "c", 1, "a")}, {":b", ":c"}},
    {"same id replaces the queued message", 8, 0, 1,
        {insert(u"A", "a1", 0), insert(u"B", "b", 1), insert(u"A", "a2", 1, "", "a1")}, {"B:b", "A:a2"}},
    {"without replace both stay", 8, 0, 0, {insert(u"A", "a1", 0), insert(u"B", "b", 1), insert(u"A", "a2", 2)},
        {"A:a1", "B:b", "A:a2"}},
    {"a replacement makes room in a full queue", 2, 1, 1,
        {insert(u"A", "a1", 0), insert(u"B", "b", 1), insert(u"A", "a2", 1, "", "a1")}, {"B:b", "A:a2"}},
    {"replacement by id is case-sensitive", 8, 0, 1, {insert(u"A", "a1", 0), insert(u"a", "a2", 1)}, {"A:a1", "a:a2"}},
    {"insert at the head is position 0", 8, 0, 0,
        {insert(nullptr, "x", 0), insertHead(nullptr, "y"), insert(nullptr, "z", 2)}, {":y", ":x", ":z"}},
    {"get by another id with time-out 0 leaves the queue alone", 8, 0, 0,
        {insert(u"A", "a", 0), take(u"B", "<null>", -1)}, {"A:a"}},
    {"get by id takes the first of that id", 8, 0, 0,
        {insert(u"A", "a", 0), insert(u"B", "b1", 1), insert(u"B", "b2", 2), take(u"B", "b1", 1)}, {"A:a", "B:b2"}},
    {"peek at the head keeps it and its count", 8, 0, 0,
        {insert(nullptr, "a", 0), insert(nullptr, "b", 1), peek(nullptr, "a", 0), peek(u"", "a", 0)}, {":a", ":b"}},
    {"peek by id keeps it", 8, 0, 0, {insert(u"A", "a", 0), insert(u"B", "b", 1), peek(u"B", "b", 1)}, {"A:a", "B:b"}},
    {"ids are compared case-sensitively", 8, 0, 0, {insert(u"A", "a", 0), take(u"a", "<null>", -1)}, {"A:a"}},
    {"an empty queue gives nothing", 8, 0, 0, {take(nullptr, "<null>", -1)}, {}},
};

} // namespace

TEST_P(QueueTest, EdgeCases)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Lives for one turn of the loop, so the next case starts with an empty queue although the
        // shared name stays the same.
        auto queue = make(c.capacity, c.overwrite, c.replace);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE(testing::Message() << "step " << i);
            // Made anew for each step, so that a pointer or position reported by an earlier step
            // can't satisfy the checks of this one.
            MSGQUEUE_INFO info;
            if (step.kind == Step::Insert) {
                char* data = stored(step.data);
                // The terminator is counted in, since the shared form copies just this many bytes
                // and text reads the copy as a C string.
                const DWORD length = static_cast<DWORD>(std::strlen(data) + 1);
                EXPECT_EQ(queue->InsertMessage(step.id, data, length, step.atHeadOrRemove, &info), step.expected);
                if (step.expected >= 0) {
                    EXPECT_EQ(info.nPosition, step.expected);
                    // After an insert, info holds the caller's own pointer in both forms and not
                    // the address of the shared copy, so it must not go through text.
                    EXPECT_EQ(info.pData, data);
                    EXPECT_EQ(info.nLength, length);
                    EXPECT_EQ(utf8(info.strId), step.id ? utf8(step.id) : "");
                }
                // Dropped and replaced messages are handed to the caller, and text frees them in
                // the shared form. Skipping these two lines would leak them.
                EXPECT_EQ(info.pDroppedData ? text(info.pDroppedData) : "", step.dropped);
                EXPECT_EQ(info.pReplacedData ? text(info.pReplacedData) : "", step.replaced);
            } else {
                // A time-out of 0 returns at once, so the rows that expect "<null>" don't block.
                void* data = queue->GetMessageW(step.id, 0, &info, step.atHeadOrRemove);
                // The address has to be compared before the next line, where text may free it.
                EXPECT_EQ(info.pData, data);
                EXPECT_EQ(text(data), step.data);
                EXPECT_EQ(info.nPosition, step.expected);
            }
        }
        // Drain: the length semaphore must count exactly the messages left.
        std::vector<std::string> remaining;
        EXPECT_EQ(queue->GetMessageCount(nullptr), static_cast<int>(c.remaining.size()));
        for (std::size_t i = 0; i < c.remaining.size(); ++i) {
            MSGQUEUE_INFO info;
            void* data = queue->GetMessageW(nullptr, 0, &info, 1);
            remaining.push_back(utf8(info.strId) + ":" + text(data));
        }
        EXPECT_EQ(remaining, c.remaining);
        // With nothing left in the lists, a count too many in the semaphore must not produce a
        // message either.
        EXPECT_EQ(queue->GetMessageW(nullptr, 0, nullptr, 1), nullptr);
        EXPECT_EQ(queue->GetMessageCount(nullptr), 0);
    }
}

TEST_P(QueueTest, WaitForAnIdSeesALateInsert)
{
    auto queue = make(16, 0, 0);
    // Static because the in-process form queues these very addresses and doesn't copy the bytes.
    static char a[] = "a", b[] = "b";
    ASSERT_EQ(queue->InsertMessage(u"A", a, 2, 0, nullptr), 0);
    // Late: only once the reader has found no B and sleeps until an insert.
    // Nothing but the insert wakes it before its 60 s are up.
    std::thread late([&] {
        EXPECT_TRUE(waitUntil([&] { return queue->GetSleepingReaders() == 1; }));
        EXPECT_EQ(queue->InsertMessage(u"B", b, 2, 0, nullptr), 1);
        // Woken by the insert, well before its own time-out would end the sleep.
        EXPECT_TRUE(waitUntil([&] { return queue->GetSleepingReaders() == 0; }, std::chrono::seconds(30)));
    });
    MSGQUEUE_INFO info;
    // Message A is queued but has the wrong id, so the reader has to pass over it and sleep. The
    // insert of B then wakes it, and B is found at position 1, behind the A that stayed.
    void* got = queue->GetMessageW(u"B", 60000, &info, 1);
    // Has to be reached on every path: leaving the test while the thread is still joinable would
    // end the program. Between the start of the thread and this line no ASSERT may therefore
    // return early.
    late.join();
    EXPECT_EQ(text(got), "b");
    EXPECT_EQ(info.nPosition, 1);
    EXPECT_EQ(queue->GetMessageCount(u"A"), 1);
    EXPECT_EQ(queue->GetMessageCount(u"B"), 0);
    // Takes the last message out so that the shared form's copy is freed.
    EXPECT_EQ(text(queue->GetMessageW(u"A", 0, nullptr, 1)), "a");
}

TEST_P(QueueTest, CountsById)
{
    auto queue = make(16, 0, 0);
    static char m[] = "m";
    // nullptr is cast so that the list has one element type. It queues a message without an id,
    // which counts in the total but under none of the ids.
    for (const char16_t* id : {u"A", u"B", u"A", static_cast<const char16_t*>(nullptr), u"A"})
        ASSERT_GE(queue->InsertMessage(id, m, 2, 0, nullptr), 0);
    EXPECT_EQ(queue->GetMessageCount(u"A"), 3);
    EXPECT_EQ(queue->GetMessageCount(u"B"), 1);
    EXPECT_EQ(queue->GetMessageCount(u"C"), 0);
    // An empty id counts like a null one, over all messages: three A, one B and one without an id
    // make 5.
    EXPECT_EQ(queue->GetMessageCount(u""), 5);
    while (void* data = queue->GetMessageW(nullptr, 0, nullptr, 1))
        text(data);
}

// Writers and id-filtered readers on several threads: every message is taken
// once, by the reader of its id, and none is left; a count handed out after
// the mutex is given up must still match the messages.
TEST_P(QueueTest, ThreadsHandOverEveryMessageOnce)
{
    // The 3 * 300 = 900 messages fit even if no reader has started yet, so no insert can be
    // refused for lack of room.
    auto queue = make(2048, 0, 0);
    constexpr int kWriters = 3;
    constexpr int kEach = 300;
    // One byte for each message, as the in-process form passes on its address and a byte used
    // twice could change under a reader.
    static char bytes[kWriters][kEach];
    const char16_t* ids[] = {u"A", u"B"};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i) {
                // The value is the index of the id the message is sent under, so a reader can
                // compare it with its own number. It must be written before the insert, after
                // which another thread may read it.
                bytes[w][i] = static_cast<char>(i % 2);
                EXPECT_GE(queue->InsertMessage(ids[i % 2], &bytes[w][i], 1, 0, nullptr), 0);
            }
        });
    std::atomic<int> taken[2] = {0, 0};
    std::atomic<int> misrouted{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&, r] {
            // Each writer alternates between the two ids and kEach is even, so each reader gets
            // exactly half, 450 messages.
            for (int n = 0; n < kWriters * kEach / 2; ++n) {
                MSGQUEUE_INFO info;
                // The long time-out only bounds a failure: a reader that gets nothing leaves its
                // loop, and the totals below report it instead of the test hanging.
                void* got = queue->GetMessageW(ids[r], 30000, &info, 1);
                if (!got)
                    break;
                // Read before the free below, which ends the life of a shared copy.
                if (*static_cast<char*>(got) != r)
                    ++misrouted;
                if (GetParam().shared)
                    std::free(got);
                ++taken[r];
            }
        });
    for (auto& t : writers)
        t.join();
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(taken[0].load(), kWriters * kEach / 2);
    EXPECT_EQ(taken[1].load(), kWriters * kEach / 2);
    EXPECT_EQ(misrouted.load(), 0);
    EXPECT_EQ(queue->GetMessageCount(nullptr), 0);
    EXPECT_EQ(queue->GetMessageW(nullptr, 0, nullptr, 1), nullptr);
}

// Runs the TEST_P cases above once for each form, with the form's name as the suffix.
INSTANTIATE_TEST_SUITE_P(BothForms, QueueTest,
    testing::Values(QueueForm{"InProcess", false}, QueueForm{"Shared", true}),
    [](const testing::TestParamInfo<QueueForm>& info) { return info.param.name; });

TEST(CxSysIDMsgQueueTest, SharedPeeksAreSeparateCopies)
{
    {
        CxSysIDMsgQueue queue(u"peek", 4, 0, 0);
        char message[] = "payload";
        ASSERT_EQ(queue.InsertMessage(u"A", message, sizeof message, 0, nullptr), 0);
        std::memset(message, 0, sizeof message); // the queue holds its own copy
        void* first = queue.GetMessageW(u"A", 0, nullptr, 0);
        void* second = queue.GetMessageW(nullptr, 0, nullptr, 0);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // Neither peek removes the message, yet each returns an allocation of its own. Both must
        // be freed, and freeing one leaves the other and the queued message intact.
        EXPECT_NE(first, second);
        EXPECT_STREQ(static_cast<char*>(first), "payload");
        EXPECT_STREQ(static_cast<char*>(second), "payload");
        std::free(first);
        std::free(second);
        std::free(queue.GetMessageW(u"A", 0, nullptr, 1));
    }
    // Stands outside the inner block so that the queue's destructor has already run when the check
    // is made.
    expectNoObjectsLeft();
}

TEST(CxSysIDMsgQueueTest, TakenMessagesOfThisProcessAreCopies)
{
    {
        // This process's own blocks are refilled by its next messages, so
        // even a large one comes out copied.
        CxSysIDMsgQueue queue(u"takeown", 4, 0, 0);
        // One size is small and the other lies 10 bytes above kMappedFrom, so both sides of that
        // limit are covered. In either case the result must report that it isn't mapped.
        for (std::size_t size : {std::size_t{16}, std::size_t{CxShareList::kMappedFrom} + 10}) {
            SCOPED_TRACE(size);
            std::vector<unsigned char> message(size, 0x5A);
            ASSERT_EQ(queue.InsertMessage(u"A", message.data(), DWORD(size), 0, nullptr), 0);
            MSGQUEUE_INFO info;
            MessageBytes taken = queue.TakeMessage(u"A", 0, &info);
            ASSERT_TRUE(taken);
            EXPECT_FALSE(taken.isMapped());
            EXPECT_EQ(taken.size(), size);
            EXPECT_EQ(info.strId, u"A");
            EXPECT_TRUE(std::equal(message.begin(), message.end(), taken.data()));
            EXPECT_EQ(queue.GetMessageCount(nullptr), 0);
        }
        EXPECT_FALSE(queue.TakeMessage(u"A", 0, nullptr));
        // The in-process form hands out the caller's own pointers: nothing to take.
        CxSysIDMsgQueue local(nullptr, 4, 0, 0);
        char message[] = "mine";
        ASSERT_EQ(local.InsertMessage(u"A", message, sizeof message, 0, nullptr), 0);
        EXPECT_FALSE(local.TakeMessage(u"A", 0, nullptr));
    }
    expectNoObjectsLeft();
}

TEST(CxSysIDMsgQueueTest, QueuesOfOneNameShareTheirMessages)
{
    {
        // Both objects are built with the same name and so work on the same lists: a message put
        // in through one is counted and taken through the other, and the count drops for both.
        CxSysIDMsgQueue host(u"pair", 2048, 0, 0);
        CxSysIDMsgQueue engine(u"pair", 2048, 0, 0);
        char request[] = "request";
        ASSERT_EQ(host.InsertMessage(u"client-7", request, sizeof request, 0, nullptr), 0);
        EXPECT_EQ(engine.GetMessageCount(u"client-7"), 1);
        MSGQUEUE_INFO info;
        void* got = engine.GetMessageW(u"client-7", 60000, &info, 1);
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(static_cast<char*>(got), "request");
        EXPECT_EQ(info.nLength, sizeof request);
        std::free(got);
        EXPECT_EQ(host.GetMessageCount(nullptr), 0);
    }
    expectNoObjectsLeft();
}

// A writer killed between its unlock and its release leaves a message
// without a count; a reader whose wait runs out counts the lists afresh and
// takes it, and the count it leaves matches the messages.
TEST(CxSysIDMsgQueueTest, MessageThatLostItsCountIsTakenWhenTheWaitRunsOut)
{
    {
        CxSysIDMsgQueue queue(u"lost-count", 16, 0, 0);
        char message[] = "stranded";
        ASSERT_EQ(queue.InsertMessage(u"A", message, sizeof message, 0, nullptr), 0);
        // Opens the queue's own length semaphore by its name, the prefix CX_SQ_LEN_ followed by
        // the queue name. Taking one count from it by hand leaves the message in the lists with
        // nothing to announce it, the state a killed writer would leave.
        compat::NamedSemaphore length = compat::NamedSemaphore::openExisting(u"CX_SQ_LEN_lost-count");
        ASSERT_TRUE(length.isValid());
        ASSERT_EQ(length.wait(0), compat::WaitResult::Signaled);

        // The semaphore stands at 0, so the wait has to run out its 20 ms before the lists are
        // counted afresh. With a correct count the get would have returned at once.
        void* got = queue.GetMessageW(nullptr, 20, nullptr, 1);
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(static_cast<char*>(got), "stranded");
        std::free(got);
        EXPECT_EQ(queue.GetMessageCount(nullptr), 0);
        // The recount must not leave a surplus behind. A count still there would wake a later
        // reader for a message that has already been taken.
        EXPECT_EQ(length.wait(0), compat::WaitResult::Timeout);

        // The same for a reader of one id.
        ASSERT_EQ(queue.InsertMessage(u"B", message, sizeof message, 0, nullptr), 0);
        ASSERT_EQ(length.wait(0), compat::WaitResult::Signaled);
        got = queue.GetMessageW(u"B", 20, nullptr, 1);
        ASSERT_NE(got, nullptr);
        std::free(got);
        EXPECT_EQ(length.wait(0), compat::WaitResult::Timeout);
    }
    expectNoObjectsLeft();
}

// Two openers that make one queue at the same moment (an engine's server and
// its first client) must end up with one queue: the one that came second
// once read the lists before the first had set them up, and its messages
// were lost.
TEST(CxSysIDMsgQueueTest, OpenersRacingToMakeAQueueShareIt)
{
    // One round rarely hits the narrow moment when both sides find no queue yet, so it is tried
    // many times. The name changes with the round, which makes each round create its queue from
    // nothing.
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        const std::string text = "race-" + std::to_string(round);
        // Widens character by character, which is enough because the name is plain ASCII.
        const std::u16string name(text.begin(), text.end());
        std::atomic<int> ready{0};
        // Yielding, not spinning: on a loaded machine a spinning waiter
        // would hold the core its peer needs to arrive.
        const auto atTheSameTime = [&ready] {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
        };
        void* got = nullptr;
        std::thread reader([&] {
            // The meeting point comes directly before the constructor, since the race is between
            // the two constructions and not between insert and get.
            atTheSameTime();
            CxSysIDMsgQueue queue(name.c_str(), 2048, 0, 0);
            MSGQUEUE_INFO info;
            got = queue.GetMessageW(u"id", 10000, &info, 1);
        });
        {
            atTheSameTime();
            CxSysIDMsgQueue queue(name.c_str(), 2048, 0, 0);
            char message[] = "hello";
            EXPECT_GE(queue.InsertMessage(u"id", message, sizeof message, 0, nullptr), 0);
            // Joined inside the block so that this queue stays open until the reader has its
            // message. Closed earlier, it could take the message with it before the reader had
            // opened the name. The join also makes got readable in this thread without a lock.
            reader.join();
        }
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(static_cast<char*>(got), "hello");
        std::free(got);
    }
    expectNoObjectsLeft();
}

TEST(CxSysIDMsgQueueTest, SharedQueueRefusesEmptyMessagesWithoutDroppingAny)
{
    {
        // Room for one message, with overwrite and replace both on: a valid insert under A would
        // push "kept" out. The two refused ones must therefore be turned down before either rule
        // is applied.
        CxSysIDMsgQueue queue(u"empty", 1, 1, 1);
        char kept[] = "kept";
        ASSERT_EQ(queue.InsertMessage(u"A", kept, sizeof kept, 0, nullptr), 0);
        MSGQUEUE_INFO info;
        // Null data and a length of 0 are both refused with -1, which differs from the -2 of a
        // full queue.
        EXPECT_EQ(queue.InsertMessage(u"A", nullptr, 4, 0, &info), -1);
        EXPECT_EQ(queue.InsertMessage(u"A", kept, 0, 0, &info), -1);
        EXPECT_EQ(info.pDroppedData, nullptr);
        EXPECT_EQ(info.pReplacedData, nullptr);
        void* got = queue.GetMessageW(u"A", 0, nullptr, 1);
        EXPECT_STREQ(static_cast<char*>(got), "kept");
        std::free(got);
    }
    expectNoObjectsLeft();
}

TEST(CxSysIDMsgQueueTest, LookingForAnIdEndsOnListsDamagedIntoALoop)
{
    {
        CxSysIDMsgQueue queue(u"looped", 8, 0, 0);
        char message[] = "m";
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(queue.InsertMessage(u"A", message, sizeof message, 0, nullptr), i);
        // Another process left the last element of both lists pointing back at the head.
        for (const char16_t* header : {u"CX_LST_CX_SQ_LST_looped", u"CX_LST_SSL_CX_SQ_IDLST_looped"}) {
            // Opens the queue's own list blocks by name, one for the messages and one for the ids.
            // The size follows from the capacity: 36 bytes in front and 12 for each of the 8
            // elements.
            CxShareMemory block(header, 36 + 12 * 8, 0, 1);
            auto* bytes = static_cast<unsigned char*>(block.Lock());
            ASSERT_NE(bytes, nullptr);
            // The third element starts at 36 + 12 * 2 = 60, and its bytes 10 and 11 hold the link
            // to the next one. Set to 0 they point at element 0, so the walk goes 0, 1, 2, 0 and
            // on without end.
            bytes[36 + 12 * 2 + 10] = 0;
            bytes[36 + 12 * 2 + 11] = 0;
        }
        // No message has the id B, so the search meets no match that would stop it and has to
        // bound its steps itself. It is tried both with and without removal.
        EXPECT_EQ(queue.GetMessageW(u"B", 0, nullptr, 1), nullptr);
        EXPECT_EQ(queue.GetMessageW(u"B", 0, nullptr, 0), nullptr);
        // Taking the messages still works, and ends the loop.
        for (int i = 0; i < 3; ++i) {
            void* got = queue.GetMessageW(u"A", 0, nullptr, 1);
            EXPECT_STREQ(static_cast<char*>(got), "m");
            std::free(got);
        }
        EXPECT_EQ(queue.GetMessageCount(nullptr), 0);
    }
    expectNoObjectsLeft();
}

// 70000 doesn't fit into 16 bits; keeping only the low half would give 70000 - 65536 = 4464. The
// capacity must be held at the largest 16-bit value instead.
TEST(CxSysIDMsgQueueTest, CapacityIsCutTo65535)
{
    CxIDMsgQueue inProcess(70000, 0, 0);
    EXPECT_EQ(inProcess.GetCapacity(), 65535u);
    CxMsgQueue plain(70000);
    EXPECT_EQ(plain.GetCapacity(), 65535u);
}

TEST(CxSysIDMsgQueueTest, QueuesWithoutIds)
{
    {
        CxSysMsgQueue shared(u"plain", 4, 0);
        CxMsgQueue local;
        static char one[] = "one", two[] = "two";
        // The base pointer only tells the two queues apart by address. The calls in the lambdas go
        // through the concrete objects, whose InsertMessage and GetMessageW are used here without
        // an id.
        for (CxSysIDMsgQueue* queue : {static_cast<CxSysIDMsgQueue*>(&shared), static_cast<CxSysIDMsgQueue*>(&local)}) {
            const bool isShared = queue == &shared;
            SCOPED_TRACE(isShared ? "shared" : "in-process");
            auto insert = [&](char* data, int atHead) {
                return isShared ? shared.InsertMessage(data, 4, atHead, nullptr)
                                : local.InsertMessage(data, 4, atHead, nullptr);
            };
            auto get = [&](int remove) {
                return isShared ? shared.GetMessageW(1000u, nullptr, remove)
                                : local.GetMessageW(1000u, nullptr, remove);
            };
            EXPECT_EQ(insert(one, 0), 0);
            // Inserted at the head, so it gets position 0 again, pushes "one" back and is the
            // first to come out.
            EXPECT_EQ(insert(two, 1), 0);
            EXPECT_EQ(isShared ? shared.GetMessageCount() : local.GetMessageCount(), 2);
            void* first = get(1);
            EXPECT_STREQ(static_cast<char*>(first), "two");
            if (isShared)
                std::free(first);
            else
                EXPECT_EQ(first, two);
            void* second = get(1);
            EXPECT_STREQ(static_cast<char*>(second), "one");
            if (isShared)
                std::free(second);
        }
    }
    expectNoObjectsLeft();
}

TEST(MsgQueueInfoTest, CopiesTextsAndPointers)
{
    MSGQUEUE_INFO info;
    EXPECT_EQ(info.nPosition, -1);
    int marker = 0;
    info.nPosition = 3;
    info.strId = u"id";
    info.pData = &marker;
    info.strReplacedId = u"old";
    // The copy must have texts of its own, so changing info.strId afterwards doesn't reach it.
    // pData is copied as a mere address, and both objects then point at marker.
    MSGQUEUE_INFO copy(info);
    info.strId = u"changed";
    EXPECT_EQ(copy.strId, u"id");
    EXPECT_EQ(copy.pData, &marker);
    EXPECT_EQ(copy.strReplacedId, u"old");
    // Puts the fields back to the values of a new object. pData points at a local variable here,
    // so Reset may only forget the pointer and must not free it.
    copy.Reset();
    EXPECT_EQ(copy.nPosition, -1);
    EXPECT_TRUE(copy.strId.IsEmpty());
    EXPECT_EQ(copy.pData, nullptr);
}
