#include "SorbelServerHealthProbe.h"
#include "DiskUseInfo.h"
#include "DiskUseInfoMonitor.h"
#include "EngineImpl.h"
#include "SQLiteDatabase.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class SorbelServerHealthProbeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        auto *storage = new StorageImpl(m_folder.filePath(QStringLiteral("database.db")));
        storage->database()->exec("PRAGMA synchronous = OFF");
        m_engine = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(storage, nullptr), nullptr);
        m_attachments = m_folder.filePath(QStringLiteral("attachments"));
        m_folder.writeFile(QStringLiteral("attachments/1/file.bin"), QByteArray(3000, 'a'));
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<engine_impl::EngineImpl> m_engine;
    QString m_attachments;
};

// Runs the event loop until the monitor stores a sample that holds (a minute at most); whether
// one did.
bool waitForDiskSample(DiskUseInfoMonitor *monitor, const std::function<bool(const DiskUseInfo &)> &holds)
{
    if (holds(monitor->diskUseInfo()))
        return true;
    QEventLoop loop;
    QObject::connect(monitor, &DiskUseInfoMonitor::changed, &loop, [&] {
        if (holds(monitor->diskUseInfo()))
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return holds(monitor->diskUseInfo());
}

} // namespace

// A probe answers with the sample it took while the sample is at most its reuse time old (a
// second by default), and takes a new one a millisecond later; the next reuse time counts from
// the new sample. On the probe's own clock, so that every request lies exactly where it is put.
TEST_F(SorbelServerHealthProbeTest, SampleIsReusedWithinItsReuseTime)
{
    const struct
    {
        const char *name;
        qint64 reuseMillis;
        std::unique_ptr<SorbelServerHealthProbe> probe;
    } cases[] = {
        {"default", 1000, std::make_unique<SorbelServerHealthProbe>(m_engine.get(), m_attachments, nullptr)},
        {"a minute", 60000,
            std::make_unique<SorbelServerHealthProbe>(m_engine.get(), m_attachments, nullptr, 60000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = QDateTime::currentMSecsSinceEpoch();
        c.probe->setClock([&now] { return now; });
        const qint64 firstAt = now;
        const SorbelServerHealth first = c.probe->healthSample();
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(first.samplingTimestampInMillis(), firstAt);
        for (const qint64 later : {qint64(0), qint64(1), qint64(300), c.reuseMillis}) {
            now = firstAt + later;
            EXPECT_EQ(c.probe->healthSample().samplingTimestampInMillis(), firstAt) << later;
        }

        now = firstAt + c.reuseMillis + 1;
        const SorbelServerHealth second = c.probe->healthSample();
        EXPECT_EQ(second.samplingTimestampInMillis(), now);
        EXPECT_EQ(second.serverUptimeInMillis() - first.serverUptimeInMillis(), c.reuseMillis + 1);
        const qint64 secondAt = now;
        now = secondAt + c.reuseMillis;
        EXPECT_EQ(c.probe->healthSample().samplingTimestampInMillis(), secondAt);
        now = secondAt + c.reuseMillis + 1;
        EXPECT_EQ(c.probe->healthSample().samplingTimestampInMillis(), now);
        c.probe->setClock(&QDateTime::currentMSecsSinceEpoch);
    }
}

TEST_F(SorbelServerHealthProbeTest, SampleTakesTheMonitorsLatestValues)
{
    SorbelServerHealthProbe probe(m_engine.get(), m_attachments, nullptr, 0);
    // The monitors sample once a second on their own threads: the database's and then the
    // attachments' disk monitor, children of the probe in that order.
    const QList<DiskUseInfoMonitor *> disks = probe.findChildren<DiskUseInfoMonitor *>();
    ASSERT_EQ(disks.size(), 2);
    ASSERT_TRUE(waitForDiskSample(
        disks[0], [](const DiskUseInfo &disk) { return disk.totalDiskSpaceInBytes() > 0; }));
    ASSERT_TRUE(
        waitForDiskSample(disks[1], [](const DiskUseInfo &disk) { return disk.usedDiskSpaceInBytes() > 0; }));
    const SorbelServerHealth sample = probe.healthSample();
    EXPECT_GT(sample.totalDiskSpaceInBytes(), 0);
    EXPECT_GT(sample.freeDiskSpaceInBytes(), 0);
    EXPECT_LE(sample.freeDiskSpaceInBytes(), sample.totalDiskSpaceInBytes());
    EXPECT_GT(sample.diskSpaceUsedByDatabaseInBytes(), 0);
    EXPECT_EQ(sample.diskSpaceUsedByAttachmentsInBytes(), 3000);
    EXPECT_GT(sample.totalRamInBytes(), 0);
    EXPECT_GT(sample.freeRamInBytes(), 0);
    EXPECT_LT(sample.freeRamInBytes(), sample.totalRamInBytes());
    EXPECT_GT(sample.ramUsedByCurrentProcessInBytes(), 0);
    EXPECT_GE(sample.totalCpuUsageInPercents(), 0.0);
    EXPECT_LE(sample.totalCpuUsageInPercents(), 100.0);
    EXPECT_GE(sample.serverUptimeInMillis(), 0);
    EXPECT_EQ(sample.tcpDataInputInBytesPerSecond(), 0);
    EXPECT_EQ(sample.tcpDataOutputInBytesPerSecond(), 0);
    EXPECT_EQ(sample.udpDataInputInBytesPerSecond(), 0);
    EXPECT_EQ(sample.udpDataOutputInBytesPerSecond(), 0);
}
