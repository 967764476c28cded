#include "datamodel/CMtSyncObj.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(CMtLocker, LocksACriticalSectionForItsScope)
{
    CMtCritSection section;
    int shared = 0;
    {
        CMtLocker locker(&section);
        EXPECT_TRUE(locker.IsLocked());
        // Re-entering from the owning thread does not block.
        CMtLocker again(&section);
        EXPECT_TRUE(again.IsLocked());
        std::thread other([&] {
            CMtLocker inner(&section);
            shared = 2;
        });
        shared = 1;
        EXPECT_TRUE(again.Unlock());
        EXPECT_FALSE(again.IsLocked());
        // Another Unlock of an unlocked locker changes nothing.
        EXPECT_TRUE(again.Unlock());
        locker.Unlock();
        other.join();
    }
    EXPECT_EQ(shared, 2);

    CMtLocker later(&section, false);
    EXPECT_FALSE(later.IsLocked());
    EXPECT_TRUE(later.Lock(0));
}

TEST(CMtEvent, AutoResetLetsOneWaitThroughPerSet)
{
    CMtEvent event;
    EXPECT_FALSE(event.Lock(0));
    event.SetEvent();
    EXPECT_TRUE(event.Lock(0));
    EXPECT_FALSE(event.Lock(0));
    EXPECT_TRUE(event.Unlock());

    CMtEvent initially(false, true);
    CMtLocker locker(&initially, false);
    EXPECT_TRUE(locker.Lock(0));
    EXPECT_FALSE(locker.Lock(0));
}

TEST(CMtEvent, ManualResetStaysSetUntilReset)
{
    CMtEvent event(true, false);
    event.SetEvent();
    EXPECT_TRUE(event.Lock(0));
    EXPECT_TRUE(event.Lock(0));
    event.ResetEvent();
    EXPECT_FALSE(event.Lock(0));
    // A pulse with nobody waiting leaves it not set.
    event.PulseEvent();
    EXPECT_FALSE(event.Lock(0));
}

TEST(CMtEvent, PulseReleasesAWaiterAndLeavesTheEventClear)
{
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual);
        CMtEvent event(manual, false);
        std::atomic<bool> woke = false;
        std::thread waiter([&] {
            EXPECT_TRUE(event.Lock(INFINITE));
            woke = true;
        });
        // Until the waiter is inside its wait a pulse passes unseen, so pulse until it wakes.
        while (!woke) {
            event.PulseEvent();
            std::this_thread::yield();
        }
        waiter.join();
        EXPECT_FALSE(event.Lock(0));
    }
}

TEST(CMtEvent, EventsOfOneNameAreOneEvent)
{
    CMtEvent first(true, false, u"sundrix-test-event");
    CMtEvent second(false, false, u"sundrix-test-event");
    CMtEvent other(true, false, u"sundrix-other-event");
    first.SetEvent();
    EXPECT_TRUE(second.Lock(0));
    EXPECT_FALSE(other.Lock(0));
    // The set wakes threads waiting on either object.
    std::thread waiter([&] { EXPECT_TRUE(second.Lock(INFINITE)); });
    first.SetEvent();
    waiter.join();
}

} // namespace
