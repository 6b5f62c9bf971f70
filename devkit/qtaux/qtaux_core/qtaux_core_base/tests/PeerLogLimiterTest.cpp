#include "diagnostics/PeerLogLimiter.h"
#include "diagnostics/PeerLogLines.h"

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

// The lines a summary counts (its first word).
qint64 countedBy(const QStringList &summaries)
{
    qint64 counted = 0;
    for (const QString &summary : summaries) {
        counted += summary.section(QLatin1Char(' '), 0, 0).toLongLong();
    }
    return counted;
}

} // namespace

// Per address and kind: the first lines of a minute as they are; what each kind left out is
// told in one Warning once the minute has ended, with the lines and the peers; then the next
// minute starts with exact lines.
TEST(PeerLogLimiterTest, SummarisesWhatEachKindLeftOutOncePerMinute)
{
    test_support::LogCapture log;
    qint64 now = 1000;
    PeerLogLimiter limiter;
    limiter.setClock([&now] { return now; });

    EXPECT_EQ(admittedOf(limiter, PeerOne, QStringLiteral("Refused a request"), 10), 3);
    // Another kind of line and another address each have lines of their own.
    EXPECT_EQ(admittedOf(limiter, PeerOne, QStringLiteral("Refused a connection"), 4), 3);
    EXPECT_EQ(admittedOf(limiter, PeerTwo, QStringLiteral("Refused a request"), 1), 1);
    EXPECT_EQ(admittedOf(limiter, PeerTwoSibling, QStringLiteral("Refused a request"), 3), 2);
    EXPECT_EQ(limiter.trackedCount(), 3);

    // Within the minute: no summary yet.
    now = 59999;
    limiter.flushExpired();
    EXPECT_TRUE(summariesOf(log).isEmpty());
    EXPECT_EQ(limiter.trackedCount(), 3);

    now = 60000;
    limiter.flushExpired();
    EXPECT_EQ(summariesOf(log),
        (QStringList {
            QStringLiteral("1 more lines \"Refused a connection\" about peer 192.0.2.1 were left out in the "
                           "last minute"),
            QStringLiteral(
                "8 more lines \"Refused a request\" about 2 peers were left out in the last minute"),
        }));
    // Nobody was heard of in the new minute yet.
    EXPECT_EQ(limiter.trackedCount(), 0);

    log.clear();
    EXPECT_EQ(admittedOf(limiter, PeerOne, QStringLiteral("Refused a request"), 5), 3);
    // A line after the minute, before any flush, tells its summary and is the first of the next.
    now = 120000;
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

// The summaries come by themselves when the interval of the limiter's clock ends, on the
// limiter's timer, however fast the real time runs; a limiter without a timer tells them only
// when called.
TEST(PeerLogLimiterTest, TheTimerTellsTheSummaryAtTheEndOfTheInterval)
{
    test_support::LogCapture log;
    // Intervals of an hour of its clock, which the real time never reaches while the test waits.
    constexpr qint64 Hour = 3600 * 1000;
    PeerLogLimiter limiter(PeerLogLimiter::Policy {1, Hour, 16, PeerLogLimiter::LeftOut::Summarised});
    // Ten milliseconds before the end of the first interval: the timer follows the clock given.
    qint64 clock = Hour - 10;
    limiter.setClock([&clock] { return clock; });
    EXPECT_EQ(admittedOf(limiter, PeerOne, QStringLiteral("Broken stream"), 4), 1);
    clock = Hour;
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return !summariesOf(log).isEmpty() && limiter.trackedCount() == 0; }, 60000));
    EXPECT_EQ(summariesOf(log),
        QStringList {QStringLiteral(
            "3 more lines \"Broken stream\" about peer 192.0.2.1 were left out in the last minute")});

    log.clear();
    qint64 now = 0;
    PeerLogLimiter onCall(PeerLogLimiter::Policy {
        1, 60000, 16, PeerLogLimiter::LeftOut::Summarised, PeerLogLimiter::Flush::OnCall});
    onCall.setClock([&now] { return now; });
    EXPECT_TRUE(onCall.findChildren<QObject *>().isEmpty());
    EXPECT_EQ(onCall.millisToIntervalEnd(), 60000);
    EXPECT_EQ(admittedOf(onCall, PeerOne, QStringLiteral("Broken stream"), 2), 1);
    now = 59990;
    EXPECT_EQ(onCall.millisToIntervalEnd(), 10);
    now = 60000;
    EXPECT_EQ(onCall.millisToIntervalEnd(), 60000);
    EXPECT_TRUE(summariesOf(log).isEmpty());
    onCall.flushExpired();
    EXPECT_EQ(summariesOf(log).size(), 1);
}

// A full table: while it is full of peers heard of in this minute, a newcomer gets no entry
// and its lines are told in the one process-wide line; an entry of an earlier minute gives
// way. The limiter that drops its own left-out lines still tells what its full table left out.
TEST(PeerLogLimiterTest, AFullTableLeavesNewcomersOutAndTellsItOnce)
{
    struct Case
    {
        PeerLogLimiter::LeftOut leftOut;
        QStringList summaries;
    };
    const QList<Case> cases = {
        {PeerLogLimiter::LeftOut::Summarised,
            {QStringLiteral("2 more lines \"a\" about peer 192.0.2.1 were left out in the last minute"),
                QStringLiteral("4 more lines about peers past the log table were left out in the last "
                               "minute: too many peers to tell apart")}},
        {PeerLogLimiter::LeftOut::Dropped,
            {QStringLiteral("4 more lines about peers past the log table were left out in the last "
                            "minute: too many peers to tell apart")}},
    };
    for (const Case &testCase : cases) {
        test_support::LogCapture log;
        qint64 now = 0;
        PeerLogLimiter limiter(PeerLogLimiter::Policy {1, 1000, 2, testCase.leftOut});
        limiter.setClock([&now] { return now; });
        EXPECT_EQ(admittedOf(limiter, PeerOne, QStringLiteral("a"), 3), 1);
        now = 500;
        EXPECT_EQ(admittedOf(limiter, PeerTwo, QStringLiteral("a"), 1), 1);
        // Full of current entries: another kind and another peer are left out, however often.
        EXPECT_EQ(admittedOf(limiter, PeerTwo, QStringLiteral("b"), 2), 0);
        EXPECT_EQ(admittedOf(limiter, QHostAddress(QStringLiteral("192.0.2.3")), QStringLiteral("a"), 2), 0);
        EXPECT_EQ(limiter.trackedCount(), 2);
        EXPECT_EQ(limiter.evictions(), 0);
        EXPECT_TRUE(summariesOf(log).isEmpty());

        now = 999;
        limiter.flushExpired();
        EXPECT_TRUE(summariesOf(log).isEmpty());
        now = 1000;
        limiter.flushExpired();
        EXPECT_EQ(summariesOf(log), testCase.summaries);

        // The next minute: PeerOne's entry is of the last one and gives way to a newcomer.
        log.clear();
        EXPECT_TRUE(limiter.admit(PeerTwo, QStringLiteral("b")));
        EXPECT_TRUE(limiter.admit(PeerOne, QStringLiteral("c")));
        EXPECT_EQ(limiter.trackedCount(), 2);
        EXPECT_FALSE(limiter.admit(PeerTwo, QStringLiteral("b")));
        limiter.flushAll();
        EXPECT_EQ(summariesOf(log).size(), testCase.leftOut == PeerLogLimiter::LeftOut::Summarised ? 1 : 0);
    }
}

// Peers that each send a couple of lines a minute, more peers than lines the table holds or
// fewer: every minute logs at most the table size, plus one summary per kind, plus one, and
// each summary counts exactly the lines its minute left out. The peers' lines come at every
// moment of the minute, so that a summary covering more or less than its minute shows.
TEST(PeerLogLimiterTest, EveryMinuteLogsAtMostTheTableAndOneLinePerKindAndOne)
{
    struct Case
    {
        int addresses;
        int linesPerMinute;
        int exactLines;
        int kinds;
    };
    constexpr int TableSize = 4096;
    constexpr qint64 Minute = 60000;
    constexpr int Minutes = 4;
    const QList<Case> cases = {
        {4000, 2, 1, 1},
        {4000, 2, 3, 1},
        {4000, 3, 1, 2},
        {10000, 2, 1, 1},
        {1000, 9, 3, 3},
    };
    for (const Case &testCase : cases) {
        const std::string what = "addresses " + std::to_string(testCase.addresses) + ", lines "
            + std::to_string(testCase.linesPerMinute) + ", exact " + std::to_string(testCase.exactLines)
            + ", kinds " + std::to_string(testCase.kinds);
        test_support::LogCapture log;
        qint64 now = 0;
        PeerLogLimiter limiter(PeerLogLimiter::Policy {testCase.exactLines, Minute, TableSize,
            PeerLogLimiter::LeftOut::Summarised, PeerLogLimiter::Flush::OnCall});
        limiter.setClock([&now] { return now; });
        const qint64 linesPerMinute = qint64(testCase.addresses) * testCase.linesPerMinute;
        std::vector<qint64> exactPerMinute(Minutes + 1, 0);
        std::vector<qint64> summaryLinesPerMinute(Minutes + 1, 0);
        std::vector<qint64> countedPerMinute(Minutes + 1, 0);
        for (int minute = 0; minute < Minutes; ++minute) {
            for (qint64 line = 0; line < linesPerMinute; ++line) {
                // Spread over the minute; each address's lines at different moments.
                now = minute * Minute + line * Minute / linesPerMinute;
                const int address = int(line % testCase.addresses);
                const QString kind
                    = QStringLiteral("kind %1").arg((line / testCase.addresses) % testCase.kinds);
                log.clear();
                exactPerMinute[minute]
                    += limiter.admit(QHostAddress(quint32(0x0A000000 + address)), kind) ? 1 : 0;
                // The summaries a line tells are those of the minute before.
                const QStringList told = summariesOf(log);
                if (!told.isEmpty()) {
                    ASSERT_GT(minute, 0) << what;
                    summaryLinesPerMinute[minute - 1] += told.size();
                    countedPerMinute[minute - 1] += countedBy(told);
                }
            }
        }
        log.clear();
        now = Minutes * Minute;
        limiter.flushExpired();
        summaryLinesPerMinute[Minutes - 1] = summariesOf(log).size();
        countedPerMinute[Minutes - 1] = countedBy(summariesOf(log));
        for (int minute = 0; minute < Minutes; ++minute) {
            EXPECT_LE(exactPerMinute[minute], TableSize) << what << ", minute " << minute;
            EXPECT_LE(summaryLinesPerMinute[minute], testCase.kinds + 1) << what << ", minute " << minute;
            EXPECT_LE(exactPerMinute[minute] + summaryLinesPerMinute[minute], TableSize + testCase.kinds + 1)
                << what << ", minute " << minute;
            // Each line of the minute is exact or counted in a summary of that minute.
            EXPECT_EQ(exactPerMinute[minute] + countedPerMinute[minute], linesPerMinute)
                << what << ", minute " << minute;
        }
        // The first case is the flood as it was seen: one exact line per address a minute.
        if (testCase.addresses == 4000 && testCase.exactLines == 1 && testCase.kinds == 1) {
            EXPECT_EQ(exactPerMinute[1], 4000) << what;
            EXPECT_EQ(summaryLinesPerMinute[1], 1) << what;
        }
    }
}

// The parts of a process share one table, each with its rule for its kinds of line: 4,000
// peers sending junk and 4,000 others failing their TLS handshakes, each about twice a minute,
// log at most the table size, plus one summary per kind, plus one, every minute, whatever the
// parts' rules; where both kinds are summarised, each summary counts exactly what its minute
// left out.
TEST(PeerLogLimiterTest, PartsSharingTheTableLogAtMostTheTableAndOneLinePerKindAndOne)
{
    struct Case
    {
        PeerLogLimiter::Lines junk;
        PeerLogLimiter::Lines handshakes;
    };
    const QList<Case> cases = {
        {{1, PeerLogLimiter::LeftOut::Summarised}, {1, PeerLogLimiter::LeftOut::Summarised}},
        {{1, PeerLogLimiter::LeftOut::Dropped}, {3, PeerLogLimiter::LeftOut::Summarised}},
    };
    constexpr int PeersPerKind = 4000;
    constexpr int LinesPerPeer = 2;
    constexpr qint64 Minute = 60000;
    constexpr int Minutes = 3;
    const QString junkKind = QStringLiteral("Unknown protocol on");
    const QString handshakeKind = QStringLiteral("TLS handshake failed");
    for (qsizetype index = 0; index < cases.size(); ++index) {
        const Case &testCase = cases[index];
        const bool allSummarised = testCase.junk.leftOut == PeerLogLimiter::LeftOut::Summarised;
        test_support::LogCapture log;
        qint64 now = 0;
        const auto table = std::make_shared<PeerLogLimiter>(PeerLogLimiter::Policy {
            PeerLogLimiter::DefaultExactLines, Minute, PeerLogLimiter::DefaultMaxEntries,
            PeerLogLimiter::LeftOut::Summarised, PeerLogLimiter::Flush::OnCall});
        table->setClock([&now] { return now; });
        const PeerLogLines junk(table, testCase.junk);
        const PeerLogLines handshakes(table, testCase.handshakes);
        const qint64 linesPerMinute = qint64(2) * PeersPerKind * LinesPerPeer;
        std::vector<qint64> exactPerMinute(Minutes, 0);
        std::vector<qint64> summaryLinesPerMinute(Minutes, 0);
        std::vector<qint64> countedPerMinute(Minutes, 0);
        const auto countSummaries = [&](int minute) {
            const QStringList told = summariesOf(log);
            summaryLinesPerMinute[minute] += told.size();
            countedPerMinute[minute] += countedBy(told);
            log.clear();
        };
        for (int minute = 0; minute < Minutes; ++minute) {
            for (qint64 line = 0; line < linesPerMinute; ++line) {
                now = minute * Minute + line * Minute / linesPerMinute;
                const int peer = int(line % (2 * PeersPerKind));
                const bool isJunk = peer < PeersPerKind;
                const QHostAddress address(quint32(0x0A000000 + peer));
                exactPerMinute[minute]
                    += (isJunk ? junk.admit(address, junkKind) : handshakes.admit(address, handshakeKind))
                    ? 1
                    : 0;
                // The summaries a line tells are those of the minute before.
                if (minute > 0) {
                    countSummaries(minute - 1);
                }
            }
        }
        now = Minutes * Minute;
        table->flushExpired();
        countSummaries(Minutes - 1);
        for (int minute = 0; minute < Minutes; ++minute) {
            const std::string what = "case " + std::to_string(index) + ", minute " + std::to_string(minute);
            EXPECT_LE(exactPerMinute[minute] + summaryLinesPerMinute[minute],
                PeerLogLimiter::DefaultMaxEntries + 2 + 1)
                << what;
            // 8,000 peers: the table is full every minute.
            EXPECT_EQ(exactPerMinute[minute], PeerLogLimiter::DefaultMaxEntries) << what;
            if (allSummarised) {
                EXPECT_EQ(exactPerMinute[minute] + countedPerMinute[minute], linesPerMinute) << what;
            }
        }
    }
}

// A flood of fresh addresses: the table stays at its bound, each call visits a bounded number
// of entries however full the table is, the exact lines are those of the table's first fill,
// and the rest is told in one line.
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
            limiter.admit(QHostAddress(quint32(0x0A000000)), kind);
            mostVisits = qMax(mostVisits, limiter.visits() - beforeKnown);
        }
    }
    EXPECT_LE(mostVisits, 2);
    EXPECT_EQ(largest, MaxEntries);
    EXPECT_EQ(limiter.trackedCount(), MaxEntries);
    // The table's first fill took the minute's exact lines: the known peer's next lines are
    // left out although it has had one of its three.
    EXPECT_EQ(admitted, MaxEntries);

    now += 60000;
    limiter.flushExpired();
    EXPECT_EQ(summariesOf(log),
        (QStringList {
            QStringLiteral("%1 more lines \"Unknown protocol on\" about peer 10.0.0.0 were left out "
                           "in the last minute")
                .arg(Flood / 1000),
            QStringLiteral("%1 more lines about peers past the log table were left out in the last minute: "
                           "too many peers to tell apart")
                .arg(Flood - MaxEntries)}));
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
    // The first 1,023 other addresses to come have room, two exact lines each, within the
    // table's 1,024 exact lines a minute.
    EXPECT_EQ(admittedOne.load() + admittedOthers.load(), 1024);
    EXPECT_EQ(limiter.trackedCount(), 1024);

    limiter.flushAll();
    EXPECT_EQ(admittedOne.load() + admittedOthers.load() + countedBy(summariesOf(log)),
        qint64(2) * Threads * Lines);
}
