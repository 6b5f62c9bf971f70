/*
 * Tests the memory, processor and disk samplers, both called directly and through the monitors
 * that publish their samples. Workers sample on threads of their own, while samples for monitors
 * and the deferred deletion of workers are handled in the test thread's event loop. The tests
 * therefore wait by running that loop until a condition holds, with a generous time-out that only
 * a failing wait uses up. Disk workers are children of the application object and so outlive a
 * single monitor, which is why several tests end by waiting until none is left.
 */
#include "CpuUseInfoMonitor.h"
#include "DiskUseInfoMonitor.h"
#include "RamInfoFetcher.h"
#include "impl/CpuUseInfoWorker.h"
#include "impl/DiskUseInfoWorker.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace system_info_kit_impl;

namespace {

// Finds the workers by object name among the application object's direct children. A worker that a
// test builds itself with a null parent does not appear here.
QList<DiskUseInfoWorker *> diskWorkers()
{
    return QCoreApplication::instance()->findChildren<DiskUseInfoWorker *>(
        DiskUseInfoWorker::ObjectName, Qt::FindDirectChildrenOnly);
}

} // namespace

TEST(RamInfoFetcherTest, SampleIsPlausible)
{
    const RamInfo info = RamInfoFetcher::fetch();
    ASSERT_FALSE(info.isNull());
    // A floor of 64 MiB, which catches a total given in the wrong unit, such as kibibytes, on an
    // ordinary machine.
    EXPECT_GT(info.totalRamInBytes(), 64 * 1024 * 1024);
    EXPECT_GT(info.freeRamInBytes(), 0);
    EXPECT_LE(info.freeRamInBytes(), info.totalRamInBytes());
    EXPECT_GT(info.ramUsedByCurrentProcessInBytes(), 0);
    EXPECT_LT(info.ramUsedByCurrentProcessInBytes(), info.totalRamInBytes());
}

TEST(CpuUseInfoTest, LoadsComeFromTimeDifferencesWithoutClamping)
{
    CpuTimes previous;
    previous.systemKernel = 1000;
    previous.systemUser = 1000;
    previous.systemIdle = 500;
    previous.processKernel = 100;
    previous.processUser = 100;
    previous.threadKernel = 10;
    previous.threadUser = 10;

    CpuTimes current = previous;
    // Kernel time includes idle time, so the elapsed machine time is 600 + 400 = 1000 and idle
    // must not be added again.
    current.systemKernel += 600; // 400 of them idle
    current.systemUser += 400;
    current.systemIdle += 400;
    current.processKernel += 50;
    current.processUser += 150;
    current.threadKernel += 20;
    current.threadUser += 30;
    CpuUseInfo info = CpuUseInfoWorker::cpuUseInfoFromTimes(previous, current);
    EXPECT_FALSE(info.isNull());
    // 1000 elapsed less 400 idle leaves 600 busy.
    EXPECT_DOUBLE_EQ(info.totalCpuUsageInPercents(), 60.0);
    // The process used 50 + 150 = 200 of the 1000 elapsed.
    EXPECT_DOUBLE_EQ(info.cpuUsageByCurrentProcessInPercents(), 20.0);
    // The thread used 20 + 30 = 50 of the process's 200.
    EXPECT_DOUBLE_EQ(info.cpuUsageByMainThreadInPercents(), 25.0); // of the process's time

    // The thread's times are read later than the process's: its share may pass 100.
    CpuTimes later = current;
    later.systemKernel += 100;
    later.processUser += 10;
    later.threadUser += 15;
    // 15 units of thread time against 10 of process time; the result must not be cut to 100.
    EXPECT_DOUBLE_EQ(
        CpuUseInfoWorker::cpuUseInfoFromTimes(current, later).cpuUsageByMainThreadInPercents(), 150.0);

    // No process time but some thread time: infinite.
    CpuTimes threadOnly = current;
    threadOnly.systemKernel += 100;
    threadOnly.threadUser += 1;
    // One unit divided by zero stays infinite, since the share is passed on as computed.
    EXPECT_TRUE(std::isinf(
        CpuUseInfoWorker::cpuUseInfoFromTimes(current, threadOnly).cpuUsageByMainThreadInPercents()));

    // Nothing elapsed: zeros.
    info = CpuUseInfoWorker::cpuUseInfoFromTimes(current, current);
    // Each share would be zero divided by zero here; the expected result is zero, not NaN.
    EXPECT_EQ(info.totalCpuUsageInPercents(), 0.0);
    EXPECT_EQ(info.cpuUsageByCurrentProcessInPercents(), 0.0);
    EXPECT_EQ(info.cpuUsageByMainThreadInPercents(), 0.0);
}

TEST(CpuUseInfoMonitorTest, SamplesArriveAndTheWorkerFollowsItsMonitors)
{
    std::unique_ptr<CpuUseInfoMonitor> monitor(CpuUseInfoMonitor::create(nullptr));
    // The monitor starts out null, and no sample can reach it before the event loop runs.
    EXPECT_TRUE(monitor->cpuUseInfo().isNull());
    EXPECT_TRUE(CpuUseInfoWorker::instance()->isRunning());
    int changes = 0;
    // Connected before the event loop first runs, so the first change cannot be missed.
    QObject::connect(monitor.get(), &CpuUseInfoMonitor::changed, [&changes] { ++changes; });
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return !monitor->cpuUseInfo().isNull(); }, 30000));
    // The wait ends with the first sample, and the next one is about a second away, so exactly one
    // change has been counted.
    EXPECT_EQ(changes, 1);
    const CpuUseInfo &first = monitor->cpuUseInfo();
    // The first sample covers the time since boot and since the process started.
    EXPECT_GE(first.totalCpuUsageInPercents(), 0.0);
    EXPECT_LE(first.totalCpuUsageInPercents(), 100.0);
    EXPECT_GE(first.cpuUsageByCurrentProcessInPercents(), 0.0);
    EXPECT_LE(first.cpuUsageByCurrentProcessInPercents(), 100.0);
    // No upper bound is checked: the main thread's share can pass 100, as the calculation test
    // shows.
    EXPECT_GE(first.cpuUsageByMainThreadInPercents(), 0.0);

    // Destroying the only monitor stops the worker from the event loop.
    monitor.reset();
    EXPECT_TRUE(
        test_support::runEventLoopUntil([] { return !CpuUseInfoWorker::instance()->isRunning(); }, 30000));

    // A later monitor starts it again.
    monitor.reset(CpuUseInfoMonitor::create(nullptr));
    EXPECT_TRUE(CpuUseInfoWorker::instance()->isRunning());
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return !monitor->cpuUseInfo().isNull(); }, 30000));
    monitor.reset();
    EXPECT_TRUE(
        test_support::runEventLoopUntil([] { return !CpuUseInfoWorker::instance()->isRunning(); }, 30000));
}

TEST(DiskUseInfoTest, FolderCountsFilesOfAllSubfoldersButNoLinksAndNoHiddenFiles)
{
    test_support::TemporaryFolder folder;
    const QString root = folder.filePath(QStringLiteral("tree"));
    folder.writeFile(QStringLiteral("tree/a.bin"), QByteArray(100, 'a'));
    folder.writeFile(QStringLiteral("tree/sub/b.bin"), QByteArray(20, 'b'));
    folder.writeFile(QStringLiteral("tree/sub/deeper/c.bin"), QByteArray(3, 'c'));
    // The sizes are chosen so that a wrongly counted entry shows in the total: a hidden file would
    // add 1000, the link to the file 5000, and the link to the folder another 23.
    folder.writeFile(QStringLiteral("tree/.hidden"), QByteArray(1000, 'h'));
    folder.writeFile(QStringLiteral("tree/.hidden-folder/d.bin"), QByteArray(1000, 'd'));
    folder.writeFile(QStringLiteral("outside.bin"), QByteArray(5000, 'o'));
    ASSERT_TRUE(
        QFile::link(folder.filePath(QStringLiteral("outside.bin")), root + QStringLiteral("/link.bin")));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("tree/sub")), root + QStringLiteral("/sub-link")));

    // The thread is never started; fetch() runs directly in the test's thread.
    const DiskUseInfoWorker worker(root, nullptr);
    const DiskUseInfo info = worker.fetch();
    ASSERT_FALSE(info.isNull());
    EXPECT_EQ(info.path(), root);
    // 100 + 20 + 3, from the three folder levels.
    EXPECT_EQ(info.usedDiskSpaceInBytes(), 123);
    EXPECT_GT(info.totalDiskSpaceInBytes(), 0);
    // Zero is accepted, because a volume may be full.
    EXPECT_GE(info.freeDiskSpaceInBytes(), 0);
    EXPECT_LE(info.freeDiskSpaceInBytes(), info.totalDiskSpaceInBytes());

    const DiskUseInfo file
        = DiskUseInfoWorker(folder.filePath(QStringLiteral("outside.bin")), nullptr).fetch();
    ASSERT_FALSE(file.isNull());
    EXPECT_EQ(file.usedDiskSpaceInBytes(), 5000);
    // Both paths lie in the same temporary folder, hence on one volume. Free space is not
    // compared, since other programs may change it between the two samples.
    EXPECT_EQ(file.totalDiskSpaceInBytes(), info.totalDiskSpaceInBytes());

    EXPECT_TRUE(DiskUseInfoWorker(folder.filePath(QStringLiteral("missing")), nullptr).fetch().isNull());
}

TEST(DiskUseInfoMonitorTest, MonitorsOfOnePathShareOneWorkerWhichGoesWithTheLast)
{
    test_support::TemporaryFolder folder;
    const QString path = folder.writeFile(QStringLiteral("data.db"), QByteArray(42, 'x'));
    // Differs from the first name only in case, so it needs a case-sensitive file system to be a
    // second file. The sizes 42 and 7 tell which file a sample came from.
    const QString otherCase = folder.writeFile(QStringLiteral("DATA.db"), QByteArray(7, 'y'));

    std::unique_ptr<DiskUseInfoMonitor> first(DiskUseInfoMonitor::create(path, nullptr));
    EXPECT_TRUE(first->diskUseInfo().isNull());
    std::unique_ptr<DiskUseInfoMonitor> second(DiskUseInfoMonitor::create(path, nullptr));
    std::unique_ptr<DiskUseInfoMonitor> third(DiskUseInfoMonitor::create(otherCase, nullptr));
    // One worker shared by the first two monitors and one for the third.
    ASSERT_EQ(diskWorkers().size(), 2);
    // Finds the existing worker rather than creating one. The QPointer turns null when the worker
    // is deleted, which lets the test watch for that without keeping it alive.
    QPointer<DiskUseInfoWorker> shared = DiskUseInfoWorker::findOrCreate(path);
    EXPECT_TRUE(shared->isRunning());

    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] {
            return !first->diskUseInfo().isNull() && !second->diskUseInfo().isNull()
                && !third->diskUseInfo().isNull();
        },
        30000));
    EXPECT_EQ(first->diskUseInfo().usedDiskSpaceInBytes(), 42);
    EXPECT_EQ(third->diskUseInfo().usedDiskSpaceInBytes(), 7);

    first.reset();
    // Gives a check set off by the first monitor's destruction time to run; the worker must
    // survive it, because the second monitor still listens.
    test_support::runEventLoopFor(50);
    EXPECT_FALSE(shared.isNull());
    EXPECT_TRUE(shared->isRunning());

    second.reset();
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return shared.isNull(); }, 30000));
    // The third monitor's worker must not be affected by the end of the other.
    EXPECT_EQ(diskWorkers().size(), 1);

    // A new monitor for the path gets a new worker.
    std::unique_ptr<DiskUseInfoMonitor> again(DiskUseInfoMonitor::create(path, nullptr));
    EXPECT_EQ(diskWorkers().size(), 2);
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return !again->diskUseInfo().isNull(); }, 30000));
    again.reset();
    third.reset();
    // Leaves no worker behind, as it would be counted by a later test.
    EXPECT_TRUE(test_support::runEventLoopUntil([] { return diskWorkers().isEmpty(); }, 30000));
}

TEST(DiskUseInfoMonitorTest, MonitorCreatedWhileTheOldWorkerIsBeingDeletedGetsANewOne)
{
    test_support::TemporaryFolder folder;
    const QString path = folder.writeFile(QStringLiteral("data.db"), QByteArray(42, 'x'));
    std::unique_ptr<DiskUseInfoMonitor> first(DiskUseInfoMonitor::create(path, nullptr));
    // Must be fetched while the monitor exists; the pointer then follows this worker through its
    // deletion.
    QPointer<DiskUseInfoWorker> old = DiskUseInfoWorker::findOrCreate(path);
    first.reset();
    // The check stops the old worker and schedules its deletion; a monitor created before the
    // deletion must not attach to it.
    old->startOrStop();
    // deleteLater() only posts an event, and no event loop has run since, so the object still
    // exists although its thread has ended.
    ASSERT_FALSE(old.isNull());
    EXPECT_FALSE(old->isRunning());
    std::unique_ptr<DiskUseInfoMonitor> second(DiskUseInfoMonitor::create(path, nullptr));
    // The stopped worker takes no more samples, so one arriving here shows that the second monitor
    // got a running worker.
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return !second->diskUseInfo().isNull(); }, 30000));
    // The loop that delivered the sample has also carried out the pending deletion.
    EXPECT_TRUE(old.isNull());
    second.reset();
    EXPECT_TRUE(test_support::runEventLoopUntil([] { return diskWorkers().isEmpty(); }, 30000));
}

TEST(DiskUseInfoMonitorTest, MissingPathGivesNullSamples)
{
    test_support::TemporaryFolder folder;
    std::unique_ptr<DiskUseInfoMonitor> monitor(
        DiskUseInfoMonitor::create(folder.filePath(QStringLiteral("missing")), nullptr));
    // A null sample looks the same as the monitor's initial state, so only the change signal shows
    // that a sample was taken at all.
    int changes = 0;
    QObject::connect(monitor.get(), &DiskUseInfoMonitor::changed, [&changes] { ++changes; });
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return changes > 0; }, 30000));
    EXPECT_TRUE(monitor->diskUseInfo().isNull());
}

TEST(DiskUseInfoMonitorTest, StoppingInTheMiddleOfALargeWalkReturnsPromptly)
{
    test_support::TemporaryFolder folder;
    const QString root = folder.filePath(QStringLiteral("large"));
    // 40 folders of 100 empty files give the walk 4000 files to visit, so that the stop is likely
    // to arrive while it is still under way.
    for (int i = 0; i < 40; ++i) {
        const QString sub = root + QStringLiteral("/d%1").arg(i);
        ASSERT_TRUE(QDir().mkpath(sub));
        for (int j = 0; j < 100; ++j) {
            QFile file(sub + QStringLiteral("/f%1").arg(j));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    DiskUseInfoWorker worker(root, nullptr);
    int samples = 0;
    // Connected without a context object, the lambda runs in the thread that emits. The plain
    // counter is enough because it is read only after stop() has waited for that thread to end.
    QObject::connect(&worker, &DiskUseInfoWorker::diskUseInfoChanged, [&samples] { ++samples; });
    // Installed before the thread starts, so that it covers everything logged during the stop.
    test_support::LogCapture log;
    worker.start();
    // The walk looks for the interruption at every file: the thread ends within the stop's
    // wait, which would otherwise be logged.
    worker.stop();
    EXPECT_FALSE(worker.isRunning());
    EXPECT_FALSE(log.contains(QStringLiteral("Can't normally exit thread")));

    // Interrupted walks give no sample; a sample already taken is delivered.
    QCoreApplication::sendPostedEvents();
    // The stop follows the start at once: either the walk is cut short, or one sample was finished
    // first and the thread was in its pause before the next.
    EXPECT_LE(samples, 1);
}
