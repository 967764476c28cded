#include "compat/ui/MessagePump.h"
#include "compat/ui/CWinApp.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Serves the thread's queue outside any loop, as a test's wait or a
// start-up step does.
void serveWithoutALoop()
{
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
}

// The code a fresh loop ends with when nothing but its own timer ends it.
int freshLoopCode()
{
    QEventLoop loop;
    QTimer::singleShot(20, &loop, [&loop] { loop.exit(9); });
    return loop.exec();
}

TEST(MessagePump, AQuitTakenBeforeTheApplicationLoopEndsThatLoop)
{
    CWinApp app;
    PostQuitMessage(5);
    serveWithoutALoop();
    // A modal loop that ran now would end at once; the quit waits instead.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(10000);
    EXPECT_EQ(app.Run(), 5);
}

TEST(MessagePump, AQuitGoesWithItsApplication)
{
    {
        SCOPED_TRACE("served while no loop ran");
        {
            CWinApp app;
            PostQuitMessage(5);
            serveWithoutALoop();
        }
        EXPECT_EQ(freshLoopCode(), 9);
    }
    {
        SCOPED_TRACE("still queued");
        {
            CWinApp app;
            PostQuitMessage(6);
        }
        EXPECT_EQ(freshLoopCode(), 9);
    }
}

} // namespace
