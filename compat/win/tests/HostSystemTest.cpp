#include "compat/win/HostSystem.h"
#include "compat/win/FileLock.h"
#include "compat/win/StopSignal.h"
#include "compat/win/StopSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TEST(HostSystem, ThreadIdsDifferPerThreadAndExecutableIsKnown)
{
    DWORD mine = compat::hostThreadId();
    DWORD other = 0;
    std::thread([&] { other = compat::hostThreadId(); }).join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(mine, other);
    EXPECT_EQ(compat::executablePath().filename(), "VerdigoWinTests");
}

TEST(HostSystem, ExclusiveLockFileHasOneHolderAtATime)
{
    const std::filesystem::path root = std::getenv("VERDIGO_ROOT");
    const auto file = root / "instance.lock";
    compat::UniqueFd first = compat::tryLockFileExclusive(file);
    ASSERT_TRUE(first);
    EXPECT_FALSE(compat::tryLockFileExclusive(file)) << "a second open of the same file must not get the lock";
    first.reset();
    EXPECT_TRUE(compat::tryLockFileExclusive(file)) << "closing the holder frees it";

    // A link planted under the lock's name is not followed.
    const auto target = root / "elsewhere";
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, root / "planted.lock");
    EXPECT_FALSE(compat::tryLockFileExclusive(root / "planted.lock"));
}

TEST(HostSystem, StopSignalWakesTheWaiterInsteadOfEndingTheProcess)
{
    // In a child: the handler is process-wide and stays installed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!compat::watchStopSignal() || compat::stopSignalled())
            ::_exit(1);
        ::raise(SIGTERM);
        compat::Waitable* objects[] = {&compat::stopSignal()};
        const bool woken = compat::waitForObjects(objects, false, 10000) == WAIT_OBJECT_0;
        ::_exit(woken && compat::stopSignalled() ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "SIGTERM ended the process";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(HostSystem, OneHandlerServesTheStopRequestAndTheWatcher)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        compat::blockStopSignals();
        if (!compat::watchStopSignal())
            ::_exit(1);
        std::atomic<int> interrupts{0};
        std::atomic<int> terminations{0};
        compat::StopSignalWatch watch(
            [&](int signalNumber) { (signalNumber == SIGINT ? interrupts : terminations)++; });
        if (!watch.watching())
            ::_exit(2);
        // Sent to the process: only the watcher's thread takes them.
        ::kill(::getpid(), SIGINT);
        ::kill(::getpid(), SIGTERM);
        compat::Waitable* objects[] = {&compat::stopSignal()};
        if (compat::waitForObjects(objects, false, 10000) != WAIT_OBJECT_0 || !compat::stopSignalled())
            ::_exit(3);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((interrupts == 0 || terminations == 0) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::_exit(interrupts == 1 && terminations == 1 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "a stop signal ended the process";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// An exit() runs the steps of the live StopAtExit objects in the order they
// were made, never the step of one already ended, and each before the
// statics made before its object are destroyed.
TEST(HostSystem, AnExitRunsTheStepsOfTheLiveStopsBeforeTheirStatics)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static int ran = 0;
        static bool markerAlive = false;
        struct Marker
        {
            Marker() { markerAlive = true; }
            ~Marker() { markerAlive = false; }
        };
        // Never unwound: exit() skips main's stack, as Qt's does.
        new compat::StopAtExit([] { ran |= 0b001; });
        {
            compat::StopAtExit ended([] { ran |= 0b010; });
        }
        // Made after the first object, before the last: destroyed after the
        // last one's step only if that step has a hook of its own.
        static Marker marker;
        new compat::StopAtExit([] { ::_exit(!markerAlive ? 30 : ran == 0b001 ? 0 : 10 + ran); });
        std::exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no step ran; 30: a static went first; 10 + the steps that ran otherwise";
}
