/*
 * Checks that a captured warning reads as one joined text and that waiting on the event loop lets
 * a timer fire.
 */
#include <gtest/gtest.h>
#include "test_support/LogCapture.h"
#include "test_support/EventLoopWaiter.h"
#include <QTimer>
TEST(SkeletonSmoke, CapturesLogAndRunsLoop)
{
    test_support::LogCapture capture;
    qWarning() << "hello" << 5;
    EXPECT_TRUE(capture.contains(QtWarningMsg, "hello 5"));
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return fired; }, 1000));
}
