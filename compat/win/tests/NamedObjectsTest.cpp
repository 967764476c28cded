/*
 * Exercises named shared memory, mutexes and semaphores with Windows behaviour, within one
 * process, between threads and between processes. Objects leave traces in two places, entries in
 * /dev/shm and files in a lock folder, and the helpers list both so that a test can show what a
 * close or a crash left. A crash is staged in a forked child that kills itself while it still
 * holds an object. The namespace follows the suite root, so the tests that switch the root put the
 * first one back before they end.
 */
#include "compat/win/NamedObjects.h"
#include "compat/win/Paths.h"

#include "compat/testing/TaskState.h"
#include "sdk/tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

using compat::NamedMutex;
using compat::NamedSemaphore;
using compat::SharedMemory;
using compat::WaitResult;

namespace {

// /dev/shm entries of the current namespace.
std::vector<std::string> shmEntries()
{
    std::vector<std::string> names;
    const std::string prefix = compat::objectShmPrefix();
    // With an error_code, a folder that cannot be opened gives an empty range instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/dev/shm", ec)) {
        const std::string name = entry.path().filename().string();
        // /dev/shm is shared by the whole system. The prefix narrows the list to the current root,
        // since another root has another prefix.
        if (name.starts_with(prefix))
            names.push_back(name);
    }
    return names;
}

// Lists the folder unfiltered, so a stray file of whatever origin makes expectNothingLeft() fail.
std::vector<std::string> lockFiles()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(compat::objectLockFolder(), ec))
        names.push_back(entry.path().filename().string());
    return names;
}

// Call this once the test has closed its named objects: one that is still held keeps its lock
// file, and the check fails.
void expectNothingLeft()
{
    EXPECT_TRUE(shmEntries().empty());
    EXPECT_TRUE(lockFiles().empty());
}

// SIGKILL cannot be caught, so no destructor and no exit handler runs, and the objects stay as a
// crash would leave them. The _exit keeps the [[noreturn]] promise, as kill() is declared as a
// function that returns.
[[noreturn]] void dieBySigkill()
{
    kill(getpid(), SIGKILL);
    _exit(3);
}

// Runs body in a forked child; the body ends with dieBySigkill() while it still
// holds what it opened or took. Returns once the child is gone.
template<typename Body>
void runAndKill(Body body)
{
    const pid_t child = fork();
    // A failed ASSERT returns from this helper alone; the calling test goes on after it.
    ASSERT_GE(child, 0);
    if (child == 0) {
        body();
        // Reached if the body returns instead of killing itself. A normal exit then fails the
        // WIFSIGNALED check in the parent.
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGKILL);
}

} // namespace

TEST(SharedMemoryTest, SecondOpenerSeesFirstWritesAndLastCloseRemovesIt)
{
    // The flag starts as the opposite of what is expected, so a call that leaves it untouched
    // fails the test too.
    bool existed = true;
    SharedMemory first = SharedMemory::openOrCreate(u"CX_MEM_handover", 263, &existed);
    ASSERT_TRUE(first) << first.error();
    EXPECT_FALSE(existed);
    ASSERT_GE(first.size(), 263u);
    // Byte 262 is the last of the 263 asked for, so new memory is zero to its end. The block may
    // be larger than the request, hence the check with "at least".
    EXPECT_EQ(static_cast<unsigned char*>(first.data())[262], 0);
    // Six bytes take the terminating zero along, which the string comparisons below rely on.
    std::memcpy(first.data(), "hello", 6);
    {
        SharedMemory second = SharedMemory::openOrCreate(u"CX_MEM_handover", 263, &existed);
        ASSERT_TRUE(second);
        EXPECT_TRUE(existed);
        // Two opens in one process give two mappings at different addresses, so the equal text
        // that follows comes from shared memory and not from a shared pointer.
        EXPECT_NE(second.data(), first.data());
        EXPECT_STREQ(static_cast<const char*>(second.data()), "hello");
        SharedMemory third = SharedMemory::openExisting(u"CX_MEM_handover");
        ASSERT_TRUE(third);
        EXPECT_STREQ(static_cast<const char*>(third.data()), "hello");
    }
    // The second and third openers have closed by now, but the first still holds the block, so its
    // one entry stays. Assigning an empty object closes that last holder.
    EXPECT_EQ(shmEntries().size(), 1u);
    first = SharedMemory();
    expectNothingLeft();
    SharedMemory gone = SharedMemory::openExisting(u"CX_MEM_handover");
    EXPECT_FALSE(gone);
    EXPECT_EQ(gone.error(), ENOENT);
}

TEST(SharedMemoryTest, ObjectsAreOnlyTheUsers)
{
    SharedMemory block = SharedMemory::openOrCreate(u"private", 16);
    ASSERT_TRUE(block);
    const auto entries = shmEntries();
    ASSERT_EQ(entries.size(), 1u);
    struct stat status
    { };
    ASSERT_EQ(stat(("/dev/shm/" + entries[0]).c_str(), &status), 0);
    // Mode 0600 lets the owner read and write and gives group and others nothing. The lock file is
    // held to the same mode below.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const auto locks = lockFiles();
    ASSERT_EQ(locks.size(), 1u);
    ASSERT_EQ(stat((compat::objectLockFolder() / locks[0]).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(SharedMemoryTest, NamesMapOneToOne)
{
    // Pairs that a careless mapping would fold together.
    const std::u16string names[] = {
        u"a/b",
        u"a%002Fb",
        u"a_b",
        u"a.b",
        u"..",
        u"Queue-[C->S]",
        u"queue-[c->s]",
        u"\u00e9t\u00e9",
        std::u16string(300, u'x') + u"1",
        std::u16string(300, u'x') + u"2",
        std::u16string(300, u'/'),
    };
    // The two long names in x have 301 characters and differ in the last one alone. Linux file
    // systems commonly stop at 255 bytes for a file name, so a mapping that cut names short would
    // merge them.
    std::vector<SharedMemory> blocks;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(i);
        bool existed = true;
        // The blocks stay open together in the vector. If two names led to one object, the later
        // open would find the earlier block and report that it existed.
        blocks.push_back(SharedMemory::openOrCreate(names[i], 8, &existed));
        ASSERT_TRUE(blocks.back()) << blocks.back().error();
        EXPECT_FALSE(existed);
        *static_cast<unsigned char*>(blocks.back().data()) = static_cast<unsigned char>(i + 1);
    }
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(i);
        SharedMemory again = SharedMemory::openExisting(names[i]);
        ASSERT_TRUE(again);
        // Block i was marked with i + 1, so the values run from 1 to 11. None is zero, so a newly
        // made block cannot pass for the right one.
        EXPECT_EQ(*static_cast<unsigned char*>(again.data()), i + 1);
    }
    blocks.clear();
    expectNothingLeft();
}

TEST(SharedMemoryTest, EachRootHasItsOwnNamespace)
{
    SharedMemory here = SharedMemory::openOrCreate(u"same", 8);
    ASSERT_TRUE(here);
    const std::string firstPrefix = compat::objectShmPrefix();
    const char* saved = getenv("VERDIGO_ROOT");
    ASSERT_NE(saved, nullptr);
    // Copied into a string, because the pointer from getenv need not survive a later change to the
    // environment.
    const std::string root = saved;
    const fs::path other = fs::path(root) / "other-root";
    compat::setSuiteRoot(other.c_str());
    bool existed = true;
    {
        SharedMemory there = SharedMemory::openOrCreate(u"same", 8, &existed);
        ASSERT_TRUE(there);
        EXPECT_NE(compat::objectShmPrefix(), firstPrefix);
    }
    // The inner scope has closed the other root's block while that root was still set. The first
    // root comes back before its own block closes.
    compat::setSuiteRoot(root.c_str());
    // The name was free under the other root although a block called the same was open under the
    // first.
    EXPECT_FALSE(existed);
}

TEST(SharedMemoryViewTest, FollowsItsOwnBlockAndNeverShowsAnother)
{
    {
        SharedMemory holder = SharedMemory::openOrCreate(u"viewed", 4096);
        ASSERT_TRUE(holder);
        std::memcpy(holder.data(), "first", 6);
        compat::SharedMemoryView view = compat::SharedMemoryView::open(u"viewed");
        ASSERT_TRUE(view);
        EXPECT_TRUE(view.current());
        EXPECT_STREQ(static_cast<const char*>(view.data()), "first");

        // Grown in place it stays the same block, and the view follows it.
        ASSERT_TRUE(holder.grow(3 * 4096));
        // The pointer is asked for again after growing. The byte written is number 12287, the last
        // of the three pages.
        static_cast<char*>(holder.data())[3 * 4096 - 1] = 'z';
        EXPECT_TRUE(view.current());
        // The view was opened on 4096 bytes, so it has to cover 12288 before byte 12287 may be
        // read through it. A request for 16384, more than the block holds, is refused.
        ASSERT_TRUE(view.cover(3 * 4096));
        EXPECT_EQ(static_cast<const char*>(view.data())[3 * 4096 - 1], 'z');
        EXPECT_FALSE(view.cover(4 * 4096));

        // The view is no holder: the block goes with its last holder.
        holder = SharedMemory();
        EXPECT_FALSE(view.current());
        EXPECT_FALSE(compat::SharedMemoryView::open(u"viewed"));

        // A new block under the same name is another block.
        SharedMemory again = SharedMemory::openOrCreate(u"viewed", 4096);
        ASSERT_TRUE(again);
        std::memcpy(again.data(), "second", 7);
        EXPECT_FALSE(view.current());
        compat::SharedMemoryView fresh = compat::SharedMemoryView::open(u"viewed");
        ASSERT_TRUE(fresh);
        EXPECT_TRUE(fresh.current());
        EXPECT_STREQ(static_cast<const char*>(fresh.data()), "second");
    }
    expectNothingLeft();
}

TEST(SharedMemoryViewTest, PrivateMappingsKeepTheirBytesAndChangeOnlyTheirOwn)
{
    {
        SharedMemory holder = SharedMemory::openOrCreate(u"lent", 2 * 4096);
        ASSERT_TRUE(holder);
        std::memcpy(holder.data(), "lent bytes", 11);
        compat::SharedMemoryView view = compat::SharedMemoryView::open(u"lent");
        ASSERT_TRUE(view);
        // Zero bytes are refused, and so are 8193, one more than the block's two pages. The 4107
        // bytes asked for next are no multiple of a page, and size() reports that exact number.
        EXPECT_FALSE(view.mapPrivate(0));
        EXPECT_FALSE(view.mapPrivate(2 * 4096 + 1));
        compat::PrivateMapping mapping = view.mapPrivate(4096 + 11);
        ASSERT_TRUE(mapping);
        EXPECT_EQ(mapping.size(), 4096u + 11);
        EXPECT_STREQ(static_cast<const char*>(mapping.data()), "lent bytes");

        // A write stays in the mapping: the block and its view keep theirs.
        static_cast<char*>(mapping.data())[0] = 'L';
        EXPECT_STREQ(static_cast<const char*>(view.data()), "lent bytes");
        EXPECT_STREQ(static_cast<const char*>(holder.data()), "lent bytes");
        // Put back so that the later comparisons can again expect the whole text.
        static_cast<char*>(mapping.data())[0] = 'l';

        // The mapping outlives its block, and a block made anew under the
        // name is no longer the view's to map.
        holder = SharedMemory();
        SharedMemory again = SharedMemory::openOrCreate(u"lent", 2 * 4096);
        ASSERT_TRUE(again);
        std::memcpy(again.data(), "other", 6);
        EXPECT_STREQ(static_cast<const char*>(mapping.data()), "lent bytes");
        // Eleven bytes would fit the new block, so the refusal comes from the block having been
        // replaced and not from the length.
        EXPECT_FALSE(view.mapPrivate(11));
        // The bytes stay readable through the new owner once the mapping has been moved.
        compat::PrivateMapping moved = std::move(mapping);
        EXPECT_STREQ(static_cast<const char*>(moved.data()), "lent bytes");
    }
    expectNothingLeft();
}

TEST(SharedMemoryTest, BadArgumentsFail)
{
    EXPECT_FALSE(SharedMemory::openOrCreate(u"", 8));
    EXPECT_FALSE(SharedMemory::openOrCreate(u"zero", 0));
    EXPECT_FALSE(SharedMemory::createAnonymous(0));
    SharedMemory anonymous = SharedMemory::createAnonymous(100);
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(static_cast<unsigned char*>(anonymous.data())[99], 0);
    // The anonymous block is still open here, so this also shows that it has neither a lock file
    // nor an entry under the prefix. The refused calls above must not leave one either.
    expectNothingLeft();
}

TEST(SharedMemoryTest, WhatARunLeftIsListedWithoutBeingSwept)
{
    // A block of this root, held: never listed for another root.
    SharedMemory here = SharedMemory::openOrCreate(u"held-here", 8);
    ASSERT_TRUE(here);
    const std::string root = getenv("VERDIGO_ROOT");
    const fs::path other = fs::path(root) / "checked-root";
    compat::setSuiteRoot(other.c_str());
    EXPECT_TRUE(compat::objectFilesPresent().empty());

    // The child inherits the switched root through fork, so its block is made under checked-root
    // and not beside the one held here.
    runAndKill([] {
        SharedMemory block = SharedMemory::openOrCreate(u"left", 64);
        static_cast<void>(block);
        dieBySigkill();
    });
    // The lock file and the memory entry, both still there after a second look.
    for (int look = 0; look < 2; ++look) {
        SCOPED_TRACE(look);
        const std::vector<fs::path> present = compat::objectFilesPresent();
        // The order matters as well as the count: the lock file comes first and the memory entry
        // second, and the checks below index by that.
        ASSERT_EQ(present.size(), 2u);
        EXPECT_EQ(present[0].parent_path(), other / "run" / "objects");
        EXPECT_EQ(present[1].parent_path(), fs::path("/dev/shm"));
        // The memory entry's name ends in the full name of the lock file, which ties the two
        // together. For the lock file itself the check holds trivially.
        for (const fs::path& file : present)
            EXPECT_TRUE(file.filename().string().ends_with(present[0].filename().string())) << file;
    }
    // Done while checked-root is still the current root, since that is where the killed child left
    // its files.
    compat::removeLeftoverObjects();
    EXPECT_TRUE(compat::objectFilesPresent().empty());
    compat::setSuiteRoot(root.c_str());
}

TEST(SharedMemoryTest, CrashedHoldersLeftoverIsReplacedByTheNextOpener)
{
    // This process has met the namespace already, so its first-use sweep is past.
    static_cast<void>(compat::objectShmPrefix());
    runAndKill([] {
        SharedMemory block = SharedMemory::openOrCreate(u"crash", 64);
        std::memset(block.data(), 0xAB, 64);
        dieBySigkill();
    });
    // The entry has outlived the child, because nothing has asked for the name since.
    EXPECT_EQ(shmEntries().size(), 1u);
    // Nobody holds it any more: as on Windows, it no longer exists.
    EXPECT_FALSE(SharedMemory::openExisting(u"crash"));
    // The failed open did more than report: it also removed the dead child's entry and lock file.
    expectNothingLeft();

    runAndKill([] {
        SharedMemory block = SharedMemory::openOrCreate(u"crash", 64);
        std::memset(block.data(), 0xAB, 64);
        dieBySigkill();
    });
    bool existed = true;
    SharedMemory fresh = SharedMemory::openOrCreate(u"crash", 64, &existed);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(existed);
    // The dead child had filled its block with 0xAB, so a zero here shows new memory instead of
    // the old block taken over.
    EXPECT_EQ(static_cast<unsigned char*>(fresh.data())[0], 0);
    fresh = SharedMemory();
    expectNothingLeft();

    runAndKill([] {
        SharedMemory block = SharedMemory::openOrCreate(u"crash-2", 64);
        static_cast<void>(block);
        dieBySigkill();
    });
    // Clears the leftover without being told its name, unlike the two cases above, where opening
    // the name did it.
    compat::removeLeftoverObjects();
    expectNothingLeft();
}

TEST(NamedMutexTest, OwnerThatDiesLeavesItAbandoned)
{
    bool existed = true;
    NamedMutex mutex = NamedMutex::openOrCreate(u"CX_SQ_CRI_q", false, &existed);
    ASSERT_TRUE(mutex);
    EXPECT_FALSE(existed);
    // This process opened the mutex first and keeps it open. Without a living holder the object
    // would count as a leftover, and the next opener would get a new one with nothing abandoned
    // about it.
    runAndKill([] {
        NamedMutex held = NamedMutex::openOrCreate(u"CX_SQ_CRI_q");
        if (held.wait() != WaitResult::Signaled)
            _exit(4);
        dieBySigkill();
    });
    // Abandoned still hands over the mutex, so this wait counts as the first of the two that must
    // be released.
    EXPECT_EQ(mutex.wait(5000), WaitResult::Abandoned);
    // Owned now, and recursive as on Windows.
    EXPECT_EQ(mutex.wait(0), WaitResult::Signaled);
    EXPECT_TRUE(mutex.release());
    EXPECT_TRUE(mutex.release());
    // Two successful waits are matched by two releases, so the third finds nothing owned and
    // fails. The wait that follows gives plain Signaled: the abandoned state was reported once.
    EXPECT_FALSE(mutex.release());
    EXPECT_EQ(mutex.wait(0), WaitResult::Signaled);
    EXPECT_TRUE(mutex.release());
}

TEST(NamedMutexTest, AnotherThreadsMutexTimesOutAndCannotBeReleased)
{
    for (bool anonymous : {false, true}) {
        SCOPED_TRACE(anonymous);
        // Both forms are created with initial ownership, so this thread owns the mutex before the
        // other one starts.
        NamedMutex mutex = anonymous ? NamedMutex::createAnonymous(true) : NamedMutex::openOrCreate(u"m", true);
        ASSERT_TRUE(mutex);
        // Both threads use the same object. Ownership belongs to the thread and not to the handle,
        // so the second thread can neither take the mutex nor release it.
        std::thread other([&] {
            EXPECT_EQ(mutex.wait(0), WaitResult::Timeout);
            EXPECT_EQ(mutex.wait(30), WaitResult::Timeout);
            EXPECT_FALSE(mutex.release());
        });
        other.join();
        EXPECT_TRUE(mutex.release());
        std::thread taker([&] {
            // The endless wait is no risk of a hang, because the owner released the mutex just
            // before this thread was started.
            EXPECT_EQ(mutex.wait(compat::kInfinite), WaitResult::Signaled);
            EXPECT_TRUE(mutex.release());
        });
        taker.join();
    }
}

TEST(NamedMutexTest, ThreadThatEndsHoldingItLeavesItAbandoned)
{
    NamedMutex mutex = NamedMutex::createAnonymous();
    ASSERT_TRUE(mutex);
    // The thread returns without releasing. The join makes sure it has ended before this thread
    // waits, so the result is Abandoned and not a race with a living owner.
    std::thread([&] { EXPECT_EQ(mutex.wait(), WaitResult::Signaled); }).join();
    EXPECT_EQ(mutex.wait(5000), WaitResult::Abandoned);
    EXPECT_TRUE(mutex.release());
}

TEST(NamedMutexTest, InitialOwnershipOnlyForTheCreator)
{
    bool existed = false;
    NamedMutex first = NamedMutex::openOrCreate(u"app", true, &existed);
    ASSERT_TRUE(first);
    EXPECT_FALSE(existed);
    // This call asks for ownership too, but the object exists, so the request has no effect.
    NamedMutex second = NamedMutex::openOrCreate(u"app", true, &existed);
    ASSERT_TRUE(second);
    EXPECT_TRUE(existed);
    // Tried from another thread, because this one is the owner and a mutex can be taken again by
    // its owner.
    std::thread([&] { EXPECT_EQ(second.wait(0), WaitResult::Timeout); }).join();
    // The same kind of name, a different kind of object.
    bool memoryExisted = true;
    SharedMemory memory = SharedMemory::openOrCreate(u"app", 8, &memoryExisted);
    EXPECT_FALSE(memoryExisted);
    EXPECT_TRUE(first.release());
}

TEST(NamedMutexTest, ClosingWhileOwningLeavesNothing)
{
    {
        NamedMutex mutex = NamedMutex::openOrCreate(u"closed", true);
        ASSERT_TRUE(mutex);
    }
    NamedMutex again = NamedMutex::openOrCreate(u"closed");
    // The result is Signaled and not Abandoned: the close above removed the owned mutex, and this
    // is a new one. The thread ends without releasing it, so the next close again meets an
    // unreleased mutex.
    std::thread([&] { EXPECT_EQ(again.wait(0), WaitResult::Signaled); }).join();
    again = NamedMutex();
    expectNothingLeft();
}

TEST(NamedSemaphoreTest, CountsUpToItsMaximum)
{
    struct Case
    {
        int initial;
        int maximum;
        int release;
        bool accepted;
        int previous;
    };
    // A release is taken whole or not at all. 0xFFFE + 1 just reaches the maximum of 0xFFFF and is
    // accepted, while 0xFFFE + 2 would pass it and adds nothing. Releasing zero is refused as
    // well.
    const Case cases[] = {
        {0, 0xFFFF, 1, true, 0},
        {0xFFFE, 0xFFFF, 1, true, 0xFFFE},
        {0xFFFF, 0xFFFF, 1, false, -1},
        {0xFFFE, 0xFFFF, 2, false, -1},
        {3, 5, 2, true, 3},
        {3, 5, 0, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << " + " << c.release << " <= " << c.maximum);
        // The name is the same in each round. The semaphore closes at the end of the loop body, so
        // the next row gets a new one with its own limits.
        NamedSemaphore semaphore = NamedSemaphore::openOrCreate(u"CX_SQ_LEN_q", c.initial, c.maximum);
        ASSERT_TRUE(semaphore);
        EXPECT_EQ(semaphore.maximum(), c.maximum);
        int previous = -1;
        EXPECT_EQ(semaphore.release(c.release, &previous), c.accepted);
        EXPECT_EQ(previous, c.previous);
        const int expected = c.initial + (c.accepted ? c.release : 0);
        int taken = 0;
        // Draining with waits of zero length reads the count, as each success takes one. The row
        // {3, 5, 2} gives 5, and a refused row gives its initial count.
        while (semaphore.wait(0) == WaitResult::Signaled)
            ++taken;
        EXPECT_EQ(taken, expected);
    }
    expectNothingLeft();
}

TEST(NamedSemaphoreTest, BadLimitsFail)
{
    EXPECT_FALSE(NamedSemaphore::openOrCreate(u"s", 0, 0));
    EXPECT_FALSE(NamedSemaphore::openOrCreate(u"s", 2, 1));
    EXPECT_FALSE(NamedSemaphore::openOrCreate(u"s", -1, 1));
    EXPECT_FALSE(NamedSemaphore::createAnonymous(0, 0));
    // The refused limits were a maximum of zero, an initial count of 2 above a maximum of 1, and a
    // negative count. None of those calls may have left a semaphore under the name.
    EXPECT_FALSE(NamedSemaphore::openExisting(u"s"));
    expectNothingLeft();
}

TEST(NamedSemaphoreTest, WaiterWakesWhenAnotherHolderReleases)
{
    bool existed = true;
    NamedSemaphore waiter = NamedSemaphore::openOrCreate(u"len", 0, 0xFFFF, &existed);
    ASSERT_TRUE(waiter);
    EXPECT_FALSE(existed);
    NamedSemaphore poster = NamedSemaphore::openOrCreate(u"len", 7, 9, &existed);
    ASSERT_TRUE(poster);
    EXPECT_TRUE(existed);
    // The second opener asked for 7 of at most 9, but the semaphore existed, so its numbers are
    // ignored. The maximum stays 0xFFFF and, as the timeouts below show, the count stays 0.
    EXPECT_EQ(poster.maximum(), 0xFFFF);
    EXPECT_EQ(waiter.wait(0), WaitResult::Timeout);
    EXPECT_EQ(waiter.wait(20), WaitResult::Timeout);
    std::thread later([&] { EXPECT_TRUE(poster.release()); });
    // The release may come before or after this wait begins; one count arrives either way. The
    // minute is an upper bound, not a delay.
    EXPECT_EQ(waiter.wait(60000), WaitResult::Signaled);
    later.join();
    EXPECT_EQ(waiter.wait(0), WaitResult::Timeout);
}

TEST(NamedSemaphoreTest, WaiterKilledWhileWaitingDoesNotStealReleases)
{
    NamedSemaphore semaphore = NamedSemaphore::openOrCreate(u"len", 0, 10);
    ASSERT_TRUE(semaphore);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NamedSemaphore mine = NamedSemaphore::openExisting(u"len");
        // Nothing after this byte blocks but the wait itself.
        if (!mine || write(ready[1], "w", 1) != 1)
            _exit(3);
        mine.wait();
        _exit(4);
    }
    // With the parent's write end closed, a child that dies early gives end of file: the read
    // returns 0 and the test fails instead of hanging.
    close(ready[1]);
    // Killed only once it is asleep in the wait, never before it got there.
    pollfd p{ready[0], POLLIN, 0};
    char byte = 0;
    ASSERT_EQ(poll(&p, 1, 60000), 1);
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    // The byte is sent before the wait, so it proves no more than that the child is about to wait.
    // Watching for sleep closes that gap.
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return verdigo::test::taskIsAsleep(child); }));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Had the child's wait returned without a release, it would have left through _exit(4) and not
    // by the signal.
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_TRUE(semaphore.release());
    // One release must reach the one living waiter. It would be lost if the dead child still
    // counted as waiting and took it.
    EXPECT_EQ(semaphore.wait(60000), WaitResult::Signaled);
}

TEST(SharedMemoryTest, FileBackedBlockKeepsItsBytesInTheFile)
{
    const fs::path backing = SharedMemory::backingFileOf(u"backed");
    EXPECT_EQ(backing, fs::path(getenv("VERDIGO_ROOT")) / "tmp" / "backed.TMP");
    bool existed = true;
    SharedMemory first = SharedMemory::openOrCreateBacked(u"backed", 100, &existed);
    ASSERT_TRUE(first) << first.error();
    EXPECT_FALSE(existed);
    EXPECT_EQ(first.size(), 100u);
    std::memcpy(first.data(), "on disk", 8);
    EXPECT_TRUE(first.flush(0, 0));
    EXPECT_TRUE(first.flush(10, 5));
    EXPECT_EQ(fs::file_size(backing), 100u);
    // The bytes live in the file, so the block has no entry in /dev/shm, though its name is found
    // by the same openOrCreate call.
    EXPECT_TRUE(shmEntries().empty());
    {
        // A later opener maps the creator's storage, whatever it asks for.
        SharedMemory second = SharedMemory::openOrCreate(u"backed", 4000, &existed);
        ASSERT_TRUE(second);
        EXPECT_TRUE(existed);
        EXPECT_EQ(second.size(), 100u);
        EXPECT_STREQ(static_cast<const char*>(second.data()), "on disk");
    }
    SharedMemory inMemory = SharedMemory::openOrCreate(u"memory", 8);
    // There is no file behind a block in memory, so flushing it reports failure.
    EXPECT_FALSE(inMemory.flush(0, 0));
    inMemory = SharedMemory();
    first = SharedMemory();
    // The file goes with the last holder, so the bytes do not carry over to a later block of that
    // name.
    EXPECT_FALSE(fs::exists(backing));
    expectNothingLeft();
}

// Another user who owned the lock folder could write any path into a lock
// record, and the last holder used to remove the file named there. The file
// a block keeps its bytes in now comes from the block's name alone.
TEST(SharedMemoryTest, PlantedLockRecordNeverNamesTheFileThatIsRemovedOrOpened)
{
    const fs::path root = getenv("VERDIGO_ROOT");
    const fs::path victim = root / "victim.txt";
    const fs::path lockFile = compat::objectLockFolder() / "mem.planted";
    // Overwrites the lock file with eight bytes, the first of them 100 to match the size the
    // blocks here ask for, followed by the path of the victim file.
    auto plant = [&] {
        std::string record(8, '\0');
        record[0] = 100;
        record += victim.string();
        std::ofstream(lockFile, std::ios::binary | std::ios::trunc) << record;
    };
    std::ofstream(victim) << "keep me";

    {
        SharedMemory block = SharedMemory::openOrCreateBacked(u"planted", 100);
        ASSERT_TRUE(block) << block.error();
        // Written while the block is open, so the close at the end of the scope meets the changed
        // record.
        plant();
    }
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_FALSE(fs::exists(SharedMemory::backingFileOf(u"planted")));

    // A leftover record with no holder: removed, the named file left alone.
    plant();
    EXPECT_TRUE(SharedMemory::removeIfLeftover(u"planted"));
    EXPECT_TRUE(fs::exists(victim));

    // A link where the block's file goes is not followed.
    plant();
    fs::create_symlink(victim, SharedMemory::backingFileOf(u"linked"));
    // Lock files for memory are named "mem." plus the object's name, so the rename hands the
    // planted record to the block called linked.
    fs::rename(lockFile, compat::objectLockFolder() / "mem.linked");
    SharedMemory linked = SharedMemory::openOrCreateBacked(u"linked", 100);
    EXPECT_FALSE(linked);
    std::ifstream in(victim);
    std::string text;
    std::getline(in, text);
    // The refused open must not have emptied or changed the file at the other end of the link
    // either.
    EXPECT_EQ(text, "keep me");
}

TEST(SharedMemoryTest, ThreadIdsAreDistinctPerThread)
{
    const std::uint32_t mine = compat::systemThreadId();
    // Starts equal to this thread's id, so a value that was not written by the other thread fails
    // the comparison.
    std::uint32_t other = mine;
    std::thread([&] { other = compat::systemThreadId(); }).join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(other, mine);
    EXPECT_EQ(compat::systemThreadId(), mine);
}

TEST(NamedMutexTest, ExcludesOtherProcesses)
{
    // The counts balance: child 0 releases 2 in each of its 20000 rounds, 40000 in all, and the
    // two other children take 20000 each, so neither waits for a count that will not come. 40000
    // also stays below the maximum of 0xFFFF, 65535, so no release is refused for being too many.
    constexpr int kRounds = 20000;
    // Opened before the forks and held to the end, so the children join existing objects and the
    // total is still there after they exit.
    SharedMemory counter = SharedMemory::openOrCreate(u"counter", sizeof(long));
    NamedMutex mutex = NamedMutex::openOrCreate(u"exclusive");
    NamedSemaphore length = NamedSemaphore::openOrCreate(u"length", 0, 0xFFFF);
    ASSERT_TRUE(counter);
    ASSERT_TRUE(mutex);
    std::vector<pid_t> children;
    for (int child = 0; child < 3; ++child) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            NamedMutex mine = NamedMutex::openOrCreate(u"exclusive");
            NamedSemaphore length = NamedSemaphore::openOrCreate(u"length", 0, 0xFFFF);
            SharedMemory shared = SharedMemory::openOrCreate(u"counter", sizeof(long));
            // volatile keeps the load and the store in each round. The exclusion comes from the
            // mutex alone.
            auto* value = static_cast<volatile long*>(shared.data());
            for (int i = 0; i < kRounds; ++i) {
                // The queues' pattern: a count taken outside, released inside the mutex.
                if (child != 0 && length.wait() != WaitResult::Signaled)
                    _exit(3);
                if (mine.wait() != WaitResult::Signaled)
                    _exit(2);
                // Load and store are separate steps, with a semaphore call between them in child
                // 0. If two processes were inside at once, one would overwrite the other's step
                // and the total would fall short.
                const long seen = *value;
                if (child == 0)
                    length.release(2);
                *value = seen + 1;
                mine.release();
            }
            // Leaves without running destructors, so the copies of the parent's objects that came
            // through fork are not closed here.
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Three children with 20000 steps each make 60000; a lower number means lost updates.
    EXPECT_EQ(*static_cast<long*>(counter.data()), 3L * kRounds);
}
