#include "diagnostics/PeerLogLimiter.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

const QHostAddress PeerOne(QStringLiteral("192.0.2.1"));
const QHostAddress PeerTwo(QStringLiteral("2001:db8::2"));

int admittedOf(PeerLogLimiter &limiter, const QHostAddress &peer, const QString &kind, int count)
{
    int admitted = 0;
    for (int i = 0; i < count; ++i) {
        admitted += limiter.admit(peer, kind) ? 1 : 0;
    }
    return admitted;
}

QStringList summariesOf(const test_support::LogCapture &log)
{
    QStringList texts;
    for (const test_support::CapturedLogLine &line : log.linesContaining(QStringLiteral("were left out"))) {
        EXPECT_EQ(line.type, QtWarningMsg) << line.text.toStdString();
        texts.append(line.text);
    }
    texts.sort();
    return texts;
}

} // namespace

// Per address and kind: the first lines of an interval as they are, the rest counted and told
// in one Warning once the interval has ended; then the next interval starts with exact lines.
TEST(PeerLogLimiterTest, SummarisesTheLinesPastTheExactOnesPerAddressAndKind)
{
    test_support::LogCapture log;
    qint64 now = 0;
    PeerLogLimiter limiter;
    limiter.setClock([&now] { return now; });

    EXPECT_EQ(admittedOf(limiter, PeerOne, QStringLiteral("Refused a request"), 10),
        PeerLogLimiter::DefaultExactLines);
    // Another kind of line and another address each have lines of their own.
    EXPECT_EQ(admittedOf(limiter, PeerOne, QStringLiteral("Refused a connection"), 4),
        PeerLogLimiter::DefaultExactLines);
    EXPECT_EQ(admittedOf(limiter, PeerTwo, QStringLiteral("Refused a request"), 1), 1);
    EXPECT_EQ(limiter.trackedCount(), 3);

    // Within the interval: no summary yet.
    now += PeerLogLimiter::DefaultIntervalMillis - 1;
    limiter.flushExpired();
    EXPECT_TRUE(summariesOf(log).isEmpty());
    EXPECT_EQ(limiter.trackedCount(), 3);

    now += 1;
    limiter.flushExpired();
    EXPECT_EQ(summariesOf(log),
        (QStringList {
            QStringLiteral("1 more lines \"Refused a connection\" about peer 192.0.2.1 were left out in the "
                           "last minute"),
            QStringLiteral(
                "7 more lines \"Refused a request\" about peer 192.0.2.1 were left out in the last minute"),
        }));
    EXPECT_EQ(limiter.trackedCount(), 0);

    log.clear();
    EXPECT_EQ(admittedOf(limiter, PeerOne, QStringLiteral("Refused a request"), 5),
        PeerLogLimiter::DefaultExactLines);
    // A line after the interval, before any flush, tells the summary of the interval and is
    // logged as the first of the next.
    now += PeerLogLimiter::DefaultIntervalMillis;
    EXPECT_TRUE(limiter.admit(PeerOne, QStringLiteral("Refused a request")));
    EXPECT_EQ(summariesOf(log),
        QStringList {QStringLiteral(
            "2 more lines \"Refused a request\" about peer 192.0.2.1 were left out in the last minute")});

    // What is counted when the limiter goes is told then.
    log.clear();
    EXPECT_EQ(admittedOf(limiter, PeerOne, QStringLiteral("Refused a request"), 3), 2);
    limiter.flushAll();
    EXPECT_EQ(summariesOf(log).size(), 1);
    EXPECT_EQ(limiter.trackedCount(), 0);
}

// The summaries come by themselves at the end of the interval, on the limiter's timer.
TEST(PeerLogLimiterTest, TheTimerTellsTheSummaryAtTheEndOfTheInterval)
{
    test_support::LogCapture log;
    PeerLogLimiter limiter(PeerLogLimiter::Policy {
        1, 50, 16, PeerLogLimiter::LeftOut::Summarised, PeerLogLimiter::WhenFull::ForgetAll});
    EXPECT_EQ(admittedOf(limiter, PeerOne, QStringLiteral("Broken stream"), 4), 1);
    EXPECT_TRUE(test_support::runEventLoopUntil([&log] { return !summariesOf(log).isEmpty(); }, 60000));
    EXPECT_EQ(summariesOf(log),
        QStringList {QStringLiteral(
            "3 more lines \"Broken stream\" about peer 192.0.2.1 were left out in the last minute")});
    EXPECT_EQ(limiter.trackedCount(), 0);
}

// A full table: forgetting all summarises every entry at once; forgetting the expired keeps
// the current entries, so that their peers stay limited.
TEST(PeerLogLimiterTest, AFullTableForgetsAllOrTheExpiredEntries)
{
    test_support::LogCapture log;
    qint64 now = 0;
    PeerLogLimiter forgetsAll(PeerLogLimiter::Policy {
        1, 1000, 2, PeerLogLimiter::LeftOut::Summarised, PeerLogLimiter::WhenFull::ForgetAll});
    forgetsAll.setClock([&now] { return now; });
    EXPECT_EQ(admittedOf(forgetsAll, PeerOne, QStringLiteral("a"), 3), 1);
    EXPECT_EQ(admittedOf(forgetsAll, PeerTwo, QStringLiteral("a"), 1), 1);
    EXPECT_EQ(admittedOf(forgetsAll, PeerTwo, QStringLiteral("b"), 1), 1);
    EXPECT_EQ(summariesOf(log),
        QStringList {
            QStringLiteral("2 more lines \"a\" about peer 192.0.2.1 were left out in the last minute")});
    EXPECT_EQ(forgetsAll.trackedCount(), 1);
    // Forgotten: its next line is logged again.
    EXPECT_TRUE(forgetsAll.admit(PeerOne, QStringLiteral("a")));

    log.clear();
    PeerLogLimiter forgetsExpired(PeerLogLimiter::Policy {
        1, 1000, 2, PeerLogLimiter::LeftOut::Dropped, PeerLogLimiter::WhenFull::ForgetExpired});
    forgetsExpired.setClock([&now] { return now; });
    EXPECT_EQ(admittedOf(forgetsExpired, PeerOne, QStringLiteral("a"), 3), 1);
    now += 500;
    EXPECT_EQ(admittedOf(forgetsExpired, PeerTwo, QStringLiteral("a"), 1), 1);
    // Every entry is current: the table stays within its bound, lines about a new peer and
    // kind are left out, and each tracked peer stays limited.
    EXPECT_EQ(admittedOf(forgetsExpired, PeerTwo, QStringLiteral("b"), 2), 0);
    EXPECT_EQ(forgetsExpired.trackedCount(), 2);
    EXPECT_FALSE(forgetsExpired.admit(PeerOne, QStringLiteral("a")));
    // Once the first has expired, a new entry makes room by dropping it only.
    now += 500;
    EXPECT_EQ(admittedOf(forgetsExpired, PeerOne, QStringLiteral("c"), 2), 1);
    EXPECT_EQ(forgetsExpired.trackedCount(), 2);
    EXPECT_FALSE(forgetsExpired.admit(PeerTwo, QStringLiteral("a")));
    EXPECT_FALSE(forgetsExpired.admit(PeerOne, QStringLiteral("a")));
    // Once the second has expired too, its place is free again.
    now += 500;
    EXPECT_TRUE(forgetsExpired.admit(PeerOne, QStringLiteral("a")));
    EXPECT_EQ(forgetsExpired.trackedCount(), 2);
    // Dropped lines leave no summary, not even when the limiter goes.
    forgetsExpired.flushAll();
    EXPECT_TRUE(summariesOf(log).isEmpty());
}

// The sockets of many threads share one limiter: the exact lines stay exact.
TEST(PeerLogLimiterTest, ThreadsSharingALimiterGetTheExactLinesOnlyOnce)
{
    PeerLogLimiter limiter(PeerLogLimiter::Policy {
        2, 60000, 1024, PeerLogLimiter::LeftOut::Dropped, PeerLogLimiter::WhenFull::ForgetExpired});
    // The interval does not end however slowly the threads run.
    limiter.setClock([] { return qint64(0); });
    std::atomic<int> admitted {0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < 8; ++i) {
        threads.push_back(std::unique_ptr<QThread>(QThread::create([&limiter, &admitted] {
            for (int line = 0; line < 2000; ++line) {
                admitted += limiter.admit(PeerOne, QStringLiteral("TLS handshake failed")) ? 1 : 0;
                admitted
                    += limiter.admit(QHostAddress(quint32(0x0A000000 + line)), QStringLiteral("x")) ? 1 : 0;
            }
        })));
        threads.back()->start();
    }
    for (const std::unique_ptr<QThread> &thread : threads) {
        ASSERT_TRUE(thread->wait(120000));
    }
    // The table is bounded: the first 1,023 other addresses to come are tracked, the rest left
    // out.
    EXPECT_EQ(admitted.load(), 2 + 2 * 1023);
    EXPECT_EQ(limiter.trackedCount(), 1024);
}
