/*
 * Checks what ExecutionMonitor::execute() returns and logs when its body returns or throws, on the
 * main thread, nested and on a plain std::thread. LogCapture collects the messages, so each test
 * can compare the return value with what was logged.
 */
#include "ExecutionMonitor.h"

#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

TEST(ExecutionMonitorTest, ExecuteReturnsZeroWhenTheBodyReturns)
{
    test_support::LogCapture log;
    bool ran = false;
    EXPECT_EQ(ExecutionMonitor::execute([&ran] { ran = true; }), 0);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(ExecutionMonitorTest, EscapedExceptionsAreLoggedAndGiveOne)
{
    test_support::LogCapture log;
    EXPECT_EQ(ExecutionMonitor::execute([] { throw std::runtime_error("boom"); }), 1);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first().type, QtCriticalMsg);
    // The text is a fixed prefix followed by what() of the exception.
    EXPECT_EQ(log.lines().first().text, QStringLiteral("std::exception: boom"));

    // The same thread may go on using it, also nested.
    log.clear();
    // The inner call handles the 42 and returns 1, so the outer body ends normally and the outer
    // call returns 0. One line is logged, not two.
    int nestedResult = -1;
    EXPECT_EQ(ExecutionMonitor::execute(
                  [&nestedResult] { nestedResult = ExecutionMonitor::execute([] { throw 42; }); }),
        0);
    EXPECT_EQ(nestedResult, 1);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first().type, QtCriticalMsg);
    EXPECT_EQ(log.lines().first().text, QStringLiteral("Unexpected exception"));

    // An empty body escapes as std::bad_function_call.
    log.clear();
    EXPECT_EQ(ExecutionMonitor::execute(std::function<void()>()), 1);
    ASSERT_EQ(log.lines().size(), 1);
    // Only the prefix is compared, because the what() text of std::bad_function_call depends on
    // the standard library.
    EXPECT_TRUE(log.lines().first().text.startsWith(QStringLiteral("std::exception: ")));
}

TEST(ExecutionMonitorTest, ThreadsOtherThanTheMainThreadAreMonitoredToo)
{
    test_support::LogCapture log;
    // Neither 0 nor 1, so a worker that never stored a result fails the test.
    int result = -1;
    std::thread worker(
        [&result] { result = ExecutionMonitor::execute([] { throw std::logic_error("worker"); }); });
    // The join must come before result is read: it orders the worker's write before the check.
    worker.join();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("std::exception: worker")));
}
