// The suite's shared state: one named block per namespace, its start values,
// the status history, the system flag with its owner's liveness, the
// progress pointer, and the wake-ups of the watched flags.
#include "compat/commonry/Commonry.h"
#include "compat/commonry/FlagWatcher.h"

#include "compat/testing/TaskState.h"
#include "compat/win/NamedObjects.h"
#include "compat/win/WaitResult.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

// The block as another process maps it: by its name.
commonry::SharedState* mapByName(compat::SharedMemory& memory)
{
    // The mapping belongs to memory, so the returned pointer is valid only while the caller keeps
    // that object. A block smaller than SharedState counts as not found, since reading its last
    // fields would run past the mapping.
    memory = compat::SharedMemory::openExisting(u"VX_COMMONRY_SHARED_STATE");
    return memory.isValid() && memory.size() >= sizeof(commonry::SharedState)
        ? static_cast<commonry::SharedState*>(memory.data())
        : nullptr;
}

} // namespace

TEST(CommonryState, OneNamedBlockWithTheSuitesStartValues)
{
    EXPECT_EQ(g_nEngineStatus, 1);
    EXPECT_EQ(g_nPlugInTestCounter, 0x7FFFFFFF);
    EXPECT_EQ(g_bEnableNameOrder, 1);
    EXPECT_EQ(g_bRestartPhone, 0);
    EXPECT_EQ(std::u16string(g_szProductName), u"Verdigo");

    compat::SharedMemory other;
    commonry::SharedState* seen = mapByName(other);
    ASSERT_NE(seen, nullptr);
    ASSERT_NE(seen, &commonry::state()); // a second mapping, as in another process

    g_bRestartPhone = 1;
    commonry::state().cap.update([&](ME_CAPABILITY& cap) { cap.nLimits[0] = 4321; });
    commonry::state().engineConnCap.update([&](CONN_CAP_INFO& link) { link.dwWords[1] = 0x10001; });
    g_strOperator.set(u"Operator");
    EXPECT_EQ(seen->bRestartPhone, 1);
    EXPECT_EQ(seen->cap.load().nLimits[0], 4321u);
    EXPECT_EQ(seen->engineConnCap.load().dwWords[1], 0x10001u);
    EXPECT_EQ(std::u16string(seen->strOperator), u"Operator");

    seen->terminateThread() = 1;
    EXPECT_EQ(g_bTerminateThread, 1);
    EXPECT_EQ(--g_nPlugInTestCounter, 0x7FFFFFFE);
}

// The globals look up the block of the current root at each access: battery is 55 outside, 0 in
// the fresh inner block, then 7 there, and 55 again once inner is destroyed.
TEST(CommonryState, EachNamespaceHasItsOwnBlock)
{
    g_nBattery = 55;
    {
        verdigo::test::TestRoot inner;
        EXPECT_EQ(g_nBattery, 0);
        g_nBattery = 7;
    }
    EXPECT_EQ(g_nBattery, 55);
}

TEST(CommonryState, StatusHistoryKeepsTheLatestChanges)
{
    int statuses[commonry::kStatusHistory];
    EXPECT_EQ(GetEngineStatusHistory(statuses, commonry::kStatusHistory), 0);
    // A repeat of the latest status adds no entry, so eight calls leave six: 1, 2, 4, 3, 4, 3. The
    // first 1 counts although a new block's status is already 1, as the history starts empty.
    for (int s : {1, 2, 2, 4, 3, 3, 4, 3})
        SetEngineStatus(s);
    ASSERT_EQ(GetEngineStatusHistory(statuses, commonry::kStatusHistory), 6);
    EXPECT_EQ(std::vector<int>(statuses, statuses + 6), (std::vector<int>{1, 2, 4, 3, 4, 3}));
    EXPECT_EQ(g_nEngineStatus, 3);
    ASSERT_EQ(GetEngineStatusHistory(statuses, 2), 2);
    EXPECT_EQ(std::vector<int>(statuses, statuses + 2), (std::vector<int>{4, 3}));

    // Three times the capacity makes the history overflow. The first 3 repeats the latest status
    // and is dropped; the last index, 3 * kStatusHistory - 1, is odd when the capacity is even, so
    // the run then ends with 3, 4.
    for (int i = 0; i < 3 * commonry::kStatusHistory; ++i)
        SetEngineStatus(i % 2 ? 4 : 3);
    ASSERT_EQ(GetEngineStatusHistory(statuses, commonry::kStatusHistory), commonry::kStatusHistory);
    EXPECT_EQ(statuses[commonry::kStatusHistory - 1], 4);
    EXPECT_EQ(statuses[commonry::kStatusHistory - 2], 3);
}

TEST(CommonryState, AStatusThatIsSeenIsAlreadyInTheHistory)
{
    // Rising statuses: the history's latest entry is never older than the
    // status read just before it.
    constexpr int kChanges = 200000;
    std::atomic<bool> started{false};
    std::thread writer([&] {
        started = true;
        for (int s = 1; s <= kChanges; ++s)
            SetEngineStatus(s);
    });
    while (!started.load()) { }
    int behind = 0;
    for (int seen = 0; seen < kChanges;) {
        // The order of the two reads matters: a status of 500 followed by a history that ends at
        // 499 means the status was made visible first. Reading the history first would count such
        // gaps without any mistake in the writer. The loop ends once the last status is seen.
        seen = g_nEngineStatus;
        int latest = 0;
        if (GetEngineStatusHistory(&latest, 1) == 1 && latest < seen)
            ++behind;
    }
    writer.join();
    EXPECT_EQ(behind, 0);
}

TEST(CommonryState, SystemFlagStandsOnlyWhileItsOwnerLives)
{
    EXPECT_EQ(CheckSystemExistFlag(), 0);
    SetSystemExistFlag(true);
    EXPECT_EQ(CheckSystemExistFlag(), 1);

    // A panel that set the flag and died without clearing it.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The flag is still set from above and only the owner is replaced, by a process id that
    // waitpid has already reaped; an unreaped child would still exist as a zombie and could pass
    // for a living owner.
    commonry::state().nSystemOwner = int(child);
    EXPECT_EQ(CheckSystemExistFlag(), 0);

    SetSystemExistFlag(true);
    SetSystemExistFlag(false);
    EXPECT_EQ(CheckSystemExistFlag(), 0);
}

TEST(CommonryState, ProgressPointerFollowsTheBlockUntilPointedElsewhere)
{
    commonry::SharedProgress* shared = g_pCommunicationInfo;
    ASSERT_EQ(shared, &commonry::state().progress);
    shared->update([](COMMUNICATION_INFO_DATA& record) { record.bCancel = 1; });
    compat::SharedMemory other;
    ASSERT_NE(mapByName(other), nullptr);
    EXPECT_EQ(mapByName(other)->progress.load().bCancel, 1);
    shared->update([](COMMUNICATION_INFO_DATA& record) { record.bCancel = 0; });

    commonry::SharedProgress local;
    g_pCommunicationInfo = &local;
    EXPECT_EQ(g_pCommunicationInfo, &local);
    // The global has to point back at the block before local goes out of scope, or it would be
    // left dangling for later users.
    g_pCommunicationInfo = shared;

    SetCacheModify(true);
    EXPECT_EQ(GetCacheModify(), 1);
    SetCacheModify(false);
    EXPECT_EQ(GetCacheModify(), 0);
}

TEST(CommonryState, ATextOrRecordIsNeverReadHalfWritten)
{
    // Two texts of different lengths and letters: any mix of the two, or a
    // length that is neither, is a half-written read.
    const std::u16string first(60, u'a');
    const std::u16string second(7, u'b');
    auto& text = commonry::state().szOEMName;
    auto& link = commonry::state().engineConnCap;
    text.set(first);
    link.store(CONN_CAP_INFO{{0, ~0u}});
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (std::uint32_t i = 0; !stop.load(); ++i) {
            text.set(i % 2 ? second : first);
            // Each pair is a number and its complement, so words from two different writes do not
            // match: 5 with ~6 is caught.
            link.store(CONN_CAP_INFO{{i, ~i}});
        }
    });
    int torn = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::u16string seen = text.str();
        if (seen != first && seen != second)
            ++torn;
        const CONN_CAP_INFO words = link.load();
        if (words.dwWords[1] != ~words.dwWords[0])
            ++torn;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0);
}

TEST(CommonryState, TheProgressRecordIsNeverReadHalfWrittenNorLosesACancel)
{
    // The engine writes done and total together while the progress dialog
    // of another thread reads them and sets the cancel byte.
    commonry::SharedProgress& progress = *g_pCommunicationInfo;
    COMMUNICATION_INFO_DATA start{};
    start.nDoneBytes = ~0u; // done is always the complement of total
    progress.store(start);
    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::thread engine([&] {
        for (std::uint32_t i = 1; !stop.load(); ++i) {
            // update reads, changes and writes the record as one step, so the engine can't put
            // back an old bCancel over a cancel that the dialog sets meanwhile. With separate load
            // and store that cancel would be lost and taken would fall short.
            progress.update([&](COMMUNICATION_INFO_DATA& record) {
                record.nTotalBytes = i;
                record.nDoneBytes = ~i;
                record.nItemCount = static_cast<int>(i);
                if (record.bCancel) {
                    record.bCancel = 0;
                    ++taken;
                }
            });
        }
    });
    int torn = 0;
    int cancels = 0;
    for (int i = 0; i < 200000; ++i) {
        const COMMUNICATION_INFO_DATA seen = progress.load();
        if (seen.nDoneBytes != ~seen.nTotalBytes || seen.nItemCount != static_cast<int>(seen.nTotalBytes))
            ++torn;
        // This thread alone sets the byte and the engine alone clears it, so a 0 seen here is
        // still 0 when the update runs. A cancel not yet taken is not set again, which keeps one
        // taken for each one counted.
        if (i % 1000 == 0 && seen.bCancel == 0) {
            progress.update([](COMMUNICATION_INFO_DATA& record) { record.bCancel = 1; });
            ++cancels;
        }
    }
    // The engine takes the last cancel before it stops.
    EXPECT_TRUE(verdigo::test::waitUntil([&] { return progress.load().bCancel == 0; }));
    // Stopping earlier could end the engine between the last cancel and its next update, and taken
    // would be one short.
    stop = true;
    engine.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(taken.load(), cancels) << "each cancel is taken once, none is overwritten";
    progress.store(COMMUNICATION_INFO_DATA{});
}

TEST(CommonryState, AWriterThatDiedInsideIsWaitedOutNotForever)
{
    // The mapping is shared and not private, because after fork the child's write to ordinary
    // memory would stay in its own copy and the parent would not see the lock held.
    void* shared
        = ::mmap(nullptr, sizeof(commonry::SeqLock), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* lock = new (shared) commonry::SeqLock();
    const pid_t child = ::fork();
    if (child == 0) {
        // Dies between beginWrite and endWrite, so the count is left odd, the state of a write in
        // progress.
        lock->beginWrite();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A reader gets what is there; the next writer takes the counter over.
    const std::uint32_t start = lock->beginRead();
    EXPECT_TRUE(lock->validate(start));
    const std::uint32_t held = lock->beginWrite();
    lock->endWrite(held);
    const std::uint32_t after = lock->beginRead();
    EXPECT_EQ(after % 2, 0u);
    EXPECT_TRUE(lock->validate(after));
    ::munmap(shared, sizeof(commonry::SeqLock));
}

TEST(CommonryState, AWriterThatIsSlowButAliveIsWaitedForNotOverrun)
{
    // A loaded machine can leave a writer descheduled for over a second
    // inside its write; readers and writers must still wait for it.
    commonry::SeqLock lock;
    std::atomic<bool> inside{false};
    std::thread slow([&] {
        const std::uint32_t held = lock.beginWrite();
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        lock.endWrite(held);
    });
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return inside.load(); }));
    const std::uint32_t read = lock.beginRead();
    EXPECT_EQ(read % 2, 0u) << "a reader waits for the live writer to finish";
    const std::uint32_t held = lock.beginWrite();
    // Counts go even, odd, even: if the reader got 2, the second writer must hold 3. A larger
    // number would mean that another write came between.
    EXPECT_EQ(held, read + 1) << "a second writer comes after the first, never beside it";
    lock.endWrite(held);
    slow.join();
}

TEST(CommonryState, TheBlockIsResolvedAgainOnlyWhenTheRootChanges)
{
    commonry::SharedState* before = &commonry::state();
    EXPECT_EQ(&commonry::state(), before);
    {
        verdigo::test::TestRoot inner;
        EXPECT_NE(&commonry::state(), before);
    }
    EXPECT_EQ(&commonry::state(), before);
}

TEST(CommonryState, OnlyAChangeOfAWatchedFlagMovesTheCounterItsSleepersWaitOn)
{
    struct Case
    {
        const char* name;
        bool terminate;
        int before;
        int written;
    };
    const Case cases[] = {
        {"terminate set", true, 0, 1},
        {"terminate cleared", true, 1, 0},
        {"terminate set again", true, 1, 1},
        {"restart set", false, 0, 1},
        {"restart cleared", false, 1, 0},
        {"restart cleared again", false, 0, 0},
    };
    compat::ChangeCounter changes = commonry::state().flagChanges();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (c.terminate ? g_bTerminateThread : g_bRestartPhone) = c.before;
        // Read after the before value is stored, because that store may move the counter itself.
        const std::uint32_t start = changes.value();
        (c.terminate ? g_bTerminateThread : g_bRestartPhone) = c.written;
        EXPECT_EQ(c.terminate ? g_bTerminateThread : g_bRestartPhone, c.written);
        // The unsigned difference is right even if the counter wraps. Writing 1 over 0 moves it by
        // one; writing 1 over 1 by none, so sleepers are not woken for nothing.
        EXPECT_EQ(changes.value() - start, c.before == c.written ? 0u : 1u);
    }
    g_bTerminateThread = 0;
    g_bRestartPhone = 0;
}

TEST(CommonryState, AWatchedFlagWrittenByAnotherProcessWakesTheWatcher)
{
    std::atomic<int> calls{0};
    std::atomic<int> restartSeen{-1};
    std::atomic<int> terminateSeen{-1};
    commonry::SharedState& ours = commonry::state();
    compat::SharedMemory other;
    commonry::SharedState* theirs = mapByName(other);
    ASSERT_NE(theirs, nullptr);
    ASSERT_NE(theirs, &ours);
    for (bool terminate : {false, true}) {
        SCOPED_TRACE(terminate ? "terminate" : "restart");
        calls = 0;
        {
            commonry::FlagWatcher watcher([&] {
                restartSeen = g_bRestartPhone;
                terminateSeen = g_bTerminateThread;
                // Counted last, so that a waiter who sees calls at 1 also finds both flag values
                // stored.
                ++calls;
            });
            ASSERT_TRUE(watcher.running());
            // The child may write only once the watcher sleeps; otherwise the watcher could find
            // the flag by looking before its first wait, and the wake-up would go untested.
            ASSERT_TRUE(verdigo::test::waitUntil(
                [&] { return watcher.threadId() != 0 && verdigo::test::taskIsAsleep(int(watcher.threadId())); }));
            // The writer maps the block on its own, as another program does.
            const pid_t child = ::fork();
            // The child writes through theirs, which lies at another address than ours, so the
            // wake-up has to reach the sleeper across both processes and addresses.
            if (child == 0) {
                (terminate ? theirs->terminateThread() : theirs->restartPhone()) = 1;
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(verdigo::test::waitUntil([&] { return calls.load() == 1; }));
            EXPECT_EQ(restartSeen.load(), terminate ? 0 : 1);
            EXPECT_EQ(terminateSeen.load(), terminate ? 1 : 0);
        }
        // Ended and joined: no call after the destructor.
        EXPECT_EQ(calls.load(), 1);
        // Cleared after the watcher is gone, as clearing a set flag moves the counter too and
        // could cause a second call. The next round also needs both flags at 0.
        g_bTerminateThread = 0;
        g_bRestartPhone = 0;
    }
}

TEST(CommonryState, AWatchedFlagOfAPrivateBlockWakesItsSleeperToo)
{
    // The block a process falls back to when the shared one cannot be mapped.
    auto block = std::make_unique<commonry::SharedState>();
    compat::ChangeCounter changes = block->flagChanges();
    // Taken before the thread starts, so a change that comes before the wait still differs from
    // start and isn't slept through.
    const std::uint32_t start = changes.value();
    std::atomic<std::uint32_t> sleeper{0};
    std::atomic<bool> woken{false};
    std::thread waiting([&] {
        sleeper = compat::systemThreadId();
        changes.waitForChange(start, compat::kInfinite);
        woken = true;
    });
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return changes.sleepers() == 1; }));
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return verdigo::test::taskIsAsleep(int(sleeper.load())); }));
    // Goes through restartPhone() because the write has to move the counter as well as set the
    // field.
    block->restartPhone() = 1;
    // Stored before the bump below, so waking the thread by hand can't turn a missed wake-up into
    // a pass.
    const bool wokenInTime = verdigo::test::waitUntil([&] { return woken.load(); });
    if (!wokenInTime)
        changes.bump(); // not to hang in the join
    waiting.join();
    EXPECT_TRUE(wokenInTime);
    EXPECT_EQ(block->bRestartPhone, 1);
    EXPECT_EQ(commonry::state().bRestartPhone, 0) << "the shared block is not the private one";
}
