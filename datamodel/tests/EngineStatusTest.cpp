/*
 * Exercises the engine status functions, which turn ownership of a named mutex into a connected or
 * down state. InitialEngineStatus opens or creates the mutex, SetEngineConnect takes or releases
 * it, the two queries probe it and SetEngineShutdown drops the handle. That handle is shared by
 * the whole process, so each test ends with the engine down for the next one.
 */
#include "datamodel/EngineStatus.h"

#include "compat/win/NamedObjects.h"

#include <gtest/gtest.h>

#include <semaphore>
#include <thread>

namespace {

TEST(EngineStatus, WithoutASignalTheEngineIsDown)
{
    EXPECT_EQ(IsEngineConnect(), 0);
    EXPECT_EQ(IsEngineShutdown(), 1);
    // Harmless without a handle.
    SetEngineConnect(true);
    SetEngineConnect(false);
    SetEngineShutdown();
    EXPECT_EQ(IsEngineConnect(), 0);
}

TEST(EngineStatus, AnotherThreadHoldingTheSignalIsConnectedUntilItGoes)
{
    // A mutex belongs to a thread, so the holder must be a second thread. The semaphores make the
    // probes below run strictly while it holds the mutex and strictly after it lets go.
    std::binary_semaphore held(0);
    std::binary_semaphore release(0);
    std::binary_semaphore released(0);
    std::thread engine([&] {
        EXPECT_EQ(InitialEngineStatus(u"T1", 1), 1);
        held.release();
        release.acquire();
        SetEngineConnect(false);
        released.release();
    });
    held.acquire();
    EXPECT_EQ(IsEngineConnect(), 1);
    EXPECT_EQ(IsEngineShutdown(), 0);
    release.release();
    released.acquire();
    engine.join();
    // Free: the probe takes it and gives it back.
    EXPECT_EQ(IsEngineConnect(), 0);
    EXPECT_EQ(IsEngineShutdown(), 0);
    EXPECT_EQ(IsEngineConnect(), 0);

    // A holder that ends without letting go leaves the signal abandoned:
    // the engine is down and the handle is dropped.
    std::thread crashing([&] {
        SetEngineConnect(true);
        held.release();
    });
    held.acquire();
    crashing.join();
    EXPECT_EQ(IsEngineShutdown(), 1);
    EXPECT_EQ(IsEngineConnect(), 0);
    EXPECT_EQ(IsEngineShutdown(), 1);
}

TEST(EngineStatus, AWatcherOpensOnlyASignalThatExists)
{
    EXPECT_EQ(InitialEngineStatus(u"absent", 0), 0);
    EXPECT_EQ(IsEngineShutdown(), 1);
    // Nothing was left behind: the engine can still create it as owner later.
    EXPECT_FALSE(compat::NamedMutex::openExisting(u"VX_ENGINE_[absent]_STATUS").isValid());

    compat::NamedMutex engine = compat::NamedMutex::openOrCreate(u"VX_ENGINE_[present]_STATUS");
    ASSERT_TRUE(engine.isValid());
    EXPECT_EQ(InitialEngineStatus(u"present", 0), 1);
    EXPECT_EQ(IsEngineConnect(), 0);
    EXPECT_EQ(IsEngineShutdown(), 0);
    SetEngineShutdown();
    EXPECT_EQ(IsEngineShutdown(), 1);
    EXPECT_EQ(IsEngineConnect(), 0);
}

TEST(EngineStatus, AnEngineThatShutsDownLeavesTheSignalAbandonedForWatchers)
{
    // This second handle keeps the named object alive once the engine closes its own, so the
    // abandoned state can still be seen.
    compat::NamedMutex watcher = compat::NamedMutex::openOrCreate(u"VX_ENGINE_[S]_STATUS");
    ASSERT_TRUE(watcher.isValid());
    std::thread engine([] {
        ASSERT_EQ(InitialEngineStatus(u"S", 1), 1);
        SetEngineConnect(true);
        SetEngineShutdown();
    });
    engine.join();
    EXPECT_EQ(IsEngineShutdown(), 1);
    EXPECT_EQ(watcher.wait(0), compat::WaitResult::Abandoned);
    // An abandoned wait still grants ownership, so it has to be released like a normal one.
    watcher.release();
}

} // namespace
