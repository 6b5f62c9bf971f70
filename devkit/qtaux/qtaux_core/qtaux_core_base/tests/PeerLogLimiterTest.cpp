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
// Another address of PeerTwo's /64: the same peer.
const QHostAddress PeerTwoSibling(QStringLiteral("2001:db8::ffff:7"));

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
    EXPECT_EQ(admittedOf(limiter, PeerTwoSibling, QStringLiteral("Refused a request"), 3),
        PeerLogLimiter::DefaultExactLines - 1);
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
            QStringLiteral("1 more lines \"Refused a request\" about peer 2001:db8::/64 were left out in the "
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
    PeerLogLimiter limiter(PeerLogLimiter::Policy {1, 50, 16, PeerLogLimiter::LeftOut::Summarised});
    EXPECT_EQ(admittedOf(limiter, PeerOne, QStringLiteral("Broken stream"), 4), 1);
    // The summary comes once the window is over; the entry goes once the peer has not been
    // heard of for an interval, on the same timer (the same walk or the next).
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return !summariesOf(log).isEmpty() && limiter.trackedCount() == 0; }, 60000));
    EXPECT_EQ(summariesOf(log),
        QStringList {QStringLiteral(
            "3 more lines \"Broken stream\" about peer 192.0.2.1 were left out in the last minute")});
    EXPECT_EQ(limiter.trackedCount(), 0);
}

// A full table: the least recently used entry gives way. While every entry is current, the
// newcomer's lines are left out too; what the evicted entries had counted and the refused lines
// are told in one summary for the limiter, once per interval. Nothing is forgotten wholesale.
TEST(PeerLogLimiterTest, AFullTableGivesWayAndSummarisesWhatItLeavesOut)
{
    test_support::LogCapture log;
    qint64 now = 0;
    PeerLogLimiter limiter(PeerLogLimiter::Policy {1, 1000, 2, PeerLogLimiter::LeftOut::Summarised});
    limiter.setClock([&now] { return now; });
    EXPECT_EQ(admittedOf(limiter, PeerOne, QStringLiteral("a"), 3), 1);
    now += 500;
    EXPECT_EQ(admittedOf(limiter, PeerTwo, QStringLiteral("a"), 1), 1);
    // Full of current entries: PeerOne's entry (2 lines counted) gives way to PeerTwo's "b",
    // whose lines are left out, the second counted on its entry.
    EXPECT_EQ(admittedOf(limiter, PeerTwo, QStringLiteral("b"), 2), 0);
    EXPECT_EQ(limiter.trackedCount(), 2);
    EXPECT_EQ(limiter.evictions(), 1);
    // PeerOne comes back: still no room for exact lines; PeerTwo's "a" gives way.
    EXPECT_FALSE(limiter.admit(PeerOne, QStringLiteral("a")));
    EXPECT_EQ(limiter.trackedCount(), 2);
    EXPECT_EQ(limiter.evictions(), 2);
    EXPECT_TRUE(summariesOf(log).isEmpty());

    // One interval after the first line left out: the summaries of the peers and of the table.
    now += 999;
    limiter.flushExpired();
    EXPECT_TRUE(summariesOf(log).isEmpty());
    now += 1;
    limiter.flushExpired();
    EXPECT_EQ(summariesOf(log),
        (QStringList {
            QStringLiteral("1 more lines \"b\" about peer 2001:db8::/64 were left out in the last minute"),
            QStringLiteral(
                "4 more lines about 3 peers were left out in the last minute: too many peers to tell apart"),
        }));
    EXPECT_EQ(limiter.trackedCount(), 0);

    // An entry not used for an interval gives way without leaving the newcomer out.
    log.clear();
    EXPECT_TRUE(limiter.admit(PeerOne, QStringLiteral("a")));
    now += 500;
    EXPECT_TRUE(limiter.admit(PeerTwo, QStringLiteral("a")));
    now += 500;
    EXPECT_TRUE(limiter.admit(PeerOne, QStringLiteral("c")));
    EXPECT_EQ(limiter.trackedCount(), 2);
    // PeerOne's "a" gave way: PeerTwo's entry is still there and still limited.
    EXPECT_FALSE(limiter.admit(PeerTwo, QStringLiteral("a")));
    limiter.flushAll();
    EXPECT_EQ(summariesOf(log),
        QStringList {
            QStringLiteral("1 more lines \"a\" about peer 2001:db8::/64 were left out in the last minute")});
    EXPECT_EQ(limiter.trackedCount(), 0);
}

// A limiter that drops what is past its exact lines (a limit's own Warning) tells nothing about
// its peers, but still tells what its full table left out.
TEST(PeerLogLimiterTest, DroppedLinesLeaveNoSummaryButAFullTableStillTells)
{
    test_support::LogCapture log;
    qint64 now = 0;
    PeerLogLimiter limiter(PeerLogLimiter::Policy {1, 1000, 2, PeerLogLimiter::LeftOut::Dropped});
    limiter.setClock([&now] { return now; });
    EXPECT_EQ(admittedOf(limiter, PeerOne, QStringLiteral("a"), 3), 1);
    EXPECT_EQ(admittedOf(limiter, PeerTwo, QStringLiteral("a"), 3), 1);
    limiter.flushAll();
    EXPECT_TRUE(summariesOf(log).isEmpty());

    EXPECT_EQ(admittedOf(limiter, PeerOne, QStringLiteral("a"), 3), 1);
    EXPECT_EQ(admittedOf(limiter, PeerTwo, QStringLiteral("a"), 3), 1);
    EXPECT_FALSE(limiter.admit(QHostAddress(QStringLiteral("192.0.2.3")), QStringLiteral("a")));
    now += 1000;
    limiter.flushExpired();
    EXPECT_EQ(summariesOf(log),
        QStringList {QStringLiteral(
            "1 more lines about 1 peers were left out in the last minute: too many peers to tell apart")});
}

// A flood of fresh addresses: the table stays at its bound, each call visits a bounded number
// of entries however full the table is, the exact lines are those of the table's first fill,
// and the rest is told in one summary.
TEST(PeerLogLimiterTest, AFloodOfFreshAddressesStaysBoundedAndNoCallScans)
{
    test_support::LogCapture log;
    qint64 now = 0;
    constexpr int MaxEntries = 256;
    constexpr int Flood = 100000;
    PeerLogLimiter limiter(
        PeerLogLimiter::Policy {3, 60000, MaxEntries, PeerLogLimiter::LeftOut::Summarised});
    limiter.setClock([&now] { return now; });
    const QString kind = QStringLiteral("Unknown protocol on");
    int admitted = 0;
    qint64 mostVisits = 0;
    int largest = 0;
    for (int i = 0; i < Flood; ++i) {
        const qint64 before = limiter.visits();
        admitted += limiter.admit(QHostAddress(quint32(0x0A000000 + i)), kind) ? 1 : 0;
        mostVisits = qMax(mostVisits, limiter.visits() - before);
        largest = qMax(largest, limiter.trackedCount());
        // A known peer costs the same in a full table.
        if (i % 1000 == 500) {
            const qint64 beforeKnown = limiter.visits();
            limiter.admit(QHostAddress(quint32(0x0A000000 + i)), kind);
            mostVisits = qMax(mostVisits, limiter.visits() - beforeKnown);
        }
    }
    EXPECT_LE(mostVisits, 2);
    EXPECT_EQ(largest, MaxEntries);
    EXPECT_EQ(limiter.trackedCount(), MaxEntries);
    EXPECT_EQ(admitted, MaxEntries);
    EXPECT_EQ(limiter.evictions(), Flood - MaxEntries);

    // The periodic flush walks the table once.
    now += 60000;
    const qint64 beforeFlush = limiter.visits();
    limiter.flushExpired();
    EXPECT_LE(limiter.visits() - beforeFlush, 2 * MaxEntries);
    // The refused lines, and the second lines of refused peers, counted on their entries until
    // these gave way: each peer counted once.
    EXPECT_EQ(summariesOf(log),
        QStringList {QStringLiteral("%1 more lines about %2 peers were left out in the last minute: too many "
                                    "peers to tell apart")
                         .arg(Flood - MaxEntries + Flood / 1000)
                         .arg(Flood - MaxEntries)});
    EXPECT_EQ(limiter.trackedCount(), 0);
}

// The sockets of many threads share one limiter: the exact lines stay exact, the table stays
// at its bound, and every line is either logged or counted in a summary.
TEST(PeerLogLimiterTest, ThreadsSharingALimiterGetTheExactLinesOnlyOnce)
{
    test_support::LogCapture log;
    constexpr int Threads = 8;
    constexpr int Lines = 2000;
    PeerLogLimiter limiter(PeerLogLimiter::Policy {2, 60000, 1024, PeerLogLimiter::LeftOut::Summarised});
    // The interval does not end however slowly the threads run.
    limiter.setClock([] { return qint64(0); });
    std::atomic<int> admittedOne {0};
    std::atomic<int> admittedOthers {0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < Threads; ++i) {
        threads.push_back(std::unique_ptr<QThread>(QThread::create([&limiter, &admittedOne, &admittedOthers] {
            for (int line = 0; line < Lines; ++line) {
                admittedOne += limiter.admit(PeerOne, QStringLiteral("TLS handshake failed")) ? 1 : 0;
                admittedOthers
                    += limiter.admit(QHostAddress(quint32(0x0A000000 + line)), QStringLiteral("x")) ? 1 : 0;
            }
        })));
        threads.back()->start();
    }
    for (const std::unique_ptr<QThread> &thread : threads) {
        ASSERT_TRUE(thread->wait(120000));
    }
    EXPECT_EQ(admittedOne.load(), 2);
    // The first 1,023 other addresses to come have room; the rest are left out. Of those with
    // room, a second line is exact while the address has not given way.
    EXPECT_GE(admittedOthers.load(), 1023);
    EXPECT_LE(admittedOthers.load(), 2 * 1023);
    EXPECT_EQ(limiter.trackedCount(), 1024);

    limiter.flushAll();
    qint64 counted = 0;
    for (const QString &summary : summariesOf(log)) {
        counted += summary.section(QLatin1Char(' '), 0, 0).toLongLong();
    }
    EXPECT_EQ(admittedOne.load() + admittedOthers.load() + counted, qint64(2) * Threads * Lines);
}
