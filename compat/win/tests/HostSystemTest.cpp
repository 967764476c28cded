#include "compat/win/HostSystem.h"
#include "compat/win/FileLock.h"
#include "compat/win/StopSignal.h"

#include <gtest/gtest.h>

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
