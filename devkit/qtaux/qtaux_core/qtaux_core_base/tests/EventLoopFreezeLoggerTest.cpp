#include "diagnostics/EventLoopFreezeLogger.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Names the current thread for the test and restores its name afterwards.
class ThreadNameScope
{
public:
    explicit ThreadNameScope(const QString &name)
        : m_previous(QThread::currentThread()->objectName())
    {
        QThread::currentThread()->setObjectName(name);
    }
    ~ThreadNameScope() { QThread::currentThread()->setObjectName(m_previous); }

private:
    QString m_previous;
};

void tick(EventLoopFreezeLogger &logger)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(&logger, "onService", Qt::DirectConnection));
}

} // namespace

TEST(EventLoopFreezeLoggerTest, ReportsOnlyGapsOfMoreThanTwoIntervals)
{
    ThreadNameScope threadName(QStringLiteral("MainThread"));
    qint64 now = 1000;
    EventLoopFreezeLogger logger([&now] { return now; }, nullptr);
    test_support::LogCapture capture;

    const struct
    {
        qint64 gap;
        const char *expected;
    } cases[] = {
        {100, nullptr},
        {200, nullptr},
        {201, "Freeze for 101 millis in \"MainThread\""},
        {350, "Freeze for 250 millis in \"MainThread\""},
        {40, nullptr},
        {0, nullptr},
        {100, nullptr},
    };
    for (const auto &c : cases) {
        capture.clear();
        now += c.gap;
        tick(logger);
        const QList<test_support::CapturedLogLine> lines = capture.lines();
        if (c.expected == nullptr) {
            EXPECT_TRUE(lines.isEmpty()) << "gap " << c.gap;
            continue;
        }
        ASSERT_EQ(lines.size(), 1) << "gap " << c.gap;
        EXPECT_EQ(lines.first().type, QtWarningMsg);
        EXPECT_EQ(lines.first().text, QString::fromUtf8(c.expected));
    }
}

TEST(EventLoopFreezeLoggerTest, ReportsABlockedEventLoop)
{
    ThreadNameScope threadName {QString()};
    // The last tick before the block may come at any time after the logger starts (on a loaded
    // machine well before the block), so the freeze is bounded by the time since the start.
    QElapsedTimer sinceStart;
    sinceStart.start();
    EventLoopFreezeLogger logger;
    test_support::LogCapture capture;
    test_support::runEventLoopFor(150);

    capture.clear();
    QThread::msleep(500);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return !capture.lines().isEmpty(); }, 30000));
    const qint64 blockedAtMost = sinceStart.elapsed();

    const QList<test_support::CapturedLogLine> lines = capture.lines();
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("^Freeze for (\\d+) millis in \"\"$")).match(lines.first().text);
    ASSERT_TRUE(match.hasMatch()) << lines.first().text.toStdString();
    // The gap between the last tick before the block and the first one after it, less one interval.
    // The freeze reported lies within what the test saw: at least the block less the interval,
    // at most the time from the logger's start to the line.
    EXPECT_GE(match.captured(1).toInt(), 300);
    EXPECT_LE(match.captured(1).toInt(), blockedAtMost);
}
