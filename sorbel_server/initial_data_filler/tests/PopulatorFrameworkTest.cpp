/*
 * Tests the parts shared by the populators: progress text, time slices, random helpers and the
 * walk over test data files. Slices run on a fake clock that moves only when an item is created,
 * so counts and rates are exact on any machine. The event loop is real, and a populator deletes
 * itself at its end, so the tests wait for that before the context it points to goes away.
 */
#include "ClockedThingPopulator.h"
#include "impl/PopulatorProgress.h"
#include "impl/PopulatorRandom.h"
#include "impl/TestDataFileWalk.h"
#include "impl/TestDataFillerContext.h"
#include "timers/GreenTimer.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSet>

namespace {

using initial_data_filler_impl::Populator;
using initial_data_filler_impl::PopulatorProgress;
using initial_data_filler_impl::randomCount;
using initial_data_filler_impl::randomFraction;
using initial_data_filler_impl::randomIndex;
using initial_data_filler_impl::shuffled;
using initial_data_filler_impl::TestDataFileWalk;
using initial_data_filler_impl::TestDataFillerContext;
using initial_data_filler_impl::TestDataFillerTimings;

class PopulatorFrameworkTest : public ::testing::Test
{
protected:
    // The lambda reads the fixture's clock through this, so a context made with these timings must
    // not outlive the test.
    TestDataFillerTimings fakeClockTimings()
    {
        TestDataFillerTimings timings;
        timings.monotonicMillisClock = [this] { return m_clock; };
        return timings;
    }

    // Runs the populator to its end; the progress lines it logged, in order.
    QStringList runToEnd(ClockedThingPopulator *populator)
    {
        // Becomes null once the populator is deleted. The wait needs both the signal and the
        // deletion, since the object goes only in a later turn of the loop.
        QPointer<ClockedThingPopulator> guard(populator);
        bool isDone = false;
        QObject::connect(populator, &Populator::done, [&isDone] { isDone = true; });
        populator->startAndDeleteLaterWhenDone();
        EXPECT_TRUE(test_support::runEventLoopUntil([&] { return isDone && guard.isNull(); }, 60000));
        QStringList lines;
        for (const test_support::CapturedLogLine &line : m_log.lines()) {
            // Keeps the progress lines and "Done."; the opening "### Creating" line is left out.
            if (line.text.contains(" things created;") || line.text == "Done.")
                lines.append(line.text);
        }
        return lines;
    }

    // Starting away from 0 reveals code that takes the clock's value for elapsed time.
    qint64 m_clock = 5000;
    test_support::LogCapture m_log;
};

TEST_F(PopulatorFrameworkTest, ProgressText)
{
    struct ProgressCase
    {
        qint64 earlierCount;
        qint64 sliceCount;
        qint64 sliceMillis;
        qint64 total;
        const char *expected;
    };
    // The count and percentage cover the whole run, the rate only the current slice: 655 + 845 =
    // 1500 of 5000 is 30%, at 845 in one second. Rates are cut, not rounded: 3 in 1200 ms is 2.5
    // and shows as 2. A total of 0 drops the percentage, and a slice of 0 ms drops the rate, as
    // either would divide by zero.
    const QList<ProgressCase> cases {
        {655, 845, 1000, 5000, "1500 (30.00%) users created; 845/sec"},
        {0, 3, 1200, 10, "3 (30.00%) users created; 2/sec"},
        {0, 7, 500, 0, "7 users created; 14/sec"},
        {0, 0, 0, 0, "0 users created;"},
        {2, 1, 0, 3, "3 (100.00%) users created;"},
    };
    for (const ProgressCase &testCase : cases) {
        qint64 clock = 100;
        PopulatorProgress progress("users", testCase.total, 1000, [&clock] { return clock; });
        EXPECT_FALSE(progress.hasSliceTimeLeft()); // no slice yet
        progress.startSlice();
        for (qint64 i = 0; i < testCase.earlierCount; ++i)
            progress.increment();
        // A new slice restarts the rate but keeps the total count.
        progress.startSlice();
        for (qint64 i = 0; i < testCase.sliceCount; ++i)
            progress.increment();
        clock += testCase.sliceMillis;
        EXPECT_EQ(progress.toString(), testCase.expected);
        // The limit itself is already too late: at exactly 1000 ms no time is left.
        EXPECT_EQ(progress.hasSliceTimeLeft(), testCase.sliceMillis < 1000);
    }
}

TEST_F(PopulatorFrameworkTest, SlicesStopAtTheFirstCheckAfterTheLimit)
{
    TestDataFillerContext context(TestDataFillerConfig(), nullptr, nullptr, fakeClockTimings());
    // 300 ms per item: items start at 0, 300, 600 and 900 ms; the check at 1200 ms ends the slice.
    auto *populator = new ClockedThingPopulator(
        &context, &m_clock, 300, 10, ClockedThingPopulator::FinalProgressLine::Logged);
    // Four items take 1200 ms, so the rate is 3.33, cut to 3. The slices end at 4 and 8 items; the
    // third reaches 10 and stops because the work is finished, so "Done." comes before its
    // progress line.
    EXPECT_EQ(runToEnd(populator),
        (QStringList {"4 (40.00%) things created; 3/sec", "8 (80.00%) things created; 3/sec", "Done.",
            "10 (100.00%) things created; 3/sec"}));
}

TEST_F(PopulatorFrameworkTest, ASliceMakesOneAttemptHoweverLongItTakes)
{
    TestDataFillerContext context(TestDataFillerConfig(), nullptr, nullptr, fakeClockTimings());
    auto *populator = new ClockedThingPopulator(
        &context, &m_clock, 5000, 2, ClockedThingPopulator::FinalProgressLine::Skipped);
    // The last step ends with "Done." and no progress line.
    EXPECT_EQ(runToEnd(populator),
        (QStringList {"1 (50.00%) things created; 0/sec", "2 (100.00%) things created; 0/sec", "Done."}));
}

TEST_F(PopulatorFrameworkTest, NothingToCreateFinishesAtTheFirstCheck)
{
    TestDataFillerContext context(TestDataFillerConfig(), nullptr, nullptr, fakeClockTimings());
    auto *populator = new ClockedThingPopulator(
        &context, &m_clock, 300, 0, ClockedThingPopulator::FinalProgressLine::Logged);
    // No item moves the clock, so the line has neither percentage nor rate.
    EXPECT_EQ(runToEnd(populator), (QStringList {"Done.", "0 things created;"}));
    EXPECT_TRUE(m_log.contains(QtDebugMsg, "### Creating things..."));
}

TEST_F(PopulatorFrameworkTest, ASecondStartOnlyLogs)
{
    TestDataFillerContext context(TestDataFillerConfig(), nullptr, nullptr, fakeClockTimings());
    auto *populator = new ClockedThingPopulator(
        &context, &m_clock, 300, 3, ClockedThingPopulator::FinalProgressLine::Logged);
    QPointer<ClockedThingPopulator> guard(populator);
    populator->startAndDeleteLaterWhenDone();
    populator->startAndDeleteLaterWhenDone();
    // Read before the event loop runs, so the populator still exists. It also shows that
    // preparation happens inside the start call.
    EXPECT_EQ(populator->m_preparations, 1);
    EXPECT_EQ(m_log.linesContaining("Already started").size(), 1);
    EXPECT_EQ(m_log.linesContaining("Already started").first().type, QtCriticalMsg);
    EXPECT_EQ(m_log.linesContaining("### Creating things...").size(), 1);
    // Lets the populator finish and delete itself while the context is still there.
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return guard.isNull(); }, 60000));
}

TEST(PopulatorRandomTest, RandomCountOfFixedDraws)
{
    struct CountCase
    {
        qint32 minimum;
        qint32 maximum;
        quint32 draw;
        qint32 expected;
    };
    // The draw is scaled to the range: minimum + draw * (maximum - minimum + 1) / 2^32, rounded
    // down. For 2..5 there are four values, so each covers a quarter of the draws: 0x3FFFFFFF
    // still gives 2 and 0x40000000 gives 3. The highest draw gives 5, never 6.
    const QList<CountCase> cases {
        {2, 5, 0, 2},
        {2, 5, 0xFFFFFFFFu, 5},
        {2, 5, 0x80000000u, 4},
        {2, 5, 0x3FFFFFFFu, 2},
        {2, 5, 0x40000000u, 3},
        {7, 7, 0xFFFFFFFFu, 7},
        {0, 100000, 0x80000000u, 50000},
        // A maximum below the minimum wraps (the configuration prevents it).
        {5, 3, 0x80000000u, static_cast<qint32>(5u + 0x7FFFFFFFu)},
    };
    for (const CountCase &testCase : cases) {
        EXPECT_EQ(randomCount(testCase.minimum, testCase.maximum, testCase.draw), testCase.expected)
            << testCase.minimum << ".." << testCase.maximum << " draw " << testCase.draw;
    }
}

TEST(PopulatorRandomTest, IndexesStayBelowTheirBoundAndShufflesKeepTheElements)
{
    // 2^40 needs indexes wider than 32 bits. For 0 the bound becomes 1, so the index must be 0.
    for (const qint64 n : {qint64(1), qint64(2), qint64(3), qint64(5), qint64(1) << 40, qint64(0)}) {
        QSet<qint64> seen;
        for (int draw = 0; draw < 200; ++draw) {
            const qint64 index = randomIndex(n);
            EXPECT_GE(index, 0);
            EXPECT_LT(index, std::max<qint64>(n, 1));
            seen.insert(index);
        }
        if (n >= 2 && n <= 5) {
            // With even draws, the chance that 200 of them miss one of at most five values is
            // about 1 in 10^18.
            EXPECT_EQ(seen.size(), n) << n;
        }
    }
    for (int draw = 0; draw < 200; ++draw) {
        const double fraction = randomFraction();
        EXPECT_GE(fraction, 0.0);
        EXPECT_LT(fraction, 1.0);
    }
    const QList<int> list {1, 2, 3, 4, 5, 6, 7, 8};
    QList<int> result = shuffled(list);
    // Sorting removes the random order, so this proves that no element is lost or doubled, not
    // that the order changed.
    std::sort(result.begin(), result.end());
    EXPECT_EQ(result, list);
}

TEST(TestDataFileWalkTest, RegularFilesOnlyAndOneWarningPerMissingFolder)
{
    test_support::TemporaryFolder folder;
    folder.writeFile("a/one.txt", "1");
    folder.writeFile("a/deeper/two.txt", "2");
    // folder.txt is a folder with a file's name: it must not be returned itself, but the file
    // inside it must.
    folder.writeFile("a/folder.txt/three.txt", "3");
    test_support::LogCapture log;
    TestDataFileWalk walk({folder.filePath("a"), folder.filePath("missing")});
    QStringList files;
    // An empty path marks the end of the walk. The names are then cut to the part after the
    // temporary folder and its slash.
    for (QFileInfo file = walk.nextFile(); !file.filePath().isEmpty(); file = walk.nextFile())
        files.append(file.absoluteFilePath().mid(folder.path().size() + 1));
    // The order in which a folder lists its files is not fixed, so it is not part of the check.
    files.sort();
    EXPECT_EQ(files, (QStringList {"a/deeper/two.txt", "a/folder.txt/three.txt", "a/one.txt"}));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first().type, QtWarningMsg);
    EXPECT_EQ(
        log.lines().first().text, "Test data folder does not exist: \"" + folder.filePath("missing") + "\"");
}

} // namespace
